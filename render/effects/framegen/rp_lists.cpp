// Depth-and-class lists: every captured primitive of a real frame becomes a
// triangle carrying inverse depth, pixel class and camera view, drawn into
// the depth image that the warp reads. One list, grown and never shrunk.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_replay.h"
#include "render/effects/framegen/fg_reproject.h"
#include "render/effects/framegen/fg_state.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/gl_context.h"
#include "render/gl/thread/rt_ring.h"

namespace {

// Turns the captured commands of the source frame and of the other real frame into triangles in
// one shared float buffer, then draws them into a float image. A command is matched to its
// primitive, classified through the camera fit and appended; for the source frame, small
// screen-space content then goes on top. The other frame's vertices are looked up by key in a
// sorted table made from the source frame. rp_build_older fills the shared buffer from its start,
// so a list built earlier must be drawn before it runs.
constexpr uint32_t k_first_cap = 327680;  // 65,536 vertices
// An inverse depth given to backdrops, equal to a distance of one million view units.
constexpr float k_far = 0.000001f;
constexpr float k_overlay_w = 160.0f, k_overlay_h = 120.0f;
constexpr float k_big_w = 96.0f, k_big_h = 64.0f;
// Share of the largest view's area below which a view, or a primitive's area rectangle, counts as
// minor.
constexpr double k_minor_share = 0.15;

// Scratch for the depth ratios of rp_pz_scale; it keeps its size between calls until
// rp_lists_free.
float* s_rp_pzr = nullptr;
uint32_t s_rp_pzr_cap = 0;

// A source key of the source frame and where the fit placed its vertex.
struct RpVertexMark {
    uint32_t key;
    uint8_t state;
    int8_t view;
    uint8_t pad[2];
};
// Sorted by key before find_mark searches it; rp_older_list refills it on each call.
RpVertexMark* s_rp_vm = nullptr;
uint32_t s_rp_vmcap = 0;

bool polygon(uint16_t op) { return (op >= 9 && op <= 12) || op == RT_OP_PROJECTED_TRIANGLE; }
bool rectangle(uint16_t op) { return op >= RT_OP_DRAW_FLAT_RECT && op <= RT_OP_DRAW_TEXTURED_RECT_SCALED; }

// Doubles the capacity until the request fits, for example from 327,680 to 655,360 floats. Growth
// may move the buffer, so a pointer into it must be taken after this call.
bool reserve_floats(uint32_t floats) {
    if (floats <= g_fg.rp.vcap) return true;
    uint64_t cap = g_fg.rp.vcap ? g_fg.rp.vcap : k_first_cap;
    while (cap < floats) cap *= 2;
    // The capacity is counted in 64 bits so that doubling cannot wrap; the field that stores it
    // has 32.
    if (cap > 0xFFFFFFFFull) return false;
    void* p = std::realloc(g_fg.rp.v, size_t(cap) * sizeof(float));
    // A failed realloc leaves the old block alive, so the list built so far and its capacity stay
    // valid.
    if (!p) return false;
    g_fg.rp.v = static_cast<float*>(p);
    g_fg.rp.vcap = uint32_t(cap);
    return true;
}

struct Tri {
    float x[3], y[3], iz[3];
    int cls, view;
};

// Appends three vertices of five floats: x, y, inverse depth, class and view. The count moves only
// on success, and class and view are the same at all three corners, which rp_draw_list relies on.
bool push(uint32_t* count, const Tri& t) {
    const uint64_t need = (uint64_t(*count) + 3) * k_rp_vertex_floats;
    if (need > 0xFFFFFFFFull || !reserve_floats(uint32_t(need))) return false;
    float* v = g_fg.rp.v + size_t(*count) * k_rp_vertex_floats;
    for (int k = 0; k < 3; ++k) {
        v[0] = t.x[k];
        v[1] = t.y[k];
        v[2] = t.iz[k];
        v[3] = float(t.cls);
        v[4] = float(t.view);
        v += k_rp_vertex_floats;
    }
    *count += 3;
    return true;
}

// A class-0 triangle at the primitive's corners shifted by `shift`, doubled.
Tri flat_tri(const FgPrim& p, float shift) {
    Tri t{};
    for (int k = 0; k < 3; ++k) t.x[k] = 2.0f * (p.x[k] + shift), t.y[k] = 2.0f * p.y[k];
    return t;
}

void box_of(const FgPrim& p, float* w, float* h) {
    *w = std::fmax(std::fmax(p.x[0], p.x[1]), p.x[2]) - std::fmin(std::fmin(p.x[0], p.x[1]), p.x[2]);
    *h = std::fmax(std::fmax(p.y[0], p.y[1]), p.y[2]) - std::fmin(std::fmin(p.y[0], p.y[1]), p.y[2]);
}

// One long side is enough: a strip 100 wide and 4 high is big.
bool big(const FgPrim& p) {
    float w, h;
    box_of(p, &w, &h);
    return h > k_big_h || w > k_big_w;
}

bool keyless(const FgPrim& p) { return !p.source_key[0] && !p.source_key[1] && !p.source_key[2]; }

bool fit_ok(int v) {
    return v >= 0 && v < k_fg_fit_views && uint32_t(v) < g_fg.fit.result.views && g_fg.fit.result.view[v].ok;
}

// The first fitted view (in index order) with the primitive's view key.
int view_by_key(uint32_t key, bool need_ok) {
    // Several views may share a key; with need_ok a failed fit is passed over and a later view
    // with the same key can still match.
    for (uint32_t v = 0; v < g_fg.fit.result.views && v < uint32_t(k_fg_fit_views); ++v)
        if (g_fg.fit.result.view[v].key == key && (!need_ok || g_fg.fit.result.view[v].ok)) return int(v);
    return -1;
}

// Vertex k of primitive i has its placement at 3 * i + k, so the array must have room for three
// entries per primitive; otherwise the callers work as if there were no placements.
bool placements_for(const FgFrameSlot* s) { return g_fg.fit.verts && g_fg.fit.verts_cap >= 3 * s->prims.count; }

bool moving_part(const FgFrameSlot* s, int i) {
    // The flags are indexed by primitive, so they are used only when their count equals the
    // slot's.
    return g_fg.rp.moving && g_fg.rp.moving_n == s->prims.count && g_fg.rp.moving[i];
}

int32_t word(const uint8_t* payload, uint32_t len, int k) {
    int32_t v = 0;
    // A word that is not wholly inside the payload reads as 0: the fourth word, k = 3, needs 16
    // bytes. The copy avoids an unaligned read.
    if (uint32_t(4 * k + 4) <= len) std::memcpy(&v, payload + 4 * k, 4);
    return v;
}

// The record's rectangle (x, y, w, h) relative to the slot's display.
bool rect_of(const FgFrameSlot* s, uint32_t c, float r[4]) {
    FgCapturedHeader ch;
    std::memcpy(&ch, s->cmds + s->cmd_offsets[c], sizeof ch);
    if (!rectangle(ch.opcode)) return false;
    const uint8_t* p = s->cmds + s->cmd_offsets[c] + sizeof ch;
    r[0] = float(word(p, ch.payload, 0) - s->display[0]);
    r[1] = float(word(p, ch.payload, 1) - s->display[1]);
    r[2] = float(word(p, ch.payload, 2));
    r[3] = float(word(p, ch.payload, 3));
    return true;
}

// The primitive of a polygon record, or -1.
int prim_of(const FgFrameSlot* s, uint32_t c) {
    FgCapturedHeader ch;
    std::memcpy(&ch, s->cmds + s->cmd_offsets[c], sizeof ch);
    // The remap is indexed by command, not by primitive, and its result is checked against the
    // primitive count before anyone uses it as an index.
    if (!polygon(ch.opcode) || !s->remap || c >= uint32_t(s->remap_cap)) return -1;
    const int pi = s->remap[c];
    return pi >= 0 && uint32_t(pi) < s->prims.count ? pi : -1;
}

// List coordinates are twice the captured ones: a rectangle at (10, 20) of size 30 by 40 with
// shift 0 spans (20, 40) to (80, 120).
bool quad(uint32_t* count, const float r[4], float shift) {
    return rp_push_quad(count, 2.0f * (r[0] + shift), 2.0f * r[1], 2.0f * (r[0] + r[2] + shift), 2.0f * (r[1] + r[3]));
}

// The fourth float of a view's group is the flag that rp_view_params sets to 1 when it had samples
// for that view.
bool view_valid(const RpViews* v, int view) { return view >= 0 && view < 4 && v->view[4 * view + 3] != 0.0f; }

// Class, view and inverse depths of a source-frame primitive.
Tri classify(const FgFrameSlot* s, int i, const RpViews* v, float pz) {
    // Tries the most exact source of depth first: vertex placements that agree on one view, then
    // recorded depths with the view key. What is left becomes flat, moving, large or backdrop.
    const FgPrim& p = s->prims.items[i];
    Tri t{};
    for (int k = 0; k < 3; ++k) t.x[k] = 2.0f * (p.x[k] + v->wide_off), t.y[k] = 2.0f * p.y[k];
    const bool have = placements_for(s);
    // A primitive that moves alone does not follow the camera, so its object vertices must not
    // count as rigidly placed.
    const bool mover = have && fg_prim_moves_alone(&s->prims, i);
    bool usable[3];
    int view = -1;
    for (int k = 0; k < 3; ++k) {
        const FgVertexPlacement* pl = have ? &g_fg.fit.verts[3 * i + k] : nullptr;
        // The view depth must be at least 1 because its reciprocal is taken later.
        usable[k] = pl && (pl->state == k_fg_vert_camera || (pl->state == k_fg_vert_object && !mover)) &&
                    p.view_pos[3 * k + 2] >= 1.0f;
        if (usable[k] && view < 0) view = pl->view;
    }
    // Shared end of both depth paths. A minor view gets no depth and falls back to flat or moving.
    // Otherwise the inverse depth comes from the view position or from the recorded depth scaled
    // by pz: a depth of 500 with pz = 2 gives 1 / 1000.
    auto rigid = [&](int in_view, bool recorded) {
        if (rp_minor_view(in_view, v->max_area)) {
            t.cls = moving_part(s, i) ? k_rp_moving : k_rp_flat;
            return;
        }
        t.cls = k_rp_geometry;
        t.view = in_view;
        for (int k = 0; k < 3; ++k)
            t.iz[k] = recorded ? 1.0f / (p.depth[k] * pz) : 1.0f / p.view_pos[3 * k + 2];
    };
    // One unusable corner or a second view is enough to refuse: a triangle carries a single view
    // number, so its corners cannot follow two cameras.
    bool same = usable[0] && usable[1] && usable[2];
    for (int k = 1; k < 3 && same; ++k) same = g_fg.fit.verts[3 * i + k].view == view;
    if (same && view >= 0 && view < 4 && view_valid(v, view) && fit_ok(view)) {
        rigid(view, false);
        return t;
    }
    bool has_key = p.source_key[0] != 0;
    if (!has_key && !p.source_key[1] && !p.source_key[2] && p.depth[0] >= 1.0f && p.depth[1] >= 1.0f &&
        p.depth[2] >= 1.0f && g_fg.fit.result.views) {
        // Without source keys there are no vertex matches to go by, so the primitive's view key
        // picks the camera and the recorded depths stand in for view positions.
        const int fv = view_by_key(p.view_key, true);
        if (fv >= 0 && view_valid(v, fv)) {
            rigid(fv, true);
            return t;
        }
    }
    has_key = has_key || p.source_key[1] || p.source_key[2];
    // Keyed content in a minor view is handled as if it had no key, so it ends up flat or moving
    // rather than large.
    if (has_key && view >= 0 && view < 4) has_key = !rp_minor_view(view, v->max_area);
    if (!has_key) {
        t.cls = moving_part(s, i) ? k_rp_moving : k_rp_flat;
        return t;
    }
    // Keyed but not rigid: the class is large, unless the primitive is big and some vertex names a
    // fitted view, in which case it follows that camera as a far backdrop.
    t.cls = k_rp_large;
    if (big(p)) {
        // A usable vertex's view comes first; failing that, the first corner with a view at all
        // decides.
        int bv = view;
        for (int k = 0; k < 3 && bv < 0 && have; ++k)
            if (g_fg.fit.verts[3 * i + k].view >= 0) bv = g_fg.fit.verts[3 * i + k].view;
        if (bv >= 0 && bv < 4 && fit_ok(bv) && view_valid(v, bv)) {
            t.cls = k_rp_backdrop;
            t.view = bv;
            for (float& z : t.iz) z = k_far;
        }
    }
    return t;
}

// Screen-space content of a slot copied from the source, over everything.
bool overlay(const FgFrameSlot* s, bool is_source, float shift, double max_area, uint32_t* count) {
    // Appended after the main list and with class 0, these triangles are drawn without a depth
    // comparison and so replace what lies under them.
    for (uint32_t c = 0; c < s->cmd_count; ++c) {
        float r[4];
        if (rect_of(s, c, r)) {
            // A larger rectangle is left out here, though the main list does contain it.
            if (r[2] <= k_overlay_w && r[3] <= k_overlay_h && !quad(count, r, shift)) return false;
            continue;
        }
        const int pi = prim_of(s, c);
        if (pi < 0) continue;
        const FgPrim& p = s->prims.items[pi];
        const bool none = keyless(p);
        // A second copy with class 0 would overwrite the moving class that classify gave this
        // primitive.
        if (none && is_source && moving_part(s, pi)) continue;
        float w, h;
        box_of(p, &w, &h);
        const float aw = p.area[2] - p.area[0], ah = p.area[3] - p.area[1];
        // An empty or inverted area does not count as small, as both sides must be positive. With
        // a largest view of 320 by 240 the limit is 11,520.
        const bool small_area = aw > 0.0f && ah > 0.0f && double(aw) * double(ah) < k_minor_share * max_area;
        if (((none && w <= k_overlay_w && h <= k_overlay_h) || small_area) && !push(count, flat_tri(p, shift)))
            return false;
    }
    return true;
}

const RpVertexMark* find_mark(uint32_t key, uint32_t n) {
    RpVertexMark probe{};
    probe.key = key;
    // Keys may repeat in the table, and bsearch may return any one of the equal entries.
    return static_cast<const RpVertexMark*>(std::bsearch(&probe, s_rp_vm, n, sizeof(RpVertexMark), rp_vm_cmp));
}

bool marks_reserve(uint32_t n) {
    if (n <= s_rp_vmcap) return true;
    uint32_t cap = s_rp_vmcap ? s_rp_vmcap : 1024;
    while (cap < n) cap *= 2;
    void* p = std::realloc(s_rp_vm, size_t(cap) * sizeof(RpVertexMark));
    if (!p) return false;
    s_rp_vm = static_cast<RpVertexMark*>(p);
    s_rp_vmcap = cap;
    return true;
}

// Class of an other-frame primitive through the source frame's key table.
Tri classify_other(const FgFrameSlot* o, int i, float wide_off, double max_area, float pz, uint32_t marks) {
    const FgPrim& p = o->prims.items[i];
    // Starts as class 0 at the screen position, so each test that fails below can simply return t.
    Tri t = flat_tri(p, wide_off);
    // Keyed primitives take their view from the source frame's marks. The first corner opens this
    // path, but geometry needs a key, a view depth of at least 1 and the same view at all three.
    if (p.source_key[0] && p.view_pos[2] >= 1.0f) {
        int view = -2;  // -2: not yet known
        bool candidate = false, agree = true;
        for (int k = 0; k < 3 && agree; ++k) {
            if (k > 0 && (view < 0 || !p.source_key[k] || p.view_pos[3 * k + 2] < 1.0f)) {
                agree = false;
                break;
            }
            const RpVertexMark* m = find_mark(p.source_key[k], marks);
            int vk;
            // The source frame saw this vertex move with an object, so a camera view would
            // misplace it; one such corner settles the whole primitive as large or backdrop.
            if (m && m->state == k_fg_vert_object) {
                candidate = true;
                break;
            }
            // A key absent from the source frame falls back to the primitive's view key. Views
            // with a failed fit are accepted here because fit_ok is tested before the class is
            // set.
            vk = m ? m->view : view_by_key(p.view_key, false);
            if (vk < 0 || (k > 0 && vk != view)) agree = false;
            view = vk;
        }
        if (candidate) {
            const int fv = view_by_key(p.view_key, true);
            t.cls = k_rp_large;
            if (big(p) && fv >= 0 && fv < 4) {
                t.cls = k_rp_backdrop;
                t.view = fv;
                for (float& z : t.iz) z = k_far;
            }
            return t;
        }
        if (agree && view >= 0 && view < 4 && fit_ok(view) && !rp_minor_view(view, max_area)) {
            t.cls = k_rp_geometry;
            t.view = view;
            for (int k = 0; k < 3; ++k) t.iz[k] = 1.0f / p.view_pos[3 * k + 2];
        }
        return t;
    }
    // Same fallback as in classify: no keys, so the recorded depths are scaled by this frame's own
    // pz.
    if (keyless(p) && p.depth[0] >= 1.0f && p.depth[1] >= 1.0f && p.depth[2] >= 1.0f && g_fg.fit.result.views) {
        const int fv = view_by_key(p.view_key, true);
        if (fv >= 0 && fv < 4 && !rp_minor_view(fv, max_area)) {
            t.cls = k_rp_geometry;
            t.view = fv;
            for (int k = 0; k < 3; ++k) t.iz[k] = 1.0f / (p.depth[k] * pz);
        }
    }
    return t;
}

}  // namespace

