/*
 * Paints small controller-button symbols directly into a pixel array. Each shape is built from
 * rectangles, a disc or a diagonal test, and all of them end in one bounds-checked pixel write, so
 * a glyph overlapping the edge loses only its outside part.
 */
#include "runtime/state/pad_glyphs.h"

#include <cstdlib>

namespace {

void put(const PanelImage& im, int x, int y, uint32_t colour) {
    if (x >= 0 && x < im.w && y >= 0 && y < im.h) im.pixels[y * im.w + x] = colour;
}

void fill(const PanelImage& im, int x, int y, int w, int h, uint32_t colour) {
    for (int r = y; r < y + h; ++r)
        for (int c = x; c < x + w; ++c) put(im, c, r, colour);
}

void stroke(const PanelImage& im, int x, int y, int w, int h, uint32_t colour) {
    fill(im, x, y, w, 1, colour);
    fill(im, x, y + h - 1, w, 1, colour);
    fill(im, x, y, 1, h, colour);
    fill(im, x + w - 1, y, 1, h, colour);
}

void disc(const PanelImage& im, int cx, int cy, int radius, uint32_t colour) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (dx * dx + dy * dy <= radius * radius) put(im, cx + dx, cy + dy, colour);
}

}  // namespace

void draw_pad_glyph(const PanelImage& im, int x, int y, char glyph, uint32_t background) {
    if (glyph == 'o') {
        disc(im, x + 9, y, 8, 0xFFFF6B6Bu);
        // The smaller disc paints over the larger one and leaves a ring three pixels thick.
        disc(im, x + 9, y, 5, background);
    } else if (glyph == 'x') {
        // Lights the cells within one step of either diagonal: row 0 gets columns 0, 1, 10 and 11.
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 12; ++c)
                if (std::abs(c - r) <= 1 || std::abs(c + r - 11) <= 1) put(im, x + 3 + c, y - 6 + r, 0xFF5FA8FFu);
    } else if (glyph == 's') {
        stroke(im, x + 3, y - 6, 13, 13, 0xFFFF7EB6u);
        stroke(im, x + 4, y - 5, 11, 11, 0xFFFF7EB6u);
    } else {
        fill(im, x + 7, y - 7, 5, 15, 0xFFD7DCE6u);
        fill(im, x + 2, y - 2, 15, 5, 0xFFD7DCE6u);
    }
}
