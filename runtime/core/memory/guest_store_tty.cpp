// Capture of guest console (TTY) output.
#include <cstdio>

#include "runtime/core/memory/guest_store.h"

static const uint64_t k_tty_ring_bytes = 65536;
static const uint32_t k_tty_line_max = 256;

// The capture ring with its running total, and the line being assembled.
struct GuestTtyCapture {
    char ring[k_tty_ring_bytes];
    uint64_t total;
    char line[k_tty_line_max + 1];
    uint32_t line_len;
};
static GuestTtyCapture s_tty = {};

extern "C" void psx_guest_tty_putchar(uint8_t c) {
    s_tty.ring[s_tty.total % k_tty_ring_bytes] = char(c);
    ++s_tty.total;
    if (c == '\n' || s_tty.line_len == k_tty_line_max) {
        s_tty.line[s_tty.line_len] = '\0';
        std::fprintf(stderr, "tty: %s\n", s_tty.line);
        s_tty.line_len = 0;
        if (c != '\n' && c != '\r') s_tty.line[s_tty.line_len++] = char(c);
        return;
    }
    if (c != '\r') s_tty.line[s_tty.line_len++] = char(c);
}

extern "C" uint64_t psx_guest_tty_snapshot(char* dst, uint64_t length, uint64_t* total) {
    if (total) *total = s_tty.total;
    if (!dst) return 0;
    uint64_t n = length;
    if (n > s_tty.total) n = s_tty.total;
    if (n > k_tty_ring_bytes) n = k_tty_ring_bytes;
    uint64_t start = s_tty.total - n;
    for (uint64_t i = 0; i < n; ++i) dst[i] = s_tty.ring[(start + i) % k_tty_ring_bytes];
    return n;
}

extern "C" void psx_guest_tty_reset(void) {
    s_tty.total = 0;
    s_tty.line_len = 0;
}
