// Textured triangles and rectangles become three textured vertices each.
#include "render/gl/draw/gl_textured.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_depth.h"
#include "render/gl/draw/gl_depth_code.h"
#include "render/gl/draw/gl_hd_cache.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_state.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/rt_ring.h"

namespace {

// Turns textured primitives into batch keys and three vertices each, after making sure that the
// texels they read are current. Rectangles and projected triangles both end in
// gpu_textured_triangle: gpu_textured_rect splits into two triangles with common texel limits,
// while the projected entry point clips against the drawing area and sends a fan. Precise
// positions, texture coordinates and depths travel beside the integer arguments in g_gl_triangle,
// whose valid flags must be set before the call and cleared afterwards. Pending uploads, flat
// batches and unpacked drawing are flushed before the vertices are queued.
int sign_of(long long v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// A range crossing a 256-texel boundary covers the whole page.
void finish(int* lo, int* hi) {
    // The exclusive or shows whether the ends differ above the low eight bits: 250 and 260 do and
    // give 0..255, while 256 and 300 do not and give 0..44.
    if ((*lo ^ *hi) >= 256) {
        *lo = 0;
        *hi = 255;
    } else {
        *lo &= 255;
        *hi &= 255;
    }
}

// Direction in which a texture coordinate runs along the screen: 1 rising, -1 falling. It is 0 for
// a triangle without area and when the coordinate changes along both screen axes or neither,
// because no single direction exists then. The gradient is divided by e only in sign, as e may be
// negative.
int axis_sign(long long gx, long long gy, long long e) {
    if (e == 0 || (gx != 0) == (gy != 0)) return 0;
    return sign_of(gx != 0 ? gx : gy) * sign_of(e);
}

// Whether the texels or palette a primitive reads were drawn on the GPU and
// not yet packed into the raw texture.
bool samples_packed_area(int tx, int ty, int depth, int clut_x, int clut_y, const int* bounds, bool palette_only) {
    if (!g_gl_coherence.pack_dirty.valid) return false;
    const GlRect& p = g_gl_coherence.pack_dirty;
    const auto overlaps = [&](int x1, int y1, int x2, int y2) {
        return x1 <= p.x2 && x2 >= p.x1 && y1 <= p.y2 && y2 >= p.y1;
    };
    // Texels per 16-bit VRAM word, used to turn texel limits into VRAM columns: 4-bit texels
    // 0..255 cover 64 columns, 8-bit ones 128. Null bounds stand for the whole page.
    const int k = depth == 0 ? 4 : depth == 1 ? 2 : 1;
    const bool page = bounds ? overlaps(tx + bounds[0] / k, ty + bounds[1], tx + bounds[2] / k, ty + bounds[3])
                             : overlaps(tx, ty, tx + 256 / k - 1, ty + 255);
    if (page && !palette_only) return true;
    // Palettes occupy one row of 16 or 256 words; direct-colour textures have none. With
    // palette_only the page overlap is ignored and only this test decides.
    return depth < 2 && overlaps(clut_x, clut_y, clut_x + (depth == 0 ? 15 : 255), clut_y);
}

}  // namespace

// Finds the inclusive texel range of a triangle and, per axis, whether it is mirrored. e is twice
// the signed area, and gx and gy are the coordinate's screen gradients multiplied by e. The far
// edge is not sampled when the coordinate runs along one axis: corners (0,0), (8,0), (0,8) with u
// 0, 8, 0 give 0..7, and the mirrored u 8, 0, 8 gives 1..8.
void gl_tex_bounds_triangle(const int* x, const int* y, const int* u, const int* v, int bounds[4], int sign[2]) {
    const long long e = (long long)(x[1] - x[0]) * (y[2] - y[0]) - (long long)(x[2] - x[0]) * (y[1] - y[0]);
    const int* c[2] = {u, v};
    for (int a = 0; a < 2; ++a) {
        const int* t = c[a];
        const long long gx = (long long)t[0] * (y[1] - y[2]) + (long long)t[1] * (y[2] - y[0]) +
                             (long long)t[2] * (y[0] - y[1]);
        const long long gy = (long long)t[0] * (x[2] - x[1]) + (long long)t[1] * (x[0] - x[2]) +
                             (long long)t[2] * (x[1] - x[0]);
        const int s = axis_sign(gx, gy, e);
        int lo = std::min({t[0], t[1], t[2]}), hi = std::max({t[0], t[1], t[2]});
        if (s > 0 && hi > lo) --hi;
        if (s < 0 && hi > lo) ++lo;
        finish(&lo, &hi);
        bounds[a] = lo;
        bounds[a + 2] = hi;
        sign[a] = s;
    }
}

// The second coordinate is an exclusive end, so 0 to 8 gives 0..7 and the mirrored 8 to 0 gives
// 1..8. Equal ends keep their single texel.
void gl_tex_bounds_rect(int u0, int v0, int u1, int v1, int bounds[4]) {
    const int c0[2] = {u0, v0}, c1[2] = {u1, v1};
    for (int a = 0; a < 2; ++a) {
        int lo = std::min(c0[a], c1[a]), hi = std::max(c0[a], c1[a]);
        if (c1[a] < c0[a] && lo < hi) ++lo;
        if (c1[a] > c0[a]) --hi;
        finish(&lo, &hi);
        bounds[a] = lo;
        bounds[a + 2] = hi;
    }
}

namespace {
// A replacement image set by a test in place of the HD texture session.
struct HdTestSource {
    uint32_t texture;
    float source[4];
    int mode;
};
// A texture of 0 means that no test image is set; a nonzero one keeps gpu_textured_triangle from
// asking the session.
HdTestSource s_hd_test = {};

// Each null hook falls back to the real session function. Set both together, because an image is
// released through whichever release function is current.
GlHdAcquireFn s_hd_acquire = nullptr;
GlHdReleaseFn s_hd_release = nullptr;

// A replacement for this primitive from the HD texture session, as a cached
// texture; false leaves it on the VRAM texture.
struct HdSource {
    GLuint texture;
    float source[4];
    int mode;
};

bool hd_replacement(int page, int clut_x, int clut_y, const int* bounds, int semi, GpuHdTextureImage* img,
                    HdSource* out) {
    const HdUvBounds b = {bounds[0], bounds[1], bounds[2], bounds[3]};
    // Packs the texture window into five-bit fields: mask x, mask y, offset x, offset y from the
    // low end. Mask x 1 with offset x 2 gives 1 + 2048 = 2049. The vertices carry the same
    // packing.
    const uint32_t twin = uint32_t(g_gl_draw.tex_window_mask_x | (g_gl_draw.tex_window_mask_y << 5) |
                                   (g_gl_draw.tex_window_offset_x << 10) | (g_gl_draw.tex_window_offset_y << 15));
    *img = {};
    const GlHdAcquireFn acquire = s_hd_acquire ? s_hd_acquire : gpu_hd_textures_acquire_gl_draw;
    if (!acquire(page, clut_x, clut_y, &b, twin, semi >= 0 ? 1 : 0, img)) return false;
    // If no GL texture can be had, the image may already be acquired; it is left in img for the
    // caller to release.
    const GLuint t = hd_gl_texture_for(img);
    if (!t) return false;
    *out = {t, {float(img->u_origin), float(img->v_origin), float(img->u_extent), float(img->v_extent)}, img->kind};
    return true;
}

void hd_release(GpuHdTextureImage* img) { (s_hd_release ? s_hd_release : gpu_hd_textures_release_image)(img); }
}  // namespace

extern "C" void gl_renderer_hd_session_for_test(GlHdAcquireFn acquire, GlHdReleaseFn release) {
    s_hd_acquire = acquire;
    s_hd_release = release;
}

extern "C" void gl_renderer_hd_source_for_test(uint32_t texture, float origin_u, float origin_v, float extent_u,
                                               float extent_v, int mode) {
    s_hd_test = {texture, {origin_u, origin_v, extent_u, extent_v}, texture ? mode : 0};
}

// Draws one triangle; colours holds three floats per vertex and a negative semi means opaque.
// Non-null limits replace the computed texel range and also switch off the mirror bias, so such
// callers must bias their own coordinates.
void gpu_textured_triangle(const int* xs, const int* ys, const int* us, const int* vs, const float* colours, int page,
                           int clut_x, int clut_y, int raw, int semi, const int* limits) {
    if (!g_gl_context.pipeline_ready) return;
    // 1. Filter word; a texture bank is sampled nearest.
    const GLuint bank = g_selected_bank_tex;
    const int live_clut = bank ? g_selected_bank_live_clut : 0;
    // Calls with limits count as three-dimensional only if precise texture coordinates came along,
    // which keeps plain rectangles out.
    const bool three_d = (g_gl_triangle.xy_valid || g_gl_triangle.q_valid) && (!limits || g_gl_triangle.uv_valid);
    int filter = g_gl_prim.texture_filter;
    // Filter 2 is kept for three-dimensional triangles only. Level of detail is added as 16, so
    // filter 1 becomes 17. The bank test has to come last, since it clears both parts.
    if (filter == 2 && !three_d) filter = 0;
    if (g_gl_draw_settings.texture_lod && three_d) filter += 16;
    if (bank) filter = 0;
    // 2-3. Bounds and mirror bias.
    int bounds[4];
    int u[3] = {us[0], us[1], us[2]}, v[3] = {vs[0], vs[1], vs[2]};
    if (limits) {
        std::memcpy(bounds, limits, sizeof bounds);
    } else if (g_gl_triangle.q_valid) {
        // Under perspective the coordinate is not linear on screen, so no edge texel can be ruled
        // out and the full minimum to maximum is kept.
        for (int a = 0; a < 2; ++a) {
            const int* t = a ? vs : us;
            int lo = std::min({t[0], t[1], t[2]}), hi = std::max({t[0], t[1], t[2]});
            finish(&lo, &hi);
            bounds[a] = lo;
            bounds[a + 2] = hi;
        }
    } else {
        int sign[2];
        gl_tex_bounds_triangle(xs, ys, us, vs, bounds, sign);
        // A mirrored coordinate is moved up by one so that pixel centres hit the intended texels:
        // u running 8 to 0 over 8 pixels becomes 9 to 1, and the first centre reads 8.5, texel 8,
        // the last 1.5, texel 1.
        if (sign[0] < 0)
            for (int& t : u) ++t;
        if (sign[1] < 0)
            for (int& t : v) ++t;
    }
    // 4-6. The texture source: an HD replacement in HD texture mode (never
    // with a bank), else the sampled area of the raw texture must be current,
    // including what batched primitives drew there. A bank with its own
    // palette reads no VRAM; one with the live palette reads only that.
    flush_cpu_upload();
    // Page 0x95, for example, means depth 1, column 5 * 64 = 320 and row 256. Depth value 3 is
    // treated as 2.
    const int depth = std::min((page >> 7) & 3, 2);
    const int tx = (page & 15) * 64, ty = (page & 16) ? 256 : 0;
    GpuHdTextureImage hd_img = {};
    HdSource hd = {s_hd_test.texture, {0, 0, 0, 0}, s_hd_test.mode};
    std::memcpy(hd.source, s_hd_test.source, sizeof hd.source);
    const bool hd_asked = !hd.texture && g_gl_coherence.hd_native_authority && !bank;
    // A failed request resets the whole source, leaving texture 0 and so the VRAM path.
    if (hd_asked && !hd_replacement(page, clut_x, clut_y, bounds, semi, &hd_img, &hd)) hd = {};
    // Flat primitives wait in a batch of their own, so they are drawn now to stay beneath this
    // later triangle.
    if (g_gl_batch.flat.count) {
        batch_site_note(1, k_site_textured);
        flush_flat_batch_impl();
    }
    // A texture window remaps coordinates, so the texel limits no longer tell which part of the
    // page is read; the whole page is tested instead.
    const bool window = g_gl_draw.tex_window_mask_x || g_gl_draw.tex_window_mask_y;
    if (!hd.texture && (!bank || live_clut) &&
        samples_packed_area(tx, ty, depth, clut_x, clut_y, window ? nullptr : bounds, bank != 0)) {
        // Batches are drawn before packing so that their pixels are part of what is packed; in the
        // other order this triangle would sample old texels.
        flush_batches(k_site_tex_feedback);
        pack_flush();
    }
    const int p0[2] = {xs[0], ys[0]}, p1[2] = {xs[1], ys[1]}, p2[2] = {xs[2], ys[2]};
    mark_prim_dirty(p0, p1, 3, p2);
    // 7-9. Keys.
    GlTexKeys k = {};
    k.cls = gl_batch_classify(semi, g_gl_draw.mask_check,
                              bank ? mod_texture_bank_batchable(1, g_gl_draw.mask_check, semi) : 1);
    k.filter = uint32_t(filter);
    k.bank_tex = bank;
    k.bank_live_clut = live_clut;
    k.hd_tex = hd.texture;
    const float fx[3] = {float(xs[0]), float(xs[1]), float(xs[2])};
    k.gate = bd_prim_gate(fx, 3, 1);
    k.twin[0] = g_gl_draw.tex_window_mask_x;
    k.twin[1] = g_gl_draw.tex_window_mask_y;
    k.twin[2] = g_gl_draw.tex_window_offset_x;
    k.twin[3] = g_gl_draw.tex_window_offset_y;
    // Depth of precise opaque triangles; rectangles carry no depth.
    k.depth = gl_depth_triangle_tested(semi < 0, g_gl_triangle.xy_valid, g_gl_triangle.z_valid, g_gl_triangle.z);
    k.b3d = g_bcls_on && g_gl_triangle.xy_valid && g_gl_triangle.z_valid ? 1 : 0;
    // Working copies that the seam step moves in place; g_gl_triangle itself keeps the original
    // corners.
    float px[3], py[3], pz[3] = {g_gl_triangle.z[0], g_gl_triangle.z[1], g_gl_triangle.z[2]};
    for (int i = 0; i < 3; ++i) {
        px[i] = g_gl_triangle.xy_valid ? g_gl_triangle.x[i] : float(xs[i]);
        py[i] = g_gl_triangle.xy_valid ? g_gl_triangle.y[i] : float(ys[i]);
    }
    float bary[9];
    // bary receives three weights per moved corner, expressing it in terms of the original three.
    // It is filled only when the expansion takes place and is read only under `seam`.
    const bool seam = k.depth && g_pgxp_seam && seam_expand(px, py, seam_width(g_pgxp_seam, g_gl_scale.output), bary);
    if (k.depth) depth_before_tri(g_gl_triangle.z);
    pgxp_tri_log_tri('T', k.depth, semi, px, py, g_gl_triangle.z_valid ? pz : nullptr);
    // 10. Vertices.
    const bool dither = g_gl_draw.dither && g_gl_draw_settings.dither_mode != 0 && !raw && !g_gl_draw.prim_rect;
    // Opaque is 0 and blend modes 0..3 become 1..4, with 8 added for dithering: mode 1 with
    // dithering is 10.
    const float semi_code = float((semi < 0 ? 0 : semi + 1) + (dither ? 8 : 0));
    const float twin = float(g_gl_draw.tex_window_mask_x | (g_gl_draw.tex_window_mask_y << 5) |
                             (g_gl_draw.tex_window_offset_x << 10) | (g_gl_draw.tex_window_offset_y << 15));
    GlTexVertex out[3] = {};
    for (int i = 0; i < 3; ++i) {
        GlTexVertex& o = out[i];
        o.x = g_gl_triangle.xy_valid ? g_gl_triangle.x[i] : float(xs[i]);
        o.y = g_gl_triangle.xy_valid ? g_gl_triangle.y[i] : float(ys[i]);
        // The mirror bias reaches only the integer coordinates; precise ones are passed on as they
        // are.
        o.u = g_gl_triangle.uv_valid ? g_gl_triangle.u[i] : float(u[i]);
        o.v = g_gl_triangle.uv_valid ? g_gl_triangle.v[i] : float(v[i]);
        o.r = colours[3 * i];
        o.g = colours[3 * i + 1];
        o.b = colours[3 * i + 2];
        o.a = 1.0f;
        o.tpage_x = float(tx);
        o.tpage_y = float(ty);
        o.clut_x = float(clut_x);
        o.clut_y = float(clut_y);
        o.depth = float(depth);
        o.raw = raw ? 1.0f : 0.0f;
        for (int b = 0; b < 4; ++b) o.limits[b] = float(bounds[b]);
        o.semi = semi_code;
        o.q = g_gl_triangle.q_valid ? g_gl_triangle.q[i] : 0.0f;
        o.twin = twin;
        o.filter = float(filter);
        for (int b = 0; b < 4; ++b) o.hd_source[b] = hd.source[b];
        o.hd_mode = float(hd.mode);
    }
    if (seam) {
        // Moved vertices take the attributes of where they now lie.
        const float q[3] = {out[0].q, out[1].q, out[2].q};
        const float iz[3] = {1.0f / pz[0], 1.0f / pz[1], 1.0f / pz[2]};
        const bool has_q = g_gl_triangle.q_valid != 0;
        // The vertices are walked as a flat float array from x. This relies on x being the first
        // member, on members being floats, and on u, v and r, g, b lying next to each other.
        constexpr int stride = int(sizeof(GlTexVertex) / sizeof(float));
        float* first = &out[0].x;
        seam_attr(bary, first, stride, int(offsetof(GlTexVertex, u) / sizeof(float)), 2, has_q ? q : nullptr);
        seam_attr(bary, first, stride, int(offsetof(GlTexVertex, r) / sizeof(float)), 3,
                  g_pgxp_cpersp ? (has_q ? q : iz) : nullptr);
        if (has_q) {
            float nq[3];
            for (int i = 0; i < 3; ++i) {
                nq[i] = bary[3 * i] * q[0] + bary[3 * i + 1] * q[1] + bary[3 * i + 2] * q[2];
                // A corner moved outwards can have negative weights, so the sum may reach zero or
                // below; that corner then keeps its former q.
                if (nq[i] > 1e-9f) out[i].q = nq[i];
            }
        }
        // Depths are moved only now, since iz above had to be taken from the original corners. The
        // new depths go into the depth code below.
        seam_depths(bary, pz);
        for (int i = 0; i < 3; ++i) {
            out[i].x = px[i];
            out[i].y = py[i];
        }
    }
    // For depth-tested triangles, alpha carries the encoded depth instead of 1.0.
    if (k.depth)
        for (int i = 0; i < 3; ++i) out[i].a = gl_tex_depth_code(pz[i], g_pgxp_cpersp);
    tex_batch_add(k, out);
    // Runs whenever the session was asked, including when it had no replacement. The batch key
    // holds the GL texture name, not the image.
    if (hd_asked) hd_release(&hd_img);
}

// Draws the rectangle as two triangles that share the diagonal from top right to bottom left.
// Sizes below 1 draw nothing.
void gpu_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x, int clut_y, int page,
                       int semi) {
    if (w < 1 || h < 1) return;
    int bounds[4];
    gl_tex_bounds_rect(u0, v0, u1, v1, bounds);
    // The mirror bias for rectangles, because passing limits skips the one in
    // gpu_textured_triangle. It must follow gl_tex_bounds_rect, which expects the unshifted ends.
    if (u1 < u0) ++u0, ++u1;
    if (v1 < v0) ++v0, ++v1;
    const float m[3] = {float(g_gl_prim.modulate_r) / 255.0f, float(g_gl_prim.modulate_g) / 255.0f,
                        float(g_gl_prim.modulate_b) / 255.0f};
    const float col[9] = {m[0], m[1], m[2], m[0], m[1], m[2], m[0], m[1], m[2]};
    const int xa[3] = {x, x + w, x}, ya[3] = {y, y, y + h};
    const int ua[3] = {u0, u1, u0}, va[3] = {v0, v0, v1};
    const int xb[3] = {x + w, x, x + w}, yb[3] = {y, y + h, y + h};
    const int ub[3] = {u1, u0, u1}, vb[3] = {v0, v1, v1};
    // The flag turns dithering off for both halves, and the previous value is put back afterwards.
    const int saved = g_gl_draw.prim_rect;
    g_gl_draw.prim_rect = 1;
    gpu_textured_triangle(xa, ya, ua, va, col, page, clut_x, clut_y, g_gl_prim.modulate_raw, semi, bounds);
    gpu_textured_triangle(xb, yb, ub, vb, col, page, clut_x, clut_y, g_gl_prim.modulate_raw, semi, bounds);
    g_gl_draw.prim_rect = saved;
}

