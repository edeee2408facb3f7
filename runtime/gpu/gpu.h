// GPU services reached by the execution core.
#pragma once
#include <cstdint>

extern "C" {
// Once per VBlank: the GPU's per-frame work (presentation).
void gpu_vblank_tick(void);
// Drops a deferred present (after a state load).
void gpu_vblank_clear_deferred_present(void);
// GPU ports.
uint32_t gpu_read_gpustat(void);
uint32_t gpu_read_gpuread(void);
void gpu_write_gp0(uint32_t word);
// Source tag of the GP0 word that follows.
void gpu_set_gp0_source(uint32_t addr);
void gpu_write_gp1(uint32_t word);

// VRAM dirty rows: which 1x VRAM rows changed since the last snapshot.
int gpu_vram_dirty_tracking(void);
void gpu_vram_dirty_mark_row_impl(uint32_t row);  // callers test tracking first
void gpu_vram_dirty_mark_rect(int x, int y, int w, int h);
void gpu_vram_dirty_mark_all(void);
}
