// The render thread's executor: recorded presents with their overlay images,
// the stale-present drop, frame costs with and without the GPU timer, and the
// records that must leave GL state alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/gl/draw/gl_coherence.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_interp.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/present/interp_diag.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/env.h"
#include "runtime/host/host_osd.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/rth_no_gl.h"

namespace {

// Four images of distinct sizes and contents; `heights` can zero one.
struct TestImages {
    int w[4] = {5, 3, 7, 2};
    int h[4] = {4, 6, 2, 9};
    std::vector<uint32_t> px[4];
    void fill() {
        for (int i = 0; i < 4; ++i) {
            px[i].assign(size_t(w[i]) * size_t(std::max(h[i], 1)), 0);
            for (size_t k = 0; k < px[i].size(); ++k) px[i][k] = 0xFF000000u | uint32_t(i << 20) | uint32_t(k * 7);
        }
    }
};
TestImages s_images;
bool image_source(int i, const uint32_t** px, int* w, int* h) {
    *px = s_images.px[i].data();
    *w = s_images.w[i];
    *h = s_images.h[i];
    return true;
}

// What a recorded present arrived with.
struct Seen {
    int calls = 0;
    uint16_t opcode = 0;
    std::vector<int> args;
    RthOverlaySet ov = {};
    std::vector<uint32_t> px[4];
};
Seen s_seen;
int present_sink(uint16_t op, const int* args, int count) {
    ++s_seen.calls;
    s_seen.opcode = op;
    s_seen.args.assign(args, args + count);
    s_seen.ov = g_rt_exec.overlays;
    for (int i = 0; i < 4; ++i)
        s_seen.px[i] = g_rt_exec.overlays.image[i] ? std::vector<uint32_t>(g_rt_exec.overlays.image[i],
                                                                 g_rt_exec.overlays.image[i] + g_rt_exec.overlays.w[i] * g_rt_exec.overlays.h[i])
                                         : std::vector<uint32_t>();
    return 1;
}

int64_t s_ahead = 0;
int64_t ahead() { return s_ahead; }

// The ring runs the real executor; presents go to the sink, not to GL.
class RthExecNoGl : public ::testing::Test {
protected:
    void SetUp() override {
        s_seen = Seen{};
        s_images = TestImages{};
        s_images.fill();
        s_ahead = 0;
        ASSERT_TRUE(kelvane_test::rth_no_gl_start(present_sink, image_source, ahead));
    }
    void TearDown() override { kelvane_test::rth_no_gl_stop(); }
};

TEST_F(RthExecNoGl, APresentRoundTripsWithItsFourImages) {
    host_osd_push("saved", 1000);
    ASSERT_TRUE(host_osd_needs_present());
    const uint64_t presents = g_rth_presents.load();
    RtStats before, after;
    rt_get_stats(&before);
    const int32_t args[6] = {64, -3, 320, 240, 1, 0};
    ASSERT_EQ(rth_record_present(RT_OP_PRESENT_VRAM, 6, args), 1);
    rt_drain();
    rt_get_stats(&after);
    uint64_t pixels = 0;
    for (int i = 0; i < 4; ++i) pixels += uint64_t(s_images.w[i]) * uint64_t(s_images.h[i]);
    const uint64_t record = (16 + k_rth_present_header + 4 * pixels + 15) / 16 * 16;
    EXPECT_EQ(after.bytes - before.bytes, record);
    EXPECT_EQ(g_rth_presents.load(), presents + 1);

    ASSERT_EQ(s_seen.calls, 1);
    EXPECT_EQ(s_seen.opcode, RT_OP_PRESENT_VRAM);
    EXPECT_EQ(s_seen.args, std::vector<int>(args, args + 6));
    EXPECT_EQ(s_seen.ov.active, 1);
    EXPECT_EQ(s_seen.ov.osd_present, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s_seen.ov.w[i], s_images.w[i]) << i;
        EXPECT_EQ(s_seen.ov.h[i], s_images.h[i]) << i;
        EXPECT_EQ(s_seen.px[i], s_images.px[i]) << i;
    }
    EXPECT_EQ(g_rt_exec.overlays.active, 0) << "the set is cleared after the present";
    EXPECT_EQ(g_rt_exec.overlays.image[0], nullptr);
}