// Clips a triangle against five planes, one after the other, and returns the corner count of the
// convex result, or 0 if nothing is left. Each corner is x * w, y * w, w, u, v and three colours.
// A plane adds at most one corner, so 3 + 5 = 8 fit in the arrays of nine.
int gl_clip_projected(const double in[3][8], double left, double right, double top, double bottom, double out[9][8]) {
    double a[9][8], b[9][8];
    int n = 3;
    std::memcpy(a, in, sizeof(double) * 24);
    // Signed distance of a vertex to plane k (inside when >= 0).
    const auto dist = [&](const double* v, int k) {
        // The near plane w >= 1 comes first. The others compare x with left * w instead of x / w
        // with left, so no division is needed.
        switch (k) {
        case 0: return v[2] - 1.0;
        case 1: return v[0] - left * v[2];
        case 2: return right * v[2] - v[0];
        case 3: return v[1] - top * v[2];
        default: return bottom * v[2] - v[1];
        }
    };
    for (int k = 0; k < 5 && n > 0; ++k) {
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const double* p = a[i];
            const double* q = a[(i + 1) % n];
            const double dp = dist(p, k), dq = dist(q, k);
            if (dp >= 0 && m < 9) std::memcpy(b[m++], p, sizeof(double) * 8);
            if ((dp >= 0) != (dq >= 0) && m < 9) {
                // The two ends lie on different sides, so dp - dq is not zero. Distances 3 and -1
                // put the cut at t = 0.75. Interpolating before the divide by w keeps texture
                // coordinates and colours correct in perspective.
                const double t = dp / (dp - dq);
                for (int c = 0; c < 8; ++c) b[m][c] = p[c] + (q[c] - p[c]) * t;
                ++m;
            }
        }
        n = m;
        std::memcpy(a, b, sizeof(double) * 8 * size_t(n));
    }
    if (n < 3) return 0;
    std::memcpy(out, a, sizeof(double) * 8 * size_t(n));
    return n;
}

