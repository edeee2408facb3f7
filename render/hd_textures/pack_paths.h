// Folder paths of texture packs in one spelling: lexically normal and without
// a trailing separator, so the last component is the folder's own name and
// the parent is the folder above it.
#pragma once
#include <filesystem>

inline std::filesystem::path texture_pack_folder_path(const std::filesystem::path& p) {
    std::filesystem::path n = p.lexically_normal();
    if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
    return n;
}