TEST_F(RthExecNoGl, ImagesWithoutAnAreaAreNotCarried) {
    struct Case {
        const char* what;
        int image, w, h;
    };
    const Case cases[] = {
        {"message of zero height", 0, 5, 0},
        {"volume of zero width", 1, 0, 6},
        {"menu of negative height", 3, 4, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_images = TestImages{};
        s_images.w[c.image] = c.w;
        s_images.h[c.image] = c.h;
        s_images.fill();
        s_seen = Seen{};
        const int32_t args[4] = {0, 16, 224, 0};
        ASSERT_EQ(rth_record_present(RT_OP_PRESENT_WIDE, 4, args), 1);
        rt_drain();
        ASSERT_EQ(s_seen.calls, 1);
        EXPECT_EQ(s_seen.opcode, RT_OP_PRESENT_WIDE);
        EXPECT_EQ(s_seen.args, std::vector<int>(args, args + 4));
        for (int i = 0; i < 4; ++i) {
            if (i == c.image) {
                EXPECT_EQ(s_seen.ov.image[i], nullptr);
                EXPECT_EQ(s_seen.ov.w[i], 0);
                EXPECT_EQ(s_seen.ov.h[i], 0);
            } else {
                EXPECT_EQ(s_seen.px[i], s_images.px[i]) << i;
            }
        }
    }
}

TEST_F(RthExecNoGl, APresentTheRingCannotHoldIsRefused) {
    s_images.w[3] = 1024;
    s_images.h[3] = 1024;  // 4 MiB: more than half of the 1 MiB ring
    s_images.fill();
    const uint64_t presents = g_rth_presents.load();
    const int32_t args[6] = {};
    EXPECT_EQ(rth_record_present(RT_OP_PRESENT_VRAM, 6, args), 0);
    rt_drain();
    EXPECT_EQ(s_seen.calls, 0);
    EXPECT_EQ(g_rth_presents.load(), presents);
}

TEST_F(RthExecNoGl, StalePresentsAreDroppedEverySecondOneAtMost) {
    struct Case {
        int64_t ahead;
        int presents;
        int shown, stale;
    };
    const Case cases[] = {
        {2, 3, 1, 2},  // dropped, run, dropped
        {5, 4, 2, 2},
        {1, 3, 3, 0},
        {0, 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ahead);
        s_seen = Seen{};
        s_ahead = c.ahead;
        const uint64_t stale = g_rth_presents_stale.load();
        const int32_t args[6] = {0, 0, 320, 240, 0, 0};
        for (int i = 0; i < c.presents; ++i) ASSERT_EQ(rth_record_present(RT_OP_PRESENT_VRAM, 6, args), 1);
        rt_drain();
        EXPECT_EQ(s_seen.calls, c.shown);
        EXPECT_EQ(g_rth_presents_stale.load() - stale, uint64_t(c.stale));
    }
}

TEST_F(RthExecNoGl, AFrameOfOnlyItsMarkMeasuresNothing) {
    gl_renderer_render_thread_measure(1);
    for (int i = 0; i < 3; ++i) {
        uint8_t* p = rt_cmd_begin(RT_OP_FRAME_MARK, 0, 4);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0, 4);
        rt_cmd_commit();
    }
    rt_drain();
    gl_renderer_render_thread_measure(0);
    uint64_t out[6];
    gl_renderer_render_thread_costs(out);
    for (uint64_t v : out) EXPECT_EQ(v, 0u);
}

