// Planning at a present record with a GL context: a fit that fails refuses
// the plan unless generation is forced, the diagnostics count it, and
// switching the method drops the capture without a GL error.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_control.h"
#include "render/effects/framegen/fg_fit.h"
#include "render/effects/framegen/fg_state.h"
#include "render/effects/framegen/fg_tick.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/gl_entry.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"
#include "tests/render/effects/framegen/fg_scene.h"
#include "tests/support/gl_fixture.h"

namespace {

// Two real frames whose sourced vertices agree on no camera.
void load_unfit_pair() {
    FgFramePair f;
    f.triangles(40);
    for (FgPrim& p : f.newer.prims)
        for (int k = 0; k < 9; ++k) p.view_pos[k] += f.uniform(-200, 200);
    const int32_t d[4] = {0, 0, 320, 240};
    FgFrameSlot* slots[2] = {&g_fg.capture.slot[g_fg.capture.older], &g_fg.capture.slot[g_fg.capture.newer]};
    FgScene* scenes[2] = {&f.older, &f.newer};
    for (int i = 0; i < 2; ++i) {
        fg_prims_reset(&slots[i]->prims);
        for (const FgPrim& p : scenes[i]->prims) ASSERT_EQ(fg_prims_add(&slots[i]->prims, &p), 1);
        slots[i]->valid = 1;
        std::memcpy(slots[i]->display, d, sizeof d);
        slots[i]->out_scale = 1;
        fg_state_snapshot(slots[i]->state);
    }
}

// The first in-between frame is due at once, at the phase the clock gives: a
// slow display (5 fps on 10 Hz) leaves room for the real frame's capture on a
// loaded machine.
int plan_present() {
    ::testing::internal::CaptureStdout();
    gl_renderer_frame_gen_configure(10.0, 9.99);
    gl_renderer_present_vram(0, 256, 320, 240, 0, 0);  // programs built before timing starts
    const int began = fg_plan_vram_present();
    ::testing::internal::GetCapturedStdout();
    return began;
}

std::string json() {
    char buf[4096];
    EXPECT_GT(gl_renderer_frame_gen_json(buf, sizeof buf), 0);
    return buf;
}

class GlFgPlan : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        fg_power_on_reset();
        if (!init()) {
            if (required()) FAIL() << "no GL context";
            GTEST_SKIP();
        }
        gl_renderer_bind_vram(gpu_get_vram());
        gl_renderer_set_frame_generation_method(0);
        gl_renderer_set_frame_generation(1);
        gl_renderer_frame_gen_configure(60.0, 59.94);
    }
    void TearDown() override {
        gl_renderer_set_frame_generation(0);
        fg_power_on_reset();
        GlTest::TearDown();
    }
};

TEST_F(GlFgPlan, ForcingSurvivesAFailedFit) {
    for (int forced : {0, 1}) {
        SCOPED_TRACE(forced ? "forced" : "planned");
        fg_power_on_reset();
        gl_renderer_set_frame_generation(1);
        g_fg.ctl.force.store(forced);
        g_fg.plan.flip_vb.store(2);  // room for one in-between frame
        ASSERT_NO_FATAL_FAILURE(load_unfit_pair());
        const int began = plan_present();
        EXPECT_EQ(g_fg.fit.result.ok, 0) << "the pair has no camera";
        const std::string j = json();
        if (!forced) {
            EXPECT_EQ(began, 0) << "the present runs as usual";
            EXPECT_EQ(g_fg.plan.pending, 0);
            EXPECT_EQ(g_fg_stats.rejected.load(), 1u) << j;
            ASSERT_NE(g_fg.plan.reject_why.load(), nullptr);
            EXPECT_NE(j.find("\"rejected\":1,\"reject_why\":\"" + std::string(g_fg.plan.reject_why.load()) + "\""),
                      std::string::npos)
                << j;
            continue;
        }
        EXPECT_EQ(began, 1);
        EXPECT_EQ(g_fg_stats.rejected.load(), 0u);
        EXPECT_NE(j.find("\"forced\":1,"), std::string::npos) << j;
        EXPECT_NE(j.find("\"last_n\":1,\"slots\":2,"), std::string::npos) << j;
        // The in-between frame was due at once (unless the capture took the
        // whole phase, which is counted); the held frame comes next.
        if (g_fg.plan.pending) {
            EXPECT_EQ(fg_tick(nullptr, g_fg.tick.due), 0u);
        }
        EXPECT_EQ(g_fg.plan.pending, 0);
        // Both frames of the pair are one picture: the frame drawn between is
        // that picture again, not shown and counted as a repeat of the refused fit.
        EXPECT_EQ(g_fg_stats.generated.load() + g_fg_stats.repeated.load() + g_fg_stats.end_phase.load(), 1u);
        EXPECT_EQ(g_fg_stats.generated.load(), 0u);
        EXPECT_EQ(g_fg_stats.repeated.load(), g_fg_stats.repeat_refused.load());
        EXPECT_EQ(g_fg_stats.real_presents.load(), 1u);
        const std::string after = json();
        EXPECT_NE(after.find("\"generated\":" + std::to_string(g_fg_stats.generated.load()) + ",\"real\":1,"),
                  std::string::npos)
            << after;
        EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
    }
    g_fg.ctl.force.store(0);
}

