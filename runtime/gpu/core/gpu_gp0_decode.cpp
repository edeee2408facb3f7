// GP0 decode: the dispatcher switch, polygons and single lines, and the
// helpers every primitive shares (vertex decode, extent rule, area cull,
// precise-vertex and perspective preparation).
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "runtime/ext/mod_hooks.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_decode.h"
#include "runtime/gpu/core/gpu_diag.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/widescreen.h"

// Divides to the nearest integer with halves going away from zero, so 5/2 gives 3 and -5/2 gives
// -3. A zero divisor hands back the numerator cut to 32 bits instead of trapping.
static int32_t round_div(int64_t n, int64_t d) {
    if (d == 0) return (int32_t)n;
    // The sign moves to the numerator so that the half added below always has a positive divisor
    // behind it.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return (int32_t)(n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d));
}

// Scales the distance from the anchor and leaves the anchor itself in place: x 100 about 160 at
// 3/4 turns -60 into -45 and returns 115. The product is formed in 64 bits, so a large ratio
// cannot overflow it.
int32_t gpu_scale_about(int32_t x, int32_t anchor, int32_t num, int32_t den) {
    return anchor + round_div((int64_t)(x - anchor) * num, den);
}

// The result never falls below 1, so a thin primitive that is scaled down keeps one pixel; a zero
// or negative length also comes back as 1.
int32_t gpu_scale_len(int32_t w, int32_t num, int32_t den) {
    int32_t r = round_div((int64_t)w * num, den);
    return r < 1 ? 1 : r;
}

static bool nw_frame() { return ws_native_wide_configured() && !gpu_ws_present_native_43(); }
// 0xFFFFFFFF marks a command whose source address is not known. Lookups keyed by packet address
// have to test this first.
static bool source_known() { return g_gp0.gp0_cmd_source_addr != 0xFFFFFFFFu; }

void parse_vertex(uint32_t word, int32_t* x, int32_t* y) {
    *y = gpu_sext(word >> 16, 11);
    // x is normally 11 bits, from -1024 to 1023, but two kinds of primitive carry a full 16-bit x.
    // For them the short form would wrap: 0x0500 reads as 1280 in 16 bits and as -768 in 11. y
    // stays at 11 bits in both cases.
    bool wide_x = ws_bg2d_host_packet(g_gp0.gp0_cmd_source_addr) ||
                  (g_bg2d_host_size != 0 && nw_frame() && ws_tagged_world_primitive());
    *x = wide_x ? gpu_sext(word, 16) : gpu_sext(word, 11);
}

