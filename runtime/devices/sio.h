// SIO port services reached by the execution core.
#pragma once
#include <cstdint>

extern "C" {
uint32_t sio_get_seq(void);             // one per processed byte
int sio_card_protocol_active(void);     // a memory-card exchange is under way
uint32_t sio_cycles_to_irq(uint32_t i_mask);
// Nonzero while a memory-card exchange asks presentation to wait.
int sio_hold_present_for_card(void);
}
