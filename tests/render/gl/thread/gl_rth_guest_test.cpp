// A guest program drawn through the render thread: display and VRAM, read
// back every frame, and a save state equal those of direct drawing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/present/present_vblank.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_host.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/cdrom/psx_exe.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/include/cpu_state.h"
#include "runtime/machine/power_on.h"
#include "runtime/state/savestate.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/gl_guest_boot.h"
#include "tests/support/guest_exe.h"

namespace {

// Boots one guest program twice, first drawn directly and then through the render thread, and
// compares what the two runs leave behind. run() sets up the machine and hands on_frame to the
// frame loop, which calls it with a GuestRun as its user pointer. on_frame presents, hashes VRAM
// and the displayed area, takes one save state on the way, and then gives the context back. The
// test runs the two in sequence, so each run has to tear down its context, backend and machine
// state before the next one boots.
constexpr uint64_t k_frames = 300;
constexpr uint64_t k_save_frame = 150;

// Xors in each byte and then multiplies, wrapping modulo 2^64, so the order of the bytes counts as
// well as their values. Empty input returns the start value, not 0.
uint64_t fnv(const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

struct GuestRun {
    // Borrowed from a local of run(): valid only while the frames run, and set back to null
    // afterwards.
    CPUState* cpu = nullptr;
    uint32_t entry = 0;
    std::vector<uint64_t> vram, display;
    std::vector<uint8_t> state;
    int thread_frames = 0;  // frames that ended with the render thread running
    uint64_t records = 0;   // recorded for the render thread
    uint64_t presents = 0;
    // Scratch buffers reused every frame, each with room for all 1024 x 512 pixels, so any display
    // area that passes the bounds check in on_frame fits.
    std::vector<uint16_t> px = std::vector<uint16_t>(1024 * 512);
    std::vector<uint32_t> argb = std::vector<uint32_t>(1024 * 512);
};

void on_frame(uint64_t frame, void* user) {
    GuestRun& r = *static_cast<GuestRun*>(user);
    if (gl_renderer_render_thread_active()) ++r.thread_frames;
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    // A headless host frame presents nothing: the present is made here, so
    // that it is recorded too.
    gl_renderer_present_vram(info.x, info.y, info.width, info.height, 0, 0);
    // Comes after the present because this read takes the context from the render thread.
    gr_vram_transfer_out(0, 0, 1024, 512, r.px.data());
    r.vram.push_back(fnv(r.px.data(), r.px.size() * 2));
    const int w = info.width, h = info.height;
    uint64_t d = 0;
    // The bounds are tested before the read. An area at x 768 with width 320 would end at 1088,
    // past 1024, so nothing is read and the hash stays 0, which the test rejects.
    if (w > 0 && h > 0 && info.x + w <= 1024 && info.y + h <= 512 &&
        gl_read_display_argb(info.x, info.y, w, h, r.argb.data(), w * 4, int(r.argb.size()), nullptr, nullptr) > 0)
        d = fnv(r.argb.data(), size_t(w) * size_t(h) * 4);
    r.display.push_back(d);
    if (frame == k_save_frame) {
        uint8_t* buf = nullptr;
        size_t len = 0;
        // The returned buffer belongs to the caller, hence the copy and the free. If saving fails,
        // the state stays empty and the test stops on that.
        if (boot_state_save_buffer_raw(r.cpu, memory_get_bios_checksum(), r.entry, &buf, &len)) {
            r.state.assign(buf, buf + len);
            std::free(buf);
        }
    }
    // The reads took the context; without handing it back here the whole
    // next frame would be drawn directly.
    if (gl_renderer_render_thread_active()) gl_renderer_render_thread_frame_boundary();
}

class GlRthGuest : public GlTest {
protected:
    // Repeats the cleanup at the end of run(), since a failed ASSERT there returns before reaching
    // it.
    void TearDown() override {
        gl_renderer_render_thread_stop();
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.render_thread = 0; });
        host_present_state()->gl_active = 0;
        machine_power_on_reset();
        GlTest::TearDown();
        gr_set_backend(0);
    }

