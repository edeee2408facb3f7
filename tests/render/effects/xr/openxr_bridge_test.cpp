// The XR bridge without an XR runtime: its fixed answers, the size-checked
// copies, surface validation and keeping, and the pose maths.
#include "render/effects/xr/openxr_bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/core/cpu/gte_precision.h"

namespace {

// The bridge calls take no handle, so their state belongs to the whole process. The null stage can
// be seen only before the first psx_openxr_enable call, so a test that enables the bridge must not
// run ahead of this one.
TEST(OpenXrBridge, EnablingIsRefusedAndBothAnswersSayNotCompiled) {
    PSXOpenXRStats st;
    psx_openxr_stats(&st);
    EXPECT_EQ(st.stage, nullptr) << "off until enabling is asked for";
    for (int on : {0, 1}) {
        // Asking for off succeeds with 1 and asking for on is refused with 0. Either request fills
        // in the stage text, so the stage is no longer null after the first pass of the loop.
        EXPECT_EQ(psx_openxr_enable(on), on ? 0 : 1);
        psx_openxr_stats(&st);
        ASSERT_NE(st.stage, nullptr);
        EXPECT_STREQ(st.stage, "not_compiled");
        EXPECT_EQ(st.compiled + st.enabled + st.running + st.frame_open, 0u);
    }
    EXPECT_EQ(psx_openxr_session_active(), 0);
    // Nothing is checked afterwards: the call passes by returning at all with nowhere to write.
    psx_openxr_stats(nullptr);
}

// It sits outside the test because the lambda handed to psx_openxr_end captures nothing and can
// reach only variables with static storage.
int s_copies = 0;

TEST(OpenXrBridge, FrameOperationsAnswerNothing) {
    EXPECT_EQ(psx_openxr_view(), 0);
    EXPECT_EQ(psx_openxr_begin(320, 240, 5), 0);
    EXPECT_EQ(psx_openxr_quad(), 0);
    EXPECT_EQ(psx_openxr_end(1, [](int, uint32_t, int, int) { return ++s_copies; }), 0);
    EXPECT_EQ(s_copies, 0) << "no frame, no eye copy";
    // The two metadata calls have no answer to compare; they are made to show that they can be
    // called while no frame is open.
    psx_openxr_pair_metadata(1, 2);
    psx_openxr_native_metadata(3);
    struct Gate {
        int a, b, c, d, want;
    } gates[] = {{1, 1, 1, 1, 1}, {0, 1, 1, 1, 0}, {1, 1, 1, 0, 0}, {2, -1, 3, 4, 1}};
    // The gate answers 1 when all four arguments are nonzero, and the value itself does not
    // matter: {2, -1, 3, 4} opens it just as {1, 1, 1, 1} does, while a zero in the first or last
    // place closes it.
    for (const Gate& g : gates) EXPECT_EQ(psx_openxr_interp_gate(g.a, g.b, g.c, g.d), g.want);
}

TEST(OpenXrBridge, InputAndHandsAreSizeChecked) {
    PSXOpenXRInput before;
    // Both sequence numbers carry on from whatever earlier tests left, so the checks below compare
    // against values taken here and not against fixed numbers.
    psx_openxr_input_snapshot(&before);
    PSXOpenXRHands hands{};
    // The caller states the struct size before the call. 240 is accepted here and 239 is refused
    // near the end of the test.
    hands.size = 240;
    ASSERT_EQ(psx_openxr_hands(&hands), 1);
    const uint64_t hands_before = hands.sequence;

    PSXOpenXRInput in;
    // A recognisable fill makes a stray write visible: after a refused call the sequence must
    // still read as eight 0x5A bytes.
    std::memset(&in, 0x5A, sizeof in);
    // One byte short of the 96 accepted below, so the call must refuse before it touches the
    // output or moves either sequence.
    in.size = 95;
    EXPECT_EQ(psx_openxr_input(&in), 0);
    EXPECT_EQ(in.size, 95u);
    EXPECT_EQ(in.sequence, 0x5A5A5A5A5A5A5A5Aull) << "nothing written";
    PSXOpenXRInput after;
    psx_openxr_input_snapshot(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof after), 0) << "nothing changed";
    ASSERT_EQ(psx_openxr_hands(&hands), 1);
    EXPECT_EQ(hands.sequence, hands_before);
    EXPECT_EQ(psx_openxr_input(nullptr), 0);

