// Finding and reading a Hashes.ini-layout pack: the flat and nested layouts,
// the key grammar of the file names and of Hashes.ini, and the pack identity.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "render/hd_textures/hd_texture_pack_internal.h"
#include "render/hd_textures/hd_texture_pack_keys.h"
#include "render/hd_textures/pack_paths.h"
#include "runtime/host/env.h"
#include "runtime/host/text_util.h"

namespace fs = std::filesystem;

namespace hd_pack {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Eight digits fill 32 bits, so the shift cannot lose any. "1aF" goes through 0x1 and 0x1A to
// 0x1AF, and leading zeros count toward the eight. The output is written only on success.
bool parse_hex32(std::string_view text, uint32_t* out) {
    if (text.empty() || text.size() > 8) return false;
    uint32_t v = 0;
    for (char c : text) {
        const int d = hex_digit(c);
        if (d < 0) return false;
        v = (v << 4) | uint32_t(d);
    }
    *out = v;
    return true;
}

// Folds only A to Z, so the result does not depend on the locale and other bytes must match
// exactly.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

using Kelvane::lower;
using Kelvane::trim_view;

}  // namespace

// Demands exactly one dash; an empty part on either side fails in the hex parser. The key is
// written only on success.
bool parse_key_text(std::string_view text, uint64_t* key) {
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos || text.find('-', dash + 1) != std::string_view::npos) return false;
    uint32_t texture = 0, palette = 0;
    if (!parse_hex32(text.substr(0, dash), &texture)) return false;
    const std::string_view tail = text.substr(dash + 1);
    // "index" gives the same palette value as "ffffffff", so "12-index" and "12-ffffffff" are one
    // key. In the same way "1-2" equals "00000001-00000002".
    if (equals_ignoring_case(tail, "index")) {
        palette = k_index_palette;
    } else if (!parse_hex32(tail, &palette)) {
        return false;
    }
    *key = make_key(texture, palette);
    return true;
}

bool parse_png_filename(std::string_view name, uint64_t* key) {
    if (name.size() < 4) return false;
    // The extension is what follows the last '.'; a name that is only ".png"
    // has no stem and fails the key grammar anyway.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    // Only the last extension is removed: "1A-2b.PNG" gives the stem "1A-2b", while "1-2.old.png"
    // leaves "1-2.old", which is not a key.
    if (!equals_ignoring_case(name.substr(dot), ".png")) return false;
    return parse_key_text(name.substr(0, dot), key);
}

void read_hashes_ini(const fs::path& file, std::unordered_map<uint64_t, std::string>& labels) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view text = line;
        // The file is opened in binary mode, so lines with Windows endings still carry their
        // carriage return.
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        text = trim_view(text);
        if (text.empty() || text.front() == '#' || text.front() == '[') continue;
        // The split is at the first equals sign, so a label may contain more of them.
        const size_t eq = text.find('=');
        if (eq == std::string_view::npos) continue;
        uint64_t key = 0;
        if (!parse_key_text(trim_view(text.substr(0, eq)), &key)) continue;
        const std::string_view label = trim_view(text.substr(eq + 1));
        if (label.empty()) continue;
        // The last label for a key wins. A line with an empty label was skipped above and does not
        // clear an earlier one.
        labels[key] = std::string(label);
    }
}

// Mixes the keys alone, low byte first, so paths, labels and image contents do not affect the
// identity. Keys with duplicate files are included.
uint32_t pack_identity(const std::unordered_map<uint64_t, EntryRecord>& entries) {
    std::vector<uint64_t> keys;
    keys.reserve(entries.size());
    for (const auto& [key, entry] : entries) keys.push_back(key);
    // A hash map has no fixed iteration order; without the sort the same pack could give different
    // identities.
    std::sort(keys.begin(), keys.end());
    uint32_t h = 0x811C9DC5u;
    for (uint64_t key : keys)
        for (int i = 0; i < 8; ++i) {
            h ^= uint32_t((key >> (8 * i)) & 0xFF);
            h *= 0x01000193u;
        }
    // Zero is replaced by 1, so a computed identity differs from the 0 that a new pack record
    // starts with.
    return h ? h : 1;
}

