// Software rasteriser: flat, Gouraud, textured and shaded-textured triangles.
//
// Edges step x in 32.32 fixed point; attributes are interpolated in single
// precision along edges and across spans, sampled at integer pixel positions.
// The bottom row and the right end of every span are never drawn.
#include <emmintrin.h>

#include <cmath>

#include "runtime/gpu/sw/sw_internal.h"
#include "runtime/gpu/sw/sw_tex_span.h"

namespace Kelvane {

namespace {

// Draws triangles into the VRAM target and, where they exist, the high-resolution and wide
// targets. Each entry point passes its vertices to a raster routine, which picks a specialised
// loop from the global drawing state. A shared walker sorts the vertices, steps the edges row by
// row and gives each clipped span, with the attributes at its two ends, to that loop. Textured
// spans run in two passes, addresses and texels first and stores second, unless the triangle may
// overwrite its own texture, when pixels are handled one by one. The precise positions and
// perspective flag serve one triangle and are cleared after it.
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
        // The bias makes the truncating division round outwards. For dx = 1 and dy = 3 the sum is
        // 4294967296 + 2, and the step becomes 1431655766 instead of 1431655765.
        const int64_t bias = dx > 0 ? e.dy - 1 : (dx < 0 ? -(int64_t)(e.dy - 1) : 0);
        // Rounds away from zero; the division truncates toward zero.
        e.step = (dx * 4294967296LL + bias) / e.dy;
    }
    return e;
}

inline int edge_x(const Edge& e, int y) {
    // Adding almost one before the shift rounds x up to the next whole pixel: 10.5 gives 11 while
    // exactly 10 stays 10. The 2048 taken off absorbs the outward rounding of step, which adds
    // less than one unit per row. In the 1/3 example, row 3 lies 2 units above x = 1 and still
    // gives 1, not 2.
    const int64_t v = (int64_t)e.x0 * 4294967296LL + 4294967296LL - 2048 + e.step * (int64_t)(y - e.y0);
    return (int)(v >> 32);
}


// Walks the rows of a triangle and hands each visible span to fn with the
// attributes of its left and right ends. Each edge carries its own end
// values: at row y an edge attribute is start + (end - start) * f with
// f = (y - y_start) / max(dy, 1) in single precision; TruncEdge truncates
// (end - start) * f toward zero first (Gouraud colours).
template <int N, bool TruncEdge, class SpanFn>
void tri_walk(const RasterTarget& t, const int* x, const int* y, const float (*attr)[k_max_attr], SpanFn&& fn) {
    // Three compare-and-swap steps order the vertices from top to bottom. Indices are swapped
    // rather than coordinates, so the attributes can still be found by vertex.
    int top = 0, mid = 1, bot = 2;
    if (y[mid] < y[top]) { int s = top; top = mid; mid = s; }
    if (y[bot] < y[mid]) { int s = mid; mid = bot; bot = s; }
    if (y[mid] < y[top]) { int s = top; top = mid; mid = s; }
    const int yt = y[top], ym = y[mid], yb = y[bot];
    // A triangle without height has no rows. Leaving here also keeps yb - yt above zero for the
    // division below.
    if (yt >= yb) return;

    const Edge longe = make_edge(x, y, top, bot);
    const Edge short1 = make_edge(x, y, top, mid);
    const Edge short2 = make_edge(x, y, mid, bot);

    // The bottom row yb is left out, so triangles stacked on a shared horizontal edge do not draw
    // that row twice.
    int ystart = yt, yend = yb - 1;
    if (ystart < 0) ystart = 0;
    if (ystart < t.clip_y1) ystart = t.clip_y1;
    if (yend > t.clip_y2) yend = t.clip_y2;
    if (yend >= t.height) yend = t.height - 1;
    const int cx1 = t.clip_x1 > 0 ? t.clip_x1 : 0;
    const int cx2 = t.clip_x2 < t.width - 1 ? t.clip_x2 : t.width - 1;

    alignas(16) float al[k_max_attr], as[k_max_attr];
    for (int row = ystart; row <= yend; row++) {
        // A flat top has ym == yt and goes straight to short2, while a flat bottom ends before row
        // ym and stays on short1. The short edge in use therefore has a height of at least one
        // row.
        const Edge& se = row < ym ? short1 : short2;
        const int xa = edge_x(longe, row);
        const int xb = edge_x(se, row);
        // Edges that meet on one pixel give an empty span. Past this point xr - xl is at least 1,
        // which the span routines rely on when they divide by it.
        if (xa == xb) continue;
        const int xl = xa < xb ? xa : xb;
        const int xr = xa < xb ? xb : xa;
        int from = xl > cx1 ? xl : cx1;
        // The right end is exclusive: with xl = 3 and xr = 7, pixels 3 to 6 are drawn. Only from
        // and to are clipped; xl and xr go on unclipped, so clipping does not shift the
        // interpolation.
        int to = xr - 1 < cx2 ? xr - 1 : cx2;
        if (from > to) continue;
        if constexpr (N > 0) {
            const float fl = (float)(row - yt) / (float)(yb - yt);
            const int sdy = se.dy > 1 ? se.dy : 1;
            const float fs = (float)(row - se.y0) / (float)sdy;
            // Four attributes at a time, each lane by the same single-precision
            // steps.
            const __m128 vfl = _mm_set1_ps(fl), vfs = _mm_set1_ps(fs);
            // N is rounded up to whole groups of four, so each vertex row must have room for eight
            // values, and unused lanes of a group are computed as well.
            for (int k = 0; k < N; k += 4) {
                const __m128 l0 = _mm_loadu_ps(attr[longe.v0] + k), l1 = _mm_loadu_ps(attr[longe.v1] + k);
                const __m128 s0 = _mm_loadu_ps(attr[se.v0] + k), s1 = _mm_loadu_ps(attr[se.v1] + k);
                __m128 pl = _mm_mul_ps(_mm_sub_ps(l1, l0), vfl), ps = _mm_mul_ps(_mm_sub_ps(s1, s0), vfs);
                if constexpr (TruncEdge) {
                    // Truncation is toward zero on both slopes. Halfway from 31 to 0 the change of
                    // -15.5 becomes -15 and gives 16; halfway from 0 to 31 it gives 15.
                    pl = _mm_cvtepi32_ps(_mm_cvttps_epi32(pl));
                    ps = _mm_cvtepi32_ps(_mm_cvttps_epi32(ps));
                }
                _mm_store_ps(al + k, _mm_add_ps(l0, pl));
                _mm_store_ps(as + k, _mm_add_ps(s0, ps));
            }
        }
        uint16_t* line = t.pixels + (size_t)row * t.width;
        // The attributes go with their edge: the one further left is the left end.
        if (xa < xb)
            fn(line, xl, xr, from, to, al, as);
        else
            fn(line, xl, xr, from, to, as, al);
        // Only rows with a visible span are reported as touched.
        mark_vram_row(t, row);
    }
}

