// Dynamic-resolution level steps on a real context: the picture after a step
// against the one before it, deferral during a render pass, live scale
// changes within the GPU's limits, and steps recorded for the render thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_surfaces.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_diag.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/scale/gl_dynres.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "runtime/host/env.h"
#include "tests/support/gl_fixture.h"

namespace {

// Texels of VRAM rectangle (x, y, w, h) at the current scale, row by row.
struct Texels {
    // Sizes count surface texels, not VRAM pixels: a 128 by 128 rectangle read at scale 4 gives w
    // = h = 512.
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    // Row-major lookup without a bounds check, so callers must stay inside w and h of the scale
    // this copy was read at.
    uint32_t at(int tx, int ty) const { return px[size_t(ty) * size_t(w) + size_t(tx)]; }
};

// The rectangle is given in VRAM pixels and multiplied by the scale in force at the call. The
// framebuffer is looked up at the call too, because a step may replace the surface, so a picture
// meant for comparison has to be read before the step. Queued draws must already be flushed.
Texels read_texels(int x, int y, int w, int h) {
    const int s = g_gl_scale.target;
    Texels t;
    t.w = w * s;
    t.h = h * s;
    t.px.resize(size_t(t.w) * size_t(t.h));
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, g_gl_surfaces.target_fbo);
    g_glReadPixels(x * s, y * s, t.w, t.h, GL_RGBA, GL_UNSIGNED_BYTE, t.px.data());
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return t;
}

// Shaded triangles give every high-resolution texel its own colour.
void draw_scene() {
    // Two triangles share the corner at 0,0 and the third lies in the corner at 960,448. Those are
    // the two rectangles the tests read back, one inside the final drawing area and one outside
    // it.
    GL_BACKEND.init(gpu_get_vram());
    GL_BACKEND.set_draw_area(0, 0, 1023, 511);
    GL_BACKEND.draw_gouraud_triangle(0, 0, 0x001F, 127, 3, 0x03E0, 5, 127, 0x7C00);
    GL_BACKEND.draw_gouraud_triangle(127, 0, 0x7FFF, 127, 127, 0x1234, 0, 120, 0x4321);
    GL_BACKEND.draw_gouraud_triangle(960, 448, 0x7C1F, 1023, 450, 0x03FF, 962, 511, 0x7FE0);
    // The drawing area is the kept rectangle; the far corner is rebuilt
    // from the 1x copy.
    GL_BACKEND.set_draw_area(0, 0, 127, 127);
    // Batched triangles have to reach the surface before glReadPixels looks at it.
    flush_batches(k_site_ensure_cpu);
}

// Dynamic resolution keeps its level, counters and pending step in globals, so the fixture resets
// them on both sides of a test and undoes what a test may leave set when an assertion returns
// early.
class GlDynres : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        gl_dynres_power_on_reset();
    }
    void TearDown() override {
        // The render thread has to end first, while the fixture's GL state still exists. The
        // environment reset comes last, after unsetenv, so that no budget set by one test reaches
        // the next.
        gl_renderer_render_thread_stop();
        gr_set_backend(0);
        g_pass_active = 0;
        unsetenv("PSX_GL_VRAM_BUDGET_MB");
        GlTest::TearDown();
        gl_dynres_power_on_reset();
        env_reset_for_test();
    }
    // The request goes in before init, which settles the scale. False covers both a missing
    // context and a scale clamped below the request; callers skip the test in either case.
    bool up_at(int scale) {
        gl_renderer_request_scale(scale);
        if (!init()) return false;
        return gl_renderer_out_scale() == scale;
    }
    // A second present of an unchanged picture is skipped; 1 when this one was drawn.
    static int drawn_present() {
        // The skip counter is sampled before the present and compared after it: an unchanged count
        // means the picture was really drawn.
        const uint64_t skips = g_gl_present.probe_skips;
        gl_renderer_present_vram(0, 0, 128, 128, 0, 0);
        return g_gl_present.probe_skips == skips ? 1 : 0;
    }
};

