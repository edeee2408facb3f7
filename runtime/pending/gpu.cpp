// VRAM dirty-row services until the GPU core lands: tracking stays off.
#include "runtime/gpu/gpu.h"

extern "C" int gpu_vram_dirty_tracking(void) { return 0; }
extern "C" void gpu_vram_dirty_mark_row_impl(uint32_t) {}
extern "C" void gpu_vram_dirty_mark_rect(int, int, int, int) {}
extern "C" void gpu_vram_dirty_mark_all(void) {}