inline int clamp31(int v) { return v < 0 ? 0 : (v > 31 ? 31 : v); }

// Plain-colour store loop for one span, specialised on the per-pixel rules.
template <bool Semi, bool Check>
inline void store_plain_span(uint16_t* line, int from, int to, uint16_t colour, uint16_t setbit, int mode) {
    for (int x = from; x <= to; x++) {
        const uint16_t d = line[x];
        // With the mask check on, a pixel whose bit 15 is set is protected and keeps its old
        // value.
        if (Check && (d & 0x8000)) continue;
        uint16_t c = colour;
        if (Semi) c = blend_pixels(d, c, mode);
        // The mask bit goes in after blending, so it does not take part in the blend.
        line[x] = (uint16_t)(c | setbit);
    }
}

template <bool Semi, bool Check>
void flat_impl(const RasterTarget& t, const int* x, const int* y, uint16_t colour) {
    const uint16_t setbit = g_mask_set_bit ? 0x8000 : 0;
    const int mode = g_semi_trans_mode;
    // Bit 15 of the incoming colour is dropped, so for opaque drawing the mask setting alone
    // decides the stored bit.
    const uint16_t c = colour & 0x7FFF;
    // With N = 0 the interpolation is compiled out, so the null attribute pointer is not read and
    // the end arrays passed to the lambda hold nothing usable.
    tri_walk<0, false>(t, x, y, nullptr,
                       [&](uint16_t* line, int, int, int from, int to, const float*, const float*) {
                           store_plain_span<Semi, Check>(line, from, to, c, setbit, mode);
                       });
}

// Gouraud colours of the pixels from px0 on, eight at a time: each channel is
// left + int(t * (right - left)) with t = (x - xl) / (xr - xl) in single
// precision, clamped to 0..31, packed into 15-bit colours.
struct GouraudSpan {
    __m128 span, d[3];
    __m128i left[3];
    // The end colours are already whole numbers, because the walk truncated their changes, so
    // converting them to int loses nothing. From 4 to 10 over four pixels, the changes 0, 1.5, 3
    // and 4.5 truncate and give 4, 5, 7 and 8.
    GouraudSpan(int xl, int xr, const float* a, const float* b) : span(_mm_set1_ps((float)(xr - xl))) {
        for (int k = 0; k < 3; k++) {
            const int l = (int)a[k];
            left[k] = _mm_set1_epi32(l);
            d[k] = _mm_set1_ps((float)((int)b[k] - l));
        }
    }
    // Colours of the eight pixels whose offsets from xl start at k0.
    __m128i colours8(__m128 k0) const {
        // t0 covers the first four offsets and t1 the next four. Each is a fresh division by the
        // span length, so no error builds up along the span.
        const __m128 t0 = _mm_div_ps(k0, span), t1 = _mm_div_ps(_mm_add_ps(k0, _mm_set1_ps(4.0f)), span);
        return _mm_or_si128(_mm_or_si128(channel(0, t0, t1), _mm_slli_epi16(channel(1, t0, t1), 5)),
                            _mm_slli_epi16(channel(2, t0, t1), 10));
    }
    __m128i channel(int k, __m128 t0, __m128 t1) const {
        const __m128i lo = _mm_add_epi32(left[k], _mm_cvttps_epi32(_mm_mul_ps(t0, d[k])));
        const __m128i hi = _mm_add_epi32(left[k], _mm_cvttps_epi32(_mm_mul_ps(t1, d[k])));
        // The pack keeps the sign, so a negative lane is still negative when the maximum lifts it
        // to 0. The limits also hold each channel to its five bits before the shifts in colours8
        // join them.
        return _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(lo, hi), _mm_setzero_si128()), _mm_set1_epi16(31));
    }
};

