// JSON string bodies for diagnostics replies: quotes, backslashes and control
// characters escaped, never cut inside an escape.
#pragma once
#include <cstddef>

extern "C" {
// Writes the escaped text (without quotes) and a NUL into out; returns its length.
size_t json_escape_text(const char* text, char* out, size_t size);
// Appends formatted text at `used`, never past the buffer; returns the new
// length (size - 1 once full).
size_t json_appendf(char* buffer, size_t size, size_t used, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Appends one whole record, leaving `reserve` bytes for the text that closes
// the list; returns `used` unchanged (and the buffer as it was) when the
// record does not fit whole.
size_t json_append_whole(char* buffer, size_t size, size_t used, size_t reserve, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
}
