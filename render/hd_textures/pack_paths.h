// Folder paths of texture packs in one spelling: lexically normal and without
// a trailing separator, so the last component is the folder's own name and
// the parent is the folder above it.
#pragma once
#include <filesystem>
#include <string>

inline std::filesystem::path texture_pack_folder_path(const std::filesystem::path& p) {
    std::filesystem::path n = p.lexically_normal();
    if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
    return n;
}

inline std::string texture_pack_folded_name(const std::filesystem::path& p) {
    std::string name = p.filename().string();
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return name;
}

// A folder named "replacements" in any case is a pack's replacement folder,
// its parent the pack root; the session, the pack and the install check must
// agree on this.
inline bool texture_pack_is_replacements_folder(const std::filesystem::path& folder) {
    return texture_pack_folded_name(folder) == "replacements";
}

// The pack root's child folder `name` (lower case) as it is spelt on disk
// ("Replacements", "DUMPS"), else root/name for one still to be made.
inline std::filesystem::path texture_pack_child(const std::filesystem::path& root, const char* name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path plain = root / name;
    if (fs::is_directory(plain, ec)) return plain;
    // Pack roots hold a few folders and files; a huge one is no pack root.
    int seen = 0;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end && ++seen <= 4096; it.increment(ec))
        if (texture_pack_folded_name(it->path()) == name && it->is_directory(ec)) return it->path();
    return plain;
}