template <bool Semi, bool Check>
void gouraud_impl(const RasterTarget& t, const int* x, const int* y, const uint16_t* col) {
    const uint16_t setbit = g_mask_set_bit ? 0x8000 : 0;
    const int mode = g_semi_trans_mode;
    // Zeroed because the walk loads four lanes for three channels, and the spare one must hold a
    // defined value.
    float attr[3][k_max_attr] = {};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++) attr[i][k] = (float)((col[i] >> (5 * k)) & 31);
    tri_walk<3, true>(t, x, y, attr,
                      [&](uint16_t* line, int xl, int xr, int from, int to, const float* a, const float* b) {
                          const GouraudSpan g(xl, xr, a, b);
                          const __m128i set = _mm_set1_epi16((short)setbit);
                          // Pixel offsets are small integers, exact in single precision.
                          __m128 k0 = _mm_add_ps(_mm_set1_ps((float)(from - xl)), _mm_setr_ps(0, 1, 2, 3));
                          for (int px = from; px <= to; px += 8, k0 = _mm_add_ps(k0, _mm_set1_ps(8.0f))) {
                              const __m128i c = g.colours8(k0);
                              const int n = to - px + 1 < 8 ? to - px + 1 : 8;
                              // Only a full group without blending or mask check can be written in
                              // one store. A shorter tail written this way would overwrite pixels
                              // to the right of the span.
                              if (!Semi && !Check && n == 8) {
                                  _mm_storeu_si128((__m128i*)(line + px), _mm_or_si128(c, set));
                                  continue;
                              }
                              alignas(16) uint16_t cs[8];
                              _mm_store_si128((__m128i*)cs, c);
                              // Tails, blended pixels and checked pixels go one at a time, because
                              // each depends on what the surface holds or must stop at the span's
                              // end.
                              for (int i = 0; i < n; i++) {
                                  const uint16_t dst = line[px + i];
                                  if (Check && (dst & 0x8000)) continue;
                                  uint16_t v = cs[i];
                                  if (Semi) v = blend_pixels(dst, v, mode);
                                  line[px + i] = (uint16_t)(v | setbit);
                              }
                          }
                      });
}

// Attribute layout of textured triangles.
// Shaded colours follow the coordinates, so the walk carries no weights it
// does not use.
enum { A_U = 0, A_V = 1, A_UQ = 2, A_VQ = 3, A_Q = 4 };
// Colours sit in slots 5 to 7 after the perspective values, or in 2 to 4 without them.
constexpr int attr_rgb(bool persp) { return persp ? 5 : 2; }
// The largest case, perspective with shading, uses 8 slots and so fills k_max_attr exactly.
constexpr int attr_count(bool persp, bool shaded) { return attr_rgb(persp) + (shaded ? 3 : 0); }

// What a textured triangle fixes for one target before its first span.
struct SwTriTexture {
    // Filled only for drawing in runs. The reference path, and filtered sampling, read texels
    // through src instead.
    SwTexture tx;
    SwTexSource src;  // for bilinear samples and the reference path
    // Chosen only after the reference path has been ruled out; that path stores through
    // store_textured.
    SwTexStoreFn store;
    SwStoreArgs args;
    bool filter;
    float offset;
    int raw;  // reference path: the triangle's raw flag
};

// Truncates as the vector conversions do and yields INT_MIN when out of range, where a plain cast
// would be undefined. The reference path thus picks the same texel as the run path.
inline int cvtt(float f) { return _mm_cvttss_si32(_mm_set_ss(f)); }

// The attributes of a span's two ends: the left values and their changes
// across the span, four to a register.
struct SpanEnds {
    __m128 a[2], d[2];
    SpanEnds(const float* l, const float* r) {
        // Both registers are loaded whatever the triangle kind, so the end arrays must have room
        // for eight floats.
        for (int h = 0; h < 2; h++) {
            a[h] = _mm_loadu_ps(l + 4 * h);
            d[h] = _mm_sub_ps(_mm_loadu_ps(r + 4 * h), a[h]);
        }
    }
};

