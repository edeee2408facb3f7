// The 8x8 bitmap font of the on-screen display.
#pragma once
#include <cstdint>

namespace Kelvane {

constexpr int k_osd_font_first = 0x20;
constexpr int k_osd_font_last = 0x7E;
constexpr int k_osd_font_glyphs = k_osd_font_last - k_osd_font_first + 1;
extern const uint8_t k_osd_font8x8[k_osd_font_glyphs][8];

// The glyph for a byte: printable ASCII draws itself, anything else '?'.
inline const uint8_t* osd_glyph(uint8_t c) {
    if (c < k_osd_font_first || c > k_osd_font_last) c = '?';
    return k_osd_font8x8[c - k_osd_font_first];
}

}  // namespace Kelvane
