// Screen-space element matching (cursor, look-ahead, tolerance, the moving
// flags) and the camera fit's view affines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_hud.h"
#include "tests/render/effects/framegen/fg_scene.h"

namespace {

// Checks how screen-space elements of one frame are matched to those of another and moved part of
// the way, and how a camera fit becomes an affine for an instant between two real frames. The
// matching tests build two scenes, self and other, and run them through lerp(), which starts the
// output as a copy of self's coordinates; whatever fg_hud_lerp leaves alone therefore equals the
// input. The affine tests need no scene: fit_with() writes a fit result by hand, and the matrices
// are compared with ones worked out here.
struct Lerped {
    std::vector<float> x, y;
};

Lerped lerp(FgScene& self, FgScene& other, float f, float tol = 24.0f) {
    Lerped out{self.xs(), self.ys()};
    FgPrimList a = self.list(), b = other.list();
    fg_hud_lerp(&a, &b, f, out.x.data(), out.y.data(), tol);
    return out;
}

TEST(FgHud, MovedElementGlidesByTheFraction) {
    FgScene self, other;
    self.hud(0xA, 100, 50).sourced(0xB, 10, 10);
    // The order differs from self and the sourced element comes first, so matching cannot rely on
    // equal indices. A moves by (8, -4), and a quarter of that is the (2, -1) expected below.
    other.sourced(0xB, 14, 10).hud(0xA, 108, 46);
    const Lerped out = lerp(self, other, 0.25f);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(out.x[k], self.prims[0].x[k] + 2.0f);
        EXPECT_FLOAT_EQ(out.y[k], self.prims[0].y[k] - 1.0f);
    }
    // Sourced primitives belong to the camera fit, not here.
    for (int k = 3; k < 6; ++k) EXPECT_EQ(out.x[k], self.xs()[k]);
}

TEST(FgHud, ToleranceIsInclusive) {
    struct Case {
        float dx, dy;
        bool moved;
    };
    // The tolerance applies to each axis by itself: (-24, 24) is accepted although its straight
    // distance is about 33.9.
    const Case cases[] = {{24, 0, true}, {25, 0, false}, {0, -24, true}, {0, -25, false}, {-24, 24, true}};
    for (const Case& c : cases) {
        FgScene self, other;
        self.hud(0xA, 100, 100);
        other.hud(0xA, 100 + c.dx, 100 + c.dy);
        const Lerped out = lerp(self, other, 0.5f, 24.0f);
        EXPECT_EQ(out.x[0] != 100.0f || out.y[0] != 100.0f, c.moved) << c.dx << "," << c.dy;
    }
}

TEST(FgHud, LookAheadCountsOnlyUnsourcedElements) {
    struct Case {
        int fillers;
        bool sourced_fillers;
        bool found;
    };
    // The search looks at eight unsourced elements. After 7 fillers the target is the eighth and
    // is found, after 8 it is the ninth and is missed; sourced ones are skipped without being
    // counted, so even 20 do no harm.
    const Case cases[] = {{7, false, true}, {8, false, false}, {8, true, true}, {20, true, true}};
    for (const Case& c : cases) {
        FgScene self, other;
        self.hud(0xA, 100, 100);
        for (int i = 0; i < c.fillers; ++i) {
            if (c.sourced_fillers)
                other.sourced(0x5000 + uint32_t(i), 0, 0);
            else
                other.hud(0x5000 + uint32_t(i), 0, 0);
        }
        other.hud(0xA, 104, 100);
        const Lerped out = lerp(self, other, 0.5f);
        EXPECT_EQ(out.x[0] == 102.0f, c.found) << c.fillers << " " << c.sourced_fillers;
    }
}

TEST(FgHud, MatchAtSamePositionAdvancesTheCursorWithoutMoving) {
    // B lies 8 elements past A: found only when A's match moved the cursor.
    FgScene self, other;
    self.hud(0xA, 100, 100).hud(0xB, 200, 100);
    // A is at index 0 and B at 8. From the start the search covers 0 to 7 and misses B; after A's
    // match it covers 1 to 8 and reaches it.
    other.hud(0xA, 100, 100).filler(7).hud(0xB, 210, 100);
    const Lerped out = lerp(self, other, 0.5f);
    EXPECT_EQ(out.x[0], 100.0f);
    EXPECT_EQ(out.x[3], 205.0f);
    // An unmatched element leaves the cursor where it was.
    FgScene self2, other2;
    self2.hud(0xC, 0, 0).hud(0xB, 200, 100);
    // B is now at index 7, the last one reachable from the start. Had C's failed search moved the
    // cursor past the elements it looked at, B would already lie behind it.
    other2.filler(7).hud(0xB, 210, 100);
    EXPECT_EQ(lerp(self2, other2, 0.5f).x[3], 205.0f);
}