// A method switch, either way, drops the captured real frames, and GL
// reports nothing wrong.
TEST_F(GlFgPlan, SwitchingTheMethodResetsTheCapture) {
    g_fg.ctl.force.store(1);
    ASSERT_NO_FATAL_FAILURE(load_unfit_pair());
    ASSERT_EQ(plan_present(), 1);
    fg_tick(nullptr, g_fg.tick.due);
    ASSERT_NE(g_fg.surf.hr_fbo, 0u) << "planning made the frame-generation copy";
    for (int method : {1, 0}) {
        ASSERT_NO_FATAL_FAILURE(load_unfit_pair());
        EXPECT_EQ(gl_renderer_set_frame_generation_method(method), method);
        EXPECT_EQ(gl_renderer_frame_generation_method(), method);
        for (const FgFrameSlot& s : g_fg.capture.slot) EXPECT_EQ(s.valid, 0) << "method " << method;
        EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR)) << "method " << method;
    }
    g_fg.ctl.force.store(0);
}

// Slot `i` holding flat triangles as the capture keeps them (one primitive
// per record), sourced when `sourced` says so, the display 320 x 240 at 0, 0.
void load_triangles(int i, const std::vector<std::array<int32_t, 7>>& tris, const std::vector<bool>& sourced) {
    FgFrameSlot& s = g_fg.capture.slot[i];
    constexpr uint32_t rec = sizeof(FgCapturedHeader) + 28;
    const uint32_t n = uint32_t(tris.size());
    s.cmds = static_cast<uint8_t*>(std::realloc(s.cmds, n * rec));
    s.cmd_offsets = static_cast<uint32_t*>(std::realloc(s.cmd_offsets, n * sizeof(uint32_t)));
    s.remap = static_cast<int32_t*>(std::realloc(s.remap, n * sizeof(int32_t)));
    s.cmd_cap = n * rec;
    s.cmd_offsets_cap = n;
    s.remap_cap = int32_t(n);
    fg_prims_reset(&s.prims);
    for (uint32_t c = 0; c < n; ++c) {
        const FgCapturedHeader h{RT_OP_DRAW_FLAT_TRIANGLE, 0, 28};
        s.cmd_offsets[c] = c * rec;
        std::memcpy(s.cmds + c * rec, &h, sizeof h);
        std::memcpy(s.cmds + c * rec + sizeof h, tris[c].data(), 28);
        s.remap[c] = int32_t(c);
        FgPrim p{};
        p.cmd_index = int32_t(c);
        for (int k = 0; k < 3; ++k) {
            p.x[k] = float(tris[c][2 * k]);
            p.y[k] = float(tris[c][2 * k + 1]);
            if (sourced[c]) p.source_key[k] = 0x100 + 3 * c + uint32_t(k);
        }
        ASSERT_EQ(fg_prims_add(&s.prims, &p), 1);
    }
    s.cmd_count = n;
    s.cmd_bytes = n * rec;
    s.valid = 1;
    const int32_t d[4] = {0, 0, 320, 240};
    std::memcpy(s.display, d, sizeof d);
    s.out_scale = 1;
    fg_state_snapshot(s.state);
}

// With reprojection the frame is skipped when too much of the view is drawn
// by large triangles nothing places (after the first sourced one); under the
// limit it is generated by the method's own fallback, the last real frame and
// a full replay, since no last scene was captured for the slot.
TEST_F(GlFgPlan, ReprojectionSkipsUnplacedAreaElseFallsBackToReplay) {
    const struct {
        const char* limit;  // PSX_FG_MAX_UNPLACED, null: unset (0.02)
        uint64_t skipped, generated;
    } cases[] = {{nullptr, 1, 0}, {"0.5", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit ? c.limit : "unset");
        fg_power_on_reset();
        if (c.limit)
            setenv("PSX_FG_MAX_UNPLACED", c.limit, 1);
        else
            unsetenv("PSX_FG_MAX_UNPLACED");
        env_reset_for_test();
        gl_renderer_set_frame_generation_method(1);
        gl_renderer_set_frame_generation(1);
        // A sourced triangle, then one of 200 x 200 (26% of the view) unsourced.
        const std::vector<std::array<int32_t, 7>> tris = {{10, 10, 30, 10, 10, 30, 0x7FFF},
                                                          {50, 20, 250, 20, 50, 220, 0x001F}};
        ASSERT_NO_FATAL_FAILURE(load_triangles(0, tris, {true, false}));
        ASSERT_NO_FATAL_FAILURE(load_triangles(1, tris, {true, false}));
        g_fg.fit.result = FgFitResult{};
        g_fg.fit.result.ok = 1;
        g_fg.fit.result.views = 1;
        g_fg.fit.result.view[0].ok = 1;
        g_fg.fit.result.view[0].rotation[0] = 1.0;
        const float rect[4] = {0, 0, 320, 240};
        std::memcpy(g_fg.fit.result.view[0].rect, rect, sizeof rect);
        g_fg.ctl.force.store(1);
        g_fg.plan.pending = 1;
        g_fg.plan.pa = 0;
        g_fg.plan.pb = 1;
        g_fg.plan.n = g_fg.plan.k = 1;
        g_fg.tick.flip_ns = 33366700;
        g_fg.tick.step_ns = 16666667;
        g_fg.tick.t0 = g_fg.tick.due = rt_now_ns();
        EXPECT_NE(fg_tick(nullptr, g_fg.tick.due), 0u);
        EXPECT_EQ(g_fg.plan.k, 2) << "a skipped frame still takes its step";
        EXPECT_EQ(g_fg_stats.skip_unplaced.load(), c.skipped);
        // The two frames are one picture: what the fallback draws is a repeat, not shown.
        EXPECT_EQ(g_fg_stats.generated.load() + g_fg_stats.repeated.load(), c.generated);
        EXPECT_EQ(g_fg_stats.generated.load(), 0u);
        EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
        g_fg.plan.pending = 0;
    }
    unsetenv("PSX_FG_MAX_UNPLACED");
    env_reset_for_test();
    g_fg.ctl.force.store(0);
    gl_renderer_set_frame_generation_method(0);
}

}  // namespace
