// GPU services reached by the execution core.
#pragma once
#include <cstdint>

extern "C" {
// Once per VBlank: the GPU's per-frame work (presentation).
void gpu_vblank_tick(void);
// Drops a deferred present (after a state load).
void gpu_vblank_clear_deferred_present(void);
// GP0 words from DMA channel 2, each preceded by its source address.
void gpu_write_gp0(uint32_t word);
void gpu_set_gp0_source(uint32_t addr);
uint32_t gpu_read_gpuread(void);
}
