// Image digests. CRC-32 and SHA-256 are the runtime's; SHA-1 hashes whole
// blocks straight from the input and copies only the last partial block.
#include "launcher/services/checksums.h"

#include <cstring>

#include "runtime/cdrom/hash.h"

namespace {

// Computes each digest over one complete buffer per call and keeps no state between calls. For
// SHA-1, sha1_block folds 64 bytes at a time into five words, which must start from the fixed
// initial values and see the blocks in order. The padded tail goes last, and only then are the
// words written out, high byte first. The hex step works on a finished digest.
inline uint32_t rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

void sha1_block(uint32_t h[5], const uint8_t* p) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
    for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999u;
        else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1u;
        else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
        else f = b ^ c ^ d, k = 0xCA62C1D6u;
        const uint32_t t = rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

}  // namespace

extern "C" uint32_t tesselui_crc32_compute(const void* data, uint64_t length) {
    // An empty input answers 0 without touching data.
    return length ? crc32_compute(data, length) : 0;
}

extern "C" void tesselui_sha256_compute(const void* data, uint64_t length, uint8_t digest[32]) {
    psx_sha256_compute(data, length, digest);
}

extern "C" void tesselui_sha1_compute(const void* data, uint64_t length, uint8_t digest[20]) {
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint64_t whole = length / 64;
    for (uint64_t i = 0; i < whole; ++i) sha1_block(h, p + i * 64);
    uint8_t tail[128] = {};
    const size_t rest = size_t(length % 64);
    // Skipped when nothing is left over, so a null data with length 0 never reaches memcpy.
    if (rest) std::memcpy(tail, p + whole * 64, rest);
    tail[rest] = 0x80;
    // The 0x80 marker and the 8-byte length need 9 bytes: 55 left over still fit one block, 56
    // need two.
    const size_t blocks = rest >= 56 ? 2 : 1;
    const uint64_t bits = length * 8;
    // The length is stored in bits, high byte first; 3 input bytes put 24 in the block's last
    // byte.
    for (int i = 0; i < 8; ++i) tail[blocks * 64 - 1 - i] = uint8_t(bits >> (8 * i));
    for (size_t b = 0; b < blocks; ++b) sha1_block(h, tail + b * 64);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(h[i] >> (24 - 8 * j));
}

extern "C" void tesselui_sha1_hex(const uint8_t digest[20], char text[41]) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 20; ++i) {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 15];
    }
    text[40] = '\0';
}