template <int K>
__attribute__((always_inline)) inline __m128 lane_of(__m128 v) {
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(K, K, K, K)));
}

// Per-span constants of one attribute: its left value and its change across the span.
struct SpanAttr {
    __m128 a, d;
    // K / 4 picks the register and K % 4 the lane: A_Q = 4 is lane 0 of the second register. The
    // index is a type, so the shuffle gets its constant at compile time.
    template <int K>
    SpanAttr(const SpanEnds& e, std::integral_constant<int, K>)
        : a(lane_of<K % 4>(e.a[K / 4])), d(lane_of<K % 4>(e.d[K / 4])) {}
    // The same formula as the scalar one in textured_reference; the two have to change together.
    __m128 at(__m128 t) const { return _mm_add_ps(a, _mm_mul_ps(d, t)); }
};

// Texel coordinates of four pixels at span fractions t, before the 0..255 wrap.
template <bool Persp>
__attribute__((always_inline)) inline void coords4(const SpanAttr& u, const SpanAttr& v, const SpanAttr& uq,
                                                   const SpanAttr& vq, const SpanAttr& q, __m128 t, __m128& uf,
                                                   __m128& vf) {
    uf = u.at(t);
    vf = v.at(t);
    if constexpr (Persp) {
        const __m128 qq = q.at(t);
        // Lanes whose q is too small to divide by keep the plain linear coordinates. The division
        // still runs in those lanes, but the mask throws its result away.
        const __m128 ok = _mm_cmpgt_ps(qq, _mm_set1_ps(1e-12f));
        // Dividing the interpolated u * q by the interpolated q corrects for depth. With u from 0
        // to 100 and q from 1 to 0.5, the middle has 25 / 0.75, about 33, where linear
        // interpolation would give 50.
        uf = _mm_or_ps(_mm_and_ps(ok, _mm_div_ps(uq.at(t), qq)), _mm_andnot_ps(ok, uf));
        vf = _mm_or_ps(_mm_and_ps(ok, _mm_div_ps(vq.at(t), qq)), _mm_andnot_ps(ok, vf));
    }
}

// First pass over n pixels from px0: texel addresses (or, filtered, the texels
// themselves) and, when shaded, the per-pixel modulation. Attributes follow the
// float rules of the span exactly: t = (x - xl) / (xr - xl), value = left +
// (right - left) * t.
//
// Shaded colours need no clamp: the vertex colours are 0..31, every edge value
// lies between two of them, and left + (right - left) * t with 0 <= t < 1
// rounds to within [0, 31 + 2^-19], so it truncates to 0..31.
template <int Depth, bool Window, bool Wrap, bool Persp, bool Shaded, bool Filter>
void address_run(const SwTriTexture& p, int xl, int xr, int px0, int n, const float* a, const float* b,
                 uint32_t* addr, uint32_t* half, uint16_t* tex, uint16_t* mr, uint16_t* mg, uint16_t* mb) {
    const __m128 span = _mm_set1_ps((float)(xr - xl));
    const __m128 lane = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), four = _mm_set1_ps(4.0f), eight = _mm_set1_ps(8.0f);
    // Attributes the walk did not interpolate for this kind are never read.
    const SpanEnds e(a, b);
    const SpanAttr u(e, ic<A_U>{}), v(e, ic<A_V>{});
    // Without perspective these indices fall back to A_U just to stay valid; coords4 does not use
    // the values then.
    const SpanAttr uq(e, ic<Persp ? A_UQ : A_U>{}), vq(e, ic<Persp ? A_VQ : A_U>{}), q(e, ic<Persp ? A_Q : A_U>{});
    // Unshaded triangles have no colour slots, so c = 0 only keeps the indices in range and the
    // three values go unused.
    constexpr int c = Shaded ? attr_rgb(Persp) : 0;
    const SpanAttr r(e, ic<c>{}), g(e, ic<c + 1>{}), bl(e, ic<c + 2>{});
    const __m128i c255 = _mm_set1_epi32(255);
    const SwTexPlace place = tex_place(p.tx);
    // Pixel offsets are small integers, exact in single precision.
    __m128 k0 = _mm_add_ps(_mm_set1_ps((float)(px0 - xl)), lane);
    // Work is done in whole groups of eight, so up to seven entries past n are written. The
    // buffers have room because k_tex_run is a multiple of 8.
    for (int i = 0; i < n; i += 8, k0 = _mm_add_ps(k0, eight)) {
        const __m128 t0 = _mm_div_ps(k0, span), t1 = _mm_div_ps(_mm_add_ps(k0, four), span);
        if constexpr (Shaded) {
            // The colours are saved already shifted into the form the store routine multiplies
            // with, so it needs no shift per pixel.
            _mm_store_si128((__m128i*)(mr + i),
                            mod8<k_mod_shift_r>(_mm_cvttps_epi32(r.at(t0)), _mm_cvttps_epi32(r.at(t1))));
            _mm_store_si128((__m128i*)(mg + i),
                            mod8<k_mod_shift_g>(_mm_cvttps_epi32(g.at(t0)), _mm_cvttps_epi32(g.at(t1))));
            _mm_store_si128((__m128i*)(mb + i),
                            mod8<k_mod_shift_b>(_mm_cvttps_epi32(bl.at(t0)), _mm_cvttps_epi32(bl.at(t1))));
        }
        __m128 uf0, vf0, uf1, vf1;
        coords4<Persp>(u, v, uq, vq, q, t0, uf0, vf0);
        coords4<Persp>(u, v, uq, vq, q, t1, uf1, vf1);
        if constexpr (Filter) {
            alignas(16) float us[8], vs[8];
            _mm_store_ps(us, uf0);
            _mm_store_ps(us + 4, uf1);
            _mm_store_ps(vs, vf0);
            _mm_store_ps(vs + 4, vf1);
            // Coordinates go in unwrapped, since the sampler needs their fractions and does its
            // own wrapping. The offset is applied here and not to unfiltered texels.
            for (int k = 0; k < 8; k++) tex[i + k] = tex_fetch_bilinear(p.src, us[k] + p.offset, vs[k] + p.offset);
        } else {
            // Keeps the compiler from splitting the nibble halves into a loop of
            // their own, which would work the coordinates out twice.
            if constexpr (Depth == 0) __asm__ __volatile__("");
            // Out-of-range values truncate to INT_MIN, which wraps to texel 0.
            address8<Depth, Window, Wrap>(place, _mm_and_si128(_mm_cvttps_epi32(uf0), c255),
                                    _mm_and_si128(_mm_cvttps_epi32(vf0), c255),
                                    _mm_and_si128(_mm_cvttps_epi32(uf1), c255),
                                    _mm_and_si128(_mm_cvttps_epi32(vf1), c255), addr + i, half + i);
        }
    }
}

