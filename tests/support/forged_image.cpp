// The CRC-32 is run forward over all but the last four bytes, then backwards
// from the target, and the tail closes the gap.
#include "tests/support/forged_image.h"

namespace kelvane_test {

void forge_crc_tail(std::vector<uint8_t>& b, uint32_t target) {
    if (b.size() < 4) return;
    const size_t size = b.size();
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    uint32_t reg = 0xFFFFFFFFu;
    for (size_t i = 0; i + 4 < size; ++i) reg = (reg >> 8) ^ table[(reg ^ b[i]) & 0xFF];
    uint32_t r = target ^ 0xFFFFFFFFu;
    for (int step = 0; step < 4; ++step) {
        uint32_t j = 0;
        while ((table[j] >> 24) != (r >> 24)) ++j;
        r = ((r ^ table[j]) << 8) | j;
    }
    const uint32_t tail = r ^ reg;
    for (int k = 0; k < 4; ++k) b[size - 4 + size_t(k)] = uint8_t(tail >> (8 * k));
}

std::vector<uint8_t> forged_image(size_t size, uint32_t target, uint8_t seed) {
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i) b[i] = uint8_t(i * 7 + seed);
    forge_crc_tail(b, target);
    return b;
}

}  // namespace kelvane_test
