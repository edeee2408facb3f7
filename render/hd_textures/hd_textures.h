// HD texture replacement: what the renderer switch reports to it.
#pragma once
#include <cstdint>

extern "C" {
struct HdUvBounds {
    int32_t u_min, v_min, u_max, v_max;
};
void gpu_hd_textures_set_vram(uint16_t* vram);
int gpu_hd_textures_active(void);
int gpu_hd_textures_dump_enabled(void);
void gpu_hd_textures_invalidate(int x, int y, int w, int h);
void gpu_hd_textures_begin_upload(int x, int y, int w, int h);
void gpu_hd_textures_track_upload(int x, int y, int w, int h);
void gpu_hd_textures_begin_copy(int sx, int sy, int dx, int dy, int w, int h);
void gpu_hd_textures_end_copy(void);
void gpu_hd_textures_observe_draw(int texpage, int clut_x, int clut_y, const HdUvBounds* bounds,
                                  uint32_t texture_window, int semi);
}
