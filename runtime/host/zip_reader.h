// ZIP archives: the subset that mod packages and the toolchain pack use
// (stored and DEFLATE entries, no encryption, one part), read from memory, and
// the rules for the archive-relative names they and package manifests hold.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Kelvane {

inline constexpr size_t k_zip_max_entries = 4096;
inline constexpr uint64_t k_zip_max_expanded_bytes = 0x10000000;
inline constexpr size_t k_zip_end_search_bytes = 65557;
inline constexpr size_t k_safe_archive_name_max_bytes = 512;

struct ZipEntry {
    std::string name;  // backslashes turned into slashes
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint32_t local_header_offset = 0;
    bool is_directory = false;
    // The Unix mode from the external attributes when the archive was made on
    // Unix (its executable and link bits), else 0.
    uint32_t unix_mode = 0;
};

bool read_zip_directory(const std::vector<uint8_t>& archive, std::vector<ZipEntry>& entries, std::string& error);
bool extract_zip_entry(const std::vector<uint8_t>& archive, const ZipEntry& entry, std::vector<uint8_t>& out,
                       std::string& error);

// Archive-relative names come from archives and manifests written on either
// system: '/' and '\' both separate, and a leading separator or a drive letter
// with a colon makes a name rooted whatever the host would say about it.
bool archive_name_is_rooted(std::string_view text);
// The name as a host path, with both separators read as one.
std::filesystem::path archive_name_path(std::string_view text);
// A name that stays inside the archive's folder after lexical normalisation.
bool safe_archive_name(std::string_view text);

}  // namespace Kelvane
