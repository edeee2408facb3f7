// GPU core: the parts other subsystems call.
#pragma once
#include <cstdint>

extern "C" {
// VRAM dirty rows: which 1x VRAM rows changed since the last snapshot.
int gpu_vram_dirty_tracking(void);
void gpu_vram_dirty_mark_row_impl(uint32_t row);  // callers test tracking first
void gpu_vram_dirty_mark_rect(int x, int y, int w, int h);
void gpu_vram_dirty_mark_all(void);
}
