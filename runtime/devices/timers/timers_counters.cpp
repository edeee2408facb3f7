// Root counters: registers, bulk advance, interrupts and event distances.
//
// The freeze watchdog samples value, target, mode and the fired counts from
// its own thread, so those live in relaxed atomics; only this thread writes.
#include <atomic>

#include "runtime/diag/hooks.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/devices/timers/timers.h"
#include "runtime/devices/timers/timers_internal.h"

// Turns elapsed CPU cycles into counter ticks, raises the interrupts they cause and predicts when
// the next one falls due. timers_advance divides the cycles for counters on their special clock
// and carries the remainder in frac; timers_step_counter then jumps from event to event, and fire
// applies the interrupt mode. A guest mode write restarts a counter, remainder and toggle state
// included. timers_cycles_to_irq and the look-ahead pair repeat the same distance arithmetic
// without changing the counters, so a change to the stepping rules must be made in all of them.
TimersState g_timers;
std::atomic<uint64_t> g_timer_irq_fired[3];

static constexpr uint32_t k_timer_irq[3] = {4, 5, 6};
static constexpr std::memory_order k_rx = std::memory_order_relaxed;

static bool special_clock(uint32_t c, uint32_t mode) {
    return c == 2 ? (mode & 0x200u) != 0 : (mode & 0x100u) != 0;
}

uint32_t timers_clock_divisor(uint32_t c) {
    if (c == 0) return 5;
    if (c == 2) return 8;
    // Never 0, because the callers divide by the result.
    return g_psx_hblank_cycles ? g_psx_hblank_cycles : 1;
}

// Mode is the caller's working copy, passed by reference: timers_step_counter goes on using it, so
// a one-shot that fires at the target also silences a wrap later in the same advance.
static void fire(uint32_t c, uint32_t& mode) {
    TimerCounter& t = g_timers.counters[c];
    g_timer_irq_fired[c].fetch_add(1, k_rx);
    if (!(mode & 0x80u)) {
        // Pulse: the line drops for an instant.
        mode &= ~0x400u;
        t.mode.store(mode, k_rx);
        psx_irq_raise(k_timer_irq[c], c);
        mode |= 0x400u;
    } else {
        t.latch ^= 1u;
        // In toggle mode only the change to 1 raises the interrupt, so from latch 0 the first
        // event raises it and the second does not. The fired count above includes both.
        if (t.latch) {
            mode &= ~0x400u;
            t.mode.store(mode, k_rx);
            psx_irq_raise(k_timer_irq[c], c);
        } else {
            mode |= 0x400u;
        }
    }
    if (!(mode & 0x40u)) mode &= ~0x70u;  // one-shot: silent until the next mode write
    t.mode.store(mode, k_rx);
}

// Each pass runs to the nearest of target, wrap and end of ticks. From value 0xFFF0 with target
// 0x10, 0x30 ticks split into 0x10 to the wrap, 0x10 to the target and 0x10 beyond. Every pass
// takes at least one tick, so the loop ends.
void timers_step_counter(uint32_t c, uint64_t ticks) {
    TimerCounter& t = g_timers.counters[c];
    uint32_t value = t.value.load(k_rx);
    uint32_t mode = t.mode.load(k_rx);
    const uint32_t target = t.target.load(k_rx);
    while (ticks) {
        uint32_t dist = (target - value) & 0xFFFFu;
        // A counter standing on its target has a full round to go before it reaches it again.
        if (dist == 0) dist = 0x10000u;
        const uint32_t to_wrap = 0x10000u - value;
        uint64_t s = ticks;
        if (s > dist) s = dist;
        if (s > to_wrap) s = to_wrap;
        const uint32_t reached = value + uint32_t(s);
        value = reached & 0xFFFFu;
        t.value.store(uint16_t(value), k_rx);
        if (s == dist) {
            mode |= 0x800u;
            t.mode.store(mode, k_rx);
            if (mode & 0x10u) {
                fire(c, mode);
                event_ring_record_aux(EVENT_DEQ, uint8_t(EVENT_SRC_TIMER_BASE + c), value);
            }
            if (mode & 0x08u) {
                value = 0;
                t.value.store(0, k_rx);
            }
        }
        // Tests the unmasked sum, since value may have been reset above. With target 0 the target
        // and the wrap coincide, and both flags are set in one pass.
        if (reached == 0x10000u) {
            mode |= 0x1000u;
            t.mode.store(mode, k_rx);
            if (mode & 0x20u) {
                fire(c, mode);
                event_ring_record_aux(EVENT_DEQ, uint8_t(EVENT_SRC_TIMER_BASE + c), value);
            }
        }
        ticks -= s;
    }
}