// The real render thread with the executor on a GL context.
class RthExecGl : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        rth_exec_power_on_reset();
        std::memset(gpu_get_vram(), 0, k_rth_vram_bytes);
        gl_renderer_bind_vram(gpu_get_vram());
    }
    void TearDown() override {
        gl_renderer_render_thread_measure(0);
        gl_renderer_render_thread_stop();
        gr_set_backend(0);
        unsetenv("PSX_DYNRES_GPU_TIMER");
        env_reset_for_test();
        rth_exec_power_on_reset();
        GlTest::TearDown();
    }
    // The timer switch as given (null: unset), read afresh by a new context.
    static void fresh_with_timer(const char* env) {
        if (env)
            setenv("PSX_DYNRES_GPU_TIMER", env, 1);
        else
            unsetenv("PSX_DYNRES_GPU_TIMER");
        env_reset_for_test();
        gl_renderer_shutdown();
        rth_exec_power_on_reset();
    }
    bool bring_up() {
        if (!init()) return false;
        gl_direct_backend()->init(gpu_get_vram());
        gl_renderer_register_backend();
        ::testing::internal::CaptureStdout();
        gr_set_backend(1);
        ::testing::internal::GetCapturedStdout();
        return gr_backend() == 1 && gl_renderer_render_thread_start(2) == 1;
    }
    // Frames of a few fills, each ended at the boundary.
    static void frames(int n) {
        const GpuBackend& t = *gr_active_table();
        for (int f = 0; f < n; ++f) {
            for (int i = 0; i < 8; ++i) t.fill_rect(16 * i, 8 * f, 64, 64, uint16_t(0x1111 * (i + 1)));
            gl_renderer_render_thread_frame_boundary();
        }
    }
    static void costs(uint64_t* out) {
        rt_drain();
        gl_renderer_render_thread_costs(out);
    }
};

enum { k_frames, k_cost, k_cpu, k_gpu, k_gpu_frames, k_dropped };

// Blending's settings change while the render thread presents frames: the
// setters take the context first, the suspension switch travels as a record
// (opcode 30) and is applied on the render thread. The ThreadSanitizer build
// (-DKELVANE_TSAN=ON) checks that nothing is shared without that hand-over.
TEST_F(RthExecGl, BlendingSettingsChangeWhileTheRenderThreadPresentsFrames) {
    gl_interp_power_on_reset();
    ASSERT_TRUE(bring_up());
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
    EXPECT_EQ(g_gl_interp.suspended, 0);
    gl_renderer_render_thread_stop();
    EXPECT_EQ(gl_renderer_interpolation_enabled(), 0);
    gl_interp_power_on_reset();
}

TEST_F(RthExecGl, CostsAreMeasuredWithAndWithoutTheGpuTimer) {
    struct Case {
        const char* env;   // null: unset
        const char* hide;  // an entry point the driver lacks, or null
        int timer;         // the decision
    };
    const Case cases[] = {
        {nullptr, nullptr, 1}, {"0", nullptr, 0}, {"00", nullptr, 0}, {"1", nullptr, 1},
        {nullptr, "glGetQueryObjectui64v", 0}, {"1", "glBeginQuery", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.env ? c.env : "unset") + " " + (c.hide ? c.hide : ""));
        fresh_with_timer(c.env);
        gl_entry_hide_for_test(c.hide);
        ASSERT_TRUE(bring_up());
        gl_renderer_render_thread_measure(1);
        frames(6);
        // Query results come once the commands reach the driver: a hand-over
        // between frames flushes them (a present would) and drops nothing;
        // finishing them here keeps the test independent of the load.
        rt_drain();
        gl_rth_acquire("test_flush");
        g_glFinish();
        gl_renderer_render_thread_frame_boundary();
        frames(6);
        uint64_t out[6];
        costs(out);
        gl_renderer_render_thread_measure(0);
        EXPECT_EQ(rth_gpu_timer_state(), c.timer);
        EXPECT_GE(out[k_frames], 1u);
        EXPECT_LE(out[k_frames], 12u);
        EXPECT_GT(out[k_cost], 0u);
        EXPECT_EQ(out[k_dropped], 0u);
        if (c.timer) {
            // GPU-timed frames are harvested once their queries answer; with
            // eight waiting, frames are measured on the processor only.
            EXPECT_GE(out[k_gpu_frames], 1u);
            EXPECT_LE(out[k_gpu_frames], out[k_frames]);
            EXPECT_GT(out[k_gpu], 0u);
            EXPECT_GE(out[k_cost], out[k_cpu]);
        } else {
            EXPECT_EQ(out[k_frames], 12u) << "each frame is accounted at its mark";
            EXPECT_EQ(out[k_gpu], 0u);
            EXPECT_EQ(out[k_gpu_frames], 0u);
            EXPECT_EQ(out[k_cost], out[k_cpu]);
        }
        gl_renderer_render_thread_stop();
    }
}

