// Native-wide drawing of whole primitives: projective redraws, radial masks,
// mode-1 screen quads, full-screen and backdrop stretches, the drawing-area
// margin, the per-packet view, and the backdrop veto that drops a frame back
// to 4:3 when its 2D backdrop stops at the 4:3 edges.
#include <cmath>
#include <cstring>

#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/core/gpu_decode.h"
#include "runtime/gpu/core/gpu_diag.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/widescreen/ws_internal.h"
#include "runtime/patches/widescreen/ws_tags.h"

// Widens drawing past the 4:3 edges by rewriting or redrawing single primitives, and judges
// whether the 2D backdrop can follow. ws_predispatch_draw feeds two measurements: a count of
// untagged polygons sticking out sideways, and the coverage grid in ws_bdx. That grid goes through
// arm, rect and evaluate in this order, and ws_bdx_veto_holds reads the verdict. The transform
// functions edit the caller's coordinates in place and return 0 when a primitive does not qualify.
WsViewLayer ws_view_layers[8];
WsBackdropVeto ws_bdx;

namespace {

using Geo = WsFrameGeo;
inline Geo geo() { return ws_frame_geo(); }
inline bool frame_43() { return gpu_ws_present_native_43() != 0; }
int32_t extra() { return Kelvane::ws_nw_current_offset(); }

// C++ division cuts toward zero; this rounds down, so -5 / 8 gives -1 and not 0, as grid
// coordinates left of the origin need.
int32_t floor_div(int32_t a, int32_t b) {
    int32_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
    return q;
}
int32_t ceil_div(int32_t a, int32_t b) { return -floor_div(-a, b); }

// Rounds halves away from zero: 15 / 2 gives 8 and -15 / 2 gives -8, so points mirrored about an
// anchor stay mirrored. den must be positive.
int32_t round_div(int64_t num, int64_t den) {
    const int64_t half = den / 2;
    return (int32_t)((num >= 0 ? num + half : num - half) / den);
}

bool view_sampled_recent() {
    return Kelvane::ws_view_anchor_in_use() && ws_view_frame != -1 &&
           Kelvane::ws_frame() - (uint32_t)ws_view_frame <= 1;
}

bool textured_rect(uint32_t opcode) { return opcode >= 0x60 && opcode <= 0x7F && (opcode & 4); }

// Four untagged polygons reaching more than 24 pixels past the 4:3 sides stamp the frame; stamps
// on two adjacent frames also set ws_sust_ovh_stamp.
void track_overhang(uint32_t opcode) {
    if (opcode > 0x3F || psx_ws_prim_is_tagged()) return;
    int32_t lo = 0, hi = 0;
    prim_sx_extent(opcode, &lo, &hi);
    const int32_t W = geo().W;
    if (!(lo < -24 || hi > W + 24)) return;
    const int32_t frame = (int32_t)Kelvane::ws_frame();
    if (frame != ws_ovh_frame) {
        ws_ovh_prev = frame == ws_ovh_frame + 1 ? ws_ovh_count : 0;
        ws_ovh_frame = frame;
        ws_ovh_count = 0;
    }
    if (++ws_ovh_count >= 4 && ws_last_ovh_stamp != frame) {
        // The previous stamp has to be compared before the next line overwrites it.
        if (ws_last_ovh_stamp == frame - 1) ws_sust_ovh_stamp = frame;
        ws_last_ovh_stamp = frame;
    }
}

// Takes the textured rectangles drawn ahead of the frame's first non-rectangle packet as the
// backdrop. That packet triggers the evaluation, and ws_bdx_rect drops later rectangles because
// pending is 0.
void track_backdrop_extent(uint32_t opcode, const uint32_t* words, uint32_t source) {
    if (ws_mode != 2) return;
    const int32_t E = ws_nw_configured_offset();
    if (E <= 0) return;
    const uint32_t frame = Kelvane::ws_frame();
    if (!ws_bdx.armed || (uint32_t)ws_bdx.frame != frame) {
        const Geo g = geo();
        // A frame without a closing packet is still pending here and must be evaluated before
        // arming wipes its grid.
        if (ws_bdx.pending) {
            ws_bdx.pending = 0;
            ws_bdx_evaluate();
        }
        ws_bdx_arm(frame, g.W, g.H, E);
    }
    if (textured_rect(opcode)) {
        if (psx_ws_prim_is_tagged() || ws_bg2d_host_packet(source) || psx_ws_prim_in_backdrop()) return;
        int32_t x = 0, y = 0;
        parse_vertex(words[1], &x, &y);
        int32_t w, h;
        // Size codes 1 to 3 mean fixed squares; code 0 carries width and height in the fourth
        // word.
        switch ((opcode >> 3) & 3) {
        case 1: w = h = 1; break;
        case 2: w = h = 8; break;
        case 3: w = h = 16; break;
        default:
            w = (int32_t)(words[3] & 0x3FF);
            h = (int32_t)((words[3] >> 16) & 0x1FF);
            break;
        }
        x += g_gpu.draw_offset_x;
        y += g_gpu.draw_offset_y;
        ws_bdx_rect(x, y, x + w, y + h);
    } else if ((int32_t)words[0] < 0x60000000 && ws_bdx.pending) {
        ws_bdx.pending = 0;
        ws_bdx_evaluate();
    }
}

}  // namespace

