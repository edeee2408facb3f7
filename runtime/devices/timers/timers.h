// Root counters: timers 0-2 at 0x1F801100-0x1F80112F, interrupt lines 4-6.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

enum : uint32_t {
    TIMERS_BASE = 0x1F801100u,
    TIMERS_STATE_BYTES = 48,
};

void timers_init(void);
// Counters, clock remainders and fired counts back to power-on.
void timers_power_on_reset(void);
uint32_t timers_read(uint32_t address);
// The register as a read would answer it, leaving the mode's reached flags set.
uint32_t timers_peek(uint32_t address);
void timers_write(uint32_t address, uint32_t value);

// A counter's value register as it would read after further advances, with
// nothing else between: begin takes the counter as it stands, each step
// advances the copy by `cycles` and answers the value (the reach and wrap
// flags and the interrupts the real advance makes are left out).
struct TimerAhead {
    uint32_t value, mode, target, frac, div;
};
void timers_ahead_begin(uint32_t address, TimerAhead* t);
uint32_t timers_ahead_step(TimerAhead* t, uint32_t cycles);

// Device catch-up: elapsed CPU cycles, and the CPU cycles to the earliest
// interrupt of a counter whose I_MASK bit (4, 5, 6) is set; 0xFFFFFFFF for none.
void timers_advance(uint32_t cycles);
uint32_t timers_cycles_to_irq(uint32_t i_mask);
// Whole-frame stepping variant (no caller in the runtime).
void timers_tick(uint32_t cycles);

// Three of each, counter 0 first.
void timers_get_snapshot(uint16_t* values, uint32_t* modes, uint16_t* targets, uint32_t* latches,
                         uint32_t* remainders);
// 1 when applied; 0 for out-of-range values (a mode bit above 12, a latch
// other than 0/1, a clock remainder that no divisor can leave), nothing changed.
int timers_set_snapshot(const uint16_t* values, const uint32_t* modes, const uint16_t* targets,
                        const uint32_t* latches, const uint32_t* remainders);

// Machine-state section 5: 48 bytes little-endian.
uint32_t timers_snapshot_bytes(void);
// 1 when written; 0 for a null buffer or a size other than 48.
int timers_snapshot_write(uint8_t* out, size_t size);
// 1 when applied; 0 (nothing changed) for a wrong size or out-of-range values.
int timers_snapshot_read(const uint8_t* in, size_t size);

// Safe from any thread (the freeze watchdog); any pointer may be null.
void timers_get_debug(uint32_t counter, uint16_t* value, uint16_t* target, uint32_t* mode, uint64_t* fired);
}
