// The game's pictures in its artwork folder, listed in display order: front
// cover, back cover, disc, then the rest. Only lists files; the gallery loads
// them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace launcher_artwork {

struct Catalog {
    std::vector<std::filesystem::path> images;  // empty: no artwork
};

// Largest picture file listed.
constexpr std::uintmax_t k_max_image_bytes = 32u * 1024u * 1024u;

// 1 to 64 ASCII letters, digits, "-", "." or "_", not starting with ".".
bool valid_game_id(const std::string& game_id);
// base (with or without a trailing separator) + "artwork".
std::filesystem::path root(const std::filesystem::path& base);
// The game's folder under root, absolute and normal; empty for an invalid id.
std::filesystem::path folder(const std::filesystem::path& root, const std::string& game_id);
// Regular files (no links) ending ".png", ".jpg", ".jpeg" or ".tga" in any
// case, at most k_max_image_bytes, by rank and then byte order of the path.
// Never throws: every failure gives fewer pictures or none.
Catalog scan(const std::filesystem::path& root, const std::string& game_id);
// 0 "front", 1 "back", 2 "disc", 3 anything else, searched in that order in
// the lower-cased file name.
int rank(const std::filesystem::path& path);

}  // namespace launcher_artwork
