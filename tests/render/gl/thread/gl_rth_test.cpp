// The render and present threads on a real GL context (Xvfb, llvmpipe): what
// the render thread draws is what the emulation thread reads after taking the
// context, the frame boundary's hand-back, the present thread's slots and the
// JSON of both.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_host.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/thread/gl_rt_backend.h"
#include "render/gl/thread/gl_rth.h"
#include "render/gl/thread/pt_slots.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "runtime/patches/widescreen.h"
#include "tests/support/gl_dual.h"
#include "tests/support/gl_fixture.h"

namespace {

// Exercises the two threads through the renderer's entry points and checks pixels, counters and
// log text. Draw calls made through the active table, or by record_fill, become ring records,
// which the render thread runs with fill_exec or, when the hook is null, with the default
// executor. A test takes the context before it looks at pixels, and the next frame boundary gives
// it back if the display allows that. Two VRAM copies are in play: the private one is bound while
// the render thread draws, the public one while the context is held.
std::atomic<int> s_exec_other_thread{0};
// Written in SetUp before a test starts the render thread, so fill_exec can compare against it
// without a lock.
std::thread::id s_test_thread;

// Runs fills on the render thread with the OpenGL table itself.
void fill_exec(void*, const RtRecordHeader* h, const uint8_t* p) {
    // The flag stays set once one record has run on another thread; a later fill on the test
    // thread does not clear it.
    if (std::this_thread::get_id() != s_test_thread) s_exec_other_thread.store(1);
    // Every other opcode is dropped, so under this executor state changes have no effect on what
    // is drawn.
    if (h->opcode != RT_OP_FILL_RECT) return;
    // Same layout as in record_fill: five 32-bit words, 20 bytes. They are copied out because the
    // payload arrives as plain bytes.
    uint32_t a[5];
    std::memcpy(a, p, sizeof a);
    gl_direct_backend()->fill_rect(int(a[0]), int(a[1]), int(a[2]), int(a[3]), uint16_t(a[4]));
}

// Writes the record straight into the ring, past the backend table. The render thread cannot see
// it before the commit. The ASSERT leaves only this helper, so a calling test runs on after a
// refused reservation.
void record_fill(int x, int y, int w, int h, uint16_t c) {
    uint8_t* p = rt_cmd_begin(RT_OP_FILL_RECT, 0, 20);
    ASSERT_NE(p, nullptr);
    // Signed coordinates travel as uint32_t and are cast back to int by fill_exec; the 16-bit
    // colour is widened to fill its word.
    const uint32_t a[5] = {uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h), c};
    std::memcpy(p, a, sizeof a);
    rt_cmd_commit();
}

// The buffer starts zeroed and the string ends at the first NUL, so if nothing is written the
// result is an empty string.
std::string json() {
    std::vector<char> buf(8192);
    gl_renderer_render_thread_json(buf.data(), buf.size());
    return buf.data();
}

class GlRth : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked again before VRAM and the renderer are touched.
        if (IsSkipped() || HasFatalFailure()) return;
        s_test_thread = std::this_thread::get_id();
        s_exec_other_thread.store(0);
        // Pixels outside a test's own fills must read 0; the first test checks this at (9, 20).
        std::memset(gpu_get_vram(), 0, k_rth_vram_bytes);
        gl_renderer_bind_vram(gpu_get_vram());
        // Installed before a test starts the thread. Tests that need every operation executed
        // replace it with nullptr first.
        gl_renderer_render_thread_exec_for_test(fill_exec);
        // Present thread off, three slots: a test that wants it asks for it before it starts the
        // render thread.
        gl_renderer_set_present_thread(0, 3);
    }
    // The stop comes first, because it brings the context back to this thread before the backend
    // is switched and the base class tears GL down. TearDown also runs after a skipped or failed
    // SetUp, when there may be no thread to stop.
    void TearDown() override {
        gl_renderer_render_thread_stop();
        gl_renderer_render_thread_exec_for_test(nullptr);
        gl_renderer_set_present_thread(0, 3);
        // Undoes the size that the slot framebuffer test sets, such as 64 x 48, before another
        // test runs.
        gl_renderer_present_window_size_for_test(-1, 0);
        gr_set_backend(0);
        GlTest::TearDown();
    }
    // Makes the context, initialises the direct table with VRAM, registers the backend and only
    // then selects it. What the selection prints is captured to keep it out of the test output.
    bool bring_up(std::string* log = nullptr) {
        if (!init(log)) return false;
        gpu_direct_init();
        gl_renderer_register_backend();
        ::testing::internal::CaptureStdout();
        gr_set_backend(1);
        ::testing::internal::GetCapturedStdout();
        // The backend in use is read back, so a switch that did not take place counts as a
        // failure.
        return gr_backend() == 1;
    }
    static void gpu_direct_init() { gl_direct_backend()->init(gpu_get_vram()); }
    // Goes through the direct table, which does not take the context by itself. Call it only while
    // the context is held or after the render thread has stopped.
    static uint16_t read_px(int x, int y) {
        uint16_t v = 0;
        gl_direct_backend()->vram_transfer_out(x, y, 1, 1, &v);
        return v;
    }
};

