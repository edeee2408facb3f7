// SIO port services reached by the execution core.
#pragma once
#include <cstdint>

extern "C" {
uint32_t sio_get_seq(void);             // one per processed byte
int sio_card_protocol_active(void);     // a memory-card exchange is under way
// Advances byte pacing and ACK timing by elapsed CPU cycles.
void sio_advance(uint32_t cycles);
// Cycles to the next pacing event or ACK; 0xFFFFFFFF when I_MASK bit 7 is clear or none.
uint32_t sio_cycles_to_irq(uint32_t i_mask);
}
