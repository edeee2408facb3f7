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

// A folder named "replacements" in any case is a pack's replacement folder,
// its parent the pack root; the session and the pack must agree on this.
inline bool texture_pack_is_replacements_folder(const std::filesystem::path& folder) {
    std::string name = folder.filename().string();
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return name == "replacements";
}
