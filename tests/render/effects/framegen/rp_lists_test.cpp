// The depth-and-class lists of reprojection on synthetic frames: each
// primitive's pixel class, view and inverse depth, the overlay pass, the other
// frame through the source frame's key table, and the depth ratio.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/effects/framegen/fg_control.h"
#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_replay.h"
#include "render/effects/framegen/fg_reproject.h"
#include "render/effects/framegen/fg_state.h"
#include "tests/render/effects/framegen/fg_slot.h"

namespace {

struct Out {
    int cls, view;
    float iz;
};

std::vector<Out> triangles(uint32_t count) {
    std::vector<Out> out;
    for (uint32_t v = 0; v < count; v += 3) {
        const float* p = g_fg.rp.v + size_t(v) * k_rp_vertex_floats;
        out.push_back({int(p[3]), int(p[4]), p[2]});
    }
    return out;
}

// View 0 (key 1) fills the display; view 1 (key 2) is a small corner view.
class RpLists : public ::testing::Test {
protected:
    RpViews views{};
    void SetUp() override {
        fg_power_on_reset();
        g_fg.fit.result = FgFitResult{};
        g_fg.fit.result.ok = 1;
        g_fg.fit.result.views = 2;
        const float rects[2][4] = {{0, 0, 320, 240}, {0, 0, 40, 40}};
        for (int v = 0; v < 2; ++v) {
            g_fg.fit.result.view[v].key = uint32_t(v + 1);
            g_fg.fit.result.view[v].ok = 1;
            g_fg.fit.result.view[v].rotation[0] = 1.0;
            for (int k = 0; k < 4; ++k) g_fg.fit.result.view[v].rect[k] = rects[v][k];
        }
        for (int v = 0; v < 4; ++v) {
            views.view[4 * v + 2] = 256.0f;
            views.view[4 * v + 3] = v < 2 ? 1.0f : 0.0f;
        }
        views.max_area = rp_max_view_area();
        views.pz = 2.0f;
    }
    void TearDown() override {
        g_fg.rp.moving = nullptr;  // the cases' own flags
        g_fg.rp.moving_n = 0;
        fg_power_on_reset();
    }
    void place(uint32_t prims, const uint8_t* states, const int8_t* vws) {
        ASSERT_EQ(fg_verts_reserve(3 * prims), 1);
        for (uint32_t i = 0; i < 3 * prims; ++i) {
            g_fg.fit.verts[i] = FgVertexPlacement{};
            g_fg.fit.verts[i].state = states[i % 3];
            g_fg.fit.verts[i].view = vws[i % 3];
        }
    }
};

constexpr uint8_t C = k_fg_vert_camera, O = k_fg_vert_object, U = k_fg_vert_unchanged;

TEST_F(RpLists, SourcePrimitivesTakeTheirClassViewAndDepth) {
    struct Case {
        const char* what;
        uint8_t state[3];
        int8_t view[3];
        bool keys;
        float w, h, depth;
        bool moving;
        int cls, out_view;
        float iz;
    };
    const float z = 400.0f;
    const Case cases[] = {
        {"camera-placed in view 0", {C, C, C}, {0, 0, 0}, true, 30, 30, z, false, k_rp_geometry, 0, 1.0f / z},
        {"placed in two views", {C, C, C}, {0, 0, 1}, true, 30, 30, z, false, k_rp_large, 0, 0.0f},
        {"rigid in a minor view", {C, C, C}, {1, 1, 1}, true, 30, 30, z, false, k_rp_flat, 0, 0.0f},
        {"rigid in a minor view, moving", {C, C, C}, {1, 1, 1}, true, 30, 30, z, true, k_rp_moving, 0, 0.0f},
        {"unplaced, big, a placement view", {U, U, U}, {-1, 0, -1}, true, 100, 30, z, false, k_rp_backdrop, 0,
         0.000001f},
        {"unplaced, 96 by 64", {U, U, U}, {0, 0, 0}, true, 96, 64, z, false, k_rp_large, 0, 0.0f},
        {"unplaced, 65 high", {U, U, U}, {0, 0, 0}, true, 30, 65, z, false, k_rp_backdrop, 0, 0.000001f},
        {"keys in a minor view, not rigid", {C, C, U}, {1, 1, 1}, true, 100, 100, z, false, k_rp_flat, 0, 0.0f},
        {"keyless, recorded depth in view 0", {U, U, U}, {-1, -1, -1}, false, 30, 30, z, false, k_rp_geometry, 0,
         1.0f / (z * 2.0f)},
        {"keyless without depth", {U, U, U}, {-1, -1, -1}, false, 30, 30, 0.0f, false, k_rp_flat, 0, 0.0f},
        {"keyless moving element", {U, U, U}, {-1, -1, -1}, false, 30, 30, 0.0f, true, k_rp_moving, 0, 0.0f},
    };
    for (const Case& c : cases) {
        FgPrim p = fg_prim_box(100, 100, c.w, c.h, z, c.keys ? 0x100 : 0);
        for (float& d : p.depth) d = c.depth;
        FgSlotBuilder b;
        b.triangle(p);
        ASSERT_NO_FATAL_FAILURE(place(1, c.state, c.view));
        uint8_t flag = c.moving ? 1 : 0;
        g_fg.rp.moving = &flag;
        g_fg.rp.moving_n = 1;
        uint32_t count = 0;
        ASSERT_EQ(rp_source_list(&b.s, nullptr, &views, &count), 1) << c.what;
        const std::vector<Out> t = triangles(count);
        ASSERT_FALSE(t.empty()) << c.what;
        EXPECT_EQ(t[0].cls, c.cls) << c.what;
        EXPECT_EQ(t[0].view, c.out_view) << c.what;
        EXPECT_FLOAT_EQ(t[0].iz, c.iz) << c.what;
        const float* v0 = g_fg.rp.v;
        EXPECT_FLOAT_EQ(v0[0], 200.0f) << "doubled: " << c.what;
        EXPECT_FLOAT_EQ(v0[1], 200.0f) << c.what;
    }
}

TEST_F(RpLists, RectanglesAndTheOverlayPass) {
    struct Case {
        const char* what;
        int w, h;
        size_t triangles;
    };
    const Case cases[] = {
        {"160 by 120: a record and an overlay", 160, 120, 4},
        {"161 by 120: the record only", 161, 120, 2},
        {"160 by 121: the record only", 160, 121, 2},
    };
    for (const Case& c : cases) {
        FgSlotBuilder b(16, 8);
        b.rect(16 + 10, 8 + 20, c.w, c.h);
        views.wide_off = 4.0f;
        uint32_t count = 0;
        ASSERT_EQ(rp_source_list(&b.s, nullptr, &views, &count), 1);
        const std::vector<Out> t = triangles(count);
        EXPECT_EQ(t.size(), c.triangles) << c.what;
        for (const Out& o : t) EXPECT_EQ(o.cls, k_rp_flat) << c.what;
        // (x - display x + wide offset) doubled, both triangles of the quad.
        const float want[6][2] = {{28, 40}, {28 + 2.0f * c.w, 40}, {28, 40 + 2.0f * c.h},
                                  {28 + 2.0f * c.w, 40}, {28 + 2.0f * c.w, 40 + 2.0f * c.h}, {28, 40 + 2.0f * c.h}};
        for (int k = 0; k < 6; ++k) {
            EXPECT_FLOAT_EQ(g_fg.rp.v[k_rp_vertex_floats * k], want[k][0]) << c.what << " vertex " << k;
            EXPECT_FLOAT_EQ(g_fg.rp.v[k_rp_vertex_floats * k + 1], want[k][1]) << c.what << " vertex " << k;
        }
    }
}

TEST_F(RpLists, OverlayCopiesFlatContentOfBothFramesButNotTheSourcesMovingElements) {
    FgSlotBuilder src, other;
    src.triangle(fg_prim_box(10, 10, 20, 20, 0, 0));    // keyless, moving
    src.triangle(fg_prim_box(50, 10, 20, 20, 0, 0));    // keyless, still
    FgPrim minor = fg_prim_box(60, 60, 200, 150, 400, 0x200);
    minor.area[0] = 0, minor.area[1] = 0, minor.area[2] = 40, minor.area[3] = 40;  // drawn in a small area
    src.triangle(minor);
    other.triangle(fg_prim_box(12, 10, 20, 20, 0, 0));
    other.s.wide_offset = 3;
    const uint8_t st[3] = {U, U, U};
    const int8_t vw[3] = {-1, -1, -1};
    ASSERT_NO_FATAL_FAILURE(place(3, st, vw));
    uint8_t flags[3] = {1, 0, 0};
    g_fg.rp.moving = flags;
    g_fg.rp.moving_n = 3;
    uint32_t count = 0;
    ASSERT_EQ(rp_source_list(&src.s, &other.s, &views, &count), 1);
    const std::vector<Out> t = triangles(count);
    // Three records, then the overlays: the still element, the small-area
    // primitive and the other frame's element (shifted by 3).
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].cls, k_rp_moving);
    EXPECT_EQ(t[1].cls, k_rp_flat);
    for (size_t i = 3; i < 6; ++i) EXPECT_EQ(t[i].cls, k_rp_flat) << i;
    EXPECT_FLOAT_EQ(g_fg.rp.v[3 * k_rp_vertex_floats * 3], 100.0f) << "the still element";
    EXPECT_FLOAT_EQ(g_fg.rp.v[3 * k_rp_vertex_floats * 4], 120.0f) << "the small-area primitive";
    EXPECT_FLOAT_EQ(g_fg.rp.v[3 * k_rp_vertex_floats * 5], 30.0f) << "the other's element, moved by its offset";
}

