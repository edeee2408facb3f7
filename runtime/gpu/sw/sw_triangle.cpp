// Software rasteriser: flat, Gouraud, textured and shaded-textured triangles.
//
// Edges step x in 32.32 fixed point; attributes are interpolated in single
// precision along edges and across spans, sampled at integer pixel positions.
// The bottom row and the right end of every span are never drawn.
#include <emmintrin.h>

#include <cmath>

#include "runtime/gpu/sw/sw_internal.h"

namespace Kelvane {

namespace {

constexpr int k_max_attr = 8;

struct Edge {
    int x0, y0, dy;
    int64_t step;
    int v0, v1;  // vertex indices of the ends, for attributes
};

inline Edge make_edge(const int* x, const int* y, int a, int b) {
    Edge e;
    e.x0 = x[a];
    e.y0 = y[a];
    e.dy = y[b] - y[a];
    e.v0 = a;
    e.v1 = b;
    e.step = 0;
    if (e.dy > 0) {
        const int64_t dx = (int64_t)x[b] - x[a];
        const int64_t bias = dx > 0 ? e.dy - 1 : (dx < 0 ? -(int64_t)(e.dy - 1) : 0);
        // Rounds away from zero; the division truncates toward zero.
        e.step = (dx * 4294967296LL + bias) / e.dy;
    }
    return e;
}

inline int edge_x(const Edge& e, int y) {
    const int64_t v = (int64_t)e.x0 * 4294967296LL + 4294967296LL - 2048 + e.step * (int64_t)(y - e.y0);
    return (int)(v >> 32);
}


// Walks the rows of a triangle and hands each visible span to fn with the
// attributes of its left and right ends. TruncEdge truncates each edge
// attribute delta to an integer (Gouraud colours).
template <int N, bool TruncEdge, class SpanFn>
void tri_walk(const RasterTarget& t, const int* x, const int* y, const float (*attr)[k_max_attr], SpanFn&& fn) {
    int top = 0, mid = 1, bot = 2;
    if (y[mid] < y[top]) { int s = top; top = mid; mid = s; }
    if (y[bot] < y[mid]) { int s = mid; mid = bot; bot = s; }
    if (y[mid] < y[top]) { int s = top; top = mid; mid = s; }
    const int yt = y[top], ym = y[mid], yb = y[bot];
    if (yt >= yb) return;

    const Edge longe = make_edge(x, y, top, bot);
    const Edge short1 = make_edge(x, y, top, mid);
    const Edge short2 = make_edge(x, y, mid, bot);

    int ystart = yt, yend = yb - 1;
    if (ystart < 0) ystart = 0;
    if (ystart < t.clip_y1) ystart = t.clip_y1;
    if (yend > t.clip_y2) yend = t.clip_y2;
    if (yend >= t.height) yend = t.height - 1;
    const int cx1 = t.clip_x1 > 0 ? t.clip_x1 : 0;
    const int cx2 = t.clip_x2 < t.width - 1 ? t.clip_x2 : t.width - 1;

    float al[k_max_attr], as[k_max_attr];
    for (int row = ystart; row <= yend; row++) {
        const Edge& se = row < ym ? short1 : short2;
        const int xa = edge_x(longe, row);
        const int xb = edge_x(se, row);
        if (xa == xb) continue;
        const int xl = xa < xb ? xa : xb;
        const int xr = xa < xb ? xb : xa;
        int from = xl > cx1 ? xl : cx1;
        int to = xr - 1 < cx2 ? xr - 1 : cx2;
        if (from > to) continue;
        if constexpr (N > 0) {
            const float fl = (float)(row - yt) / (float)(yb - yt);
            const int sdy = se.dy > 1 ? se.dy : 1;
            const float fs = (float)(row - se.y0) / (float)sdy;
            for (int k = 0; k < N; k++) {
                const float l0 = attr[longe.v0][k], l1 = attr[longe.v1][k];
                const float s0 = attr[se.v0][k], s1 = attr[se.v1][k];
                if constexpr (TruncEdge) {
                    al[k] = l0 + (float)(int)((l1 - l0) * fl);
                    as[k] = s0 + (float)(int)((s1 - s0) * fs);
                } else {
                    al[k] = l0 + (l1 - l0) * fl;
                    as[k] = s0 + (s1 - s0) * fs;
                }
            }
        }
        uint16_t* line = t.pixels + (size_t)row * t.width;
        if (xa < xb)
            fn(line, xl, xr, from, to, al, as);
        else
            fn(line, xl, xr, from, to, as, al);
        mark_vram_row(t, row);
    }
}

inline int clamp31(int v) { return v < 0 ? 0 : (v > 31 ? 31 : v); }

// Plain-colour store loop for one span, specialised on the per-pixel rules.
template <bool Semi, bool Check>
inline void store_plain_span(uint16_t* line, int from, int to, uint16_t colour, uint16_t setbit, int mode) {
    for (int x = from; x <= to; x++) {
        const uint16_t d = line[x];
        if (Check && (d & 0x8000)) continue;
        uint16_t c = colour;
        if (Semi) c = blend_pixels(d, c, mode);
        line[x] = (uint16_t)(c | setbit);
    }
}

template <bool Semi, bool Check>
void flat_impl(const RasterTarget& t, const int* x, const int* y, uint16_t colour) {
    const uint16_t setbit = g_mask_set_bit ? 0x8000 : 0;
    const int mode = g_semi_trans_mode;
    const uint16_t c = colour & 0x7FFF;
    tri_walk<0, false>(t, x, y, nullptr,
                       [&](uint16_t* line, int, int, int from, int to, const float*, const float*) {
                           store_plain_span<Semi, Check>(line, from, to, c, setbit, mode);
                       });
}

template <bool Semi, bool Check>
void gouraud_impl(const RasterTarget& t, const int* x, const int* y, const float (*attr)[k_max_attr]) {
    const uint16_t setbit = g_mask_set_bit ? 0x8000 : 0;
    const int mode = g_semi_trans_mode;
    tri_walk<3, true>(t, x, y, attr,
                      [&](uint16_t* line, int xl, int xr, int from, int to, const float* a, const float* b) {
                          const int lr = (int)a[0], lg = (int)a[1], lb = (int)a[2];
                          const int dr = (int)b[0] - lr, dg = (int)b[1] - lg, db = (int)b[2] - lb;
                          const float span = (float)(xr - xl);
                          for (int px = from; px <= to; px++) {
                              const uint16_t d = line[px];
                              if (Check && (d & 0x8000)) continue;
                              const float tt = (float)(px - xl) / span;
                              const int r = clamp31(lr + (int)(tt * (float)dr));
                              const int g = clamp31(lg + (int)(tt * (float)dg));
                              const int bb = clamp31(lb + (int)(tt * (float)db));
                              uint16_t c = (uint16_t)(r | (g << 5) | (bb << 10));
                              if (Semi) c = blend_pixels(d, c, mode);
                              line[px] = (uint16_t)(c | setbit);
                          }
                      });
}

// Attribute layout of textured triangles.
enum { A_U = 0, A_V = 1, A_UQ = 2, A_VQ = 3, A_Q = 4, A_R = 5, A_G = 6, A_B = 7 };

struct SwTexParams {
    SwTexSource src;
    int filter;
    float offset;
    int shaded;  // per-pixel modulation from A_R..A_B
    int mr, mg, mb, raw;
};

// Attribute k at four neighbouring pixels: a + (b - a) * t, lane by lane, with
// the same single-precision steps as a scalar evaluation.
inline __m128 lerp4(const float* a, const float* b, int k, __m128 tt) {
    const __m128 va = _mm_set1_ps(a[k]);
    return _mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(b[k]), va), tt));
}