extern "C" {

void ws_predispatch_draw(uint32_t opcode, const uint32_t* words, int count, uint32_t source_addr) {
    if (!words || count <= 0) return;
    track_overhang(opcode);
    track_backdrop_extent(opcode, words, source_addr);
}

// Redraws a textured triangle or quad from tracked projections. Returns 0 with nothing drawn if a
// vertex has no matching projection, and 1 once the packet is drawn. Projective rendering redraws
// whatever gets this far; the wide correction alone does so only if a vertex sets needs.
int native_wide_projective_draw(uint32_t, const uint32_t* words, uint32_t source) {
    if (!words || source == 0xFFFFFFFFu) return 0;
    const bool gl = gr_backend() == 1 && g_gpu_backend_entries->projective_supported();
    const bool vr = gpu_render_projective_enabled() && gl;
    const bool nw = gpu_native_wide_projection_correction() && ws_mode == 2 && !frame_43() && extra() > 0 && gl;
    if (!vr && !nw) return 0;
    const bool counting = vr;
    if (counting) psx_mod_counter_add("vr.projective.packet", 1);
    const uint32_t w0 = words[0];
    const int nv = (w0 & (1u << 27)) ? 4 : 3;
    const int per = (w0 & (1u << 28)) ? 3 : 2;
    const bool gouraud = per == 3;
    // Per vertex: x, y and their divisor, texture u and v, then red, green and blue as 0 to 1.
    double v[4][8];
    bool needs = false;
    for (int i = 0; i < nv; i++) {
        // Gouraud vertices are colour, position, texture; the first colour is the command word.
        const int pos = 1 + i * per;
        const uint32_t addr = source + 4u * (uint32_t)pos;
        float p[4];
        if (!pgxp_load_projection(addr, words[pos], p)) {
            if (counting)
                psx_mod_counter_add(
                    i == 0 ? "vr.projective.miss0" : (i == 1 ? "vr.projective.miss1" : "vr.projective.miss2"), 1);
            return 0;
        }
        const uint32_t tex = words[pos + 1];
        const uint32_t col = gouraud && i > 0 ? words[pos - 1] : w0;
        // The offset is multiplied by p[2] because x and y are not divided yet: (x + w * offset) /
        // w equals x / w + offset.
        v[i][0] = p[0] + p[2] * g_gpu.draw_offset_x;
        v[i][1] = p[1] + p[2] * g_gpu.draw_offset_y;
        v[i][2] = p[2];
        v[i][3] = (double)(tex & 0xFF);
        v[i][4] = (double)((tex >> 8) & 0xFF);
        v[i][5] = (col & 0xFF) / 255.0;
        v[i][6] = ((col >> 8) & 0xFF) / 255.0;
        v[i][7] = ((col >> 16) & 0xFF) / 255.0;
        const bool wide_x = ws_bg2d_host_packet(source) || (g_bg2d_host_size != 0 && ws_tagged_world_primitive());
        int32_t sx = 0, sy = 0;
        sx = wide_x ? (int32_t)(int16_t)(words[pos] & 0xFFFF) : ((int32_t)(words[pos] << 21) >> 21);
        sy = (int32_t)(words[pos] << 5) >> 21;
        // -1024 and 1023 are the ends of the 11-bit range, so a coordinate found there may have
        // been clamped.
        if (p[3] > p[2] || sx == -1024 || sx == 1023 || sy == -1024 || sy == 1023) needs = true;
    }
    if (!needs && !counting) return 0;
    if (counting) psx_mod_counter_add("vr.projective.draw", 1);
    const uint32_t t0 = words[2];
    const uint32_t tp = words[gouraud ? 5 : 4] >> 16;
    // A textured polygon also sets the GPU's current texture page, which later rectangles use, so
    // the redraw must update it too.
    g_gpu.texpage_x = (int32_t)(tp & 15);
    g_gpu.texpage_y = (int32_t)((tp >> 4) & 1);
    g_gpu.semi_transparency = (int32_t)((tp >> 5) & 3);
    g_gpu.texpage_colors = (int32_t)((tp >> 7) & 3);
    const int32_t page = (int32_t)(tp & 0x1FF);
    // CLUT x is stored in units of 16 pixels: a t0 of 0x00410000 gives x 16 and y 1.
    const int32_t clut_x = (int32_t)((t0 >> 12) & 0x3F0), clut_y = (int32_t)((t0 >> 22) & 0x1FF);
    const int32_t semi = (w0 & (1u << 25)) ? g_gpu.semi_transparency : -1;
    const int32_t raw = (int32_t)((w0 >> 24) & 1);
    const int32_t persp = counting || gpu_texture_correction_enabled() ? 1 : 0;
    double tri[24];
    for (int k = 0; k < 3; k++) std::memcpy(tri + 8 * k, v[k], sizeof v[k]);
    g_gpu_backend_entries->draw_projected_triangle(tri, page, clut_x, clut_y, raw, semi, persp);
    // The second half of a quad is vertices 1, 2 and 3.
    if (nv == 4) {
        for (int k = 0; k < 3; k++) std::memcpy(tri + 8 * k, v[k + 1], sizeof v[k]);
        g_gpu_backend_entries->draw_projected_triangle(tri, page, clut_x, clut_y, raw, semi, persp);
    }
    return 1;
}

// Scales a quad about the screen centre if its packet has a radial tag: with W 320 and scale 1.5,
// x 0 becomes -80 and 320 becomes 400.
int ws_nw_radial_mask_transform(int32_t* xs, int32_t* ys) {
    const uint32_t src = g_gp0.gp0_cmd_source_addr;
    if (ws_mode != 2 || frame_43() || psx_ws_x_margin() <= 0 || src == 0xFFFFFFFFu) return 0;
    const uint32_t key = psx_gpu_packet_key(src), now = Kelvane::ws_frame();
    const uint32_t n = g_gp0.gp0_words_needed > 0 ? (uint32_t)g_gp0.gp0_words_needed : 0;
    const uint64_t h = ws_guard_hash(g_gp0.gp0_cmd_buf, n > 16 ? 16 : n);
    const uint32_t home = (key >> 2) & (k_ws_tag_entries - 1);
    for (int i = 0; i < 8; i++) {
        const WsRadialEntry& e = g_ws_tags.radial[(home + (uint32_t)i) & (k_ws_tag_entries - 1)];
        // The key alone could match packet memory that has been refilled, so the word count and
        // the hash of up to 16 words must agree too.
        if (!e.occupied || e.key != key || now - e.frame > 2 || e.guard_count != n || e.guard_hash != h) continue;
        GpuDisplayInfo d{};
        gpu_get_display_info(&d);
        const int32_t W = geo().W, Hd = d.height ? d.height : 240;
        const double s = e.scale;
        if (W > 0 && Hd > 0 && std::isfinite(s) && s >= 1.0 && s <= 64.0) {
            for (int k = 0; k < 4; k++) {
                xs[k] = (int32_t)std::llround((xs[k] - W / 2.0) * s + W / 2.0);
                ys[k] = (int32_t)std::llround((ys[k] - Hd / 2.0) * s + Hd / 2.0);
            }
        }
        // An out-of-range scale leaves the corners alone, yet the packet still counts as matched.
        return 1;
    }
    return 0;
}

// Squeezes x by ws_xnum / ws_xden about the tag's anchor: with 3/4 and anchor 0, x 100 becomes 75.
int ws_screen_transform_quad(int32_t* xs) {
    const WsScreenTagEntry* t = ws_screen_tag_entry();
    if (!t) return 0;
    if (t->stretch_lo < t->stretch_hi) {
        const int32_t lo = t->stretch_lo, hi = t->stretch_hi, la = t->stretch_anchor, ra = t->stretch_value;
        // A stretch tag scales each end about its own anchor and interpolates between them. With
        // 3/4, range 10 to 310 and anchors 0 and 320, the ends land on 8 and 312, and x 160 stays
        // put.
        const int32_t L = la + round_div((int64_t)(lo - la) * ws_xnum, ws_xden);
        const int32_t R2 = ra + round_div((int64_t)(hi - ra) * ws_xnum, ws_xden);
        for (int k = 0; k < 4; k++) xs[k] = L + round_div((int64_t)(xs[k] - lo) * (R2 - L), hi - lo);
    } else {
        for (int k = 0; k < 4; k++) xs[k] = t->anchor_x + round_div((int64_t)(xs[k] - t->anchor_x) * ws_xnum, ws_xden);
    }
    return 1;
}

// Widens a rectangle that covers the whole 4:3 area: with a margin of 53, x 0 and width 320 become
// -53 and 426.
int ws_expand_fullscreen_rect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    if (ws_mode != 2 || frame_43()) return 0;
    const int32_t E = extra();
    const Geo g = geo();
    if (!(*x <= g.base && *x + *w >= g.base + g.W && *y <= 0 && *y + *h >= g.H)) return 0;
    *x -= E;
    *w += 2 * E;
    return 1;
}

