// Pixel-exact comparison of 16-bit VRAM images; a mismatch leaves a diff PNG.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kelvane_test {

// Compares the w x h rectangle at (x, y) of two images with `stride` pixels
// per row. On a mismatch writes <test_out_dir()>/<label>.png holding the actual
// image, the expected image and a map of differing pixels (red) side by side.
::testing::AssertionResult images_match(const uint16_t* actual, const uint16_t* expected, int stride, int x, int y,
                                        int w, int h, const std::string& label);

// Writes 32-bit 0xAARRGGBB pixels as a PNG; false on failure.
bool write_png_argb(const std::string& path, const uint32_t* pixels, int w, int h);

// 15-bit VRAM pixel to 0xAARRGGBB with the usual 5-to-8-bit expansion.
uint32_t vram_to_argb(uint16_t p);

}  // namespace kelvane_test
