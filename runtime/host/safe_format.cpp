// The hand formatter behind every printf appender (see safe_format.h).
#include "runtime/host/safe_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Kelvane {

namespace {

// Formats printf text by hand into a bounded buffer. vformat_safe walks the format, gathers each
// conversion's flags, width and precision in a Spec, pulls the argument from the va_list by its
// length modifier, and passes both to integer or text. Every character goes through Out::put,
// which stores what fits but counts everything, so the final count is the untruncated length.
// Floating-point conversions are rebuilt as a small format string and given to the C library's
// snprintf.
struct Out {
    char* buf;
    size_t size, len;
    void put(char c) {
        // Keeps the last byte free for the terminator: with size 4 only indices 0 to 2 are stored.
        // With size 0 nothing is, yet len still grows.
        if (len + 1 < size) buf[len] = c;
        ++len;
    }
    void repeat(char c, int n) {
        for (int i = 0; i < n; ++i) put(c);
    }
};

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    // A precision of -1 means none was given, which differs from an explicit 0.
    int width = 0, precision = -1;
};

// Digits of v in `base`, lowest first, into d; answers their count.
int digits(uintmax_t v, unsigned base, bool upper, char* d) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 0;
    // do-while, so that 0 still yields one digit.
    do {
        d[n++] = set[v % base];
        v /= base;
    } while (v);
    return n;
}

// Lays out padding, sign, prefix, zeros and digits in that order. v is the magnitude; the sign
// comes separately in negative. `%05d` of -42 has a body of 3 and a pad of 2, giving "-0042".
void integer(Out& o, const Spec& s, uintmax_t v, bool negative, unsigned base, bool upper, const char* prefix) {
    char d[72];
    // An explicit precision of 0 prints the value 0 as no digits at all.
    int n = (v == 0 && s.precision == 0) ? 0 : digits(v, base, upper, d);
    const char sign = negative ? '-' : s.plus ? '+' : s.space ? ' ' : 0;
    // `%#o` needs a leading 0, added only when neither the digits nor the precision zeros supply
    // one: 8 gives "010", 0 stays "0". Digits are stored lowest first, so appending puts it in
    // front.
    if (base == 8 && s.alt && (n == 0 || d[n - 1] != '0') && s.precision <= n) d[n++] = '0';
    const int zeros = s.precision > n ? s.precision - n : 0;
    // Zero takes no prefix, so `%#x` of 0 prints "0".
    const int pre = prefix && v ? int(std::strlen(prefix)) : 0;
    const int body = (sign ? 1 : 0) + pre + zeros + n;
    const int pad = s.width > body ? s.width - body : 0;
    // A precision or left alignment switches zero padding off: `%05.3d` of 7 gives two spaces and
    // "007".
    const bool zero_pad = s.zero && !s.left && s.precision < 0;
    if (!s.left && !zero_pad) o.repeat(' ', pad);
    if (sign) o.put(sign);
    for (int i = 0; i < pre; ++i) o.put(prefix[i]);
    if (zero_pad) o.repeat('0', pad);
    o.repeat('0', zeros);
    while (n) o.put(d[--n]);
    if (s.left) o.repeat(' ', pad);
}

// Pads with spaces only; the zero flag has no effect here. t need not be terminated, since n
// bounds it.
void text(Out& o, const Spec& s, const char* t, size_t n) {
    const int pad = s.width > int(n) ? s.width - int(n) : 0;
    if (!s.left) o.repeat(' ', pad);
    for (size_t i = 0; i < n; ++i) o.put(t[i]);
    if (s.left) o.repeat(' ', pad);
}

enum Length { k_int, k_char, k_short, k_long, k_llong, k_size, k_max, k_diff, k_ldouble };

// Takes ap by reference so the caller's position moves on. char and short arrive promoted to int,
// so they are read as int and then narrowed: `%hhd` of 300 prints 44.
intmax_t signed_arg(Length l, va_list& ap) {
    switch (l) {
        case k_char: return static_cast<signed char>(va_arg(ap, int));
        case k_short: return static_cast<short>(va_arg(ap, int));
        case k_long: return va_arg(ap, long);
        case k_llong: return va_arg(ap, long long);
        case k_size: return static_cast<intmax_t>(va_arg(ap, size_t));
        case k_max: return va_arg(ap, intmax_t);
        case k_diff: return va_arg(ap, ptrdiff_t);
        default: return va_arg(ap, int);
    }
}

uintmax_t unsigned_arg(Length l, va_list& ap) {
    switch (l) {
        case k_char: return static_cast<unsigned char>(va_arg(ap, unsigned));
        case k_short: return static_cast<unsigned short>(va_arg(ap, unsigned));
        case k_long: return va_arg(ap, unsigned long);
        case k_llong: return va_arg(ap, unsigned long long);
        case k_size: return va_arg(ap, size_t);
        case k_max: return va_arg(ap, uintmax_t);
        case k_diff: return static_cast<uintmax_t>(va_arg(ap, ptrdiff_t));
        default: return va_arg(ap, unsigned);
    }
}

// One floating-point conversion through the C library.
void floating(Out& o, const char* start, const char* end, Length l, va_list& ap) {
    char spec[48];
    const size_t n = size_t(end - start);
    if (n + 1 > sizeof spec) return;
    std::memcpy(spec, start, n);
    spec[n] = '\0';
    char tmp[512];
    int w;
    // va_arg must name the type actually passed, so long double needs its own branch.
    if (l == k_ldouble) w = std::snprintf(tmp, sizeof tmp, spec, va_arg(ap, long double));
    else w = std::snprintf(tmp, sizeof tmp, spec, va_arg(ap, double));
    // snprintf answers the length it wanted, not what it stored, hence the second bound; a
    // negative answer adds nothing.
    for (int i = 0; i < w && i < int(sizeof tmp) - 1; ++i) o.put(tmp[i]);
}

}  // namespace

