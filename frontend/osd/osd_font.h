// The 8x8 bitmap font of the on-screen display: the one font table of the
// software-drawn overlays.
#pragma once
#include <cstdint>

#include "runtime/host/font8x8.h"

namespace Kelvane {

constexpr int k_osd_font_first = k_font8x8_first;
constexpr int k_osd_font_last = k_font8x8_last;

// The glyph for a byte: printable ASCII draws itself, anything else '?'.
inline const uint8_t* osd_glyph(uint8_t c) {
    if (c < k_osd_font_first || c > k_osd_font_last) c = '?';
    return k_font8x8_basic[c - k_osd_font_first];
}

}  // namespace Kelvane
