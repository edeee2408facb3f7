// CRC-32 and SHA-256.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
uint32_t crc32_update(uint32_t crc, const void* data, uint64_t length);  // no inversions
uint32_t crc32_compute(const void* data, uint64_t length);

struct PsxSha256Ctx {
    uint32_t h[8];
    uint64_t total;
    uint8_t buffer[64];
    uint64_t buffered;
};
void psx_sha256_init(PsxSha256Ctx* ctx);
void psx_sha256_update(PsxSha256Ctx* ctx, const void* data, uint64_t length);
void psx_sha256_final(PsxSha256Ctx* ctx, uint8_t out[32]);
void psx_sha256_compute(const void* data, uint64_t length, uint8_t out[32]);
// 0 success, 1 cannot open, 2 read or hash failed.
int psx_sha256_file(const char* path, uint8_t out[32]);
}

namespace Kelvane {
// Accelerated host SHA-256. This platform has no system hash provider, so it
// always answers false and callers use psx_sha256_compute.
bool host_sha256_bytes(const void* data, uint64_t length, uint8_t out[32]);
// 32 digest bytes as 64 lowercase hex digits.
std::string sha256_hex(const uint8_t digest[32]);
// Exactly 64 characters of 0-9 and a-f.
bool valid_lowercase_sha256(std::string_view text);
}