// Stores up to four neighbouring textured pixels by the usual rules, worked out
// in 16-bit lanes: modulation, blending of texels with bit 15, mask check and
// set, and transparent texels left alone. Lanes n..3 are not touched.
template <int Blend, bool Mod>
inline void store4(uint16_t* dst, int n, __m128i tex, __m128i mr, __m128i mg, __m128i mb, uint16_t setbit,
                   bool check) {
    alignas(16) uint16_t tmp[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    __m128i d;
    if (n == 4) {
        d = _mm_loadl_epi64((const __m128i*)dst);
    } else {
        for (int k = 0; k < n; k++) tmp[k] = dst[k];
        d = _mm_load_si128((const __m128i*)tmp);
    }
    const __m128i c31 = _mm_set1_epi16(31);
    __m128i r = _mm_and_si128(tex, c31);
    __m128i g = _mm_and_si128(_mm_srli_epi16(tex, 5), c31);
    __m128i b = _mm_and_si128(_mm_srli_epi16(tex, 10), c31);
    if constexpr (Mod) {
        r = _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(r, mr), 4), c31);
        g = _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(g, mg), 4), c31);
        b = _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(b, mb), 4), c31);
    }
    if constexpr (Blend >= 0) {
        const __m128i dr = _mm_and_si128(d, c31);
        const __m128i dg = _mm_and_si128(_mm_srli_epi16(d, 5), c31);
        const __m128i db = _mm_and_si128(_mm_srli_epi16(d, 10), c31);
        auto mix = [&](__m128i back, __m128i front) {
            if constexpr (Blend == 0) return _mm_srli_epi16(_mm_add_epi16(back, front), 1);
            if constexpr (Blend == 1) return _mm_min_epi16(_mm_add_epi16(back, front), c31);
            if constexpr (Blend == 2) return _mm_subs_epu16(back, front);
            return _mm_min_epi16(_mm_add_epi16(back, _mm_srli_epi16(front, 2)), c31);
        };
        const __m128i semi = _mm_srai_epi16(tex, 15);
        r = _mm_or_si128(_mm_and_si128(semi, mix(dr, r)), _mm_andnot_si128(semi, r));
        g = _mm_or_si128(_mm_and_si128(semi, mix(dg, g)), _mm_andnot_si128(semi, g));
        b = _mm_or_si128(_mm_and_si128(semi, mix(db, b)), _mm_andnot_si128(semi, b));
    }
    __m128i out = _mm_or_si128(r, _mm_or_si128(_mm_slli_epi16(g, 5), _mm_slli_epi16(b, 10)));
    out = _mm_or_si128(out, _mm_or_si128(_mm_set1_epi16((short)setbit),
                                         _mm_and_si128(tex, _mm_set1_epi16((short)0x8000))));
    __m128i keep = _mm_cmpeq_epi16(tex, _mm_setzero_si128());
    if (check) keep = _mm_or_si128(keep, _mm_srai_epi16(d, 15));
    const __m128i res = _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, out));
    if (n == 4) {
        _mm_storel_epi64((__m128i*)dst, res);
    } else {
        _mm_store_si128((__m128i*)tmp, res);
        for (int k = 0; k < n; k++) dst[k] = tmp[k];
    }
}

