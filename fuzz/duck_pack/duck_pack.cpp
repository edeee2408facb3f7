// DuckStation-layout texture packs from hostile text: the input is a
// config.yaml, a NUL byte, then file names one a line ('/' makes folders
// below "replacements"). Every name that parses formats back to itself; the
// pack always opens, its indexes agree with its entries, and no entry, alias
// or not, lies outside the replacement folder.
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "render/hd_textures/duck_texture_pack.h"
#include "render/hd_textures/duck_texture_pack_internal.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* k_target = "duck_pack";
constexpr size_t k_max_files = 64;

// Takes a name through parse, format and parse again, and requires the same key at the end. A name
// the parser refuses ends the check without a failure.
void check_name(std::string_view line) {
    const std::string name(line);
    // c_str() would end at an embedded NUL, so the parser would judge only the front part of the
    // line.
    if (name.find('\0') != std::string::npos) return;
    DuckTextureKey key;
    if (!duck_texture_parse_name(name.c_str(), &key)) return;
    char text[192];
    KELVANE_FUZZ_CHECK(k_target, duck_texture_format_name(&key, text, sizeof text) == 1);
    const size_t length = std::strlen(text);
    // strlen leaves out the terminator, so this buffer is one byte short. A 10-character name must
    // be refused at 10 bytes and fit at 11.
    KELVANE_FUZZ_CHECK(k_target, duck_texture_format_name(&key, text, length) == 0);
    KELVANE_FUZZ_CHECK(k_target, duck_texture_format_name(&key, text, length + 1) == 1);
    DuckTextureKey again;
    KELVANE_FUZZ_CHECK(k_target, duck_texture_parse_name(text, &again) == 1);
    // Compares the whole object, any padding included, so the parser has to set every byte of the
    // key the same way.
    KELVANE_FUZZ_CHECK(k_target, std::memcmp(&key, &again, sizeof key) == 0);
}

// The line as a relative path below `base`, or empty when nothing usable is
// left: no empty, "." or ".." parts, none longer than a file name may be.
fs::path file_path(std::string_view line) {
    fs::path p;
    size_t parts = 0;
    // Only parts that are kept count towards the 20; skipped ones don't. The line "a//../b"
    // becomes "a/b".
    while (!line.empty() && parts < 20) {
        const size_t slash = line.find('/');
        const std::string_view part = line.substr(0, slash);
        line = slash == std::string_view::npos ? std::string_view() : line.substr(slash + 1);
        if (part.empty() || part == "." || part == ".." || part.size() > 200) continue;
        if (part.find('\0') != std::string_view::npos) return {};
        p /= std::string(part);
        ++parts;
    }
    return p;
}

// Errors are ignored because names may clash: after "a" is written as a file, "a/b" can't have its
// folder made, and the pack must still open.
void write_empty(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    Kelvane::fuzz_write_file(path.string(), nullptr, 0);
}

void check_pack(DuckTexturePack* pack) {
    DuckTexturePackInfo info;
    duck_texture_pack_get_info(pack, &info);
    KELVANE_FUZZ_CHECK(k_target, info.replacements == pack->entries.size());
    KELVANE_FUZZ_CHECK(k_target, pack->names.size() == pack->entries.size());
    KELVANE_FUZZ_CHECK(k_target, info.ambiguous <= pack->entries.size());
    KELVANE_FUZZ_CHECK(k_target, pack->notes.size() < duck_pack::k_notes_cap + 4200);
    // The closing slash keeps a sibling such as "replacements2" from passing the prefix test.
    const std::string inside = pack->replacements_dir.string() + "/";
    // Sums the list lengths of both indexes over the three modes; an entry left out or listed
    // twice changes the total.
    size_t indexed = 0;
    for (int mode = 0; mode < 3; ++mode) {
        for (const auto& [hash, list] : pack->upload_index[mode]) indexed += list.size();
        for (const auto& [area, group] : pack->page_groups[mode])
            for (const auto& [hash, list] : group.by_hash) indexed += list.size();
    }
    KELVANE_FUZZ_CHECK(k_target, indexed == pack->entries.size());
    for (size_t i = 0; i < pack->entries.size(); ++i) {
        const duck_pack::Entry& e = pack->entries[i];
        KELVANE_FUZZ_CHECK(k_target, duck_pack::valid_key(e.key));
        const auto name = pack->names.find(duck_pack::stem(e.key));
        // Each stem must lead back to its own position. As the map and the entry list are equally
        // long, the map then holds no stale names.
        KELVANE_FUZZ_CHECK(k_target, name != pack->names.end() && name->second == i);
        KELVANE_FUZZ_CHECK(k_target, e.path.compare(0, inside.size(), inside) == 0);
        // The prefix test alone would accept "replacements/../x"; requiring the path to be in
        // normal form already rules out such a "..".
        KELVANE_FUZZ_CHECK(k_target, fs::path(e.path).lexically_normal().string() == e.path);
    }
    DuckTextureConfig config;
    duck_texture_pack_get_config(pack, &config);
    // These limits must hold whatever config.yaml the input supplied.
    KELVANE_FUZZ_CHECK(k_target, pack->max_hash_cache_entries <= duck_pack::k_max_hash_cache_entries);
    KELVANE_FUZZ_CHECK(k_target, pack->source_budget_bytes <= duck_pack::k_default_source_budget);
    KELVANE_FUZZ_CHECK(k_target, pack->worker.decode_budget <= duck_pack::k_default_replacement_cache);
}

}  // namespace

extern "C" int fuzz_duck_pack(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string_view config = input.substr(0, nul);
    // Without a NUL the whole input is the config and no replacement files are made.
    std::string_view names = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    const fs::path root = fs::path(Kelvane::fuzz_scratch_dir()) / "duck-pack";
    std::error_code ec;
    // Files left by the previous input would otherwise join this pack and make the result depend
    // on the order of inputs.
    fs::remove_all(root, ec);
    fs::create_directories(root / "replacements", ec);
    if (!config.empty())
        Kelvane::fuzz_write_file((root / "config.yaml").string(), reinterpret_cast<const uint8_t*>(config.data()),
                                 config.size());
    size_t files = 0;
    // The limit counts lines that gave a usable path, so unusable lines still reach check_name
    // without using it up. Lines after the 64th such path are not read.
    while (!names.empty() && files < k_max_files) {
        const size_t lf = names.find('\n');
        const std::string_view line = names.substr(0, lf);
        names = lf == std::string_view::npos ? std::string_view() : names.substr(lf + 1);
        check_name(line);
        const fs::path relative = file_path(line);
        if (relative.empty()) continue;
        write_empty(root / "replacements" / relative);
        ++files;
    }

    DuckTexturePack* pack = nullptr;
    char error[256];
    const int opened = duck_texture_pack_create(root.string().c_str(), &pack, error, sizeof error);
    KELVANE_FUZZ_CHECK(k_target, opened == 1 && pack != nullptr);
    // The pointer is tested again in case the check above returns after reporting a failure.
    if (pack) check_pack(pack);
    duck_texture_pack_destroy(pack);
    return 0;
}
