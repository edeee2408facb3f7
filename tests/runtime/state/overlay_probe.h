// Pixel probes for the software-drawn overlays: a text is where it should be
// when every set bit of its glyphs holds the colour.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/host/font8x8.h"

namespace overlay_probe {

// The number of glyph pixels of text at (x, y) (scale 1 or 2) whose pixel is
// not `colour`, counting only pixels inside width x height.
inline int text_misses(const uint32_t* pixels, int width, int height, int x, int y, const std::string& text,
                       uint32_t colour, int scale = 1) {
    int misses = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        int c = (unsigned char)text[i];
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        if (c < 32 || c > 90) c = '?';
        const uint8_t* glyph = k_font8x8_basic[c - k_font8x8_first];
        const int gx = x + int(i) * 8 * scale;
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b) {
                if (!((glyph[r] >> b) & 1)) continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        const int px = gx + b * scale + dx, py = y + r * scale + dy;
                        if (px < 0 || px >= width || py < 0 || py >= height) continue;
                        if (pixels[py * width + px] != colour) ++misses;
                    }
            }
    }
    return misses;
}

}  // namespace overlay_probe