// Four int32 lanes of a modulation clamped to 0..31, as 16-bit lanes.
inline __m128i mod_lanes(__m128i v32) {
    const __m128i p = _mm_packs_epi32(v32, v32);
    return _mm_min_epi16(_mm_max_epi16(p, _mm_setzero_si128()), _mm_set1_epi16(31));
}

template <int N, bool Persp, bool Shaded, int Depth, int Blend, bool Mod>
void textured_impl(const RasterTarget& t, const int* x, const int* y, const float (*attr)[k_max_attr],
                   const SwTexParams& p) {
    const uint16_t setbit = g_mask_set_bit ? 0x8000 : 0;
    const bool check = g_mask_check_bit != 0;
    tri_walk<N, false>(t, x, y, attr, [&](uint16_t* line, int xl, int xr, int from, int to, const float* a,
                                          const float* b) {
        // Locals, so the stores below cannot make the compiler reload them.
        const SwTexSource src = p.src;
        const bool filter = p.filter != 0;
        const float offset = p.offset;
        const __m128i fixed_r = _mm_set1_epi16((short)p.mr), fixed_g = _mm_set1_epi16((short)p.mg),
                      fixed_b = _mm_set1_epi16((short)p.mb);
        const __m128 span = _mm_set1_ps((float)(xr - xl));
        const __m128 lane = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
        alignas(16) float uf[4], vf[4];
        alignas(16) int ui[4], vi[4];
        // Attributes are worked out four pixels at a time; texels one by one.
        for (int px0 = from; px0 <= to; px0 += 4) {
            const __m128 tt = _mm_div_ps(_mm_add_ps(_mm_set1_ps((float)(px0 - xl)), lane), span);
            __m128 u = lerp4(a, b, A_U, tt), v = lerp4(a, b, A_V, tt);
            if constexpr (Persp) {
                const __m128 q = lerp4(a, b, A_Q, tt);
                const __m128 ok = _mm_cmpgt_ps(q, _mm_set1_ps(1e-12f));
                const __m128 up = _mm_div_ps(lerp4(a, b, A_UQ, tt), q);
                const __m128 vp = _mm_div_ps(lerp4(a, b, A_VQ, tt), q);
                u = _mm_or_ps(_mm_and_ps(ok, up), _mm_andnot_ps(ok, u));
                v = _mm_or_ps(_mm_and_ps(ok, vp), _mm_andnot_ps(ok, v));
            }
            if (filter) {
                _mm_store_ps(uf, u);
                _mm_store_ps(vf, v);
            } else {
                // Out-of-range values truncate to INT_MIN, which wraps to texel 0.
                _mm_store_si128((__m128i*)ui, _mm_cvttps_epi32(u));
                _mm_store_si128((__m128i*)vi, _mm_cvttps_epi32(v));
            }
            __m128i mr = fixed_r, mg = fixed_g, mb = fixed_b;
            if constexpr (Shaded) {
                mr = mod_lanes(_mm_cvttps_epi32(lerp4(a, b, A_R, tt)));
                mg = mod_lanes(_mm_cvttps_epi32(lerp4(a, b, A_G, tt)));
                mb = mod_lanes(_mm_cvttps_epi32(lerp4(a, b, A_B, tt)));
            }
            const int n = to - px0 + 1 < 4 ? to - px0 + 1 : 4;
            alignas(16) uint16_t tex[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            for (int k = 0; k < n; k++) {
                if (filter)
                    tex[k] = tex_fetch_bilinear(src, uf[k] + offset, vf[k] + offset);
                else
                    tex[k] = fetch_t<Depth>(src, ui[k] & 255, vi[k] & 255);
            }
            store4<Blend, Mod>(&line[px0], n, _mm_load_si128((const __m128i*)tex), mr, mg, mb, setbit, check);
        }
    });
}

template <int N, bool Persp, bool Shaded>
void textured_variant(const RasterTarget& t, const int* x, const int* y, const float (*attr)[k_max_attr],
                      const SwTexParams& p) {
    // Shaded pixels always modulate (the colour varies); raw skips it.
    const bool mod = Shaded ? !p.raw : needs_modulation(p.mr, p.mg, p.mb, p.raw);
    with_tex_variant(p.src.depth, blend_variant(), mod, [&](auto d, auto b, auto m) {
        textured_impl<N, Persp, Shaded, d.value, b.value, (bool)m.value>(t, x, y, attr, p);
    });
}

void textured_dispatch(const RasterTarget& t, const int* x, const int* y, const float (*attr)[k_max_attr],
                       const SwTexParams& p, int perspective) {
    if (p.shaded) {
        if (perspective)
            textured_variant<8, true, true>(t, x, y, attr, p);
        else
            textured_variant<8, false, true>(t, x, y, attr, p);
    } else {
        if (perspective)
            textured_variant<5, true, false>(t, x, y, attr, p);
        else
            textured_variant<2, false, false>(t, x, y, attr, p);
    }
}

void fill_tex_attrs(float (*attr)[k_max_attr], const int* u, const int* v, int perspective) {
    for (int i = 0; i < 3; i++) {
        attr[i][A_U] = (float)u[i];
        attr[i][A_V] = (float)v[i];
        const float q = perspective ? g_perspective_q[i] : 1.0f;
        attr[i][A_UQ] = (float)u[i] * q;
        attr[i][A_VQ] = (float)v[i] * q;
        attr[i][A_Q] = q;
    }
}

}  // namespace

