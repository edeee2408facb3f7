// Placement of a real frame's vertices at an in-between instant: the camera
// and object motions, the near clamp, neighbours on edges and by primitive,
// and welding within a view.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/effects/framegen/fg_fit.h"
#include "tests/render/effects/framegen/fg_scene.h"

namespace {

constexpr float k_z = 100.0f, k_h = 200.0f;  // depth and projection distance: 2 px per view unit

struct PlaceCase {
    FgScene scene;
    std::vector<FgVertexPlacement> pl;
    FgFitResult fit{};

    PlaceCase() {
        fit.ok = 1;
        fit.views = 2;
        for (auto& v : fit.view) v.rotation[0] = 1.0;
    }
    // A triangle at the given screen corners; every vertex at depth k_z.
    int tri(const float xs[3], const float ys[3]) {
        scene.hud(0x100 + uint32_t(scene.prims.size()), 0, 0);
        FgPrim& p = scene.prims.back();
        for (int k = 0; k < 3; ++k) {
            p.x[k] = xs[k], p.y[k] = ys[k];
            p.view_pos[3 * k] = xs[k], p.view_pos[3 * k + 1] = ys[k], p.view_pos[3 * k + 2] = k_z;
            p.proj_dist[k] = k_h;
            pl.push_back(FgVertexPlacement{k_fg_vert_unchanged, 0, 0, {0, 0, 0}});
        }
        return int(scene.prims.size()) - 1;
    }
    // Vertex v of primitive p moves by (mx, my) view units between the frames.
    void object(int p, int v, float mx, float my = 0, int view = 0) {
        FgVertexPlacement& e = pl[size_t(3 * p + v)];
        const FgPrim& q = scene.prims[size_t(p)];
        e = FgVertexPlacement{k_fg_vert_object, int8_t(view), 1,
                              {q.view_pos[3 * v] - mx, q.view_pos[3 * v + 1] - my, q.view_pos[3 * v + 2]}};
    }
    void state(int p, int v, uint8_t s, int view = 0) {
        pl[size_t(3 * p + v)].state = s;
        pl[size_t(3 * p + v)].view = int8_t(view);
    }
    std::vector<float> dx(float t, float* margins = nullptr) {
        FgPrimList list = scene.list();
        std::vector<float> x(pl.size()), y(pl.size());
        fg_cam_place(&list, &fit, pl.data(), t, x.data(), y.data(), margins);
        const std::vector<float> x0 = scene.xs();
        for (size_t i = 0; i < x.size(); ++i) x[i] -= x0[i];
        return x;
    }
};

const float k_ys[3] = {0, 0, 40};

TEST(FgPlace, CameraTranslationAtHalfWay) {
    PlaceCase c;
    const float xs[3] = {0, 40, 0};
    c.tri(xs, k_ys);
    for (int k = 0; k < 3; ++k) c.state(0, k, k_fg_vert_camera);
    c.fit.view[0].translation[0] = 10;
    const std::vector<float> d = c.dx(0.5f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(d[size_t(k)], -5 * k_h / k_z, 1e-4) << k;
    FgPrimList list = c.scene.list();
    std::vector<float> x(3), y(3);
    fg_cam_place(&list, &c.fit, c.pl.data(), 0.5f, x.data(), y.data(), nullptr);
    EXPECT_EQ(y, c.scene.ys());
}

TEST(FgPlace, RecordedPositionsWhenNothingToDo) {
    struct Case {
        float t;
        int ok;
    };
    const Case cases[] = {{1.0f, 1}, {1.5f, 1}, {0.5f, 0}};
    for (const Case& k : cases) {
        PlaceCase c;
        const float xs[3] = {0, 40, 0};
        c.tri(xs, k_ys);
        c.object(0, 0, 10);
        c.fit.ok = k.ok;
        c.fit.clamped = c.fit.guessed = 9;
        EXPECT_EQ(c.dx(k.t), std::vector<float>(3, 0.0f)) << k.t;
        EXPECT_EQ(c.fit.clamped, 0u);
        EXPECT_EQ(c.fit.guessed, 0u);
    }
}

TEST(FgPlace, NearClampIsCounted) {
    PlaceCase c;
    const float xs[3] = {10, 40, 10};
    c.tri(xs, k_ys);
    for (int k = 0; k < 3; ++k) c.state(0, k, k_fg_vert_camera);
    c.fit.view[0].translation[2] = 180;  // half way back puts the vertices at depth 10 < 25
    const std::vector<float> d = c.dx(0.5f);
    EXPECT_EQ(c.fit.clamped, 3u);
    // Projected at the clamped depth max(0.25 x 100, 16) = 25.
    EXPECT_NEAR(d[0], 10 * k_h / 25 - 10 * k_h / k_z, 1e-3);
}

TEST(FgPlace, ObjectMovesOnItsOwn) {
    PlaceCase c;
    const float xs[3] = {0, 40, 0};
    c.tri(xs, k_ys);
    for (int k = 0; k < 3; ++k) c.object(0, k, 20);
    c.fit.view[0].translation[0] = 50;  // the camera's motion does not apply
    for (float d : c.dx(0.25f)) EXPECT_NEAR(d, -15 * k_h / k_z, 1e-4);
}

TEST(FgPlace, NeighbourOnAnEdgeOrTakesThePrimitiveMean) {
    struct Case {
        float off;
        float want;
    };
    // The edge runs from 0 to -20 px of motion; the neighbour's own primitive moves -8 px.
    const Case cases[] = {{0.5f, -10.0f}, {0.8f, -8.0f}};
    for (const Case& k : cases) {
        PlaceCase c;
        const float xs[3] = {0, 64, 0};
        c.tri(xs, k_ys);
        c.object(0, 0, 0), c.object(0, 1, 20), c.object(0, 2, 0);
        const float nx[3] = {32, 200, 200}, ny[3] = {k.off, 100, 140};
        c.tri(nx, ny);
        c.state(1, 0, k_fg_vert_neighbour);
        c.object(1, 1, 8), c.object(1, 2, 8);
        EXPECT_NEAR(c.dx(0.5f)[3], k.want, 1e-4) << k.off;
        EXPECT_EQ(c.fit.guessed, 0u);
    }
}

TEST(FgPlace, NeighbourWithNothingPlacedKeepsZero) {
    PlaceCase c;
    const float xs[3] = {0, 40, 0};
    c.tri(xs, k_ys);
    for (int k = 0; k < 3; ++k) c.state(0, k, k_fg_vert_neighbour);
    const float fx[3] = {300, 340, 300};
    c.tri(fx, k_ys);
    for (int k = 0; k < 3; ++k) c.object(1, k, 10);
    const std::vector<float> d = c.dx(0.5f);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(d[size_t(k)], 0.0f);
    EXPECT_NEAR(d[3], -10.0f, 1e-4);
}

TEST(FgPlace, WeldingStaysWithinAView) {
    struct Case {
        int second_view;
        float a, b;
    };
    const Case cases[] = {{0, -10.0f, -10.0f}, {1, -20.0f, 0.0f}};
    for (const Case& k : cases) {
        PlaceCase c;
        const float xs[3] = {0, 40, 0};
        c.tri(xs, k_ys);
        c.tri(xs, k_ys);  // the same corners again
        for (int v = 0; v < 3; ++v) c.object(0, v, 20), c.object(1, v, 0, 0, k.second_view);
        const std::vector<float> d = c.dx(0.5f);
        EXPECT_NEAR(d[0], k.a, 1e-4) << k.second_view;
        EXPECT_NEAR(d[3], k.b, 1e-4) << k.second_view;
    }
}

TEST(FgPlace, MarginsAlongMovedEdges) {
    PlaceCase c;
    c.fit.view[0].rect[0] = 0, c.fit.view[0].rect[1] = 0, c.fit.view[0].rect[2] = 320, c.fit.view[0].rect[3] = 240;
    const float xs[3] = {0, 320, 0}, ys[3] = {0, 0, 240};
    c.tri(xs, ys);
    for (int k = 0; k < 3; ++k) c.object(0, k, -5);  // 5 px right of its recorded place at t = 0.5
    float m[4 * k_fg_fit_views];
    for (float& v : m) v = -1;
    c.dx(0.5f, m);
    EXPECT_NEAR(m[0], 5.0f, 1e-4);  // left strip uncovered
    EXPECT_EQ(m[1], 0.0f);
    EXPECT_EQ(m[2], 0.0f);  // right edge moved past the rect
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[4], 0.0f);  // other views zeroed
}

}  // namespace
