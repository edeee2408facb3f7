// Automatic-UI pre-pass: one walk of the GPU linked list before the DMA runs
// it, finding the axis-aligned primitives of the last drawing ordering-table
// rank (the HUD) and grouping them; the DMA's per-node callbacks then check
// that the list it executes is the list that was walked.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/patches/widescreen/ws_internal.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "runtime/patches/widescreen/ws_tags.h"

// Finds the HUD items in a GPU packet list and gives neighbouring ones a common anchor.
// gpu_ws_prepass_linked_list records a fingerprint of each node and hands drawing commands to
// add_candidate; finish keeps the items of the last rank, rescues related ones from the rank below
// and has ws_ui_group_assign join them. The result lives in g_ws_prepass, which these steps share.
// While the list executes, the validate callbacks look its nodes up again, and the first mismatch
// discards the items.
WsPrepassState g_ws_prepass;

namespace {

WsPrepassState& P = g_ws_prepass;
constexpr uint16_t k_no_rank = 0xFFFF;

// Flipping the sign bit and subtracting it extends the sign: 0x7FF with 11 bits becomes 0x3FF -
// 0x400, which is -1.
int32_t sext(uint32_t v, int bits) {
    const uint32_t m = 1u << (bits - 1);
    v &= (1u << bits) - 1;
    return (int32_t)((v ^ m) - m);
}

struct Frame {
    int32_t base, W, H;  // H: display height (0 kept)
    int32_t disp_w;
};

// W falls back to 320 when the display reports no width, but H may stay 0, so users of H bring
// their own default.
Frame frame_geometry() {
    Frame f{};
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    int32_t base = 0, lw = 0;
    if (ws_local_viewport_layout(&base, &lw, nullptr, nullptr) && lw > 0) {
        f.base = base;
        f.W = lw;
    } else {
        f.base = 0;
        f.W = d.width ? d.width : 320;
    }
    f.H = d.height;
    f.disp_w = d.width;
    return f;
}

// The new generation number makes the sorted node index of the last walk stale. The stale_why
// counts are not cleared here and add up across walks.
void reset_walk() {
    P.gen++;
    P.count = 0;
    P.node_count = 0;
    P.rank = k_no_rank;
    P.dense = 0;
    std::memset(P.reject, 0, sizeof P.reject);
    P.rankdrop_count = 0;
}

// Strict compares: boxes that merely touch do not overlap.
bool h_overlap(const WsUiItem& a, const WsUiItem& b) { return a.x < b.x + b.w && b.x < a.x + a.w; }
// Distance between two ranges, 0 when they touch or overlap.
int32_t gap(int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
    const int32_t g = std::max(a0, b0) - std::min(a1, b1);
    return g > 0 ? g : 0;
}

// One drawing command of a node while the rank is valid.
void add_candidate(const uint32_t* w, int len, uint32_t cmd_addr, uint16_t rank, int32_t dl, int32_t dr,
                   const Frame& f) {
    // A full table drops further items but lets the walk go on, since the nodes still have to be
    // recorded for validation.
    if (P.count >= k_ws_prepass_items) {
        P.reject[4]++;
        return;
    }
    const uint32_t w0 = w[0];
    const uint8_t op = (uint8_t)(w0 >> 24);
    const bool wide_x = ws_bg2d_host_packet(cmd_addr) != 0;
    auto vx = [&](uint32_t v) { return wide_x ? sext(v, 16) : sext(v, 11); };
    auto vy = [&](uint32_t v) { return sext(v >> 16, 11); };
    int32_t x0, x1, y0, y1;
    bool polygon = false, not_axis = false;
    const bool textured = (w0 & (1u << 26)) != 0;
    if ((w0 & 0xE0000000u) == 0x20000000u) {
        polygon = true;
        const bool quad = (w0 & 0x08000000u) != 0;
        const bool gouraud = (w0 & (1u << 28)) != 0;
        const int stride = 1 + (gouraud ? 1 : 0) + (textured ? 1 : 0);
        const int nv = quad ? 4 : 3;
        int32_t xs[4], ys[4];
        for (int k = 0; k < nv; k++) {
            const uint32_t v = w[1 + k * stride];
            xs[k] = vx(v);
            ys[k] = vy(v);
        }
        x0 = *std::min_element(xs, xs + nv);
        x1 = *std::max_element(xs, xs + nv);
        y0 = *std::min_element(ys, ys + nv);
        y1 = *std::max_element(ys, ys + nv);
        // Triangles and skewed quads stay as candidates, because finish may keep them if kept HUD
        // items surround them.
        if (!quad) {
            not_axis = true;
        } else if (!ws_axis_aligned_quad(xs, ys, nullptr, nullptr, nullptr, nullptr)) {
            P.reject[1]++;
            not_axis = true;
        }
    } else if ((int32_t)w0 < 0x60000000) {
        // The caller passes opcodes 0x20 to 0x7F, so what ends up here is the line commands.
        P.reject[0]++;
        return;
    } else {
        x0 = vx(w[1]);
        y0 = vy(w[1]);
        int32_t rw, rh;
        const int kind = (op >> 3) & 3;
        if (kind == 1) {
            rw = rh = 1;
        } else if (kind == 2) {
            rw = rh = 8;
        } else if (kind == 3) {
            rw = rh = 16;
        } else {
            const uint32_t s = w[textured ? 3 : 2];
            if (textured) {
                rw = (int32_t)(s & 0x3FF);
                rh = (int32_t)((s >> 16) & 0x1FF);
            } else {
                rw = std::min<int32_t>((int32_t)(s & 0xFFFF), 1023);
                rh = std::min<int32_t>((int32_t)(s >> 16), 511);
            }
        }
        if (rw == 0 || rh == 0) {
            P.reject[2]++;
            return;
        }
        x1 = x0 + rw;
        y1 = y0 + rh;
    }
    const int32_t bw = x1 - x0, bh = y1 - y0;
    const int32_t rel = x0 - f.base;
    const int32_t quarter_h = f.H ? f.H / 4 : 60;
    // Sorts out backgrounds. With a 320 by 240 picture, an item is refused if it runs from x 5 or
    // less to 315 or more, or if it is wider than 160 and taller than 60.
    const bool spans = x0 <= f.base + f.W / 64 && x1 >= f.base + f.W - f.W / 64;
    const bool big = bw > f.W / 2 && bh > quarter_h;
    if (spans || big) {
        P.reject[3]++;
        return;
    }
    uint32_t h = 0;
    // Untextured polygons keep a hash of 0 and so share kind 1. The others mix palette or size
    // bits, texture page and height band, so that glyphs of one text line tend to get the same
    // kind.
    if (!(polygon && !textured)) {
        h = ((len > 2 ? w[2] : 0u) >> 16) * 0x9E3779B1u;
        if (polygon) h ^= (w[(w0 & (1u << 28)) ? 5 : 4] >> 5) & 0xFF800u;
        // Multiplying by 43691 and shifting by 17 divides by 3, and the mask drops the low three
        // bits, which leaves bands of 24 lines: centre 23 gives 0 and centre 24 gives 8.
        const int32_t cy = y0 + bh / 2;
        if (cy >= 0) h ^= (uint32_t)((cy * 43691) >> 17) & 0xF8u;
    }
    uint32_t kind = (polygon ? 1u : 2u) ^ h;
    if (kind == 0) kind = 1;
    WsUiItem& it = P.items[P.count++];
    it = WsUiItem{};
    it.kind = (int32_t)kind;
    // x is stored relative to the viewport base, y as it is; finish adds the base back to
    // anchor_x.
    it.x = rel;
    it.w = bw;
    it.y = y0;
    it.h = bh;
    it.key = psx_gpu_packet_key(cmd_addr);
    it.src = cmd_addr;
    it.rank = rank;
    it.top = y0;
    it.height = bh;
    it.opcode = op;
    // Both clip edges are inclusive, hence the + 1.
    it.full_width_area = (dr - dl + 1 >= f.disp_w) ? 1 : 0;
    it.not_axis = not_axis ? 1 : 0;
    // The guard ties the item to the packet's contents, so reuse of the same address with other
    // words can be noticed.
    WsGuard g;
    ws_prepass_packet_guard(&g, w, (uint32_t)len);
    it.guard_count = g.count;
    it.guard_hash = g.hash;
}

bool inside(const WsUiItem& in, const WsUiItem& box) {
    return in.x >= box.x && in.x + in.w <= box.x + box.w && in.y >= box.y && in.y + in.h <= box.y + box.h;
}

// Reduces the candidates to HUD items, then fills in their groups and anchors. u is the highest
// rank that drew something, which is the one drawn last.
void finish(uint16_t u, const Frame& f) {
    if (P.count == 0) return;
    if (u == k_no_rank) {
        P.reject[5] = P.count;
        P.count = 0;
        return;
    }
    P.rank = u;
    const uint32_t n = P.count;
    static uint8_t keep[k_ws_prepass_items];
    std::memset(keep, 0, n);
    // m becomes the highest rank below u that holds an axis-aligned item; rescues are limited to
    // that rank.
    int32_t m = -1;
    for (uint32_t i = 0; i < n; i++) {
        const WsUiItem& it = P.items[i];
        if (it.not_axis) continue;
        if (it.rank == u)
            keep[i] = 1;
        else if (it.rank < u && (int32_t)it.rank > m)
            m = it.rank;
    }
    const int32_t w4 = f.W / 4, h4 = f.H ? f.H / 4 : 60;
    if (m >= 0) {
        // Both rules need a horizontal overlap, so each pass looks only at kept
        // items sorted by left edge within reach; rescues are monotone, so
        // seeing this pass's rescues only in the next pass reaches the same end.
        static uint16_t by_x[k_ws_prepass_items];
        // Repeats until a pass adds nothing, because a rescued item can in turn bring in its own
        // neighbours.
        for (bool changed = true; changed;) {
            changed = false;
            uint32_t nk = 0;
            int32_t max_w = 0;
            for (uint32_t k = 0; k < n; k++) {
                if (!keep[k]) continue;
                by_x[nk++] = (uint16_t)k;
                max_w = std::max(max_w, P.items[k].w);
            }
            std::sort(by_x, by_x + nk, [](uint16_t a, uint16_t b) { return P.items[a].x < P.items[b].x; });
            for (uint32_t j = 0; j < n; j++) {
                const WsUiItem& c = P.items[j];
                if (keep[j] || c.not_axis || c.rank != (uint16_t)m) continue;
                // The masks ignore the shading, transparency and raw bits, leaving untextured
                // quads and untextured rectangles of free size. Such a panel is rescued when it
                // encloses a kept item; a small item when it overlaps one across and lies at most
                // 4 lines away.
                const bool panel = (c.opcode & 0xEC) == 0x28 || (c.opcode & 0xFC) == 0x60;
                const bool small = c.w <= w4 && c.h <= h4;
                if (!panel && !small) continue;
                // No kept item is wider than max_w, so one starting at or before this x ends left
                // of the candidate and can be skipped.
                const int64_t lo = (int64_t)c.x - max_w - 1;
                uint32_t k0 = (uint32_t)(std::lower_bound(by_x, by_x + nk, lo,
                                                          [](uint16_t a, int64_t v) { return P.items[a].x <= v; }) -
                                         by_x);
                bool rescue = false;
                for (uint32_t q = k0; q < nk && !rescue; q++) {
                    const WsUiItem& o = P.items[by_x[q]];
                    if (o.x >= c.x + c.w) break;
                    if (panel && inside(o, c))
                        rescue = true;
                    else if (small && h_overlap(o, c) && gap(o.y, o.y + o.h, c.y, c.y + c.h) < 5)
                        rescue = true;
                }
                if (rescue) {
                    keep[j] = 1;
                    P.reject[7]++;
                    changed = true;
                }
            }
        }
    }
    // Triangles and skewed quads of the last rank are kept when the joint box of the kept items
    // they overlap encloses them. They never extend that box themselves, so one pass is enough.
    for (uint32_t j = 0; j < n; j++) {
        const WsUiItem& c = P.items[j];
        if (!c.not_axis || c.rank != u) continue;
        bool any = false;
        int32_t bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
        for (uint32_t k = 0; k < n; k++) {
            const WsUiItem& o = P.items[k];
            if (!keep[k] || o.not_axis) continue;
            if (!(h_overlap(o, c) && o.y < c.y + c.h && c.y < o.y + o.h)) continue;
            if (!any) {
                bx0 = o.x, by0 = o.y, bx1 = o.x + o.w, by1 = o.y + o.h;
                any = true;
            } else {
                bx0 = std::min(bx0, o.x), by0 = std::min(by0, o.y);
                bx1 = std::max(bx1, o.x + o.w), by1 = std::max(by1, o.y + o.h);
            }
        }
        if (any && bx0 <= c.x && by0 <= c.y && bx1 >= c.x + c.w && by1 >= c.y + c.h) {
            keep[j] = 1;
            P.reject[8]++;
        }
    }
    uint32_t kept = 0, dropped = 0;
    for (uint32_t i = 0; i < n; i++) {
        // Compacts the array in place. kept never gets ahead of i, so an item is read before its
        // slot can be overwritten.
        const WsUiItem it = P.items[i];
        if (keep[i]) {
            P.items[kept++] = it;
            continue;
        }
        if (P.rankdrop_count < 8) P.rankdrop[P.rankdrop_count++] = {it.x, it.y, it.w, it.h, it.rank, it.opcode};
        dropped++;
    }
    P.reject[5] = dropped;
    P.count = kept;
    const bool split_gate =
        ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr) && Kelvane::ws_local_viewport_gate_matches();
    // With 32 or more items the screen is treated as dense, which switches grouping off, unless a
    // game mode or a matching split viewport is configured.
    P.dense = kept >= 32 && !ws_gte_game_mode_cfg && !split_gate ? 1 : 0;
    static WsGroupItem g[k_ws_prepass_items];
    for (uint32_t i = 0; i < kept; i++) {
        const WsUiItem& it = P.items[i];
        g[i] = WsGroupItem{it.kind, it.x, it.w, it.y, it.h, 0, 0};
    }
    ws_ui_group_assign(g, (int32_t)kept, f.W, P.dense, ws_auto_ui_in_place);
    for (uint32_t i = 0; i < kept; i++) {
        P.items[i].anchor_x = f.base + g[i].anchor_x;
        P.items[i].group = g[i].group;
    }
    // Vertical anchors: the group's top edge in the upper half, else its bottom.
    // Groups are named by their root index, so per-root boxes take one pass.
    static int32_t s_top[k_ws_prepass_items], s_bottom[k_ws_prepass_items];
    static int32_t s_left[k_ws_prepass_items], s_right[k_ws_prepass_items];
    static uint8_t s_full[k_ws_prepass_items];
    for (uint32_t i = 0; i < kept; i++) {
        s_top[i] = s_left[i] = 0x7FFFFFFF;
        s_bottom[i] = s_right[i] = -0x7FFFFFFF;
        s_full[i] = 1;
    }
    for (uint32_t k = 0; k < kept; k++) {
        const WsUiItem& o = P.items[k];
        // An out-of-range group index falls back to the item itself, which keeps the box arrays
        // within bounds.
        const uint32_t r = (uint32_t)o.group < kept ? (uint32_t)o.group : k;
        s_top[r] = std::min(s_top[r], o.top);
        s_bottom[r] = std::max(s_bottom[r], o.top + o.height);
        s_left[r] = std::min(s_left[r], o.x);
        s_right[r] = std::max(s_right[r], o.x + o.w);
        s_full[r] = s_full[r] && o.full_width_area;
    }
    const int32_t half_h = f.H ? f.H / 2 : 120;
    for (uint32_t i = 0; i < kept; i++) {
        const uint32_t r = (uint32_t)P.items[i].group < kept ? (uint32_t)P.items[i].group : i;
        // With H 240, a group from 10 to 30 is anchored at its top, 10, and one from 200 to 230 at
        // its bottom, 230.
        P.items[i].anchor_y = (s_top[r] + s_bottom[r]) / 2 < half_h ? s_top[r] : s_bottom[r];
    }
    // In a vertical split, a small group lying across the dividing line belongs to both halves and
    // is anchored on that line. Its items must have been drawn with a full-width area, so parts
    // clipped to one player's half do not count.
    if (ws_local_viewport_cfg && ws_mode != 2 && ws_vertical_split_active()) {
        const int32_t F = ws_disp_w() / 2;
        const int32_t max_h = f.H ? f.H / 4 : 240;
        for (uint32_t i = 0; i < kept; i++) {
            const uint32_t g = (uint32_t)P.items[i].group < kept ? (uint32_t)P.items[i].group : i;
            const int32_t l = s_left[g], r = s_right[g], t = s_top[g], b = s_bottom[g];
            const bool all_full = s_full[g] != 0;
            if (all_full && l < F && F < r && r - l <= F && b - t <= max_h) {
                P.items[i].shared = 1;
                P.items[i].anchor_x = f.base + F;
            }
        }
    }
}