size_t vformat_safe(char* out, size_t size, const char* fmt, va_list ap_in) {
    // A null out counts as size 0, so the call only measures.
    Out o{out, out ? size : 0, 0};
    va_list ap;
    // A local copy leaves the caller's list alone. It also has the real va_list type, which a
    // parameter may lose by decaying to a pointer, so it can bind to va_list&.
    va_copy(ap, ap_in);
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            o.put(*p);
            continue;
        }
        // start stays on the '%' so that an unknown conversion can be echoed from there.
        const char* start = p++;
        Spec s;
        for (;; ++p) {
            if (*p == '-') s.left = true;
            else if (*p == '+') s.plus = true;
            else if (*p == ' ') s.space = true;
            else if (*p == '#') s.alt = true;
            else if (*p == '0') s.zero = true;
            else break;
        }
        if (*p == '*') {
            s.width = va_arg(ap, int);
            // A negative `*` width means left alignment: -8 becomes width 8 with the left flag.
            if (s.width < 0) {
                s.left = true;
                s.width = -s.width;
            }
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') s.width = s.width * 10 + (*p++ - '0');
        }
        if (*p == '.') {
            ++p;
            // A bare '.' means precision 0; a negative `*` precision counts as none.
            s.precision = 0;
            if (*p == '*') {
                s.precision = va_arg(ap, int);
                if (s.precision < 0) s.precision = -1;
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') s.precision = s.precision * 10 + (*p++ - '0');
            }
        }
        Length l = k_int;
        // The doubled letters are tested before the single ones, or "hh" would be taken as 'h'
        // with a stray 'h' as the conversion.
        if (p[0] == 'h' && p[1] == 'h') l = k_char, p += 2;
        else if (p[0] == 'h') l = k_short, ++p;
        else if (p[0] == 'l' && p[1] == 'l') l = k_llong, p += 2;
        else if (p[0] == 'l') l = k_long, ++p;
        else if (p[0] == 'z') l = k_size, ++p;
        else if (p[0] == 'j') l = k_max, ++p;
        else if (p[0] == 't') l = k_diff, ++p;
        else if (p[0] == 'L') l = k_ldouble, ++p;
        switch (*p) {
            case 'd':
            case 'i': {
                const intmax_t v = signed_arg(l, ap);
                // Negated as unsigned, so the lowest intmax_t has a magnitude too, without signed
                // overflow.
                integer(o, s, v < 0 ? uintmax_t(0) - uintmax_t(v) : uintmax_t(v), v < 0, 10, false, nullptr);
                break;
            }
            case 'u': integer(o, s, unsigned_arg(l, ap), false, 10, false, nullptr); break;
            case 'x': integer(o, s, unsigned_arg(l, ap), false, 16, false, s.alt ? "0x" : nullptr); break;
            case 'X': integer(o, s, unsigned_arg(l, ap), false, 16, true, s.alt ? "0X" : nullptr); break;
            case 'o': integer(o, s, unsigned_arg(l, ap), false, 8, false, nullptr); break;
            case 'p': {
                const uintptr_t v = uintptr_t(va_arg(ap, void*));
                if (!v) {
                    text(o, s, "(nil)", 5);
                } else {
                    Spec hex = s;
                    integer(o, hex, v, false, 16, false, "0x");
                }
                break;
            }
            case 'c': {
                const char c = char(va_arg(ap, int));
                text(o, s, &c, 1);
                break;
            }
            case 's': {
                const char* t = va_arg(ap, const char*);
                if (!t) t = "(null)";
                // The precision is tested before t[n] is read, so `%.3s` never looks past three
                // bytes and accepts an unterminated array.
                size_t n = 0;
                while ((s.precision < 0 || n < size_t(s.precision)) && t[n]) ++n;
                text(o, s, t, n);
                break;
            }
            case '%': o.put('%'); break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A': {
                // The width and precision were read already; give them back as numbers.
                char spec[64];
                size_t k = 0;
                spec[k++] = '%';
                if (s.left) spec[k++] = '-';
                if (s.plus) spec[k++] = '+';
                if (s.space) spec[k++] = ' ';
                if (s.alt) spec[k++] = '#';
                if (s.zero) spec[k++] = '0';
                // A width of 0 selects the empty format, so no digits are written and a 0 is not
                // mistaken for a flag.
                k += size_t(std::snprintf(spec + k, sizeof spec - k, s.width ? "%d" : "", s.width));
                if (s.precision >= 0) k += size_t(std::snprintf(spec + k, sizeof spec - k, ".%d", s.precision));
                if (l == k_ldouble) spec[k++] = 'L';
                spec[k++] = *p;
                spec[k] = '\0';
                floating(o, spec, spec + k, l, ap);
                break;
            }
            default:
                // Unknown: shown as written.
                for (const char* q = start; q <= p && *q; ++q) o.put(*q);
                // The format ended inside a conversion. Stepping back lets the loop's ++p land on
                // the terminator instead of passing it.
                if (!*p) --p;
                break;
        }
    }
    va_end(ap);
    // Ends the text, or cuts it at the last byte: 11 characters in a buffer of 8 put the
    // terminator at index 7.
    if (o.size) o.buf[o.len < o.size ? o.len : o.size - 1] = '\0';
    return o.len;
}

size_t format_safe(char* out, size_t size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const size_t n = vformat_safe(out, size, fmt, ap);
    va_end(ap);
    return n;
}

}  // namespace Kelvane