// Stretches a backdrop quad about the 4:3 centre: with W 320 and a margin of 53, x 0 goes to -53
// and 320 to 373.
int ws_nw_backdrop_stretch_quad(int32_t* xs, int32_t* ys) {
    if (!ws_nw_backdrop || ws_mode != 2 || !ws_native_wide_configured() || frame_43()) return 0;
    const int32_t E = extra();
    if (E < 1 || ws_explicit_hud_anchor_ex(nullptr, nullptr)) return 0;
    const Geo g = geo();
    int32_t x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
    for (int k = 1; k < 4; k++) {
        x0 = xs[k] < x0 ? xs[k] : x0;
        x1 = xs[k] > x1 ? xs[k] : x1;
        y0 = ys[k] < y0 ? ys[k] : y0;
        y1 = ys[k] > y1 ? ys[k] : y1;
    }
    if (x0 > g.base + 24 || x1 < g.base + g.W - 24 || y1 - y0 < 64) return 0;
    const int32_t left = g.base, right = g.base + g.W;
    // The box test is not enough: each corner must also lie within 24 pixels of a side and of the
    // top or bottom, so a tile ending mid-screen is refused.
    for (int k = 0; k < 4; k++) {
        const bool ex = std::abs(xs[k] - left) < 25 || std::abs(xs[k] - right) < 25;
        const bool ey = std::abs(ys[k] - 0) < 25 || std::abs(ys[k] - g.H) < 25;
        if (!ex || !ey) return 0;
    }
    const int32_t c = g.base + g.W / 2;
    for (int k = 0; k < 4; k++) xs[k] = c + round_div((int64_t)(xs[k] - c) * (g.W + 2 * E), g.W);
    return 1;
}