// Goes 4 to 2 to 4 and then through the edge levels in one session, so later counts and pictures
// build on earlier steps.
TEST_F(GlDynres, StepsKeepTheDisplayedPictureExactAndRedrawTheNextPresent) {
    if (!up_at(4)) GTEST_SKIP() << "no 4x surface here";
    EXPECT_EQ(gl_renderer_dynamic_resolution_ceiling(), 0) << "off until switched on";
    ASSERT_EQ(gl_renderer_set_dynamic_resolution(1), 4);
    EXPECT_EQ(gl_renderer_dynamic_resolution_ceiling(), 4);
    draw_scene();
    // Both copies are taken at 4x before the step, as the full-detail picture is gone afterwards.
    const Texels kept4 = read_texels(0, 0, 128, 128);
    const Texels far4 = read_texels(960, 448, 64, 64);
    EXPECT_EQ(drawn_present(), 1);
    EXPECT_EQ(drawn_present(), 0) << "nothing changed";

    // 4 -> 2: the kept rectangle takes every second texel, the rest the
    // top-left texel of each 4x4 block.
    ASSERT_EQ(gl_renderer_step_internal_scale_now(2), 1);
    EXPECT_EQ(g_gl_scale.target, 2);
    EXPECT_EQ(g_gl_scale.output, 2);
    EXPECT_EQ(g_gl_scale.target_allocated, 2);
    const Texels kept2 = read_texels(0, 0, 128, 128);
    const Texels far2 = read_texels(960, 448, 64, 64);
    int bad = 0;
    // Texel (5, 3) at 2x must equal texel (10, 6) of the 4x copy. The comparison is exact, so any
    // filtering in the copy would show up as a mismatch.
    for (int ty = 0; ty < kept2.h; ++ty)
        for (int tx = 0; tx < kept2.w; ++tx) bad += kept2.at(tx, ty) != kept4.at(2 * tx, 2 * ty);
    EXPECT_EQ(bad, 0) << "kept rectangle after 4->2";
    bad = 0;
    // The integer division finds the VRAM pixel first: texel (5, 3) belongs to pixel (2, 1) and so
    // must equal 4x texel (8, 4). The four 2x texels of one pixel therefore share a single colour.
    for (int ty = 0; ty < far2.h; ++ty)
        for (int tx = 0; tx < far2.w; ++tx) bad += far2.at(tx, ty) != far4.at(4 * (tx / 2), 4 * (ty / 2));
    EXPECT_EQ(bad, 0) << "reseeded area after 4->2";
    EXPECT_EQ(drawn_present(), 1) << "the step marks every present dirty";

    GlDynresStats st{};
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.level, 2);
    EXPECT_EQ(st.ceiling, 4);
    EXPECT_EQ(st.steps, 1u);
    EXPECT_EQ(st.last_from, 4u);
    EXPECT_EQ(st.last_to, 2);
    EXPECT_GE(st.rects, 1);
    EXPECT_EQ(st.hr_reallocs, 1u);
    EXPECT_GT(st.last_ms, 0.0);

    // 2 -> 4: each texel doubled.
    ASSERT_EQ(gl_renderer_step_internal_scale_now(4), 1);
    const Texels kept4b = read_texels(0, 0, 128, 128);
    const Texels far4b = read_texels(960, 448, 64, 64);
    bad = 0;
    // Detail lost on the way down does not come back: 4x texels (4, 2) to (5, 3) must all equal 2x
    // texel (2, 1).
    for (int ty = 0; ty < kept4b.h; ++ty)
        for (int tx = 0; tx < kept4b.w; ++tx) bad += kept4b.at(tx, ty) != kept2.at(tx / 2, ty / 2);
    EXPECT_EQ(bad, 0) << "kept rectangle after 2->4";
    bad = 0;
    // Texel (7, 5) belongs to VRAM pixel (1, 1), so it must match 2x texel (2, 2), the top-left
    // one of that pixel.
    for (int ty = 0; ty < far4b.h; ++ty)
        for (int tx = 0; tx < far4b.w; ++tx) bad += far4b.at(tx, ty) != far2.at(2 * (tx / 4), 2 * (ty / 4));
    EXPECT_EQ(bad, 0) << "reseeded area after 2->4";
    EXPECT_EQ(drawn_present(), 1);

    // Edge levels: clamped to 1..ceiling; the current level is a no-op.
    struct Case {
        // The rows run in order from level 4, each starting where the last one ended. Only 0 to 1
        // and the closing 3 change the level; 4, 9 and -3 land on the level already in force.
        int ask, want;
    } cases[] = {{4, 4}, {9, 4}, {0, 1}, {-3, 1}, {3, 3}};
    for (const Case& c : cases) {
        gl_renderer_dynres_stats(&st);
        const uint64_t steps = st.steps;
        const int before = g_gl_scale.target;
        EXPECT_EQ(gl_renderer_step_internal_scale_now(c.ask), 1) << c.ask;
        EXPECT_EQ(g_gl_scale.target, c.want) << c.ask;
        gl_renderer_dynres_stats(&st);
        // A no-op still returns 1, so the step counter is what tells a real change from a request
        // for the current level.
        EXPECT_EQ(st.steps, steps + (c.want != before ? 1u : 0u)) << c.ask;
    }
}

