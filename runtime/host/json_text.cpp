/*
 * Builds JSON text in a buffer the caller owns. Both append functions take the length so far and
 * return the new one, so calls chain by passing each result on as `used`.
 */
#include "runtime/host/json_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" size_t json_escape_text(const char* text, char* out, size_t size) {
    if (!out || size == 0) return 0;
    size_t n = 0;
    for (const unsigned char* p = (const unsigned char*)(text ? text : ""); *p; ++p) {
        char esc[8];
        size_t len = 0;
        switch (*p) {
        case '"': len = 2, esc[0] = '\\', esc[1] = '"'; break;
        case '\\': len = 2, esc[0] = '\\', esc[1] = '\\'; break;
        case '\n': len = 2, esc[0] = '\\', esc[1] = 'n'; break;
        case '\r': len = 2, esc[0] = '\\', esc[1] = 'r'; break;
        case '\t': len = 2, esc[0] = '\\', esc[1] = 't'; break;
        default:
            if (*p < 0x20 || *p == 0x7F) len = size_t(std::snprintf(esc, sizeof esc, "\\u%04x", *p));
            else esc[0] = char(*p), len = 1;
        }
        if (n + len + 1 > size) break;  // never split an escape
        std::memcpy(out + n, esc, len);
        n += len;
    }
    out[n] = '\0';
    return n;
}

extern "C" size_t json_appendf(char* buffer, size_t size, size_t used, const char* format, ...) {
    // Also keeps `size - used` from wrapping below zero.
    if (!buffer || size == 0 || used + 1 >= size) return used;
    va_list ap;
    va_start(ap, format);
    const int w = std::vsnprintf(buffer + used, size - used, format, ap);
    va_end(ap);
    if (w <= 0) return used;
    // vsnprintf returns the length it wanted, not what fitted: size 16, used 10 and w 9 give 19,
    // so the result is 15.
    return used + size_t(w) < size ? used + size_t(w) : size - 1;
}

extern "C" size_t json_append_whole(char* buffer, size_t size, size_t used, size_t reserve, const char* format, ...) {
    if (!buffer || size == 0 || used + reserve + 1 >= size) return used;
    va_list ap;
    va_start(ap, format);
    const int w = std::vsnprintf(buffer + used, size - used, format, ap);
    va_end(ap);
    // With size 100, used 80 and reserve 3, a record of 16 characters stays and one of 17 is cut
    // off again at `used`.
    if (w <= 0 || used + size_t(w) + reserve >= size) {
        buffer[used] = '\0';
        return used;
    }
    return used + size_t(w);
}