TEST_F(RthExecGl, AHandOverInTheMiddleOfAFrameDropsIt) {
    for (const char* env : {"1", "0"}) {
        SCOPED_TRACE(env);
        fresh_with_timer(env);
        ASSERT_TRUE(bring_up());
        gl_renderer_render_thread_measure(1);
        frames(3);
        uint64_t before[6];
        costs(before);
        // Records of the frame have run (the measurement is open), then the
        // emulation thread takes the context.
        gr_active_table()->fill_rect(0, 0, 8, 8, 0x7FFF);
        rt_drain();
        gl_rth_acquire("test_mid_frame");
        gl_renderer_render_thread_frame_boundary();  // given back, then the mark
        uint64_t after[6];
        costs(after);
        EXPECT_EQ(after[k_dropped], before[k_dropped] + 1);
        EXPECT_EQ(after[k_frames], before[k_frames]) << "no frame is accounted for the dropped one";
        // The next frames are measured again.
        frames(2);
        costs(after);
        EXPECT_EQ(after[k_dropped], before[k_dropped] + 1);
        if (env[0] == '0') {
            EXPECT_EQ(after[k_frames], before[k_frames] + 2);
        }
        gl_renderer_render_thread_measure(0);
        gl_renderer_render_thread_stop();
    }
}

// One record and the frame mark, run by the executor on this thread.
void exec_fill() {
    RtRecordHeader h = {};
    h.opcode = RT_OP_FILL_RECT;
    h.payload = 20;
    h.size = 48;
    const uint32_t a[5] = {0, 0, 8, 8, 0x1234};
    gl_rth_exec(nullptr, &h, reinterpret_cast<const uint8_t*>(a));
}
void exec_mark() {
    RtRecordHeader h = {};
    h.opcode = RT_OP_FRAME_MARK;
    h.payload = 4;
    h.size = 32;
    const uint32_t z = 0;
    gl_rth_exec(nullptr, &h, reinterpret_cast<const uint8_t*>(&z));
}

TEST_F(RthExecGl, PausesAreLeftOutAndAFifthSegmentDropsTheFrame) {
    for (const char* env : {"0", "1"}) {
        SCOPED_TRACE(env);
        fresh_with_timer(env);
        ASSERT_TRUE(init());
        gl_direct_backend()->init(gpu_get_vram());
        gl_renderer_render_thread_measure(1);
        // A frame paused for 50 ms costs at least that much less than it took.
        const uint64_t begin = rt_now_ns();
        exec_fill();
        rth_measure_pause();
        rth_measure_pause();  // a second pause changes nothing
        const uint64_t t0 = rt_now_ns();
        while (rt_now_ns() - t0 < 50000000ull) {
        }
        rth_measure_resume();
        exec_mark();
        const uint64_t took = rt_now_ns() - begin;
        uint64_t out[6];
        gl_renderer_render_thread_costs(out);
        if (env[0] == '0') {
            EXPECT_EQ(out[k_frames], 1u);
            EXPECT_LE(out[k_cpu] + 50000000u, took) << "the pause is excluded";
        }
        EXPECT_EQ(out[k_dropped], 0u);
        // Four pauses give five segments: the frame cannot be measured. A
        // pause still open at the mark is resumed first.
        exec_fill();
        for (int i = 0; i < 4; ++i) {
            rth_measure_pause();
            rth_measure_resume();
        }
        rth_measure_pause();
        exec_mark();
        gl_renderer_render_thread_costs(out);
        EXPECT_EQ(out[k_dropped], env[0] == '1' ? 1u : 0u);
        EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
        gl_renderer_render_thread_measure(0);
    }
}

