// Blending's settings change while the render thread presents frames: the
// setters take the context first, the suspension switch travels as a record
// (opcode 30) and is applied on the render thread. The ThreadSanitizer build
// (-DKELVANE_TSAN=ON) checks that nothing is shared without that hand-over.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/gl/gl_coherence.h"
#include "render/gl/gl_interp.h"
#include "render/gl/gl_present_frame.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/gl_rt_backend.h"
#include "render/gl/gl_rth.h"
#include "render/gl/gl_state.h"
#include "render/gl/interp_diag.h"
#include "render/gl/rt_ring.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "tests/render/gl/gl_fixture.h"

namespace {

class GlInterpRth : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        gl_interp_power_on_reset();
        std::memset(gpu_get_vram(), 0, k_rth_vram_bytes);
        gl_renderer_bind_vram(gpu_get_vram());
        gl_renderer_render_thread_exec_for_test(nullptr);
        gl_renderer_set_present_thread(0, 3);
    }
    void TearDown() override {
        gl_renderer_render_thread_stop();
        gr_set_backend(0);
        gl_interp_power_on_reset();
        GlTest::TearDown();
    }
    bool bring_up() {
        if (!init()) return false;
        gl_direct_backend()->init(gpu_get_vram());
        gl_renderer_register_backend();
        ::testing::internal::CaptureStdout();
        gr_set_backend(1);
        ::testing::internal::GetCapturedStdout();
        return gr_backend() == 1;
    }
};

TEST_F(GlInterpRth, SettingsChangeWhileTheRenderThreadPresentsFrames) {
    ASSERT_TRUE(bring_up());
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 120; ++i) {
        gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
        gl_renderer_set_interpolation_suspended(i & 1);
        gl_renderer_render_thread_frame_boundary();
        switch (i % 4) {
            case 0: gl_renderer_set_interpolation(0, 60.0, 0.0, 30.0 + i, i % 3); break;
            case 1: gl_renderer_set_interpolation_blend(i % 3); break;
            case 2: gl_renderer_set_interpolation_source(i & 2 ? 1 : 0); break;
            default: {
                uint32_t en = 9, su = 9;
                gl_renderer_interpolation_diag(&en, &su, nullptr, nullptr, nullptr, nullptr);
                EXPECT_EQ(en, 0u);
                EXPECT_EQ(su, uint32_t(i & 1)) << "applied on the render thread before the take";
            }
        }
        gl_renderer_render_thread_frame_boundary();
    }
    ::testing::internal::GetCapturedStdout();
    // A recorded switch reaches the blending state once the render thread ran it.
    EXPECT_EQ(rth_record_mode(), 1);
    gl_renderer_set_interpolation_suspended(0);
    gl_renderer_render_thread_frame_boundary();
    gl_rth_acquire("test_read");
    EXPECT_EQ(s_interp_suspended, 0);
    gl_renderer_render_thread_stop();
    EXPECT_EQ(gl_renderer_interpolation_enabled(), 0);
}

}  // namespace