void raster_flat_triangle(const RasterTarget& t, const int* x, const int* y, uint16_t colour) {
    if (!t.pixels) return;
    const bool semi = g_semi_trans_enabled != 0, check = g_mask_check_bit != 0;
    if (semi)
        check ? flat_impl<true, true>(t, x, y, colour) : flat_impl<true, false>(t, x, y, colour);
    else
        check ? flat_impl<false, true>(t, x, y, colour) : flat_impl<false, false>(t, x, y, colour);
}

void raster_gouraud_triangle(const RasterTarget& t, const int* x, const int* y, const uint16_t* c) {
    if (!t.pixels) return;
    float attr[3][k_max_attr] = {};
    for (int i = 0; i < 3; i++) {
        attr[i][0] = (float)(c[i] & 31);
        attr[i][1] = (float)((c[i] >> 5) & 31);
        attr[i][2] = (float)((c[i] >> 10) & 31);
    }
    const bool semi = g_semi_trans_enabled != 0, check = g_mask_check_bit != 0;
    if (semi)
        check ? gouraud_impl<true, true>(t, x, y, attr) : gouraud_impl<true, false>(t, x, y, attr);
    else
        check ? gouraud_impl<false, true>(t, x, y, attr) : gouraud_impl<false, false>(t, x, y, attr);
}