TEST_F(RpLists, OtherFrameClassesComeThroughTheSourceKeys) {
    struct Case {
        const char* what;
        uint8_t state[3];
        int8_t view[3];
        uint32_t key;  // of the other frame's primitive (0x100 = the source's)
        float w, h, z;
        int cls, out_view;
    };
    const Case cases[] = {
        {"object-placed source key, 90 by 60", {O, O, O}, {0, 0, 0}, 0x100, 90, 60, 400, k_rp_large, 0},
        {"object-placed source key, 90 by 65", {O, O, O}, {0, 0, 0}, 0x100, 90, 65, 400, k_rp_backdrop, 0},
        {"object-placed source key, 97 by 10", {O, O, O}, {0, 0, 0}, 0x100, 97, 10, 400, k_rp_backdrop, 0},
        {"camera keys of view 0", {C, C, C}, {0, 0, 0}, 0x100, 30, 30, 400, k_rp_geometry, 0},
        {"camera keys of a minor view", {C, C, C}, {1, 1, 1}, 0x100, 30, 30, 400, k_rp_flat, 0},
        {"keys of two views", {C, C, C}, {0, 0, 1}, 0x100, 30, 30, 400, k_rp_flat, 0},
        {"keys the source lacks, view key of view 0", {C, C, C}, {0, 0, 0}, 0x900, 30, 30, 400, k_rp_geometry, 0},
        {"first depth below 1", {C, C, C}, {0, 0, 0}, 0x100, 30, 30, 0.5f, k_rp_flat, 0},
    };
    for (const Case& c : cases) {
        FgSlotBuilder src, other;
        src.triangle(fg_prim_box(100, 100, 30, 30, 400, 0x100));
        other.triangle(fg_prim_box(110, 100, c.w, c.h, c.z, c.key));
        ASSERT_NO_FATAL_FAILURE(place(1, c.state, c.view));
        uint32_t count = 0;
        ASSERT_EQ(rp_older_list(&src.s, &other.s, 2.0f, views.max_area, &count), 1) << c.what;
        const std::vector<Out> t = triangles(count);
        ASSERT_EQ(t.size(), 1u) << c.what;
        EXPECT_EQ(t[0].cls, c.cls) << c.what;
        EXPECT_EQ(t[0].view, c.out_view) << c.what;
        const float iz = c.cls == k_rp_geometry ? 1.0f / c.z : c.cls == k_rp_backdrop ? 0.000001f : 0.0f;
        EXPECT_FLOAT_EQ(t[0].iz, iz) << c.what;
        EXPECT_FLOAT_EQ(g_fg.rp.v[0], 224.0f) << "shifted by the wide offset, doubled: " << c.what;
    }
    // Keyless with recorded depths: the other frame's own ratio (1 with few samples).
    FgSlotBuilder src, other;
    src.triangle(fg_prim_box(100, 100, 30, 30, 400, 0x100));
    other.triangle(fg_prim_box(110, 100, 30, 30, 300, 0));
    const uint8_t st[3] = {C, C, C};
    const int8_t vw[3] = {0, 0, 0};
    ASSERT_NO_FATAL_FAILURE(place(1, st, vw));
    uint32_t count = 0;
    ASSERT_EQ(rp_older_list(&src.s, &other.s, 0.0f, views.max_area, &count), 1);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(int(g_fg.rp.v[3]), k_rp_geometry);
    EXPECT_FLOAT_EQ(g_fg.rp.v[2], 1.0f / 300.0f);
}