// Gives the margin when the drawing area overlaps the visible picture, and otherwise 0 unless its
// left edge is a display base.
int draw_area_wide_x_margin(void) {
    if (ws_mode != 2 || frame_43()) return 0;
    const int32_t E = extra();
    const int32_t l = g_gpu.draw_area_left, r = g_gpu.draw_area_right;
    const int32_t t = g_gpu.draw_area_top, b = g_gpu.draw_area_bottom;
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    int32_t base = 0, vw = 0;
    // The local viewport supplies the x range, while y comes from the display.
    if (ws_local_viewport_layout(&base, &vw, nullptr, nullptr) && vw > 0 && d.height > 0 && b >= t) {
        if (l <= base + vw - 1 && r >= base && t <= d.y + d.height - 1 && b >= d.y) return E;
    }
    if (!d.is_24bit && !d.disabled && d.width > 0 && d.height > 0) {
        if (l <= d.x + d.width - 1 && r >= d.x && t <= d.y + d.height - 1 && b >= d.y) return E;
    }
    return gpu_is_display_base(l) ? E : 0;
}

// Fills view with two side amounts, then x, e and f. Sources are tried from most to least
// specific: the host packet's own words, a recent layer whose address range holds the packet, then
// the current view.
void ws_view_packet5(int32_t view[5]) {
    const int32_t E = extra();
    const uint32_t src = g_gp0.gp0_cmd_source_addr;
    if (src != 0xFFFFFFFFu && src != 4 && ws_bg2d_host_packet(src)) {
        const uint32_t marker = psx_read_word(src + 24);
        int32_t x = (int32_t)psx_read_word(src + 12);
        if (marker & 1) x = (int32_t)(int16_t)(x & 0xFFFF);
        const int32_t e = (int32_t)psx_read_word(src + 16), f = (int32_t)psx_read_word(src + 20);
        const bool nw = ws_mode == 2 && !frame_43();
        if (nw) {
            // x moves room from one side to the other while the sum stays 2 * E - e - f: with E
            // 53, x 10, and e and f 0, the sides are 63 and 43.
            view[0] = x + E - e;
            view[1] = 2 * E - f - (x + E);
        } else {
            view[0] = x - e;
            view[1] = -f - x;
        }
        view[2] = x;
        view[3] = e;
        view[4] = f;
        return;
    }
    if (Kelvane::ws_view_anchor_in_use()) {
        const uint32_t now = Kelvane::ws_frame(), phys = src & 0x1FFFFFFFu;
        for (const WsViewLayer& l : ws_view_layers) {
            if (now - (uint32_t)l.frame > 1 || src == 0xFFFFFFFFu) continue;
            if (phys >= l.start && phys < l.end) {
                std::memcpy(view, l.view, sizeof l.view);
                return;
            }
        }
    }
    Kelvane::ws_current_view(view);
}