// Gives the smallest and largest packet x of a primitive, before any offset or widescreen
// transform. For polygons the vertex stride is one word plus one if shaded and one if textured, so
// opcode 0x2C reads words 1, 3, 5 and 7.
void prim_sx_extent(uint32_t opcode, int32_t* min_x, int32_t* max_x) {
    int32_t lo = 0x7FFF, hi = -0x8000, x, y;
    if ((opcode & 0xE0) == 0x20) {
        int n = (opcode & 0x08) ? 4 : 3;
        int stride = 1 + ((opcode >> 4) & 1) + ((opcode >> 2) & 1);
        for (int k = 0; k < n; k++) {
            parse_vertex(g_gp0.gp0_cmd_buf[k * stride + 1], &x, &y);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
    } else {
        // Lines and rectangles report only their first vertex, so both ends of the range are equal
        // and a width or second endpoint is not counted.
        parse_vertex(g_gp0.gp0_cmd_buf[1], &x, &y);
        lo = hi = x;
    }
    *min_x = lo;
    *max_x = hi;
}

// Finds the packet word of vertex k with the same stride rule as decode_polygon, taken from the
// command word. A shaded textured polygon has stride 3, which puts its vertices at words 1, 4 and
// 7.
static int vertex_word_index(int k) {
    uint32_t cmd = g_gp0.gp0_cmd_buf[0];
    return k * (1 + (int)((cmd >> 26) & 1) + (int)((cmd >> 28) & 1)) + 1;
}

// A packet vertex clamped by the GTE may still match its precise position.
static bool vertex_recoverable(int k, int32_t px, int32_t py) {
    int idx = vertex_word_index(k);
    uint32_t word = g_gp0.gp0_cmd_buf[idx];
    int32_t x16 = 0, y = 0;
    uint16_t z = 0;
    if (!gte_precision_load_word(g_gp0.gp0_cmd_source_addr + 4u * (uint32_t)idx, word, &x16, &y, &z)) return false;
    // Only x may have been clamped. y must match exactly, and a y sitting on either end of the
    // 11-bit range is refused because its true value could lie beyond it.
    if (y != py || py == 1023 || py == -1024) return false;
    // x16 is 16.16 fixed point, so these bounds keep the whole part within about 4096 pixels
    // either way and shut out values at the extremes.
    if (!(x16 > -0x10000000 && x16 < 0x0FFFFFFF)) return false;
    int32_t fx = x16 >> 16;
    // A precise x of 1300 is accepted for a packet x of 1023, since clamping would have produced
    // exactly that. Away from the two ends the whole parts must be equal.
    return px == fx || (px == 1023 && fx >= 1023) || (px == -1024 && fx <= -1024);
}

// Applies the size limit to the triangle a, 1, b; vertex 1 belongs to both halves of a quad, so
// the halves are (0, 2) and (2, 3). The coordinates must still be the raw packet values, because
// vertex_recoverable compares them with the precise records of those same words.
int gpu_triangle_rejected(const int32_t* xs, const int32_t* ys, int a, int b) {
    const int v[3] = {a, 1, b};
    int32_t x0 = std::min({xs[v[0]], xs[v[1]], xs[v[2]]}), x1 = std::max({xs[v[0]], xs[v[1]], xs[v[2]]});
    int32_t y0 = std::min({ys[v[0]], ys[v[1]], ys[v[2]]}), y1 = std::max({ys[v[0]], ys[v[1]], ys[v[2]]});
    if (x1 - x0 <= 1023 && y1 - y0 <= 511) return 0;
    // An oversized triangle survives only when its size may come from clamped vertices: wide
    // projection correction is active and all three vertices have a matching precise record. One
    // failed match rejects the triangle.
    if (gpu_native_wide_projection_correction() && nw_frame() && ws_nw_configured_offset() > 0 && gr_backend() == 1 &&
        source_known()) {
        bool ok = true;
        for (int k : v) ok = ok && vertex_recoverable(k, xs[k], ys[k]);
        if (ok) return 0;
    }
    return 1;
}

// The local viewport's width wins, then the display width, then 320 when both are empty, so
// callers never get zero.
int32_t gpu_view_width(void) {
    int32_t base = 0, w = 0;
    if (!ws_local_viewport_layout(&base, &w, nullptr, nullptr) || w <= 0) {
        GpuDisplayInfo d;
        gpu_get_display_info(&d);
        w = d.width;
    }
    return w ? w : 320;
}

void gpu_cull_limits(int32_t* left, int32_t* right) {
    *left = g_gpu.draw_area_left;
    *right = g_gpu.draw_area_right;
    int32_t m = ws_native_wide_configured() ? draw_area_wide_x_margin() : 0;
    // With a margin, the limits grow around the drawing area and never shrink it. For left 0,
    // right 319, margin 53, view width 320 and no shift they become -53 and 372. A positive shift
    // extends the left side further, a negative one the right side.
    if (m > 0) {
        WsViewPacket v{};
        ws_view_packet(&v);
        int32_t w = gpu_view_width();
        *left = std::min(*left, g_gpu.draw_area_left - m - std::max(v.shift, 0));
        *right = std::max(*right, g_gpu.draw_area_left + m + w - 1 - std::min(v.shift, 0));
    }
}

// Tests the bounding box against inclusive limits, so a box that only touches an edge is kept.
// Coordinates must already include the drawing offset, and n must be at least 1 because the first
// vertex seeds the box.
int draw_area_out_bbox(const int32_t* xs, const int32_t* ys, int n) {
    int32_t x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
    for (int i = 1; i < n; i++) {
        x0 = std::min(x0, xs[i]);
        x1 = std::max(x1, xs[i]);
        y0 = std::min(y0, ys[i]);
        y1 = std::max(y1, ys[i]);
    }
    int32_t left, right;
    gpu_cull_limits(&left, &right);
    return x1 < left || x0 > right || y1 < g_gpu.draw_area_top || y0 > g_gpu.draw_area_bottom;
}

// Picks each vertex's GTE projection record: one shared with a neighbour,
// else the newer candidate; null where the table knows none.
static void pick_gte_sources(const int* idx, GteFgSource (*cand)[2], const GteFgSource** chosen) {
    int count[3];
    // At most two candidates per vertex are used. The chosen pointers refer into cand, so the
    // caller must keep that array alive for as long as it reads them.
    for (int k = 0; k < 3; k++) count[k] = gte_fg_source_lookup(g_gp0.gp0_cmd_buf[idx[k]], cand[k]);
    for (int k = 0; k < 3; k++) {
        chosen[k] = nullptr;
        if (count[k] <= 0) continue;
        if (count[k] == 1) {
            chosen[k] = &cand[k][0];
            continue;
        }
        const GteFgSource* pick = nullptr;
        // Prefers a candidate whose seq also appears at another vertex. If this vertex has seq 9
        // and 7 and a neighbour has only 7, the record with 7 is taken although 9 is newer.
        for (int c = 0; c < 2 && !pick; c++)
            for (int o = 0; o < 3 && !pick; o++) {
                if (o == k) continue;
                for (int j = 0; j < count[o] && j < 2; j++)
                    if (cand[o][j].seq == cand[k][c].seq) pick = &cand[k][c];
            }
        if (!pick) pick = cand[k][0].seq >= cand[k][1].seq ? &cand[k][0] : &cand[k][1];
        chosen[k] = pick;
    }
}

// Hands the chosen sources to frame generation. px, py: the positions as
// drawn (offset applied).
static void send_fg_sources(const GteFgSource* const* chosen, const int32_t* px, const int32_t* py) {
    // A vertex without a record is sent with zero key, position and distance, so the three slots
    // stay in vertex order.
    uint32_t keys[3] = {0, 0, 0};
    int32_t view[9] = {}, dist[3] = {};
    for (int k = 0; k < 3; k++) {
        if (!chosen[k]) continue;
        keys[k] = chosen[k]->hash;
        view[3 * k] = chosen[k]->x;
        view[3 * k + 1] = chosen[k]->y;
        view[3 * k + 2] = chosen[k]->z;
        dist[k] = chosen[k]->h;
    }
    g_gpu_backend_entries->fg_source(keys, view, dist, px, py);
}

// i0 to i2 are word indexes into the packet, while fx and fy are the final positions after
// transforms and offset. Both are needed: the raw words find the precise records, and the
// difference between raw and final moves the result to where it is drawn.
void prepare_precise_triangle(int i0, int i1, int i2, const int32_t* fx, const int32_t* fy) {
    const int idx[3] = {i0, i1, i2};
    const uint32_t src = g_gp0.gp0_cmd_source_addr;
    const bool gl = gr_backend() == 1;
    int32_t px[3], py[3];
    for (int k = 0; k < 3; k++) parse_vertex(g_gp0.gp0_cmd_buf[idx[k]], &px[k], &py[k]);
    // The post effects' 3D mark needs a depth for every vertex the GTE
    // projected, PGXP or not: its projection records give the GTE's own.
    const bool mark_3d = gl && g_gpu_backend_entries->post_mask_wanted() != 0;
    const GteFgSource* gte_src[3] = {nullptr, nullptr, nullptr};
    // Lives in this function because gte_src points into it and is read again in the vertex loop
    // below.
    GteFgSource cand[3][2];
    if (gl) {
        if (nw_frame()) {
            int32_t x0 = std::min({px[0], px[1], px[2]}), x1 = std::max({px[0], px[1], px[2]});
            int32_t y0 = std::min({py[0], py[1], py[2]}), y1 = std::max({py[0], py[1], py[2]});
            // Reports whether the raw triangle exceeds the limits used by gpu_triangle_rejected.
            g_gpu_backend_entries->note_wide_triangle_recovery(x1 - x0 > 1023 || y1 - y0 > 511);
        }
        const bool fg = g_gpu_backend_entries->frame_generation() != 0;
        const bool table = fg || mark_3d;
        // The projection table runs while either frame generation or the 3D mark wants it, and is
        // switched only when that need changes.
        if (table != (gte_fg_source_enabled() != 0)) gte_fg_source_set(table ? 1 : 0);
        if (gte_fg_source_enabled()) {
            pick_gte_sources(idx, cand, gte_src);
            if (fg) send_fg_sources(gte_src, fx, fy);
        }
    }
    // Clears the weights of the previous triangle. prepare_texture_triangle therefore has to run
    // after this function, or its weights would be wiped here.
    gr_set_perspective_triangle(0, 0.0f, 0.0f, 0.0f);
    const bool depth_wanted = g_gpu_backend_entries->pgxp_render_wanted() != 0;
    if (depth_wanted) gr_set_depth_triangle(0, 0.0f, 0.0f, 0.0f);

    const bool geom = gte_geometry_correction_enabled() != 0;
    const bool nwpc = gpu_native_wide_projection_correction() != 0;
    // With no correction and no 3D mark there is nothing to look up, but the precise state must
    // still be turned off or the last triangle's positions would carry over.
    if (!geom && !nwpc && !mark_3d) {
        gr_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
        return;
    }
    int32_t ox[3], oy[3];
    float z[3] = {0, 0, 0};
    PgxpTriDetail detail{};
    int precise = 0;
    bool any = false;
    for (int k = 0; k < 3; k++) {
        uint32_t word = g_gp0.gp0_cmd_buf[idx[k]];
        uint32_t addr = source_known() ? src + 4u * (uint32_t)idx[k] : 0xFFFFFFFFu;
        // The fallback is the packet position in 16.16 form, so a vertex without a precise record
        // still has a usable value beside neighbours that have one.
        int32_t qx = px[k] * 65536, qy = py[k] * 65536;
        bool got = false;
        if (geom) {
            int32_t gx = 0, gy = 0;
            uint16_t gz = 0;
            const int answer = pgxp_get_precise_vertex(addr, word, px[k], py[k], &gx, &gy, &gz);
            detail.result[k] = uint8_t(answer);
            detail.z[k] = answer ? gz : 0;
            if (answer) {
                int32_t depth = gz;
                // A depth of 0xFFFF is the 16-bit ceiling, so the unclamped depth is used when one
                // is on record; otherwise the ceiling value stands.
                if (gz == 0xFFFF) {
                    int32_t u = pgxp_get_unclamped_depth(addr, word);
                    if (u > 0) depth = u;
                }
                qx = gx;
                qy = gy;
                z[k] = (float)depth;
                got = true;
            }
        }
        // Repairs x only where the packet value sits on a clamp end. The record must match the
        // word and y, and must lie beyond the same end: for 1023 the precise x has to be 1024 or
        // more. y and depth are left as they were.
        if (nwpc && nw_frame() && ws_nw_configured_offset() > 0 && source_known() &&
            (px[k] == 1023 || px[k] == -1024)) {
            int32_t lx = 0, ly = 0;
            uint16_t lz = 0;
            if (gte_precision_load_word(addr, word, &lx, &ly, &lz) && ly == py[k] && lx > -0x10000000 &&
                lx < 0x0FFFFFFF && ((px[k] == 1023 && lx >= 1024 * 65536) || (px[k] == -1024 && lx < -1024 * 65536))) {
                qx = lx;
                got = true;
                gpu_diag_note_native_wide_projection_vertex();
            }
        }
        // PGXP's shadow gave no depth (none, or a position found by screen point alone).
        if (mark_3d && z[k] == 0 && gte_src[k] && gte_src[k]->z > 0) z[k] = (float)gte_src[k]->z;
        // Counts vertices with a precise position only; a depth borrowed from the projection
        // record does not set got.
        if (got) {
            precise++;
            any = true;
        }
        // Adds the whole-pixel move made by transforms and offset while keeping the fraction. A
        // precise x of 100.25 for packet x 100, drawn at 420, becomes 420.25.
        ox[k] = qx + (fx[k] - px[k]) * 65536;
        oy[k] = qy + (fy[k] - py[k]) * 65536;
        detail.index[k] = uint8_t(idx[k]);
        detail.x[k] = int16_t(px[k]);
        detail.y[k] = int16_t(py[k]);
        detail.word[k] = word;
        detail.x16[k] = ox[k];
        detail.y16[k] = oy[k];
    }
    if (geom) {
        pgxp_note_triangle(precise);
        detail.frame = gpu_frame_number();
        detail.packet = source_known() ? src : 0xFFFFFFFFu;
        detail.opcode = uint8_t(g_gp0.gp0_cmd_buf[0] >> 24);
        pgxp_note_triangle_detail(&detail);
    }
    // Zero means no depth, and a single vertex without one turns depth off for the whole triangle.
    bool depth_ok = depth_wanted && z[0] != 0 && z[1] != 0 && z[2] != 0;
    // Usable depth alone also enables the precise triangle; its positions are then the plain drawn
    // pixels in 16.16 form.
    if (any || depth_ok) {
        gr_set_precise_triangle(1, ox[0], oy[0], ox[1], oy[1], ox[2], oy[2]);
        if (depth_ok) gr_set_depth_triangle(1, z[0], z[1], z[2]);
    } else {
        gr_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
    }
}

// Sets perspective weights for a textured triangle from its recorded depths. Weights are switched
// off first, so each early return leaves plain affine texturing. The counters tell the outcomes
// apart: 1 applied, 2 disabled, 3 source unknown, 4 no usable depth.
void prepare_texture_triangle(int i0, int i1, int i2) {
    gr_set_perspective_triangle(0, 0.0f, 0.0f, 0.0f);
    gpu_diag_texcorr_count(0);
    if (!gpu_texture_correction_enabled()) {
        gpu_diag_texcorr_count(2);
        return;
    }
    if (!source_known()) {
        gpu_diag_texcorr_count(3);
        return;
    }
    const int idx[3] = {i0, i1, i2};
    double w[3];
    for (int k = 0; k < 3; k++) {
        uint32_t addr = g_gp0.gp0_cmd_source_addr + 4u * (uint32_t)idx[k];
        uint32_t key = psx_gpu_packet_key(addr);
        int32_t x16 = 0, y = 0;
        uint16_t z = 0;
        // All three vertices need a matching record with a depth above zero. A mix of known and
        // unknown depths gives no consistent weights, and zero would divide by zero below.
        if (!gte_precision_load_word(key, g_gp0.gp0_cmd_buf[idx[k]], &x16, &y, &z) || z == 0) {
            gpu_diag_texcorr_count(4);
            return;
        }
        double depth = z;
        if (z == 0xFFFF) {
            int32_t u = pgxp_get_unclamped_depth(key, g_gp0.gp0_cmd_buf[idx[k]]);
            if (u > 0) depth = u;
        }
        w[k] = 1.0 / depth;
    }
    // Scaling by the largest reciprocal gives the nearest vertex weight 1 and keeps the ratios:
    // depths 1000, 2000 and 4000 become 1, 0.5 and 0.25.
    double m = std::max({w[0], w[1], w[2]});
    if (m > 0) {
        gpu_diag_texcorr_count(1);
        gr_set_perspective_triangle(1, (float)(w[0] / m), (float)(w[1] / m), (float)(w[2] / m));
    } else {
        gpu_diag_texcorr_count(4);
    }
}

// --- Polygons ---

struct Poly {
    uint32_t cmd;
    int n;
    bool textured, shaded, quad;
    // Holds raw packet positions after decoding; the widescreen transforms and apply_offset then
    // change them in place. Which form is present depends on how far draw_polygon has got.
    int32_t xs[4], ys[4];
    int u[4], v[4];
    uint32_t col[4];
    int clut_x, clut_y, page;
    int widx[4];  // word index of each vertex
};

static void decode_polygon(Poly& p) {
    const uint32_t* b = g_gp0.gp0_cmd_buf;
    p.cmd = b[0];
    p.quad = (p.cmd >> 27) & 1;
    p.textured = (p.cmd >> 26) & 1;
    p.shaded = (p.cmd >> 28) & 1;
    p.n = p.quad ? 4 : 3;
    int stride = 1 + p.textured + p.shaded;
    for (int k = 0; k < p.n; k++) {
        int vi = k * stride + 1;
        p.widx[k] = vi;
        parse_vertex(b[vi], &p.xs[k], &p.ys[k]);
        // The first colour shares the command word, and a shaded vertex has its colour in the word
        // before it. Without shading, entries 1 to 3 pick up unrelated words and must not be used
        // as colours; the unshaded draw paths take theirs from cmd.
        p.col[k] = (k == 0 ? b[0] : b[vi - 1]) & 0xFFFFFF;
        if (p.textured) {
            uint32_t uv = b[vi + 1];
            p.u[k] = (int)(uv & 0xFF);
            p.v[k] = (int)((uv >> 8) & 0xFF);
        } else {
            p.u[k] = p.v[k] = 0;
        }
    }
    p.clut_x = p.clut_y = p.page = 0;
    if (p.textured) {
        // The upper half of the first texture word holds the CLUT and that of the second holds the
        // page. CLUT x counts in steps of 16: a half word of 0x7805 gives x 80 and y 480.
        uint32_t w0 = b[p.widx[0] + 1], w1 = b[p.widx[1] + 1];
        p.clut_x = (int)((w0 >> 12) & 0x3F0);
        p.clut_y = (int)((w0 >> 22) & 0x1FF);
        p.page = (int)((w1 >> 16) & 0x1FF);
        // The polygon's page also becomes the current drawing state and stays for later
        // primitives, even if this polygon is then culled. set_poly_state reads the blend mode
        // from here, so decoding has to come first.
        g_gpu.texpage_x = p.page & 15;
        g_gpu.texpage_y = (p.page >> 4) & 1;
        g_gpu.semi_transparency = (p.page >> 5) & 3;
        g_gpu.texpage_colors = (p.page >> 7) & 3;
    }
}

// a, b and c are corner numbers in Poly. The precise step runs before the texture step because it
// resets the perspective weights, and both must be done before the draw call that uses them.
static void draw_triangle(const Poly& p, int a, int b, int c) {
    const int32_t fx[3] = {p.xs[a], p.xs[b], p.xs[c]}, fy[3] = {p.ys[a], p.ys[b], p.ys[c]};
    prepare_precise_triangle(p.widx[a], p.widx[b], p.widx[c], fx, fy);
    if (p.textured) prepare_texture_triangle(p.widx[a], p.widx[b], p.widx[c]);
    const bool raw = (p.cmd >> 24) & 1;
    if (!p.textured && !p.shaded) {
        gr_draw_flat_triangle(fx[0], fy[0], fx[1], fy[1], fx[2], fy[2], gpu_color15(p.cmd));
    } else if (!p.textured) {
        gr_draw_gouraud_triangle(fx[0], fy[0], gpu_color15(p.col[a]), fx[1], fy[1], gpu_color15(p.col[b]), fx[2],
                                 fy[2], gpu_color15(p.col[c]));
    } else if (!p.shaded) {
        gr_draw_textured_triangle(fx[0], fy[0], p.u[a], p.v[a], fx[1], fy[1], p.u[b], p.v[b], fx[2], fy[2], p.u[c],
                                  p.v[c], p.clut_x, p.clut_y, p.page);
    } else {
        gr_draw_shaded_textured_triangle(fx[0], fy[0], p.u[a], p.v[a], p.col[a], fx[1], fy[1], p.u[b], p.v[b],
                                         p.col[b], fx[2], fy[2], p.u[c], p.v[c], p.col[c], p.clut_x, p.clut_y, p.page,
                                         raw);
    }
}

static void apply_offset(int32_t* xs, int32_t* ys, int n) {
    for (int i = 0; i < n; i++) {
        xs[i] += g_gpu.draw_offset_x;
        ys[i] += g_gpu.draw_offset_y;
    }
}

static void set_poly_state(const Poly& p) {
    gr_set_semi_transparency((p.cmd >> 25) & 1, g_gpu.semi_transparency);
    // Only unshaded textured polygons take one modulation colour and the raw bit from here; shaded
    // ones pass a colour for each vertex and the raw flag with the draw call.
    if (p.textured && !p.shaded)
        gr_set_color_modulation((int)(p.cmd & 0xFF), (int)((p.cmd >> 8) & 0xFF), (int)((p.cmd >> 16) & 0xFF),
                                (p.cmd >> 24) & 1);
}

// Split-screen divider: an opaque black bar on the display centre, drawn on the narrow surface.
static bool flat_quad_divider(const Poly& p) {
    int32_t base = 0, vw = 0;
    if (!nw_frame() || !ws_local_viewport_layout(&base, &vw, nullptr, nullptr)) return false;
    // The mask covers the 24 colour bits and the semi-transparency bit, so only opaque black
    // passes.
    if ((p.cmd & 0x2FFFFFF) != 0) return false;
    const int32_t* x = p.xs;
    const int32_t* y = p.ys;
    if (!(x[0] == x[2] && x[1] == x[3] && y[0] == y[1] && y[2] == y[3])) return false;
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    int32_t centre = d.x + d.width / 2;
    int32_t ox = g_gpu.draw_offset_x, oy = g_gpu.draw_offset_y;
    // After the offset, both sides must lie within one pixel of the centre: for a 320-wide display
    // starting at 0, between 159 and 161. The height test uses packet coordinates and requires the
    // bar to span the whole display.
    if (!(x[0] + ox >= centre - 1 && x[1] + ox <= centre + 1 && x[0] < x[1] && y[0] <= 0 && y[2] >= d.height))
        return false;
    // The wide target is off only for this one rectangle. The sync call afterwards must stay
    // paired with it, or later primitives would miss the wide surface.
    gr_wide_disable_target();
    gr_set_semi_transparency(0, g_gpu.semi_transparency);
    gr_draw_flat_rect(x[0] + ox, y[0] + oy, x[1] - x[0], y[2] - y[0], 0);
    ws_nw_sync_target();
    return true;
}

// Screen-mask margin bars: fill the wide margins beside a full-width or full-height bar.
static bool flat_quad_mask_bars(const Poly& p) {
    // Returning true does not mean the quad is finished: the caller still draws it and only skips
    // the automatic UI transforms. Bars are built in packet coordinates and get the offset when
    // drawn.
    if (!nw_frame()) return false;
    if (ws_hud_anchor_lookup_result_ex(WS_TAG_SCREEN_MASK, g_gp0.gp0_cmd_source_addr, 5, gpu_frame_number()) != 1)
        return false;
    int32_t m = draw_area_wide_x_margin();
    if (m <= 0) return false;
    int32_t w = gpu_view_width();
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    int32_t h = d.height ? d.height : 240;
    const int32_t* x = p.xs;
    const int32_t* y = p.ys;
    struct Bar {
        int32_t x0, x1, y0, y1;
    } bars[2];
    int nb = 0;
    // A full-width bar at the top or bottom that does not cover the whole height. With width 320,
    // height 240 and margin 53, a bar from (0,0) to (320,20) gains strips from -53 to 0 and from
    // 320 to 373.
    if (x[0] == x[2] && x[0] <= 0 && x[1] == x[3] && x[1] >= w && y[0] == y[1] && y[1] < y[2] && y[2] == y[3] &&
        ((y[0] <= 0 && y[2] < h) || (y[0] > 0 && y[2] >= h))) {
        if (x[0] > -m) bars[nb++] = {-m, x[0], y[0], y[2]};
        if (x[1] < w + m) bars[nb++] = {x[1], w + m, y[0], y[2]};
    } else if (y[0] == 0 && y[2] == h && y[3] == h) {
        // A full-height side bar needs only its outer edge upright; the inner corners may differ,
        // so a slanted inner edge still qualifies. Just the margin on its own side is filled.
        if (x[0] == x[2] && x[0] <= 0 && x[0] > -m && x[0] < x[1] && x[0] < x[3]) {
            bars[nb++] = {-m, x[0], 0, h};
        } else if (x[1] == x[3] && x[1] >= w && x[1] < w + m && x[0] < x[1] && x[2] < x[1]) {
            bars[nb++] = {x[1], w + m, 0, h};
        }
    } else {
        return false;
    }
    gr_set_semi_transparency((p.cmd >> 25) & 1, g_gpu.semi_transparency);
    for (int i = 0; i < nb; i++)
        gr_draw_flat_rect(bars[i].x0 + g_gpu.draw_offset_x, bars[i].y0 + g_gpu.draw_offset_y, bars[i].x1 - bars[i].x0,
                          bars[i].y1 - bars[i].y0, gpu_color15(p.cmd));
    // Also reached with no bars to add, for instance when the quad already covers both margins; it
    // still counts as a mask.
    return true;
}

static void draw_flat_quad(Poly& p, bool rej0, bool rej1) {
    // The radial transform has first claim and changes the corners in place. Only a quad that is
    // neither radial nor a mask gets the automatic UI, backdrop and HUD adjustments.
    bool radial = ws_nw_radial_mask_transform(p.xs, p.ys) != 0;
    bool masked = !radial && flat_quad_mask_bars(p);
    bool auto_ui = !masked && !radial;
    if (auto_ui) ws_auto_ui_transform_quad(p.xs, p.ys);
    ws_screen_transform_quad(p.xs);
    // Full-screen quad: widened and drawn as one rectangle.
    const int32_t* x = p.xs;
    const int32_t* y = p.ys;
    int32_t dw = ws_disp_w();
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    int32_t dh = d.height ? d.height : 240;
    // Checked before the offset is applied, so the comparison with 0 and the display size works in
    // packet coordinates. If the expansion declines, the quad continues down the normal path.
    if (nw_frame() && x[0] == x[2] && x[1] == x[3] && y[0] == y[1] && y[2] == y[3] && x[0] <= 0 && y[0] <= 0 &&
        x[1] >= dw && y[2] >= dh) {
        int32_t rx = x[0], ry = y[0], rw = x[1] - x[0], rh = y[2] - y[0];
        if (ws_expand_fullscreen_rect(&rx, &ry, &rw, &rh)) {
            rx += g_gpu.draw_offset_x;
            ry += g_gpu.draw_offset_y;
            // The cull test takes inclusive corners, hence the minus 1: a rectangle at 0 with
            // width 320 ends at 319.
            int32_t bx[2] = {rx, rx + rw - 1}, by[2] = {ry, ry + rh - 1};
            if (draw_area_out_bbox(bx, by, 2)) return;
            set_poly_state(p);
            gr_draw_flat_rect(rx, ry, rw, rh, gpu_color15(p.cmd));
            return;
        }
    }
    if (auto_ui) {
        ws_nw_backdrop_stretch_quad(p.xs, p.ys);
        ws_nw_hud_shift_vertices(p.xs, 4);
    }
    apply_offset(p.xs, p.ys, 4);
    if (draw_area_out_bbox(p.xs, p.ys, 4)) return;
    set_poly_state(p);
    // A blended upright quad goes out as one rectangle, so there is no shared diagonal where two
    // blended triangles could meet.
    if ((p.cmd >> 25) & 1) {
        int32_t ax, ay, aw, ah;
        if (ws_axis_aligned_quad(p.xs, p.ys, &ax, &ay, &aw, &ah) && aw > 0 && ah > 0) {
            gr_draw_flat_rect(ax, ay, aw, ah, gpu_color15(p.cmd));
            return;
        }
    }
    // Each half obeys the size limit on its own, so one may be drawn while the other is dropped.
    // Corners 1 and 2 form the shared edge.
    if (!rej0) draw_triangle(p, 0, 1, 2);
    if (!rej1) draw_triangle(p, 2, 1, 3);
}

static bool sprite_bypass_allowed(const Poly& p) {
    const int32_t* x = p.xs;
    const int32_t* y = p.ys;
    // Requires an upright rectangle of nonzero size whose texture coordinates change along one
    // axis per edge. Mirrored corners or coordinates are allowed, since draw_sprite_from_quad
    // sorts them out.
    if (!(y[0] == y[1] && y[2] == y[3] && x[0] == x[2] && x[1] == x[3] && p.u[0] == p.u[2] && p.u[1] == p.u[3] &&
          p.v[0] == p.v[1] && p.v[2] == p.v[3] && x[0] != x[1] && y[0] != y[2]))
        return false;
    // Four corners that all probe as 2 keep the quad on the triangle path, where precise positions
    // and depth apply. With one to three it is still drawn as a sprite, but the case is recorded.
    // The 8-byte step fits only unshaded textured quads, whose vertices are two words apart.
    if ((gte_geometry_correction_enabled() || gpu_texture_correction_enabled()) && source_known()) {
        int have = 0;
        for (int k = 0; k < 4; k++)
            if (pgxp_probe_precise_vertex(g_gp0.gp0_cmd_source_addr + 4u + 8u * (uint32_t)k) == 2) have++;
        if (have == 4) {
            pgxp_note_rect_bypass(1);
            return false;
        }
        if (have > 0) pgxp_note_rect_bypass(0);
    }
    return true;
}

static void draw_sprite_from_quad(const Poly& p) {
    int lx = p.xs[0] < p.xs[1] ? 0 : 1;  // corner index with the smaller x (0 or 1)
    int ty = p.ys[0] < p.ys[2] ? 0 : 2;  // corner index with the smaller y (0 or 2)
    int32_t x = p.xs[lx], y = p.ys[ty];
    int32_t w = std::abs(p.xs[0] - p.xs[1]), h = std::abs(p.ys[0] - p.ys[2]);
    // Texture coordinates follow the sorted corners. With corner x values 100 and 84, lx is 1, the
    // rectangle starts at 84, and u runs from corner 1 to corner 0.
    int u0 = p.u[lx], u1 = p.u[1 - lx], v0 = p.v[ty], v1 = p.v[2 - ty];
    // One texel per pixel in both directions takes the plain path. A reversed texture gives a
    // negative span, never equals the size, and so uses the scaled call.
    if (u1 - u0 == w && v1 - v0 == h) {
        gr_draw_textured_rect(x, y, w, h, u0, v0, p.clut_x, p.clut_y, p.page);
    } else {
        gr_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, p.clut_x, p.clut_y, p.page);
    }
}