int rp_float_cmp(const void* a, const void* b) {
    const float x = *static_cast<const float*>(a), y = *static_cast<const float*>(b);
    // A comparison, not a difference cast to int, which would make 0.25 and 0.5 equal.
    return x < y ? -1 : x > y ? 1 : 0;
}

int rp_vm_cmp(const void* a, const void* b) {
    const uint32_t x = static_cast<const RpVertexMark*>(a)->key, y = static_cast<const RpVertexMark*>(b)->key;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Returns 0 when there are no fitted views; rp_minor_view then finds none to be minor.
double rp_max_view_area(void) {
    double A = 0.0;
    for (uint32_t v = 0; v < g_fg.fit.result.views && v < uint32_t(k_fg_fit_views); ++v) {
        const float* r = g_fg.fit.result.view[v].rect;
        A = std::fmax(A, double(r[2] - r[0]) * double(r[3] - r[1]));
    }
    return A;
}

// An index outside the fit is not minor. Against a largest view of 320 by 240, one of 160 by 70 is
// minor, as 11,200 is below 11,520.
bool rp_minor_view(int view, double max_area) {
    if (view < 0 || view >= k_fg_fit_views || uint32_t(view) >= g_fg.fit.result.views) return false;
    const float* r = g_fg.fit.result.view[view].rect;
    return double(r[2] - r[0]) * double(r[3] - r[1]) < k_minor_share * max_area;
}

// Recovers each view's projection from its camera vertices. As x = ox + X * H / Z, a vertex at x =
// 210 with X = 100, H = 300 and Z = 600 gives ox = 160; the centres and distances are averaged.
// The four floats per view are centre x, centre y, distance and the valid flag.
void rp_view_params(const FgFrameSlot* f, float view[16]) {
    double h[4] = {}, ox[4] = {}, oy[4] = {};
    uint32_t n[4] = {};
    if (placements_for(f))
        for (uint32_t i = 0; i < f->prims.count; ++i) {
            const FgPrim& p = f->prims.items[i];
            for (int k = 0; k < 3; ++k) {
                const FgVertexPlacement& pl = g_fg.fit.verts[3 * i + k];
                const double X = p.view_pos[3 * k], Y = p.view_pos[3 * k + 1], Z = p.view_pos[3 * k + 2];
                const double H = p.proj_dist[k];
                // Object vertices are left out because their motion would shift the mean; Z and H
                // must also be usable in the division.
                if (pl.state != k_fg_vert_camera || pl.view < 0 || pl.view > 3 || Z < 1.0 || !(H > 0.0)) continue;
                h[pl.view] += H;
                ox[pl.view] += p.x[k] - X * H / Z;
                oy[pl.view] += p.y[k] - Y * H / Z;
                ++n[pl.view];
            }
        }
    for (int v = 0; v < 4; ++v) {
        float* e = &view[4 * v];
        if (n[v]) {
            e[0] = float(ox[v] / n[v]), e[1] = float(oy[v] / n[v]), e[2] = float(h[v] / n[v]), e[3] = 1.0f;
        } else {
            e[0] = e[1] = 0.0f, e[2] = 1.0f, e[3] = 0.0f;
        }
    }
}

// Two class-0 triangles that share the diagonal from (x1, y0) to (x0, y1). On failure the first
// may already be in the list, so callers give up the whole list.
int rp_push_quad(uint32_t* count, float x0, float y0, float x1, float y1) {
    Tri a{}, b{};
    const float ax[3] = {x0, x1, x0}, ay[3] = {y0, y0, y1}, bx[3] = {x1, x1, x0}, by[3] = {y0, y1, y1};
    for (int k = 0; k < 3; ++k) a.x[k] = ax[k], a.y[k] = ay[k], b.x[k] = bx[k], b.y[k] = by[k];
    return push(count, a) && push(count, b) ? 1 : 0;
}

// Median of view depth over recorded depth, the factor that brings recorded depths to view units.
// The median keeps a few outliers from bending the scale.
float rp_pz_scale(const FgFrameSlot* s) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < s->prims.count; ++i) {
        const FgPrim& p = s->prims.items[i];
        for (int k = 0; k < 3; ++k) {
            const float Z = p.view_pos[3 * k + 2], E = p.depth[k];
            if (!p.source_key[k] || Z < 1.0f || E < 1.0f) continue;
            if (n >= s_rp_pzr_cap) {
                const uint32_t cap = s_rp_pzr_cap ? 2 * s_rp_pzr_cap : 4096;
                void* q = std::realloc(s_rp_pzr, size_t(cap) * sizeof(float));
                if (!q) return 1.0f;
                s_rp_pzr = static_cast<float*>(q);
                s_rp_pzr_cap = cap;
            }
            s_rp_pzr[n++] = Z / E;
        }
    }
    // With fewer than 16 samples, or when memory runs out above, the recorded depth is taken
    // unscaled.
    if (n <= 15) return 1.0f;
    std::qsort(s_rp_pzr, n, sizeof(float), rp_float_cmp);
    return s_rp_pzr[n / 2];
}

