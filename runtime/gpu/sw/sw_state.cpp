// Software rasteriser: module state, setters, scale and the raster targets.
#include <cstdlib>
#include <cstring>

#include "runtime/gpu/sw/sw_internal.h"
#include "runtime/gpu/sw/sw_tex_span.h"

namespace Kelvane {

// Holds the rasteriser's drawing state in namespace globals that the setters fill, so a state call
// has to come before the draw it is meant for. vram_target and hr_target turn that state into
// surfaces to draw into, and the uv_bounds functions work out which texels a primitive may sample.
// The high-resolution surface is allocated and freed here, and the authority switch overrides
// filtering, precise positions and perspective. The backend table at the end hands these functions
// to the GPU core.
uint16_t* g_vram = nullptr;
int g_clip_x1 = 0, g_clip_y1 = 0, g_clip_x2 = 1023, g_clip_y2 = 511;
int g_semi_trans_enabled = 0, g_semi_trans_mode = 0;
int g_mask_set_bit = 0, g_mask_check_bit = 0;
int g_tw_mask_x = 0, g_tw_mask_y = 0, g_tw_off_x = 0, g_tw_off_y = 0;
// Modulation is a 5-bit value where 16 is neutral, because the textured store computes (channel *
// modulation) >> 4.
int g_mod_r = 16, g_mod_g = 16, g_mod_b = 16;
int g_raw_texture = 0;
// The effective filter and the requested one are kept apart, so a request survives while the
// authority holds the effective value at 0.
int g_texture_filter = 0, g_texture_filter_req = 0;
int g_scale = 1, g_hr_w = 1024, g_hr_h = 512;
uint16_t* g_hr = nullptr;
int g_faithful_authority = 0;
int g_precise_valid = 0;
int32_t g_precise_x16[3] = {0, 0, 0}, g_precise_y16[3] = {0, 0, 0};
int g_perspective_valid = 0;
float g_perspective_q[3] = {0.0f, 0.0f, 0.0f};
uint32_t g_perspective_triangles = 0;
// Order is low u, low v, high u, high v, as in the out arrays below; the default spans the whole
// page.
int g_uv_lim[4] = {0, 0, 255, 255};

// The target is a snapshot: a later change of draw area or VRAM pointer does not reach a target
// already built.
RasterTarget vram_target() {
    RasterTarget t;
    t.pixels = g_vram;
    t.width = k_vram_w;
    t.height = k_vram_h;
    t.scale = 1;
    t.clip_x1 = g_clip_x1;
    t.clip_y1 = g_clip_y1;
    t.clip_x2 = g_clip_x2;
    t.clip_y2 = g_clip_y2;
    return t;
}

// pixels is null at scale 1, since g_hr only exists at scale 2 and up.
RasterTarget hr_target() {
    const int s = g_scale;
    RasterTarget t;
    t.pixels = g_hr;
    t.width = g_hr_w;
    t.height = g_hr_h;
    t.scale = s;
    t.clip_x1 = s * g_clip_x1;
    t.clip_y1 = s * g_clip_y1;
    // The clip edge is inclusive, so it must move to the last sub-pixel: at scale 2 an edge of 10
    // covers 20 and 21 and becomes 21.
    t.clip_x2 = s * g_clip_x2 + s - 1;
    t.clip_y2 = s * g_clip_y2 + s - 1;
    return t;
}

// Scales a 16.16 coordinate and rounds to nearest, halves away from zero. 1.5 at scale 1 is 98304,
// plus 32768 is 131072, giving 2; -1.5 gives -2 through the mirrored branch. The product is 64-bit
// because scale times v16 can overflow 32 bits.
int precise_to_surface(int32_t v16, int s) {
    const int64_t p = (int64_t)s * (int64_t)v16;
    if (p >= 0) return (int)((p + 32768) >> 16);
    return (int)-((32768 - p) >> 16);
}

// Final step shared by both bound rules: a range that crosses a 256 boundary
// covers the whole page.
static void finish_bounds(int& lo, int& hi) {
    // The xor shows whether the ends differ above bit 7: 250 and 260 give 510, so the whole page
    // is taken, while 260 and 270 give 10 and become 4 to 14.
    if ((lo ^ hi) >= 256) {
        lo = 0;
        hi = 255;
    } else {
        lo &= 255;
        hi &= 255;
    }
}

// Answers a sign only when the value changes along a single axis; a diagonal or flat gradient
// gives 0, which leaves the range untrimmed.
static int gradient_direction(int64_t nx, int64_t ny) {
    if (nx == 0) return ny > 0 ? 1 : (ny < 0 ? -1 : 0);
    if (ny != 0) return 0;
    return nx > 0 ? 1 : -1;
}

// Drops the value found at the far (right or bottom) end: the high one when the coordinate grows,
// the low one when it shrinks. A range of one texel is never emptied.
static void trim_range(int& lo, int& hi, int g) {
    if (hi > lo && g > 0) hi--;
    if (hi > lo && g < 0) lo++;
}

// Starts from the smallest and largest vertex coordinates; a nonzero plain skips the trimming and
// keeps both ends.
void uv_bounds_triangle(const int* x, const int* y, const int* u, const int* v, int plain, int out[4]) {
    int umin = u[0], umax = u[0], vmin = v[0], vmax = v[0];
    for (int i = 1; i < 3; i++) {
        if (u[i] < umin) umin = u[i];
        if (u[i] > umax) umax = u[i];
        if (v[i] < vmin) vmin = v[i];
        if (v[i] > vmax) vmax = v[i];
    }
    if (!plain) {
        // a is twice the signed area, and nux / a and nuy / a are the slopes of u in x and y. For
        // (0,0), (16,0), (0,16) with u 0, 16, 0, a and nux are 256 and nuy is 0, so u runs 0 to 15
        // rather than 16.
        const int64_t a = (int64_t)(x[1] - x[0]) * (y[2] - y[0]) - (int64_t)(x[2] - x[0]) * (y[1] - y[0]);
        const int64_t nux = (int64_t)u[0] * (y[1] - y[2]) + (int64_t)u[1] * (y[2] - y[0]) + (int64_t)u[2] * (y[0] - y[1]);
        const int64_t nuy = (int64_t)u[0] * (x[2] - x[1]) + (int64_t)u[1] * (x[0] - x[2]) + (int64_t)u[2] * (x[1] - x[0]);
        const int64_t nvx = (int64_t)v[0] * (y[1] - y[2]) + (int64_t)v[1] * (y[2] - y[0]) + (int64_t)v[2] * (y[0] - y[1]);
        const int64_t nvy = (int64_t)v[0] * (x[2] - x[1]) + (int64_t)v[1] * (x[0] - x[2]) + (int64_t)v[2] * (x[1] - x[0]);
        int gu = gradient_direction(nux, nuy);
        int gv = gradient_direction(nvx, nvy);
        // A triangle without area has no gradient, so its full range stays.
        if (a == 0) {
            gu = 0;
            gv = 0;
        } else if (a < 0) {
            // Only signs matter, so instead of dividing by a negative area the directions are
            // flipped; winding then has no effect on the result.
            gu = -gu;
            gv = -gv;
        }
        trim_range(umin, umax, gu);
        trim_range(vmin, vmax, gv);
    }
    finish_bounds(umin, umax);
    finish_bounds(vmin, vmax);
    out[0] = umin;
    out[1] = vmin;
    out[2] = umax;
    out[3] = vmax;
}

// Treats ua and va as the start and ub and vb as an end that is not sampled. 0 to 16 gives 0 to
// 15, the mirrored 16 to 0 gives 1 to 16, and equal ends give one texel.
void uv_bounds_rect(int ua, int va, int ub, int vb, int out[4]) {
    int umax = ua > ub ? ua : ub;
    if (ub > ua) umax--;
    int umin = ua < ub ? ua : ub;
    if (ub < ua && umin < umax) umin++;
    int vmax = va > vb ? va : vb;
    if (vb > va) vmax--;
    int vmin = va < vb ? va : vb;
    if (vb < va && vmin < vmax) vmin++;
    // Must follow the trimming: 240 to 256 has become 240 to 255 and stays narrow, where an
    // untrimmed 256 would widen it to the whole page.
    finish_bounds(umin, umax);
    finish_bounds(vmin, vmax);
    out[0] = umin;
    out[1] = vmin;
    out[2] = umax;
    out[3] = vmax;
}

}  // namespace Kelvane

