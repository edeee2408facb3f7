// The OpenGL backend table and the state its operations keep.
#pragma once
#include <cstdint>

#include "runtime/gpu/core/gpu_backend.h"

// Modulation colour (bytes), drawing offset and texture filter.
extern int g_modulate_r, g_modulate_g, g_modulate_b, g_mod_raw;
extern int g_off_x, g_off_y;
extern int g_tex_filter;
// One-shot announcements for the next triangle.
extern int g_pc_valid;
extern float g_pc_x[3], g_pc_y[3];
extern int g_pq_valid;
extern float g_pq[3];
extern int g_pz_valid;
extern float g_pz[3];
extern int g_projected_uv_valid;
extern float g_projected_u[3], g_projected_v[3];

extern "C" {
extern const GpuBackend GL_BACKEND;
// Draw state, batches and announcements back to power-on.
void gl_prims_power_on_reset(void);
}
