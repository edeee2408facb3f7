// A frame slot built by hand for frame-generation tests: captured records in
// order, each polygon record with its primitive, the display where a case
// puts it. The slot points into this object, which must outlive its use.
#pragma once
#include <cstring>
#include <vector>

#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_state.h"
#include "render/gl/thread/rt_ring.h"

struct FgSlotBuilder {
    std::vector<uint8_t> cmds;
    std::vector<uint32_t> offsets;
    std::vector<int32_t> remap;
    std::vector<FgPrim> prims;
    FgFrameSlot s{};

    explicit FgSlotBuilder(int dx = 0, int dy = 0, int dw = 320, int dh = 240) {
        s.valid = 1;
        const int32_t d[4] = {dx, dy, dw, dh};
        std::memcpy(s.display, d, sizeof d);
    }
    FgSlotBuilder& record(uint16_t op, const std::vector<int32_t>& words, const FgPrim* prim = nullptr) {
        offsets.push_back(uint32_t(cmds.size()));
        const FgCapturedHeader h{op, 0, uint32_t(4 * words.size())};
        const size_t at = cmds.size();
        cmds.resize(at + sizeof h + 4 * words.size());
        std::memcpy(cmds.data() + at, &h, sizeof h);
        if (!words.empty()) std::memcpy(cmds.data() + at + sizeof h, words.data(), 4 * words.size());
        remap.push_back(prim ? int32_t(prims.size()) : -1);
        if (prim) prims.push_back(*prim);
        return finish();
    }
    // A flat triangle record carrying `p` (its drawn positions are p's, in VRAM).
    FgSlotBuilder& triangle(const FgPrim& p) {
        std::vector<int32_t> w;
        for (int k = 0; k < 3; ++k) w.push_back(int32_t(p.x[k]) + s.display[0]), w.push_back(int32_t(p.y[k]) + s.display[1]);
        w.push_back(0x7FFF);
        return record(RT_OP_DRAW_FLAT_TRIANGLE, w, &p);
    }
    // A flat rectangle record at (x, y) in VRAM.
    FgSlotBuilder& rect(int x, int y, int w, int h) { return record(RT_OP_DRAW_FLAT_RECT, {x, y, w, h, 0x1234}); }
    FgSlotBuilder& finish() {
        s.cmds = cmds.data();
        s.cmd_bytes = cmds.size();
        s.cmd_offsets = offsets.data();
        s.cmd_count = uint32_t(offsets.size());
        s.prims = FgPrimList{prims.data(), uint32_t(prims.size()), uint32_t(prims.size())};
        s.remap = remap.data();
        s.remap_cap = int32_t(remap.size());
        return *this;
    }
};

// A primitive with corners at screen (x, y) relative to the display, at
// view-space depth z (projection distance h, keys key..key+2 unless 0).
inline FgPrim fg_prim_at(const float xs[3], const float ys[3], float z, uint32_t key, float h = 256.0f,
                         uint32_t view_key = 1) {
    FgPrim p{};
    p.view_key = view_key;
    p.area[0] = -1024, p.area[1] = -512, p.area[2] = 1024, p.area[3] = 512;
    for (int k = 0; k < 3; ++k) {
        p.x[k] = xs[k], p.y[k] = ys[k];
        p.source_key[k] = key ? key + uint32_t(k) : 0u;
        p.proj_dist[k] = h;
        p.view_pos[3 * k] = xs[k] * z / h;
        p.view_pos[3 * k + 1] = ys[k] * z / h;
        p.view_pos[3 * k + 2] = z;
        p.depth[k] = z;
    }
    return p;
}

// The box (x, y, w, h) as one triangle (x, y), (x + w, y), (x, y + h).
inline FgPrim fg_prim_box(float x, float y, float w, float h, float z, uint32_t key) {
    const float xs[3] = {x, x + w, x}, ys[3] = {y, y, y + h};
    return fg_prim_at(xs, ys, z, key);
}

// The fit as one usable view (key 1) over (0, 0, w, h), moved along x by tx.
inline void fg_one_view_fit(float w, float h, double tx = 0.0) {
    g_fg.fit.result = FgFitResult{};
    g_fg.fit.result.ok = 1;
    g_fg.fit.result.views = 1;
    FgFitView& v = g_fg.fit.result.view[0];
    v.key = 1;
    v.ok = 1;
    v.rotation[0] = 1.0;
    v.translation[0] = tx;
    v.rect[2] = w, v.rect[3] = h;
}

// Every vertex of `prims` primitives placed by the camera in view 0; false
// when the placements cannot be had.
inline bool fg_camera_placed(uint32_t prims) {
    if (!fg_verts_reserve(3 * prims)) return false;
    for (uint32_t i = 0; i < 3 * prims; ++i) {
        g_fg.fit.verts[i] = FgVertexPlacement{};
        g_fg.fit.verts[i].state = k_fg_vert_camera;
        g_fg.fit.verts[i].view = 0;
    }
    return true;
}