void raster_textured_triangle(const RasterTarget& t, const int* x, const int* y, const int* u, const int* v,
                              int clut_x, int clut_y, int texpage, int perspective) {
    if (!t.pixels || !g_vram) return;
    float attr[3][k_max_attr] = {};
    fill_tex_attrs(attr, u, v, perspective);
    SwTexParams p;
    p.src = tex_source(texpage, clut_x, clut_y);
    p.filter = g_texture_filter;
    p.offset = filter_offset(t.scale);
    p.shaded = 0;
    p.mr = g_mod_r;
    p.mg = g_mod_g;
    p.mb = g_mod_b;
    p.raw = g_raw_texture;
    textured_dispatch(t, x, y, attr, p, perspective);
}

void raster_shaded_textured_triangle(const RasterTarget& t, const int* x, const int* y, const int* u,
                                     const int* v, const int* r, const int* g, const int* b, int clut_x,
                                     int clut_y, int texpage, int raw, int perspective) {
    if (!t.pixels || !g_vram) return;
    float attr[3][k_max_attr] = {};
    fill_tex_attrs(attr, u, v, perspective);
    for (int i = 0; i < 3; i++) {
        attr[i][A_R] = (float)r[i];
        attr[i][A_G] = (float)g[i];
        attr[i][A_B] = (float)b[i];
    }
    SwTexParams p;
    p.src = tex_source(texpage, clut_x, clut_y);
    p.filter = g_texture_filter;
    p.offset = filter_offset(t.scale);
    p.shaded = 1;
    p.mr = p.mg = p.mb = 16;
    p.raw = raw;
    textured_dispatch(t, x, y, attr, p, perspective);
}

}  // namespace Kelvane