// Goes round twice: record, frame boundary, take. The first take is explicit, the second comes
// from a VRAM read, and the stop then happens while the context is held.
TEST_F(GlRth, WhatTheRenderThreadDrawsIsWhatTheEmulationThreadReadsAfterTaking) {
    ASSERT_TRUE(bring_up());
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    EXPECT_EQ(gl_renderer_render_thread_active(), 1);
    EXPECT_EQ(gr_active_table(), gl_rt_backend_table());
    EXPECT_EQ(gl_renderer_render_thread_start(2), 1) << "a second start changes nothing";
    EXPECT_EQ(g_gl_coherence.bound_vram, g_rth_vram_priv) << "the render thread's own copy is bound";

    // Covers x 10 to 39 and y 20 to 59, so (9, 20) lies just outside and (39, 59) is the last
    // pixel inside.
    record_fill(10, 20, 30, 40, 0x7C1F);
    gl_renderer_render_thread_frame_boundary();
    // Taking waits until the recorded fill has run, so the flag and the pixels below need no
    // further waiting.
    gl_rth_acquire("test_read");
    EXPECT_EQ(rt_held(), 1);
    EXPECT_EQ(g_gl_coherence.bound_vram, g_rth_vram_pub);
    EXPECT_EQ(s_exec_other_thread.load(), 1);
    std::vector<uint16_t> px(30 * 40);
    gl_direct_backend()->vram_transfer_out(10, 20, 30, 40, px.data());
    // ASSERT stops at the first wrong pixel instead of reporting up to 1200 of them.
    for (uint16_t v : px) ASSERT_EQ(v, 0x7C1F);
    EXPECT_EQ(read_px(9, 20), 0);

    // Eligible at the boundary: public goes over private and the thread resumes.
    gl_renderer_render_thread_frame_boundary();
    EXPECT_EQ(rt_held(), 0);
    EXPECT_EQ(g_gl_coherence.bound_vram, g_rth_vram_priv);
    // Compared before the next fill is recorded, while the render thread has no drawing to do that
    // could change the private copy.
    EXPECT_EQ(std::memcmp(g_rth_vram_priv, g_rth_vram_pub, k_rth_vram_bytes), 0);
    // Covers 100 to 107 in both directions; (107, 107), read after the stop, is its last pixel.
    record_fill(100, 100, 8, 8, 0x03E0);
    gl_renderer_render_thread_frame_boundary();
    // A read through the table in use takes the context under the slot's name.
    EXPECT_EQ(gr_vram_read(103, 104), 0x03E0);
    const std::string j = json();
    EXPECT_NE(j.find("\"active\":1,\"held\":1,\"max_frames\":2,"), std::string::npos) << j;
    // The two takes are test_read and vram_read. The one release is the second frame boundary; the
    // first and third found nothing held.
    EXPECT_NE(j.find("\"acquires\":2,\"releases\":1,"), std::string::npos) << j;
    // An event carries the number of frames produced when it was taken, and three boundaries came
    // before the VRAM read.
    EXPECT_NE(j.find("\"recent_acquires\":[{\"frame\":3,"), std::string::npos) << j;
    const size_t newest = j.find("\"reason\":\"vram_read\""), oldest = j.find("\"reason\":\"test_read\"");
    ASSERT_NE(newest, std::string::npos) << j;
    EXPECT_LT(newest, oldest) << "newest first";
    EXPECT_NE(j.find("}],\"present_thread\":{\"active\":0,"), std::string::npos) << j;

    // Stopping while held leaves the public copy bound and puts the direct table back; the fills
    // of both rounds must still be readable.
    gl_renderer_render_thread_stop();
    EXPECT_EQ(gl_renderer_render_thread_active(), 0);
    EXPECT_EQ(gr_active_table(), gl_direct_backend());
    EXPECT_EQ(g_gl_coherence.bound_vram, g_rth_vram_pub);
    EXPECT_EQ(read_px(107, 107), 0x03E0);
    EXPECT_EQ(read_px(39, 59), 0x7C1F);
}