static void draw_polygon(uint32_t opcode) {
    Poly p;
    const uint32_t* b = g_gp0.gp0_cmd_buf;
    bool textured = (b[0] >> 26) & 1;
    // Textured polygons are offered to the projective path first; if it accepts one, nothing below
    // runs for it.
    if (textured && native_wide_projective_draw(opcode, b, g_gp0.gp0_cmd_source_addr)) return;
    decode_polygon(p);
    const bool flat_quad = p.quad && !p.textured && !p.shaded;
    if (flat_quad && flat_quad_divider(p)) return;

    // Must come before the transforms below, which move vertices away from the packet values that
    // the size limit and the precise lookup rely on. A lone triangle has rej1 set to true, so its
    // second half is never drawn.
    bool rej0 = gpu_triangle_rejected(p.xs, p.ys, 0, 2) != 0;
    bool rej1 = p.quad ? gpu_triangle_rejected(p.xs, p.ys, 2, 3) != 0 : true;
    if (rej0 && (!p.quad || rej1)) return;

    if (flat_quad) {
        draw_flat_quad(p, rej0, rej1);
        return;
    }
    if (!p.quad) {
        ws_auto_ui_transform_part(p.xs, p.ys, 3);
        ws_nw_hud_shift_vertices(p.xs, 3);
    } else if (p.textured && !p.shaded) {
        int32_t anchor = 0;
        // A tagged quad is squeezed about its own anchor, so its parts keep their relative places;
        // this is skipped when the frame is presented in 4:3.
        if (ws_tagged_anchor(&anchor) && ws_xnum != ws_xden && !gpu_ws_present_native_43()) {
            for (int k = 0; k < 4; k++) p.xs[k] = gpu_scale_about(p.xs[k], anchor, ws_xnum, ws_xden);
        }
        ws_auto_ui_transform_quad(p.xs, p.ys);
        ws_nw_backdrop_stretch_quad(p.xs, p.ys);
        ws_nw_hud_shift_vertices(p.xs, 4);
    } else if (!p.textured) {
        // A successful radial transform replaces all other adjustments for shaded untextured
        // quads.
        if (!ws_nw_radial_mask_transform(p.xs, p.ys)) {
            ws_screen_transform_quad(p.xs);
            ws_auto_ui_transform_quad(p.xs, p.ys);
            ws_nw_backdrop_stretch_quad(p.xs, p.ys);
            ws_nw_hud_shift_vertices(p.xs, 4);
        }
    } else {
        ws_screen_transform_quad(p.xs);
        ws_auto_ui_transform_quad(p.xs, p.ys);
        ws_nw_hud_shift_vertices(p.xs, 4);
    }
    // The offset is added last because the transforms work in packet coordinates, while culling
    // and drawing use offset ones.
    apply_offset(p.xs, p.ys, p.n);
    if (draw_area_out_bbox(p.xs, p.ys, p.n)) return;
    set_poly_state(p);

    // Mod texture bank for shaded textured triangles.
    if (opcode >= 0x34 && opcode <= 0x37) {
        uint32_t bank = mod_texture_packet_bank(g_gp0.gp0_cmd_source_addr, b, 9);
        if (bank != 0) {
            // A packet that names a bank is dropped when the backend has no banks to select or
            // refuses this one; it does not fall back to the ordinary texture.
            if (gr_backend() != 1 || !g_gpu_backend_entries->select_texture_bank(bank)) return;
            const int32_t fx[3] = {p.xs[0], p.xs[1], p.xs[2]}, fy[3] = {p.ys[0], p.ys[1], p.ys[2]};
            prepare_precise_triangle(p.widx[0], p.widx[1], p.widx[2], fx, fy);
            prepare_texture_triangle(p.widx[0], p.widx[1], p.widx[2]);
            float wts[3], pos[6];
            if (mod_texture_packet_precision(g_gp0.gp0_cmd_source_addr, wts, pos)) {
                int32_t q[6];
                // Even entries are x and odd ones y. The offset is added before conversion to
                // 16.16, and the packet's own positions and weights then override those just
                // prepared.
                for (int i = 0; i < 6; i++) {
                    float off = (float)((i & 1) ? g_gpu.draw_offset_y : g_gpu.draw_offset_x);
                    q[i] = (int32_t)((pos[i] + off) * 65536.0f);
                }
                gr_set_precise_triangle(1, q[0], q[1], q[2], q[3], q[4], q[5]);
                gr_set_perspective_triangle(1, wts[0], wts[1], wts[2]);
            }
            gr_draw_shaded_textured_triangle(fx[0], fy[0], p.u[0], p.v[0], p.col[0], fx[1], fy[1], p.u[1], p.v[1],
                                             p.col[1], fx[2], fy[2], p.u[2], p.v[2], p.col[2], p.clut_x, p.clut_y,
                                             p.page, (p.cmd >> 24) & 1);
            // Bank 0 has to be restored here, otherwise the following primitives would sample the
            // mod texture.
            g_gpu_backend_entries->select_texture_bank(0);
            return;
        }
    }

    if (p.quad && p.textured && !p.shaded && sprite_bypass_allowed(p)) {
        draw_sprite_from_quad(p);
        return;
    }
    if (!rej0) draw_triangle(p, 0, 1, 2);
    if (p.quad && !rej1) draw_triangle(p, 2, 1, 3);
    // A shaded untextured quad alternates colour and vertex words, which places its four colours
    // at words 0, 2, 4 and 6.
    if (p.quad && p.shaded && !p.textured) {
        uint32_t cols[4] = {b[0] & 0xFFFFFF, b[2] & 0xFFFFFF, b[4] & 0xFFFFFF, b[6] & 0xFFFFFF};
        gpu_diag_sq_capture(p.xs, p.ys, cols);
    }
}