// The GL state a record could disturb.
std::vector<GLint> gl_snapshot() {
    const GLenum names[] = {GL_DRAW_FRAMEBUFFER_BINDING, GL_READ_FRAMEBUFFER_BINDING, GL_CURRENT_PROGRAM,
                            GL_VERTEX_ARRAY_BINDING,      GL_ACTIVE_TEXTURE,          GL_TEXTURE_BINDING_2D,
                            GL_ARRAY_BUFFER_BINDING,      GL_BLEND,                   GL_SCISSOR_TEST,
                            GL_DEPTH_TEST,                GL_STENCIL_TEST,            GL_BLEND_SRC_RGB,
                            GL_BLEND_DST_RGB,             GL_BLEND_EQUATION_RGB,      GL_UNPACK_ALIGNMENT};
    std::vector<GLint> v;
    for (GLenum n : names) {
        GLint x = -12345;
        g_glGetIntegerv(n, &x);
        v.push_back(x);
    }
    GLint box[4] = {};
    g_glGetIntegerv(GL_VIEWPORT, box);
    v.insert(v.end(), box, box + 4);
    g_glGetIntegerv(GL_SCISSOR_BOX, box);
    v.insert(v.end(), box, box + 4);
    return v;
}

TEST_F(RthExecGl, FrameGenerationSourcesLeaveGlStateAsItWas) {
    ASSERT_TRUE(init());
    // Something other than the defaults, so a reset would show.
    g_glViewport(3, 5, 70, 90);
    g_glEnable(GL_SCISSOR_TEST);
    g_glScissor(1, 2, 30, 40);
    const std::vector<GLint> before = gl_snapshot();
    RtRecordHeader h = {};
    h.opcode = RT_OP_FG_SOURCE;
    h.payload = 84;
    h.size = 16 + 96;
    h.tag = 0x000F;
    uint8_t payload[84];
    for (int i = 0; i < 84; ++i) payload[i] = uint8_t(i * 37);
    gl_rth_exec(nullptr, &h, payload);
    EXPECT_EQ(gl_snapshot(), before);
    EXPECT_EQ(g_rt_exec.prim, 0) << "cleared after the record";
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
    g_glDisable(GL_SCISSOR_TEST);
}

TEST_F(RthExecGl, ADeferredPeekFillsItsDestinationBeforeTheStopReturns) {
    ASSERT_TRUE(bring_up());
    const GpuBackend& t = *gr_active_table();
    t.fill_rect(32, 16, 16, 8, 0x2A5F);
    // The destination must outlive the record: it is freed only after the stop.
    auto* dst = static_cast<uint16_t*>(std::malloc(16 * 8 * 2));
    ASSERT_NE(dst, nullptr);
    std::memset(dst, 0, 16 * 8 * 2);
    struct Refused {
        int x, y, w, h;
    };
    for (const Refused& r : {Refused{-1, 0, 4, 4}, Refused{1020, 0, 8, 1}, Refused{0, 0, 0, 5}, Refused{0, 510, 1, 3}})
        EXPECT_EQ(gl_renderer_fbo_peek_deferred(r.x, r.y, r.w, r.h, dst), 0) << r.x << "," << r.y;
    RtStats before, after;
    rt_get_stats(&before);
    EXPECT_EQ(gl_renderer_fbo_peek_deferred(32, 16, 16, 8, dst), 1);
    rt_get_stats(&after);
    EXPECT_EQ(after.records, before.records + 1) << "recorded, not run here";
    EXPECT_EQ(rt_held(), 0);
    gl_renderer_render_thread_stop();
    for (int i = 0; i < 16 * 8; ++i) ASSERT_EQ(dst[i], 0x2A5F) << i;
    std::free(dst);
}

}  // namespace
