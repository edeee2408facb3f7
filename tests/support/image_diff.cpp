/*
 * Compares a rectangle of two VRAM images and, on a mismatch, draws the evidence into a PNG named
 * in the failed assertion. One pass counts the differences, keeps the first in row order and grows
 * a box around them; the picture is built from that box only when the count is not zero. The STB
 * macro puts the library's code into this translation unit, so no other one in the same program
 * may define it.
 */
#include "tests/support/image_diff.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/support/guest_exe.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace kelvane_test {

uint32_t vram_to_argb(uint16_t p) {
    // Repeating the top three bits below the five makes the range full: 0 stays 0, 16 becomes 132,
    // 31 becomes 255. Bit 15 is dropped, so pixels differing only there look alike in the first
    // two panels and show only in the red map.
    auto e = [](uint32_t c) { return (c << 3) | (c >> 2); };
    return 0xFF000000u | (e(p & 31) << 16) | (e((p >> 5) & 31) << 8) | e((p >> 10) & 31);
}

bool write_png_argb(const std::string& path, const uint32_t* pixels, int w, int h) {
    std::vector<uint8_t> rgba((size_t)w * h * 4);
    for (size_t i = 0; i < (size_t)w * h; i++) {
        // The writer wants bytes in the order R, G, B, A; shifting gives that whatever the host's
        // byte order.
        rgba[i * 4 + 0] = (uint8_t)(pixels[i] >> 16);
        rgba[i * 4 + 1] = (uint8_t)(pixels[i] >> 8);
        rgba[i * 4 + 2] = (uint8_t)pixels[i];
        rgba[i * 4 + 3] = (uint8_t)(pixels[i] >> 24);
    }
    return stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4) != 0;
}

::testing::AssertionResult images_match(const uint16_t* actual, const uint16_t* expected, int stride, int x, int y,
                                        int w, int h, const std::string& label) {
    size_t bad = 0;
    int fx = -1, fy = -1;
    // The box starts inside out, so the first differing pixel sets all four edges.
    int bx0 = x + w, by0 = y + h, bx1 = x - 1, by1 = y - 1;
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            const size_t at = (size_t)(y + j) * stride + (x + i);
            if (actual[at] != expected[at]) {
                if (bad++ == 0) {
                    fx = x + i;
                    fy = y + j;
                }
                bx0 = std::min(bx0, x + i);
                bx1 = std::max(bx1, x + i);
                by0 = std::min(by0, y + j);
                by1 = std::max(by1, y + j);
            }
        }
    if (bad == 0) return ::testing::AssertionSuccess();
    // The picture shows the differing area with a margin, each image pixel as
    // a zoom x zoom block: actual, expected and the difference map (red).
    const int m = 8;
    // The margin is clipped to the compared rectangle, so no pixel outside it is read.
    const int cx0 = std::max(x, bx0 - m), cy0 = std::max(y, by0 - m);
    const int cw = std::min(x + w - 1, bx1 + m) - cx0 + 1, ch = std::min(y + h - 1, by1 + m) - cy0 + 1;
    // Aims at 512 pixels for the longer side, within 1 to 8: a side of 100 gives 5, 20 gives 8,
    // and 1000 divides to 0 and is raised to 1.
    const int zoom = std::max(1, std::min(8, 512 / std::max(cw, ch)));
    // Three panels and two gaps of one image pixel, which keep the grey fill: cw 20 at zoom 8 is
    // 62 * 8 = 496 wide.
    const int pw = (cw * 3 + 2) * zoom, ph = ch * zoom;
    std::vector<uint32_t> img((size_t)pw * ph, 0xFF808080u);
    for (int j = 0; j < ch; j++)
        for (int i = 0; i < cw; i++) {
            const size_t at = (size_t)(cy0 + j) * stride + (cx0 + i);
            const uint32_t c[3] = {vram_to_argb(actual[at]), vram_to_argb(expected[at]),
                                   actual[at] != expected[at] ? 0xFFFF0000u : 0xFF000000u};
            for (int p = 0; p < 3; p++)
                for (int zy = 0; zy < zoom; zy++)
                    for (int zx = 0; zx < zoom; zx++)
                        img[(size_t)(j * zoom + zy) * pw + (p * (cw + 1) + i) * zoom + zx] = c[p];
        }
    const std::string path = test_out_dir() + "/" + label + ".png";
    const bool written = write_png_argb(path, img.data(), pw, ph);
    const size_t first = (size_t)fy * stride + fx;
    char msg[160];
    std::snprintf(msg, sizeof msg, "%zu pixels differ; first at (%d, %d): actual 0x%04X, expected 0x%04X", bad, fx,
                  fy, actual[first], expected[first]);
    return ::testing::AssertionFailure() << label << ": " << msg << (written ? "; diff image " : "; no diff image ")
                                         << path;
}

}  // namespace kelvane_test
