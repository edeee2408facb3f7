// The camera fit between two real frames: gathering and pairing of sourced
// vertices, the sampled rigid fit and its limits, the failure texts, and the
// classification of the newer frame's vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_state.h"
#include "tests/render/effects/framegen/fg_scene.h"

namespace {

// Builds pairs of synthetic frames, runs the camera fit over them and checks the result record and
// the per-vertex placements against the motion the scene was built with. Fit carries one run: its
// parameters start at the defaults, a test may change them, and run() turns the two scenes into
// primitive lists, refills the placements and calls fg_cam_fit. Placements are indexed by the
// newer frame's primitives, three to each. A few tests go below that and call the ordering,
// gathering and rigid-fit steps directly. The fit keeps process-wide state, so the fixture resets
// it after each test.
struct Fit {
    FgCamParams prm{};
    FgFitResult res{};
    std::vector<FgVertexPlacement> pl;
    int rc = -1;

    Fit() { fg_cam_defaults(&prm); }
    Fit& run(FgScene& a, FgScene& b) {
        FgPrimList la = a.list(), lb = b.list();
        // Every entry is refilled with 9s, so a vertex the fit did not write cannot pass on a
        // value left by an earlier run. The equal filling also lets two runs be compared byte for
        // byte, the spare entries at the end included.
        pl.assign(3 * std::max(a.prims.size(), b.prims.size()) + 3, FgVertexPlacement{9, 9, 9, {9, 9, 9}});
        rc = fg_cam_fit(&la, &lb, &prm, &res, pl.data());
        return *this;
    }
    Fit& run(FgFramePair& f) { return run(f.older, f.newer); }
    // A successful fit leaves the reason null, and a std::string must not be built from null, so
    // null reads as the empty text.
    std::string reason() const { return res.reason ? res.reason : ""; }
    uint8_t state(size_t prim, int k) const { return pl[3 * prim + size_t(k)].state; }
};

class FgCamFit : public ::testing::Test {
protected:
    // Tests here reserve shared vertex storage and replace the allocator; without the reset both
    // would carry over into the next test.
    void TearDown() override { fg_fit_power_on_reset(); }
};

// The quaternions are compared component by component, so the fit must return the same sign as the
// motion, although q and -q describe the same turn. The translation has its own tolerance because
// it is in scene units, not bounded by 1.
void expect_motion(const FgFitView& v, const FgMotion& m, double qtol, double ttol) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(v.rotation[i], m.q[i], qtol) << i;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v.translation[i], m.t[i], ttol) << i;
}

}  // namespace

TEST_F(FgCamFit, Defaults) {
    FgCamParams p;
    // With all bits set the floats are NaN, which equals nothing, and the integers are at their
    // maximum, so a field that fg_cam_defaults skipped fails its check.
    std::memset(&p, 0xff, sizeof p);
    fg_cam_defaults(&p);
    EXPECT_EQ(p.iterations, 64u);
    EXPECT_EQ(p.pixel_tolerance, 1.0f);
    EXPECT_EQ(p.inlier_share, 0.5f);
    EXPECT_EQ(p.min_pairs, 24u);
    EXPECT_EQ(p.max_turn, 0.35f);
    EXPECT_EQ(p.max_shift, 0.5f);
    EXPECT_EQ(p.object_tolerance, 0.25f);
    EXPECT_EQ(p.reserved[0], 0u);
    EXPECT_EQ(p.reserved[1], 0u);
}