    // The textured guest program on OpenGL at 1x, with or without the render thread.
    void run(bool thread, GuestRun* r) {
        CPUState cpu;
        const std::string failed = gl_guest_boot("gpu_textured", window(), &cpu);
        ASSERT_EQ(failed, "");
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.render_thread = thread ? 1 : 0; });
        r->cpu = &cpu;
        r->entry = cpu.pc;
        // Started before the guest runs, so that its scene is recorded too.
        if (thread) {
            ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
        }
        // The counter runs on across runs, so only the difference belongs to this one.
        const uint64_t presents0 = g_rth_presents.load();
        BootRunResult res{};
        ::testing::internal::CaptureStdout();
        boot_run_frames(&cpu, k_frames, on_frame, r, &res);
        const std::string log = ::testing::internal::GetCapturedStdout();
        r->cpu = nullptr;
        ASSERT_EQ(k_frames, res.frames);
        if (thread) {
            // The capture begins after the thread was started, so this line has to be printed
            // while the frames run; its 2 is the count passed to the start.
            EXPECT_NE(log.find("kelvane: render thread on (OpenGL, 2 frame(s) in flight)\n"), std::string::npos)
                << log;
        }
        RtStats st{};
        rt_get_stats(&st);
        r->records = st.records;
        r->presents = g_rth_presents.load() - presents0;
        gl_renderer_render_thread_stop();
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.render_thread = 0; });
        gl_renderer_shutdown();
        gr_set_backend(0);
        machine_power_on_reset();
    }
};

TEST_F(GlRthGuest, TexturedProgramThroughTheRenderThreadEqualsDirectDrawing) {
    GuestRun direct, threaded;
    run(false, &direct);
    // An ASSERT inside run() leaves only run(), so the test has to check for it here.
    if (HasFatalFailure()) return;
    run(true, &threaded);
    if (HasFatalFailure()) return;
    EXPECT_EQ(direct.thread_frames, 0);
    EXPECT_GE(threaded.thread_frames, int(k_frames) - 1) << "the thread runs from the first VBlank on";
    // Drawing was recorded each frame, not done directly after a take.
    EXPECT_GE(threaded.records, 200 + k_frames);
    // on_frame makes one present per frame, so 300 frames must count 300.
    EXPECT_EQ(threaded.presents, k_frames);
    EXPECT_EQ(direct.records, 0u);
    ASSERT_EQ(direct.vram.size(), k_frames);
    ASSERT_EQ(threaded.vram.size(), k_frames);
    int vram_diff = 0, display_diff = 0;
    std::string first;
    for (size_t f = 0; f < k_frames; ++f) {
        // The counter goes up only on a mismatch, and only the first one is named: differences at
        // frames 7 and 8 give a count of 2 and the text "VRAM at frame 7".
        if (direct.vram[f] != threaded.vram[f] && ++vram_diff == 1) first += "VRAM at frame " + std::to_string(f) + " ";
        if (direct.display[f] != threaded.display[f] && ++display_diff == 1)
            first += "display at frame " + std::to_string(f);
        // Without this, two runs that both failed to read the display would compare equal at 0.
        EXPECT_NE(direct.display[f], 0u) << f;
    }
    EXPECT_EQ(vram_diff, 0) << first;
    EXPECT_EQ(display_diff, 0) << first;
    ASSERT_FALSE(direct.state.empty());
    ASSERT_EQ(direct.state.size(), threaded.state.size());
    // Ends at the first differing byte, or at the full size if there is none. The size check above
    // keeps the index valid in both states.
    size_t at = 0;
    while (at < direct.state.size() && direct.state[at] == threaded.state[at]) ++at;
    EXPECT_EQ(at, direct.state.size()) << "the save states first differ at byte " << at;
}

}  // namespace