TEST(FgHud, ContentAndViewMustBothMatch) {
    FgScene self, other;
    self.hud(0xA, 100, 100, 16, 16, 1).hud(0xB, 100, 100, 16, 16, 1);
    // A keeps its content but changes view, while the element in B's view has other content. Both
    // are within tolerance, so either half of the test alone would give a false match.
    other.hud(0xA, 104, 100, 16, 16, 2).hud(0xC, 104, 100, 16, 16, 1);
    const Lerped out = lerp(self, other, 0.5f);
    EXPECT_EQ(out.x, self.xs());
}

TEST(FgHud, NothingWrittenOutsideTheOpenInterval) {
    FgScene self, other, empty;
    self.hud(0xA, 100, 100);
    other.hud(0xA, 110, 100);
    // Zero and one are the real frames themselves and need no movement. NAN compares false with
    // everything, so it is refused only by a check that asks whether the fraction lies inside the
    // interval.
    for (float f : {0.0f, 1.0f, -0.5f, 1.5f, NAN}) EXPECT_EQ(lerp(self, other, f).x, self.xs()) << f;
    // The -1 filling shows that a null or empty list on either side leaves the output arrays
    // untouched.
    std::vector<float> x(3, -1.0f), y(3, -1.0f);
    FgPrimList a = self.list(), e = empty.list();
    fg_hud_lerp(&a, nullptr, 0.5f, x.data(), y.data(), 24);
    fg_hud_lerp(nullptr, &a, 0.5f, x.data(), y.data(), 24);
    fg_hud_lerp(&e, &a, 0.5f, x.data(), y.data(), 24);
    EXPECT_EQ(x, std::vector<float>(3, -1.0f));
}

TEST(FgHud, MatchFlagsSmallMovingElementsOnly) {
    FgScene self, other;
    self.hud(0xA, 100, 100)                // moves: flagged
        .hud(0xB, 200, 100)                // still: not flagged
        .hud(0xC, 0, 0, 48, 48)            // 48 px moving: flagged
        .hud(0xD, 0, 100, 49, 8)           // 49 px wide: never flagged
        .sourced(0xE, 50, 50);             // sourced: never flagged
    other.hud(0xA, 110, 100).hud(0xB, 200, 100).hud(0xC, 5, 0, 48, 48).hud(0xD, 5, 100, 49, 8).sourced(0xE, 60, 50);
    FgPrimList a = self.list(), b = other.list();
    // Starting from 0xff proves that the zeros were written: each element gets a flag, matched or
    // not.
    std::vector<uint8_t> flags(5, 0xff);
    fg_hud_match(&a, &b, 24.0f, flags.data());
    EXPECT_EQ(flags, (std::vector<uint8_t>{1, 0, 1, 0, 0}));
    flags.assign(5, 0xff);
    // Without another frame nothing can have moved, so all flags are cleared instead of being left
    // as they were.
    fg_hud_match(&a, nullptr, 24.0f, flags.data());
    EXPECT_EQ(flags, std::vector<uint8_t>(5, 0));
}

// --- View affines ----------------------------------------------------------

FgFitResult fit_with(double angle, const double axis[3], const double shift[3], uint32_t views = 2) {
    FgFitResult fit{};
    // Only the overall verdict is set. The views' own ok flags stay 0, which the affine functions
    // must not mind.
    fit.ok = 1;
    fit.views = views;
    const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const double s = std::sin(angle / 2);
    for (uint32_t v = 0; v < views; ++v) {
        fit.view[v].rotation[0] = std::cos(angle / 2);
        // The axis may have any length, so it is normalised here; a zero axis yields no vector
        // part instead of a division by zero.
        for (int i = 0; i < 3; ++i) fit.view[v].rotation[1 + i] = n > 0 ? axis[i] / n * s : 0.0;
        for (int i = 0; i < 3; ++i) fit.view[v].translation[i] = shift[i];
    }
    return fit;
}

void expect_affine(const float m[9], const float v[3], const double em[9], const double ev[3], const char* what) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], em[i], 1e-6) << what << " m" << i;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], ev[i], 1e-4) << what << " v" << i;
}

const double k_identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const double k_zero[3] = {0, 0, 0};