// --- Lines ---

static void draw_single_line(uint32_t opcode) {
    const uint32_t* b = g_gp0.gp0_cmd_buf;
    const bool shaded = opcode >= 0x50;
    int32_t xs[2], ys[2];
    parse_vertex(b[1], &xs[0], &ys[0]);
    // A shaded line has its second colour at word 2, which pushes the second vertex to word 3.
    parse_vertex(b[shaded ? 3 : 2], &xs[1], &ys[1]);
    // Lines follow the same limits as triangles: a span of 1023 by 511 is drawn, anything longer
    // is dropped whole rather than clipped.
    if (std::abs(xs[1] - xs[0]) > 1023 || std::abs(ys[1] - ys[0]) > 511) return;
    if (!shaded) {
        int32_t base = 0, vw = 0;
        // The line form of the split-screen divider: opaque black, vertical, within one pixel of
        // the display centre and spanning its full height. It is drawn with the wide target off,
        // as in flat_quad_divider.
        if (nw_frame() && ws_local_viewport_layout(&base, &vw, nullptr, nullptr) && (b[0] & 0x2FFFFFF) == 0 && xs[0] == xs[1]) {
            GpuDisplayInfo d;
            gpu_get_display_info(&d);
            int32_t centre = d.x + d.width / 2, x = xs[0] + g_gpu.draw_offset_x;
            if (x >= centre - 1 && x <= centre + 1 && std::min(ys[0], ys[1]) <= 0 &&
                std::max(ys[0], ys[1]) >= d.height) {
                gr_wide_disable_target();
                gr_draw_line(x, ys[0] + g_gpu.draw_offset_y, x, ys[1] + g_gpu.draw_offset_y, 0);
                ws_nw_sync_target();
                return;
            }
        }
    }
    ws_nw_hud_shift_vertices(xs, 2);
    apply_offset(xs, ys, 2);
    if (draw_area_out_bbox(xs, ys, 2)) return;
    gr_set_semi_transparency((b[0] >> 25) & 1, g_gpu.semi_transparency);
    if (shaded) {
        gr_draw_shaded_line(xs[0], ys[0], gpu_color15(b[0]), xs[1], ys[1], gpu_color15(b[2]));
    } else {
        gr_draw_line(xs[0], ys[0], xs[1], ys[1], gpu_color15(b[0]));
    }
}

