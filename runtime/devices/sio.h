// SIO port services reached by the execution core.
// Serial port: controller and memory-card port registers.
#pragma once
#include <cstdint>

extern "C" {
uint32_t sio_get_seq(void);             // one per processed byte
int sio_card_protocol_active(void);     // a memory-card exchange is under way
// Advances byte pacing and ACK timing by elapsed CPU cycles.
void sio_advance(uint32_t cycles);
// Cycles to the next pacing event or ACK; 0xFFFFFFFF when I_MASK bit 7 is clear or none.
uint32_t sio_cycles_to_irq(uint32_t i_mask);
uint32_t sio_read(uint32_t address);
void sio_write(uint32_t address, uint32_t value);
// Steps the byte pacing by `cycles` when positive, then the legacy countdown.
void sio_tick(int cycles);
// Card hook of the interrupt-mask write (bit 7 switched on or off).
void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask);
// Nonzero while a memory-card exchange asks presentation to wait.
int sio_hold_present_for_card(void);
}