TEST_F(FgCamFit, SourceOrderAndGathering) {
    struct Case {
        FgSourceItem a, b;
        int want;
    };
    // The key decides first, then x, y and z in turn: in the second case x 5 against 4 wins
    // although y and z are smaller. Read as signed, 0x80000000 would sort below 1.
    const Case cases[] = {
        {{1, 0, 0, 0, 1}, {0x80000000u, 0, 0, 0, 1}, -1},  // keys unsigned
        {{2, 5, 0, 0, 1}, {2, 4, 9, 9, 1}, 1},
        {{2, 5, 1, 0, 1}, {2, 5, 2, 0, 1}, -1},
        {{2, 5, 1, 3, 1}, {2, 5, 1, 2, 1}, 1},
        {{2, 5, 1, 3, 1}, {2, 5, 1, 3, 7}, 0},  // H is not part of the order
    };
    for (const Case& c : cases) {
        EXPECT_EQ(src_cmp(&c.a, &c.b), c.want) << c.a.key << " " << c.a.x;
        // Swapping the arguments must flip the sign, or a sort built on this order would not be
        // well defined.
        EXPECT_EQ(src_cmp(&c.b, &c.a), -c.want);
    }

    FgScene s;
    const float p0[9] = {5, 0, 100, 1, 0, 100, 2, 0, 100};
    const float p1[9] = {5, 0, 100, 9, 0, 100, 2, 0, 100};
    s.posed(0x20, p0, 1, 200);
    s.posed(0x20, p1, 1, 300);  // the same first vertex again, another second vertex
    s.posed(0x10, p0, 2);       // another view
    // A zero key marks a vertex without a source. View 1 then offers 3 + 2 sourced vertices, and
    // the shared first vertex is merged, which leaves the 4 items expected below.
    s.prims[1].source_key[2] = 0;
    FgPrimList l = s.list();
    std::vector<FgSourceItem> items(3 * s.prims.size() + 1);
    ASSERT_EQ(gather(&l, 1, items.data()), 4u);
    // posed() numbers the three keys upwards from the one given. Key 0x21 appears twice because
    // its positions differ (x 1 and x 9); only an equal key with an equal position is a duplicate.
    const FgSourceItem want[4] = {{0x20, 5, 0, 100, 200}, {0x21, 1, 0, 100, 200}, {0x21, 9, 0, 100, 300},
                                  {0x22, 2, 0, 100, 200}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(src_cmp(&items[size_t(i)], &want[i]), 0) << i;
        EXPECT_EQ(items[size_t(i)].h, want[i].h) << i;  // the first copy stays
    }
    // No primitive belongs to view 7, so nothing is gathered.
    EXPECT_EQ(gather(&l, 7, items.data()), 0u);
}

TEST_F(FgCamFit, RigidFitRecoversAnExactMotion) {
    const FgMotion m = FgMotion::turn(1, 2, -1, 0.3, 5, -7, 12);
    std::vector<float> p, q;
    // The points lie neither on one line nor in one plane, so a single rigid motion fits them. On
    // one line, the turn about that line would stay free.
    const float pts[5][3] = {{0, 0, 300}, {100, 0, 320}, {0, 80, 360}, {-50, 40, 500}, {30, -60, 410}};
    for (const auto& v : pts) {
        float o[3];
        m.apply(v, o);
        p.insert(p.end(), v, v + 3);
        q.insert(q.end(), o, o + 3);
    }
    // The index list chooses which pairs take part, here all five; the fit can thus run on a small
    // sample or on all inliers without copying positions.
    const uint32_t idx[5] = {0, 1, 2, 3, 4};
    // The model holds the quaternion in its first four entries and the translation in the last
    // three.
    double model[7];
    ASSERT_EQ(fit_rigid(p.data(), q.data(), idx, 5, model), 1);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(model[i], m.q[i], 1e-6) << i;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(model[4 + i], m.t[i], 1e-3) << i;
    EXPECT_EQ(fit_rigid(p.data(), q.data(), idx, 0, model), 0);
}

TEST_F(FgCamFit, SameListsGiveTheSameModel) {
    FgFramePair f;
    f.camera = FgMotion::turn(0, 1, 0, 0.1, 10, 0, -20);
    f.triangles(40);
    Fit a, b;
    a.run(f);
    b.run(f);
    ASSERT_EQ(a.rc, 1) << a.reason();
    // Comparing bytes catches even a difference in the last bit, so the sampling inside the fit
    // has to be repeatable from the same input.
    EXPECT_EQ(std::memcmp(&a.res, &b.res, sizeof a.res), 0);
    EXPECT_EQ(std::memcmp(a.pl.data(), b.pl.data(), a.pl.size() * sizeof(FgVertexPlacement)), 0);
    EXPECT_EQ(a.res.views, 1u);
    EXPECT_EQ(a.res.prims, 40u);
    EXPECT_EQ(a.res.view[0].key, 1u);
    // 40 triangles with three sourced vertices each give 120 sources; as nothing moves by itself,
    // all of them pair, agree and follow the camera.
    EXPECT_EQ(a.res.view[0].sources, 120u);
    EXPECT_EQ(a.res.view[0].pairs, 120u);
    EXPECT_EQ(a.res.view[0].inliers, 120u);
    EXPECT_EQ(a.res.view[0].rect[2], 160.0f);
    EXPECT_EQ(a.res.place_camera, 120u);
    expect_motion(a.res.view[0], f.camera, 1e-5, 1e-2);
}

