// Package archives: the subset of ZIP that mod packages use (stored and
// DEFLATE entries, no encryption, one part), read from memory, with our own
// raw DEFLATE decoder and its canonical Huffman tables.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kelvane {

inline constexpr size_t k_zip_max_entries = 4096;
inline constexpr uint64_t k_zip_max_expanded_bytes = 0x10000000;
inline constexpr size_t k_zip_end_search_bytes = 65557;

struct DeflateHuffman {
    uint16_t counts[16] = {};      // codes of each length 0..15
    std::vector<uint16_t> symbols;  // by length, then by symbol
};
// False for a length above 15, no used symbol, or an over-subscribed set;
// incomplete sets are accepted.
bool build_huffman(const std::vector<uint8_t>& lengths, DeflateHuffman& table);

// Raw DEFLATE into exactly `expected_size` bytes; never reads past `size`.
bool inflate_deflate(const uint8_t* data, size_t size, size_t expected_size, std::vector<uint8_t>& out);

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

}  // namespace Kelvane