// Order matters: the commands go in as captured, then the source's overlays, then those of the
// other frame. A return of 0 leaves a partial list that must not be drawn.
int rp_source_list(const FgFrameSlot* s, const FgFrameSlot* other, const RpViews* v, uint32_t* count) {
    const float pz = v->pz;
    for (uint32_t c = 0; c < s->cmd_count; ++c) {
        float r[4];
        if (rect_of(s, c, r)) {
            if (!quad(count, r, v->wide_off)) return 0;
            continue;
        }
        const int pi = prim_of(s, c);
        if (pi >= 0 && !push(count, classify(s, pi, v, pz))) return 0;
    }
    if (!overlay(s, true, v->wide_off, v->max_area, count)) return 0;
    if (other && other->valid) {
        // The other slot was captured with its own wide offset. With offsets 40 in the source and
        // 50 in the other and wide_off = 40, the shift is 50.
        const float shift = float(other->wide_offset - s->wide_offset) + v->wide_off;
        if (!overlay(other, false, shift, v->max_area, count)) return 0;
    }
    return 1;
}

int rp_older_list(const FgFrameSlot* source, const FgFrameSlot* other, float wide_off, double max_area,
                  uint32_t* count) {
    uint32_t marks = 0;
    const bool have = placements_for(source);
    // The extra entry makes sure a table is allocated even when the source has no primitives, so
    // the sort gets a real pointer.
    if (!marks_reserve(3 * source->prims.count + 1)) return 0;
    for (uint32_t i = 0; i < source->prims.count; ++i)
        for (int k = 0; k < 3; ++k) {
            const uint32_t key = source->prims.items[i].source_key[k];
            if (!key) continue;
            RpVertexMark& m = s_rp_vm[marks++];
            m = RpVertexMark{};
            m.key = key;
            // Without placements the view is -1, which makes classify_other leave a keyed
            // primitive that finds this mark at class 0.
            m.state = have ? g_fg.fit.verts[3 * i + k].state : uint8_t(k_fg_vert_unchanged);
            m.view = have ? g_fg.fit.verts[3 * i + k].view : int8_t(-1);
        }
    std::qsort(s_rp_vm, marks, sizeof(RpVertexMark), rp_vm_cmp);
    const float pz = rp_pz_scale(other);
    for (uint32_t c = 0; c < other->cmd_count; ++c) {
        float r[4];
        if (rect_of(other, c, r)) {
            if (!quad(count, r, wide_off)) return 0;
            continue;
        }
        const int pi = prim_of(other, c);
        if (pi >= 0 && !push(count, classify_other(other, pi, wide_off, max_area, pz, marks))) return 0;
    }
    return 1;
}

