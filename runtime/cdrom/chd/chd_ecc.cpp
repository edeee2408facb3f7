// Sync and P/Q parity regeneration for sectors the CD codecs stored without them.
#include <cstring>

#include "runtime/cdrom/chd/chd.h"

namespace Kelvane {

namespace {
// Arithmetic tables for GF(2^8) modulo 0x11D. mul2 doubles a value (0x80 becomes 0x1D); inv3
// divides by 3 and is filled by storing x at index x ^ 2x, so inv3[3] is 1.
struct ChdGfTables {
    uint8_t mul2[256];
    uint8_t inv3[256];
    ChdGfTables() {
        for (int x = 0; x < 256; ++x) mul2[x] = uint8_t((x << 1) ^ ((x & 0x80) ? 0x11D : 0));
        for (int x = 0; x < 256; ++x) inv3[uint8_t(x ^ mul2[x])] = uint8_t(x);
    }
};
const ChdGfTables& gf() {
    static const ChdGfTables t;
    return t;
}

// Solves two equations over the gathered bytes and both results: the plain XOR is zero, and so is
// the XOR weighted by falling powers of 2, ending with 2 for first and 1 for second. Putting
// second = first ^ b leaves 3 * first = 2a ^ b, hence inv3. A single input byte 1 gives a = 2, b =
// 1, first = inv3[5] = 3 and second = 2.
void parity(const uint8_t* sector, const uint32_t* words, int count, int plane, uint8_t* first, uint8_t* second) {
    const ChdGfTables& t = gf();
    uint8_t a = 0, b = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t s = sector[0x0C + 2 * words[i] + uint32_t(plane)];
        a ^= s;
        b ^= s;
        a = t.mul2[a];
    }
    a = t.inv3[uint8_t(t.mul2[a] ^ b)];
    *first = a;
    *second = uint8_t(a ^ b);
}
}  // namespace

void chd_regenerate_ecc(uint8_t* s) {
    static const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::memcpy(s, sync, 12);
    uint8_t saved[4];
    std::memcpy(saved, s + 12, 4);
    const bool mode2 = s[0x0F] == 2;
    // Words 0 and 1 are the four header bytes. Mode 2 parity counts them as zero, so they are
    // blanked for both passes and put back at the end.
    if (mode2) std::memset(s + 12, 0, 4);
    uint32_t words[43];
    for (int p = 0; p < 2; ++p)
        for (int c = 0; c < 43; ++c) {
            for (int r = 0; r < 24; ++r) words[r] = uint32_t(c + 43 * r);
            parity(s, words, 24, p, &s[0x81C + 2 * c + p], &s[0x81C + 86 + 2 * c + p]);
        }
    // Must follow the first pass: words 1032 to 1117 are the 172 parity bytes it wrote at 0x81C.
    // The modulo wraps the diagonal: d = 0, n = 26 gives 1144 - 1118 = 26.
    for (int p = 0; p < 2; ++p)
        for (int d = 0; d < 26; ++d) {
            for (int n = 0; n < 43; ++n) words[n] = uint32_t((43 * d + 44 * n) % 1118);
            parity(s, words, 43, p, &s[0x8C8 + 2 * d + p], &s[0x8C8 + 52 + 2 * d + p]);
        }
    if (mode2) std::memcpy(s + 12, saved, 4);
}

// CRC-16/CCITT eight bytes at a time: t[k][b] is byte b's CRC followed by k
// zero bytes, so eight table lookups replace eight dependent steps.
uint16_t chd_crc16_update(uint16_t crc, const uint8_t* data, size_t n) {
    static const struct Table {
        uint16_t t[8][256];
        Table() {
            for (int i = 0; i < 256; ++i) {
                uint16_t c = uint16_t(i << 8);
                for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? uint16_t((c << 1) ^ 0x1021) : uint16_t(c << 1);
                t[0][i] = c;
            }
            for (int k = 1; k < 8; ++k)
                for (int i = 0; i < 256; ++i) t[k][i] = uint16_t((t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 8]);
        }
    } table;
    const auto& t = table.t;
    for (; n >= 8; n -= 8, data += 8) {
        crc = uint16_t(t[7][(crc >> 8) ^ data[0]] ^ t[6][(crc & 0xFF) ^ data[1]] ^ t[5][data[2]] ^ t[4][data[3]] ^
                       t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
    }
    for (; n; --n, ++data) crc = uint16_t((crc << 8) ^ t[0][((crc >> 8) ^ *data) & 0xFF]);
    return crc;
}

uint16_t chd_crc16(const uint8_t* data, size_t n) { return chd_crc16_update(0xFFFF, data, n); }

}  // namespace Kelvane
