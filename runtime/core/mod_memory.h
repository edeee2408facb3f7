// Mod memory arenas: the address resolution of GPU linked-list words.
#pragma once
#include <cstdint>

extern "C" {
// Word-aligned physical address of a GPU linked-list word: inside the mod
// GPU-packet arena (24 bits kept) or masked into RAM.
uint32_t psx_mod_gpu_dma_resolve_address(uint32_t address);
}
