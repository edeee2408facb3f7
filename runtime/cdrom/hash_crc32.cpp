/*
 * Builds the lookup tables for the reflected CRC-32 once, on first use, then folds data through
 * them sixteen bytes at a time, with a bytewise loop for the tail. The update form leaves the
 * inversions to its caller, so a long stream can be fed in pieces; the one-shot form applies both.
 */
#include <mutex>

#include "runtime/cdrom/hash.h"

static uint32_t s_table[256];
static uint32_t s_table16[16][256];
static std::once_flag s_tables_once;

static void build_tables() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        s_table[i] = c;
    }
    for (int i = 0; i < 256; ++i) s_table16[0][i] = s_table[i];
    // Table k carries a byte past k further zero bytes, so T[15] serves the first byte of a group,
    // which has fifteen after it.
    for (int k = 1; k < 16; ++k)
        for (int i = 0; i < 256; ++i) {
            uint32_t prev = s_table16[k - 1][i];
            s_table16[k][i] = (prev >> 8) ^ s_table16[0][prev & 0xFF];
        }
}

extern "C" uint32_t crc32_update(uint32_t crc, const void* data, uint64_t n) {
    std::call_once(s_tables_once, build_tables);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const auto& T = s_table16;
    // Sixteen bytes per step: the four loads of the running value and twelve
    // independent table lookups overlap well on a wide core.
    while (n >= 16) {
        crc = T[15][p[0] ^ (crc & 0xFF)] ^ T[14][p[1] ^ ((crc >> 8) & 0xFF)] ^ T[13][p[2] ^ ((crc >> 16) & 0xFF)] ^
              T[12][p[3] ^ (crc >> 24)] ^ T[11][p[4]] ^ T[10][p[5]] ^ T[9][p[6]] ^ T[8][p[7]] ^ T[7][p[8]] ^
              T[6][p[9]] ^ T[5][p[10]] ^ T[4][p[11]] ^ T[3][p[12]] ^ T[2][p[13]] ^ T[1][p[14]] ^ T[0][p[15]];
        p += 16;
        n -= 16;
    }
    while (n--) crc = (crc >> 8) ^ T[0][(crc ^ *p++) & 0xFF];
    return crc;
}

extern "C" uint32_t crc32_compute(const void* data, uint64_t n) { return ~crc32_update(0xFFFFFFFFu, data, n); }
