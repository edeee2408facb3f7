// Frame generation on a guest program through the render thread: RTPT before
// each triangle, so every triangle's record 38 carries the GTE's sources, and
// the double-buffered frames close valid slots with sourced primitives.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/present/present_vblank.h"
#include "render/effects/fg_capture.h"
#include "render/effects/fg_control.h"
#include "render/effects/fg_state.h"
#include "render/gl/gl_coherence.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_host.h"
#include "render/gl/gl_rth.h"
#include "render/gl/gl_swap.h"
#include "runtime/cdrom/psx_exe.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/include/cpu_state.h"
#include "runtime/machine/power_on.h"
#include "tests/render/gl/gl_fixture.h"
#include "tests/render/gl/gl_guest_boot.h"
#include "tests/support/guest_exe.h"

extern "C" int gl_renderer_present_vram(int x, int y, int w, int h, int smooth, int force_4_3);

namespace {

constexpr uint64_t k_frames = 40;

// VBlanks keep real time when `vblank_s` is set: the program then flips at the
// rate planning is told, as under the host frame.
struct Pace {
    std::chrono::steady_clock::time_point start;
    double vblank_s;
};

void on_frame(uint64_t frame, void* user) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    // A headless host frame presents nothing: the present is recorded here.
    gl_renderer_present_vram(info.x, info.y, info.width, info.height, 0, 0);
    gl_renderer_render_thread_frame_boundary();
    const Pace* pace = static_cast<const Pace*>(user);
    if (pace && pace->vblank_s > 0.0)
        std::this_thread::sleep_until(pace->start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                        std::chrono::duration<double>(pace->vblank_s * double(frame))));
}

class GlFgGuest : public GlTest {
protected:
    void TearDown() override {
        gl_renderer_render_thread_stop();
        fg_power_on_reset();
        g_render_thread = 0;
        g_gl_active = 0;
        machine_power_on_reset();
        GlTest::TearDown();
        gr_set_backend(0);
    }
    // The program run through the render thread with redraw generation on,
    // its VBlanks in real time at `guest_hz` when paced; the thread is stopped
    // afterwards so the capture can be read.
    void run_program(double refresh_hz, double guest_hz, int force = 0, bool paced = false,
                     const char* program = "fg_rtpt", void* win = nullptr, uint64_t frames = k_frames) {
        CPUState cpu;
        const std::string failed = gl_guest_boot(program, win ? win : window(), &cpu);
        ASSERT_EQ(failed, "");
        g_render_thread = 1;
        ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
        gl_renderer_set_frame_generation_method(0);
        gl_renderer_set_frame_generation(1);
        gl_renderer_frame_gen_configure(refresh_hz, guest_hz);
        s_fg_force.store(force);  // after the switch, which reads the environment's
        BootRunResult res{};
        Pace pace{std::chrono::steady_clock::now(), paced ? 1.0 / guest_hz : 0.0};
        ::testing::internal::CaptureStdout();
        boot_run_frames(&cpu, frames, on_frame, &pace, &res);
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(frames, res.frames);
        gl_renderer_render_thread_stop();
    }
};

TEST_F(GlFgGuest, RtptBeforeEachTriangleGivesItsSources) {
    ASSERT_NO_FATAL_FAILURE(run_program(120.0, 59.94));
    char json[4096];

    EXPECT_GE(s_fg_src_seen.load(), uint32_t(k_frames) - 4) << "one source record per triangle";
    // The last source record: keys, the drawn positions (offset applied) and
    // the view-space vertices at Z 1000.
    const int buf_y = s_fg_src[4] - 80;
    EXPECT_TRUE(buf_y == 0 || buf_y == 256) << s_fg_src[4];
    const int32_t xy[6] = {110, 80, 210, 80, 160, 165};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NE(s_fg_src[k], 0) << "key " << k;
        EXPECT_EQ(s_fg_src[3 + 2 * k], xy[2 * k]) << k;
        EXPECT_EQ(s_fg_src[4 + 2 * k], xy[2 * k + 1] + buf_y) << k;
        EXPECT_EQ(s_fg_src[9 + 3 * k + 2], 1000) << "view Z of vertex " << k;
        EXPECT_GT(s_fg_src[18 + k], 0) << "projection distance " << k;
    }
    EXPECT_EQ(s_fg_src[9], -100);
    EXPECT_EQ(s_fg_src[13], -80);
    // The flips closed slots; the newest holds the sourced triangle.
    const FgFrameSlot& s = s_fg_l[s_fg_newer];
    EXPECT_EQ(s_fg_nbuf, 2);
    ASSERT_EQ(s.valid, 1);
    ASSERT_EQ(s.prims.count, 1u);
    const FgPrim& p = s.prims.items[0];
    EXPECT_NE(p.source_key[0], 0u);
    EXPECT_EQ(p.x[1], 210.0f);
    EXPECT_EQ(p.y[2], 165.0f) << "relative to the displayed buffer";
    EXPECT_EQ(p.view_pos[2], 1000.0f);
    EXPECT_EQ(s_fg_l[s_fg_older].valid, 1);
    ASSERT_GT(gl_renderer_frame_gen_json(json, sizeof json), 0);
    const std::string j(json);
    EXPECT_NE(j.find("\"enabled\":1,"), std::string::npos) << j;
    EXPECT_EQ(j.find("\"src_triangles\":0,"), std::string::npos) << j;
    EXPECT_EQ(j.find("\"flips\":0,"), std::string::npos) << j;
    gl_renderer_set_frame_generation(0);
    gl_renderer_shutdown();
}

// Forced generation on the same program: the held real frames are shown after
// in-between ones, none lost, and the counters move. The program keeps its
// rate: flipping faster than the refresh ends every plan at the next flip,
// before its first in-between frame is due.
TEST_F(GlFgGuest, ForcedRedrawShowsInBetweenAndEveryRealFrame) {
    ASSERT_NO_FATAL_FAILURE(run_program(60.0, 30.0, 1, true));
    s_fg_force.store(0);
    uint64_t generated = 0, real = 0;
    gl_renderer_frame_gen_counts(&generated, &real);
    EXPECT_GT(generated, 0u) << s_fg_noplan_why << " end_phase " << s_fg_end_phase.load() << " end_ahead "
                             << s_fg_end_ahead.load() << " end_bp " << s_fg_end_bp.load() << " flushed "
                             << s_fg_flushed.load() << " flips " << s_fg_flips << " dups " << s_fg_dups.load()
                             << " skipped " << s_fg_skipped_plan.load() << " rejected " << s_fg_rejected.load();
    EXPECT_GT(real, 0u);
    EXPECT_LE(generated, real + 1) << "at most one in-between frame per real one at 30 fps on 60 Hz";
    EXPECT_EQ(s_fg_pending, 0) << "the last held frame was shown when the thread stopped";
    gl_renderer_set_frame_generation(0);
    gl_renderer_shutdown();
}

}  // namespace
