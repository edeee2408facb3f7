// Mod memory arenas: guest-visible memory for mods, and the render-pass store route.
#pragma once
#include <cstdint>

extern "C" {
enum : uint32_t { PSX_MOD_MEMORY_CAPACITY = 0x100000, PSX_MOD_GPU_DMA_MEMORY_CAPACITY = 0x800000 };

extern uint8_t mod_memory[PSX_MOD_MEMORY_CAPACITY];                 // physical 0x1F000000
extern uint8_t mod_gpu_dma_memory[PSX_MOD_GPU_DMA_MEMORY_CAPACITY];  // physical 0x00800000
// Only bytes below the used sizes are mapped on the bus.
extern uint32_t mod_memory_used;
extern uint32_t mod_gpu_dma_memory_used;

uint32_t psx_mod_memory_alloc(uint32_t length, uint32_t alignment);
uint32_t psx_mod_gpu_dma_memory_alloc(uint32_t length, uint32_t alignment);
// Key of the GPU packet at a guest address: its arena or RAM word address.
uint32_t psx_gpu_packet_key(uint32_t address);
// Word-aligned physical address of a GPU linked-list word: inside the GPU-packet
// arena (24 bits kept) or masked into RAM.
uint32_t psx_mod_gpu_dma_resolve_address(uint32_t address);
// Every guest store while a render pass is active.
int32_t render_pass_store(uint32_t address, uint32_t value, uint32_t size);
}
