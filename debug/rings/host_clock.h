// The host's high-resolution clock of the diagnostic rings: CLOCK_MONOTONIC in
// nanoseconds, replaceable so tests give exact times.
#pragma once
#include <cstdint>

extern "C" {
uint64_t diag_clock_now(void);
// Ticks per second of diag_clock_now.
uint64_t diag_clock_frequency(void);
// Test seam: a clock of its own (null restores the monotonic clock).
void diag_clock_set_for_test(uint64_t (*now)(void), uint64_t frequency);
}
