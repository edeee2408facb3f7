// Root counters: services reached by the execution core.
// Root counters.
#pragma once
#include <cstdint>

extern "C" {
void timers_advance(uint32_t cycles);
// Cycles to the earliest counter interrupt among unmasked counters; 0xFFFFFFFF for none.
uint32_t timers_cycles_to_irq(uint32_t i_mask);
uint32_t timers_read(uint32_t address);
void timers_write(uint32_t address, uint32_t value);
}
