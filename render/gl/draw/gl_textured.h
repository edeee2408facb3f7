// Textured primitives into the textured batch.
#pragma once
#include "render/hd_textures/hd_textures.h"
#include <cstdint>

// Sampling bounds of a triangle: per axis the range of the coordinates,
// narrowed by one texel on the side the coordinate runs toward when it
// changes along one screen axis only; `sign` gets that direction per axis
// (0 when both or neither gradient is non-zero, or the triangle is flat).
void gl_tex_bounds_triangle(const int* x, const int* y, const int* u, const int* v, int bounds[4], int sign[2]);
// Bounds of a rectangle from its corner coordinates.
void gl_tex_bounds_rect(int u0, int v0, int u1, int v1, int bounds[4]);

// colours: r, g, b of each vertex (0..1). limits: caller's bounds or null.
void gpu_textured_triangle(const int* xs, const int* ys, const int* us, const int* vs, const float* colours, int page,
                           int clut_x, int clut_y, int raw, int semi, const int* limits);
void gpu_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x, int clut_y, int page,
                       int semi);

// Sutherland-Hodgman clipping of a homogeneous triangle (x, y, w, u, v, r, g,
// b per vertex) against w >= 1, x >= left w, x <= right w, y >= top w and
// y <= bottom w, in that order. Answers the vertex count (0 or 3..8).
int gl_clip_projected(const double in[3][8], double left, double right, double top, double bottom, double out[9][8]);

extern "C" {
// Test hook until the HD texture session exists: every textured primitive
// samples `texture` (unit 2) in HD mode `mode` with the replacement covering
// extent texels from origin; texture 0 turns it off.
void gl_renderer_hd_source_for_test(uint32_t texture, float origin_u, float origin_v, float extent_u, float extent_v,
                                    int mode);
// Test hook: the HD texture session's acquire and release as the textured
// path calls them (null: the session's own).
typedef int (*GlHdAcquireFn)(int page, int clut_x, int clut_y, const HdUvBounds* bounds, uint32_t texture_window,
                             int semi, GpuHdTextureImage* out);
typedef void (*GlHdReleaseFn)(GpuHdTextureImage* image);
void gl_renderer_hd_session_for_test(GlHdAcquireFn acquire, GlHdReleaseFn release);
// Clips and draws a triangle given in homogeneous coordinates as a fan.
int gl_renderer_draw_projected_triangle(const double* vertices, int page, int clut_x, int clut_y, int raw, int semi,
                                        int perspective);
}