    in.size = 96;
    EXPECT_EQ(psx_openxr_input(&in), 1);
    // The step is exactly one, which also proves that the refused short and null calls before it
    // were not counted.
    EXPECT_EQ(in.sequence, before.sequence + 1);
    EXPECT_EQ(in.focused + in.active[0] + in.buttons[1], 0u) << "an empty state";
    ASSERT_EQ(psx_openxr_hands(&hands), 1);
    EXPECT_EQ(hands.sequence, hands_before + 1) << "input clears the hand record too";
    // A cleared hand record reports the largest 32-bit age and not 0, so a reader comparing ages
    // cannot take it for a fresh one.
    EXPECT_EQ(hands.age_ms, 0xFFFFFFFFu);

    // Recentering and shutdown each move the hand sequence by one and return it. If it stood at 7
    // at the start, the accepted input makes it 8, recentering 9 and shutdown 10.
    EXPECT_EQ(psx_openxr_recenter(), hands_before + 2);
    EXPECT_EQ(psx_openxr_shutdown(), hands_before + 3);
    hands.size = 239;
    EXPECT_EQ(psx_openxr_hands(&hands), 0);
    EXPECT_EQ(psx_openxr_hands(nullptr), 0);
    // The size is stated again before the struct is reused, because the check applies to every
    // input call.
    in.size = 96;
    ASSERT_EQ(psx_openxr_input(&in), 1);
    // Two inputs were accepted in this test, hence two steps; recentering and shutdown add nothing
    // to this count, unlike the hand sequence.
    EXPECT_EQ(in.sequence, before.sequence + 2) << "the input sequence goes on across a shutdown";
}

// Room for 2 x 3 pixels of 4 bytes, 24 in all. The buffer is shared between tests, so one that
// changes a byte has to put 0x7F back.
std::vector<uint8_t> s_pixels(2 * 3 * 4, 0x7F);

// Builds a surface that passes validation, so that a case can spoil one field and know that field
// caused the refusal. The pixels pointer refers to s_pixels and is not owned by the surface.
PSXOpenXRSurface good_surface() {
    PSXOpenXRSurface s{};
    s.size = 64;
    s.index = 1;
    s.pixel_w = 2;
    s.pixel_h = 3;
    s.position_m[2] = -1.0f;
    s.orientation_xyzw[3] = 1.0f;
    s.width_m = 0.5f;
    s.height_m = 0.5f;
    s.pixels = s_pixels.data();
    return s;
}

// Most limits are probed from one or both sides: a squared quaternion length of 1.009 passes and
// 1.011 does not, 100 m passes and -100.5 m does not, so distance is judged by magnitude. The case
// 1024 rows high still points at the 24-byte buffer, so validation has to judge the fields alone
// and must not read pixels.
TEST(OpenXrBridge, SurfaceValidation) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because none of the lambdas in the table captures
        // anything.
        void (*spoil)(PSXOpenXRSurface*);
        int want;
    } cases[] = {
        {"as made", [](PSXOpenXRSurface*) {}, 1},
        {"quaternion length squared 1.009", [](PSXOpenXRSurface* s) { s->orientation_xyzw[3] = std::sqrt(1.009f); }, 1},
        {"quaternion length squared 1.011", [](PSXOpenXRSurface* s) { s->orientation_xyzw[3] = std::sqrt(1.011f); }, 0},
        {"quaternion NaN", [](PSXOpenXRSurface* s) { s->orientation_xyzw[0] = NAN; }, 0},
        {"size 63", [](PSXOpenXRSurface* s) { s->size = 63; }, 0},
        {"eye 2", [](PSXOpenXRSurface* s) { s->index = 2; }, 0},
        {"no pixels", [](PSXOpenXRSurface* s) { s->pixels = nullptr; }, 0},
        {"width 0", [](PSXOpenXRSurface* s) { s->pixel_w = 0; }, 0},
        {"height 1025", [](PSXOpenXRSurface* s) { s->pixel_h = 1025; }, 0},
        {"height 1024", [](PSXOpenXRSurface* s) { s->pixel_h = 1024; }, 1},
        {"format 1", [](PSXOpenXRSurface* s) { s->flags = 1; }, 1},
        {"format 2", [](PSXOpenXRSurface* s) { s->flags = 2; }, 0},
        {"100 m away", [](PSXOpenXRSurface* s) { s->position_m[0] = 100.0f; }, 1},
        {"100.5 m away", [](PSXOpenXRSurface* s) { s->position_m[0] = -100.5f; }, 0},
        {"position infinite", [](PSXOpenXRSurface* s) { s->position_m[1] = INFINITY; }, 0},
        {"0.9 mm wide", [](PSXOpenXRSurface* s) { s->width_m = 0.0009f; }, 0},
        {"2.1 m high", [](PSXOpenXRSurface* s) { s->height_m = 2.1f; }, 0},
    };
    for (const Case& c : cases) {
        PSXOpenXRSurface s = good_surface();
        c.spoil(&s);
        EXPECT_EQ(psx_openxr_surface_valid(&s), c.want) << c.what;
    }
    EXPECT_EQ(psx_openxr_surface_valid(nullptr), 0);
}