template <int Depth, bool Window, bool Wrap, bool Persp, bool Shaded, bool Filter>
void textured_spans(const RasterTarget& t, const int* x, const int* y, const float (*attr)[k_max_attr],
                    const SwTriTexture& p) {
    tri_walk<attr_count(Persp, Shaded), false>(
        t, x, y, attr, [&](uint16_t* line, int xl, int xr, int from, int to, const float* a, const float* b) {
            // Buffers a variant does not fill shrink to eight entries, which saves stack:
            // modulation is needed only when shaded, nibble halves only for 4-bit pages.
            constexpr int k_mods = Shaded ? k_tex_run : 8, k_halves = Depth == 0 ? k_tex_run : 8;
            alignas(16) uint32_t addr[k_tex_run], half[k_halves];
            alignas(16) uint16_t tex[k_tex_run], mr[k_mods], mg[k_mods], mb[k_mods];
            // The shared arguments are copied for each span because the buffer pointers refer to
            // this call's stack.
            SwStoreArgs args = p.args;
            args.tex = tex;
            args.mr = mr;
            args.mg = mg;
            args.mb = mb;
            // Long spans are cut into runs: 300 pixels become 256 and 44. The address pass starts
            // again from px0 - xl each time, so the cut does not disturb interpolation.
            for (int px0 = from; px0 <= to; px0 += k_tex_run) {
                const int n = to - px0 + 1 < k_tex_run ? to - px0 + 1 : k_tex_run;
                address_run<Depth, Window, Wrap, Persp, Shaded, Filter>(p, xl, xr, px0, n, a, b, addr, half, tex, mr,
                                                                        mg, mb);
                if constexpr (Filter) {
                    // The first pass already sampled the texels.
                } else if constexpr (Depth == 0) {
                    // The count is rounded up to match the groups of eight: 44 pixels fetch 48
                    // texels. The addresses of the extra ones were filled in by address_run.
                    fetch_run_nibbles(p.tx, addr, half, (n + 7) & ~7, tex);
                } else {
                    // The base is 0 because the addresses already include the page, and the null
                    // selector is read only by the 4-bit branch, which is not used here.
                    fetch_run_texels<Depth>(p.tx, 0, addr, nullptr, (n + 7) & ~7, tex);
                }
                // The store gets the true n, so the surplus texels do not reach the surface. All
                // texels of the run were read before this point, so a run cannot see its own
                // pixels.
                p.store(line + px0, n, args);
            }
        });
}

