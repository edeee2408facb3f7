// The hand formatter gives what the C library's printf gives for every
// conversion the project's appenders use.
#include "runtime/host/safe_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Sends one format and its arguments through both formatters and compares the returned length and
// the text. Results must stay under 256 characters, or the texts are compared only as far as they
// were cut.
template <class... A>
void same_as_printf(const char* fmt, A... args) {
    char want[256], got[256];
    const int n = std::snprintf(want, sizeof want, fmt, args...);
    const size_t m = Kelvane::format_safe(got, sizeof got, fmt, args...);
    EXPECT_EQ(size_t(n), m) << fmt;
    EXPECT_STREQ(want, got) << fmt;
}

TEST(SafeFormat, IntegersStringsAndFlagsMatchPrintf) {
    same_as_printf("plain text, 100%% sure");
    // INT_MIN has no positive counterpart in an int, so its digits cannot come from plain
    // negation.
    same_as_printf("%d %i %u", -42, INT_MIN, 4000000000u);
    same_as_printf("%08X|%x|%#x|%#X|%#x", 0xBEEFu, 0xABCDEFu, 255u, 255u, 0u);
    same_as_printf("%lld %llu %016llX", LLONG_MIN, ULLONG_MAX, 0x1234ull);
    same_as_printf("%ld %lu %lX %zu %jd", LONG_MIN, ULONG_MAX, 0xFFul, size_t(7), intmax_t(-9));
    // The arguments arrive as ints and are narrowed by the length modifier: 44, -56, 4464 and
    // -25536.
    same_as_printf("%hhu %hhd %hu %hd", 300, 200, 70000, 40000);
    // The sign counts towards the width, so -42 in %05d is -0042. A minus flag overrides the zero
    // flag, and zero with precision 0 prints no digits.
    same_as_printf("[%5d] [%-5d] [%+d] [% d] [%05d] [%-05d] [%.3d] [%6.3d] [%.0d]", 42, 42, 42, 42, -42, 7, 5, -5, 0);
    same_as_printf("[%*d] [%-*d] [%.*d]", 6, 1, 6, 2, 4, 3);
    // The # flag adds a leading zero to octal 10 but leaves a plain 0 single.
    same_as_printf("%o %#o %#o", 8u, 8u, 0u);
    same_as_printf("[%s] [%10s] [%-10s] [%.3s] [%*.*s]", "abc", "abc", "abc", "abcdef", 5, 2, "xyz");
    same_as_printf("%c%c[%3c]", 'a', 'b', 'c');
    same_as_printf("%p %p", static_cast<void*>(nullptr), reinterpret_cast<void*>(uintptr_t(0x1234)));
}

TEST(SafeFormat, FloatingPointGoesThroughTheLibrary) {
    same_as_printf("%.2f %8.3f %-8.1f| %e %g %.3g", 3.14159, -2.5, 1.25, 12345.678, 0.0001, 2.0 / 3);
    same_as_printf("%5.1f%% of %d", 99.44, 3);
}

TEST(SafeFormat, CutsToTheBufferAndAnswersTheWholeLength) {
    char buf[8];
    // The whole text, abcdef-12345, has 12 characters; eight bytes hold seven of them and the
    // terminator.
    EXPECT_EQ(Kelvane::format_safe(buf, sizeof buf, "%s-%u", "abcdef", 12345u), 12u);
    EXPECT_STREQ(buf, "abcdef-");
    // With no buffer and size 0 the call just measures.
    EXPECT_EQ(Kelvane::format_safe(nullptr, 0, "%d", 123), 3u);
    buf[0] = 'x';
    EXPECT_EQ(Kelvane::format_safe(buf, 1, "%d", 5), 1u);
    EXPECT_STREQ(buf, "");
    char big[32];
    // Volatile makes the pointer a run-time value the compiler cannot assume to be null. The
    // expected text is written out because C leaves printf of a null string undefined.
    const char* volatile none = nullptr;
    Kelvane::format_safe(big, sizeof big, "[%s]", none);
    EXPECT_STREQ(big, "[(null)]");
}

}  // namespace
