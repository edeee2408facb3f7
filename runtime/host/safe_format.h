// printf text formatted without the C library's printf: integers, strings,
// characters and pointers by hand, so a fatal-signal handler can format its
// report with no lock, no heap and no locale. Floating-point conversions are
// handed to vsnprintf and are not safe in a signal handler.
#pragma once
#include <cstdarg>
#include <cstddef>

namespace Kelvane {

// As vsnprintf: at most size - 1 bytes and a terminator (nothing when size is
// 0), answering the length the whole text would have.
size_t vformat_safe(char* out, size_t size, const char* fmt, va_list ap) __attribute__((format(printf, 3, 0)));
size_t format_safe(char* out, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

}  // namespace Kelvane