// --- Dispatcher ---

void gp0_dispatch_command(uint32_t opcode) {
    opcode &= 0xFF;
    // These opcodes do nothing and return quietly. 0x02 and 0x1F are left out of the ranges
    // because they do have an effect or a handler further down.
    if (opcode <= 0x01 || (opcode >= 0x03 && opcode <= 0x1E) || opcode == 0xE0 || (opcode >= 0xE7 && opcode <= 0xEF) ||
        opcode == 0xFF)
        return;
    if (opcode == 0x1F) {
        // Interrupt request: the hardware sets its flag and raises IRQ 1.
        g_gpu.irq1_flag = 1;
        psx_irq_raise(1, 0);
        return;
    }
    if (opcode >= 0x20 && opcode <= 0x3F) {
        draw_polygon(opcode);
        return;
    }
    // Only single lines are taken here; 0x48 to 0x4F and 0x58 to 0x5F fall through to the next
    // handler.
    if ((opcode >= 0x40 && opcode <= 0x47) || (opcode >= 0x50 && opcode <= 0x57)) {
        draw_single_line(opcode);
        return;
    }
    // Everything left is offered to this handler, and only what it declines is reported as
    // unknown, so a new opcode range must be tested above this line or handled inside it.
    if (gp0_dispatch_rect_fill_env(opcode)) return;
    gpu_report_unknown_command("GPU GP0 unimplemented command", 0, opcode, g_gp0.gp0_cmd_buf[0]);
}
