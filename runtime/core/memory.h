// Guest memory map and bus.
#pragma once
#include <cstdint>

extern "C" {
extern uint32_t g_psx_ram_size;  // visible RAM: 0x200000 or 0x800000
extern uint32_t g_psx_ram_mask;  // 0x1FFFFF or 0x7FFFFF

// Interrupt status and mask registers (0x1F801070, 0x1F801074).
extern uint32_t i_stat;
extern uint32_t i_mask;

uint8_t* memory_get_ram_ptr(void);
uint8_t* memory_get_scratchpad_ptr(void);
uint32_t memory_get_ram_bytes(void);

uint32_t psx_read_word(uint32_t address);
uint32_t psx_read_half(uint32_t address);
uint32_t psx_read_byte(uint32_t address);
void psx_write_word(uint32_t address, uint32_t value);
void psx_write_half(uint32_t address, uint32_t value);
void psx_write_byte(uint32_t address, uint32_t value);
// Host stores: never absorbed by the isolated cache.
void psx_host_write_word(uint32_t address, uint32_t value);

// Key of the GPU packet at a guest address (its word address in RAM or the mod arena).
uint32_t psx_gpu_packet_key(uint32_t address);
}
