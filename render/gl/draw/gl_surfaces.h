// Presentation surfaces of the OpenGL renderer: the high-resolution VRAM
// surface, native-widescreen surfaces, high-resolution window tiles, the 4:3
// centre copy into a wide surface and the small blits of render passes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render/gl/draw/gl_coherence.h"
#include "render/gl/gl_entry.h"

constexpr int k_wide_slots = 4;
constexpr int k_hiw_max_tiles = 4;
constexpr int k_hiw_align = 64;

// One high-resolution window: VRAM columns x0..x1-1 at the output scale.
struct HiwTile {
    int32_t x0, x1;
    uint32_t tex, fbo, rb;
};

struct GlPresentSurfaces {
    // Native-widescreen surfaces: s x wide_w by s x 512 texels each.
    GLuint wide_fbo[k_wide_slots], wide_tex[k_wide_slots], wide_rb[k_wide_slots];
    int wide_base[k_wide_slots], wide_as[k_wide_slots];
    uint64_t wide_fbo_creates;
    // Stencil-stale rectangle per slot in wide-surface units; empty when x1 <= x0 or y1 <= y0.
    int stale_x0[k_wide_slots], stale_y0[k_wide_slots], stale_x1[k_wide_slots], stale_y1[k_wide_slots];
    // Wide width and 4:3 margin in VRAM units.
    int wide_w, wide_off;
    // The 4:3 centre of a wide present is copied from VRAM (fast wide mode).
    int wide_fast;
    // High-resolution window tiles.
    int hiw_count;
    HiwTile hiw_tiles[k_hiw_max_tiles];
    uint64_t hiw_grows;
    int hiw_refused_logged;
    int hiw_last_x0, hiw_last_x1;
    // Bytes the renderer may spend on surfaces; 0 is no budget.
    uint64_t vram_budget;
    GLenum last_fbo_status;
    // Render-pass rectangle (VRAM units).
    int pass_x, pass_y, pass_w, pass_h;
};
extern GlPresentSurfaces g_gl_present_surfaces;

// 1 on success; 0 with all three names zeroed.
int hr_alloc_surface(int scale, GLuint* tex, GLuint* rb, GLuint* fbo);
int wide_alloc_surface(int scale, GLuint* tex, GLuint* rb, GLuint* fbo);
// The tile covering columns x0..x1-1, made or merged as needed; null when
// windows are off or no tile can be made (that display presents at 1x).
HiwTile* hiw_ensure(int x0, int x1);
HiwTile* hiw_alloc_tile(int x0, int x1, unsigned replace_mask);
// Window-tile share of the mask-stencil rebuild: the columns of `stale`
// (inclusive VRAM rectangle) in every tile that holds them.
void hiw_rebuild_stencils(const GlRect& stale);
void wide_blit_center(GLuint wide_fbo, int x);
// Wide surfaces get their 4:3 part from the target before they are read:
// the fast path, without a local viewport, view or full background composite.
bool wide_centre_from_target(void);
GLuint pass_wide_fbo_for(int x);
void pass_blit(GLuint src_fbo, GLuint dst_fbo, int sx, int sy, int dx, int dy, int w, int h, GLbitfield mask);
// The pass rectangle of the high-resolution surface (RGBA) and of raw VRAM
// (16-bit) into growable buffers; 1 when both were read.
int pass_verify_read(uint8_t** rgba, size_t* rgba_cap, uint16_t** raw, size_t* raw_cap);

// Names forgotten when the context goes (the context takes the objects along).
void gl_surfaces_forget(void);

extern "C" {
// Counters and one-time messages back to power-on; surfaces stay with the context.
void gl_surfaces_power_on_reset(void);
}