void ws_view_packet(WsViewPacket* out) {
    if (!out) return;
    int32_t v[5];
    ws_view_packet5(v);
    *out = WsViewPacket{ws_view_enabled(), v[2], v[3], v[4]};
}

int ws_view_source_active(void) { return Kelvane::ws_view_anchor_in_use() || g_bg2d_host_size != 0; }

int ws_view_sides_recent(void) { return view_sampled_recent() && (ws_view[0] != 0 || ws_view[1] != 0); }

void psx_mod_set_native_wide_projection_correction(int32_t on) {
    gpu_set_native_wide_projection_correction(on);
    // Tracking must stay on while projective rendering runs, since native_wide_projective_draw
    // reads the tracked values in both modes.
    pgxp_set_projection_tracking(on || gpu_render_projective_enabled());
    gpu_pgxp_rederive_enable();
}

int32_t gpu_ws_native_wide_projection_correction(uint64_t* vertices) {
    if (vertices) *vertices = gpu_native_wide_projection_vertices();
    return gpu_native_wide_projection_correction();
}

void psx_mod_set_native_wide_near_clip(void) {}

// Starts an empty grid with one word per 8-pixel column and one bit per row. W 320, H 240 and E 53
// give 54 columns from x -53 and 30 rows of 8 lines.
void ws_bdx_arm(uint32_t frame, int32_t W, int32_t H, int32_t E) {
    WsBackdropVeto& b = ws_bdx;
    // When frame numbers run backwards the old stamps mean nothing, so results and veto history
    // are cleared; otherwise they carry over.
    if (b.armed && (int32_t)(frame - (uint32_t)b.frame) < 0) {
        b.eval_frame = b.res_rects = b.res_min_x = b.res_max_x = b.reveal = 0;
        b.full = b.is_short = b.canon_pct = b.left_pct = b.right_pct = 0;
        b.short_seen = b.veto = b.last_short = b.veto_frame = 0;
        b.evaluations = b.short_frames = 0;
    }
    b.frame = (int32_t)frame;
    b.armed = 1;
    b.pending = 1;
    b.W = W;
    b.H = H;
    b.E = E;
    // At most 1024 columns are used; a wider span is cut evenly on both sides.
    if (W + 2 * E <= 8192) {
        b.origin = -E;
        const int32_t c = (W + 2 * E + 7) / 8;
        b.cols = c > 0 ? c : 0;
    } else {
        b.origin = (W - 8192) / 2;
        b.cols = 1024;
    }
    // The row height keeps the row count within the 32 bits of a column word.
    b.rowh = (H + 31) / 32 > 1 ? (H + 31) / 32 : 1;
    b.rows = H <= 0 ? 0 : (H + b.rowh - 1) / b.rowh;
    b.rects = 0;
    b.min_x = 0x7FFFFFFF;
    b.max_x = (int32_t)0x80000000;
    std::memset(b.bitmap, 0, sizeof b.bitmap);
}

