// The XR entry points without an XR runtime behind the bridge, their guards
// while a transaction holds the backend and the overlay quad's projection.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "render/gl/gl_state.h"
#include "render/gl/xr/openxr_bridge.h"

namespace {

// Pins down what the XR calls answer when no runtime is present, then while g_pass_active is set,
// and last checks the arithmetic that places an overlay quad in an eye's view. The first two tests
// share process-wide state: the flag, and an input sequence counter that is expected to stand at 1
// after the first accepted call. The projection test only passes a surface, an eye and a viewer
// point to one function and reads back six vertices.
TEST(OpenXrMod, NoBridgeAnswers) {
    OpenXrHands hands{};
    hands.size = sizeof hands;
    OpenXrInputSnapshot input{};
    input.size = sizeof input;
    OpenXrSurface surface{};
    surface.size = sizeof surface;
    // Switching off succeeds without a runtime while switching on does not. Hands and input still
    // answer 1, so a caller must look at their contents to learn that nothing is connected.
    struct Case {
        const char* what;
        std::function<int64_t()> call;
        int64_t want;
    } cases[] = {
        {"enable(1)", [] { return psx_mod_openxr_enable(1); }, 0},
        {"enable(0)", [] { return psx_mod_openxr_enable(0); }, 1},
        {"quad", [] { return psx_mod_openxr_quad(); }, 0},
        {"surface", [&] { return psx_mod_openxr_surface(&surface); }, 0},
        {"native surface 1 m", [] { return psx_mod_openxr_native_surface(1.0, 1.0, 100.0); }, 0},
        {"native surface off", [] { return psx_mod_openxr_native_surface(0.0, 0.0, 0.0); }, 0},
        {"native surface NaN", [] { return psx_mod_openxr_native_surface(NAN, 1.0, 1.0); }, 0},
        {"begin", [] { return psx_mod_openxr_begin(320, 240, 1); }, 0},
        {"begin 1025 wide", [] { return psx_mod_openxr_begin(1025, 256, 1); }, 0},
        {"view", [] { return psx_mod_openxr_view(); }, 0},
        {"end", [] { return psx_mod_openxr_end(1); }, 0},
        {"hands", [&] { return psx_mod_openxr_hands(&hands); }, 1},
        {"input", [&] { return psx_mod_openxr_input(&input); }, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.want) << c.what;
    EXPECT_EQ(input.size, sizeof(OpenXrInputSnapshot));
    EXPECT_EQ(input.sequence, 1u) << "a new sequence number";
    input.size = 95;
    EXPECT_EQ(psx_mod_openxr_input(&input), 0) << "another size";
    // No hands were delivered, so the successful call reports the largest 32-bit age instead of a
    // small one.
    EXPECT_EQ(hands.age_ms, 0xFFFFFFFFu);
    EXPECT_EQ(openxr_copy_eye(0, 1, 16, 16), 0) << "no published pair";
}

// The first call is the telling one: enable(0) gives 1 when the flag is clear, so its 0 here comes
// from the flag alone.
TEST(OpenXrMod, NothingChangesWhileATransactionHoldsTheBackend) {
    g_pass_active = 1;
    OpenXrInputSnapshot input{};
    OpenXrSurface surface{};
    EXPECT_EQ(psx_mod_openxr_enable(0), 0);
    EXPECT_EQ(psx_mod_openxr_quad(), 0);
    EXPECT_EQ(psx_mod_openxr_surface(&surface), 0);
    EXPECT_EQ(psx_mod_openxr_input(&input), 0);
    EXPECT_EQ(input.size, 0u) << "untouched";
    EXPECT_EQ(psx_mod_openxr_begin(320, 240, 1), 0);
    // The flag is global and must be cleared by hand. The call after it shows that a refusal does
    // not last.
    g_pass_active = 0;
    EXPECT_EQ(psx_mod_openxr_enable(0), 1);
}

// An unturned eye at the origin, looking along negative z. The angles are radians in the order
// left, right, up, down; the default is 45 degrees, whose tangent is 1, so at depth 1 the view
// spans -1 to 1.
OpenXrEyeView eye_at_origin(float half_fov = 0.785398f) {
    OpenXrEyeView e{};
    e.orientation_xyzw[3] = 1.0f;
    e.fov_lrud[0] = -half_fov;
    e.fov_lrud[1] = half_fov;
    e.fov_lrud[2] = half_fov;
    e.fov_lrud[3] = -half_fov;
    return e;
}

// The position is the centre of the surface: a width of 0.5 at x = 0 runs from -0.25 to 0.25. The
// quaternion is the identity.
OpenXrSurface surface_at(float x, float y, float z, float w = 0.5f, float h = 0.5f) {
    OpenXrSurface s{};
    s.size = sizeof s;
    s.pixel_w = s.pixel_h = 1;
    s.position_m[0] = x;
    s.position_m[1] = y;
    s.position_m[2] = z;
    s.orientation_xyzw[3] = 1.0f;
    s.width_m = w;
    s.height_m = h;
    return s;
}

TEST(OpenXrMod, OverlayQuadProjection) {
    const OpenXrEyeView eye = eye_at_origin();
    const float mid[3] = {0, 0, 0};
    // Six vertices of six floats. The first four are a homogeneous position whose w is the depth
    // ahead of the eye, hence the divisions below; the last two place the corner on the surface.
    float v[6][6];
    OpenXrSurface s = surface_at(0, 0, -1);
    ASSERT_EQ(openxr_surface_quad(&s, &eye, mid, v), 1);
    // Corner (0, 0) at (-0.25, -0.25, -1): a quarter of the way to the edges.
    EXPECT_NEAR(v[0][0] / v[0][3], -0.25, 1e-5);
    EXPECT_NEAR(v[0][1] / v[0][3], -0.25, 1e-5);
    EXPECT_NEAR(v[0][3], 1.0, 1e-5);
    EXPECT_EQ(v[0][2], 0.0f);
    EXPECT_NEAR(v[2][0] / v[2][3], 0.25, 1e-5);
    EXPECT_EQ(v[5][4], 0.0f);
    EXPECT_EQ(v[5][5], 1.0f);

    // An asymmetric field: tan(left) lands on -1, tan(right) on +1.
    OpenXrEyeView skew = eye;
    // The tangents span 1.0, from -0.25 to 0.75, and the 1 m wide surface at depth 1 covers
    // exactly that. A formula that took the view as symmetric would miss both edges.
    skew.fov_lrud[0] = std::atan(-0.25f);
    skew.fov_lrud[1] = std::atan(0.75f);
    OpenXrSurface edge = surface_at(0.25f, 0, -1, 1.0f, 0.5f);  // x from -0.25 to 0.75
    ASSERT_EQ(openxr_surface_quad(&edge, &skew, mid, v), 1);
    EXPECT_NEAR(v[0][0] / v[0][3], -1.0, 1e-5);
    EXPECT_NEAR(v[1][0] / v[1][3], 1.0, 1e-5);

    // The second surface is only 1 mm across, so all its corners lie near depth 0.015 and the 2 cm
    // limit alone decides.
    struct Case {
        const char* what;
        OpenXrSurface s;
        OpenXrEyeView e;
        int want;
    } cases[] = {
        {"behind the eye", surface_at(0, 0, 1), eye, 0},
        {"closer than 2 cm", surface_at(0, 0, -0.015f, 0.001f, 0.001f), eye, 0},
        {"empty field of view", surface_at(0, 0, -1), eye_at_origin(0.0f), 0},
    };
    // The plane through the eye: turned a quarter about x, one corner at depth -0.01.
    OpenXrSurface through = surface_at(0, 0, -0.5f, 0.5f, 0.98f);
    // The sine and cosine of 45 degrees make a 90 degree turn, which lays the height along z. Half
    // of 0.98 is 0.49, so the nearest edge is 0.50 - 0.49 = 0.01 ahead, under the limit.
    through.orientation_xyzw[0] = std::sin(0.785398f);
    through.orientation_xyzw[3] = std::cos(0.785398f);
    EXPECT_EQ(openxr_surface_quad(&through, &eye, mid, v), 0) << "plane through the eye";
    through.height_m = 0.9f;
    EXPECT_EQ(openxr_surface_quad(&through, &eye, mid, v), 1) << "stops 6 cm short";
    for (const Case& c : cases) EXPECT_EQ(openxr_surface_quad(&c.s, &c.e, mid, v), c.want) << c.what;

    // Facing the viewer: the quad turns toward the point between the eyes.
    OpenXrSurface face = surface_at(1, 0, -1);
    // Seen from the origin the surface stands 45 degrees to the right. Turned to face it, the 0.5
    // m width puts the left edge at depth 1.177 and the right at 0.823, which is 0.354 apart.
    face.flags = OPENXR_SURFACE_FACE_VIEWER;
    ASSERT_EQ(openxr_surface_quad(&face, &eye, mid, v), 1);
    // Turned 45 degrees toward the eye: its left edge is farther away than its right.
    EXPECT_NEAR(v[0][3] - v[1][3], 0.5 * std::sqrt(0.5), 1e-5);
    face.flags = 0;
    ASSERT_EQ(openxr_surface_quad(&face, &eye, mid, v), 1);
    EXPECT_NEAR(v[0][3], v[1][3], 1e-6) << "unturned, both at depth 1";
    face.flags = OPENXR_SURFACE_FACE_VIEWER;
    // Only the viewer point moves, to 1 cm in front of the surface. The eye is still about 1.4 m
    // away, so the refusal comes from the facing step.
    const float near_mid[3] = {1.0f, 0.0f, -0.99f};
    EXPECT_EQ(openxr_surface_quad(&face, &eye, near_mid, v), 0) << "closer than 2 cm to the viewer";
}

}  // namespace
