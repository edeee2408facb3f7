// The OpenGL backend table and the state its operations keep.
#pragma once
#include <cstdint>

#include "runtime/gpu/core/gpu_backend.h"

// Modulation colour (bytes), drawing offset and texture filter.
extern int s_mod_r, s_mod_g, s_mod_b, s_mod_raw;
extern int s_off_x, s_off_y;
extern int s_tex_filter;
// One-shot announcements for the next triangle.
extern int s_pc_valid;
extern float s_pc_x[3], s_pc_y[3];
extern int s_pq_valid;
extern float s_pq[3];
extern int s_pz_valid;
extern float s_pz[3];
extern int s_projected_uv_valid;
extern float s_projected_u[3], s_projected_v[3];

extern "C" {
extern const GpuBackend GL_BACKEND;
// Draw state, batches and announcements back to power-on.
void gl_prims_power_on_reset(void);
}
