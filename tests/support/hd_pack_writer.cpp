/*
 * Writes texture packs to disk for tests and makes the keys and names their files carry. The
 * layout methods go through folder and file, which create missing parents below one root, so a
 * pack can sit at the root or deeper. DuckStation keys start in base_key, get their sizes from the
 * upload or page maker and become names in duck_name. The root is deleted with the object, so
 * returned paths must not outlive it.
 */
#include "tests/support/hd_pack_writer.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kelvane_test {

HdPackFolder::HdPackFolder() {
    // The process id separates test processes running side by side; the counter separates objects
    // within one process, and being atomic it gives no number twice across threads.
    static std::atomic<unsigned> s_next{0};
    root_ = fs::path(KELVANE_TEST_OUT_DIR) /
            ("hd-pack-" + std::to_string(getpid()) + "-" + std::to_string(s_next.fetch_add(1)));
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::create_directories(root_);
}

HdPackFolder::~HdPackFolder() {
    // With an error code a file system error does not throw, which in a destructor would end the
    // program.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

fs::path HdPackFolder::file(const std::string& relative, const std::string& contents) const {
    const fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(contents.data(), std::streamsize(contents.size()));
    // Also catches a failed open, since the stream then stays in its failed state.
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return p;
}

fs::path HdPackFolder::folder(const std::string& relative) const {
    const fs::path p = root_ / relative;
    fs::create_directories(p);
    return p;
}

fs::path HdPackFolder::flat(const std::string& relative, const std::vector<std::string>& images,
                            const std::string& ini) const {
    const fs::path dir = folder(relative);
    // An empty `relative` must not yield a leading slash: "/a.png" is an absolute path, and
    // joining it to root_ would drop root_.
    const std::string base = relative.empty() ? "" : relative + "/";
    for (const std::string& name : images) file(base + name);
    if (!ini.empty()) file(base + "Hashes.ini", ini);
    return dir;
}

fs::path HdPackFolder::nested(const std::string& relative, const std::string& prefix,
                              const std::vector<std::string>& images, const std::string& ini) const {
    const fs::path dir = folder(relative);
    const std::string base = relative.empty() ? "" : relative + "/";
    // Made explicitly so that the subfolder exists even when `images` is empty.
    folder(base + prefix + "-texture-replacements");
    for (const std::string& name : images) file(base + prefix + "-texture-replacements/" + name);
    // Unlike in flat, an empty `ini` still leaves an empty Hashes.ini here.
    file(base + "Hashes.ini", ini);
    return dir;
}

fs::path HdPackFolder::duck(const std::string& relative, const std::vector<std::string>& images,
                            const std::string& config) const {
    const fs::path dir = folder(relative);
    const std::string base = relative.empty() ? "" : relative + "/";
    for (const std::string& image : images) file(base + "replacements/" + image);
    if (!config.empty()) file(base + "config.yaml", config);
    return dir;
}

std::string hd_key_name(uint32_t texture_hash, uint32_t palette_key, const char* extension) {
    char name[40];
    // Zero padding keeps the length fixed: 0x1a and 0x2b give 0000001a-0000002b.png. The 17
    // characters leave room for an extension of 22; a longer one is cut.
    std::snprintf(name, sizeof name, "%08x-%08x%s", texture_hash, palette_key, extension);
    return name;
}

}  // namespace kelvane_test

namespace kelvane_test {

namespace {

// Kind, mode and hashes; P4 and P8 keys take their whole palette range.
DuckTextureKey base_key(uint8_t kind, uint8_t mode, uint64_t texture_hash, uint64_t palette_hash) {
    DuckTextureKey key{};
    key.kind = kind;
    key.mode = mode;
    key.texture_hash = texture_hash;
    // For C16 the palette hash argument is ignored and the palette fields stay zero from the
    // initialiser.
    if (mode != DUCK_TEXTURE_C16) {
        key.palette_hash = palette_hash;
        key.palette_max = mode == DUCK_TEXTURE_P4 ? 15 : 255;
    }
    return key;
}

}  // namespace

DuckTextureKey duck_upload_key(uint8_t mode, uint64_t texture_hash, uint16_t source_width, uint16_t source_height,
                               uint64_t palette_hash) {
    // Texels held by one 16-bit word, indexed by mode: a source 16 words wide is 64, 32 or 16
    // texels wide. The remainder at the lookup keeps a larger mode inside the table.
    static constexpr uint16_t k_texels_per_word[3] = {4, 2, 1};
    DuckTextureKey key = base_key(DUCK_TEXTURE_TEXUPLOAD, mode, texture_hash, palette_hash);
    key.source_width = source_width;
    key.source_height = source_height;
    key.width = uint16_t(source_width * k_texels_per_word[mode % 3]);
    key.height = source_height;
    return key;
}

DuckTextureKey duck_page_key(uint8_t mode, uint64_t texture_hash, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                             uint64_t palette_hash) {
    // A page is 256 texels wide in each mode, so its width in words is 256 divided by 4, 2 or 1.
    static constexpr uint16_t k_page_words[3] = {64, 128, 256};
    DuckTextureKey key = base_key(DUCK_TEXTURE_TEXPAGE, mode, texture_hash, palette_hash);
    key.source_width = k_page_words[mode % 3];
    key.source_height = 256;
    key.offset_x = x;
    key.offset_y = y;
    key.width = w;
    key.height = h;
    return key;
}

std::string duck_name(const DuckTextureKey& key, const char* extension) {
    char name[k_duck_texture_name_max];
    // Throwing stops the test here, before a file with a meaningless name gets into a pack.
    if (!duck_texture_format_name(&key, name, sizeof name)) throw std::runtime_error("duck_name: invalid key");
    return std::string(name) + extension;
}

std::string duck_config(const std::vector<std::string>& lines,
                        const std::vector<std::pair<std::string, std::string>>& aliases) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    if (!aliases.empty()) {
        text += "Aliases:\n";
        for (const auto& [name, path] : aliases) text += "  " + name + ": " + path + "\n";
    }
    return text;
}

}  // namespace kelvane_test
