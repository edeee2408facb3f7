// Frame telemetry on an injected clock: the FPS readout in the title and on
// standard error, the runtime diagnostics' interval and benchmark window, the
// frame report's switch and the stack profile.
#include "frontend/present/present_telemetry.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "frontend/command_line.h"
#include "frontend/frontend_services.h"
#include "frontend/pause_loops.h"
#include "frontend/present/present_cadence.h"
#include "runtime/host/env.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// One counter tick is a microsecond.
uint64_t s_us = 0, s_frames = 0;
// s_pal picks the video standard the fake host reports; s_counter_reads lets a test prove that the
// telemetry leaves the counter alone.
int s_pal = 0, s_counter_reads = 0;
// All the fake clocks are derived from s_us, so milliseconds, counter ticks and nanoseconds cannot
// disagree.
uint64_t fake_ticks_ms() { return s_us / 1000; }
uint64_t fake_counter() {
    ++s_counter_reads;
    return s_us;
}
uint64_t fake_frequency() { return 1000000; }
uint64_t fake_mono_ns() { return s_us * 1000ull; }
uint64_t fake_frames() { return s_frames; }
int fake_pal() { return s_pal; }
// Filled by position, so the order must match the members of TelemetryHostOps.
const TelemetryHostOps k_fake = {fake_ticks_ms, fake_counter, fake_frequency, fake_mono_ns, fake_frames, fake_pal};

// The switches are cleared before and after each test, so that neither the shell's environment nor
// an earlier test turns a report on.
const char* const k_switches[] = {"PSX_FPS_TELEMETRY",       "PSX_RUNTIME_PERF_DIAG", "PSX_RUNTIME_PERF_DIAG_MS",
                                  "PSX_BENCH_WINDOW",        "PSX_FRAME_REPORT_MS",   "PSX_NETPLAY_TIMING"};

class FrameTelemetry : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : k_switches) unsetenv(n);
        s_us = 1000000;
        s_frames = 0;
        s_pal = 0;
        s_counter_reads = 0;
        g_headless = false;
        g_host_present.window = nullptr;
        telemetry_set_host_ops_for_test(&k_fake);
        reset();
    }
    // The variables go first, so that the reset behind them finds them unset; the fake host is
    // removed last, because the reset may still use it.
    void TearDown() override {
        for (const char* n : k_switches) unsetenv(n);
        reset();
        telemetry_set_host_ops_for_test(nullptr);
    }
    // Puts the telemetry back to its state before the first frame. The enabled flag returns to -1,
    // not yet decided, so the next tick looks at the environment again, and the empty saved title
    // lets the window's title be captured anew.
    static void reset() {
        env_reset_for_test();
        present_telemetry_power_on_reset();
        g_fps_telemetry_enabled = -1;
        g_fps_saved_title[0] = 0;
    }
    // Makes the new value visible to the environment cache. A test with two switches can use plain
    // setenv for the first, as one cache reset covers both.
    static void set(const char* name, const char* value) {
        setenv(name, value, 1);
        env_reset_for_test();
    }
    // `frames` host frames spread evenly over `ms` milliseconds, the last at its end.
    static void run(uint64_t frames, uint64_t ms) {
        const uint64_t base = s_us;
        for (uint64_t i = 1; i <= frames; ++i) {
            // Computed from the fixed base, multiplying before dividing, so rounding does not
            // build up: 300 frames over 5000 ms are 16666.67 ticks apart, yet the last one lands
            // exactly on the end.
            s_us = base + ms * 1000 * i / frames;
            ++s_frames;
            frame_telemetry_tick();
        }
    }
};

// With all switches unset, the frame tick must cost nothing, not even a counter read, over 300
// frames and five seconds.
TEST_F(FrameTelemetry, EverySwitchOffNeverReadsTheCounter) {
    run(300, 5000);
    EXPECT_EQ(s_counter_reads, 0);
}

