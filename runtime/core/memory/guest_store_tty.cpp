// Capture of guest console (TTY) output.
#include <cstdio>

#include "runtime/core/memory/guest_store.h"

static const uint64_t k_tty_ring_bytes = 65536;
static const uint32_t k_tty_line_max = 256;

static char s_guest_tty_ring[k_tty_ring_bytes];
static uint64_t s_guest_tty_total = 0;
static char s_guest_tty_line[k_tty_line_max + 1];
static uint32_t s_guest_tty_line_len = 0;

extern "C" void psx_guest_tty_putchar(uint8_t c) {
    s_guest_tty_ring[s_guest_tty_total % k_tty_ring_bytes] = char(c);
    ++s_guest_tty_total;
    if (c == '\n' || s_guest_tty_line_len == k_tty_line_max) {
        s_guest_tty_line[s_guest_tty_line_len] = '\0';
        std::fprintf(stderr, "tty: %s\n", s_guest_tty_line);
        s_guest_tty_line_len = 0;
        if (c != '\n' && c != '\r') s_guest_tty_line[s_guest_tty_line_len++] = char(c);
        return;
    }
    if (c != '\r') s_guest_tty_line[s_guest_tty_line_len++] = char(c);
}

extern "C" uint64_t psx_guest_tty_snapshot(char* dst, uint64_t length, uint64_t* total) {
    if (total) *total = s_guest_tty_total;
    if (!dst) return 0;
    uint64_t n = length;
    if (n > s_guest_tty_total) n = s_guest_tty_total;
    if (n > k_tty_ring_bytes) n = k_tty_ring_bytes;
    uint64_t start = s_guest_tty_total - n;
    for (uint64_t i = 0; i < n; ++i) dst[i] = s_guest_tty_ring[(start + i) % k_tty_ring_bytes];
    return n;
}

extern "C" void psx_guest_tty_reset(void) {
    s_guest_tty_total = 0;
    s_guest_tty_line_len = 0;
}
