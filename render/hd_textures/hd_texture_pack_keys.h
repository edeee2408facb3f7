// The key grammar shared by file names and Hashes.ini lines: "<hex>-<hex>" or
// "<hex>-index", each hex part 1 to 8 digits of either case.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "render/hd_textures/hd_texture_pack_internal.h"

namespace hd_pack {

bool parse_key_text(std::string_view text, uint64_t* key);
// A key text stem with the extension ".png" in any case.
bool parse_png_filename(std::string_view name, uint64_t* key);
// Labels by key; a file that does not open gives none, its text never fails.
void read_hashes_ini(const std::filesystem::path& file, std::unordered_map<uint64_t, std::string>& labels);
uint32_t pack_identity(const std::unordered_map<uint64_t, EntryRecord>& entries);

}  // namespace hd_pack