// The plain per-pixel path: one texel fetch and one store per pixel, in order.
// Used where the primitive draws over its own texture or CLUT, and by tests.
template <int N, bool Persp, bool Shaded>
void textured_reference(const RasterTarget& t, const int* x, const int* y, const float (*attr)[k_max_attr],
                        const SwTriTexture& p) {
    tri_walk<N, false>(t, x, y, attr, [&](uint16_t* line, int xl, int xr, int from, int to, const float* a,
                                          const float* b) {
        const SwTexSource src = p.src;
        for (int px = from; px <= to; px++) {
            const float tt = (float)(px - xl) / (float)(xr - xl);
            float u = a[A_U] + (b[A_U] - a[A_U]) * tt, v = a[A_V] + (b[A_V] - a[A_V]) * tt;
            if constexpr (Persp) {
                const float q = a[A_Q] + (b[A_Q] - a[A_Q]) * tt;
                if (q > 1e-12f) {
                    // u and v are replaced together only when q is usable; otherwise the linear
                    // values computed above stand.
                    u = (a[A_UQ] + (b[A_UQ] - a[A_UQ]) * tt) / q;
                    v = (a[A_VQ] + (b[A_VQ] - a[A_VQ]) * tt) / q;
                }
            }
            const uint16_t texel = p.filter ? tex_fetch_bilinear(src, u + p.offset, v + p.offset)
                                            : tex_fetch(src, cvtt(u) & 255, cvtt(v) & 255);
            // The fixed modulation applies to unshaded triangles; shading replaces all three
            // values below.
            int mr = p.args.fixed_r, mg = p.args.fixed_g, mb = p.args.fixed_b;
            if constexpr (Shaded) {
                constexpr int c = attr_rgb(Persp);
                mr = clamp31(cvtt(a[c] + (b[c] - a[c]) * tt));
                mg = clamp31(cvtt(a[c + 1] + (b[c + 1] - a[c + 1]) * tt));
                mb = clamp31(cvtt(a[c + 2] + (b[c + 2] - a[c + 2]) * tt));
            }
            // Each pixel is stored before the next texel is fetched, so a triangle drawn over its
            // own texture sees the pixels it has just written.
            store_textured(&line[px], texel, mr, mg, mb, p.raw);
        }
    });
}

template <bool Persp, bool Shaded>
void textured_by_depth(const RasterTarget& t, const int* x, const int* y, const float (*attr)[k_max_attr],
                       const SwTriTexture& p) {
    // The sampler works from src, which makes depth, window and wrap irrelevant here. One fixed
    // choice of them avoids building variants that would behave alike.
    if (p.filter) {
        textured_spans<0, false, false, Persp, Shaded, true>(t, x, y, attr, p);
        return;
    }
    auto by_wrap = [&](auto depth, auto window) {
        // A 4-bit page does not reach past the right edge of VRAM, so no wrapping variant is built
        // for it.
        constexpr bool can_wrap = depth.value != 0;
        // An 8-bit page at x = 960 ends at 1088 and needs wrapped addresses, while one at 896 ends
        // at exactly 1024 and does not.
        if (can_wrap && tex_page_wraps(depth.value, p.tx.xbase))
            textured_spans<depth.value, window.value, can_wrap, Persp, Shaded, false>(t, x, y, attr, p);
        else
            textured_spans<depth.value, window.value, false, Persp, Shaded, false>(t, x, y, attr, p);
    };
    auto by_window = [&](auto depth) {
        if (p.tx.window)
            by_wrap(depth, std::true_type{});
        else
            by_wrap(depth, std::false_type{});
    };
    // A depth other than 0 or 1 is drawn as 15-bit.
    switch (p.tx.depth) {
        case 0: by_window(ic<0>{}); break;
        case 1: by_window(ic<1>{}); break;
        default: by_window(ic<2>{}); break;
    }
}

// Box of target pixels a triangle can write: its vertices, inside the clip.
void triangle_box(const RasterTarget& t, const int* x, const int* y, int box[4]) {
    // The box keeps the right column and bottom row that the walk leaves out, so it can only be
    // larger than the area drawn. For a triangle outside the clip its ends come out reversed.
    int x0 = x[0], x1 = x[0], y0 = y[0], y1 = y[0];
    for (int i = 1; i < 3; i++) {
        x0 = x[i] < x0 ? x[i] : x0;
        x1 = x[i] > x1 ? x[i] : x1;
        y0 = y[i] < y0 ? y[i] : y0;
        y1 = y[i] > y1 ? y[i] : y1;
    }
    box[0] = x0 > t.clip_x1 ? x0 : t.clip_x1;
    box[1] = y0 > t.clip_y1 ? y0 : t.clip_y1;
    box[2] = x1 < t.clip_x2 ? x1 : t.clip_x2;
    box[3] = y1 < t.clip_y2 ? y1 : t.clip_y2;
}

