// Root counters: snapshot groups and the 48-byte machine-state section.
#include <atomic>

#include "runtime/devices/timers/timers.h"
#include "runtime/devices/timers/timers_internal.h"

static constexpr std::memory_order k_rx = std::memory_order_relaxed;
// Counter 1's scanline length varies with the video standard; no standard
// comes near this, so a larger remainder can only be damage.
static constexpr uint32_t k_max_line_remainder = 0x10000u;

extern "C" void timers_get_snapshot(uint16_t* values, uint32_t* modes, uint16_t* targets, uint32_t* latches,
                                    uint32_t* remainders) {
    for (uint32_t c = 0; c < 3; ++c) {
        if (values) values[c] = g_timers[c].value.load(k_rx);
        if (modes) modes[c] = g_timers[c].mode.load(k_rx);
        if (targets) targets[c] = g_timers[c].target.load(k_rx);
        if (latches) latches[c] = g_timers[c].latch;
        if (remainders) remainders[c] = g_timer_frac[c];
    }
}

extern "C" int timers_set_snapshot(const uint16_t* values, const uint32_t* modes, const uint16_t* targets,
                                   const uint32_t* latches, const uint32_t* remainders) {
    if (!values || !modes || !targets || !latches || !remainders) return 0;
    for (uint32_t c = 0; c < 3; ++c) {
        if (modes[c] & ~0x1FFFu) return 0;
        if (latches[c] > 1) return 0;
        const uint32_t limit = c == 1 ? k_max_line_remainder : timers_clock_divisor(c);
        if (remainders[c] >= limit) return 0;
    }
    for (uint32_t c = 0; c < 3; ++c) {
        g_timers[c].value.store(values[c], k_rx);
        g_timers[c].mode.store(modes[c], k_rx);
        g_timers[c].target.store(targets[c], k_rx);
        g_timers[c].latch = latches[c];
        g_timer_frac[c] = remainders[c];
    }
    return 1;
}

static void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
static void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
static uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
static uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

extern "C" uint32_t timers_snapshot_bytes(void) { return TIMERS_STATE_BYTES; }

extern "C" int timers_snapshot_write(uint8_t* out, size_t size) {
    if (!out || size != TIMERS_STATE_BYTES) return 0;
    uint16_t values[3], targets[3];
    uint32_t modes[3], latches[3], rems[3];
    timers_get_snapshot(values, modes, targets, latches, rems);
    for (uint32_t c = 0; c < 3; ++c) {
        put16(out + 0 + 2 * c, values[c]);
        put32(out + 6 + 4 * c, modes[c]);
        put16(out + 18 + 2 * c, targets[c]);
        put32(out + 24 + 4 * c, latches[c]);
        put32(out + 36 + 4 * c, rems[c]);
    }
    return 1;
}

extern "C" int timers_snapshot_read(const uint8_t* in, size_t size) {
    if (!in || size != TIMERS_STATE_BYTES) return 0;
    uint16_t values[3], targets[3];
    uint32_t modes[3], latches[3], rems[3];
    for (uint32_t c = 0; c < 3; ++c) {
        values[c] = get16(in + 0 + 2 * c);
        modes[c] = get32(in + 6 + 4 * c);
        targets[c] = get16(in + 18 + 2 * c);
        latches[c] = get32(in + 24 + 4 * c);
        rems[c] = get32(in + 36 + 4 * c);
    }
    return timers_set_snapshot(values, modes, targets, latches, rems);
}
