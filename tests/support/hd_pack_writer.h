// Lays out Hashes.ini-layout texture packs in a private temporary folder:
// key-named files (empty is enough to be scanned), Hashes.ini texts, and the
// flat and nested folder shapes. The folder goes away with the object.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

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

private:
    std::filesystem::path root_;
};

// "<texture>-<palette>.png" with eight lower-case hex digits each.
std::string hd_key_name(uint32_t texture_hash, uint32_t palette_key, const char* extension = ".png");

}  // namespace kelvane_test
