// The OpenGL backend table and the state its operations keep.
#pragma once
#include <cstdint>

#include "runtime/gpu/core/gpu_backend.h"

// What the operations keep between primitives; reset with = {} from the
// power-on list.
struct GlPrimState {
    int modulate_r = 128, modulate_g = 128, modulate_b = 128;  // modulation colour (bytes)
    int modulate_raw = 0;
    int offset_x = 0, offset_y = 0;  // the drawing offset
    int texture_filter = 0;
};
extern GlPrimState g_gl_prim;
// One-shot announcements for the next triangle: precise screen coordinates,
// perspective q, depth and projected texture coordinates, each with its flag.
struct GlTriangleNotes {
    int xy_valid = 0;
    float x[3] = {}, y[3] = {};
    int q_valid = 0;
    float q[3] = {};
    int z_valid = 0;
    float z[3] = {};
    int uv_valid = 0;
    float u[3] = {}, v[3] = {};
};
extern GlTriangleNotes g_gl_triangle;

extern "C" {
extern const GpuBackend GL_BACKEND;
// Draw state, batches and announcements back to power-on.
void gl_prims_power_on_reset(void);
}