TEST_F(GlRth, AnIneligibleDisplayKeepsTheContextHeldFrameAfterFrame) {
    ASSERT_TRUE(bring_up());
    ASSERT_EQ(gl_renderer_render_thread_start(1), 1);
    // Set after the start, because a start with a 24-bit display is refused.
    gpu_write_gp1(0x08000010);  // 24-bit display
    ASSERT_EQ(gpu_display_is_depth24(), 1);
    // The first boundary takes the context and the next two find it already held, which gives one
    // acquire for three frames.
    for (int i = 0; i < 3; ++i) {
        gl_renderer_render_thread_frame_boundary();
        EXPECT_EQ(rt_held(), 1);
    }
    RtStats st;
    rt_get_stats(&st);
    EXPECT_EQ(st.acquires, 1u);
    EXPECT_EQ(st.frames_produced, 3u);
    // Held frames have no marker for the render thread to run, yet they count as consumed at once;
    // otherwise the produced count would run ahead.
    EXPECT_EQ(st.frames_consumed, 3u);
    EXPECT_EQ(st.records, 0u) << "no frame marker while held";
    RtAcquireEvent ev;
    ASSERT_EQ(rt_acquire_events(&ev, 1), 1);
    EXPECT_STREQ(ev.reason, "ineligible");
    // Drawing while held lands in public; leaving 24-bit mode hands it over.
    EXPECT_EQ(g_gl_coherence.bound_vram, g_rth_vram_pub);
    // Written to memory without any GL call, so the value can reach the private copy only through
    // the copy made at the hand-over.
    g_rth_vram_pub[5] = 0x1234;
    gpu_write_gp1(0x08000000);
    gl_renderer_render_thread_frame_boundary();
    EXPECT_EQ(rt_held(), 0);
    EXPECT_EQ(g_rth_vram_priv[5], 0x1234);
    EXPECT_EQ(g_gl_coherence.bound_vram, g_rth_vram_priv);
}

TEST_F(GlRth, StartRefusalsLeaveEverythingAsItWas) {
    struct Case {
        const char* what;
        void (*arrange)(void);
        // Must undo exactly what arrange did. A condition left behind would make the next case
        // refuse for the wrong reason and the final start fail.
        void (*restore)(void);
    };
    const Case cases[] = {
        {"24-bit display", [] { gpu_write_gp1(0x08000010); }, [] { gpu_write_gp1(0x08000000); }},
        {"software backend", [] { gr_set_backend(0); },
         [] {
             ::testing::internal::CaptureStdout();
             gr_set_backend(1);
             ::testing::internal::GetCapturedStdout();
         }},
        {"render pass active", [] { g_pass_active = 1; }, [] { g_pass_active = 0; }},
    };
    ASSERT_TRUE(bring_up());
    // A refused start must not have swapped in the private copy, so the same pointer is expected
    // after each case.
    uint16_t* const before = g_gl_coherence.bound_vram;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        EXPECT_EQ(gl_renderer_render_thread_start(2), 0);
        EXPECT_EQ(gl_renderer_render_thread_active(), 0);
        EXPECT_EQ(rt_running(), 0);
        EXPECT_EQ(g_gl_coherence.bound_vram, before);
        c.restore();
    }
    // The same call now succeeds, which shows that the arranged conditions caused the refusals and
    // that nothing of them remained.
    EXPECT_EQ(gl_renderer_render_thread_start(2), 1);
}

