// Raw DEFLATE with our own decoder and its canonical Huffman tables, as the
// ZIP reader needs it: one stream from memory into a buffer of known size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kelvane {

struct DeflateHuffman {
    uint16_t counts[16] = {};      // codes of each length 0..15
    std::vector<uint16_t> symbols;  // by length, then by symbol
};
// False for a length above 15, no used symbol, or an over-subscribed set;
// incomplete sets are accepted.
bool build_huffman(const std::vector<uint8_t>& lengths, DeflateHuffman& table);

// Raw DEFLATE into exactly `expected_size` bytes; never reads past `size`.
bool inflate_deflate(const uint8_t* data, size_t size, size_t expected_size, std::vector<uint8_t>& out);

}  // namespace Kelvane
