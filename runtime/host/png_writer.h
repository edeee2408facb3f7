// The project's PNG writer: 8-bit RGB or RGBA, one IDAT of stored (uncompressed)
// deflate blocks. Exact and independent of every renderer; size does not matter.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

extern "C" {
// Rows of width RGB pixels (3 bytes each), top to bottom, packed. 1 when the
// stream shows no error afterwards; 0 on a write or allocation failure (the
// output may then be partial).
int png_write_rgb(std::FILE* file, const uint8_t* pixels, int width, int height);
// The same with RGBA pixels (4 bytes each), colour type 6.
int png_write_rgba(std::FILE* file, const uint8_t* pixels, int width, int height);
// One chunk: length, type, data, CRC-32 of type and data. data may be null with length 0.
void png_chunk(std::FILE* file, const char* type, const uint8_t* data, uint32_t length);
// Writes the PNG to a temporary file beside path and renames it over path, so
// a failed write leaves an older file intact. 1 on success.
int png_write_rgb_file(const char* path, const uint8_t* pixels, int width, int height);
// The same for a dump: only ever a new file. Nothing at path is replaced or
// followed (a file or a link there fails with errno EEXIST), and the picture
// appears whole or not at all. 1 on success.
int png_write_rgb_new_file(const char* path, const uint8_t* pixels, int width, int height);
// CRC-32 (reflected 0xEDB88320) and Adler-32 as the writer computes them.
uint32_t png_crc32(uint32_t crc, const uint8_t* data, size_t length);
uint32_t png_adler32(uint32_t adler, const uint8_t* data, size_t length);
}

// Serialises PNG writing of the texture dumps of every pack.
std::mutex& png_writer_mutex();