using namespace Kelvane;

static int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The drawing state every GPU reset gives back; scale, surface, authority and
// the one-triangle values are left alone.
static void reset_draw_state(uint16_t* vram) {
    g_vram = vram;
    g_clip_x1 = 0;
    g_clip_y1 = 0;
    g_clip_x2 = 1023;
    g_clip_y2 = 511;
    g_semi_trans_enabled = 0;
    g_semi_trans_mode = 0;
    g_mask_set_bit = 0;
    g_mask_check_bit = 0;
    g_tw_mask_x = g_tw_mask_y = g_tw_off_x = g_tw_off_y = 0;
    g_mod_r = g_mod_g = g_mod_b = 16;
    g_raw_texture = 0;
    g_texture_filter = 0;
    g_texture_filter_req = 0;
}

// The VRAM pointer is borrowed and not freed by this module, unlike g_hr.
extern "C" void sw_renderer_init(uint16_t* vram) { reset_draw_state(vram); }

extern "C" void sw_power_on_reset(void) {
    reset_draw_state(nullptr);
    sw_wide_power_on_reset();
    std::free(g_hr);
    // Cleared so that a later scale change or reset cannot free the same block twice.
    g_hr = nullptr;
    g_scale = 1;
    g_hr_w = 1024;
    g_hr_h = 512;
    g_faithful_authority = 0;
    g_precise_valid = 0;
    std::memset(g_precise_x16, 0, sizeof g_precise_x16);
    std::memset(g_precise_y16, 0, sizeof g_precise_y16);
    g_perspective_valid = 0;
    std::memset(g_perspective_q, 0, sizeof g_perspective_q);
    g_perspective_triangles = 0;
    g_uv_lim[0] = g_uv_lim[1] = 0;
    g_uv_lim[2] = g_uv_lim[3] = 255;
    g_sw_textured_reference = false;
}