TEST(OpenXrBridge, SurfacesAreKeptOnlyWhileTrackingWithAFrameOpen) {
    PSXOpenXRSurface s = good_surface(), out{};
    EXPECT_EQ(psx_openxr_surface(&s), 0) << "no session";
    EXPECT_EQ(psx_openxr_surface_get(1, &out), 0);

    PSXOpenXRStats st{};
    st.tracking = 1;
    st.frame_open = 1;
    // Replaces the bridge's stats, which is how the test gets tracking and an open frame with no
    // XR session behind them.
    psx_openxr_set_stats_for_test(&st);
    EXPECT_EQ(psx_openxr_surface(&s), 1);
    s_pixels[0] = 1;  // the bridge holds its own copy
    ASSERT_EQ(psx_openxr_surface_get(1, &out), 1);
    EXPECT_NE(out.pixels, s_pixels.data());
    // The source byte was changed to 1 after the surface was handed over, so reading 0x7F shows
    // that the copy was made during the call.
    EXPECT_EQ(out.pixels[0], 0x7F);
    EXPECT_EQ(out.pixel_h, 3u);
    EXPECT_EQ(psx_openxr_surface_get(0, &out), 0) << "the other eye holds nothing";
    EXPECT_EQ(psx_openxr_surface_get(2, &out), 0);
    psx_openxr_stats(&st);
    // The stats put in above had a zero upload counter, so the one surface kept since then makes
    // it 1.
    EXPECT_EQ(st.surface_uploads, 1u);

    PSXOpenXRSurface bad = s;
    bad.size = 0;
    // A refused surface does not displace the one already kept for that eye, which is still
    // returned further down.
    EXPECT_EQ(psx_openxr_surface(&bad), 0);
    st.frame_open = 0;
    psx_openxr_set_stats_for_test(&st);
    EXPECT_EQ(psx_openxr_surface_get(1, &out), 0) << "only while a frame is open";
    st.frame_open = 1;
    psx_openxr_set_stats_for_test(&st);
    // Closing the frame only hides the surface. Opening it again brings the same one back without
    // another upload.
    EXPECT_EQ(psx_openxr_surface_get(1, &out), 1);
    psx_openxr_enable(0);
    // Tracking and the open frame are put back after the enable call, so the refusal that follows
    // can come only from the surface having been released.
    psx_openxr_set_stats_for_test(&st);
    EXPECT_EQ(psx_openxr_surface_get(1, &out), 0) << "enabling releases the surfaces";
    s_pixels[0] = 0x7F;
}

// The order is x, y, z, w with the real part last, so this is no rotation.
const float k_identity_q[4] = {0, 0, 0, 1};
const float k_origin[3] = {0, 0, 0};
const float k_fov[4] = {-0.5f, 0.5f, 0.5f, -0.5f};