TEST_F(FgCamFit, RepeatedKeysPairByDistanceRatio) {
    struct Case {
        float second;  // distance of a second same-key candidate; 0 none
        bool moved;    // the only candidate moved 50 units away instead
        uint32_t pairs;
    };
    // A repeated key pairs only when the second candidate is clearly farther than the nearest.
    // With the nearest at 1 unit, 2.1 is accepted, while 1.9 and 1.0 are ambiguous and cost one of
    // the 90 pairs. A lone candidate has no rival and pairs even from 50 units away.
    const Case cases[] = {{2.1f, false, 90}, {1.9f, false, 89}, {1.0f, false, 89}, {0, true, 90}};
    for (const Case& c : cases) {
        FgFramePair f;
        f.camera = FgMotion::shift(1, 0, 0);  // every pair is one unit apart
        f.triangles(30);
        const FgPrim& q = f.newer.prims[0];
        if (c.second > 0) {
            const float p[9] = {q.view_pos[0] + c.second, q.view_pos[1], q.view_pos[2], 0, 0, 1, 0, 0, 1};
            f.older.posed(q.source_key[0], p);
            // Only the first vertex of the added primitive keeps its key, so exactly one rival
            // candidate enters the older frame.
            f.older.prims.back().source_key[1] = f.older.prims.back().source_key[2] = 0;
        }
        if (c.moved) f.older.prims[0].view_pos[0] = q.view_pos[0] + 50;
        Fit r;
        r.run(f);
        EXPECT_EQ(r.res.view[0].pairs, c.pairs) << c.second;
        // Losing one pair, or having one wrong pair among 90, must not fail the fit.
        EXPECT_EQ(r.rc, 1) << c.second;
    }
}

TEST_F(FgCamFit, PureTranslation) {
    FgFramePair f;
    f.camera = FgMotion::shift(10, -5, 20);
    f.triangles(30);
    Fit r;
    r.run(f);
    ASSERT_EQ(r.rc, 1) << r.reason();
    // The first component is the cosine of half the turn, which is flat near zero: an error of a
    // radians shows only as a x a / 8, so 1e-12 still admits about 2.8e-6 rad.
    EXPECT_NEAR(r.res.view[0].rotation[0], 1.0, 1e-12);
    expect_motion(r.res.view[0], f.camera, 1e-6, 1e-3);
}

TEST_F(FgCamFit, LimitsOnTurnAndShift) {
    struct Case {
        const char* name;
        FgMotion camera;
        float zlo, zhi;  // two halves of the scene at these depths
        const char* reason;
    };
    // The turn limit is 0.35 rad and the shift limit is half the median depth. In the last two
    // cases that is 0.5 x 303.125 = 151.56, so 150 passes and 153 fails; the mean depth of 500
    // would have allowed 250.
    const Case cases[] = {
        {"0.34 rad", FgMotion::turn(0, 1, 0, 0.34), 300, 900, nullptr},
        {"0.36 rad", FgMotion::turn(0, 1, 0, 0.36), 300, 900, "camera turned too far"},
        // One depth: the median is that depth, 400, and the limit 200.
        {"199 at one depth", FgMotion::shift(199, 0, 0), 400, 400, nullptr},
        {"201 at one depth", FgMotion::shift(201, 0, 0), 400, 400, "camera moved too far"},
        // Half at 300, half at 700: the first bin holds the median, 303.125.
        {"150 at two depths", FgMotion::shift(150, 0, 0), 300, 700, nullptr},
        {"153 at two depths", FgMotion::shift(0, 153, 0), 300, 700, "camera moved too far"},
    };
    for (const Case& c : cases) {
        FgFramePair f;
        f.camera = c.camera;
        // The pair 300 and 900 selects one scene spread over that range; other values build two
        // flat groups of 15, so each case has 30 triangles.
        if (c.zlo == 300 && c.zhi == 900) {
            f.triangles(30);
        } else {
            f.triangles(15, 1, c.zlo, c.zlo);
            f.triangles(15, 1, c.zhi, c.zhi);
        }
        Fit r;
        r.run(f);
        EXPECT_EQ(r.rc, c.reason ? 0 : 1) << c.name;
        EXPECT_EQ(r.reason(), c.reason ? c.reason : "") << c.name;
        EXPECT_EQ(r.res.view[0].ok, c.reason ? 0 : 1) << c.name;
        // The model is kept even when it is refused.
        expect_motion(r.res.view[0], c.camera, 1e-5, 1e-2);
    }
}

