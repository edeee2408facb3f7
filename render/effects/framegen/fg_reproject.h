// Depth reprojection: a real frame's pixels warped to a generated instant by
// a per-pixel image of depth, pixel class and camera view, built from the
// frame's captured primitives. Render thread only, with the context current.
#pragma once
#include <cstdint>

#include "render/effects/framegen/fg_capture.h"
#include "render/gl/gl_entry.h"

// Pixel classes of the depth image.
enum : int {
    k_rp_flat = 0,     // copied from the current source
    k_rp_geometry = 1, // warped with its view
    k_rp_large = 2,    // left as pre-filled
    k_rp_moving = 3,   // from the other real frame when allowed
    k_rp_backdrop = 4, // warped, far away
};
constexpr int k_rp_vertex_floats = 5;  // x, y, inverse depth, class, view

// What one reprojection knows of the source frame's views.
struct RpViews {
    float view[16];  // per view: offset x, offset y, H, valid
    double max_area; // largest fitted view rect
    float wide_off;
    float pz;        // depth ratio of recorded depths
};

// The views of the fit that are too small to warp.
bool rp_minor_view(int view, double max_area);
double rp_max_view_area(void);
// u_view entries from the camera-placed vertices of `frame`.
void rp_view_params(const FgFrameSlot* frame, float view[16]);

// Lists (vertex counts in and out): 0 when the list cannot grow.
int rp_push_quad(uint32_t* count, float x0, float y0, float x1, float y1);
int rp_source_list(const FgFrameSlot* src, const FgFrameSlot* other, const RpViews* v, uint32_t* count);
int rp_older_list(const FgFrameSlot* source, const FgFrameSlot* other, float wide_off, double max_area,
                  uint32_t* count);
float rp_pz_scale(const FgFrameSlot* slot);
// The other frame's depth image (zw by zh) from the source frame's placements.
int rp_build_older(const FgFrameSlot* source, const FgFrameSlot* other, float wide_off, int zw, int zh,
                   double max_area);
// Draws `count` list vertices into a depth image of w by h.
void rp_draw_list(GLuint fbo, int w, int h, uint32_t count);
// A depth image (RGBA32F colour, depth-stencil) of w by h; 0 and nothing left
// when it cannot be made complete.
int rp_depth_image(int w, int h, GLuint* tex, GLuint* rb, GLuint* fbo);
int rp_float_cmp(const void* a, const void* b);
int rp_vm_cmp(const void* a, const void* b);

int rp_resources(void);
int fg_reproject(const FgFrameSlot* frame, const FgFrameSlot* other, double t, GLuint dst_fbo, int x0, int y0, int w,
                 int h, float wide_off, int S);
// The newer real frame's scene at the real present, for the next reprojection.
void rp_last_scene_capture(int newer);
void rp_free(void);
// The lists' buffers (the triangle list, marks and depth-ratio scratch).
void rp_lists_free(void);
// Buffers freed and names forgotten (deleted when a context is current).
void rp_power_on_reset(void);
// PSX_RP_DEBUG and PSX_RP_NOPREV as the programs saw them when built.
int rp_debug_mode(void);
int rp_no_prev(void);
// Test hook: the warp program's fragment stage does not compile while set.
void rp_break_program_for_test(int on);