TEST_F(GlRth, PresentThreadSlotCounts) {
    struct Case {
        int want, slots, expect;
    };
    // The slot count is held between 2 and 4: 1 becomes 2, 9 becomes 4, 3 stays and -4 becomes 2.
    // The last case shows that this also applies with the present thread switched off.
    const Case cases[] = {{1, 1, 2}, {1, 9, 4}, {1, 3, 3}, {0, -4, 2}};
    for (const Case& c : cases) {
        gl_renderer_set_present_thread(c.want, c.slots);
        EXPECT_EQ(gl_renderer_present_thread_slots(), c.expect) << c.slots;
    }
}

TEST_F(GlRth, PresentThreadSwapsSlotsAndPresentsWhatIsQueuedOnStop) {
    ASSERT_TRUE(bring_up());
    gl_renderer_set_present_thread(1, 2);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("kelvane: present thread on (2 slots)\n"), std::string::npos) << log;
    ASSERT_EQ(gl_renderer_present_thread_active(), 1);
    // With the context taken, this thread does the drawing and the swaps itself, so the slot order
    // can be checked step by step.
    gl_rth_acquire("test_swap");
    int W = 0, H = 0;
    host_gl_drawable_size(window(), &W, &H);
    for (int i = 0; i < 6; ++i) {
        // Binding framebuffer 0 must land on the current slot's framebuffer. The query below
        // returns the name really bound, which therefore may not be 0.
        g_glBindFramebuffer(GL_FRAMEBUFFER, 0);  // the current slot
        GLint bound = 0;
        g_glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), pt_target_fbo());
        EXPECT_NE(bound, 0);
        g_glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        g_glClear(GL_COLOR_BUFFER_BIT);
        gl_swap_now();
        // The swaps begin in slot 0, so pt_current reads 1, 0, 1, 0, 1, 0 after them.
        EXPECT_EQ(pt_current(), (i + 1) % 2) << "two slots alternate";
    }
    int w = 0, h = 0, gen = 0;
    // Slot 0 was drawn in on the first, third and fifth pass, so a generation of 1 means two
    // reuses.
    gl_renderer_present_slot_info_for_test(0, &w, &h, &gen);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    EXPECT_EQ(gen, 1) << "made once, reused while the window keeps its size";
    std::vector<char> buf(512);
    gl_renderer_present_thread_json(buf.data(), int(buf.size()));
    // The text stops at the submits. The present thread may still be behind here, so its count of
    // presents is checked only after the stop.
    EXPECT_NE(std::string(buf.data()).find("\"present_thread\":{\"active\":1,\"slots\":2,\"submits\":6,"),
              std::string::npos)
        << buf.data();
    gl_renderer_render_thread_stop();
    EXPECT_EQ(gl_renderer_present_thread_active(), 0);
    PtStats st;
    pt_get_stats(&st);
    EXPECT_EQ(st.presents, 6u) << "queued slots are presented before the thread ends";
    gl_renderer_present_thread_json(buf.data(), int(buf.size()));
    EXPECT_NE(std::string(buf.data()).find("\"active\":0,\"slots\":2,\"submits\":6,\"presents\":6,"),
              std::string::npos)
        << buf.data();
    // glGetError reports errors recorded earlier, so one query at the end covers the calls this
    // thread made in the context.
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlRth, SlotFramebuffersFollowTheWindowSize) {
    ASSERT_TRUE(bring_up());
    gl_renderer_set_present_thread(1, 3);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(gl_renderer_present_thread_active(), 1);
    gl_rth_acquire("test_slots");
    struct Case {
        // The made field is how much the slot's generation grows in that case, not its absolute
        // value.
        int win_w, win_h, slot_w, slot_h, made;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 1},      // minimised
        {0, 0, 1, 1, 0},      // same size: kept
        {64, 48, 64, 48, 1},  // resized: made again
    };
    int gen0 = 0;
    // Nothing is swapped in this test, so pt_current names the same slot throughout and its
    // generation can serve as the baseline.
    gl_renderer_present_slot_info_for_test(pt_current(), nullptr, nullptr, &gen0);
    for (const Case& c : cases) {
        gl_renderer_present_window_size_for_test(c.win_w, c.win_h);
        // The target is asked for after the size changes and before the slot info is read, so a
        // rebuilt framebuffer shows up in gen.
        EXPECT_NE(pt_target_fbo(), 0u);
        int w = 0, h = 0, gen = 0;
        gl_renderer_present_slot_info_for_test(pt_current(), &w, &h, &gen);
        EXPECT_EQ(w, c.slot_w);
        EXPECT_EQ(h, c.slot_h);
        EXPECT_EQ(gen, gen0 + c.made);
        // Each case is measured from the one before it, so the generation grows by 1, 0 and 1.
        gen0 = gen;
    }
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlRth, WithoutSyncObjectsSwapsStayWhereTheyAre) {
    // Hidden before the renderer is brought up, so that setting up the context already goes
    // without it.
    gl_entry_hide_for_test("glFenceSync");
    ASSERT_TRUE(bring_up());
    gl_renderer_set_present_thread(1, 3);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("kelvane: present thread: no sync objects; swaps stay on the render thread\n"),
              std::string::npos)
        << log;
    // Only the present thread is given up; the start itself still succeeds and the render thread
    // runs.
    EXPECT_EQ(gl_renderer_present_thread_active(), 0);
    EXPECT_EQ(gl_renderer_render_thread_active(), 1);
}

}  // namespace

