// Mod-arena services until the arenas are built: both arenas stay empty
// (allocation is not available) and packets are keyed as RAM words.
#include "runtime/core/memory/mod_memory.h"

#include "runtime/core/memory/memory.h"

uint8_t mod_memory[PSX_MOD_MEMORY_CAPACITY];
uint8_t mod_gpu_dma_memory[PSX_MOD_GPU_DMA_MEMORY_CAPACITY];
uint32_t mod_memory_used = 0;
uint32_t mod_gpu_dma_memory_used = 0;

extern "C" uint32_t psx_mod_memory_alloc(uint32_t, uint32_t) { return 0; }
extern "C" uint32_t psx_mod_gpu_dma_memory_alloc(uint32_t, uint32_t) { return 0; }
extern "C" uint32_t psx_gpu_packet_key(uint32_t address) { return address & g_psx_ram_mask & 0x7FFFFCu; }
extern "C" int32_t render_pass_store(uint32_t, uint32_t, uint32_t) { return -1; }
extern "C" uint32_t psx_mod_gpu_dma_resolve_address(uint32_t address) { return address & g_psx_ram_mask & 0x7FFFFCu; }