extern "C" void timers_power_on_reset(void) {
    // The counters are atomics for the watchdog's reads, so no `= {}`.
    for (uint32_t c = 0; c < 3; ++c) {
        TimerCounter& t = g_timers.counters[c];
        t.value.store(0, k_rx);
        t.mode.store(0, k_rx);
        t.target.store(0, k_rx);
        t.latch = 0;
        g_timers.frac[c] = 0;
        g_timer_irq_fired[c].store(0, k_rx);
    }
}

extern "C" void timers_init(void) { timers_power_on_reset(); }

extern "C" uint32_t timers_peek(uint32_t address) {
    if (address < TIMERS_BASE || address >= TIMERS_BASE + 0x30u) return 0;
    const TimerCounter& t = g_timers.counters[(address - TIMERS_BASE) / 16];
    switch (address & 0xFu) {
    case 0: return t.value.load(k_rx);
    case 4: return t.mode.load(k_rx);
    case 8: return t.target.load(k_rx);
    default: return 0;
    }
}

extern "C" uint32_t timers_read(uint32_t address) {
    if (address < TIMERS_BASE || address >= TIMERS_BASE + 0x30u) return 0;
    const uint32_t c = (address - TIMERS_BASE) / 16;
    TimerCounter& t = g_timers.counters[c];
    switch (address & 0xFu) {
    case 0: return t.value.load(k_rx);
    case 4: {
        const uint32_t mode = t.mode.load(k_rx);
        // Reading acknowledges the target and wrap flags; the guest still gets them in the
        // returned value.
        t.mode.store(mode & ~0x1800u, k_rx);
        return mode;
    }
    case 8: return t.target.load(k_rx);
    default: return 0;
    }
}

extern "C" void timers_write(uint32_t address, uint32_t value) {
    if (address < TIMERS_BASE || address >= TIMERS_BASE + 0x30u) return;
    const uint32_t c = (address - TIMERS_BASE) / 16;
    TimerCounter& t = g_timers.counters[c];
    switch (address & 0xFu) {
    case 0: t.value.store(uint16_t(value), k_rx); break;
    case 4:
        // Only bits 0 to 9 come from the guest. The line bit goes high and both reached flags are
        // cleared.
        t.mode.store((value & 0x3FFu) | 0x400u, k_rx);
        t.value.store(0, k_rx);
        t.latch = 0;
        g_timers.frac[c] = 0;
        event_ring_record_aux(EVENT_ENQ, uint8_t(EVENT_SRC_TIMER_BASE + c), t.target.load(k_rx));
        break;
    case 8: t.target.store(uint16_t(value), k_rx); break;
    default: break;
    }
}

extern "C" void timers_ahead_begin(uint32_t address, TimerAhead* a) {
    // The modulo keeps the index within the three counters for whatever address is passed.
    const uint32_t c = (address - TIMERS_BASE) / 16 % 3;
    const TimerCounter& t = g_timers.counters[c];
    a->value = t.value.load(k_rx);
    a->mode = t.mode.load(k_rx);
    a->target = t.target.load(k_rx);
    a->frac = g_timers.frac[c];
    // 0 stands for one tick per cycle. The divisor is fixed here, so later steps do not follow a
    // change in scanline length.
    a->div = special_clock(c, a->mode) ? timers_clock_divisor(c) : 0;
}