namespace {

using gl_dual::Op;
using gl_dual::Scene;

// Every recorded operation kind, over a textured background.
Scene mixed_scene() {
    // Works out to 256 + 1 = 257. The upload below puts its 64 x 64 texels at x 64, y 0, where the
    // textured operations then read them.
    const int page = (2 << 7) | 1;  // 15-bit texels at x 64
    // The order matters. Semi-transparency, window, mask and dither stay in force until set again,
    // so each is switched on just before the shapes it is meant for and off after them. The copy
    // near the end comes after the triangle drawn around (300, 10), so it moves pixels that were
    // already drawn.
    Scene s = {
        {Op::fill, {0, 0, 1024, 512, 0x0C63}},
        {Op::upload, {64, 0, 64, 64, 3}},
        {Op::area, {0, 0, 700, 400}},
        {Op::semi, {1, 1}},
        {Op::gouraud_tri, {300, 10, 0x7C00, 420, 60, 0x03E0, 310, 140, 0x001F}},
        {Op::semi, {0, 0}},
        {Op::flat_tri, {20, 200, 120, 220, 40, 300, 0x4210}},
        {Op::modulation, {128, 64, 200, 0}},
        {Op::tex_rect, {500, 100, 64, 64, 0, 0, 0, 480, page}},
        {Op::tex_rect_scaled, {500, 200, 96, 48, 0, 0, 63, 31, 0, 480, page}},
        {Op::window, {0x000421}},
        {Op::tex_tri, {600, 300, 0, 0, 690, 310, 63, 0, 620, 390, 0, 63, 0, 480, page}},
        {Op::window, {0}},
        {Op::mask, {1, 0}},
        {Op::flat_rect, {150, 150, 40, 30, 0x2A2A}},
        {Op::mask, {0, 1}},
        {Op::line, {10, 10, 200, 90, 0x7FFF}},
        {Op::shaded_line, {10, 100, 0x7C00, 250, 30, 0x001F}},
        {Op::dither, {1}},
        {Op::gouraud_tri, {100, 320, 0x1111, 260, 330, 0x6666, 130, 390, 0x3C3C}},
        {Op::dither, {0}},
        {Op::copy, {300, 10, 800, 420, 100, 60}},
        {Op::poke, {1000, 500, 0x1357}},
    };
    return s;
}

// Both runs of the comparison must begin from the same state. VRAM alone is not enough: draw state
// left by the first run could change the pixels of the second.
void fresh_machine_vram() {
    std::memset(gpu_get_vram(), 0, k_rth_vram_bytes);
    sw_power_on_reset();
    gl_prims_power_on_reset();
}

}  // namespace

