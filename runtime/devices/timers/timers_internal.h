// Root counters: state shared by the timers_ files.
#pragma once
#include <atomic>
#include <cstdint>

struct TimerCounter {
    std::atomic<uint16_t> value;
    std::atomic<uint32_t> mode;  // bits 0-9 guest, 10 line level, 11 target hit, 12 wrapped
    std::atomic<uint16_t> target;
    uint32_t latch;  // toggle state, 0 or 1
};

struct TimersState {
    TimerCounter counters[3];
    uint32_t frac[3];  // CPU cycles not yet a tick of the special clock
};

extern TimersState g_timers;
extern std::atomic<uint64_t> g_timer_irq_fired[3];  // interrupts fired, per counter

uint32_t timers_clock_divisor(uint32_t counter);
void timers_step_counter(uint32_t counter, uint64_t ticks);