// Marks the cells whose middle pixel lies in the rectangle; x1 and y1 are exclusive.
void ws_bdx_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    WsBackdropVeto& b = ws_bdx;
    if (x1 <= x0 || y1 <= y0 || !b.armed || !b.pending) return;
    b.rects++;
    if (x0 < b.min_x) b.min_x = x0;
    if (x1 > b.max_x) b.max_x = x1;
    // The + 3 makes pixel 4 of a column its probe. Measured from the origin, 5 to 13 marks column
    // 1, whose probe is pixel 12, while 5 to 12 marks nothing.
    int32_t c0 = floor_div(x0 - b.origin + 3, 8), c1 = floor_div(x1 - b.origin + 3, 8);
    if (c0 < 0) c0 = 0;
    if (c1 > b.cols) c1 = b.cols;
    const int32_t half = b.rowh / 2;
    int32_t r0 = ceil_div(y0 - half, b.rowh), r1 = ceil_div(y1 - half, b.rowh);
    if (r0 < 0) r0 = 0;
    if (r1 > b.rows) r1 = b.rows;
    if (c0 >= c1 || r0 >= r1) return;
    uint32_t mask = 0;
    for (int32_t r = r0; r < r1 && r < 32; r++) mask |= 1u << r;
    for (int32_t c = c0; c < c1; c++) b.bitmap[c] |= mask;
}

