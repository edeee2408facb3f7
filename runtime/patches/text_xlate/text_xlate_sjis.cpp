// UTF-8 translation text to fullwidth Shift-JIS.
#include "runtime/patches/text_xlate/text_xlate_internal.h"

namespace Kelvane {

// Turns UTF-8 translation text into two-byte fullwidth Shift-JIS. sj_transcode drives the loop: it
// decodes one code point, folds fullwidth forms back to ASCII, then looks up the fullwidth code,
// so "A" typed either way gives the same bytes. Characters without a mapping become the fullwidth
// space 0x8140. No state is kept between calls.
uint16_t fw_sjis_for_ascii(uint32_t code) {
    // Each run is contiguous in Shift-JIS, so one offset covers it: 'A' 0x41 + 0x821F = 0x8260.
    if (code >= 'A' && code <= 'Z') return uint16_t(code + 0x821F);
    if (code >= 'a' && code <= 'z') return uint16_t(code + 0x8220);
    if (code >= '0' && code <= '9') return uint16_t(code + 0x821F);
    switch (code) {
    case '!': return 0x8149;
    case '"': return 0x8168;
    case '$': return 0x8190;
    case '%': return 0x8193;
    case '&': return 0x8195;
    case '\'': return 0x8166;
    case '(': return 0x8169;
    case ')': return 0x816A;
    case '*': return 0x8196;
    case '+': return 0x817B;
    case ',': return 0x8143;
    case '-': return 0x817C;
    case '.': return 0x8144;
    case '/': return 0x815E;
    case ':': return 0x8146;
    case ';': return 0x8147;
    case '<': return 0x8183;
    case '=': return 0x8181;
    case '>': return 0x8184;
    case '?': return 0x8148;
    case '@': return 0x8197;
    case '[': return 0x816D;
    case ']': return 0x816E;
    case '_': return 0x8151;
    default: return 0x8140;
    }
}

// The caller must keep i below text.size(), since the lead byte is read unchecked.
uint32_t xlate_next_code_point(const std::string& text, size_t& i) {
    const uint8_t b = uint8_t(text[i]);
    const size_t left = text.size() - i - 1;
    if (b < 0x80) {
        ++i;
        return b;
    }
    if (b >= 0xC0 && b <= 0xDF && left >= 1) {
        const uint32_t cp = (b & 0x1Fu) << 6 | (uint8_t(text[i + 1]) & 0x3Fu);
        i += 2;
        return cp;
    }
    if (b >= 0xE0 && b <= 0xEF && left >= 2) {
        const uint32_t cp = (b & 0x0Fu) << 12 | (uint8_t(text[i + 1]) & 0x3Fu) << 6 | (uint8_t(text[i + 2]) & 0x3Fu);
        i += 3;
        return cp;
    }
    // Advancing by one byte even here guarantees that the caller's loop ends.
    ++i;
    return ' ';
}

uint32_t xlate_normalise(uint32_t cp) {
    // For example U+FF21 - 0xFEE0 = 0x41, 'A'.
    if (cp >= 0xFF01 && cp <= 0xFF5E) return cp - 0xFEE0;
    if (cp == 0x3000 || cp >= 0x7F) return ' ';
    return cp;
}

std::vector<uint8_t> sj_transcode(const std::string& text, bool little_endian) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = xlate_next_code_point(text, i);
        if (cp == 13 || cp == 12 || cp == 10) {
            out.push_back(uint8_t(cp));
            continue;
        }
        const uint16_t c = fw_sjis_for_ascii(xlate_normalise(cp));
        const uint8_t hi = uint8_t(c >> 8), lo = uint8_t(c & 0xFF);
        // 'A' (0x8260) is stored as 82 60, or as 60 82 when little-endian.
        out.push_back(little_endian ? lo : hi);
        out.push_back(little_endian ? hi : lo);
    }
    return out;
}

}  // namespace Kelvane