TEST(OpenXrBridge, IdentityPoseGivesTheIdentityRenderPose) {
    GteRenderPose pose;
    ASSERT_EQ(vr_pose_to_view(k_identity_q, k_origin, k_identity_q, k_origin, k_fov, 1000.0, 320, 240, &pose), 1);
    static_assert(sizeof(GteRenderPose) == 176);
    // The enabled field carries the size of the struct, not 1, so changing the layout of
    // GteRenderPose means changing this number and the assertion above it.
    EXPECT_EQ(pose.enabled, 176);
    // Rotation entries are fixed point with 4096 standing for 1.0.
    const int32_t want[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(pose.m[i], want[i]) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pose.view[i], 0) << i;
    EXPECT_EQ(pose.projective, 1);
    EXPECT_EQ(pose.reference_h, 0);
    EXPECT_EQ(pose.matrix_mode, 1);
    // The screen size is divided by the spread of the two tangents: 320 / (2 x 0.5463) is about
    // 292.88 across and 240 / (2 x 0.5463) about 219.66 down. The pose stores them times 65536. As
    // the view is symmetric, the offsets come out as 160 - 160 and 120 - 120, about zero.
    const double sx = 320 / (2 * std::tan(0.5)), sy = 240 / (2 * std::tan(0.5));
    EXPECT_EQ(pose.x_scale, int32_t(std::lround(sx * 65536)));
    EXPECT_EQ(pose.y_scale, int32_t(std::lround(sy * 65536)));
    EXPECT_EQ(pose.x_offset, int32_t(std::lround((std::tan(0.5) * sx - 160) * 65536)));
    EXPECT_EQ(pose.y_offset, int32_t(std::lround((std::tan(0.5) * sy - 120) * 65536)));
    EXPECT_EQ(pose.camera[0], 1.0);
    EXPECT_EQ(pose.camera[4], 1.0);
}

TEST(OpenXrBridge, PosesTurnIntoTheGteAxes) {
    // The eye 0.1 m right of and 0.2 m above the reference, turned 90 degrees about +y.
    const float eye_pos[3] = {0.1f, 0.2f, 0.0f};
    // A quaternion holds the sine and cosine of half the angle; for 90 degrees both are the square
    // root of one half.
    const float s = std::sqrt(0.5f), yaw_q[4] = {0, s, 0, s};
    GteRenderPose pose;
    ASSERT_EQ(vr_pose_to_view(k_identity_q, k_origin, yaw_q, eye_pos, k_fov, 1000.0, 320, 240, &pose), 1);
    // Positions are scaled by 1000 units a metre, so 0.1 m becomes 100 and 0.2 m becomes 200
    // before the y sign is turned.
    EXPECT_EQ(pose.view[0], 100);
    EXPECT_EQ(pose.view[1], -200) << "y is reversed";
    EXPECT_NEAR(pose.translation[0], 100.0, 1e-3) << "unrounded";
    // The yaw has m02 = 1 and m20 = -1; S R S reverses both (one of row and column is y or z).
    EXPECT_EQ(pose.m[2], -4096);
    EXPECT_EQ(pose.m[6], 4096);
    // The middle entry keeps its sign because its row and its column are both y, so the two
    // reversals cancel.
    EXPECT_EQ(pose.m[4], 4096);

    double m[9], t[3];
    ASSERT_EQ(vr_pose_to_transform(k_identity_q, k_origin, k_identity_q, eye_pos, 1000.0, m, t), 1);
    // The transform carries points into the eye's space, so its translation is opposite to the eye
    // position in the view above: 100 and -200 become -100 and 200. Its matrix uses plain 1.0 in
    // place of 4096.
    EXPECT_NEAR(t[0], -100.0, 1e-3);
    EXPECT_NEAR(t[1], 200.0, 1e-3);
    EXPECT_EQ(m[0], 1.0);
    EXPECT_EQ(m[8], 1.0);
}

