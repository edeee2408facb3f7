// One-shot digests of whole buffers: CRC-32 (zlib's), SHA-256 and SHA-1.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {
// 0 for no bytes (data is then not read).
uint32_t tesselui_crc32_compute(const void* data, uint64_t length);
void tesselui_sha256_compute(const void* data, uint64_t length, uint8_t digest[32]);
void tesselui_sha1_compute(const void* data, uint64_t length, uint8_t digest[20]);
// 40 lower-case hexadecimal digits and a terminator; text holds 41 bytes.
void tesselui_sha1_hex(const uint8_t digest[20], char text[41]);
}