// Checks first that the rectangles fill the 4:3 area, and only then whether they fill the margins.
// A full centre with a gap at a side is a short frame. With no rectangles, earlier results stay.
void ws_bdx_evaluate(void) {
    WsBackdropVeto& b = ws_bdx;
    if (!b.armed || b.rects <= 0 || b.E <= 0 || b.W <= 0 || b.H <= 0) return;
    // Same probe rule as in ws_bdx_rect: for W 320 and E 53 the 4:3 area is columns 7 to 46.
    const int32_t cL = floor_div(3 - b.origin, 8), cR = floor_div(b.W - b.origin + 3, 8);
    const int32_t a = cL > 0 ? cL : 0, e = cR < b.cols ? cR : b.cols;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case.
    const uint32_t mask = b.rows >= 32 ? 0xFFFFFFFFu : ((1u << b.rows) - 1);
    int64_t t = 0;
    int32_t per_band[32] = {};
    for (int32_t c = a; c < e; c++) {
        const uint32_t bits = b.bitmap[c] & mask;
        t += __builtin_popcount(bits);
        for (int r = 0; r < 32; r++)
            if (bits & (1u << r)) per_band[r]++;
    }
    b.evaluations++;
    b.eval_frame = b.frame;
    b.res_rects = b.rects;
    b.res_min_x = b.min_x;
    b.res_max_x = b.max_x;
    b.reveal = b.E;
    // With 40 columns and 30 rows u is 1200, so 1080 covered cells count as full.
    const int64_t u = (int64_t)b.rows * (e - a);
    b.full = b.is_short = b.canon_pct = b.left_pct = b.right_pct = 0;
    if (u <= 0) return;
    b.canon_pct = (int32_t)(100 * t / u);
    b.full = 100 * t >= 90 * u ? 1 : 0;
    if (!b.full) return;
    // Margins are judged on rows that are 90 percent covered inside 4:3, so a row left open in the
    // middle is not held against the sides.
    uint32_t full_mask = 0;
    int32_t nfull = 0;
    for (int r = 0; r < 32 && r < b.rows; r++)
        if (100 * per_band[r] >= 90 * (e - a)) {
            full_mask |= 1u << r;
            nfull++;
        }
    int64_t lcov = 0, ltotal = 0, rcov = 0, rtotal = 0;
    for (int32_t c = 0; c < b.cols; c++) {
        if (c >= cL && c < cR) continue;
        const int cov = __builtin_popcount(b.bitmap[c] & full_mask);
        if (c < cL) {
            lcov += cov;
            ltotal += nfull;
        } else {
            rcov += cov;
            rtotal += nfull;
        }
    }
    b.left_pct = ltotal ? (int32_t)(100 * lcov / ltotal) : 100;
    b.right_pct = rtotal ? (int32_t)(100 * rcov / rtotal) : 100;
    // Matters when the grid was cut at 8192 pixels and stops before the outer edge; the
    // rectangles' own extent decides then.
    const bool edge = (b.origin > -b.E && b.min_x > -b.E) || (b.origin + 8 * b.cols < b.W + b.E && b.max_x < b.W + b.E);
    b.is_short = (lcov < ltotal || rcov < rtotal) ? 1 : (edge ? 1 : 0);
    if (!b.is_short) return;
    b.short_frames++;
    // A single short frame is tolerated; a second one within 6 frames sets the veto.
    if (b.short_seen && (int32_t)((uint32_t)b.frame - (uint32_t)b.last_short) <= 6) {
        b.veto = 1;
        b.veto_frame = b.frame;
    }
    b.last_short = b.frame;
    b.short_seen = 1;
}

// Short frames 100 and 106 set the veto at 106; it then holds up to frame 112 unless another short
// frame renews it.
int ws_bdx_veto_holds(uint32_t frame) {
    const WsBackdropVeto& b = ws_bdx;
    return b.armed && b.veto && b.last_short == b.veto_frame && frame - (uint32_t)b.veto_frame < 7 ? 1 : 0;
}

void ws_bdx_reset(void) { std::memset(&ws_bdx, 0, sizeof ws_bdx); }

void ws_native_power_on_reset(void) {
    std::memset(ws_view_layers, 0, sizeof ws_view_layers);
    // A zero would pass for a layer recorded in frame 0 and look recent right after power-on.
    for (WsViewLayer& l : ws_view_layers) l.frame = -1000;
    ws_bdx_reset();
}

}  // extern "C"
