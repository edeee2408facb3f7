// HUD anchoring: explicit anchors, automatic-UI items found by the pre-pass,
// the native-wide HUD shift and mode-1 fixed sprites. Scaling an element by
// xnum/xden about a screen edge or the centre keeps its size once the
// presenter stretches the frame back.
#include <cmath>

#include "runtime/core/memory/mod_memory.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/patches/widescreen/ws_internal.h"
#include "runtime/patches/widescreen/ws_tags.h"

// Moves and narrows 2D primitives so that they keep their shape and place on a widened picture.
// Rects and quads try an explicit anchor first, then leave native-wide anchored and tagged
// primitives alone, then look the current GP0 packet up among the pre-pass items and scale about
// the item's anchor. Fixed sprites try a tagged anchor before that path and the screen third they
// sit in after it. Native wide scales nothing here: its shift functions add a per-side offset to
// x.
uint64_t ws_auto_ui_candidate_count = 0, ws_auto_ui_transform_count = 0;
int32_t ws_shared_ui_copy = -1;

namespace {

using Geo = WsFrameGeo;
inline Geo geo() { return ws_frame_geo(); }
inline bool frame_43() { return gpu_ws_present_native_43() != 0; }
int sign(int32_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// v * num / den rounded half away from zero.
int32_t scaled(int32_t v) {
    // With 3/4, v = 10 gives (30 + 2) / 4 = 8 and v = -10 gives -8, so points mirrored about an
    // anchor stay mirrored. The 64-bit product cannot overflow.
    const int64_t p = (int64_t)v * ws_xnum, half = ws_xden / 2;
    return (int32_t)((p >= 0 ? p + half : p - half) / ws_xden);
}
int32_t scale_about(int32_t v, int32_t a) { return a + scaled(v - a); }
// Never returns less than 1, so a one-pixel line survives the squeeze.
int32_t scaled_width(int32_t w) {
    const int32_t s = (int32_t)(((int64_t)ws_xnum * w + ws_xden / 2) / ws_xden);
    return s > 1 ? s : 1;
}

// True when native wide will shift this primitive by its own anchor, which tells the scaling paths
// to leave it alone.
bool nw_explicit_anchor(int32_t* side) {
    return ws_native_wide_configured() && !frame_43() && ws_explicit_hud_anchor_ex(side, nullptr);
}

// Backgrounds and large panels are not HUD items. In a 320x240 frame that is anything covering the
// whole frame, or wider than 160 and taller than 60.
bool full_or_big(int32_t x, int32_t y, int32_t w, int32_t h, const Geo& g) {
    if (x <= g.base && x + w >= g.base + g.W && y <= 0 && y + h >= g.H) return true;
    return w > g.W / 2 && h > g.H / 4;
}

// The per-vertex form of an automatic-UI item.
void item_vertices(const WsUiItem& it, int32_t* xs, int32_t* ys, int n) {
    const int32_t a = it.anchor_x, b = it.anchor_y;
    const double s = ws_auto_ui_size();
    const int32_t delta = ws_shared_ui_delta();
    for (int k = 0; k < n; k++) {
        // At full size only x changes. Below it both axes shrink by s, x on top of the usual
        // squeeze, so the item keeps its proportions.
        if (s >= 1.0) {
            xs[k] = scale_about(xs[k], a) + delta;
        } else {
            xs[k] = a + (int32_t)std::lround(s * ((double)(xs[k] - a) * ws_xnum / ws_xden)) + delta;
            ys[k] = b + (int32_t)std::lround((ys[k] - b) * s);
        }
    }
    ws_auto_ui_transform_count++;
}

// Explicit anchors in the scaled modes; true when applied.
bool explicit_vertices(int32_t* xs, int n) {
    int32_t anchor = 0, projected = 0;
    if (!ws_projection_hud_anchor_ex(&anchor, &projected)) return false;
    const int32_t shift = projected ? ws_projected_hud_shift(anchor) : 0;
    // A projected element already has its final size and only slides; others are scaled about the
    // anchor.
    for (int k = 0; k < n; k++) xs[k] = projected ? xs[k] + shift : scale_about(xs[k], anchor);
    return true;
}

}  // namespace

extern "C" {

const WsUiItem* ws_auto_ui_item(void) {
    const uint32_t src = g_gp0.gp0_cmd_source_addr;
    // An all-ones source address means the command has no known packet, so there is no key to look
    // up.
    if (!ws_auto_ui_squash || ws_xnum == ws_xden || src == 0xFFFFFFFFu || frame_43()) return nullptr;
    const uint32_t key = psx_gpu_packet_key(src);
    const WsPrepassState& P = g_ws_prepass;
    for (uint32_t i = 0; i < P.count; i++) {
        const WsUiItem& it = P.items[i];
        if (it.key != key) continue;
        const uint32_t n = g_gp0.gp0_words_needed > 0 ? (uint32_t)g_gp0.gp0_words_needed : 0;
        // The key alone is not enough, because packet memory can be rewritten after the pre-pass.
        // The word count and a hash of at most 16 words must still match the live command.
        if (it.guard_count == n && it.guard_hash == ws_guard_hash(g_gp0.gp0_cmd_buf, n > 16 ? 16 : n)) {
            ws_auto_ui_candidate_count++;
            return &it;
        }
        // A mismatch means the item describes an older packet. It is discarded and the primitive
        // is left as it is.
        ws_ui_prepass_discard(1, key);
        return nullptr;
    }
    return nullptr;
}

// Extra shrink for pictures wider than 16:9. At 16:9 the ratio 3/4 gives x = 1 and no shrink; at
// 21:9 the ratio 4/7 gives x = 0.762 and a size of about 0.873.
double ws_auto_ui_size(void) {
    if (!ws_auto_ui_proportional || ws_mode == 2 || ws_xden <= 0) return 1.0;
    const double x = ws_xnum * 1.3333333333333333 / ws_xden;
    return x < 1.0 ? std::sqrt(x) : 1.0;
}

int32_t ws_ui_x(int32_t x, int32_t anchor, double s) {
    if (s >= 1.0) return scale_about(x, anchor);
    return anchor + (int32_t)std::lround(s * ((double)(x - anchor) * ws_xnum / ws_xden));
}

// Moves a shared item from the screen centre to the centre of one half. With W = 320, copy 1 gives
// 240 - 160 = 80 and copy 0 gives -80; a negative copy means no split drawing is under way.
int32_t ws_shared_ui_delta(void) {
    if (ws_shared_ui_copy < 0) return 0;
    const int32_t W = geo().W;
    return (ws_shared_ui_copy == 1 ? 3 * W : W) / 4 - W / 2;
}

// Turns the side's sign into the left edge, centre or right edge of the frame. The outputs are
// left untouched when it returns 0.
int32_t ws_projection_hud_anchor_ex(int32_t* anchor_x, int32_t* projected) {
    if (ws_xnum == ws_xden || frame_43()) return 0;
    int32_t side = 0, proj = 0;
    if (!ws_explicit_hud_anchor_ex(&side, &proj)) return 0;
    const Geo g = geo();
    if (projected) *projected = proj;
    if (anchor_x) *anchor_x = side < 0 ? g.base : (side > 0 ? g.base + g.W : g.base + g.W / 2);
    return 1;
}

// The distance scaling would move the anchor, less the distance it would move the centre. With
// base 0, W = 320 and 3/4, the left edge gives 0 - 40 = -40, the right edge 80 - 40 = 40 and the
// centre 0.
int32_t ws_projected_hud_shift(int32_t a) {
    const Geo g = geo();
    const int32_t c = g.base + g.W / 2;
    return (a - scaled(a)) - (c - scaled(c));
}

// Returns 1 when the rect was changed. An explicit anchor applies even to a rect that full_or_big
// would refuse, since that test comes later.
int ws_auto_ui_transform_rect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    if (*w <= 0) return 0;
    int32_t anchor = 0, projected = 0;
    if (ws_projection_hud_anchor_ex(&anchor, &projected)) {
        if (projected) {
            *x += ws_projected_hud_shift(anchor);
        } else {
            *x = scale_about(*x, anchor);
            *w = scaled_width(*w);
        }
        return 1;
    }
    if (nw_explicit_anchor(nullptr) || psx_ws_prim_is_tagged()) return 0;
    const Geo g = geo();
    if (full_or_big(*x, *y, *w, *h, g)) return 0;
    const WsUiItem* it = ws_auto_ui_item();
    if (!it) return 0;
    const int32_t a = it->anchor_x, b = it->anchor_y;
    const double s = ws_auto_ui_size();
    if (s >= 1.0) {
        *x = a + ws_shared_ui_delta() + (scale_about(*x, a) - a);
        *w = scaled_width(*w);
    } else {
        // Both edges are scaled and the width taken from their difference, so neighbouring pieces
        // that share an edge still meet after rounding.
        const int32_t x0 = ws_ui_x(*x, a, s), x1 = ws_ui_x(*x + *w, a, s);
        // The bottom edge below needs the old y, and *y is overwritten first.
        const int32_t y_old = *y;
        const int32_t t = (int32_t)std::lround((y_old - b) * s);
        *y = b + t;
        const int32_t nh = (int32_t)std::lround((y_old + *h - b) * s) - t;
        *x = x0 + ws_shared_ui_delta();
        *w = x1 - x0 > 1 ? x1 - x0 : 1;
        *h = nh > 1 ? nh : 1;
    }
    ws_auto_ui_transform_count++;
    return 1;
}

// Takes triangles and quads only. It has no size test, so a large part of an item is scaled with
// the rest.
int ws_auto_ui_transform_part(int32_t* xs, int32_t* ys, int n) {
    if (n < 3 || n > 4) return 0;
    if (explicit_vertices(xs, n)) return 1;
    if (nw_explicit_anchor(nullptr) || psx_ws_prim_is_tagged()) return 0;
    const WsUiItem* it = ws_auto_ui_item();
    if (!it) return 0;
    item_vertices(*it, xs, ys, n);
    return 1;
}

void ws_auto_ui_transform_quad(int32_t* xs, int32_t* ys) {
    if (explicit_vertices(xs, 4)) return;
    if (nw_explicit_anchor(nullptr) || psx_ws_prim_is_tagged()) return;
    int32_t bx, by, bw, bh;
    // A slanted quad has no usable box for the size test, so it goes through the part path.
    if (!ws_axis_aligned_quad(xs, ys, &bx, &by, &bw, &bh)) {
        ws_auto_ui_transform_part(xs, ys, 4);
        return;
    }
    if (full_or_big(bx, by, bw, bh, geo())) return;
    const WsUiItem* it = ws_auto_ui_item();
    if (it) item_vertices(*it, xs, ys, 4);
}

// Writes the bounding box even when it returns 0. A quad passes only if every vertex lies on a
// corner of the box and all four corners are taken, in whatever vertex order.
int ws_axis_aligned_quad(const int32_t* xs, const int32_t* ys, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    int32_t x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
    for (int k = 1; k < 4; k++) {
        x0 = xs[k] < x0 ? xs[k] : x0;
        x1 = xs[k] > x1 ? xs[k] : x1;
        y0 = ys[k] < y0 ? ys[k] : y0;
        y1 = ys[k] > y1 ? ys[k] : y1;
    }
    if (x) *x = x0;
    if (y) *y = y0;
    if (w) *w = x1 - x0;
    if (h) *h = y1 - y0;
    unsigned corners = 0;
    for (int k = 0; k < 4; k++) {
        const bool l = xs[k] == x0, r = xs[k] == x1, t = ys[k] == y0, b = ys[k] == y1;
        if (!(l || r) || !(t || b)) return 0;
        // A degenerate box puts one vertex on several corners.
        corners |= (l && t ? 1u : 0u) | (r && t ? 2u : 0u) | (l && b ? 4u : 0u) | (r && b ? 8u : 0u);
    }
    return corners == 15u ? 1 : 0;
}

// Returns the new width, or 0 when the sprite is left alone.
int32_t ws_sprt_fixed_transform_full(int32_t* x, int32_t* y, int32_t w, int32_t* h) {
    if (ws_xnum == ws_xden || frame_43()) return 0;
    int32_t c = 0;
    if (!ws_tagged_anchor(&c)) {
        int32_t wt = w;
        if (ws_auto_ui_transform_rect(x, y, &wt, h)) return wt;
        if (!ws_hud_sprt) return 0;
        const Geo g = geo();
        c = g.base;
        // Six times the sprite centre, measured from the frame's left, so the thirds need no
        // fractions. With W = 320, x = 200 and w = 32, e = 1296 exceeds 1280 and the right edge
        // anchors it: x becomes 320 - 90 = 230 and the width 24.
        const int64_t e = 6 * (int64_t)*x + 3 * (int64_t)w - 6 * (int64_t)c;
        if (e > 4 * (int64_t)g.W)
            c += g.W;
        else if (e >= 2 * (int64_t)g.W)
            c += g.W / 2;
    }
    *x = c + scaled(*x - c);
    return scaled_width(w);
}

int ws_sprt_fixed_transform(int32_t* x, int32_t* w, int32_t nominal_w) {
    // The y and height only satisfy the full form; what it does to them is dropped.
    int32_t y = 0, h = nominal_w;
    const int32_t nw = ws_sprt_fixed_transform_full(x, &y, nominal_w, &h);
    if (nw > 0) *w = nw;
    return nw;
}

// Same thirds as the fixed sprites, for a frame starting at 0. A centre exactly on a boundary
// counts as the middle.
int32_t ws_ui_anchor_for_bounds(int32_t x, int32_t w, int32_t W) {
    const int64_t e = 6 * (int64_t)x + 3 * (int64_t)w;
    return e < 2 * (int64_t)W ? 0 : (e > 4 * (int64_t)W ? W : W / 2);
}

int32_t ws_nw_hud_shift(int32_t x, int32_t w) {
    if (ws_mode != 2 || frame_43()) return 0;
    if (g_bg2d_host_size != 0 && ws_tagged_world_primitive()) return 0;
    const int32_t E = Kelvane::ws_nw_current_offset();
    if (E <= 0) return 0;
    const int32_t role = ws_tagged_hud_role();
    if (role != 0) {
        int32_t shift = 0;
        // The sampled view shift counts only if it is from this frame or the one before; otherwise
        // the role alone decides.
        if (Kelvane::ws_view_anchor_in_use() && ws_view_frame != -1 &&
            Kelvane::ws_frame() - (uint32_t)ws_view_frame <= 1)
            shift = ws_view[2];
        return E * role - shift;
    }
    int32_t side = 0;
    if (ws_explicit_hud_anchor_ex(&side, nullptr)) return sign(side) * E;
    // Dropping the top three bits makes mirrored addresses of the same RAM compare equal with the
    // packet range.
    const uint32_t phys = g_gp0.gp0_cmd_source_addr & 0x1FFFFFFFu;
    const bool left_hud = ws_nw_left_hud_packet_lo < ws_nw_left_hud_packet_hi &&
                          g_gp0.gp0_cmd_source_addr != 0xFFFFFFFFu && phys >= ws_nw_left_hud_packet_lo &&
                          phys < ws_nw_left_hud_packet_hi;
    // Packets in the range get the thirds test even when corner shifting is off.
    if (!left_hud && !ws_nw_hud_corners) return 0;
    if (ws_anchor_addr != 0 && !ws_nw_hud_tag_rects && psx_ws_prim_is_tagged()) return 0;
    const Geo g = geo();
    const int64_t e = 6 * (int64_t)x + 3 * (int64_t)w - 6 * (int64_t)g.base;
    if (e < 2 * (int64_t)g.W) return -E;
    if (e > 4 * (int64_t)g.W) return E;
    return 0;
}

// Every vertex gets the same dx, so the shape does not change. Without an explicit anchor, a set
// ws_anchor_addr turns the shift off.
void ws_nw_hud_shift_vertices(int32_t* xs, int kind) {
    const int n = kind == 2 ? 2 : (kind == 3 ? 3 : 4);
    int32_t dx = 0, side = 0;
    if (nw_explicit_anchor(&side)) {
        const int32_t E = Kelvane::ws_nw_current_offset();
        if (E <= 0 || side == 0) return;
        dx = sign(side) * E;
    } else {
        if (ws_anchor_addr != 0) return;
        int32_t lo = xs[0], hi = xs[0];
        for (int k = 1; k < n; k++) {
            lo = xs[k] < lo ? xs[k] : lo;
            hi = xs[k] > hi ? xs[k] : hi;
        }
        dx = ws_nw_hud_shift(lo, hi - lo);
    }
    for (int k = 0; k < n; k++) xs[k] += dx;
}

// Only quads and rectangles can be drawn once per half, and only for an item the pre-pass marked
// as shared.
int ws_split_shared_ui_twice(uint32_t opcode, uint32_t) {
    const bool quad = (opcode >= 0x28 && opcode <= 0x2F) || (opcode >= 0x38 && opcode <= 0x3F);
    const bool rect = opcode >= 0x60 && opcode <= 0x7F;
    if (!(quad || rect) || !ws_local_viewport_cfg || ws_mode == 2 || !ws_vertical_split_active()) return 0;
    if (psx_ws_prim_is_tagged()) return 0;
    const WsUiItem* it = ws_auto_ui_item();
    return it && it->shared ? 1 : 0;
}

void ws_hud_power_on_reset(void) {
    ws_auto_ui_candidate_count = ws_auto_ui_transform_count = 0;
    ws_shared_ui_copy = -1;
}

}  // extern "C"
