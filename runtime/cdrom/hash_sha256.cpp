/*
 * Computes SHA-256 over memory or a file, and handles digests as lowercase hex text. Data flows
 * through a caller-owned context: init sets the starting hash words, update compresses each full
 * 64-byte block and keeps the remainder, and final pads that remainder and writes the digest. The
 * calls must come in that order. The one-shot and file forms run the same sequence on a context of
 * their own.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/cdrom/hash.h"
#include "runtime/host/file_open.h"

static const uint32_t k_sha256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01,
    0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc,
    0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08,
    0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Needs n from 1 to 31, because with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
static inline uint32_t ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// One compression of a 64-byte block into the context's hash words.
static void block(PsxSha256Ctx* ctx, const uint8_t* b) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(b[4 * i]) << 24 | uint32_t(b[4 * i + 1]) << 16 | uint32_t(b[4 * i + 2]) << 8 | b[4 * i + 3];
    // Each later word mixes four earlier ones, so the array has to be filled in rising order.
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = ror(w[i - 15], 7) ^ ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = ror(w[i - 2], 17) ^ ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = ctx->h[0], bb = ctx->h[1], c = ctx->h[2], d = ctx->h[3], e = ctx->h[4], f = ctx->h[5], g = ctx->h[6],
             h = ctx->h[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t S1 = ror(e, 6) ^ ror(e, 11) ^ ror(e, 25);
        uint32_t ch = (e & f) ^ (~e & g);
        uint32_t t1 = h + S1 + ch + k_sha256[i] + w[i];
        uint32_t S0 = ror(a, 2) ^ ror(a, 13) ^ ror(a, 22);
        uint32_t maj = (a & bb) ^ (a & c) ^ (bb & c);
        uint32_t t2 = S0 + maj;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = bb;
        bb = a;
        a = t1 + t2;
    }
    // Adding the old hash words to the round result chains this block to the ones before it.
    ctx->h[0] += a;
    ctx->h[1] += bb;
    ctx->h[2] += c;
    ctx->h[3] += d;
    ctx->h[4] += e;
    ctx->h[5] += f;
    ctx->h[6] += g;
    ctx->h[7] += h;
}

extern "C" void psx_sha256_init(PsxSha256Ctx* ctx) {
    static const uint32_t init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(ctx->h, init, sizeof init);
    ctx->total = 0;
    ctx->buffered = 0;
    std::memset(ctx->buffer, 0, sizeof ctx->buffer);
}

extern "C" void psx_sha256_update(PsxSha256Ctx* ctx, const void* data, uint64_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    ctx->total += n;
    // A partial block from an earlier call is topped up first to keep the byte order. With 60
    // bytes held and 10 new ones, 4 complete the block and 6 go on to the code below.
    if (ctx->buffered) {
        uint64_t take = 64 - ctx->buffered;
        if (take > n) take = n;
        std::memcpy(ctx->buffer + ctx->buffered, p, take);
        ctx->buffered += take;
        p += take;
        n -= take;
        if (ctx->buffered < 64) return;
        block(ctx, ctx->buffer);
        ctx->buffered = 0;
    }
    // Whole blocks are compressed straight from the caller's memory, without a copy through the
    // buffer.
    while (n >= 64) {
        block(ctx, p);
        p += 64;
        n -= 64;
    }
    // The buffer is empty by now and n is below 64, so the tail starts at its first byte and
    // always fits.
    if (n) {
        std::memcpy(ctx->buffer, p, n);
        ctx->buffered = n;
    }
}

// Compresses the padding into the context's own hash words, so the context needs a new init before
// it can hash anything else.
extern "C" void psx_sha256_final(PsxSha256Ctx* ctx, uint8_t out[32]) {
    const uint64_t bits = ctx->total * 8;
    uint8_t pad[128] = {0};
    const uint64_t used = ctx->buffered;
    std::memcpy(pad, ctx->buffer, used);
    pad[used] = 0x80;
    // The 0x80 marker and the 8 length bytes must fit after the data. With 55 bytes held the
    // marker lands at 55 and the length at 56 to 63, one block; with 56 held a second block is
    // needed.
    const uint64_t len = used < 56 ? 64 : 128;
    for (int i = 0; i < 8; ++i) pad[len - 1 - i] = uint8_t(bits >> (8 * i));
    block(ctx, pad);
    if (len == 128) block(ctx, pad + 64);
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = uint8_t(ctx->h[i] >> 24);
        out[4 * i + 1] = uint8_t(ctx->h[i] >> 16);
        out[4 * i + 2] = uint8_t(ctx->h[i] >> 8);
        out[4 * i + 3] = uint8_t(ctx->h[i]);
    }
}

extern "C" void psx_sha256_compute(const void* data, uint64_t n, uint8_t out[32]) {
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    psx_sha256_update(&ctx, data, n);
    psx_sha256_final(&ctx, out);
}

extern "C" int psx_sha256_file(const char* path, uint8_t out[32]) {
    if (!path) return 1;
    FILE* f = psx::open_input_file(path, psx::InputFile::regular_or_block_device);
    // A folder or a FIFO is there but holds nothing to read: a read failure.
    if (!f) return errno == EINVAL ? 2 : 1;
    constexpr size_t kChunk = 0x100000;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kChunk]);
    // The stream's buffer has to be set before the first read.
    std::setvbuf(f, nullptr, _IOFBF, kChunk);
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    bool hard_error = false;
    for (;;) {
        size_t got = std::fread(buf.get(), 1, kChunk, f);
        if (got) psx_sha256_update(&ctx, buf.get(), got);
        // A short count means end of file or an error, and ferror tells them apart after the loop.
        // A file of exactly 1 MiB takes a second read that returns 0.
        if (got < kChunk) break;
    }
    // A directory opens on Linux but fails to read: that is a hard read error.
    if (std::ferror(f)) hard_error = true;
    std::fclose(f);
    if (hard_error) return 2;
    psx_sha256_final(&ctx, out);
    return 0;
}

namespace Kelvane {
bool host_sha256_bytes(const void*, uint64_t, uint8_t*) { return false; }

std::string sha256_hex(const uint8_t digest[32]) {
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string s(64, '0');
    for (int i = 0; i < 32; ++i) {
        s[2 * i] = k_hex[digest[i] >> 4];
        s[2 * i + 1] = k_hex[digest[i] & 15];
    }
    return s;
}

bool valid_lowercase_sha256(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
}  // namespace Kelvane
