// Lays out texture packs in a private temporary folder: key-named files
// (empty is enough to be scanned), Hashes.ini texts, the flat and nested
// Hashes.ini shapes, and DuckStation-layout packs with subfolders, config.yaml
// and aliases. The folder goes away with the object.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "render/hd_textures/duck_texture_key.h"

namespace kelvane_test {

class HdPackFolder {
public:
    // A new empty folder under the test output folder.
    HdPackFolder();
    ~HdPackFolder();
    HdPackFolder(const HdPackFolder&) = delete;
    HdPackFolder& operator=(const HdPackFolder&) = delete;

    const std::filesystem::path& path() const { return root_; }
    // `relative` below the folder, parents created.
    std::filesystem::path file(const std::string& relative, const std::string& contents = {}) const;
    std::filesystem::path folder(const std::string& relative) const;

    // Flat: the images (and Hashes.ini when `ini` is not empty) straight in
    // `relative` ("" for the folder itself). Returns that folder.
    std::filesystem::path flat(const std::string& relative, const std::vector<std::string>& images,
                               const std::string& ini = {}) const;
    // Nested: Hashes.ini in `relative`, the images in its
    // "<prefix>-texture-replacements" subfolder. Returns `relative`'s folder.
    std::filesystem::path nested(const std::string& relative, const std::string& prefix,
                                 const std::vector<std::string>& images, const std::string& ini) const;
    // DuckStation layout: `relative` is the pack root, each image a path under
    // its "replacements" folder (subfolders created), config.yaml written when
    // `config` is not empty. Returns the root.
    std::filesystem::path duck(const std::string& relative, const std::vector<std::string>& images,
                               const std::string& config = {}) const;

private:
    std::filesystem::path root_;
};

// "<texture>-<palette>.png" with eight lower-case hex digits each.
std::string hd_key_name(uint32_t texture_hash, uint32_t palette_key, const char* extension = ".png");

// Valid DuckStation keys. An upload key replaces its whole source of
// source_width x source_height words; a page key the area x, y, w, h of a
// texture page. P4 keys use palette 0..15, P8 keys 0..255, C16 none.
DuckTextureKey duck_upload_key(uint8_t mode, uint64_t texture_hash, uint16_t source_width, uint16_t source_height,
                               uint64_t palette_hash = 0);
DuckTextureKey duck_page_key(uint8_t mode, uint64_t texture_hash, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                             uint64_t palette_hash = 0);
// The canonical name (duck_texture_format_name) plus `extension`; throws for
// an invalid key.
std::string duck_name(const DuckTextureKey& key, const char* extension = ".png");
// A config.yaml text: the option lines as given, then, when there are aliases,
// an "Aliases:" block of indented "name: path" lines.
std::string duck_config(const std::vector<std::string>& lines,
                        const std::vector<std::pair<std::string, std::string>>& aliases = {});

}  // namespace kelvane_test
