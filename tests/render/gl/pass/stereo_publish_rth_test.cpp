// The published stereo pair against the present side across the render
// thread's hand-over: the emulation thread publishes through
// gl_renderer_stereo_publish, which takes the context first (the take guard),
// while the render thread runs the real executor over recorded presents and
// reads the published pair where the side-by-side present reads it. GL is
// faked: the eyes are staged without a capture and presents go to a sink.
// Also meant for the thread-check build (README, "Thread checks").
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "render/gl/gl_state.h"
#include "render/gl/pass/gl_pass.h"
#include "render/gl/pass/render_stereo.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/gl_rth.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/pass/render_pass.h"
#include "tests/support/rth_no_gl.h"

namespace {

bool no_images(int, const uint32_t**, int*, int*) { return false; }
int64_t none_ahead() { return 0; }

// Every field of pair `id` follows from it, so a pair read half before and
// half after a publish shows.
struct Expected {
    GLuint tex[2];
    int w, h;
    uint64_t cycles;
};
Expected expected(uint64_t id) {
    return {{GLuint(2 * id + 1), GLuint(2 * id + 2)}, 64 + int(id % 7), 32 + int(id % 5), id * 564480};
}

std::atomic<int> s_presents{0}, s_torn{0}, s_stale{0};

// In place of the GL present, on the render thread: what the side-by-side
// present reads of the published pair. args[0] is the pair published before
// the present was recorded.
int present_sink(uint16_t, const int* args, int) {
    s_presents.fetch_add(1);
    if (!rt_on_render_thread()) s_torn.fetch_add(1000);
    if (!g_gl_stereo.valid) {
        if (args[0] != 0) s_stale.fetch_add(1);
        return 1;
    }
    const GlStereoPair& p = g_gl_stereo.pairs[g_gl_stereo.current & 1];
    const uint64_t id = p.cycles / 564480;
    const Expected e = expected(id);
    if (p.tex[0] != e.tex[0] || p.tex[1] != e.tex[1] || p.w[0] != e.w || p.w[1] != e.w || p.h[0] != e.h ||
        p.h[1] != e.h || p.cycles != e.cycles)
        s_torn.fetch_add(1);
    if (id < uint64_t(args[0])) s_stale.fetch_add(1);
    return 1;
}

class StereoPublishRth : public ::testing::Test {
protected:
    void SetUp() override {
        gl_renderer_stereo_reset();
        // A take copies the render thread's VRAM over the emulation thread's.
        g_rth_vram_pub = gpu_get_vram();
        g_rth_vram_priv = static_cast<uint16_t*>(std::calloc(1, k_rth_vram_bytes));
        ASSERT_NE(g_rth_vram_priv, nullptr);
        ASSERT_TRUE(kelvane_test::rth_no_gl_start(present_sink, no_images, none_ahead));
    }
    void TearDown() override {
        kelvane_test::rth_no_gl_stop();
        gl_renderer_stereo_reset();
        std::free(g_rth_vram_priv);
        g_rth_vram_priv = g_rth_vram_pub = nullptr;
    }
};

TEST_F(StereoPublishRth, ThePresentSideSeesWholePairsPublishedUnderTheTakeGuard) {
    s_presents = s_torn = s_stale = 0;
    constexpr int k_frames = 1500;
    int32_t published = 0;
    for (int frame = 1; frame <= k_frames; ++frame) {
        for (int i = 0; i < 2; ++i) {
            const int32_t args[6] = {published, 0, 320, 240, 0, 0};
            ASSERT_EQ(rth_record_present(RT_OP_PRESENT_VRAM, 6, args), 1);
        }
        rt_frame_end();
        if (frame % 3 == 0) continue;  // a shed pair: nothing published
        // Both eyes of the next pair finished on the emulation thread. The
        // staging pair is the emulation thread's alone, so staging it takes
        // nothing: the publish's own take is what this checks.
        const uint64_t id = uint64_t(published) + 1;
        const Expected e = expected(id);
        gl_renderer_stereo_stage_for_test(0, e.tex[0], e.w, e.h);
        gl_renderer_stereo_stage_for_test(1, e.tex[1], e.w, e.h);
        ASSERT_EQ(rt_held(), 0);
        const int32_t views[2][3] = {};
        ASSERT_EQ(gl_renderer_stereo_publish(id, e.cycles, views), 1);
        EXPECT_EQ(rt_held(), 1) << "publishing took the context";
        published = int32_t(id);
        rt_release();  // the frame boundary gives it back
    }
    rt_drain();
    EXPECT_EQ(s_presents.load(), 2 * k_frames);
    EXPECT_EQ(s_torn.load(), 0) << "a present saw parts of two pairs";
    EXPECT_EQ(s_stale.load(), 0) << "a present recorded after a publish saw an older pair";
    EXPECT_EQ(gl_stereo_published_pair(nullptr), uint64_t(published));
}

}  // namespace