TEST_F(GlRth, RecordedDrawingEqualsDirectDrawing) {
    const Scene scene = mixed_scene();
    fresh_machine_vram();
    // The reference picture, drawn with no render thread running.
    const std::vector<uint16_t> direct = gl_dual::run_gl(scene, 1, window());
    ASSERT_FALSE(direct.empty());
    // The direct run's renderer is closed before bring_up makes a new one for the recorded run.
    gl_renderer_shutdown();

    fresh_machine_vram();
    // Back to the default executor: fill_exec would drop everything in the scene except the fill.
    gl_renderer_render_thread_exec_for_test(nullptr);
    ASSERT_TRUE(bring_up());
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    // The active table is now the recording one, so playing the same scene fills the ring instead
    // of calling GL on this thread.
    gl_dual::play(*gr_active_table(), scene, false);
    gl_renderer_render_thread_frame_boundary();
    RtStats st;
    rt_get_stats(&st);
    EXPECT_EQ(st.acquires, 0u) << "nothing of the scene needs the context";
    EXPECT_EQ(st.records, uint64_t(scene.size())) << "one record per call";
    gl_rth_acquire("compare");
    // bound_vram is plain memory, so what GL drew must be brought back into it before it is
    // copied. That needs the context, hence the take above.
    ensure_cpu();
    const std::vector<uint16_t> recorded(g_gl_coherence.bound_vram, g_gl_coherence.bound_vram + 1024 * 512);
    const auto d = gl_dual::differences(direct, recorded);
    EXPECT_TRUE(d.empty()) << d.size() << " pixels differ: " << gl_dual::show(d);
}

// Reason of the newest take. An empty string stands for no take so far or one without a reason, so
// EXPECT_STREQ never gets a null pointer from here.
const char* last_reason() {
    RtAcquireEvent ev;
    return rt_acquire_events(&ev, 1) == 1 && ev.reason ? ev.reason : "";
}

