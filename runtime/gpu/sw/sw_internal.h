// Shared state and per-pixel helpers of the software rasteriser. Only the
// sw_*.cpp files include this; everyone else uses sw_renderer.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/sw/sw_renderer.h"

namespace Kelvane {

// Module state. Lives in sw_state.cpp.
extern uint16_t* g_vram;
extern int g_clip_x1, g_clip_y1, g_clip_x2, g_clip_y2;
extern int g_semi_trans_enabled, g_semi_trans_mode;
extern int g_mask_set_bit, g_mask_check_bit;
extern int g_tw_mask_x, g_tw_mask_y, g_tw_off_x, g_tw_off_y;
extern int g_mod_r, g_mod_g, g_mod_b;
extern int g_raw_texture;
extern int g_texture_filter, g_texture_filter_req;
extern int g_scale, g_hr_w, g_hr_h;
extern uint16_t* g_hr;
extern int g_faithful_authority;
extern int g_precise_valid;
extern int32_t g_precise_x16[3], g_precise_y16[3];
extern int g_perspective_valid;
extern float g_perspective_q[3];
extern uint32_t g_perspective_triangles;
extern int g_uv_lim[4];  // u_min, v_min, u_max, v_max

constexpr int k_vram_w = 1024;
constexpr int k_vram_h = 512;

// Target builders. The VRAM target always exists; the high-resolution one only
// while g_hr is allocated (has_hr_target()).
RasterTarget vram_target();
inline bool has_hr_target() { return g_hr != nullptr && g_scale > 1; }
RasterTarget hr_target();

// Wide surfaces (sw_wide.cpp). A wide target exists while a surface is the
// current target; the mapping puts VRAM column `g_wide_cur_base` at the margin.
extern int g_wide_w, g_wide_off;
extern uint16_t* g_wide_cur;
extern int g_wide_cur_base;
inline bool has_wide_target() { return g_wide_cur != nullptr && g_wide_w > 0; }
RasterTarget wide_target();
// 1x VRAM x to wide-surface x at scale 1 (multiply by the scale for the surface).
int wide_x_1x(int x);
// Wide-surface vertices of a triangle: precise when set, else the integer
// ones, with the backdrop stretch when it applies to integer vertices.
void wide_vertices(const int* x, const int* y, int* wx, int* wy);
// Backdrop stretch of the primitive being drawn, and one stretched 1x x.
bool wide_stretch_applies();
int wide_stretch_x(int x);
// The s x s block of a line point on the wide target.
void wide_put_block_opaque(int x, int y, uint16_t colour);
// All four surfaces freed, keys free, no current target.
void wide_free_all();

// 32-bit 0xAARRGGBB of a 15-bit pixel.
inline uint32_t expand5(uint32_t c) { return (c << 3) | (c >> 2); }
inline uint32_t to_argb(uint16_t p) {
    return 0xFF000000u | (expand5(p & 31) << 16) | (expand5((p >> 5) & 31) << 8) | expand5((p >> 10) & 31);
}

// Scaled coordinate of a 16.16 precise vertex, halves away from zero.
int precise_to_surface(int32_t v16, int s);

// Texture bounds for bilinear clamping (triangle and rectangle rules).
void uv_bounds_triangle(const int* x, const int* y, const int* u, const int* v, int plain, int out[4]);
void uv_bounds_rect(int ua, int va, int ub, int vb, int out[4]);

inline void mark_vram_row(const RasterTarget& t, int y) {
    if (t.pixels == g_vram && g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(y);
}

inline bool target_has(const RasterTarget& t, int x, int y) {
    return x >= 0 && y >= 0 && x < t.width && y < t.height && x >= t.clip_x1 && x <= t.clip_x2 &&
           y >= t.clip_y1 && y <= t.clip_y2;
}

// Semi-transparency, per 5-bit channel; bit 15 of the result is 0.
inline uint16_t blend_pixels(uint32_t back, uint32_t front, int mode) {
    const int br = back & 31, bg = (back >> 5) & 31, bb = (back >> 10) & 31;
    const int fr = front & 31, fg = (front >> 5) & 31, fb = (front >> 10) & 31;
    int r, g, b;
    switch (mode) {
        case 0:
            r = (br + fr) >> 1; g = (bg + fg) >> 1; b = (bb + fb) >> 1;
            break;
        case 1:
            r = br + fr; g = bg + fg; b = bb + fb;
            if (r > 31) r = 31;
            if (g > 31) g = 31;
            if (b > 31) b = 31;
            break;
        case 2:
            r = br - fr; g = bg - fg; b = bb - fb;
            if (r < 0) r = 0;
            if (g < 0) g = 0;
            if (b < 0) b = 0;
            break;
        case 3:
            r = br + (fr >> 2); g = bg + (fg >> 2); b = bb + (fb >> 2);
            if (r > 31) r = 31;
            if (g > 31) g = 31;
            if (b > 31) b = 31;
            break;
        default:
            return (uint16_t)(front & 0x7FFF);
    }
    return (uint16_t)(r | (g << 5) | (b << 10));
}

// Texture page fields of the 9-bit attribute.
inline int texpage_depth(int texpage) { return (texpage >> 7) & 3; }

// Texture window remap of coordinates already reduced to 0..255.
inline int tw_u(int u) {
    return (u & ~(g_tw_mask_x * 8)) | ((g_tw_off_x & g_tw_mask_x) * 8);
}
inline int tw_v(int v) {
    return (v & ~(g_tw_mask_y * 8)) | ((g_tw_off_y & g_tw_mask_y) * 8);
}

// Page-resolved texture source for one primitive, so the inner loops do not
// decode the attribute per texel.
struct SwTexSource {
    const uint16_t* vram;
    uint32_t ybase;  // 0 or 256
    uint32_t xbase;  // page x in pixels
    uint32_t clut;   // index of the CLUT row start in VRAM
    uint32_t clut_x;
    int depth;       // 0 4-bit, 1 8-bit, 2 15-bit
    bool window;     // a texture window mask is set
};

inline SwTexSource tex_source(int texpage, int clut_x, int clut_y) {
    SwTexSource s;
    s.vram = g_vram;
    s.ybase = (uint32_t)(texpage & 0x10) * 16u;
    s.xbase = (uint32_t)(texpage & 0xF) * 64u;
    s.clut = ((uint32_t)clut_y * 1024u) & 0x7FC00u;
    s.clut_x = (uint32_t)clut_x;
    const int d = texpage_depth(texpage);
    s.depth = d >= 2 ? 2 : d;
    s.window = g_tw_mask_x != 0 || g_tw_mask_y != 0;
    return s;
}

// One texel at (u, v) in 0..255, window applied.
inline uint16_t tex_fetch(const SwTexSource& s, int u, int v) {
    if (s.window) {
        u = tw_u(u);
        v = tw_v(v);
    }
    const uint32_t row = ((s.ybase + (uint32_t)v) * 1024u) & 0x7FC00u;
    switch (s.depth) {
        case 0: {
            const uint16_t w = s.vram[row | ((s.xbase + (uint32_t)u / 4u) & 1023u)];
            const uint32_t idx = (w >> (((uint32_t)u & 3u) * 4u)) & 15u;
            return s.vram[s.clut | ((s.clut_x + idx) & 1023u)];
        }
        case 1: {
            const uint16_t w = s.vram[row | ((s.xbase + (uint32_t)u / 2u) & 1023u)];
            const uint32_t idx = (w >> (((uint32_t)u & 1u) * 8u)) & 255u;
            return s.vram[s.clut | ((s.clut_x + idx) & 1023u)];
        }
        default:
            return s.vram[row | ((s.xbase + (uint32_t)u) & 1023u)];
    }
}

uint16_t tex_fetch_bilinear(const SwTexSource& s, float u, float v);

// Texel modulation; m is 0..31 with 16 neutral.
inline uint16_t modulate(uint32_t texel, int mr, int mg, int mb) {
    int r = (int)(texel & 31) * mr;
    int g = (int)((texel >> 5) & 31) * mg;
    int b = (int)((texel >> 10) & 31) * mb;
    r = r >= 496 ? 31 : r >> 4;
    g = g >= 496 ? 31 : g >> 4;
    b = b >= 496 ? 31 : b >> 4;
    return (uint16_t)(r | (g << 5) | (b << 10));
}

// Stores a textured pixel into a target pixel already known to be inside it.
inline void store_textured(uint16_t* dst, uint16_t texel, int mr, int mg, int mb, int raw) {
    if (texel == 0) return;
    const uint16_t d = *dst;
    if (g_mask_check_bit && (d & 0x8000)) return;
    uint16_t c = raw ? (uint16_t)(texel & 0x7FFF) : modulate(texel, mr, mg, mb);
    if ((texel & 0x8000) && g_semi_trans_enabled) c = blend_pixels(d, c, g_semi_trans_mode);
    *dst = (uint16_t)(c | (g_mask_set_bit ? 0x8000 : (texel & 0x8000)));
}

// Stores an untextured (flat, shaded, line) pixel already known to be inside.
inline void store_plain(uint16_t* dst, uint16_t colour) {
    const uint16_t d = *dst;
    if (g_mask_check_bit && (d & 0x8000)) return;
    uint16_t c = colour & 0x7FFF;
    if (g_semi_trans_enabled) c = blend_pixels(d, c, g_semi_trans_mode);
    *dst = (uint16_t)(c | (g_mask_set_bit ? 0x8000 : 0));
}

// Compile-time variants of the per-pixel rules, so the hot loops carry no
// per-pixel branches on state that is fixed for a whole primitive.
template <int Mode>
__attribute__((always_inline)) inline uint16_t blend_t(uint32_t back, uint32_t front) {
    if constexpr (Mode == 0) {
        // Per-channel floor average without unpacking.
        const uint32_t b = back & 0x7FFF, f = front & 0x7FFF;
        return (uint16_t)((b & f) + (((b ^ f) & 0x7BDE) >> 1));
    } else {
        const int br = back & 31, bg = (back >> 5) & 31, bb = (back >> 10) & 31;
        const int fr = front & 31, fg = (front >> 5) & 31, fb = (front >> 10) & 31;
        int r, g, b;
        if constexpr (Mode == 1) {
            r = br + fr; g = bg + fg; b = bb + fb;
        } else if constexpr (Mode == 2) {
            r = br - fr; g = bg - fg; b = bb - fb;
        } else {
            r = br + (fr >> 2); g = bg + (fg >> 2); b = bb + (fb >> 2);
        }
        r = r < 0 ? 0 : (r > 31 ? 31 : r);
        g = g < 0 ? 0 : (g > 31 ? 31 : g);
        b = b < 0 ? 0 : (b > 31 ? 31 : b);
        return (uint16_t)(r | (g << 5) | (b << 10));
    }
}

template <int Depth>
__attribute__((always_inline)) inline uint16_t fetch_t(const SwTexSource& s, int u, int v) {
    if (s.window) {
        u = tw_u(u);
        v = tw_v(v);
    }
    const uint32_t row = ((s.ybase + (uint32_t)v) * 1024u) & 0x7FC00u;
    if constexpr (Depth == 0) {
        const uint16_t w = s.vram[row | ((s.xbase + (uint32_t)u / 4u) & 1023u)];
        return s.vram[s.clut | ((s.clut_x + ((w >> (((uint32_t)u & 3u) * 4u)) & 15u)) & 1023u)];
    } else if constexpr (Depth == 1) {
        const uint16_t w = s.vram[row | ((s.xbase + (uint32_t)u / 2u) & 1023u)];
        return s.vram[s.clut | ((s.clut_x + ((w >> (((uint32_t)u & 1u) * 8u)) & 255u)) & 1023u)];
    } else {
        return s.vram[row | ((s.xbase + (uint32_t)u) & 1023u)];
    }
}

// Blend is -1 for no semi-transparency, else the mode; Mod false means the
// modulation is neutral or raw, which leaves the channels as they are.
template <int Blend, bool Mod>
__attribute__((always_inline)) inline void store_tex_t(uint16_t* dst, uint16_t texel, int mr, int mg, int mb, uint16_t setbit, bool check) {
    if (texel == 0) return;
    const uint16_t d = *dst;
    if (check && (d & 0x8000)) return;
    uint16_t c = Mod ? modulate(texel, mr, mg, mb) : (uint16_t)(texel & 0x7FFF);
    if constexpr (Blend >= 0) {
        // Branch-free select: texels mix semi-transparent and opaque freely.
        const uint16_t mixed = blend_t<Blend>(d, c);
        const uint16_t sel = (uint16_t)(0 - (texel >> 15));
        c = (uint16_t)((mixed & sel) | (c & ~sel));
    }
    *dst = (uint16_t)(c | setbit | (texel & 0x8000));
}

template <int V>
using ic = std::integral_constant<int, V>;

// Calls f(ic<Depth>, ic<Blend>, ic<Mod>) with the variant for this primitive.
template <class F>
inline void with_tex_variant(int depth, int blend, bool mod, F&& f) {
    auto by_blend = [&](auto d, auto m) {
        switch (blend) {
            case 0: f(d, ic<0>{}, m); break;
            case 1: f(d, ic<1>{}, m); break;
            case 2: f(d, ic<2>{}, m); break;
            case 3: f(d, ic<3>{}, m); break;
            default: f(d, ic<-1>{}, m); break;
        }
    };
    auto by_mod = [&](auto d) {
        if (mod)
            by_blend(d, ic<1>{});
        else
            by_blend(d, ic<0>{});
    };
    switch (depth) {
        case 0: by_mod(ic<0>{}); break;
        case 1: by_mod(ic<1>{}); break;
        default: by_mod(ic<2>{}); break;
    }
}

// Blend variant in force: -1 when semi-transparency is off.
inline int blend_variant() { return g_semi_trans_enabled ? g_semi_trans_mode : -1; }
// Whether a fixed modulation changes texels at all.
inline bool needs_modulation(int mr, int mg, int mb, int raw) {
    return !raw && !(mr == 16 && mg == 16 && mb == 16);
}

// put_textured with the full target test and dirty marking.
void put_textured(const RasterTarget& t, int x, int y, uint16_t texel, int mr, int mg, int mb, int raw);

// Sampling offset of a filtered sample on a surface of this scale.
inline float filter_offset(int scale) { return 0.5f / (float)scale - 1.0f / 64.0f; }

// Raster routines (sw_triangle.cpp, sw_rect.cpp).
void raster_flat_triangle(const RasterTarget& t, const int* x, const int* y, uint16_t colour);
void raster_gouraud_triangle(const RasterTarget& t, const int* x, const int* y, const uint16_t* c);
void raster_textured_triangle(const RasterTarget& t, const int* x, const int* y, const int* u, const int* v,
                              int clut_x, int clut_y, int texpage, int perspective);
void raster_shaded_textured_triangle(const RasterTarget& t, const int* x, const int* y, const int* u,
                                     const int* v, const int* r, const int* g, const int* b, int clut_x,
                                     int clut_y, int texpage, int raw, int perspective);
void raster_flat_rect(const RasterTarget& t, int x, int y, int w, int h, uint16_t colour);
void raster_textured_rect(const RasterTarget& t, int x, int y, int w, int h, int u, int v, int clut_x,
                          int clut_y, int texpage);
void raster_textured_rect_scaled(const RasterTarget& t, int x, int y, int w, int h, int u0, int v0, int u1,
                                 int v1, int clut_x, int clut_y, int texpage);

}  // namespace Kelvane