// Swaps the pointer only; unlike init, clip, blending and mask settings survive.
extern "C" void sw_renderer_rebind_vram(uint16_t* vram) { g_vram = vram; }

// Drops the old surface on every call, even for an unchanged scale, so pointers from
// sw_renderer_hr_pixels go stale. Requests are clamped: 0 becomes 1 and 7 becomes 4.
extern "C" void sw_renderer_set_scale(int s) {
    wide_free_all();
    std::free(g_hr);
    g_hr = nullptr;
    const int scale = s < 2 ? 1 : (s > 4 ? 4 : s);
    g_scale = scale;
    if (scale >= 2) {
        // Scale 4 needs 4096 x 2048 pixels, 16 MiB. The surface starts zeroed; VRAM contents are
        // not copied into it here.
        const size_t n = (size_t)1024 * scale * 512 * scale;
        g_hr = (uint16_t*)std::calloc(n, sizeof(uint16_t));
        if (g_hr) {
            g_hr_w = 1024 * scale;
            g_hr_h = 512 * scale;
            return;
        }
        // A failed allocation falls back to scale 1, so a scale of 2 or more implies that g_hr
        // exists. Callers should read the scale back.
        g_scale = 1;
    }
    g_hr_w = 1024;
    g_hr_h = 512;
}

extern "C" int sw_renderer_scale(void) { return g_scale; }

extern "C" void sw_renderer_hr_size(int* width, int* height) {
    if (width) *width = g_hr_w;
    if (height) *height = g_hr_h;
}

extern "C" const uint16_t* sw_renderer_hr_pixels(void) { return g_hr; }

extern "C" void sw_set_texture_filter(int mode) {
    g_texture_filter_req = mode != 0;
    g_texture_filter = g_faithful_authority ? 0 : g_texture_filter_req;
}

extern "C" int sw_texture_filter(void) { return g_texture_filter; }

extern "C" void sw_set_semi_transparency(int enabled, int mode) {
    g_semi_trans_enabled = enabled;
    g_semi_trans_mode = mode & 3;
}

extern "C" void sw_set_mask_bits(int set_mask, int check_mask) {
    g_mask_set_bit = set_mask;
    g_mask_check_bit = check_mask;
}

// Four 5-bit fields, lowest first: mask x, mask y, offset x, offset y. They stay in units of 8
// texels until sw_texture_setup multiplies them; higher bits are ignored.
extern "C" void sw_set_texture_window(uint32_t word) {
    g_tw_mask_x = (int)(word & 31);
    g_tw_mask_y = (int)((word >> 5) & 31);
    g_tw_off_x = (int)((word >> 10) & 31);
    g_tw_off_y = (int)((word >> 15) & 31);
}

