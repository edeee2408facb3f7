// Files that stand for retail BIOS dumps: bytes whose CRC-32 is chosen by their
// last four bytes, so no retail image is ever needed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvane_test {

// Rewrites the last four bytes so that the CRC-32 of all of them is `target`
// (at least four bytes).
void forge_crc_tail(std::vector<uint8_t>& bytes, uint32_t target);
// `size` bytes of a pattern started by `seed`, with CRC-32 `target`.
std::vector<uint8_t> forged_image(size_t size, uint32_t target, uint8_t seed = 1);

}  // namespace kelvane_test