TEST_F(FgCamFit, FailuresAndTheirTexts) {
    // Each setup changes the frames, the parameters or both before the fit runs, and the text
    // names the first check expected to refuse.
    struct Case {
        const char* reason;
        std::function<void(FgFramePair&, FgCamParams&)> setup;
    };
    const Case cases[] = {
        {"no projections", [](FgFramePair&, FgCamParams&) {}},
        {"no projections", [](FgFramePair& f, FgCamParams&) { f.hud(1, 10, 10).hud(2, 40, 10); }},
        {"too many views",
         [](FgFramePair& f, FgCamParams&) {
             // Each of the five views has enough triangles to be fitted alone, so only their
             // number is at fault.
             for (uint32_t v = 1; v <= 5; ++v) f.triangles(30, v);
         }},
        {"few pairs",
         [](FgFramePair& f, FgCamParams&) {
             // 24 sourced primitives of one sourced vertex each; 23 in the older frame.
             f.triangles(24);
             // With one key per primitive the pair count equals the primitive count. Dropping one
             // older primitive leaves 23 pairs, just under the minimum of 24.
             for (FgScene* s : {&f.older, &f.newer})
                 for (FgPrim& p : s->prims) p.source_key[1] = p.source_key[2] = 0;
             f.older.prims.pop_back();
         }},
        {"no consistent camera", [](FgFramePair& f, FgCamParams& p) { f.triangles(30), p.iterations = 0; }},
        {"few inliers",
         [](FgFramePair& f, FgCamParams&) {
             // The 30 still triangles give 90 agreeing vertices against 120 that each follow their
             // triangle's own offset: 90 of 210 is about 0.43, under the required share of 0.5.
             f.triangles(30);
             for (int i = 0; i < 40; ++i) {
                 const float off[3] = {f.uniform(-60, 60), f.uniform(-60, 60), f.uniform(-60, 60)};
                 f.triangles(1, 1, 300, 900, off);
             }
         }},
        {"few inliers",
         [](FgFramePair& f, FgCamParams&) {
             // 21 of 30 pairs agree: share enough, but fewer than 24.
             f.triangles(21);
             for (int i = 0; i < 9; ++i) {
                 // The x offset starts at 20 rather than -60, since a triangle that hardly moved
                 // could count as an inlier, and three of those would raise 21 to 24 and let the
                 // fit pass.
                 const float off[3] = {f.uniform(20, 60), f.uniform(-60, 60), f.uniform(-60, 60)};
                 f.triangles(1, 1, 300, 900, off);
             }
             for (FgScene* s : {&f.older, &f.newer})
                 for (FgPrim& p : s->prims) p.source_key[1] = p.source_key[2] = 0;
         }},
        {"camera turned too far",
         [](FgFramePair& f, FgCamParams&) { f.camera = FgMotion::turn(1, 0, 0, 0.5), f.triangles(30); }},
        {"camera moved too far",
         [](FgFramePair& f, FgCamParams&) { f.camera = FgMotion::shift(400, 0, 0), f.triangles(30); }},
    };
    for (const Case& c : cases) {
        FgFramePair f;
        Fit r;
        c.setup(f, r.prm);
        r.run(f);
        EXPECT_EQ(r.rc, 0) << c.reason;
        EXPECT_EQ(r.res.ok, 0) << c.reason;
        EXPECT_EQ(r.reason(), c.reason);
        EXPECT_EQ(r.res.prims, uint32_t(f.newer.prims.size())) << c.reason;
        // On failure every vertex of the newer frame is still written, as unchanged and with view
        // -1, so a caller can use the placements without looking at the return value first.
        for (size_t i = 0; i < 3 * f.newer.prims.size(); ++i) {
            EXPECT_EQ(r.pl[i].state, k_fg_vert_unchanged) << c.reason << " " << i;
            EXPECT_EQ(r.pl[i].view, -1) << c.reason << " " << i;
        }
    }
}

