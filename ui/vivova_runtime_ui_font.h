// The software menu's 5 x 7 font: one 35-bit glyph per character code 32..95.
// Row r (0 at the top) is bits 5r..5r+4; within a row 16 is the leftmost
// column and 1 the rightmost. Kept apart from the overlays' 8 x 8 table
// because the menu's cell metrics, upper-case-only set and fallback glyph
// differ from it.
#pragma once
#include <cstdint>

namespace Kelvane {

constexpr uint64_t k_vivova_glyph_fallback = 0x100420A2Eull;  // a question mark

// Lower case draws as upper case; codes without a glyph of their own and
// codes above 95 draw the fallback. Bytes of 128 and up are never drawn.
uint64_t vivova_ui_glyph(unsigned char code);

}  // namespace Kelvane
