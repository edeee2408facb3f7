// The rewind browser's strip: snapshot thumbnails around the selection, drawn
// in software into a fixed image the presenters slide over the game picture.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/host/host_key_labels.h"
#include "runtime/host/font8x8.h"
#include "runtime/state/pad_glyphs.h"
#include "runtime/state/rewind.h"

namespace {

// Paints a software image of 640 x 176 pixels and hands its address to the caller. Each request
// first looks at how far the strip has slid in; while it shows and rewind calls it stale, the
// whole picture is painted again, otherwise the pixels of the last painting are reused. Text,
// buttons, frames and thumbnails share one static buffer, so a repaint also changes what an
// earlier pointer shows.
constexpr int k_w = 640;
constexpr int k_h = 176;
constexpr int k_button_y = 163;  // centre row of the button glyphs
constexpr uint32_t k_background = 0xE0101218u;
constexpr uint32_t k_label = 0xFFE2E5EBu;

uint32_t s_panel[k_w * k_h];
uint32_t s_redraws = 0;

void put(int x, int y, uint32_t colour) {
    // Clips on all four sides, which lets frames and thumbnails hang over the left or right edge.
    if (x >= 0 && x < k_w && y >= 0 && y < k_h) s_panel[y * k_w + x] = colour;
}

// Texts lie well inside the strip, so only the right edge clips.
void draw_text(int x, int y, const char* text, uint32_t colour) {
    for (const char* p = text; *p; ++p, x += 8) {
        int c = (unsigned char)*p;
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        // Codes outside 32 to 90 would index past the glyph rows used here, hence the folding to
        // capitals and '?' for the rest.
        if (c < 32 || c > 90) c = '?';
        const uint8_t* glyph = k_font8x8_basic[c - k_font8x8_first];
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b)
                if ((glyph[r] >> b) & 1 && x + b < k_w) s_panel[(y + r) * k_w + x + b] = colour;
    }
}

void draw_psx_button(int x, char glyph) { draw_pad_glyph({s_panel, k_w, k_h}, x, k_button_y, glyph, k_background); }

// A frame of `border` pixels around the w x h box at (x, y).
void frame(int x, int y, int w, int h, int border, uint32_t colour) {
    for (int r = y - border; r < y + h + border; ++r)
        for (int c = x - border; c < x + w + border; ++c)
            if (r < y || r >= y + h || c < x || c >= x + w) put(c, r, colour);
}

// Nearest-neighbour scaling: multiplying before the integer division keeps the fraction that
// dividing first would drop.
void draw_thumb(int left, int top, int w, int h, const uint32_t* pixels) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put(left + x, top + y,
                pixels[(y * int(REWIND_THUMB_H) / h) * int(REWIND_THUMB_W) + x * int(REWIND_THUMB_W) / w]);
}

void redraw(void) {
    for (uint32_t& p : s_panel) p = k_background;
    draw_text(12, 8, "REWIND", 0xFFFFD24Du);
    const uint32_t count = psx_rewind_snap_count();
    const int sel = psx_rewind_selected();
    char text[64];
    if (count) {
        std::snprintf(text, sizeof text, "%d / %u   F%u", sel + 1, count, psx_rewind_tick_at(uint32_t(sel)));
        draw_text(120, 8, text, 0xFFE8E8E8u);
    } else {
        draw_text(120, 8, "NO SNAPSHOTS YET", 0xFF888888u);
    }
    draw_psx_button(12, 'd');
    draw_text(36, 159, "SEEK", k_label);
    draw_psx_button(116, 'x');
    draw_text(140, 159, "LOAD", k_label);
    draw_psx_button(216, 'o');
    draw_text(240, 159, "CLOSE", k_label);
    char key[32];
    const char* label = host_keymap_label(HOST_KEY_REWIND, key, sizeof key);
    std::snprintf(text, sizeof text, "%s MENU", label && label[0] ? label : "F8");
    draw_text(512, 159, text, 0xFFAAAAAAu);
    for (int g = 0; g < int(count); ++g) {
        const bool selected = g == sel;
        const int w = selected ? 120 : 96;
        const int h = selected ? 90 : 72;
        const int top = selected ? 20 : 28;
        // The selected box covers columns 260 to 379, the middle of 640. Its right neighbour
        // starts at 106 + 260 + 24 = 390 and its left one ends at 249, so the extra 24, the
        // difference of the widths, keeps both gaps at 10 pixels.
        const int left = (g - sel) * 106 + 260 + (g > sel ? 24 : 0);
        if (left >= k_w - 1 || left + w < 0) continue;
        frame(left, top, w, h, selected ? 3 : 1, selected ? 0xFFFFD24Du : 0xFF3A3A3Au);
        draw_thumb(left, top, w, h, psx_rewind_thumb_pixels(uint32_t(g)));
    }
    ++s_redraws;
    psx_rewind_panel_drawn();
}

}  // namespace

extern "C" int psx_rewind_overlay_image(const uint32_t** out_pixels, int* out_width, int* out_height) {
    const bool shown = psx_rewind_slide() > 0.01f;
    // While the strip is hidden the stale state is not even asked for, so the repaint waits for
    // the first request that shows it.
    if (shown && psx_rewind_panel_stale()) redraw();
    if (out_pixels) *out_pixels = shown ? s_panel : nullptr;
    if (out_width) *out_width = shown ? k_w : 0;
    if (out_height) *out_height = shown ? k_h : 0;
    return shown ? 1 : 0;
}

extern "C" uint32_t psx_rewind_overlay_redraws(void) { return s_redraws; }

extern "C" void psx_rewind_overlay_power_on_reset(void) {
    std::memset(s_panel, 0, sizeof s_panel);
    s_redraws = 0;
}