// timers_advance's steps of one counter on the copy's value alone.
extern "C" uint32_t timers_ahead_step(TimerAhead* a, uint32_t cycles) {
    uint64_t ticks = cycles;
    if (a->div) {
        const uint64_t acc = uint64_t(a->frac) + cycles;
        ticks = acc / a->div;
        a->frac = uint32_t(acc % a->div);
    }
    uint32_t value = a->value;
    // Short of the target and the wrap (a poll's usual step): the ticks alone.
    if (ticks < ((a->target - value - 1u) & 0xFFFFu) + 1u && ticks < 0x10000u - value) {
        a->value = value + uint32_t(ticks);
        return a->value;
    }
    while (ticks) {
        uint32_t dist = (a->target - value) & 0xFFFFu;
        if (dist == 0) dist = 0x10000u;
        const uint32_t to_wrap = 0x10000u - value;
        uint64_t s = ticks;
        if (s > dist) s = dist;
        if (s > to_wrap) s = to_wrap;
        value = (value + uint32_t(s)) & 0xFFFFu;
        if (s == dist && (a->mode & 0x08u)) value = 0;
        ticks -= s;
    }
    a->value = value;
    return value;
}

extern "C" void timers_advance(uint32_t cycles) {
    if (cycles == 0) return;
    for (uint32_t c = 0; c < 3; ++c) {
        uint64_t ticks = cycles;
        if (special_clock(c, g_timers.counters[c].mode.load(k_rx))) {
            // 64-bit sum: a restored remainder plus a large step cannot wrap.
            const uint64_t acc = uint64_t(g_timers.frac[c]) + cycles;
            const uint32_t div = timers_clock_divisor(c);
            // Counter 2 with remainder 5 and 20 cycles has 25, which makes 3 ticks and leaves 1.
            ticks = acc / div;
            g_timers.frac[c] = uint32_t(acc % div);
        }
        timers_step_counter(c, ticks);
    }
}

extern "C" void timers_tick(uint32_t cycles) {
    const uint32_t mode1 = g_timers.counters[1].mode.load(k_rx);
    if (special_clock(1, mode1)) timers_step_counter(1, g_psx_lines_per_frame);
    const uint32_t mode2 = g_timers.counters[2].mode.load(k_rx);
    timers_step_counter(2, special_clock(2, mode2) ? cycles / 8 : cycles);
    for (uint32_t c = 0; c < 2; ++c)
        if (!special_clock(c, g_timers.counters[c].mode.load(k_rx))) timers_step_counter(c, cycles);
}

// Gives the distance to the next enabled target or wrap. The toggle latch is not consulted, so in
// toggle mode that event may be one that raises nothing.
extern "C" uint32_t timers_cycles_to_irq(uint32_t i_mask) {
    uint32_t best = 0xFFFFFFFFu;
    for (uint32_t c = 0; c < 3; ++c) {
        if (!(i_mask & (1u << k_timer_irq[c]))) continue;
        const uint32_t mode = g_timers.counters[c].mode.load(k_rx);
        if (!(mode & 0x30u)) continue;
        const uint32_t value = g_timers.counters[c].value.load(k_rx);
        uint32_t dist = (g_timers.counters[c].target.load(k_rx) - value) & 0xFFFFu;
        if (dist == 0) dist = 0x10000u;
        const uint32_t to_wrap = 0x10000u - value;
        uint32_t ticks;
        if ((mode & 0x30u) == 0x30u) ticks = dist < to_wrap ? dist : to_wrap;
        else ticks = (mode & 0x10u) ? dist : to_wrap;
        const uint64_t mult = special_clock(c, mode) ? timers_clock_divisor(c) : 1;
        uint64_t product = uint64_t(ticks) * mult;
        if (product > 0xFFFFFFFFu) product = 0xFFFFFFFFu;
        const uint32_t rem = g_timers.frac[c];
        // Cycles already collected count towards the first tick: 3 ticks of 8 cycles with
        // remainder 5 are 19 cycles away.
        const uint32_t d = rem >= product ? 0 : uint32_t(product - rem);
        if (d < best) best = d;
    }
    return best;
}

// Each field is loaded on its own, so a sample taken during an advance can mix moments. A counter
// above 2 leaves the outputs untouched.
extern "C" void timers_get_debug(uint32_t counter, uint16_t* value, uint16_t* target, uint32_t* mode,
                                 uint64_t* fired) {
    if (counter > 2) return;
    if (value) *value = g_timers.counters[counter].value.load(k_rx);
    if (target) *target = g_timers.counters[counter].target.load(k_rx);
    if (mode) *mode = g_timers.counters[counter].mode.load(k_rx);
    if (fired) *fired = g_timer_irq_fired[counter].load(k_rx);
}