TEST_F(FrameTelemetry, SixtyFramesInOneSecondShowInTheTitleTheOsdAndOnStandardError) {
    // SDL's dummy driver allows a window to be created on a machine without a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* w = SDL_CreateWindow("Brightmoor", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr);
    g_host_present.window = w;
    set("PSX_FPS_TELEMETRY", "1");
    frame_telemetry_tick();  // stamps and captures the title
    CaptureStderr();
    run(60, 1000);
    const std::string err = GetCapturedStderr();
    const std::string title = SDL_GetWindowTitle(w);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The present rate behind it is left out.
    EXPECT_EQ(title.rfind("Brightmoor  [Game 60 fps 1.00x] [Present ", 0), 0u) << title;
    EXPECT_EQ(err, "[FPS] game: 60.0 fps (1.00x) | frames: 60\n");
    // PAL's divisor is 50; the base title stays the one captured first.
    s_pal = 1;
    CaptureStderr();
    // 50 frames in one second are 1.00x against PAL's 50. The frames field is a running total, so
    // it reads 60 + 50 = 110.
    run(50, 1000);
    EXPECT_EQ(GetCapturedStderr(), "[FPS] game: 50.0 fps (1.00x) | frames: 110\n");
    EXPECT_EQ(std::string(SDL_GetWindowTitle(w)).rfind("Brightmoor  [Game 50 fps 1.00x] [Present ", 0), 0u);
    // The global pointer is cleared before the window goes, so nothing can use a destroyed window.
    g_host_present.window = nullptr;
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Two half seconds make up the one-second interval, and a single line covers both: 60 frames, not
// 30. With no window there is no title to save.
TEST_F(FrameTelemetry, WithoutAWindowOnlyTheFpsLineIsPrinted) {
    set("PSX_FPS_TELEMETRY", "1");
    frame_telemetry_tick();
    CaptureStdout();
    CaptureStderr();
    run(30, 500);  // under a second: nothing yet
    run(30, 500);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(GetCapturedStderr(), "[FPS] game: 60.0 fps (1.00x) | frames: 60\n");
    EXPECT_EQ(g_fps_saved_title[0], 0);
}

// Numbers outside the range are moved to its nearest end without a message: 100 becomes 250 and
// 900000 becomes 600000. Text after the number, as in "5s", makes the value invalid; it is
// reported and the default of 5000 ms is used.
TEST_F(FrameTelemetry, PerfDiagnosticsIntervalIsClampedAndAnythingButANumberRefused) {
    const struct {
        const char* value;
        const char* out;
        const char* err;
    } cases[] = {
        {"100", "kelvane: runtime perf diagnostics enabled: interval=250 ms\n", ""},
        {"5s", "kelvane: runtime perf diagnostics enabled: interval=5000 ms\n",
         "kelvane: PSX_RUNTIME_PERF_DIAG_MS=5s ignored (expected 250..600000 ms)\n"},
        {"900000", "kelvane: runtime perf diagnostics enabled: interval=600000 ms\n", ""},
        {"1500", "kelvane: runtime perf diagnostics enabled: interval=1500 ms\n", ""},
        {nullptr, "kelvane: runtime perf diagnostics enabled: interval=5000 ms\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        // The switch is read and announced once per power-on, so each row needs a fresh start to
        // get its own line.
        reset();
        setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
        if (c.value) setenv("PSX_RUNTIME_PERF_DIAG_MS", c.value, 1);
        else unsetenv("PSX_RUNTIME_PERF_DIAG_MS");
        env_reset_for_test();
        CaptureStdout();
        CaptureStderr();
        frame_telemetry_tick();
        EXPECT_EQ(GetCapturedStdout(), c.out);
        EXPECT_EQ(GetCapturedStderr(), c.err);
        EXPECT_EQ(runtime_perf_enabled(), 1);
    }
    // "0..." is off: no line, no diagnostics.
    reset();
    set("PSX_RUNTIME_PERF_DIAG", "0");
    CaptureStdout();
    frame_telemetry_tick();
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(runtime_perf_enabled(), 0);
}

// The count of lines in `text` that begin with `prefix`.
int lines_starting(const std::string& text, const std::string& prefix) {
    int n = 0;
    // Steps from one line start to the next, so a prefix in the middle of a line does not count. A
    // final newline does not add an empty line, and a last line without one is still examined.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        if (text.compare(at, prefix.size(), prefix) == 0) ++n;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return n;
}

// The window counts from frame 100 to frame 400, which is 300 frames of 20 ms and so 6000 ms. The
// same spacing gives the 50 Hz of the cadence line.
TEST_F(FrameTelemetry, BenchWindowPrintsOneLineCoveringItsFrames) {
    setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
    set("PSX_BENCH_WINDOW", "100:400");
    CaptureStdout();
    run(600, 12000);  // 20 ms a frame
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("kelvane: runtime perf diagnostics enabled: interval=5000 ms, bench=100:400\n"),
              std::string::npos);
    ASSERT_EQ(lines_starting(out, "[BENCH] "), 1) << out;
    EXPECT_NE(out.find("[BENCH] window=100:400 frames=300 wall_ms=6000.000 guest_work_ms="), std::string::npos) << out;
    // The cadence line comes at most once per interval (12 s of frames: two).
    EXPECT_EQ(lines_starting(out, "kelvane: runtime cadence: "), 2) << out;
    EXPECT_NE(out.find("kelvane: runtime cadence: guest=50.00 Hz"), std::string::npos) << out;
}

// The rows are a start of 0, an end equal to the start, one before it, letters, a missing end and
// trailing text. The whole of standard error is compared, so the warning must come once and not on
// each frame, while the diagnostics themselves stay on.
TEST_F(FrameTelemetry, BenchWindowMustStartAtOneAndEndAfterItsStart) {
    for (const char* bad : {"0:10", "10:10", "10:5", "a:b", "10", "5:10x"}) {
        SCOPED_TRACE(bad);
        reset();
        setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
        set("PSX_BENCH_WINDOW", bad);
        CaptureStdout();
        CaptureStderr();
        // 40 frames go well past frame 10, so a window of 5:10 taken from "5:10x" would have
        // closed and printed its line by now.
        run(40, 400);
        const std::string out = GetCapturedStdout();
        EXPECT_EQ(GetCapturedStderr(), std::string("kelvane: PSX_BENCH_WINDOW=") + bad +
                                           " ignored (expected start:end, start >= 1, end > start)\n");
        EXPECT_EQ(out.find("[BENCH]"), std::string::npos);
        EXPECT_EQ(out.find("bench="), std::string::npos);
    }
}

// Zero, negative and non-numeric values keep the report off. Unlike the diagnostics interval, text
// after a leading number is tolerated here, so "1000x" means 1000 ms.
TEST_F(FrameTelemetry, FrameReportNeedsAPositiveNumberOfMilliseconds) {
    for (const char* off : {"0", "-5", "abc"}) {
        SCOPED_TRACE(off);
        reset();
        set("PSX_FRAME_REPORT_MS", off);
        CaptureStdout();
        run(100, 5000);
        EXPECT_EQ(GetCapturedStdout(), "");
    }
    reset();
    s_frames = 0;
    set("PSX_FRAME_REPORT_MS", "1000x");  // the number at its start counts
    CaptureStdout();
    // This tick announces the report and starts its first interval. The 50 frames after it end
    // exactly 1000 ms later, which completes one report.
    frame_telemetry_tick();
    run(50, 1000);
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(out.rfind("kelvane: frame report every 1000 ms\nkelvane: frames=50 elapsed_ms=1000 fps=50.0 "
                        "avg_fps=50.0 emu_busy=100.0% render_busy=0.0% dynres=",
                        0),
              0u)
        << out;
    EXPECT_EQ(lines_starting(out, "kelvane: frames="), 1);
}

// The current usage is updated on every call, but a sample is stored when the frame number is a
// multiple of 128: in 300 frames that is 128 and 256.
TEST_F(FrameTelemetry, StackProfileSamplesEvery128thFrame) {
    for (uint32_t f = 1; f <= 300; ++f) stack_profile_tick(f);
    EXPECT_EQ(g_stack_frame_now, 300u);
    EXPECT_GT(g_stack_used_now_kb, 0u);  // the test runner sits below the stack base
    EXPECT_GE(g_stack_used_max_kb, g_stack_used_now_kb);
    ASSERT_EQ(g_stack_prof_seq, 2u);
    EXPECT_EQ(g_stack_prof[0].frame, 128u);
    EXPECT_EQ(g_stack_prof[1].frame, 256u);
    // Frames 256 and 300 are ticked from the same loop at the same stack depth, so the stored and
    // the current usage agree.
    EXPECT_EQ(g_stack_prof[1].kb, g_stack_used_now_kb);
    // The ring wraps after 512 samples.
    for (uint32_t i = 0; i < PSX_STACK_PROF_SAMPLES; ++i) stack_profile_tick(128u * (3 + i));
    // The sequence number goes on counting while the slot wraps. With two samples already stored,
    // the new sample i goes to slot (2 + i) % 512, so i = 510 overwrites slot 0 and i = 511 slot
    // 1.
    EXPECT_EQ(g_stack_prof_seq, 2u + PSX_STACK_PROF_SAMPLES);
    EXPECT_EQ(g_stack_prof[0].frame, 128u * (3 + 510));
    EXPECT_EQ(g_stack_prof[1].frame, 128u * (3 + 511));
}

}  // namespace
