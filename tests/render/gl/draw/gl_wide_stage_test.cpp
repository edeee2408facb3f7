// How batches reach a native-wide surface: the backdrop gate and stretch,
// queued against immediate wide draws, the batches the fast path leaves to
// the 4:3 copy, and the 24-bit band clear in window tiles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_replay.h"
#include "render/gl/draw/gl_wide.h"
#include "render/gl/gl_context.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_tags.h"
#include "tests/support/gl_dual.h"
#include "tests/support/gl_fixture.h"

namespace {

using gl_dual::Op;
using gl_dual::Scene;

// Globals select how a batch reaches a 426-column wide surface, and these tests read the outcome
// from gate values, the stretch counter, the queue length or dumped pixels. The usual path is to
// bind VRAM, bring up the context, size the wide surface, choose a target, submit geometry and
// flush the batches. Flushed wide batches either wait in the queue that g_hq_n counts or are drawn
// at once. Because the switches are process-wide, each test sets the ones it depends on and
// TearDown puts them back.
class GlWideStage : public GlTest {
protected:
    // Width 0 drops the wide surfaces, so this runs before the base class tears down. The
    // environment variables are removed before env_reset_for_test, so that the next test reads
    // their absence and not a remembered value.
    void TearDown() override {
        g_ws_bd_stretch_on = 1;
        g_ws_bd_stretch_pct = 0;
        g_ws_bd_phase_mode = 1;
        g_ws_bd_phase_thresh = 0;
        gpu_ws_set_nw_textured_edges(0, 0);
        gpu_ws_set_nw_flat_backdrop(0);
        gpu_ws_set_nw_phase_backdrop(0);
        gl_renderer_set_wide_fast(0);
        glb_wide_set_view(0, 0, 0, 0);
        glb_wide_configure(0, 0);
        GlTest::TearDown();
        for (const char* v : {"PSX_GL_WIDE_QUEUE", "PSX_GL_MAX_DIM", "PSX_GL_HIRES_WINDOW"}) unsetenv(v);
        env_reset_for_test();
    }
};

TEST_F(GlWideStage, BackdropGateAndStretch) {
    gl_renderer_bind_vram(gpu_get_vram());
    ASSERT_TRUE(init());
    // 426 columns, 53 each side: the 4:3 part is native columns 0..320.
    glb_wide_configure(426, 53);
    struct Case {
        const char* what;
        bool target;
        int stretch_on, flat_bd, phase_mode, phase_bd, thresh;
        float x0, x1;
        int textured, gate;
    };
    // The rules are tried with spans that would give another answer elsewhere. Flat backdrop and
    // an active phase accept -90..500, far outside the 4:3 part, while phase mode without a phase
    // rejects 0..100, which the span rule would accept. With a threshold of 4 the span rule allows
    // -4..324, so -5 fails by one column.
    const Case cases[] = {
        {"no wide target", false, 1, 1, 0, 0, 0, 0, 100, 0, 0},
        {"stretching off", true, 0, 1, 0, 0, 0, 0, 100, 0, 0},
        {"flat backdrop: untextured", true, 1, 1, 0, 0, 0, -90, 500, 0, 1},
        {"flat backdrop: textured spans", true, 1, 1, 0, 0, 0, -90, 500, 1, 0},
        {"phase mode: inside the backdrop phase", true, 1, 0, 1, 1, 0, -90, 500, 1, 1},
        {"phase mode: no phase, untagged", true, 1, 0, 1, 0, 0, 0, 100, 1, 0},
        {"span: the 4:3 part", true, 1, 0, 0, 0, 0, 0, 320, 1, 1},
        {"span: one column left of it", true, 1, 0, 0, 0, 0, -1, 100, 1, 0},
        {"span: one column right of it", true, 1, 0, 0, 0, 0, 10, 321, 0, 0},
        {"span: within the threshold", true, 1, 0, 0, 0, 4, -4, 324, 1, 1},
        {"span: past the threshold", true, 1, 0, 0, 0, 4, -5, 100, 1, 0},
    };
    for (const Case& c : cases) {
        if (c.target)
            glb_wide_set_target(0);
        else
            glb_wide_disable_target();
        g_ws_bd_stretch_on = c.stretch_on;
        gpu_ws_set_nw_flat_backdrop(c.flat_bd);
        g_ws_bd_phase_mode = c.phase_mode;
        gpu_ws_set_nw_phase_backdrop(c.phase_bd);
        g_ws_bd_phase_thresh = c.thresh;
        // The third vertex is the midpoint, so it never widens the span that x0 and x1 describe.
        const float xs[3] = {c.x0, c.x1, (c.x0 + c.x1) / 2};
        EXPECT_EQ(c.gate, bd_prim_gate(xs, 3, c.textured)) << c.what;
    }
    g_ws_bd_phase_thresh = 0;
    gpu_ws_set_nw_flat_backdrop(0);
    gpu_ws_set_nw_phase_backdrop(0);

    struct Stretch {
        const char* what;
        int on, gate, pct, edge_pct;
        float factor, centre;
    };
    // Gate 2 marks a texture edge and yields a negative, mirroring factor. Its own percentage
    // takes precedence: with 150 and 120 both set the result is -1.2, not -1.5. A percentage of 0
    // means automatic, the surface width over the 4:3 width, 426 / 320 = 1.33125.
    const Stretch stretches[] = {
        {"not gated", 1, 0, 0, 0, 1.0f, 0.0f},
        {"automatic", 1, 1, 0, 0, 426.0f / 320.0f, 160.0f},
        {"percentage", 1, 1, 150, 0, 1.5f, 160.0f},
        {"texture edge, automatic", 1, 2, 0, 0, -426.0f / 320.0f, 160.0f},
        {"texture edge percentage", 1, 2, 150, 120, -1.2f, 160.0f},
        {"stretching off", 0, 1, 0, 0, 1.0f, 0.0f},
    };
    for (const Stretch& c : stretches) {
        g_ws_bd_stretch_on = c.on;
        g_ws_bd_stretch_pct = c.pct;
        gpu_ws_set_nw_textured_edges(0, c.edge_pct);
        const uint64_t before = g_bdg_applied;
        // These starting values match no expected result, so the checks below also prove that both
        // outputs are written when no stretch applies.
        float k = 0, centre = -1;
        EXPECT_EQ(c.factor != 1.0f, wide_stretch_for(c.gate, &k, &centre)) << c.what;
        EXPECT_FLOAT_EQ(c.factor, k) << c.what;
        EXPECT_FLOAT_EQ(c.centre, centre) << c.what;
        // The counter moves by one for an applied stretch and stays put for a refused one; the
        // queue test relies on this to count stretched batches.
        EXPECT_EQ(before + (c.factor != 1.0f ? 1 : 0), g_bdg_applied) << c.what;
    }
    // The whole surface 4:3: nothing to stretch into.
    g_ws_bd_stretch_on = 1;
    // With phase mode off the span rule decides, and 0..100 would pass it on a 426-column surface.
    // The 0 below therefore comes from the surface having no margins.
    g_ws_bd_phase_mode = 0;
    glb_wide_configure(320, 0);
    glb_wide_set_target(0);
    const float xs[3] = {0, 100, 50};
    EXPECT_EQ(0, bd_prim_gate(xs, 3, 1));
}

// The low bits count the page in steps of 64 columns, 10 * 64 = 640, which is where the scene
// uploads its texture.
constexpr int k_page15 = 10 | (2 << 7);  // 15-bit texels at x 640

// Draws past both edges of the 4:3 part: flat, stretched as flat backdrop,
// textured, semi-transparent, lines, and mask-checked over mask-set pixels
// (a stencil rebuild of the wide surface at 2x comes first).
Scene wide_scene() {
    // Order matters here. The texture is uploaded before anything samples it, and the rectangle at
    // 300..360 by 160..190 is drawn with mask setting on before the larger one at 280..380 by
    // 150..210 is checked against it. Swapping those two would leave the mask check nothing to
    // reject.
    return {
        {Op::upload, {640, 0, 64, 64, 3}},
        {Op::fill, {0, 0, 320, 240, 0x2108}},
        {Op::flat_tri, {-40, 10, 100, 20, 0, 120, 0x001F}},
        {Op::modulation, {128, 128, 128, 1}},
        {Op::tex_tri, {250, 30, 0, 0, 380, 40, 63, 0, 300, 150, 20, 63, 0, 0, k_page15}},
        {Op::semi, {1, 1}},
        {Op::flat_rect, {-30, 130, 100, 40, 0x7C1F}},
        {Op::semi, {0, 0}},
        {Op::line, {-20, 200, 360, 180, 0x7FFF}},
        {Op::mask, {1, 0}},
        {Op::flat_rect, {300, 160, 60, 30, 0x0210}},
        {Op::mask, {0, 1}},
        {Op::flat_rect, {280, 150, 100, 60, 0x4000}},
        {Op::mask, {0, 0}},
        {Op::tex_rect, {-50, 60, 64, 64, 0, 0, 0, 0, k_page15}},
    };
}

void wide_on() {
    // The width has to be configured before a target is chosen, since the target's surface is made
    // at that size.
    glb_wide_configure(426, 53);
    glb_wide_set_target(0);
    gpu_ws_set_nw_flat_backdrop(1);
}

// The scene at 2x into the wide surface of base 0, dumped whole.
std::vector<uint32_t> wide_run(const char* queue, void* window, uint64_t* stretched) {
    // Unset selects queued drawing and "0" immediate drawing. The reset that follows makes the
    // renderer see the change.
    if (queue)
        setenv("PSX_GL_WIDE_QUEUE", queue, 1);
    else
        unsetenv("PSX_GL_WIDE_QUEUE");
    env_reset_for_test();
    const uint64_t before = g_bdg_applied;
    // On failure the result is empty and the stretch count is left untouched, so callers must
    // check for an empty vector first.
    if (gl_dual::run_gl_split(wide_scene(), 2, window, 0, wide_on).empty()) return {};
    *stretched = g_bdg_applied - before;
    // The surface is 426 by 512 native, so at 2x it is 852 by 1024.
    std::vector<uint32_t> pix(size_t(852) * 1024);
    int w = 0, h = 0;
    if (glb_wide_dump_full(pix.data(), int(pix.size()), &w, &h, 0) != 852 * 1024) return {};
    return pix;
}

TEST_F(GlWideStage, QueuedAndImmediateWideDrawsAgree) {
    gl_renderer_set_wide_fast(0);
    uint64_t queued_stretches = 0, now_stretches = 0;
    const std::vector<uint32_t> queued = wide_run(nullptr, window(), &queued_stretches);
    ASSERT_FALSE(queued.empty());
    // The second run starts from a fresh renderer; the first picture is already a copy in memory.
    gl_renderer_shutdown();
    const std::vector<uint32_t> now = wide_run("0", window(), &now_stretches);
    ASSERT_FALSE(now.empty());
    EXPECT_GT(queued_stretches, 0u) << "flat batches are drawn as stretched backdrop";
    EXPECT_EQ(queued_stretches, now_stretches);
    int differ = 0, first = -1;
    // Only the first mismatch sets the index, which the message turns back into column and row by
    // dividing by the row length of 852.
    for (size_t i = 0; i < queued.size(); ++i)
        if (queued[i] != now[i] && differ++ == 0) first = int(i);
    EXPECT_EQ(0, differ) << "first at " << first % 852 << "," << first / 852;
    // The stretched triangle reaches the left margin: surface column 10 of
    // row 40 (2x) lies left of where the unstretched one would start.
    EXPECT_EQ(0xF80000u, now[size_t(2 * 40) * 852 + 2 * 10] & 0xF8F8F8u);

    // Drawn at once: nothing waits in the queue.
    gpu_ws_set_nw_flat_backdrop(0);
    const float xs[3] = {-30, 50, 0}, ys[3] = {0, 0, 40};
    const uint16_t colours[3] = {0x03E0, 0x03E0, 0x03E0};
    ASSERT_EQ(1, gpu_geometry(k_geo_triangles, xs, ys, colours, 3, -1));
    flush_batches(k_site_wide);
    // The last wide_run left the queue setting at "0", so even a triangle past the left edge
    // leaves no entry.
    EXPECT_EQ(0, g_hq_n);
}

TEST_F(GlWideStage, FastPathLeavesTheFourThreePartToTheCopy) {
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_request_scale(2);
    ASSERT_TRUE(init());
    GL_BACKEND.init(gpu_get_vram());
    glb_wide_configure(426, 53);
    glb_wide_set_target(0);
    gl_renderer_set_wide_fast(1);
    g_ws_bd_stretch_on = 0;
    struct Case {
        const char* what;
        float x0, x1;
        int view, queued;
    };
    // One column outside 0..320 is enough to send a batch to the wide surface. With a view set,
    // even a batch that fits exactly has to be queued, because no copy will bring it over.
    const Case cases[] = {
        {"inside the 4:3 part", 0, 320, 0, 0},
        {"past its left edge", -1, 100, 0, 1},
        {"past its right edge", 200, 321, 0, 1},
        {"inside, with a view: no 4:3 copy", 0, 320, 1, 1},
    };
    const uint16_t colours[3] = {0x001F, 0x001F, 0x001F};
    for (const Case& c : cases) {
        glb_wide_set_view(c.view, 0, 0, 0);
        // Emptying the queue first makes g_hq_n afterwards the count for this batch alone.
        hiw_flush_queue();
        const float xs[3] = {c.x0, c.x1, c.x0}, ys[3] = {10, 10, 50};
        ASSERT_EQ(1, gpu_geometry(k_geo_triangles, xs, ys, colours, 3, -1)) << c.what;
        flush_batches(k_site_wide);
        EXPECT_EQ(c.queued, g_hq_n) << c.what;
    }
    glb_wide_set_view(0, 0, 0, 0);
    // Backdrop stretching on: every batch goes to the wide surface.
    g_ws_bd_stretch_on = 1;
    hiw_flush_queue();
    const float xs[3] = {10, 100, 10}, ys[3] = {60, 60, 90};
    ASSERT_EQ(1, gpu_geometry(k_geo_triangles, xs, ys, colours, 3, -1));
    flush_batches(k_site_wide);
    EXPECT_EQ(1, g_hq_n);
    // The skipped triangle reaches the surface through the 4:3 copy.
    std::vector<uint32_t> row(size_t(852) * 2);
    ASSERT_EQ(852 * 2, glb_render_wide_display(row.data(), 852 * 4, 0, 20, 1));
    // Native column 20 sits after the 53-column left margin, so at 2x it is read at index 2 * 73 =
    // 146.
    EXPECT_EQ(0xF80000u, row[2 * (53 + 20)] & 0xF8F8F8u);
}

TEST_F(GlWideStage, ALineBatchDrainsTheWideQueueFirst) {
    gl_renderer_bind_vram(gpu_get_vram());
    ASSERT_TRUE(init());
    GL_BACKEND.init(gpu_get_vram());
    glb_wide_configure(426, 53);
    glb_wide_set_target(0);
    // Without stretching, the triangle is queued for crossing the left edge at -20, not for being
    // backdrop.
    g_ws_bd_stretch_on = 0;
    hiw_flush_queue();
    const uint16_t colours[3] = {0x001F, 0x001F, 0x001F};
    const float xs[3] = {-20, 100, -20}, ys[3] = {10, 10, 50};
    ASSERT_EQ(1, gpu_geometry(k_geo_triangles, xs, ys, colours, 3, -1));
    flush_batches(k_site_wide);
    ASSERT_EQ(1, g_hq_n) << "the triangle past the edge waits in the queue";
    const float lx[2] = {-10, 200}, ly[2] = {30, 30};
    ASSERT_EQ(1, gpu_geometry(k_geo_lines, lx, ly, colours, 2, -1));
    flush_batches(k_site_wide);
    // Had the line simply joined the waiting triangle the count would be 2.
    EXPECT_EQ(1, g_hq_n) << "the triangle was replayed before the line; only the line waits";
}

TEST_F(GlWideStage, TwentyFourBitBandClearReachesTheWindowTiles) {
    // VRAM at 4x is 4096 texels wide, over this limit of 2048, so the high-resolution window has
    // to take over; the hiw check below confirms that it did.
    setenv("PSX_GL_MAX_DIM", "2048", 1);
    setenv("PSX_GL_HIRES_WINDOW", "1", 1);
    env_reset_for_test();
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_request_scale(4);
    ASSERT_TRUE(init());
    ASSERT_EQ(1, gl_renderer_hiw());
    GL_BACKEND.init(gpu_get_vram());
    GL_BACKEND.fill_rect(0, 0, 320, 240, 0x7FFF);
    // The 320 by 240 display at 4x is 1280 by 960.
    std::vector<uint32_t> out(size_t(1280) * 960);
    int w = 0, h = 0;
    ASSERT_EQ(1280 * 960, gl_read_display_argb(0, 0, 320, 240, out.data(), 1280 * 4, int(out.size()), &w, &h));
    // The area must read back white first, otherwise the black expected at the end would prove
    // nothing.
    ASSERT_EQ(0xF8F8F8u, out[size_t(40) * 1280 + 40] & 0xF8F8F8u);
    // A 24-bit movie scans out its band, then the display goes back to 15-bit.
    gpu_write_gp1(0x08000010u);
    // Bit 4 of the display mode command selects 24-bit colour. The policy runs after each mode
    // write so that it notices the switch, and the band has to be marked while 24-bit is still
    // active, as that record is what the return to 15-bit acts on.
    depth24_upload_policy();
    depth24_mark_scanout_band();
    ASSERT_TRUE(g_gl_coherence.d24_skip_fb.valid);
    gpu_write_gp1(0x08000000u);
    depth24_upload_policy();
    ASSERT_EQ(1280 * 960, gl_read_display_argb(0, 0, 320, 240, out.data(), 1280 * 4, int(out.size()), &w, &h));
    // The two samples are native pixels 10,10 and 300,225, near opposite corners, so a clear that
    // reached only part of the display would show.
    EXPECT_EQ(0u, out[size_t(40) * 1280 + 40] & 0xFFFFFFu);
    EXPECT_EQ(0u, out[size_t(900) * 1280 + 1200] & 0xFFFFFFu);
    gpu_power_on_reset();
}

}  // namespace
