// The lenient UTF-8 reader the emoji code shares: a lead byte with its
// continuation bytes inside the text forms a code point (no test for overlong
// forms, surrogates or values above U+10FFFF); any other byte is U+FFFD.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vivova_emoji {

// The byte length read at `at` (0 at the end of the text) and the code point.
inline size_t utf8_read(const char* text, size_t length, size_t at, uint32_t* cp) {
    *cp = 0;
    if (at >= length) return 0;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text) + at;
    const size_t left = length - at;
    const uint8_t lead = s[0];
    size_t n = 0;
    uint32_t value = 0;
    if ((lead & 0xE0) == 0xC0) n = 2, value = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) n = 3, value = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) n = 4, value = lead & 0x07;
    if (n && n <= left) {
        size_t i = 1;
        for (; i < n && (s[i] & 0xC0) == 0x80; ++i) value = (value << 6) | (s[i] & 0x3F);
        if (i == n) {
            *cp = value;
            return n;
        }
    }
    *cp = lead < 0x80 ? lead : 0xFFFD;
    return 1;
}

}  // namespace vivova_emoji