TEST_F(FgCamFit, OutOfMemoryReleasesAndFails) {
    // The hook is a plain function pointer, so its lambda cannot capture and the counter has to be
    // static. It is cleared by hand because a static keeps its value if the test runs again in the
    // same process.
    static int calls;
    calls = 0;
    // The third working array of the view is refused.
    fg_fit_set_alloc_for_test([](size_t n) -> void* { return ++calls == 3 ? nullptr : std::malloc(n); });
    FgFramePair f;
    f.triangles(30);
    Fit r;
    r.run(f);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.reason(), "out of memory");
    // This compares pointers, not characters: the view and the whole result must refer to the same
    // text.
    EXPECT_EQ(r.res.view[0].reason, r.res.reason);
    fg_fit_set_alloc_for_test(nullptr);
    // The same Fit object succeeds once the normal allocator is back, so the refused run left
    // nothing behind that disturbs the next.
    EXPECT_EQ(r.run(f).rc, 1);
}

TEST_F(FgCamFit, OnlyALargeFailingViewSinksTheFit) {
    struct Case {
        int extra;  // sourced primitives of view 2, which has no older copy
        int rc;
    };
    // The line is drawn by primitives, not vertices: 23 primitives already hold 69 sourced
    // vertices and are still small enough to be ignored, while 24 make the whole fit fail.
    const Case cases[] = {{23, 1}, {24, 0}};
    for (const Case& c : cases) {
        FgFramePair f;
        f.camera = FgMotion::shift(3, 0, 0);
        f.triangles(30, 1);
        f.triangles(c.extra, 2);
        // View 1 was added first, so cutting the older frame to 30 primitives removes exactly view
        // 2's copies and leaves that view without pairs.
        f.older.prims.resize(30);
        Fit r;
        r.run(f);
        EXPECT_EQ(r.rc, c.rc) << c.extra;
        EXPECT_EQ(r.res.views, 2u);
        EXPECT_EQ(r.res.view[0].ok, 1);
        EXPECT_EQ(r.res.view[1].ok, 0);
        EXPECT_STREQ(r.res.view[1].reason, "few pairs");
        EXPECT_EQ(r.res.view[1].key, 2u);
        EXPECT_EQ(r.res.view[1].pairs, 0u);
        if (c.rc == 1) {
            EXPECT_EQ(r.res.reason, nullptr);
            EXPECT_EQ(r.state(0, 0), k_fg_vert_camera);
            EXPECT_EQ(r.state(30, 0), k_fg_vert_unchanged);  // the failed view's vertices stay
            EXPECT_EQ(r.res.place_camera, 90u);
            EXPECT_EQ(r.res.place_unchanged, uint32_t(3 * c.extra));
        } else {
            EXPECT_EQ(r.reason(), "few pairs");
            // View 0 was fitted and keeps its ok flag, yet its vertices are not placed once the
            // whole fit has failed.
            EXPECT_EQ(r.state(0, 0), k_fg_vert_unchanged);
        }
    }
}

TEST_F(FgCamFit, OutlierThatMovedLittleIsAnObject) {
    struct Case {
        float moved;
        uint8_t state;
    };
    // At depth 400 the bound is 0.25 x 400 + 1 = 101.
    const Case cases[] = {{101.0f, k_fg_vert_camera}, {100.5f, k_fg_vert_object}, {2.0f, k_fg_vert_object}};
    for (const Case& c : cases) {
        FgFramePair f;
        f.triangles(30);
        const float p[9] = {0, 0, 400, 30, 0, 400, 0, 30, 400};
        f.add(p);
        // Only the first vertex moves, and only in the newer frame, so the triangle's other two
        // must stay with the camera.
        f.newer.prims.back().view_pos[0] += c.moved;
        Fit r;
        r.run(f);
        ASSERT_EQ(r.rc, 1) << c.moved;
        const FgVertexPlacement& v = r.pl[3 * 30];
        EXPECT_EQ(v.state, c.state) << c.moved;
        EXPECT_EQ(v.matched, 1);
        EXPECT_EQ(v.view, 0);
        EXPECT_EQ(r.state(30, 1), k_fg_vert_camera);
        if (c.state == k_fg_vert_object) {
            EXPECT_EQ(v.old_pos[0], 0.0f);
            EXPECT_EQ(v.old_pos[2], 400.0f);
        }
        // 31 triangles have 93 vertices, less the moved one. It is no inlier in any of the cases,
        // including the one where it is handed to the camera.
        EXPECT_EQ(r.res.view[0].inliers, 92u);
    }
}

