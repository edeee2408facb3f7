// The pad's button glyphs the in-game panels (save-state menu, rewind strip)
// draw beside their labels, into a panel image of their own.
#pragma once
#include <cstdint>

struct PanelImage {
    uint32_t* pixels;
    int w, h;
};

// One glyph left at x, centred on row y: 'o' circle, 'x' cross, 's' square,
// anything else the d-pad. The circle's hole takes `background`. Clipped to the image.
void draw_pad_glyph(const PanelImage& image, int x, int y, char glyph, uint32_t background);