TEST(OpenXrBridge, PoseMathsRefusesBadInputWithoutWriting) {
    // The limit applies to tangents, not angles: 2 x tan(0.0249) is about 0.0498 and refused, 2 x
    // tan(0.0256) is about 0.0512 and accepted.
    const float tiny_fov[4] = {-0.0249f, 0.0249f, 0.5f, -0.5f};   // tangent difference under 0.05
    const float ok_fov[4] = {-0.0256f, 0.0256f, 0.5f, -0.5f};     // just over
    const float wide_fov[4] = {-1.56f, 0.5f, 0.5f, -0.5f};
    const float nan_fov[4] = {NAN, 0.5f, 0.5f, -0.5f};
    const float long_q[4] = {0, 0, 0, 1.3f}, short_q[4] = {0, 0, 0, 0.7f}, nan_q[4] = {NAN, 0, 0, 1};
    // At 1000 units a metre, 70 m is 70000 units, past the 65536 limit, although the position
    // itself is an ordinary finite number.
    const float far_pos[3] = {70.0f, 0, 0}, inf_pos[3] = {INFINITY, 0, 0};
    struct Case {
        const char* what;
        const float *ref_q, *eye_q, *eye_pos, *fov;
        double units;
        int w, h, want;
    } cases[] = {
        {"fine", k_identity_q, k_identity_q, k_origin, k_fov, 1000.0, 320, 240, 1},
        {"tangent difference under 0.05", k_identity_q, k_identity_q, k_origin, tiny_fov, 1000.0, 320, 240, 0},
        {"tangent difference just over 0.05", k_identity_q, k_identity_q, k_origin, ok_fov, 1000.0, 320, 240, 1},
        {"angle 1.56", k_identity_q, k_identity_q, k_origin, wide_fov, 1000.0, 320, 240, 0},
        {"angle NaN", k_identity_q, k_identity_q, k_origin, nan_fov, 1000.0, 320, 240, 0},
        {"quaternion length squared 1.69", long_q, k_identity_q, k_origin, k_fov, 1000.0, 320, 240, 0},
        {"quaternion length squared 0.49", k_identity_q, short_q, k_origin, k_fov, 1000.0, 320, 240, 0},
        {"quaternion NaN", k_identity_q, nan_q, k_origin, k_fov, 1000.0, 320, 240, 0},
        {"translation beyond 65536", k_identity_q, k_identity_q, far_pos, k_fov, 1000.0, 320, 240, 0},
        {"position infinite", k_identity_q, k_identity_q, inf_pos, k_fov, 1000.0, 320, 240, 0},
        {"units 0.5", k_identity_q, k_identity_q, k_origin, k_fov, 0.5, 320, 240, 0},
        {"units 65537", k_identity_q, k_identity_q, k_origin, k_fov, 65537.0, 320, 240, 0},
        {"width 1025", k_identity_q, k_identity_q, k_origin, k_fov, 1000.0, 1025, 240, 0},
        {"height 513", k_identity_q, k_identity_q, k_origin, k_fov, 1000.0, 320, 513, 0},
        {"height 512", k_identity_q, k_identity_q, k_origin, k_fov, 1000.0, 320, 512, 1},
    };
    for (const Case& c : cases) {
        GteRenderPose pose;
        // The fill makes an untouched output recognisable: a refused call must leave enabled at
        // 0xABABABAB.
        std::memset(&pose, 0xAB, sizeof pose);
        EXPECT_EQ(vr_pose_to_view(c.ref_q, k_origin, c.eye_q, c.eye_pos, c.fov, c.units, c.w, c.h, &pose), c.want)
            << c.what;
        if (!c.want) {
            EXPECT_EQ(pose.enabled, int32_t(0xABABABAB)) << c.what << ": written";
        }
        double m[9], t[3], untouched[9];
        std::memset(m, 0xAB, sizeof m);
        std::memcpy(untouched, m, sizeof m);
        // The transform takes no view angles and no screen size, so it may well succeed where
        // vr_pose_to_view refused. Its output is therefore compared only when the transform itself
        // answers 0.
        if (!vr_pose_to_transform(c.ref_q, k_origin, c.eye_q, c.eye_pos, c.units, m, t)) {
            EXPECT_EQ(std::memcmp(m, untouched, sizeof m), 0) << c.what << ": transform written";
        }
    }
    EXPECT_EQ(vr_pose_to_view(k_identity_q, k_origin, k_identity_q, k_origin, k_fov, 1000.0, 320, 240, nullptr), 0);
    double m[9];
    // One null output is enough for a refusal, even though the matrix pointer is good.
    EXPECT_EQ(vr_pose_to_transform(k_identity_q, k_origin, k_identity_q, k_origin, 1000.0, m, nullptr), 0);
}

}  // namespace
