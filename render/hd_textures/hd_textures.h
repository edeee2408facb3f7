// HD texture replacement: what the renderer switch reports to it.
#pragma once
#include <cstdint>

// HdUvBounds sits with the GPU core, which reports draws to it.
#include "runtime/gpu/core/gpu_backend.h"

extern "C" {
void gpu_hd_textures_set_vram(uint16_t* vram);
// Ends the session of HD textures a plug-in started; nothing when none.
void gpu_hd_textures_shutdown(void);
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

// The replacement's diagnostics; root and diagnostic stay valid for the session.
struct GpuHdTexturesDiag {
    const char* root;
    uint32_t active;
    uint32_t replacements;
    uint32_t dump;
    uint32_t format;
    uint64_t draw_queries;
    uint64_t matched_draws;
    uint64_t ready_draws;
    uint64_t applied_draws;
    uint64_t dumped_textures;
    uint64_t replacement_count;
    const char* diagnostic;
    uint64_t pending_dump_sources;
    uint64_t composition_hits;
    uint64_t composition_builds;
    uint64_t composition_pixels;
    uint64_t gl_uploads;
    uint64_t gl_evictions;
    uint64_t decoded_images;
    uint64_t decode_evictions;
    uint64_t decoded_bytes;
};
void gpu_hd_textures_get_diag(GpuHdTexturesDiag* out);
// 1 on success; 0 with the reason in message.
int gpu_hd_textures_configure(const char* directory, int replacements, int dump, char* message, int size);
int gpu_hd_textures_reload(char* message, int size);
void gpu_hd_textures_set_dump_enabled(int on);
// The uploads covering VRAM point (x, y) as text; their count (0 without a session).
int gpu_hd_textures_debug_uploads_at(int x, int y, char* text, int size);
}