extern "C" int gl_renderer_draw_projected_triangle(const double* vertices, int page, int clut_x, int clut_y, int raw,
                                                   int semi, int perspective) {
    if (vertices && rth_record_mode()) {
        const uint16_t tag = rth_prim_tag();
        // The payload is 3 * 8 doubles, 192 bytes, plus six 32-bit integers, 24 bytes. If the ring
        // gives no room, control falls through and the triangle is drawn directly after
        // gl_rth_acquire.
        if (uint8_t* p = rt_cmd_begin(RT_OP_PROJECTED_TRIANGLE, tag, 216)) {
            const int32_t a[6] = {page, clut_x, clut_y, raw, semi, perspective};
            std::memcpy(p, vertices, 192);
            std::memcpy(p + 192, a, sizeof a);
            rt_cmd_commit();
            return 0;
        }
        gl_rth_acquire("projected_oversize");
    }
    if (!g_gl_context.pipeline_ready || !vertices) return 0;
    double in[3][8];
    std::memcpy(in, vertices, sizeof in);
    // Taken from the unclipped corners so that the fan pieces share one texel range; clipped
    // coordinates lie between these values.
    int bounds[4] = {int(std::min({in[0][3], in[1][3], in[2][3]})), int(std::min({in[0][4], in[1][4], in[2][4]})),
                     int(std::max({in[0][3], in[1][3], in[2][3]})), int(std::max({in[0][4], in[1][4], in[2][4]}))};
    // Without a native-wide surface the x limits are the drawing area's.
    const double left = std::min(g_gl_draw.area_x1, 0) - 1.0, right = std::max(g_gl_draw.area_x2 + 1, 0) + 1.0;
    double poly[9][8];
    // The planes lie on or outside the edges of the drawing area, so clipping removes no visible
    // pixels: rows 0..239 give cuts at -1 and 240.
    const int n = gl_clip_projected(in, left, right, g_gl_draw.area_y1 - 1.0, g_gl_draw.area_y2 + 1.0, poly);
    // Fan around corner 0: five corners give (0,1,2), (0,2,3) and (0,3,4), and an empty result
    // draws nothing.
    for (int k = 1; k + 1 < n; ++k) {
        const double* v[3] = {poly[0], poly[k], poly[k + 1]};
        int xs[3], ys[3], us[3], vs[3];
        float col[9];
        for (int i = 0; i < 3; ++i) {
            // Clipping has brought w to about 1 or more, so these divisions cannot blow up.
            const double sx = v[i][0] / v[i][2], sy = v[i][1] / v[i][2];
            g_gl_triangle.x[i] = float(sx);
            g_gl_triangle.y[i] = float(sy);
            g_gl_triangle.q[i] = float(1.0 / v[i][2]);
            g_gl_triangle.u[i] = float(v[i][3]);
            g_gl_triangle.v[i] = float(v[i][4]);
            // Rounding down keeps negative positions consistent: -0.5 becomes -1, where a plain
            // cast would give 0.
            xs[i] = int(std::floor(sx));
            ys[i] = int(std::floor(sy));
            us[i] = int(v[i][3]);
            vs[i] = int(v[i][4]);
            for (int c = 0; c < 3; ++c) col[3 * i + c] = float(v[i][5 + c]);
        }
        g_gl_triangle.xy_valid = 1;
        // Without perspective q stays unused and texture coordinates are interpolated linearly on
        // screen.
        g_gl_triangle.q_valid = perspective ? 1 : 0;
        g_gl_triangle.uv_valid = 1;
        gpu_textured_triangle(xs, ys, us, vs, col, page, clut_x, clut_y, raw, semi, bounds);
        g_gl_triangle.xy_valid = g_gl_triangle.q_valid = g_gl_triangle.uv_valid = 0;
    }
    // Also reached when nothing was drawn, so that the next primitive does not pick up leftover
    // precise values.
    g_gl_triangle.xy_valid = g_gl_triangle.q_valid = g_gl_triangle.uv_valid = g_gl_triangle.z_valid = 0;
    return 0;
}