TEST_F(GlDynres, StepDuringARenderPassWaitsForTheNextPresent) {
    if (!up_at(4)) GTEST_SKIP() << "no 4x surface here";
    ASSERT_EQ(gl_renderer_set_dynamic_resolution(1), 4);
    draw_scene();
    // Setting the flag by hand imitates an open render pass. The step then returns 0, leaves the
    // scale at 4 and keeps the wanted level as pending, where 0 stands for nothing waiting.
    g_pass_active = 1;
    EXPECT_EQ(gl_renderer_step_internal_scale_now(2), 0);
    GlDynresStats st{};
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.deferred, 1u);
    EXPECT_EQ(st.pending, 2);
    EXPECT_EQ(g_gl_scale.target, 4);
    g_pass_active = 0;
    // The present carries out the waiting step, which is counted once, as a step made directly
    // would be.
    gl_renderer_present_vram(0, 0, 128, 128, 0, 0);
    EXPECT_EQ(g_gl_scale.target, 2);
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.pending, 0);
    EXPECT_EQ(st.steps, 1u);
    // Switching off makes the ceiling pending; the next present restores it.
    gl_renderer_set_dynamic_resolution(0);
    gl_renderer_present_vram(0, 0, 128, 128, 0, 0);
    EXPECT_EQ(g_gl_scale.target, 4);
}

// The first half checks the pure calculation, the second the same limits through a live context.
TEST_F(GlDynres, LiveScaleFitsTheGpuLimitAndBudget) {
    struct Case {
        int scale, limit;
        uint64_t budget_mib;
        int want;
    } cases[] = {
        {16, 8192, 0, 8}, {16, 0, 64, 4}, {16, 8192, 64, 4}, {8, 16384, 2048, 8}, {40, 0, 0, 32},
        {1, 8192, 64, 1}, {0, 0, 0, 1},   {-4, 0, 0, 1},     {3, 1024, 0, 1},     {2, 2048, 0, 2},
    };
    // A limit or budget of 0 means none, and the result stays within 1 to 32. VRAM is 1024 wide,
    // so a limit of 8192 allows 8192 / 1024 = 8. The budget rows agree with a cost of 4 MiB times
    // the scale squared: 64 MiB allows 4. The shift by 20 turns MiB into bytes.
    for (const Case& c : cases)
        EXPECT_EQ(dyn_live_scale(c.scale, c.limit, c.budget_mib << 20), c.want)
            << c.scale << " " << c.limit << " " << c.budget_mib;

    setenv("PSX_GL_VRAM_BUDGET_MB", "64", 1);
    // Must follow setenv and precede init, so that the renderer reads the new budget and not an
    // earlier value.
    env_reset_for_test();
    if (!up_at(1)) GTEST_SKIP() << "no context";
    draw_scene();
    EXPECT_EQ(gl_renderer_set_internal_scale_live(16), 4);
    EXPECT_EQ(g_gl_scale.target, 4);
    EXPECT_EQ(gl_renderer_dynamic_resolution_ceiling(), 0) << "a live change is not dynamic resolution";
    g_pass_active = 1;
    // During a pass the live change returns 0; the same call returns the scale reached once the
    // flag is cleared, with no present in between.
    EXPECT_EQ(gl_renderer_set_internal_scale_live(2), 0);
    g_pass_active = 0;
    EXPECT_EQ(gl_renderer_set_internal_scale_live(2), 2);
    EXPECT_EQ(g_gl_scale.target, 2);
}