void textured_dispatch(const RasterTarget& t, const int* x, const int* y, const float (*attr)[k_max_attr],
                       int clut_x, int clut_y, int texpage, int shaded, int mr, int mg, int mb, int raw,
                       int perspective) {
    SwTriTexture p;
    p.src = tex_source(texpage, clut_x, clut_y);
    p.filter = g_texture_filter != 0;
    p.offset = filter_offset(t.scale);
    p.raw = raw;
    p.args = SwStoreArgs{};
    p.args.fixed_r = (uint16_t)mr;
    p.args.fixed_g = (uint16_t)mg;
    p.args.fixed_b = (uint16_t)mb;
    p.args.setbit = g_mask_set_bit ? 0x8000 : 0;
    // One past the last pixel of the whole surface, not of the row, so the store routine knows how
    // far memory reaches.
    p.args.end = t.pixels + (size_t)t.width * t.height;
    int box[4];
    triangle_box(t, x, y, box);
    // The test has to come before any setup for runs: reading texels ahead and copying the CLUT
    // are correct only if this triangle does not change them.
    if (g_sw_textured_reference || sw_texture_hazard(t, texpage, clut_x, clut_y, box[0], box[1], box[2], box[3])) {
        if (shaded)
            perspective ? textured_reference<attr_count(true, true), true, true>(t, x, y, attr, p)
                        : textured_reference<attr_count(false, true), false, true>(t, x, y, attr, p);
        else
            perspective ? textured_reference<attr_count(true, false), true, false>(t, x, y, attr, p)
                        : textured_reference<attr_count(false, false), false, false>(t, x, y, attr, p);
        return;
    }
    sw_texture_setup(p.tx, texpage, clut_x, clut_y);
    // Only unfiltered 4-bit fetches use the table, so the other cases skip the cost of building
    // it.
    if (p.tx.depth == 0 && !p.filter) sw_texture_nibble_table(p.tx);
    // Shaded pixels always modulate (the colour varies); raw skips it.
    const int mod = shaded ? (raw ? k_mod_none : k_mod_per_pixel)
                           : (needs_modulation(mr, mg, mb, raw) ? k_mod_fixed : k_mod_none);
    // Blending, modulation and mask check are settled once here, so the spans call one fixed
    // routine.
    p.store = sw_tex_store_for(blend_variant(), mod, g_mask_check_bit != 0);
    if (shaded)
        perspective ? textured_by_depth<true, true>(t, x, y, attr, p) : textured_by_depth<false, true>(t, x, y, attr, p);
    else
        perspective ? textured_by_depth<true, false>(t, x, y, attr, p)
                    : textured_by_depth<false, false>(t, x, y, attr, p);
}

void fill_tex_attrs(float (*attr)[k_max_attr], const int* u, const int* v, int perspective) {
    // Without perspective, slots 2 to 4 are left alone, because the shaded caller puts its colours
    // there.
    for (int i = 0; i < 3; i++) {
        attr[i][A_U] = (float)u[i];
        attr[i][A_V] = (float)v[i];
        if (!perspective) continue;
        const float q = g_perspective_q[i];
        // u * q and v * q vary linearly across the screen where u and v do not, so these are what
        // the walk interpolates; the division by q comes later for each pixel.
        attr[i][A_UQ] = (float)u[i] * q;
        attr[i][A_VQ] = (float)v[i] * q;
        attr[i][A_Q] = q;
    }
}

}  // namespace

void raster_flat_triangle(const RasterTarget& t, const int* x, const int* y, uint16_t colour) {
    if (!t.pixels) return;
    // Both settings become template arguments, which keeps their tests out of the pixel loop.
    const bool semi = g_semi_trans_enabled != 0, check = g_mask_check_bit != 0;
    if (semi)
        check ? flat_impl<true, true>(t, x, y, colour) : flat_impl<true, false>(t, x, y, colour);
    else
        check ? flat_impl<false, true>(t, x, y, colour) : flat_impl<false, false>(t, x, y, colour);
}

void raster_gouraud_triangle(const RasterTarget& t, const int* x, const int* y, const uint16_t* c) {
    if (!t.pixels) return;
    const bool semi = g_semi_trans_enabled != 0, check = g_mask_check_bit != 0;
    if (semi)
        check ? gouraud_impl<true, true>(t, x, y, c) : gouraud_impl<true, false>(t, x, y, c);
    else
        check ? gouraud_impl<false, true>(t, x, y, c) : gouraud_impl<false, false>(t, x, y, c);
}

void raster_textured_triangle(const RasterTarget& t, const int* x, const int* y, const int* u, const int* v,
                              int clut_x, int clut_y, int texpage, int perspective) {
    // VRAM is required even when another target is drawn, since the texture and CLUT come from it.
    if (!t.pixels || !g_vram) return;
    float attr[3][k_max_attr] = {};
    fill_tex_attrs(attr, u, v, perspective);
    textured_dispatch(t, x, y, attr, clut_x, clut_y, texpage, 0, g_mod_r, g_mod_g, g_mod_b, g_raw_texture,
                      perspective);
}

void raster_shaded_textured_triangle(const RasterTarget& t, const int* x, const int* y, const int* u,
                                     const int* v, const int* r, const int* g, const int* b, int clut_x,
                                     int clut_y, int texpage, int raw, int perspective) {
    if (!t.pixels || !g_vram) return;
    float attr[3][k_max_attr] = {};
    fill_tex_attrs(attr, u, v, perspective);
    for (int i = 0; i < 3; i++) {
        // The colours must start at the slot that the walk and address_run work out from the same
        // perspective setting; otherwise they would read coordinates as colours.
        const int c = attr_rgb(perspective != 0);
        attr[i][c] = (float)r[i];
        attr[i][c + 1] = (float)g[i];
        attr[i][c + 2] = (float)b[i];
    }
    // The three 16s are neutral, since (c * 16) >> 4 is c, and they are not used for shaded
    // pixels, which take the interpolated colour or, when raw, none.
    textured_dispatch(t, x, y, attr, clut_x, clut_y, texpage, 1, 16, 16, 16, raw, perspective);
}

}  // namespace Kelvane