// Frees the old objects before making new ones, so the handles passed in must be 0 or owned. On
// failure all three are deleted again and 0 is returned.
int rp_depth_image(int w, int h, GLuint* tex, GLuint* rb, GLuint* fbo) {
    fg_del_fbo(fbo);
    fg_del_tex(tex);
    fg_del_rb(rb);
    *tex = make_tex(GL_RGBA32F, w, h, GL_RGBA, GL_FLOAT);
    g_glGenRenderbuffers(1, rb);
    g_glBindRenderbuffer(GL_RENDERBUFFER, *rb);
    g_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    g_glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (make_fbo(fbo, *tex, *rb)) return 1;
    fg_del_fbo(fbo);
    fg_del_tex(tex);
    fg_del_rb(rb);
    return 0;
}

void rp_draw_list(GLuint fbo, int w, int h, uint32_t count) {
    g_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g_glViewport(0, 0, w, h);
    g_glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    g_glClearDepth(1.0);
    // glClear obeys the depth mask; with writes off, the old depths would survive the clear.
    g_glDepthMask(GL_TRUE);
    g_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (count) {
        g_glBindBuffer(GL_ARRAY_BUFFER, g_fg.rp.vbo);
        g_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * k_rp_vertex_floats * sizeof(float), g_fg.rp.v,
                       GL_STREAM_DRAW);
        g_glBindBuffer(GL_ARRAY_BUFFER, 0);
        g_glUseProgram(g_fg.rp.zprog);
        g_glUniform2f(g_fg.rp.zu_size, float(w), float(h));
        g_glBindVertexArray(g_fg.rp.vao);
        g_glEnable(GL_DEPTH_TEST);
        // Reading one vertex is enough, as push gives all three the same class.
        auto tested = [](uint32_t vtx) {
            const float c = g_fg.rp.v[size_t(vtx) * k_rp_vertex_floats + 3];
            return c == float(k_rp_geometry) || c == float(k_rp_backdrop);
        };
        // Joins neighbouring triangles that need the same depth state into one draw while keeping
        // list order. Geometry, geometry, flat becomes two draws, of 6 and 3 vertices.
        for (uint32_t at = 0; at < count;) {
            const bool z = tested(at);
            uint32_t end = at + 3;
            while (end < count && tested(end) == z) end += 3;
            // The other classes replace the colour but leave the depth buffer alone, so later
            // geometry is still tested against earlier geometry beneath them.
            g_glDepthFunc(z ? GL_LESS : GL_ALWAYS);
            g_glDepthMask(z ? GL_TRUE : GL_FALSE);
            g_glDrawArrays(GL_TRIANGLES, GLint(at), GLsizei(end - at));
            at = end;
        }
        g_glBindVertexArray(0);
        g_glUseProgram(0);
    }
    g_glDepthMask(GL_TRUE);
    g_glDepthFunc(GL_LESS);
    g_glDisable(GL_DEPTH_TEST);
}