namespace {

void write_error(char* buffer, size_t size, const char* message) {
    if (!buffer || size == 0) return;
    // A long message is cut to leave room for the terminator: a buffer of 8 gets 7 characters and
    // the zero.
    const size_t n = std::min(std::strlen(message), size - 1);
    std::memcpy(buffer, message, n);
    buffer[n] = '\0';
}

// The error_code form does not throw; an entry that cannot be queried counts as not regular.
bool is_regular(const fs::directory_entry& e) {
    std::error_code ec;
    return e.is_regular_file(ec);
}

// One matching file is enough. A folder that cannot be read gives false, the same as one without a
// match.
bool has_key_named_png(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        uint64_t key = 0;
        if (is_regular(*it) && parse_png_filename(it->path().filename().string(), &key)) return true;
    }
    return false;
}

bool regular_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Fails with its message; the caller writes it and leaves no pack behind.
struct Refusal {
    // Not owned: it is read after the throw has unwound open_pack, so it must point to a string
    // literal or other lasting text.
    const char* message;
};

// Finds the layout, reads the labels, then records the images. The pack is held by a unique_ptr,
// so any throw on the way frees it.
std::unique_ptr<HdTexturePack> open_pack(const char* root_arg) {
    // An empty argument counts as not given, so it falls back to the environment variable just as
    // null does.
    const char* chosen = (root_arg && root_arg[0]) ? root_arg : nullptr;
    if (!chosen) {
        const char* env = env_text("KELVANE_HD_TEXTURE_ROOT");
        if (env && env[0]) chosen = env;
    }
    if (!chosen) throw Refusal{"HD asset root is unset (KELVANE_HD_TEXTURE_ROOT)"};

    std::error_code ec;
    fs::path root = fs::absolute(fs::path(chosen), ec);
    if (ec) throw Refusal{"HD asset root is not a directory"};
    root = texture_pack_folder_path(root);
    if (!fs::is_directory(root, ec) || ec) throw Refusal{"HD asset root is not a directory"};

    fs::path replacements;
    fs::path ini;
    // Flat layout: the images lie in the root itself. Hashes.ini is optional here and is looked
    // for in the root first, then in its parent.
    if (has_key_named_png(root)) {
        replacements = root;
        ini = root / "Hashes.ini";
        if (!regular_file(ini)) ini = root.parent_path() / "Hashes.ini";
    } else {
        ini = root / "Hashes.ini";
        // Nested layout: here the Hashes.ini file is required, as it marks the folder as a pack.
        if (!regular_file(ini)) throw Refusal{"no numeric PNGs or Hashes.ini + replacement directory found"};
        std::vector<fs::path> found;
        fs::directory_iterator it(root, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code dir_ec;
            if (!it->is_directory(dir_ec)) continue;
            const std::string name = lower(it->path().filename().string());
            constexpr std::string_view suffix = "-texture-replacements";
            // The length test comes first because the subtraction would wrap for a name shorter
            // than the suffix. The name is in lower case by now, so "ABC-Texture-Replacements"
            // matches.
            if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(it->path());
        }
        // With several candidates there is no rule for choosing one, so the pack is refused.
        if (found.size() != 1) throw Refusal{"pack root must contain exactly one *-texture-replacements directory"};
        replacements = found[0];
    }

    auto pack = std::make_unique<HdTexturePack>();
    pack->root = root.string();
    pack->replacement_directory = replacements.lexically_normal().string();

    std::unordered_map<uint64_t, std::string> labels;
    read_hashes_ini(ini, labels);
    // This counts distinct keys that have a label, not lines of the file.
    pack->hashes_ini_entries = labels.size();

    struct Found {
        std::string name;
        uint64_t key;
    };
    std::vector<Found> files;
    fs::directory_iterator it(replacements, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        uint64_t key = 0;
        std::string name = it->path().filename().string();
        if (is_regular(*it) && parse_png_filename(name, &key)) files.push_back({std::move(name), key});
    }
    // A scan cut short would miss files, and with them duplicates and part of the identity, so it
    // fails the whole pack.
    if (ec) throw Refusal{"failed to scan replacement directory"};
    if (files.empty()) throw Refusal{"replacement directory has no numeric PNGs"};
    // One folder: the path order is the file-name order, byte by byte.
    std::sort(files.begin(), files.end(), [](const Found& a, const Found& b) { return a.name < b.name; });

    // The first file name in sorted order supplies the path of a key, whatever order the folder
    // was listed in.
    for (const Found& f : files) {
        ++pack->png_count;
        auto existing = pack->entries.find(f.key);
        if (existing != pack->entries.end()) {
            // A key is counted once however many files share it. Three files with one key and a
            // fourth with another give 4 images, 2 entries and 1 duplicate key.
            if (!existing->second.duplicate) ++pack->duplicate_keys;
            existing->second.duplicate = true;
            continue;
        }
        EntryRecord entry;
        // Undoes make_key: the upper 32 bits are the texture hash and the cast keeps the lower 32
        // as the palette key.
        entry.texture_hash = uint32_t(f.key >> 32);
        entry.palette_key = uint32_t(f.key);
        entry.png_path = (replacements / f.name).lexically_normal().string();
        const auto label = labels.find(f.key);
        if (label != labels.end()) entry.label = label->second;
        entry.duplicate = false;
        pack->texture_hashes.insert(entry.texture_hash);
        pack->entries.emplace(f.key, std::move(entry));
    }
    pack->identity = pack_identity(pack->entries);
    return pack;
}

}  // namespace

}  // namespace hd_pack