TEST(FgViewAffine, NoMotionIsTheIdentityAtAnyInstant) {
    const double axis[3] = {0, 1, 0};
    // A turn of zero has no axis to derive, so this also covers the path where the partial
    // rotation must fall back to the identity.
    const FgFitResult fit = fit_with(0.0, axis, k_zero);
    for (float t : {0.0f, 0.3f, 1.0f}) {
        float m[9], v[3];
        ASSERT_EQ(fg_view_affine(&fit, 1, t, m, v), 1);
        expect_affine(m, v, k_identity, k_zero, "newer");
        ASSERT_EQ(fg_view_affine_older(&fit, 1, t, m, v), 1);
        expect_affine(m, v, k_identity, k_zero, "older");
    }
}

TEST(FgViewAffine, EndsAreTheTwoRealFrames) {
    const double axis[3] = {0.2, 1, -0.4}, shift[3] = {10, -3, 25};
    FgFitResult fit = fit_with(0.3, axis, shift);
    double r[9], rtr[9], rtt[3];
    fg_quat_matrix(fit.view[0].rotation, r);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) rtr[3 * i + j] = r[3 * j + i];
        // The inverse of x -> R x + s is x -> Rt x - Rt s. A rotation's inverse is its transpose,
        // so column i of r serves as row i here.
        rtt[i] = -(r[i] * shift[0] + r[3 + i] * shift[1] + r[6 + i] * shift[2]);
    }
    float m[9], v[3];
    // t = 1: the newer frame itself, and the whole motion from the older one.
    fg_view_affine(&fit, 0, 1.0f, m, v);
    expect_affine(m, v, k_identity, k_zero, "newer t=1");
    fg_view_affine_older(&fit, 0, 1.0f, m, v);
    expect_affine(m, v, r, shift, "older t=1");
    // t = 0: back to the older frame, and the older frame itself.
    fg_view_affine(&fit, 0, 0.0f, m, v);
    expect_affine(m, v, rtr, rtt, "newer t=0");
    fg_view_affine_older(&fit, 0, 0.0f, m, v);
    expect_affine(m, v, k_identity, k_zero, "older t=0");
    // Half way twice is the whole turn.
    double h[9], hh[9];
    // Two half turns about the same axis must multiply to the full one, which shows that the angle
    // is divided and not the matrix entries.
    fg_quat_partial(fit.view[0].rotation, 0.5, h);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            hh[3 * i + j] = h[3 * i] * h[j] + h[3 * i + 1] * h[3 + j] + h[3 * i + 2] * h[6 + j];
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(hh[i], r[i], 1e-12) << i;
}

TEST(FgViewAffine, PartialRotationEdgeCases) {
    const double axis[3] = {1, 0, 0};
    FgFitResult fit = fit_with(0.3, axis, k_zero);
    double a[9], b[9];
    // -q is the same rotation: the same partial turn.
    double neg[4];
    // Taken literally, the negated quaternion turns the long way round, about 5.98 rad instead of
    // 0.3, and 0.4 of that would be 2.39 instead of 0.12. The sign must be settled before the
    // angle is divided.
    for (int i = 0; i < 4; ++i) neg[i] = -fit.view[0].rotation[i];
    fg_quat_partial(fit.view[0].rotation, 0.4, a);
    fg_quat_partial(neg, 0.4, b);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i], b[i], 1e-12) << i;
    // Too small a turn to have an axis: the identity.
    const double tiny[4] = {1.0, 1e-10, 0, 0};
    fg_quat_partial(tiny, 0.5, a);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(a[i], k_identity[i]) << i;
}

TEST(FgViewAffine, OutOfRangeViewsAnswerZero) {
    const double axis[3] = {1, 0, 0};
    FgFitResult fit = fit_with(0.1, axis, k_zero, 2);
    fit.view[1].ok = 0;  // the verdict is not checked
    float m[9], v[3];
    struct Case {
        const FgFitResult* fit;
        int view;
        int want;
    };
    // The fit has two views, so only 0 and 1 are valid. A null fit answers 0 as well and must be
    // tested before its view count is read.
    const Case cases[] = {{nullptr, 0, 0}, {&fit, -1, 0}, {&fit, 2, 0}, {&fit, 4, 0}, {&fit, 0, 1}, {&fit, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(fg_view_affine(c.fit, c.view, 0.5f, m, v), c.want) << c.view;
        EXPECT_EQ(fg_view_affine_older(c.fit, c.view, 0.5f, m, v), c.want) << c.view;
    }
}

}  // namespace