// Here a return of 1 means the step was recorded, not yet carried out, so the surface is only
// checked after the thread has stopped.
TEST_F(GlDynres, StepRecordedForTheRenderThreadReachesItsExecutor) {
    if (!up_at(4)) GTEST_SKIP() << "no 4x surface here";
    ASSERT_EQ(gl_renderer_set_dynamic_resolution(1), 4);
    draw_scene();
    // Read while this thread still owns the context, before the render thread takes it over.
    const Texels kept4 = read_texels(0, 0, 128, 128);
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_register_backend();
    // Keeps whatever the backend switch prints out of the test's own output.
    testing::internal::CaptureStdout();
    gr_set_backend(1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    EXPECT_EQ(gl_renderer_step_internal_scale_now(2), 1) << "recorded";
    GlDynresStats st{};
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.level, 2) << "the level last recorded";
    EXPECT_EQ(st.pending, 0);
    EXPECT_EQ(gl_renderer_step_internal_scale_now(2), 1) << "already recorded";
    // The boundary closes the recorded frame and the stop waits for the thread to finish, after
    // which this thread can again read the scale and the texels through GL.
    gl_renderer_render_thread_frame_boundary();
    gl_renderer_render_thread_stop();
    EXPECT_EQ(g_gl_scale.target, 2);
    gl_renderer_dynres_stats(&st);
    // The repeated request must not have added a second step.
    EXPECT_EQ(st.steps, 1u);
    const Texels kept2 = read_texels(0, 0, 128, 128);
    int bad = 0;
    for (int ty = 0; ty < kept2.h; ++ty)
        for (int tx = 0; tx < kept2.w; ++tx) bad += kept2.at(tx, ty) != kept4.at(2 * tx, 2 * ty);
    EXPECT_EQ(bad, 0);
}

TEST_F(GlDynres, WideSurfaceIsRedrawnAtTheNewScale) {
    if (!up_at(4)) GTEST_SKIP() << "no 4x surface here";
    ASSERT_EQ(gl_renderer_set_dynamic_resolution(1), 4);
    draw_scene();
    glb_wide_configure(424, 52);
    // Selecting the target is what the next checks rely on: it gives slot 0 a framebuffer, makes
    // it current and notes the scale it was built at.
    glb_wide_set_target(0);
    ASSERT_NE(g_wide_cur, 0u);
    ASSERT_EQ(g_gl_present_surfaces.wide_fbo[0], g_wide_cur);
    ASSERT_EQ(g_gl_present_surfaces.wide_as[0], 4);
    // A pattern in the left margin of the wide surface, all 512 lines.
    const int mw = 52 * 4, mh = 512 * 4;
    std::vector<uint32_t> pat(size_t(mw) * mh);
    // Unsigned multiplication wraps and spreads the bits, so neighbouring texels differ and a copy
    // that is off by one is caught. Alpha is fixed at 255.
    for (int y = 0; y < mh; ++y)
        for (int x = 0; x < mw; ++x) pat[size_t(y) * mw + x] = 0xFF000000u | uint32_t(x * 2654435761u ^ y * 40503u);
    g_glBindTexture(GL_TEXTURE_2D, g_gl_present_surfaces.wide_tex[0]);
    g_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mw, mh, GL_RGBA, GL_UNSIGNED_BYTE, pat.data());
    g_glBindTexture(GL_TEXTURE_2D, 0);
    const GLuint before = g_gl_present_surfaces.wide_fbo[0];

    ASSERT_EQ(gl_renderer_step_internal_scale_now(2), 1);
    EXPECT_NE(g_gl_present_surfaces.wide_fbo[0], before) << "a new surface at the new scale";
    EXPECT_EQ(g_gl_present_surfaces.wide_as[0], 2);
    EXPECT_EQ(g_wide_cur, g_gl_present_surfaces.wide_fbo[0]) << "the current target follows";
    std::vector<uint32_t> got(size_t(52 * 2) * 512 * 2);
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, g_gl_present_surfaces.wide_fbo[0]);
    g_glReadPixels(0, 0, 52 * 2, 512 * 2, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    g_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    int bad = 0;
    // Margin texel (5, 3) at 2x must equal pattern texel (10, 6). The new margin is 52 * 2 = 104
    // texels wide and 512 * 2 = 1024 high.
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 104; ++x) bad += got[size_t(y) * 104 + x] != pat[size_t(2 * y) * mw + 2 * x];
    EXPECT_EQ(bad, 0) << "the margin at every second texel";
    GlDynresStats st{};
    gl_renderer_dynres_stats(&st);
    EXPECT_EQ(st.wide_reallocs, 1u);
    glb_wide_configure(0, 0);
}