TEST_F(RpLists, DepthRatioIsTheMiddleOfAtLeastSixteenSamples) {
    struct Case {
        int samples;
        float ratio;
    };
    // Sample i has ratio 1 + 0.25 i, stored in falling order.
    const Case cases[] = {{0, 1.0f}, {15, 1.0f}, {16, 1.0f + 0.25f * 8}, {17, 1.0f + 0.25f * 8}, {30, 1.0f + 0.25f * 15}};
    for (const Case& c : cases) {
        FgSlotBuilder b;
        std::vector<float> r;
        for (int i = c.samples - 1; i >= 0; --i) r.push_back(1.0f + 0.25f * float(i));
        for (size_t at = 0; at < r.size(); at += 3) {
            FgPrim p = fg_prim_box(0, 0, 10, 10, 600, 0x10 + uint32_t(at));
            for (int k = 0; k < 3; ++k) {
                if (at + k < r.size()) {
                    p.depth[k] = 600.0f / r[at + k];
                } else {
                    p.source_key[k] = 0;  // not a sample
                }
            }
            b.triangle(p);
        }
        // Vertices that never count: no key, or a depth below 1.
        FgPrim no = fg_prim_box(0, 0, 10, 10, 600, 0);
        b.triangle(no);
        FgPrim shallow = fg_prim_box(0, 0, 10, 10, 0.5f, 0x900);
        b.triangle(shallow);
        EXPECT_FLOAT_EQ(rp_pz_scale(&b.s), c.ratio) << c.samples << " samples";
    }
}

