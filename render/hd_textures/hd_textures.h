// HD texture replacement: the session that owns the active texture pack, the
// front door for every VRAM change the renderers report, and the answer for
// each textured draw.
#pragma once
#include <cstdint>

// HdUvBounds sits with the GPU core, which reports draws to it.
#include "runtime/gpu/core/gpu_backend.h"

extern "C" {
// The renderer's VRAM (1024 x 512 words): set at renderer start (tracking is
// reset), bound again whenever the GL renderer switches its VRAM copy.
void gpu_hd_textures_set_vram(uint16_t* vram);
void gpu_hd_textures_bind_vram(uint16_t* vram);
// 0 without a session; 1 with replacements on, else the dump switch. VRAM
// changes are reported only while this is nonzero.
int gpu_hd_textures_active(void);
int gpu_hd_textures_replacements_enabled(void);
int gpu_hd_textures_dump_enabled(void);
// Draws replayed by frame generation are kept away from the dumps.
void gpu_hd_textures_suppress_dumps(int flag);
void gpu_hd_textures_invalidate(int x, int y, int w, int h);
void gpu_hd_textures_begin_upload(int x, int y, int w, int h);
void gpu_hd_textures_track_upload(int x, int y, int w, int h);
void gpu_hd_textures_begin_copy(int sx, int sy, int dx, int dy, int w, int h);
void gpu_hd_textures_end_copy(void);
// After a save-state load: re-tracks the uploads the Hashes.ini pack had a
// replacement for from the loaded VRAM. Answers gpu_hd_textures_active() != 0.
int gpu_hd_textures_restage(void);
// Forgets all VRAM tracking and every cached composition.
void gpu_hd_textures_reset_tracking(void);
// The dump path only: draws of renderers that take no replacement.
void gpu_hd_textures_observe_draw(int texpage, int clut_x, int clut_y, const HdUvBounds* bounds,
                                  uint32_t texture_window, int semi);

// A replacement image leased to a textured draw; zeroed before every
// acquisition and on release.
struct GpuHdTextureImage {
    const uint8_t* pixels;  // RGBA8, top row first; null when the GL cache holds the texture
    int32_t width, height;
    int32_t stride;  // bytes per row, width x 4
    uint64_t key;         // first half of the GL cache key
    uint64_t generation;  // second half: the session it came from
    int32_t u_origin, v_origin;  // draw texel of the image's top-left corner
    int32_t u_extent, v_extent;  // texel columns and rows the image covers
    int32_t kind;  // 1 Hashes.ini by palette hash, 5 by index key, 2 one part, 3 one semi-transparent part, 4 composed
    void* lease;
};
// 1 when a replacement for this draw was found and leased into `out`, else 0
// with `out` zeroed. The UV rectangle is inclusive; the texture window packs
// mask x, mask y, offset x, offset y in 5 bits each. Never waits for a decode:
// the draw keeps its VRAM texture until the image is ready. The GL entry
// leaves `pixels` null for a single part the GL cache already holds.
int gpu_hd_textures_acquire_gl_draw(int page, int clut_x, int clut_y, const HdUvBounds* bounds,
                                    uint32_t texture_window, int semi, GpuHdTextureImage* out);
int gpu_hd_textures_acquire_draw(int page, int clut_x, int clut_y, const HdUvBounds* bounds,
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
// Opens a session on `directory` (replacing the old one in one step), or with
// no directory and both switches off removes it. 1 on success; 0 with the
// reason in message, the old session then staying installed and in use.
int gpu_hd_textures_configure(const char* directory, int replacements, int dump, char* message, int size);
// Configure again with the session's own folder and switches.
int gpu_hd_textures_reload(char* message, int size);
// GL HD texture mode off, its cache cleared, the session gone.
void gpu_hd_textures_shutdown(void);
void gpu_hd_textures_set_dump_enabled(int on);
// The uploads covering VRAM point (x, y) as text; their count (0 without a session).
int gpu_hd_textures_debug_uploads_at(int x, int y, char* text, int size);

// Session, VRAM pointer and dump suppression back to power-on (host session).
void gpu_hd_textures_power_on_reset(void);
}
