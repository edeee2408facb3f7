// Synthetic primitive lists for frame-generation tests: screen-space quads
// (two unsourced triangles) and sourced triangles, placed by position so a
// case states how an element moved rather than typing vertices; and pairs of
// frames whose sourced geometry follows a camera motion.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_tick.h"
#include "render/gl/thread/rt_ring.h"

struct FgScene {
    std::vector<FgPrim> prims;

    // An unsourced triangle with corners (x, y), (x + w, y), (x, y + h).
    FgScene& hud(uint32_t content, float x, float y, float w = 16, float h = 16, uint32_t view = 1) {
        FgPrim p{};
        p.cmd_index = int32_t(prims.size());
        p.content_hash = content;
        p.view_key = view;
        const float xs[3] = {x, x + w, x}, ys[3] = {y, y, y + h};
        for (int k = 0; k < 3; ++k) p.x[k] = xs[k], p.y[k] = ys[k];
        prims.push_back(p);
        return *this;
    }
    // A triangle carrying GTE source keys (never a screen-space element).
    FgScene& sourced(uint32_t content, float x, float y, uint32_t key = 7, uint32_t view = 1) {
        hud(content, x, y, 16, 16, view);
        for (int k = 0; k < 3; ++k) prims.back().source_key[k] = key + uint32_t(k);
        return *this;
    }
    // n unrelated screen-space elements.
    FgScene& filler(int n, uint32_t content_base = 0x5000) {
        for (int i = 0; i < n; ++i) hud(content_base + uint32_t(i), 300.0f + float(i), 200.0f);
        return *this;
    }
    // A triangle with source keys key..key+2 at view-space corners p (X, Y, Z
    // three times), projected with distance h.
    FgScene& posed(uint32_t key, const float p[9], uint32_t view = 1, float h = 256) {
        FgPrim q{};
        q.cmd_index = int32_t(prims.size());
        q.content_hash = key;
        q.view_key = view;
        q.area[0] = -160, q.area[1] = -120, q.area[2] = 160, q.area[3] = 120;
        for (int k = 0; k < 3; ++k) {
            q.source_key[k] = key + uint32_t(k);
            for (int a = 0; a < 3; ++a) q.view_pos[3 * k + a] = p[3 * k + a];
            q.proj_dist[k] = h;
            q.x[k] = h * p[3 * k] / p[3 * k + 2];
            q.y[k] = h * p[3 * k + 1] / p[3 * k + 2];
            q.depth[k] = p[3 * k + 2];
        }
        prims.push_back(q);
        return *this;
    }
    FgPrimList list() {
        return FgPrimList{prims.data(), uint32_t(prims.size()), uint32_t(prims.size())};
    }
    std::vector<float> xs() const { return coords(true); }
    std::vector<float> ys() const { return coords(false); }

private:
    std::vector<float> coords(bool x) const {
        std::vector<float> out;
        for (const FgPrim& p : prims)
            for (int k = 0; k < 3; ++k) out.push_back(x ? p.x[k] : p.y[k]);
        return out;
    }
};

// A rigid motion from the older frame's view space into the newer one's.
struct FgMotion {
    double q[4] = {1, 0, 0, 0};
    double t[3] = {0, 0, 0};

    // angle radians about the axis (normalised here).
    static FgMotion turn(double ax, double ay, double az, double angle, double tx = 0, double ty = 0, double tz = 0) {
        FgMotion m;
        const double n = std::sqrt(ax * ax + ay * ay + az * az), s = std::sin(angle / 2);
        m.q[0] = std::cos(angle / 2), m.q[1] = ax / n * s, m.q[2] = ay / n * s, m.q[3] = az / n * s;
        m.t[0] = tx, m.t[1] = ty, m.t[2] = tz;
        return m;
    }
    static FgMotion shift(double tx, double ty, double tz) { return turn(1, 0, 0, 0, tx, ty, tz); }
    void apply(const float p[3], float out[3]) const {
        double r[9];
        fg_quat_matrix(q, r);
        for (int i = 0; i < 3; ++i) out[i] = float(r[3 * i] * p[0] + r[3 * i + 1] * p[1] + r[3 * i + 2] * p[2] + t[i]);
    }
};

// Two real frames: every triangle added here is in both, the newer copy moved
// by the camera motion (and by an object's own offset when given).
struct FgFramePair {
    FgScene older, newer;
    FgMotion camera;
    uint32_t next_key = 0x100;
    uint32_t rng = 12345;

    float uniform(float lo, float hi) {
        rng = 1103515245u * rng + 12345u;
        return lo + (hi - lo) * float((rng >> 8) & 0xffff) / 65535.0f;
    }
    // n triangles spread over a box in front of the camera; depth zlo..zhi.
    FgFramePair& triangles(int n, uint32_t view = 1, float zlo = 300, float zhi = 900, const float* offset = nullptr) {
        for (int i = 0; i < n; ++i) {
            float p[9];
            const float z = uniform(zlo, zhi);
            const float cx = uniform(-0.5f, 0.5f) * z, cy = uniform(-0.4f, 0.4f) * z;
            for (int k = 0; k < 3; ++k) {
                p[3 * k] = cx + uniform(-20, 20);
                p[3 * k + 1] = cy + uniform(-20, 20);
                p[3 * k + 2] = zlo == zhi ? z : std::fmin(std::fmax(z + uniform(-10, 10), zlo), zhi);
            }
            add(p, view, offset);
        }
        return *this;
    }
    // One triangle at given older corners.
    FgFramePair& add(const float p[9], uint32_t view = 1, const float* offset = nullptr) {
        float q[9];
        for (int k = 0; k < 3; ++k) {
            camera.apply(&p[3 * k], &q[3 * k]);
            if (offset)
                for (int a = 0; a < 3; ++a) q[3 * k + a] += offset[a];
        }
        older.posed(next_key, p, view);
        newer.posed(next_key, q, view);
        next_key += 3;
        return *this;
    }
    // A screen-space element in both frames.
    FgFramePair& hud(uint32_t content, float x, float y) {
        older.hud(content, x, y);
        newer.hud(content, x, y);
        return *this;
    }
};

// Planning at a VRAM present record of the 320 x 240 display at 0, 0 (the
// arguments follow the record's 11-word header).
inline int fg_plan_vram_present() {
    uint8_t payload[128] = {};
    const int32_t args[6] = {0, 0, 320, 240, 0, 0};
    std::memcpy(payload + 44, args, sizeof args);
    RtRecordHeader h{};
    h.opcode = RT_OP_PRESENT_VRAM;
    h.payload = sizeof payload;
    return fg_plan_present(&h, payload);
}
