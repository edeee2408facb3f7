// Serial port: controller and memory-card port registers.
#pragma once
#include <cstdint>

extern "C" {
uint32_t sio_read(uint32_t address);
void sio_write(uint32_t address, uint32_t value);
// Steps the byte pacing by `cycles` when positive, then the legacy countdown.
void sio_tick(int cycles);
// Card hook of the interrupt-mask write (bit 7 switched on or off).
void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask);
}
