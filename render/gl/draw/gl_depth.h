// Depth of precise triangles: the options, the lazy depth clear with its
// reasons, seam expansion and the triangle log.
#pragma once
#include <cstdint>
#include <cstdio>

// Why the next depth-tested triangle clears the depth buffer first.
enum : int {
    k_depth_reason_option = 0,
    k_depth_reason_draw_area = 1,
    k_depth_reason_fill = 2,
    k_depth_reason_rise = 3,
    k_depth_reason_present = 4,
};

extern int g_pgxp_depth, g_pgxp_cpersp, g_pgxp_seam;
extern float g_pgxp_depth_threshold;
extern int g_pgxp_render_wanted;
extern int g_depth_need_clear, g_depth_need_reason, g_depth_used;
extern float g_depth_last_avg;
extern uint64_t g_depth_tris, g_depth_clears, g_depth_clear_reason[5], g_seam_tris;

// Whether a triangle is depth-tested: opaque, depth on, precise positions and
// depths announced, and its nearest depth at least the near limit.
int gl_depth_triangle_tested(int opaque, int precise_positions, int precise_depths, const float* z);
// Marks the depth buffer invalid. The option switch always does; the other
// reasons only while depth is in use.
void depth_invalidate(int reason);
// Before a depth-tested triangle joins its batch; 1 when it cleared.
int depth_before_tri(const float* z);
// GL state around a batch: mode 1 tests against the stored depth with the
// colour pass pulled nearer by the tolerance, then writes the exact depth in
// a second, colour-less pass of the same `count` vertices.
// Mode 2 writes the far plane over whatever the draw covers, colour untouched.
void depth_apply_ex(int mode, unsigned program);
void depth_restore_ex(int mode, unsigned program, int textured, unsigned primitive, int first, int count);
// Seam width in native pixels for the mode at the output scale (0: none).
float seam_width(int mode, int out_scale);
// Widens the triangle by `width` along its mitred edge normals; `bary` gets
// three barycentric coordinates per moved vertex with respect to the
// unexpanded triangle. 1 when expanded (the positions are replaced).
int seam_expand(float* xs, float* ys, float width, float bary[9]);
// Re-interpolates `count` floats at `offset` of three vertices `stride`
// floats apart, weighted (perspective) when `weights` is given.
void seam_attr(const float bary[9], float* first, int stride, int offset, int count, const float* weights);
// New depths of the moved vertices: 1 / sum(b / z), clamped to 1..65535, or
// 2^31 when the unexpanded triangle had a depth above 65535.
void seam_depths(const float bary[9], float* z);

// The triangle log named by PSX_PGXP_TRI_LOG, open only while the file of
// that name with ".on" appended exists; null when off.
std::FILE* pgxp_tri_log(void);
// kind 'T' textured or 'G' untextured; zs null without precise depths.
void pgxp_tri_log_tri(char kind, int depth_tested, int semi, const float* xs, const float* ys, const float* zs);

extern "C" {
int gl_renderer_set_pgxp_depth(int on);
int gl_renderer_get_pgxp_depth(void);
void gl_renderer_set_pgxp_color_perspective(int on);
int gl_renderer_get_pgxp_color_perspective(void);
void gl_renderer_set_pgxp_seam(int mode);
int gl_renderer_get_pgxp_seam(void);
void gl_renderer_set_pgxp_depth_threshold(float threshold);
void gl_renderer_pgxp_depth_clear_reasons(uint64_t out[5]);
void gl_renderer_pgxp_render_stats(uint64_t* tris, uint64_t* clears, uint64_t* seams);
// Depth state, statistics and the open log back to power-on (the options stay).
void gl_depth_power_on_reset(void);
}