uint32_t resolve(uint32_t a) { return psx_mod_gpu_dma_resolve_address(a); }

// Sorts node indices by key on the first lookup after a walk; generation and count together tell
// whether the last sort still fits.
void ensure_order() {
    if (P.order_gen == P.gen && P.order_count == P.node_count) return;
    for (uint32_t i = 0; i < P.node_count; i++) P.order[i] = (uint16_t)i;
    std::qsort(P.order, P.node_count, sizeof P.order[0], ws_ui_prepass_order_cmp);
    P.order_gen = P.gen;
    P.order_count = P.node_count;
}

// Index of the first node with the key, or -1.
int32_t find_node(uint32_t key) {
    // The binary search finds the lowest position holding the key. Equal keys are sorted by node
    // index, so the node walked first is returned.
    ensure_order();
    uint32_t lo = 0, hi = P.node_count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (P.nodes[P.order[mid]].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < P.node_count && P.nodes[P.order[lo]].key == key) return P.order[lo];
    return -1;
}

}  // namespace

extern "C" {

// The index as second criterion makes the order total, since qsort does not keep equal elements in
// place.
int ws_ui_prepass_order_cmp(const void* a, const void* b) {
    const uint16_t ia = *static_cast<const uint16_t*>(a), ib = *static_cast<const uint16_t*>(b);
    const uint32_t ka = g_ws_prepass.nodes[ia].key, kb = g_ws_prepass.nodes[ib].key;
    if (ka != kb) return ka < kb ? -1 : 1;
    return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

// Joins items into groups through three neighbour rules and gives a group one anchor, so its parts
// keep their spacing when x is scaled about it. x is relative to the viewport here.
void ws_ui_group_assign(WsGroupItem* items, int32_t count, int32_t W, int32_t dense, int32_t in_place) {
    if (!items || count <= 0 || W <= 0) return;
    // Compares six times the centre with multiples of W to avoid fractions. With W 320, a span of
    // 40 to 80 gives 360, below 640, and anchors left; 140 to 180 gives 960 and anchors at 160;
    // 250 to 300 gives 1650, above 1280, and anchors right.
    auto thirds = [W](int32_t left, int32_t right) {
        const int64_t c6 = 3 * ((int64_t)left + right);
        return c6 < 2 * (int64_t)W ? 0 : (c6 > 4 * (int64_t)W ? W : W / 2);
    };
    if (dense) {
        for (int32_t i = 0; i < count; i++) {
            items[i].anchor_x = W / 2;
            items[i].group = i;
        }
        return;
    }
    static int32_t parent[k_ws_prepass_items];
    // More items than the static tables hold: each one becomes its own group instead.
    if (count > k_ws_prepass_items) {
        for (int32_t i = 0; i < count; i++) {
            WsGroupItem& it = items[i];
            it.anchor_x = in_place ? it.x + it.w / 2 : thirds(it.x, it.x + it.w);
            it.group = i;
        }
        return;
    }
    for (int32_t i = 0; i < count; i++) parent[i] = i;
    // Follows parents to the root and shortens the path on the way, so later lookups take fewer
    // steps.
    auto find = [](int32_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    // The smaller index becomes the root, so a group is named by its first item and finish can use
    // the name as an array index.
    auto unite = [&find](int32_t j, int32_t l) {
        const int32_t ra = find(j), rb = find(l);
        if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
    };
    // Neighbours in drawing order: gaps of at most 24 across and 4 down.
    for (int32_t j = 0; j + 1 < count; j++) {
        const WsGroupItem& a = items[j];
        const WsGroupItem& b = items[j + 1];
        if (gap(a.x, a.x + a.w, b.x, b.x + b.w) <= 24 && gap(a.y, a.y + a.h, b.y, b.y + b.h) <= 4) unite(j, j + 1);
    }
    static uint16_t order[k_ws_prepass_items];
    for (int32_t i = 0; i < count; i++) order[i] = (uint16_t)i;
    // Overlapping across and at most 4 apart down: only pairs whose ranges overlap.
    std::sort(order, order + count,
              [items](uint16_t p, uint16_t q) { return items[p].x != items[q].x ? items[p].x < items[q].x : p < q; });
    for (int32_t s = 0; s < count; s++) {
        const WsGroupItem& a = items[order[s]];
        // Items are sorted by left edge, so the first one starting at or beyond a's right edge
        // ends the search.
        for (int32_t t = s + 1; t < count && items[order[t]].x < a.x + a.w; t++) {
            const WsGroupItem& b = items[order[t]];
            if (a.x < b.x + b.w && gap(a.y, a.y + a.h, b.y, b.y + b.h) <= 4) unite(order[s], order[t]);
        }
    }
    // Same kind at most 24 apart across. Items of one kind sorted by left edge:
    // every earlier item reaching this one also reaches the one reaching
    // farthest, so joining that one gives the same groups as every pair.
    std::sort(order, order + count, [items](uint16_t p, uint16_t q) {
        if (items[p].kind != items[q].kind) return items[p].kind < items[q].kind;
        return items[p].x != items[q].x ? items[p].x < items[q].x : p < q;
    });
    int32_t best = -1;
    int64_t best_end = 0;
    for (int32_t s = 0; s < count; s++) {
        const int32_t q = order[s];
        const WsGroupItem& b = items[q];
        // best_end already includes the allowed 24 pixels, so an item ending at 100 accepts a
        // neighbour starting at up to 124. Height is not compared in this rule; it enters through
        // the kind where that has a band.
        if (best >= 0 && items[best].kind == b.kind && (int64_t)b.x <= best_end) {
            unite(best, q);
        } else if (best >= 0 && items[best].kind == b.kind) {
            best = -1;
        }
        const int64_t end = (int64_t)b.x + b.w + 24;
        if (best < 0 || items[best].kind != b.kind || end > best_end) {
            best = q;
            best_end = end;
        }
    }
    static int32_t left[k_ws_prepass_items], right[k_ws_prepass_items];
    for (int32_t i = 0; i < count; i++) {
        left[i] = 0x7FFFFFFF;
        right[i] = -0x7FFFFFFF;
    }
    for (int32_t i = 0; i < count; i++) {
        const int32_t r = find(i);
        left[r] = std::min(left[r], items[i].x);
        right[r] = std::max(right[r], items[i].x + items[i].w);
    }
    for (int32_t i = 0; i < count; i++) {
        const int32_t r = find(i);
        // In-place mode anchors a group at its own centre; otherwise its position by thirds picks
        // the left edge, middle or right edge.
        items[i].anchor_x = in_place ? left[r] + (right[r] - left[r]) / 2 : thirds(left[r], right[r]);
        items[i].group = r;
    }
}

// Throws the walk's result away once the executed list turns out to differ. Reasons 1 to 5 are
// counted, and slot 6 keeps the key of the latest mismatch.
void ws_ui_prepass_discard(int32_t reason, uint32_t key) {
    if (reason >= 1 && reason <= 5) {
        P.stale_why[reason]++;
        P.stale_why[6] = key;
    }
    // A count of 0 also makes the validate callbacks return at once for the rest of the list.
    P.count = 0;
    P.node_count = 0;
    P.gen++;
    P.rank = k_no_rank;
    P.dense = 0;
    P.reject[6]++;
}

// Walks the list without executing it and returns the number of HUD items. Returns 0 early when
// the squash is off, the x ratio is 1, or the frame is shown in 4:3; the old result is cleared in
// those cases too.
int gpu_ws_prepass_linked_list(uint32_t address) {
    reset_walk();
    if (!ws_auto_ui_squash || ws_xnum == ws_xden || gpu_ws_present_native_43()) return 0;
    const Frame f = frame_geometry();
    int32_t dl = g_gpu.draw_area_left, dr = g_gpu.draw_area_right;
    uint32_t addr = resolve(address);
    int32_t r = -1;
    uint16_t u = k_no_rank;
    uint32_t words[256];
    for (;;) {
        // The node limit also ends a list that loops back on itself. A partial walk could not
        // validate the whole list, so it is dropped entirely.
        if (P.node_count >= k_ws_prepass_nodes) {
            P.reject[4]++;
            P.count = 0;
            P.node_count = 0;
            P.gen++;
            return 0;
        }
        const uint32_t header = psx_read_word(addr);
        const uint32_t n = header >> 24, next = header & 0xFFFFFF;
        // The count is the header's top byte, at most 255, so it fits the 256-word buffer.
        for (uint32_t i = 0; i < n; i++) words[i] = psx_read_word(resolve(addr + 4 * (i + 1)));
        WsPrepassNode& node = P.nodes[P.node_count++];
        node.key = psx_gpu_packet_key(addr);
        node.header = header;
        node.count = n;
        node.hash = ws_guard_hash(words, n);
        // Empty nodes are the ordering table's own entries and advance the rank: two empty nodes
        // followed by a packet put that packet in rank 1. Packets ahead of the first empty node
        // have no rank and give no candidates.
        if (n == 0) {
            r++;
        } else {
            for (uint32_t i = 0; i < n;) {
                const uint32_t w0 = words[i];
                const int len = gp0_command_word_count(w0 >> 24);
                // Parsing of a node stops at an unknown length, at a CPU-to-VRAM transfer, whose
                // data words are not commands, or at a command that runs past the node's end.
                if (len <= 0 || (w0 >> 29) == 5 || i + (uint32_t)len > n) break;
                const uint32_t op = w0 >> 24;
                // Follows changes to the clip edges, so an item is judged by the drawing area in
                // force at its own place in the list.
                if (op == 0xE3) dl = (int32_t)(w0 & 0x3FF);
                if (op == 0xE4) dr = (int32_t)(w0 & 0x3FF);
                // The signed compare leaves out opcodes from 0x80 up, so just 0x20 to 0x7F get
                // through.
                if ((int32_t)w0 >= 0x20000000) {
                    // Keeps the largest rank seen, because later ranks are drawn on top.
                    if (r >= 0 && (u == k_no_rank || u < r)) u = (uint16_t)r;
                    if (r >= 0) add_candidate(words + i, len, addr + 4 * (i + 1), (uint16_t)r, dl, dr, f);
                }
                i += (uint32_t)len;
            }
        }
        if (next == 0xFFFFFF) break;
        addr = resolve(next);
    }
    finish(u, f);
    return (int)P.count;
}

// Checks a node's header against the walk: a changed link or word count means that another list is
// running.
void gpu_ws_validate_linked_list_header(uint32_t address, uint32_t header) {
    if (P.count == 0) return;
    const uint32_t key = psx_gpu_packet_key(resolve(address));
    const int32_t i = find_node(key);
    if (i < 0)
        ws_ui_prepass_discard(2, key);
    else if (P.nodes[i].header != header)
        ws_ui_prepass_discard(3, key);
}

// Checks the node's words as well, since a packet can be rewritten while its header stays the
// same.
void gpu_ws_validate_linked_list_node(uint32_t address, uint32_t words) {
    if (P.count == 0) return;
    const uint32_t a = resolve(address);
    const uint32_t key = psx_gpu_packet_key(a);
    const int32_t i = find_node(key);
    if (i < 0) {
        ws_ui_prepass_discard(2, key);
        return;
    }
    if (P.nodes[i].count != words) {
        ws_ui_prepass_discard(4, key);
        return;
    }
    uint32_t buf[256];
    const uint32_t n = words > 255 ? 255 : words;
    // Reads through resolve word by word, just as the walk did, so that equal contents give equal
    // hashes.
    for (uint32_t k = 0; k < n; k++) buf[k] = psx_read_word(resolve(a + 4 * (k + 1)));
    if (ws_guard_hash(buf, n) != P.nodes[i].hash) ws_ui_prepass_discard(5, key);
}

// Rank counting starts at -1 and rises on empty nodes as in the walk, so ot_rank can be compared
// with an item's rank.
void gpu_ws_begin_linked_list(void) { P.ot_rank = -1; }
void gpu_ws_end_linked_list(void) { P.ot_rank = -1; }
void gpu_set_gp0_linked_list_node(uint32_t, uint32_t has_words) {
    if (has_words == 0) P.ot_rank = (int16_t)(P.ot_rank + 1);
}
void gpu_ws_restore_linked_list_rank(int32_t rank) { P.ot_rank = (int16_t)rank; }

void ws_prepass_power_on_reset(void) {
    std::memset(&g_ws_prepass, 0, sizeof g_ws_prepass);
    // Generation 1 differs from the zeroed order_gen, so the first lookup has to build the node
    // order.
    P.gen = 1;
    P.rank = k_no_rank;
    P.ot_rank = -1;
}

}  // extern "C"

// Writes the last walk's state as JSON members without the enclosing braces and returns the length
// written. Output that does not fit is cut at size - 1 and still ends with a zero byte.
extern "C" int32_t psx_ws_ui_groups_json(char* buf, int32_t size) {
    if (!buf || size <= 0) return 0;
    const WsPrepassState& Q = g_ws_prepass;
    int32_t n = 0;
    // Appends while room is left; a cut entry is never left behind.
    auto put = [&](const char* fmt, auto... args) {
        if (n >= size) return;
        int w;
        if constexpr (sizeof...(args) == 0)
            w = std::snprintf(buf + n, size_t(size - n), "%s", fmt);
        else
            w = std::snprintf(buf + n, size_t(size - n), fmt, args...);
        if (w > 0) n = w < size - n ? n + w : size - 1;
    };
    const int32_t disp_w = ws_frame_geo().W;
    const int active = ws_xnum != ws_xden && !gpu_ws_present_native_43();
    put("\"active\":%d,\"squash\":%d,\"dense\":%d,\"rank\":%d,\"disp_x\":%d,\"disp_w\":%d,\"join_gap\":%d,"
        "\"rejected\":{\"opcode\":%u,\"not_axis\":%u,\"degenerate\":%u,\"too_big\":%u,\"cap\":%u,\"rank\":%u,"
        "\"stale\":%u},\"stale_why\":[%u,%u,%u,%u,%u],\"stale_addr\":\"0x%08X\",\"backing_panels\":%u,"
        "\"enclosed_parts\":%u,\"n\":%u,",
        active, int(ws_auto_ui_squash), int(Q.dense), Q.rank == 0xFFFF ? -1 : int(Q.rank), int(ws_disp_x()),
        int(disp_w), 24, Q.reject[0], Q.reject[1], Q.reject[2], Q.reject[3], Q.reject[4], Q.reject[5], Q.reject[6],
        Q.stale_why[1], Q.stale_why[2], Q.stale_why[3], Q.stale_why[4], Q.stale_why[5], Q.stale_why[6], Q.reject[7],
        Q.reject[8], Q.count);
    put("\"rank_dropped\":[");
    // Needs 120 free bytes before an entry starts, so a nearly full buffer ends the list early and
    // not in the middle of an object.
    for (uint32_t i = 0; i < Q.rankdrop_count && i < 8 && n < size - 120; ++i) {
        const auto& r = Q.rankdrop[i];
        put("%s{\"op\":\"%02x\",\"rank\":%u,\"x\":%d,\"w\":%d,\"y\":%d,\"h\":%d}", i ? "," : "",
            unsigned(r.opcode), unsigned(r.rank), int(r.x), int(r.w), int(r.y), int(r.h));
    }
    put("],\"items\":[");
    for (uint32_t i = 0; i < Q.count && i < k_ws_prepass_items && n < size - 220; ++i) {
        const WsUiItem& it = Q.items[i];
        const int32_t mid = it.y + it.h / 2;
        // The same 24-line band that add_candidate mixes into the kind, here as a number from 0 to
        // 31: a centre at 100 gives band 4.
        const unsigned band = mid < 0 ? 0u : unsigned(mid / 24) & 31u;
        put("%s{\"i\":%u,\"op\":\"%02x\",\"key\":\"%08x\",\"root\":%u,\"x\":%d,\"w\":%d,\"y\":%d,\"h\":%d,"
            "\"band\":%u,\"family\":%u,\"anchor\":%d,\"src\":\"%08x\"}",
            i ? "," : "", i, unsigned(it.opcode), it.key, unsigned(it.group), int(it.x), int(it.w), int(it.y),
            int(it.h), band, it.opcode < 0x60 ? 1u : 2u, int(it.anchor_x), it.src);
    }
    put("]");
    return n;
}