TEST_F(FgCamFit, NeighboursAndCounts) {
    FgFramePair f;
    f.camera = FgMotion::shift(0, 4, 0);
    f.triangles(30);
    // 30: an object vertex beside an unpaired camera vertex.
    const float p[9] = {0, 0, 400, 30, 0, 400, 0, 30, 400};
    f.add(p);
    f.newer.prims[30].view_pos[0] += 5;
    // This key has no counterpart in the older frame, so the third vertex stays unpaired and takes
    // its state from the rest of its triangle.
    f.newer.prims[30].source_key[2] = 0x7777;
    // 31: one sourced vertex and two without a source.
    f.add(p);
    for (FgScene* s : {&f.older, &f.newer}) s->prims[31].source_key[1] = s->prims[31].source_key[2] = 0;
    // 32: a screen-space element.
    f.hud(0x55, 10, 10);
    Fit r;
    r.run(f);
    ASSERT_EQ(r.rc, 1) << r.reason();
    EXPECT_EQ(r.state(30, 0), k_fg_vert_object);
    EXPECT_EQ(r.state(30, 1), k_fg_vert_camera);
    EXPECT_EQ(r.state(30, 2), k_fg_vert_neighbour);
    EXPECT_EQ(r.pl[3 * 30 + 2].matched, 0);
    EXPECT_EQ(r.state(31, 0), k_fg_vert_camera);
    for (int k = 1; k < 3; ++k) {
        EXPECT_EQ(r.state(31, k), k_fg_vert_neighbour) << k;
        EXPECT_EQ(r.pl[3 * 31 + size_t(k)].view, 0) << k;
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.state(32, k), k_fg_vert_unchanged);
    // Camera vertices are 90 from the scene, one from primitive 30 and one from 31. Adding 1
    // object, 3 neighbours and 3 unchanged gives 99, three for each of the 33 primitives.
    EXPECT_EQ(r.res.place_camera, 92u);
    EXPECT_EQ(r.res.place_object, 1u);
    EXPECT_EQ(r.res.place_neighbour, 3u);
    EXPECT_EQ(r.res.place_unchanged, 3u);
    // 90 + 3 + 1 vertices have a source; the one with the replaced key is the only one without a
    // pair.
    EXPECT_EQ(r.res.view[0].sources, 94u);
    EXPECT_EQ(r.res.view[0].pairs, 93u);
}

TEST_F(FgCamFit, ResultsLandInTheSharedState) {
    // Storage must be reserved before the fit writes into it: 30 triangles need 90 entries, and
    // the capacity may come out larger.
    ASSERT_EQ(fg_verts_reserve(90), 1);
    EXPECT_GE(g_fg.fit.verts_cap, 90u);
    FgFramePair f;
    f.triangles(30);
    FgPrimList a = f.older.list(), b = f.newer.list();
    FgCamParams p;
    fg_cam_defaults(&p);
    EXPECT_EQ(fg_cam_fit(&a, &b, &p, &g_fg.fit.result, g_fg.fit.verts), 1);
    EXPECT_EQ(g_fg.fit.result.ok, 1);
    EXPECT_EQ(g_fg.fit.verts[0].state, k_fg_vert_camera);
    fg_fit_power_on_reset();
    EXPECT_EQ(g_fg.fit.verts, nullptr);
    EXPECT_EQ(g_fg.fit.verts_cap, 0u);
    EXPECT_EQ(g_fg.fit.result.ok, 0);
}

// Random rigid motions within the limits come back to the precision of the
// 32-bit positions, and the same way every time.
TEST_F(FgCamFit, RandomMotionsAreRecovered) {
    std::mt19937 gen(2026);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int trial = 0; trial < 20; ++trial) {
        FgFramePair f;
        f.rng = uint32_t(trial + 1);
        // The angle stays at or below 0.33, inside the 0.35 limit, and the shift cannot exceed 100
        // on an axis, about 173 in all, so no trial should be refused by a limit.
        const double angle = 0.33 * std::fabs(u(gen));
        f.camera = FgMotion::turn(u(gen), u(gen), u(gen) + 1e-3, angle, 100 * u(gen), 100 * u(gen), 100 * u(gen));
        f.triangles(60);
        Fit a, b;
        a.run(f);
        b.run(f);
        ASSERT_EQ(a.rc, 1) << trial << " " << a.reason();
        // The scene spans about 1000 units.
        expect_motion(a.res.view[0], f.camera, 1e-4, 0.1);
        EXPECT_EQ(std::memcmp(&a.res, &b.res, sizeof a.res), 0) << trial;
        EXPECT_EQ(std::memcmp(a.pl.data(), b.pl.data(), a.pl.size() * sizeof(FgVertexPlacement)), 0) << trial;
    }
}