using namespace Kelvane;

namespace {

// Vertices of the high-resolution target: scaled integers, or the precise
// sub-pixel positions when the GPU core supplied them.
void hr_vertices(const int* x, const int* y, int* hx, int* hy) {
    const int s = g_scale;
    for (int i = 0; i < 3; i++) {
        if (g_precise_valid) {
            hx[i] = precise_to_surface(g_precise_x16[i], s);
            hy[i] = precise_to_surface(g_precise_y16[i], s);
        } else {
            hx[i] = x[i] * s;
            hy[i] = y[i] * s;
        }
    }
}

void clear_one_shot() {
    g_precise_valid = 0;
    g_perspective_valid = 0;
}

bool has_no_area(const int* x, const int* y) {
    return ((int64_t)x[1] - x[0]) * ((int64_t)y[2] - y[0]) == ((int64_t)x[2] - x[0]) * ((int64_t)y[1] - y[0]);
}

}  // namespace

extern "C" void sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
    raster_flat_triangle(vram_target(), x, y, colour);
    if (has_hr_target()) {
        int hx[3], hy[3];
        hr_vertices(x, y, hx, hy);
        raster_flat_triangle(hr_target(), hx, hy, colour);
    }
    clear_one_shot();
}

extern "C" void sw_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                                         uint16_t c2) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
    const uint16_t c[3] = {c0, c1, c2};
    raster_gouraud_triangle(vram_target(), x, y, c);
    if (has_hr_target()) {
        int hx[3], hy[3];
        hr_vertices(x, y, hx, hy);
        raster_gouraud_triangle(hr_target(), hx, hy, c);
    }
    clear_one_shot();
}

extern "C" void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                                          int y2, int u2, int v2, int clut_x, int clut_y, int texpage) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
    const int u[3] = {u0, u1, u2}, v[3] = {v0, v1, v2};
    if (!has_no_area(x, y)) {
        const int persp = g_perspective_valid;
        if (g_texture_filter) uv_bounds_triangle(x, y, u, v, persp, g_uv_lim);
        raster_textured_triangle(vram_target(), x, y, u, v, clut_x, clut_y, texpage, persp);
        if (has_hr_target()) {
            int hx[3], hy[3];
            hr_vertices(x, y, hx, hy);
            raster_textured_triangle(hr_target(), hx, hy, u, v, clut_x, clut_y, texpage, persp);
        }
    }
    clear_one_shot();
}

extern "C" void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1,
                                                 int u1, int v1, uint32_t c1, int x2, int y2, int u2, int v2,
                                                 uint32_t c2, int clut_x, int clut_y, int texpage,
                                                 int raw_texture) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
    const int u[3] = {u0, u1, u2}, v[3] = {v0, v1, v2};
    const uint32_t c[3] = {c0, c1, c2};
    int r[3], g[3], b[3];
    for (int i = 0; i < 3; i++) {
        r[i] = (int)((c[i] >> 3) & 31);
        g[i] = (int)((c[i] >> 11) & 31);
        b[i] = (int)((c[i] >> 19) & 31);
    }
    if (!has_no_area(x, y)) {
        const int persp = g_perspective_valid;
        if (g_texture_filter) uv_bounds_triangle(x, y, u, v, persp, g_uv_lim);
        raster_shaded_textured_triangle(vram_target(), x, y, u, v, r, g, b, clut_x, clut_y, texpage, raw_texture,
                                        persp);
        if (has_hr_target()) {
            int hx[3], hy[3];
            hr_vertices(x, y, hx, hy);
            raster_shaded_textured_triangle(hr_target(), hx, hy, u, v, r, g, b, clut_x, clut_y, texpage,
                                            raw_texture, persp);
        }
    }
    clear_one_shot();
}
