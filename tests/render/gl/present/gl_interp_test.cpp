// Temporal blending in a real window (Xvfb, llvmpipe): the setter's rules,
// captured and blended frames read back from the window, the change-adaptive
// mix, hold mode, the flip-aware source and the GL state blended presents
// leave; the post-effect source notes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "frontend/present/present_cadence.h"
#include "frontend/present/present_shot.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_interp.h"
#include "render/gl/present/gl_postfx_notes.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/present/interp_diag.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"
#include "runtime/host/host_osd.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/png_stored_reader.h"

namespace {

// A clock of microsecond ticks that moves one tick per read and jumps on sleep.
uint64_t s_now = 1000000;
uint64_t s_slept_us = 0;
uint64_t fake_counter() { return ++s_now; }
uint64_t fake_frequency() { return 1000000; }
void fake_sleep(uint32_t us) {
    s_now += us;
    s_slept_us += us;
}

struct Rgb {
    int r, g, b;
};

std::string quiet_set(int enabled, double host, double target, double source, int mode, int* n = nullptr) {
    testing::internal::CaptureStdout();
    const int len = gl_renderer_set_interpolation(enabled, host, target, source, mode);
    if (n) *n = len;
    return testing::internal::GetCapturedStdout();
}

class GlInterpTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        gl_interp_power_on_reset();
        gl_interp_set_clock_for_test(fake_counter, fake_frequency, fake_sleep);
        host_osd_power_on_reset();
        g_present_cadence.host_refresh_hz = 0.0;
        g_gl_present.last_path = k_path_forgotten;
        g_force_present_remaining = 0;
        shot_ = 0;
    }
    void TearDown() override {
        gl_interp_power_on_reset();
        gl_interp_set_clock_for_test(nullptr, nullptr, nullptr);
        GlTest::TearDown();
    }
    bool bring_up(int w, int h) { return init_sized(w, h); }
    // Asks for a picture of the next swap; read() gives it back.
    std::string request() {
        const std::string path = std::string("gl_interp_") +
                                 testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                                 std::to_string(shot_++) + ".png";
        std::remove(path.c_str());
        EXPECT_EQ(present_shot_request(path.c_str()), 1);
        return path;
    }
    static Rgb pixel(const std::string& path, int x, int y) {
        kelvane_test::StoredPng png;
        EXPECT_EQ(kelvane_test::read_stored_png(path, &png), "") << path;
        if (png.width <= x || png.height <= y) return {-1, -1, -1};
        const uint8_t* p = &png.rgb[(size_t(y) * png.width + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
    static void expect_near(Rgb got, Rgb want, int tol, const char* what) {
        EXPECT_NEAR(got.r, want.r, tol) << what;
        EXPECT_NEAR(got.g, want.g, tol) << what;
        EXPECT_NEAR(got.b, want.b, tol) << what;
    }
    // An RGBA8 texture of w x h, left half `a`, right half `b`.
    static GLuint halves(int w, int h, Rgb a, Rgb b) {
        std::vector<uint8_t> px(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgb& c = x < w / 2 ? a : b;
                uint8_t* p = &px[(size_t(y) * w + x) * 4];
                p[0] = uint8_t(c.r);
                p[1] = uint8_t(c.g);
                p[2] = uint8_t(c.b);
                p[3] = 255;
            }
        GLuint t = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
        g_glBindTexture(GL_TEXTURE_2D, t);
        g_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        g_glBindTexture(GL_TEXTURE_2D, 0);
        return t;
    }
    int shot_ = 0;
};

TEST(GlInterpSetter, RatesDecideWhetherBlendingIsOnAndTheTargetIsNeverBelowTheSource) {
    struct Case {
        int enabled;
        double host, target, source;
        int mode;
        int on;
        double want_target, want_source;
        const char* line;
    } cases[] = {
        {1, 60, 0, 50, 0, 1, 60, 50,
         "kelvane: GL temporal frame blending enabled: 60.0 presents/s from 50.000 guest frames/s on the render "
         "thread (linear blend; no motion vectors)\n"},
        {1, 60, 0, 0.5, 0, 0, 0, 0, "kelvane: GL temporal frame blending disabled (host 60.0 Hz)\n"},
        {1, 60, 0, 1200, 0, 0, 0, 0, "kelvane: GL temporal frame blending disabled (host 60.0 Hz)\n"},
        {1, 60, 30, 50, 1, 1, 50, 50,
         "kelvane: GL temporal frame blending enabled: 50.0 presents/s from 50.000 guest frames/s on the render "
         "thread (change-adaptive blend; no motion vectors)\n"},
        {1, 144, 120, 59.94, 2, 1, 120, 59.94,
         "kelvane: GL temporal frame blending enabled: 120.0 presents/s from 59.940 guest frames/s on the render "
         "thread (hold, in-between frames from render passes; no motion vectors)\n"},
        {1, 0, 1001, 60, 0, 0, 0, 0, "kelvane: GL temporal frame blending disabled (host 0.0 Hz)\n"},
        {0, 60, 0, 50, 0, 0, 0, 0, "kelvane: GL temporal frame blending disabled (host 60.0 Hz)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        gl_interp_power_on_reset();
        int n = 0;
        const std::string out = quiet_set(c.enabled, c.host, c.target, c.source, c.mode, &n);
        EXPECT_EQ(out, c.line);
        EXPECT_EQ(size_t(n), out.size());
        EXPECT_EQ(gl_renderer_interpolation_enabled(), c.on);
        EXPECT_DOUBLE_EQ(g_gl_interp.target_hz, c.want_target);
        EXPECT_DOUBLE_EQ(g_gl_interp.source_hz, c.want_source);
        EXPECT_DOUBLE_EQ(g_gl_interp.host_hz, c.host);
    }
    // The mode alone: hold answers 1; anything but 1 and 2 is linear.
    const int modes[][3] = {{2, 1, 0}, {1, 0, 1}, {0, 0, 0}, {7, 0, 0}};
    for (const auto& m : modes) {
        EXPECT_EQ(gl_renderer_set_interpolation_blend(m[0]), m[1]);
        EXPECT_EQ(g_gl_interp.hold, m[1]);
        EXPECT_EQ(g_gl_interp.blend_mode, m[2]);
    }
    // Without a context blending never owns the cadence.
    EXPECT_EQ(gl_renderer_interpolation_owns_cadence(), 0);
    gl_interp_power_on_reset();
}

TEST(GlInterpSetter, SourceAndSuspensionResetBlendingOnlyWhenTheyChange) {
    gl_interp_power_on_reset();
    quiet_set(1, 60, 0, 30, 0);
    testing::internal::CaptureStdout();
    gl_renderer_set_interpolation_source(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kelvane: GL temporal blending follows guest frame flips (flip-aware source)\n");
    g_gl_interp.frames_held = 2;
    gl_renderer_set_interpolation_suspended(0);  // unchanged
    EXPECT_EQ(g_gl_interp.frames_held, 2);
    gl_renderer_set_interpolation_suspended(1);
    EXPECT_EQ(g_gl_interp.frames_held, 0);
    EXPECT_EQ(g_gl_interp.suspended, 1);
    g_gl_interp.frames_held = 2;
    testing::internal::CaptureStdout();
    gl_renderer_set_interpolation_source(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_gl_interp.frames_held, 0);
    int32_t flip = -1;
    gl_renderer_interpolation_source_diag(&flip, nullptr, nullptr, nullptr);
    EXPECT_EQ(flip, 0);
    uint32_t en = 0, su = 0;
    gl_renderer_interpolation_diag(&en, &su, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(en, 1u);
    EXPECT_EQ(su, 1u);
    gl_interp_power_on_reset();
}

// 30 guest frames a second on 60 presents: each guest frame shows a blend of
// the previous and the new picture, then the new picture itself.
TEST_F(GlInterpTest, ThirtyGuestFramesOnSixtyPresentsAlternateBlendedAndCaptured) {
    ASSERT_TRUE(bring_up(320, 240));
    quiet_set(1, 60, 60, 30, INTERP_MODE_LINEAR);
    const uint16_t colours[] = {0x001F, 0x7C00, 0x03E0};  // red, blue, green
    const Rgb full[] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}};  // as the plain present shows them
    std::vector<std::string> shots;
    const uint64_t swaps0 = g_gl_interp_stats.swaps;
    for (int f = 0; f < 3; ++f) {
        GL_BACKEND.fill_rect(0, 0, 320, 240, colours[f]);
        shots.push_back(request());
        shots.push_back(request());
        ASSERT_EQ(gl_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    }
    EXPECT_EQ(g_gl_interp_stats.captures, 3u);
    EXPECT_EQ(g_gl_interp_stats.swaps - swaps0, 6u);
    EXPECT_EQ(g_gl_present.last_path, k_path_vram);
    EXPECT_EQ(g_pres_ring[(g_pres_seq - 1) % k_pres_ring_entries].path, k_path_blended);
    EXPECT_GT(s_slept_us, 0u) << "deadlines are slept towards";
    for (int f = 0; f < 3; ++f) {
        const Rgb prev = full[f > 0 ? f - 1 : 0], cur = full[f];
        const Rgb mid = {(prev.r + cur.r) / 2, (prev.g + cur.g) / 2, (prev.b + cur.b) / 2};
        expect_near(pixel(shots[2 * f], 160, 120), mid, 2, "blended");
        expect_near(pixel(shots[2 * f + 1], 160, 120), cur, 1, "captured");
    }
    // What the presents leave behind is the renderer's reset state.
    GLint v = -1;
    g_glGetIntegerv(GL_CURRENT_PROGRAM, &v);
    EXPECT_EQ(v, 0);
    g_glGetIntegerv(GL_ACTIVE_TEXTURE, &v);
    EXPECT_EQ(v, GL_TEXTURE0);
    g_glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
    EXPECT_EQ(v, 0);
    g_glActiveTexture(GL_TEXTURE1);
    g_glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
    EXPECT_EQ(v, 0);
    g_glActiveTexture(GL_TEXTURE0);
    g_glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &v);
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(g_glIsEnabled(GL_BLEND));
    EXPECT_FALSE(g_glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlInterpTest, HoldModeShowsTheNewestCaptureAtEveryPresent) {
    ASSERT_TRUE(bring_up(320, 240));
    quiet_set(1, 60, 60, 30, INTERP_MODE_HOLD);
    GL_BACKEND.fill_rect(0, 0, 320, 240, 0x001F);
    ASSERT_EQ(gl_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    GL_BACKEND.fill_rect(0, 0, 320, 240, 0x7C00);
    const std::string a = request(), b = request();
    ASSERT_EQ(gl_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    expect_near(pixel(a, 100, 100), {0, 0, 255}, 1, "first in-between");
    expect_near(pixel(b, 100, 100), {0, 0, 255}, 1, "second in-between");
}

// Change-adaptive at 0.3: a pixel that changed a lot keeps the previous
// picture, one that changed little shows a 30 % mix. The textures hold
// surface colours (multiples of 8), shown as 8k + k / 4.
TEST_F(GlInterpTest, ChangeAdaptiveBlendKeepsStronglyChangedPixelsAndMixesTheRest) {
    ASSERT_TRUE(bring_up(320, 240));
    quiet_set(1, 60, 60, 30, INTERP_MODE_ADAPTIVE);
    const GLuint prev = halves(320, 240, {96, 96, 96}, {96, 96, 96});      // shown 99
    const GLuint cur = halves(320, 240, {200, 96, 96}, {112, 104, 96});  // 206 and 115, 107: 0.42 and 0.06 changes
    g_gl_interp.frames_held = 2;
    g_gl_interp.capture_w = 320;
    g_gl_interp.capture_h = 240;
    g_gl_interp.source_h = 240;
    g_gl_interp.force_4_3 = 1;
    const std::string path = request();
    ASSERT_EQ(interp_present_pair(prev, cur, 0.3f, INTERP_MODE_ADAPTIVE), 1);
    expect_near(pixel(path, 40, 120), {99, 99, 99}, 1, "strong change");
    expect_near(pixel(path, 280, 120), {104, 101, 99}, 1, "small change");
    // The same pair blended linearly mixes both halves.
    const std::string lin = request();
    ASSERT_EQ(interp_present_pair(prev, cur, 0.3f, INTERP_MODE_LINEAR), 1);
    expect_near(pixel(lin, 40, 120), {131, 99, 99}, 1, "linear");
    // Declines: suspended, or nothing captured.
    g_gl_interp.frames_held = 0;
    EXPECT_EQ(interp_present_pair(prev, cur, 0.3f, 0), 0);
    GLuint t[2] = {prev, cur};
    g_glDeleteTextures(2, t);
}

// A still picture blended shows the plain present's colours, channel for
// channel, for every 5-bit level: blended and real frames do not flicker.
TEST_F(GlInterpTest, BlendedStillPictureEqualsThePlainPresent) {
    ASSERT_TRUE(bring_up(320, 240));
    for (int x = 0; x < 32; ++x)
        for (int band = 0; band < 2; ++band) {
            const uint16_t k = uint16_t(x), m = uint16_t(31 - x);
            const uint16_t c = band ? uint16_t(m | k << 5 | ((k * 7) & 31) << 10) : uint16_t(k | m << 5 | k << 10);
            GL_BACKEND.fill_rect(x * 10, band * 120, 10, 120, c);
        }
    quiet_set(0, 60, 60, 30, INTERP_MODE_LINEAR);
    const std::string plain = request();
    ASSERT_EQ(gl_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    quiet_set(1, 60, 60, 30, INTERP_MODE_LINEAR);
    const uint64_t swaps0 = g_gl_interp_stats.swaps;
    std::vector<std::string> blended;
    for (int f = 0; f < 2; ++f) {
        blended.push_back(request());
        blended.push_back(request());
        ASSERT_EQ(gl_renderer_present_vram(0, 0, 320, 240, 0, 1), 1);
    }
    ASSERT_EQ(g_gl_interp_stats.swaps - swaps0, 4u);
    kelvane_test::StoredPng want;
    ASSERT_EQ(kelvane_test::read_stored_png(plain, &want), "");
    ASSERT_EQ(want.width, 320);
    EXPECT_EQ(int(want.rgb[(60 * 320 + 315) * 3 + 0]), 255) << "level 31 shows 255";
    for (const std::string& b : blended) {
        SCOPED_TRACE(b);
        kelvane_test::StoredPng got;
        ASSERT_EQ(kelvane_test::read_stored_png(b, &got), "");
        ASSERT_EQ(got.rgb.size(), want.rgb.size());
        int wrong = 0;
        for (size_t i = 0; i < got.rgb.size() && wrong < 8; ++i)
            if (got.rgb[i] != want.rgb[i]) {
                ADD_FAILURE() << "pixel " << i / 3 % 320 << ", " << i / 3 / 320 << " channel " << i % 3 << ": "
                              << int(got.rgb[i]) << " blended, " << int(want.rgb[i]) << " plain";
                ++wrong;
            }
        std::remove(b.c_str());
    }
    std::remove(plain.c_str());
}

// Under the flip-aware source a VBlank showing the same picture at the same
// origin is a duplicate; a moved origin or a dirty tile is a new frame.
TEST_F(GlInterpTest, FlipAwareSourceCountsDuplicatesAndTakesNewFrames) {
    ASSERT_TRUE(bring_up(320, 240));
    quiet_set(1, 60, 60, 30, INTERP_MODE_LINEAR);
    testing::internal::CaptureStdout();
    gl_renderer_set_interpolation_source(1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(interp_capture(g_gl_surfaces.target_fbo, 0, 0, 320, 240, 0, 1, 0, 0, 0, 0), 1);
    EXPECT_EQ(g_gl_interp_stats.captures, 1u);
    struct Case {
        int ox, oy, dirty;
        bool fresh;
    } cases[] = {{0, 0, 0, false}, {0, 0, 0, false}, {0, 240, 0, true}, {0, 240, 0, false}, {0, 240, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.oy) + " dirty " + std::to_string(c.dirty));
        const uint64_t cap = g_gl_interp_stats.captures, dup = g_gl_interp_stats.duplicates;
        EXPECT_EQ(interp_capture(g_gl_surfaces.target_fbo, 0, 0, 320, 240, 0, 1, 0, c.ox, c.oy, c.dirty), 1);
        EXPECT_EQ(g_gl_interp_stats.captures - cap, c.fresh ? 1u : 0u);
        EXPECT_EQ(g_gl_interp_stats.duplicates - dup, c.fresh ? 0u : 1u);
        EXPECT_EQ(g_gl_interp.frames_held, g_gl_interp_stats.captures >= 2 ? 2 : 1);
    }
    // The last flip came two VBlanks after the one before: the duplicate's
    // interval covers the second half.
    ASSERT_EQ(interp_capture(g_gl_surfaces.target_fbo, 0, 0, 320, 240, 0, 1, 0, 0, 240, 0), 1);
    EXPECT_DOUBLE_EQ(g_gl_interp.phase_lo, 0.5);
    EXPECT_DOUBLE_EQ(g_gl_interp.phase_hi, 1.0);
    // Refusals: no framebuffer, an empty rectangle, suspended.
    EXPECT_EQ(interp_capture(0, 0, 0, 320, 240, 0, 1, 0, 0, 0, 1), 0);
    EXPECT_EQ(interp_capture(g_gl_surfaces.target_fbo, 0, 0, 0, 240, 0, 1, 0, 0, 0, 1), 0);
    gl_renderer_set_interpolation_suspended(1);
    EXPECT_EQ(interp_capture(g_gl_surfaces.target_fbo, 0, 0, 320, 240, 0, 1, 0, 0, 0, 1), 0);
}

TEST_F(GlInterpTest, CapturesAlternateBetweenTwoTexturesAndANewSizeStartsAfresh) {
    ASSERT_TRUE(bring_up(320, 240));
    quiet_set(1, 60, 60, 30, INTERP_MODE_LINEAR);
    const int want[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}};  // newest, previous
    for (const auto& w : want) {
        ASSERT_EQ(interp_capture(g_gl_surfaces.target_fbo, 0, 0, 320, 240, 0, 1, 0, 0, 0, 1), 1);
        EXPECT_EQ(g_gl_interp.newest, w[0]);
        EXPECT_EQ(g_gl_interp.previous, w[1]);
    }
    ASSERT_EQ(interp_capture(g_gl_surfaces.target_fbo, 0, 0, 256, 240, 0, 1, 0, 0, 0, 1), 1);
    EXPECT_EQ(g_gl_interp.frames_held, 1);
    EXPECT_EQ(g_gl_interp.newest, 0);
    EXPECT_EQ(g_gl_interp.capture_w, 256);
    GLint w = 0;
    g_glBindTexture(GL_TEXTURE_2D, g_gl_surfaces.interp_frames[2]);
    g_glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    g_glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(w, 256) << "all three textures follow the capture size";
    // A CPU present resets blending.
    const std::vector<uint32_t> px(64 * 64, 0xFF00FF00u);
    gl_renderer_present(px.data(), 64, 64, 0, 1, 0);
    EXPECT_EQ(g_gl_interp.frames_held, 0);
    EXPECT_EQ(g_gl_interp.capture_path, -1);
}

// The notes say which surface and rectangle the present showed, in texels of
// its texture, only while a post-effect input wants them.
TEST_F(GlInterpTest, PostEffectNotesNameTheSourceSurfaceAndItsRectangle) {
    ASSERT_TRUE(bring_up(320, 240));
    postfx_note_source(g_gl_surfaces.target_fbo, g_gl_surfaces.target_tex, 1024, 512, 10, 20, 320, 240);
    EXPECT_EQ(g_mask_src_valid, 0) << "no input asks";
    g_pfx_depth_on = 1;
    postfx_note_source(g_gl_surfaces.target_fbo, g_gl_surfaces.target_tex, 1024, 512, 10, 20, 320, 240);
    ASSERT_EQ(g_mask_src_valid, 1);
    EXPECT_EQ(g_mask_src_rb, g_gl_surfaces.target_depth_stencil);
    EXPECT_EQ(g_mask_src_fbo, g_gl_surfaces.target_fbo);
    const int s = g_gl_scale.target_allocated;
    EXPECT_EQ(g_mask_src_tw, 1024 * s);
    EXPECT_EQ(g_mask_src_th, 512 * s);
    const int rect[4] = {10 * s, 20 * s, 330 * s, 260 * s};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_mask_src[i], rect[i]) << i;
    postfx_note_center(g_gl_surfaces.target_fbo, g_gl_surfaces.target_tex, 1024, 512, 40, 0, 320, 240, 40, 400);
    ASSERT_EQ(g_mask_ctr_valid, 1);
    EXPECT_FLOAT_EQ(g_mask_ctr_x0, 0.1f);
    EXPECT_FLOAT_EQ(g_mask_ctr_x1, 0.9f);
    // A framebuffer that is no presentation surface, or empty extents, leave both invalid.
    postfx_note_source(g_gl_surfaces.scratch_fbo ? g_gl_surfaces.scratch_fbo : 12345, g_gl_surfaces.target_tex, 1024,
                       512, 0, 0, 8, 8);
    EXPECT_EQ(g_mask_src_valid, 0);
    EXPECT_EQ(g_mask_ctr_valid, 0);
    postfx_note_source(g_gl_surfaces.target_fbo, g_gl_surfaces.target_tex, 0, 512, 0, 0, 8, 8);
    EXPECT_EQ(g_mask_src_valid, 0);
    g_pfx_depth_on = 0;
}

}  // namespace
