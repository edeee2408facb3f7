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

// The glyph for a code point: ASCII and the extra table, anything else '?'.
inline const uint8_t* osd_glyph_of(uint32_t cp) {
    if (cp >= uint32_t(k_osd_font_first) && cp <= uint32_t(k_osd_font_last)) return osd_glyph(uint8_t(cp));
    for (const Font8x8Extra& e : k_font8x8_extra)
        if (e.code_point == cp) return e.rows;
    return osd_glyph('?');
}

// One UTF-8 character at p, which moves past it; a malformed or cut sequence
// is one '?' per byte, so texts cut at a byte count still draw.
inline uint32_t osd_next_code_point(const char*& p) {
    const auto b = [&](int i) { return uint8_t(p[i]); };
    const uint8_t c = b(0);
    int n = 0;
    uint32_t cp = 0;
    if (c < 0x80) n = 1, cp = c;
    else if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1Fu;
    else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0Fu;
    else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07u;
    for (int i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) {
            n = 0;
            break;
        }
        cp = cp << 6 | (b(i) & 0x3Fu);
    }
    if (n == 0) {
        ++p;
        return '?';
    }
    p += n;
    return cp;
}

}  // namespace Kelvane
