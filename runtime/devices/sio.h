// SIO port (controller and memory-card ports).
#pragma once
#include <cstdint>

extern "C" {
// Advances byte pacing and ACK timing by elapsed CPU cycles.
void sio_advance(uint32_t cycles);
// Cycles to the next pacing event or ACK; 0xFFFFFFFF when I_MASK bit 7 is clear or none.
uint32_t sio_cycles_to_irq(uint32_t i_mask);
}