// The cases share one running render thread. Each starts from a frame boundary that hands back
// whatever the previous case left held.
TEST_F(GlRth, RecordingEdgeCases) {
    gl_renderer_render_thread_exec_for_test(nullptr);
    ASSERT_TRUE(bring_up());
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    const GpuBackend& t = *gr_active_table();
    // 4096 x 2100 pixels of 2 bytes are 17,203,200 bytes, more than the 16 MiB that a record may
    // take. It is static so that a lambda without captures, which must convert to a function
    // pointer, can use it.
    static std::vector<uint16_t> big(size_t(4096) * 2100, 0x0421);
    struct Case {
        const char* what;
        void (*check)(const GpuBackend& t);
    };
    const Case cases[] = {
        {"set_scale(0) and (-5) request 1, (40) requests 32",
         [](const GpuBackend& t) {
             // Requests are held between 1 and 32.
             const int asked[3] = {0, -5, 40}, requested[3] = {1, 1, 32};
             for (int i = 0; i < 3; ++i) {
                 t.set_scale(asked[i]);
                 EXPECT_EQ(g_gl_scale.requested, requested[i]) << asked[i];
                 EXPECT_STREQ(last_reason(), "set_scale");
                 // Hands the context back so that the next set_scale has to take it again.
                 gl_renderer_render_thread_frame_boundary();
             }
         }},
        {"a fifth wide origin finds no free slot",
         [](const GpuBackend& t) {
             t.wide_configure(426, 53);
             // These four origins use up the slots, so 900 below gets none and the target goes
             // off, while 640 is found again.
             for (int origin : {0, 320, 640, 700}) {
                 t.wide_set_target(origin);
                 EXPECT_EQ(g_rt_mirror.cur, 1) << origin;
             }
             t.wide_set_target(900);
             EXPECT_EQ(g_rt_mirror.cur, 0);
             t.wide_set_target(640);
             EXPECT_EQ(g_rt_mirror.cur, 1) << "a known origin keeps its slot";
             t.wide_disable_target();
             EXPECT_EQ(g_rt_mirror.cur, 0);
             EXPECT_EQ(rt_held(), 0) << "all of it recorded";
             t.wide_configure(0, 0);
             // Configuring a width of 0 forgets the origins: -1 marks a free slot.
             for (int b : g_rt_mirror.base) EXPECT_EQ(b, -1);
         }},
        {"with wide surfaces the composite mode goes ahead of a record when it changed",
         [](const GpuBackend& t) {
             // Earlier cases may have sent a mode already. With -1 in all three fields the next
             // comparison is sure to find a change.
             g_rt_mirror.sent_flat_backdrop = g_rt_mirror.sent_viewport_w = g_rt_mirror.sent_full_composite =
                 -1;  // nothing sent, as after the start
             RtStats a, b, c, d;
             rt_get_stats(&a);
             t.wide_configure(426, 53);  // the mirror width was 0: nothing to send yet
             rt_get_stats(&b);
             t.wide_set_target(0);
             rt_get_stats(&c);
             t.wide_disable_target();
             rt_get_stats(&d);
             // One record for wide_configure itself, then two for the target (mode and target),
             // then one for the disable.
             EXPECT_EQ(b.records - a.records, 1u);
             EXPECT_EQ(c.records - b.records, 2u) << "first record since: mode sent";
             EXPECT_EQ(d.records - c.records, 1u) << "unchanged: not sent again";
             EXPECT_EQ(g_rt_mirror.sent_viewport_w, gpu_ws_netplay_local_viewport_width());
             // Switches the wide surfaces off again, so later cases do not get an extra mode
             // record in their counts.
             t.wide_configure(0, 0);
         }},
        {"init takes the context and makes the new buffer the public copy",
         [](const GpuBackend& t) {
             t.init(gpu_get_vram());
             EXPECT_EQ(rt_held(), 1);
             EXPECT_STREQ(last_reason(), "init");
             EXPECT_EQ(g_rth_vram_pub, gpu_get_vram());
             EXPECT_EQ(g_gl_coherence.bound_vram, gpu_get_vram());
         }},
        {"a 0 x n transfer records its four fields and no pixels",
         [](const GpuBackend& t) {
             RtStats before, after;
             rt_get_stats(&before);
             // The null source is allowed because a width of 0 leaves no pixels to read.
             t.vram_transfer_in(10, 10, 0, 7, nullptr);
             rt_get_stats(&after);
             EXPECT_EQ(after.records, before.records + 1);
             // A header of 16 bytes plus four 32-bit fields, 16 bytes, makes 32.
             EXPECT_EQ(after.bytes, before.bytes + 32);
         }},
        {"a transfer over half the ring is taken and run at once",
         [](const GpuBackend& t) {
             t.vram_transfer_in(0, 0, 4096, 2100, big.data());
             EXPECT_EQ(rt_held(), 1);
             EXPECT_STREQ(last_reason(), "oversize_upload");
             // The source has a single colour, so the pixel reads 0x0421 whichever part of the
             // oversized transfer ends up there.
             EXPECT_EQ(gl_direct_backend()->vram_read(5, 5), 0x0421);
         }},
        {"the draw area answers from the mirror",
         [](const GpuBackend& t) {
             t.set_draw_area(1, 2, 300, 200);
             int a[4] = {};
             t.get_draw_area(&a[0], &a[1], &a[2], &a[3]);
             // Packs the four answers into one number, 20,030,021, so a swapped or missing
             // coordinate changes the sum.
             EXPECT_EQ(a[0] + a[1] * 10 + a[2] * 100 + a[3] * 100000, 1 + 20 + 30000 + 20000000);
             EXPECT_EQ(rt_held(), 0);
         }},
        {"with a 24-bit display every drawing operation runs directly",
         [](const GpuBackend& t) {
             gpu_write_gp1(0x08000010);
             t.fill_rect(0, 0, 4, 4, 0x7FFF);
             EXPECT_EQ(rt_held(), 1);
             EXPECT_STREQ(last_reason(), "depth24");
             EXPECT_EQ(gl_direct_backend()->vram_read(1, 1), 0x7FFF);
             // Left on, the 24-bit mode would keep the context held at the next frame boundary.
             gpu_write_gp1(0x08000000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gl_renderer_render_thread_frame_boundary();
        // The cases count records or expect a new take, and both need a context that is not held
        // at the start.
        ASSERT_EQ(rt_held(), 0);
        c.check(t);
    }
}
