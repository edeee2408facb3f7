// Replacement images made at test time: PNG (stb_image_write and the project's
// own stored-deflate writer), JPEG, lossy and lossless WebP, and hand-built
// headers and broken files for the decoder's refusals.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvane_test {

// width x height RGBA8 pixels of a pattern that differs per seed.
std::vector<uint8_t> test_rgba(int width, int height, uint32_t seed);

std::vector<uint8_t> png_rgba(const std::vector<uint8_t>& rgba, int width, int height);
// 8-bit RGB through png_write_rgb (opaque when decoded).
std::vector<uint8_t> png_rgb_stored(const std::vector<uint8_t>& rgb, int width, int height);
// components 1 (grey) or 3 (RGB), rows of width x components bytes.
std::vector<uint8_t> jpeg(const std::vector<uint8_t>& pixels, int width, int height, int components,
                          int quality = 90);
// Through libjpeg: components 1 (grey), 3 (RGB) or 4 (CMYK, with the Adobe
// marker), baseline or progressive.
std::vector<uint8_t> jpeg_libjpeg(const std::vector<uint8_t>& pixels, int width, int height, int components,
                                  bool progressive, int quality = 90);
std::vector<uint8_t> webp_lossy(const std::vector<uint8_t>& rgba, int width, int height, float quality = 90);
std::vector<uint8_t> webp_lossless(const std::vector<uint8_t>& rgba, int width, int height);

// A PNG whose IHDR declares width x height (RGBA, 8 bits) followed by an IDAT
// of junk and IEND, padded with junk to `total` bytes when that is larger.
std::vector<uint8_t> png_header_only(uint32_t width, uint32_t height, size_t total = 0);
// An RGBA8 PNG whose IDAT data (split over `idat_chunks` chunks) inflates to
// `inflated` zero bytes, whatever its header says.
std::vector<uint8_t> png_inflating_to(uint32_t width, uint32_t height, uint64_t inflated, bool interlaced = false,
                                      size_t idat_chunks = 1);
// What an RGBA8 PNG of that size inflates to: filter bytes and rows of every pass.
uint64_t png_rgba8_raw_bytes(uint32_t width, uint32_t height, bool interlaced);
// RIFF/WEBP with a VP8X chunk whose flags say animated, and an ANIM chunk.
std::vector<uint8_t> webp_animated_header(uint32_t width, uint32_t height);

}  // namespace kelvane_test
