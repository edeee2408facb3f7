// ZIP archives for tests: stored and DEFLATE entries (zlib makes the DEFLATE
// data), with every header field open to be bent into a broken archive.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvane_test {

struct ZipFile {
    ZipFile(std::string entry_name, std::vector<uint8_t> entry_bytes = {})
        : name(std::move(entry_name)), bytes(std::move(entry_bytes)) {}
    std::string name;
    std::vector<uint8_t> bytes;
    uint16_t method = 0;  // 0 stored, 8 DEFLATE
    int zlib_strategy = 0;  // Z_DEFAULT_STRATEGY; Z_FIXED for fixed-code blocks
    uint16_t flags = 0;
    uint32_t external_attributes = 0;  // e.g. a symbolic link's Unix mode << 16
    std::optional<uint32_t> crc32, compressed_size, uncompressed_size;
    std::optional<std::vector<uint8_t>> data;  // replaces the entry's stored data
};

std::vector<uint8_t> zip_archive(const std::vector<ZipFile>& files, const std::string& comment = "");
// Raw DEFLATE of `bytes` at level 9 with a zlib strategy.
std::vector<uint8_t> raw_deflate(const std::vector<uint8_t>& bytes, int strategy = 0);
std::vector<uint8_t> bytes_of(const std::string& text);

}  // namespace kelvane_test
