// HD texture replacement: what the renderer switch reports to it.
#pragma once
#include <cstdint>

// HdUvBounds sits with the GPU core, which reports draws to it.
#include "runtime/gpu/core/gpu_backend.h"

extern "C" {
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

// A replacement image leased to a textured draw; zeroed on release.
struct GpuHdTextureImage {
    const uint8_t* pixels;  // RGBA8
    int32_t width, height;
    int32_t stride;  // bytes per row
    uint64_t key;
    uint64_t generation;
    int32_t src_u, src_v;       // source origin
    int32_t native_w, native_h;  // native extent covered
    int32_t kind;  // 1 hashed palette, 5 indexed, 2 or 3 single match, 4 composed
    void* lease;
};
// Non-zero when a replacement for this draw was found and leased into `out`.
int gpu_hd_textures_acquire_gl_draw(int page, int clut_x, int clut_y, const HdUvBounds* bounds,
                                    uint32_t texture_window, int semi, GpuHdTextureImage* out);
void gpu_hd_textures_release_image(GpuHdTextureImage* image);
void gpu_hd_textures_note_applied(void);
// 0 for an insertion into the GL cache, 1 for an eviction.
void gpu_hd_textures_note_gl_cache(int evicted);
// Checks an installed pack folder for the game: non-zero when usable, else a
// reason in `message`; `info` receives a description. Both are NUL-terminated.
int gpu_hd_textures_validate_install(const char* folder, const char* game_id, char* info, uint32_t info_size,
                                     char* message, uint32_t message_size);
}