// Returns 1 and hands the pack to the caller, who frees it with hd_texture_pack_destroy. On
// failure it returns 0, and a given out pointer holds null.
extern "C" int hd_texture_pack_create(const char* root, HdTexturePack** out, char* error, size_t error_size) {
    if (error && error_size) error[0] = '\0';
    if (!out) {
        hd_pack::write_error(error, error_size, "out_pack is null");
        return 0;
    }
    *out = nullptr;
    // Exceptions must not cross the C interface, so each kind ends as text in the error buffer.
    try {
        *out = hd_pack::open_pack(root).release();
        return 1;
    } catch (const hd_pack::Refusal& r) {
        hd_pack::write_error(error, error_size, r.message);
    } catch (const std::exception& e) {
        hd_pack::write_error(error, error_size, e.what());
    } catch (...) {
        hd_pack::write_error(error, error_size, "unexpected failure while opening the pack");
    }
    return 0;
}

// Deleting null does nothing. Otherwise the destructor joins the decode worker, so this can wait
// for the image in progress.
extern "C" void hd_texture_pack_destroy(HdTexturePack* pack) { delete pack; }

extern "C" void hd_texture_pack_get_info(const HdTexturePack* pack, HdTexturePackInfo* info) {
    if (!info) return;
    *info = {};
    if (!pack) return;
    // The text pointers are borrowed from the pack and end with it; a preload that appends notes
    // can also move the notes text.
    info->root = pack->root.c_str();
    info->replacement_directory = pack->replacement_directory.c_str();
    info->png_files = pack->png_count;
    // Entries hold one record per distinct key, duplicates included, so the subtraction leaves the
    // keys with a single file.
    info->usable_keys = pack->entries.size() - pack->duplicate_keys;
    info->duplicate_keys = pack->duplicate_keys;
    info->hashes_ini_entries = pack->hashes_ini_entries;
    info->notes = pack->notes.c_str();
}