// The software mirror keeps the scale the program booted with; after a live
// drop the high-resolution display is read at the scale in force, and a
// buffer too small for the picture is refused instead of overrun.
TEST_F(GlDynres, HiresDisplayFollowsALiveDropAndRefusesASmallBuffer) {
    sw_renderer_set_scale(4);
    // Declared right after the scale is set, so the destructor puts it back on a skip or a failed
    // assertion as well.
    struct Restore {
        ~Restore() { sw_renderer_set_scale(1); }
    } restore;
    if (!up_at(4)) GTEST_SKIP() << "no 4x surface here";
    draw_scene();
    ASSERT_EQ(gl_renderer_set_internal_scale_live(1), 1);
    const int w = 64, h = 32;
    // The two buffers start with different values, so calls that wrote nothing could not compare
    // equal. Capacity and result count pixels, while the pitch w * 4 is in bytes.
    std::vector<uint32_t> one(size_t(w) * h, 0), ref(size_t(w) * h, 1);
    EXPECT_EQ(GL_BACKEND.render_display_hires(one.data(), one.size(), w * 4, 0, 0, w, h), w * h);
    EXPECT_EQ(GL_BACKEND.render_display(ref.data(), ref.size(), w * 4, 0, 0, w, h), w * h);
    EXPECT_EQ(one, ref) << "1x is the plain display";

    // Back up to 2x: the picture is GL's at 2x, and a 1x buffer is refused.
    ASSERT_EQ(gl_renderer_set_internal_scale_live(2), 2);
    // At 2x the picture is 128 by 64, which is 8192 pixels, four times the 1x buffer's 2048.
    std::vector<uint32_t> two(size_t(w) * h * 4, 0), gl(size_t(w) * h * 4, 1);
    int ow = 0, oh = 0;
    ASSERT_EQ(gl_renderer_read_display_hires(0, 0, w, h, gl.data(), int(gl.size()), &ow, &oh), w * h * 4);
    EXPECT_EQ(GL_BACKEND.render_display_hires(two.data(), two.size(), w * 2 * 4, 0, 0, w, h), w * h * 4);
    EXPECT_EQ(two, gl);
    // Cleared so that a single stray write shows. The 2048-pixel buffer is then offered with the
    // 2x pitch and with the 1x pitch, and 0 must come back for both.
    std::fill(one.begin(), one.end(), 0u);
    EXPECT_EQ(GL_BACKEND.render_display_hires(one.data(), one.size(), w * 2 * 4, 0, 0, w, h), 0);
    EXPECT_EQ(GL_BACKEND.render_display_hires(one.data(), one.size(), w * 4, 0, 0, w, h), 0);
    EXPECT_EQ(one, std::vector<uint32_t>(one.size(), 0u)) << "nothing written";
}

}  // namespace