TEST_F(RpLists, TheListGrowsPastItsFirstSizeAndQuadsAreTwoTriangles) {
    uint32_t count = 0;
    for (int i = 0; i < 12000; ++i) ASSERT_EQ(rp_push_quad(&count, float(i), 1, float(i) + 2, 3), 1);
    EXPECT_EQ(count, 72000u);
    EXPECT_GE(g_fg.rp.vcap, 72000u * k_rp_vertex_floats);
    const float* last = g_fg.rp.v + size_t(count - 3) * k_rp_vertex_floats;
    const float want[3][5] = {{11999 + 2, 1, 0, 0, 0}, {11999 + 2, 3, 0, 0, 0}, {11999, 3, 0, 0, 0}};
    for (int k = 0; k < 3; ++k)
        for (int f = 0; f < 5; ++f) EXPECT_FLOAT_EQ(last[5 * k + f], want[k][f]) << k << "," << f;
}

TEST_F(RpLists, ViewParametersAverageTheCameraPlacedVertices) {
    FgSlotBuilder b;
    const float xs[3] = {10, 50, 10}, ys[3] = {20, 20, 60};
    FgPrim p = fg_prim_at(xs, ys, 500, 0x100, 200.0f);
    for (int k = 0; k < 3; ++k) p.x[k] += 160.0f, p.y[k] += 120.0f;  // the view's centre
    b.triangle(p);
    const uint8_t st[3] = {C, C, U};
    const int8_t vw[3] = {2, 2, 2};
    ASSERT_NO_FATAL_FAILURE(place(1, st, vw));
    float v[16];
    rp_view_params(&b.s, v);
    EXPECT_FLOAT_EQ(v[8], 160.0f);
    EXPECT_FLOAT_EQ(v[9], 120.0f);
    EXPECT_FLOAT_EQ(v[10], 200.0f);
    EXPECT_EQ(v[11], 1.0f);
    for (int e : {0, 1, 3}) {
        EXPECT_EQ(v[4 * e + 2], 1.0f) << "view " << e;
        EXPECT_EQ(v[4 * e + 3], 0.0f) << "view " << e;
    }
}

}  // namespace
