// Root counters: snapshot groups and the 48-byte machine-state section.
#include <atomic>

#include "runtime/devices/timers/timers.h"
#include "runtime/devices/timers/timers_internal.h"
#include "runtime/state/section_io.h"

// Copies the counters' state to and from plain arrays and packs the same five groups into the
// machine-state section. Saving and loading both go through timers_fields, so one field order
// serves both directions. A load is decoded into a local image first and reaches the live counters
// only through timers_set_snapshot, which checks everything before it stores anything. The fired
// counts are not part of the state.
static constexpr std::memory_order k_rx = std::memory_order_relaxed;
// Counter 1's scanline length varies with the video standard; no standard
// comes near this, so a larger remainder can only be damage.
static constexpr uint32_t k_max_line_remainder = 0x10000u;

extern "C" void timers_get_snapshot(uint16_t* values, uint32_t* modes, uint16_t* targets, uint32_t* latches,
                                    uint32_t* remainders) {
    for (uint32_t c = 0; c < 3; ++c) {
        if (values) values[c] = g_timers.counters[c].value.load(k_rx);
        if (modes) modes[c] = g_timers.counters[c].mode.load(k_rx);
        if (targets) targets[c] = g_timers.counters[c].target.load(k_rx);
        if (latches) latches[c] = g_timers.counters[c].latch;
        if (remainders) remainders[c] = g_timers.frac[c];
    }
}

extern "C" int timers_set_snapshot(const uint16_t* values, const uint32_t* modes, const uint16_t* targets,
                                   const uint32_t* latches, const uint32_t* remainders) {
    if (!values || !modes || !targets || !latches || !remainders) return 0;
    // A separate pass, so that a bad counter 2 cannot leave counters 0 and 1 already replaced.
    for (uint32_t c = 0; c < 3; ++c) {
        if (modes[c] & ~0x1FFFu) return 0;
        // The latch is flipped with an exclusive or and tested for non-zero; a 2 would alternate
        // with 3 and never read as low.
        if (latches[c] > 1) return 0;
        const uint32_t limit = c == 1 ? k_max_line_remainder : timers_clock_divisor(c);
        if (remainders[c] >= limit) return 0;
    }
    for (uint32_t c = 0; c < 3; ++c) {
        g_timers.counters[c].value.store(values[c], k_rx);
        g_timers.counters[c].mode.store(modes[c], k_rx);
        g_timers.counters[c].target.store(targets[c], k_rx);
        g_timers.counters[c].latch = latches[c];
        g_timers.frac[c] = remainders[c];
    }
    return 1;
}

namespace {

// The section image: the snapshot groups, counter 0 first in each.
struct TimersImage {
    uint16_t values[3];
    uint32_t modes[3];
    uint16_t targets[3];
    uint32_t latches[3];
    uint32_t remainders[3];
};

void timers_fields(Kelvane::SectionIo& io, TimersImage& v) {
    io.array(v.values);
    io.array(v.modes);
    io.array(v.targets);
    io.array(v.latches);
    io.array(v.remainders);
    io.expect_offset(TIMERS_STATE_BYTES);
}

}  // namespace

extern "C" uint32_t timers_snapshot_bytes(void) { return TIMERS_STATE_BYTES; }

extern "C" int timers_snapshot_write(uint8_t* out, size_t size) {
    if (!out || size != TIMERS_STATE_BYTES) return 0;
    TimersImage v{};
    timers_get_snapshot(v.values, v.modes, v.targets, v.latches, v.remainders);
    Kelvane::SectionIo io = Kelvane::SectionIo::writer(out, size);
    timers_fields(io, v);
    return io.ok() ? 1 : 0;
}

extern "C" int timers_snapshot_read(const uint8_t* in, size_t size) {
    if (!in || size != TIMERS_STATE_BYTES) return 0;
    TimersImage v{};
    Kelvane::SectionIo io = Kelvane::SectionIo::reader(in, size);
    timers_fields(io, v);
    // A failed decode must stop here, before partly filled values could pass the range checks.
    if (!io.ok()) return 0;
    return timers_set_snapshot(v.values, v.modes, v.targets, v.latches, v.remainders);
}