using namespace Kelvane;

namespace {

// Vertices of the high-resolution target: scaled integers, or the precise
// sub-pixel positions when the GPU core supplied them.
void hr_vertices(const int* x, const int* y, int* hx, int* hy) {
    const int s = g_scale;
    for (int i = 0; i < 3; i++) {
        // The precise positions are used only while their flag is set, which lasts until the end
        // of the current draw call. The 1x target keeps its whole-pixel vertices either way.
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
    // Each triangle entry point ends with this, even when nothing was drawn. Otherwise the next
    // triangle would take over positions and depth values that belong to this one.
    g_precise_valid = 0;
    g_perspective_valid = 0;
}

bool has_no_area(const int* x, const int* y) {
    // Compares the two halves of the cross product, in 64 bits so large coordinates cannot
    // overflow. For (0,0), (2,2), (4,4) it is 2 * 4 against 4 * 2, so the points lie on one line.
    return ((int64_t)x[1] - x[0]) * ((int64_t)y[2] - y[0]) == ((int64_t)x[2] - x[0]) * ((int64_t)y[1] - y[0]);
}

}  // namespace

extern "C" void sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
    raster_flat_triangle(vram_target(), x, y, colour);
    // The other targets repeat the same triangle with vertices converted to their own scale; the
    // colour needs no change.
    if (has_hr_target()) {
        int hx[3], hy[3];
        hr_vertices(x, y, hx, hy);
        raster_flat_triangle(hr_target(), hx, hy, colour);
    }
    if (has_wide_target()) {
        int wx[3], wy[3];
        wide_vertices(x, y, wx, wy);
        raster_flat_triangle(wide_target(), wx, wy, colour);
    }
    clear_one_shot();
}

extern "C" void sw_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                                         uint16_t c2) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
    const uint16_t c[3] = {c0, c1, c2};
    raster_gouraud_triangle(vram_target(), x, y, c);
    // The vertex colours are shared by all targets, and only the positions are converted.
    if (has_hr_target()) {
        int hx[3], hy[3];
        hr_vertices(x, y, hx, hy);
        raster_gouraud_triangle(hr_target(), hx, hy, c);
    }
    if (has_wide_target()) {
        int wx[3], wy[3];
        wide_vertices(x, y, wx, wy);
        raster_gouraud_triangle(wide_target(), wx, wy, c);
    }
    clear_one_shot();
}

extern "C" void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                                          int y2, int u2, int v2, int clut_x, int clut_y, int texpage) {
    const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2};
    const int u[3] = {u0, u1, u2}, v[3] = {v0, v1, v2};
    // The test uses the 1x vertices and decides for every target, so a triangle flat at 1x is
    // skipped at high resolution too.
    if (!has_no_area(x, y)) {
        const int persp = g_perspective_valid;
        // The limits are shared state that tex_fetch_bilinear clamps to, so they must be set
        // before the first target is drawn. They come from the 1x vertices and serve all targets.
        if (g_texture_filter) uv_bounds_triangle(x, y, u, v, persp, g_uv_lim);
        raster_textured_triangle(vram_target(), x, y, u, v, clut_x, clut_y, texpage, persp);
        if (has_hr_target()) {
            int hx[3], hy[3];
            hr_vertices(x, y, hx, hy);
            raster_textured_triangle(hr_target(), hx, hy, u, v, clut_x, clut_y, texpage, persp);
        }
        if (has_wide_target()) {
            int wx[3], wy[3];
            wide_vertices(x, y, wx, wy);
            raster_textured_triangle(wide_target(), wx, wy, u, v, clut_x, clut_y, texpage, persp);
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
        // Each channel is the top five bits of its byte, red lowest: a byte of 128 gives 16, which
        // leaves the texel's channel unchanged.
        r[i] = (int)((c[i] >> 3) & 31);
        g[i] = (int)((c[i] >> 11) & 31);
        b[i] = (int)((c[i] >> 19) & 31);
    }
    if (!has_no_area(x, y)) {
        // Read once, so all targets of this triangle use the same choice; the flag is cleared only
        // after the last one.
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
        if (has_wide_target()) {
            int wx[3], wy[3];
            wide_vertices(x, y, wx, wy);
            raster_shaded_textured_triangle(wide_target(), wx, wy, u, v, r, g, b, clut_x, clut_y, texpage,
                                            raw_texture, persp);
        }
    }
    clear_one_shot();
}