// An input of 128 becomes the neutral 16, and 255 becomes 31, just under double brightness.
extern "C" void sw_set_color_modulation(int r, int g, int b, int raw_texture) {
    // Only 5 bits per channel are kept, as the texels themselves have.
    g_mod_r = (r >> 3) & 31;
    g_mod_g = (g >> 3) & 31;
    g_mod_b = (b >> 3) & 31;
    g_raw_texture = raw_texture;
}

extern "C" void sw_set_precise_triangle(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                                        int32_t y2) {
    g_precise_x16[0] = x0;
    g_precise_y16[0] = y0;
    g_precise_x16[1] = x1;
    g_precise_y16[1] = y1;
    g_precise_x16[2] = x2;
    g_precise_y16[2] = y2;
    // The coordinates are stored either way; only this flag tells whether they may be used.
    g_precise_valid = valid && !g_faithful_authority;
}

extern "C" void sw_set_perspective_triangle(int valid, float q0, float q1, float q2) {
    g_perspective_q[0] = q0;
    g_perspective_q[1] = q1;
    g_perspective_q[2] = q2;
    // One zero, negative or NaN q rejects the whole triangle.
    const bool positive = q0 > 0.0f && q1 > 0.0f && q2 > 0.0f;
    g_perspective_valid = valid && positive && !g_faithful_authority;
    // Counts under the authority too, although the triangle is then not marked valid for drawing.
    if (valid && positive) g_perspective_triangles++;
}

// Each edge is clamped on its own and the order is not checked; with x2 below x1 no pixel passes
// the inclusive clip test.
extern "C" void sw_set_draw_area(int x1, int y1, int x2, int y2) {
    g_clip_x1 = clamp_int(x1, 0, 1023);
    g_clip_y1 = clamp_int(y1, 0, 511);
    g_clip_x2 = clamp_int(x2, 0, 1023);
    g_clip_y2 = clamp_int(y2, 0, 511);
}

extern "C" void sw_get_draw_area(int* x1, int* y1, int* x2, int* y2) {
    if (x1) *x1 = g_clip_x1;
    if (y1) *y1 = g_clip_y1;
    if (x2) *x2 = g_clip_x2;
    if (y2) *y2 = g_clip_y2;
}

// The GPU core applies the offset before calling.
extern "C" void sw_set_draw_offset(int, int) {}

// Switching off brings back the requested filter, but the precise and perspective flags stay
// cleared until their setters run again.
extern "C" void sw_set_faithful_authority(int on) {
    if (on) {
        g_faithful_authority = 1;
        g_texture_filter = 0;
        g_precise_valid = 0;
        g_perspective_valid = 0;
    } else {
        g_faithful_authority = 0;
        g_texture_filter = g_texture_filter_req;
    }
}

extern "C" int sw_faithful_authority(void) { return g_faithful_authority; }

extern "C" uint32_t sw_perspective_triangle_count(void) { return g_perspective_triangles; }

// Dithering, depth, HD notes and upload bracketing are not part of this
// backend; the switch treats the empty slots as absent.
extern "C" const GpuBackend SW_BACKEND = {
    "software",
    sw_renderer_init,
    sw_renderer_set_scale,
    sw_renderer_scale,
    sw_set_texture_filter,
    sw_texture_filter,
    sw_set_semi_transparency,
    sw_set_mask_bits,
    sw_set_texture_window,
    sw_set_color_modulation,
    sw_set_precise_triangle,
    sw_set_perspective_triangle,
    nullptr,  // set_dither
    sw_fill_rect,
    sw_copy_rect,
    sw_draw_flat_triangle,
    sw_draw_gouraud_triangle,
    sw_draw_textured_triangle,
    sw_draw_shaded_textured_triangle,
    sw_draw_flat_rect,
    sw_draw_textured_rect,
    sw_draw_textured_rect_scaled,
    sw_draw_line,
    sw_draw_shaded_line,
    sw_render_display,
    sw_render_display_hires,
    sw_vram_write,
    sw_vram_read,
    sw_vram_transfer_in,
    sw_vram_transfer_out,
    sw_set_draw_area,
    sw_get_draw_area,
    sw_set_draw_offset,
    sw_wide_configure,
    sw_wide_set_view,
    sw_wide_set_target,
    sw_wide_disable_target,
    sw_wide_clear,
    sw_wide_clear_margins,
    sw_render_wide_display,
    sw_wide_dump_full,
    nullptr,  // set_depth_triangle
    nullptr,  // hd_texture_note
    nullptr,  // vram_upload_open
    sw_wide_feedback_rect,
};
