// GPU services until the GPU is built: no frame work.
#include "runtime/gpu/gpu.h"

extern "C" void gpu_vblank_tick(void) {}
extern "C" void gpu_vblank_clear_deferred_present(void) {}
// GPU port services until the GPU is built: read 0, writes dropped.

extern "C" uint32_t gpu_read_gpustat(void) { return 0; }
extern "C" uint32_t gpu_read_gpuread(void) { return 0; }
extern "C" void gpu_write_gp0(uint32_t) {}
extern "C" void gpu_set_gp0_source(uint32_t) {}
extern "C" void gpu_write_gp1(uint32_t) {}
// VRAM dirty-row services until the GPU is built: tracking stays off.
extern "C" int gpu_vram_dirty_tracking(void) { return 0; }
extern "C" void gpu_vram_dirty_mark_row_impl(uint32_t) {}
extern "C" void gpu_vram_dirty_mark_rect(int, int, int, int) {}
extern "C" void gpu_vram_dirty_mark_all(void) {}
