// Root counters: services reached by the execution core.
#pragma once
#include <cstdint>

extern "C" {
uint32_t timers_cycles_to_irq(uint32_t i_mask);
}
