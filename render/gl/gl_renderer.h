// OpenGL renderer services the GPU core reaches through the entries
// gl_renderer_register_backend hands it.
#pragma once
#include <cstdint>

#include "runtime/gpu/core/gpu_backend.h"

extern "C" {
// Hands the GPU core these services and HD texture replacement's entry points;
// every program that may draw with OpenGL calls it at start-up.
void gl_renderer_register_backend(void);
// Hands the render passes the renderer's side of them (gl_renderer_register_backend does).
void gl_pass_register(void);
// The OpenGL table, or null when no GL context is available.
const GpuBackend* gl_backend_get(void);
int gl_renderer_texture_banks_supported(void);
int gl_renderer_select_texture_bank(uint32_t bank);
int gl_renderer_select_texture_bank_live_clut(uint32_t bank);
void gl_renderer_note_wide_triangle_recovery(int flag);
int gl_renderer_pgxp_render_wanted(void);
// Nonzero while the post effects read the 3D mask (bloom, or a chain using it).
int gl_renderer_post_mask_wanted(void);
int gl_renderer_frame_generation(void);
// Frame-generation sources of the next triangle: keys, view-space X, Y, Z per
// vertex, projection distances, vertex x and y.
void gl_renderer_fg_source(const uint32_t* keys, const int32_t* view, const int32_t* dist, const int32_t* vx,
                           const int32_t* vy);
}
