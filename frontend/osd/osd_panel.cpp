// The on-screen display's text panel and volume bar, drawn with the 8x8 font
// doubled to 16 x 16 cells.
#include "frontend/osd/osd_panel.h"

#include <algorithm>
#include <cstring>

#include "frontend/osd/osd_font.h"

namespace Kelvane {

// Composes the text panel and the volume bar into pixel buffers the caller owns, with no state
// kept between calls. Text is joined into one buffer, measured to fix the image size, then drawn
// in a second pass; both passes decode UTF-8 with the same function, so their column counts agree.
// Joining caps by bytes, so a character cut at the end draws as '?'.
void osd_join_text(const char* primary, const char* diag1, const char* diag2, char out[k_osd_text_max + 1]) {
    size_t n = 0;
    auto add = [&](const char* s) {
        for (; s && *s && n < size_t(k_osd_text_max); ++s) out[n++] = *s;
    };
    const bool p = primary && primary[0], d1 = diag1 && diag1[0], d2 = diag2 && diag2[0];
    add(primary);
    if (p && d1) add("\n");
    add(diag1);
    if ((p || d1) && d2) add("\n");
    add(diag2);
    out[n] = '\0';
}

namespace {

// Lines (at most three) and the longest of them, each counted up to 64.
void measure(const char* text, int* lines, int* longest) {
    int count = 0, widest = 0, run = 0;
    for (const char* c = text;;) {
        if (*c == '\n' || *c == '\0') {
            widest = std::max(widest, run);
            run = 0;
            // Counts at the terminator as well as at a break, so empty text is still one line and
            // gives an 8 x 24 image.
            if (++count == k_osd_panel_lines || *c == '\0') break;
            ++c;
        } else {
            osd_next_code_point(c);
            if (run < k_osd_panel_columns) ++run;
        }
    }
    *lines = count;
    *longest = widest;
}

void draw_glyph(uint32_t* pixels, int w, int h, int x, int y, uint32_t cp) {
    const uint8_t* g = osd_glyph_of(cp);
    for (int j = 0; j < 8; ++j)
        for (int b = 0; b < 8; ++b) {
            // Bit 0 is the leftmost pixel of a font row.
            if (!(g[j] >> b & 1)) continue;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int px = x + 2 * b + dx, py = y + 2 * j + dy;
                    if (px >= 0 && px < w && py >= 0 && py < h) pixels[size_t(py) * size_t(w) + size_t(px)] = k_osd_text;
                }
        }
}

}  // namespace

void osd_compose_panel(const char* text, uint32_t* pixels, int* width, int* height) {
    if (!text) text = "";
    int lines = 0, longest = 0;
    measure(text, &lines, &longest);
    // A margin of 4 pixels on each side: five columns give 5 * 16 + 8 = 88.
    const int w = std::min(longest * 16 + 8, k_osd_panel_max_w);
    const int h = std::min(lines, k_osd_panel_lines) * 16 + 8;
    std::fill(pixels, pixels + size_t(w) * size_t(h), k_osd_background);
    int row = 0, col = 0;
    for (const char* c = text; *c && row < k_osd_panel_lines;) {
        if (*c == '\n') {
            ++row;
            col = 0;
            ++c;
            continue;
        }
        const uint32_t cp = osd_next_code_point(c);
        // Characters past the last column are still decoded, which moves the pointer on to the
        // next break, but they are not drawn.
        if (col < k_osd_panel_columns) draw_glyph(pixels, w, h, 4 + 16 * col, 4 + 16 * row, cp);
        ++col;
    }
    *width = w;
    *height = h;
}

void osd_compose_volume_bar(int percent, uint32_t* pixels) {
    percent = std::clamp(percent, 0, 100);
    std::fill(pixels, pixels + k_osd_bar_w * k_osd_bar_h, k_osd_background);
    for (int y = 0; y < k_osd_bar_h; ++y)
        for (int x = 0; x < k_osd_bar_w; ++x)
            if (y < 4 || y >= k_osd_bar_h - 4 || x < 4 || x >= k_osd_bar_w - 4)
                pixels[y * k_osd_bar_w + x] = k_osd_bar_border;
    // Rounded to the nearest of the 232 rows inside the border: 50 gives (11600 + 50) / 100 = 116,
    // rows 120 to 235. At 0 the loop starts at 236 and draws nothing.
    const int fill = (percent * 232 + 50) / 100;
    for (int y = 236 - fill; y <= 235; ++y)
        for (int x = 4; x <= 27; ++x) pixels[y * k_osd_bar_w + x] = k_osd_bar_fill;
}

}  // namespace Kelvane