int rp_build_older(const FgFrameSlot* source, const FgFrameSlot* other, float wide_off, int zw, int zh,
                   double max_area) {
    if (!other || !other->valid || !other->remap) return 0;
    // The image is kept as long as its size stays the same, since making it again means new GL
    // objects.
    if ((zw != g_fg.rp.zw2 || zh != g_fg.rp.zh2 || !g_fg.rp.zfbo2) &&
        !rp_depth_image(zw, zh, &g_fg.rp.ztex2, &g_fg.rp.zrb2, &g_fg.rp.zfbo2)) {
        // A zero size makes the next call try to create the image again.
        g_fg.rp.zw2 = g_fg.rp.zh2 = 0;
        return 0;
    }
    g_fg.rp.zw2 = zw;
    g_fg.rp.zh2 = zh;
    uint32_t count = 0;
    if (!rp_older_list(source, other, wide_off, max_area, &count)) return 0;
    rp_draw_list(g_fg.rp.zfbo2, zw, zh, count);
    return 1;
}

// Pointers and capacities are cleared together, so a later list allocates afresh instead of using
// a stale capacity.
void rp_lists_free(void) {
    std::free(g_fg.rp.v);
    g_fg.rp.v = nullptr;
    g_fg.rp.vcap = 0;
    std::free(s_rp_pzr);
    s_rp_pzr = nullptr;
    s_rp_pzr_cap = 0;
    std::free(s_rp_vm);
    s_rp_vm = nullptr;
    s_rp_vmcap = 0;
}
