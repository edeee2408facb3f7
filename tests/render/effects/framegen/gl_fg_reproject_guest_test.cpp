// Depth reprojection end to end: a guest program whose triangles all carry
// RTPT sources runs through the render thread with forced generation and
// method 1, so the in-between frames are warped from the last real frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "frontend/boot.h"
#include "frontend/present/present_vblank.h"
#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_control.h"
#include "render/effects/framegen/fg_state.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_host.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/config/run_settings.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/include/cpu_state.h"
#include "runtime/machine/power_on.h"
#include "tests/render/effects/framegen/gl_fg_guest_fixture.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/gl_guest_boot.h"

namespace {

constexpr uint64_t k_frames = 40;

// The guest keeps 30 frames a second of wall time, so the tick's due times
// come before the next real frame rather than after it.
void present_frame(uint64_t, void*) {
    static std::chrono::steady_clock::time_point next;
    const auto now = std::chrono::steady_clock::now();
    if (next > now) std::this_thread::sleep_until(next);
    next = std::max(now, next) + std::chrono::microseconds(33367);
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    gl_renderer_present_vram(info.x, info.y, info.width, info.height, 0, 0);
    gl_renderer_render_thread_frame_boundary();
}

class GlFgReprojectGuest : public GlFgGuestTest {};

// One run of the program with forced reprojection; the counters are read
// after the thread stopped.
struct GuestRun {
    uint64_t generated, real, reprojected, fallbacks;
    GLenum error;
    std::string json;
};

GuestRun run_once(void* window) {
    GuestRun r{};
    CPUState cpu;
    const std::string failed = gl_guest_boot("fg_rtpt_grid", window, &cpu);
    EXPECT_EQ(failed, "");
    if (!failed.empty()) return r;
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.render_thread = 1; });
    EXPECT_EQ(gl_renderer_render_thread_start(2), 1);
    gl_renderer_set_frame_generation_method(1);
    gl_renderer_set_frame_generation(1);
    gl_renderer_frame_gen_configure(60.0, 30.0);
    g_fg.ctl.force.store(1);  // after the switch, which reads the environment's
    BootRunResult res{};
    ::testing::internal::CaptureStdout();
    boot_run_frames(&cpu, k_frames, present_frame, nullptr, &res);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(k_frames, res.frames);
    gl_renderer_render_thread_stop();
    g_fg.ctl.force.store(0);
    gl_renderer_frame_gen_counts(&r.generated, &r.real);
    r.reprojected = g_fg_stats.rp_frames.load();
    r.fallbacks = g_fg_stats.rp_fallback.load();
    r.error = g_glGetError();
    char json[4096];
    if (gl_renderer_frame_gen_json(json, sizeof json) > 0) r.json = json;
    gl_renderer_set_frame_generation(0);
    gl_renderer_shutdown();
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.render_thread = 0; });
    host_present_state()->gl_active = 0;
    fg_power_on_reset();
    machine_power_on_reset();
    return r;
}

TEST_F(GlFgReprojectGuest, ForcedReprojectionWarpsInBetweenFramesWithoutGlErrors) {
    const GuestRun r = run_once(window());
    if (HasFailure()) return;
    EXPECT_EQ(r.error, GLenum(GL_NO_ERROR));
    EXPECT_EQ(r.fallbacks, 0u);
    EXPECT_GT(r.generated, 0u) << r.json;
    EXPECT_GT(r.real, 0u);
    EXPECT_GT(r.reprojected, 0u) << r.json;
    EXPECT_EQ(r.json.find("\"reprojected\":0,"), std::string::npos) << r.json;
    EXPECT_NE(r.json.find("\"reproject\":1,"), std::string::npos) << r.json;
}

}  // namespace
