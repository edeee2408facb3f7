// Mod memory arenas until they are built: no arena is in use, every address is RAM.
#include "runtime/core/mod_memory.h"

#include "runtime/core/memory.h"

extern "C" uint32_t psx_mod_gpu_dma_resolve_address(uint32_t address) {
    return address & g_psx_ram_mask & 0x7FFFFCu;
}
