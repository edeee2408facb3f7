/* What a freestanding console program needs beside the boot ROM: a printf
   straight to the expansion TTY port, the memory and string calls gcc and the
   programs emit, the 64-bit divides the R3000 has no instruction for, and a
   main that runs the program and then leaves to address 0, so psx-run ends the
   run there instead of idling to its last frame. */
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

/* The copy and fill loops below must not become calls to themselves. */
#pragma GCC optimize("no-tree-loop-distribute-patterns")

#define TTY (*(volatile uint8_t*)0x1F802023u)

static void put_char(char c) { TTY = (uint8_t)c; }

static void put_text(const char* s, int width, int left) {
    int n = 0;
    while (s[n]) n++;
    for (; !left && width > n; width--) put_char(' ');
    for (int i = 0; i < n; i++) put_char(s[i]);
    for (; left && width > n; width--) put_char(' ');
}

/* Digits of v in base 8, 10 or 16, into the end of buf; returns the first. */
static char* format_unsigned(char* end, uint64_t v, unsigned base, int upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    *--end = 0;
    do {
        *--end = digits[v % base];
        v /= base;
    } while (v);
    return end;
}

int printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    for (const char* p = format; *p; p++) {
        if (*p != '%') {
            put_char(*p);
            continue;
        }
        p++;
        int left = 0, zero = 0;
        for (;; p++) {
            if (*p == '-') left = 1;
            else if (*p == '0') zero = 1;
            else break;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        int longs = 0;
        while (*p == 'l') longs++, p++;
        char buf[24];
        char* text;
        switch (*p) {
        case 'd':
        case 'i': {
            int64_t v = longs > 1 ? va_arg(ap, int64_t) : (int64_t)va_arg(ap, int32_t);
            text = format_unsigned(buf + sizeof buf, v < 0 ? 0 - (uint64_t)v : (uint64_t)v, 10, 0);
            if (v < 0) *--text = '-';
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            uint64_t v = longs > 1 ? va_arg(ap, uint64_t) : (uint64_t)va_arg(ap, uint32_t);
            text = format_unsigned(buf + sizeof buf, v, *p == 'o' ? 8 : *p == 'u' ? 10 : 16, *p == 'X');
            break;
        }
        case 'c':
            buf[0] = (char)va_arg(ap, int);
            buf[1] = 0;
            text = buf;
            break;
        case 's':
            text = va_arg(ap, char*);
            break;
        case 0:
            va_end(ap);
            return 0;
        default:
            buf[0] = *p;
            buf[1] = 0;
            text = buf;
            break;
        }
        if (zero && !left) {
            int n = 0;
            while (text[n]) n++;
            for (; width > n; width--) put_char('0');
        }
        put_text(text, width, left);
    }
    va_end(ap);
    return 0;
}

void* memcpy(void* dst, const void* src, size_t n) {
    uint8_t* d = dst;
    const uint8_t* s = src;
    while (n--) *d++ = *s++;
    return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
    uint8_t* d = dst;
    const uint8_t* s = src;
    if (d < s) {
        while (n--) *d++ = *s++;
    } else {
        while (n--) d[n] = s[n];
    }
    return dst;
}

void* memset(void* dst, int c, size_t n) {
    uint8_t* d = dst;
    while (n--) *d++ = (uint8_t)c;
    return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
    const uint8_t* x = a;
    const uint8_t* y = b;
    for (; n; n--, x++, y++)
        if (*x != *y) return *x - *y;
    return 0;
}

int strcmp(const char* a, const char* b) {
    while (*a && *a == *b) a++, b++;
    return (uint8_t)*a - (uint8_t)*b;
}

size_t strlen(const char* s) {
    size_t n = 0;
    while (s[n]) n++;
    return n;
}

/* At -Os gcc calls these for 64-bit shifts: worked on the two halves, as a
   64-bit shift here would call them again. */
typedef union {
    uint64_t all;
    struct {
        uint32_t lo, hi;
    } w;
} Halves;

uint64_t __ashldi3(uint64_t v, int n);
uint64_t __lshrdi3(uint64_t v, int n);
int64_t __ashrdi3(int64_t v, int n);

uint64_t __ashldi3(uint64_t v, int n) {
    Halves h = {v}, r;
    if (n == 0) return v;
    if (n >= 32) {
        r.w.lo = 0;
        r.w.hi = h.w.lo << (n - 32);
    } else {
        r.w.lo = h.w.lo << n;
        r.w.hi = (h.w.hi << n) | (h.w.lo >> (32 - n));
    }
    return r.all;
}

uint64_t __lshrdi3(uint64_t v, int n) {
    Halves h = {v}, r;
    if (n == 0) return v;
    if (n >= 32) {
        r.w.hi = 0;
        r.w.lo = h.w.hi >> (n - 32);
    } else {
        r.w.hi = h.w.hi >> n;
        r.w.lo = (h.w.lo >> n) | (h.w.hi << (32 - n));
    }
    return r.all;
}

int64_t __ashrdi3(int64_t v, int n) {
    Halves h = {(uint64_t)v}, r;
    const uint32_t fill = (int32_t)h.w.hi < 0 ? ~0u : 0;
    if (n == 0) return v;
    if (n >= 32) {
        r.w.hi = fill;
        r.w.lo = n == 32 ? h.w.hi : (uint32_t)((int32_t)h.w.hi >> (n - 32));
    } else {
        r.w.hi = (uint32_t)((int32_t)h.w.hi >> n);
        r.w.lo = (h.w.lo >> n) | (h.w.hi << (32 - n));
    }
    return (int64_t)r.all;
}

/* Shift and subtract: no division instruction of 64 bits to lean on. */
static uint64_t divide_unsigned(uint64_t n, uint64_t d, uint64_t* rem) {
    uint64_t q = 0, r = 0;
    if (d == 0) {
        *rem = n;
        return ~(uint64_t)0;
    }
    for (int i = 63; i >= 0; i--) {
        r = (r << 1) | ((n >> i) & 1);
        if (r >= d) {
            r -= d;
            q |= (uint64_t)1 << i;
        }
    }
    *rem = r;
    return q;
}

uint64_t __udivdi3(uint64_t n, uint64_t d);
uint64_t __umoddi3(uint64_t n, uint64_t d);
int64_t __divdi3(int64_t n, int64_t d);
int64_t __moddi3(int64_t n, int64_t d);

uint64_t __udivdi3(uint64_t n, uint64_t d) {
    uint64_t r;
    return divide_unsigned(n, d, &r);
}

uint64_t __umoddi3(uint64_t n, uint64_t d) {
    uint64_t r;
    divide_unsigned(n, d, &r);
    return r;
}

static uint64_t magnitude(int64_t v) { return v < 0 ? 0 - (uint64_t)v : (uint64_t)v; }

int64_t __divdi3(int64_t n, int64_t d) {
    uint64_t r;
    const uint64_t q = divide_unsigned(magnitude(n), magnitude(d), &r);
    return (int64_t)((n < 0) != (d < 0) ? 0 - q : q);
}

int64_t __moddi3(int64_t n, int64_t d) {
    uint64_t r;
    divide_unsigned(magnitude(n), magnitude(d), &r);
    return (int64_t)(n < 0 ? 0 - r : r);
}

/* The program's own main, renamed by the build (-Dmain=program_main). */
int program_main(int argc, char* argv[]);

int main(void) {
    static char name[] = "program";
    static char* argv[] = {name, 0};
    program_main(1, argv);
    __asm__ volatile("jr $0");
    __builtin_unreachable();
}
