// Planning at a present record with a GL context: a fit that fails refuses
// the plan unless generation is forced, the diagnostics count it, and
// switching the method drops the capture without a GL error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/effects/fg_capture.h"
#include "render/effects/fg_control.h"
#include "render/effects/fg_fit.h"
#include "render/effects/fg_state.h"
#include "render/effects/fg_tick.h"
#include "render/gl/gl_coherence.h"
#include "render/gl/gl_entry.h"
#include "render/gl/gl_present_frame.h"
#include "render/gl/gl_rt_backend.h"
#include "render/gl/gl_swap.h"
#include "render/gl/rt_ring.h"
#include "runtime/gpu/core/gpu.h"
#include "tests/render/effects/fg_scene.h"
#include "tests/render/gl/gl_fixture.h"

namespace {

// Two real frames whose sourced vertices agree on no camera.
void load_unfit_pair() {
    FgFramePair f;
    f.triangles(40);
    for (FgPrim& p : f.newer.prims)
        for (int k = 0; k < 9; ++k) p.view_pos[k] += f.uniform(-200, 200);
    const int32_t d[4] = {0, 0, 320, 240};
    FgFrameSlot* slots[2] = {&s_fg_l[s_fg_older], &s_fg_l[s_fg_newer]};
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
// slow display (15 fps on 30 Hz) leaves room for the real frame's capture.
int plan_present() {
    ::testing::internal::CaptureStdout();
    gl_renderer_frame_gen_configure(30.0, 29.97);
    gl_renderer_present_vram(0, 256, 320, 240, 0, 0);  // programs built before timing starts
    uint8_t payload[128] = {};
    const int32_t args[6] = {0, 0, 320, 240, 0, 0};
    std::memcpy(payload + 44, args, sizeof args);
    RtRecordHeader h{};
    h.opcode = RT_OP_PRESENT_VRAM;
    h.payload = sizeof payload;
    const int began = fg_plan_present(&h, payload);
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
        s_fg_force.store(forced);
        s_fg_flip_vb.store(2);  // room for one in-between frame
        ASSERT_NO_FATAL_FAILURE(load_unfit_pair());
        const int began = plan_present();
        EXPECT_EQ(s_fg_fit.ok, 0) << "the pair has no camera";
        const std::string j = json();
        if (!forced) {
            EXPECT_EQ(began, 0) << "the present runs as usual";
            EXPECT_EQ(s_fg_pending, 0);
            EXPECT_EQ(s_fg_rejected.load(), 1u) << j;
            ASSERT_NE(s_fg_reject_why.load(), nullptr);
            EXPECT_NE(j.find("\"rejected\":1,\"reject_why\":\"" + std::string(s_fg_reject_why.load()) + "\""),
                      std::string::npos)
                << j;
            continue;
        }
        EXPECT_EQ(began, 1);
        EXPECT_EQ(s_fg_rejected.load(), 0u);
        EXPECT_EQ(s_fg_generated.load(), 1u) << "the in-between frame was due at once";
        EXPECT_NE(j.find("\"forced\":1,\"generated\":1,"), std::string::npos) << j;
        EXPECT_NE(j.find("\"last_n\":1,\"slots\":2,"), std::string::npos) << j;
        // The held frame comes next.
        EXPECT_EQ(s_fg_pending, 1);
        EXPECT_EQ(fg_tick(nullptr, s_fg_due), 0u);
        EXPECT_EQ(s_fg_pending, 0);
        EXPECT_EQ(s_fg_real_presents.load(), 1u);
        EXPECT_NE(json().find("\"generated\":1,\"real\":1,"), std::string::npos);
        EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
    }
    s_fg_force.store(0);
}

// A method switch, either way, drops the captured real frames, and GL
// reports nothing wrong.
TEST_F(GlFgPlan, SwitchingTheMethodResetsTheCapture) {
    s_fg_force.store(1);
    ASSERT_NO_FATAL_FAILURE(load_unfit_pair());
    ASSERT_EQ(plan_present(), 1);
    fg_tick(nullptr, s_fg_due);
    ASSERT_NE(s_fg_hr_fbo, 0u) << "planning made the frame-generation copy";
    for (int method : {1, 0}) {
        ASSERT_NO_FATAL_FAILURE(load_unfit_pair());
        EXPECT_EQ(gl_renderer_set_frame_generation_method(method), method);
        EXPECT_EQ(gl_renderer_frame_generation_method(), method);
        for (const FgFrameSlot& s : s_fg_l) EXPECT_EQ(s.valid, 0) << "method " << method;
        EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR)) << "method " << method;
    }
    s_fg_force.store(0);
}

}  // namespace
