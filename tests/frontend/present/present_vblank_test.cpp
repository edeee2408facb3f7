// The host frame: the order of its steps and the branches that end it early,
// the headless run that is never paced, the render-thread messages and the
// window close that ends the process inside the event drain.
#include <gtest/gtest.h>

#include "frontend/frontend_services.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <unistd.h>

#include "frontend/command_line.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_fastforward.h"
#include "frontend/present/present_input.h"
#include "frontend/present/present_pacer.h"
#include "frontend/present/present_vblank.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_interp.h"
#include "runtime/config/run_settings.h"
#include "runtime/diag/hooks.h"
#include "runtime/host/env.h"
#include "tests/frontend/present/present_test_window.h"

namespace {

// Drives sdl_vblank_present through two fixtures. VblankOrderTest swaps the table of host steps
// for recorders that append their names to s_log, so the order of a frame and the place where it
// ends are checked by comparing strings. The recorders answer from file-level flags; SetUp puts
// these back to values that let a frame run through to its presentation, and a test changes one
// flag to steer it. VblankHostFrameTest installs no recorders and checks pacing, skipped frames,
// printed messages and process exit on a real SDL window. Step table, run settings and headless
// flag are process-wide, so both fixtures restore them in TearDown.
std::vector<std::string> s_log;
// The step lambdas capture nothing, so what they answer has to live at file scope. For s_events_ok
// and s_late_ok 1 means carry on, while for the skip and hold flags 1 ends the frame.
int s_events_ok = 1;
int s_ff_skip = 0, s_ff_paced = 0, s_fmv_skip = 0, s_late_ok = 1, s_d24_hold = 0;

#define REC(name) [] { s_log.push_back(name); }

// The table starts out zeroed, so a step without an assignment here stays null. netplay_tail has a
// recorder although neither full list below names it: a frame that called it would fail those
// comparisons.
VblankHostSteps recording_steps(void) {
    VblankHostSteps s{};
    s.sync_cadence = REC("sync_cadence");
    s.render_thread = REC("render_thread");
    s.selfcheck_flush = REC("selfcheck_flush");
    s.dynres_feed = REC("dynres_feed");
    s.netplay_tail = [](const VblankPresentResult*) { s_log.push_back("netplay_tail"); };
    s.frame_stamp = REC("frame_stamp");
    s.local_mouse = REC("local_mouse");
    s.openxr_receipt = REC("openxr_receipt");
    s.telemetry = REC("telemetry");
    s.overlay_capture = REC("overlay_capture");
    s.provider_poll = REC("provider_poll");
    s.disc_requests = REC("disc_requests");
    s.headless_menu = REC("headless_menu");
    s.hotkey_claims = REC("hotkey_claims");
    s.host_events = [] {
        s_log.push_back("host_events");
        return s_events_ok;
    };
    s.headless_pause = REC("headless_pause");
    s.pad_input = REC("pad_input");
    s.rumble = REC("rumble");
    s.latency_begin = REC("latency_begin");
    s.load_fmv_audio = REC("load_fmv_audio");
    s.mod_frame_hooks = REC("mod_frame_hooks");
    s.adaptive_view = REC("adaptive_view");
    s.display_cadence = REC("display_cadence");
    // Gives two separate answers: the return value ends the frame before pacing, while the value
    // written through paced only drops the wall_pace step and still lets the frame present.
    s.fast_forward = [](int* paced) {
        s_log.push_back("fast_forward");
        *paced = s_ff_paced;
        return s_ff_skip;
    };
    s.fmv_decimate = [] {
        s_log.push_back("fmv_decimate");
        return s_fmv_skip;
    };
    s.netplay_fmv_divider = [] {
        s_log.push_back("netplay_fmv_divider");
        return 0;
    };
    s.wall_pace = REC("wall_pace");
    s.late_input = [] {
        s_log.push_back("late_input");
        return s_late_ok;
    };
    s.depth24_hold = [] {
        s_log.push_back("depth24_hold");
        return s_d24_hold;
    };
    s.rollback_hold = [] {
        s_log.push_back("rollback_hold");
        return 0;
    };
    s.present = [] {
        s_log.push_back("present");
        return 1;
    };
    // Folds the presented argument into the logged name. Since the log is searched by whole
    // strings, a search for "frame_end" finds only frames that closed without presenting.
    s.frame_end = [](int, int presented) { s_log.push_back(presented ? "frame_end presented" : "frame_end"); };
    return s;
}

// These steps come before the windowed and headless paths part, so both expected lists begin with
// them.
const std::vector<std::string> k_body_head = {
    "sync_cadence",  "frame_stamp",     "local_mouse",   "openxr_receipt", "telemetry",
    "overlay_capture", "provider_poll", "disc_requests",
};
// Covers the windowed path up to the pacing decision. A headless frame shares some of these names,
// but has no host_events, rumble, display_cadence or anything from fast_forward on.
const std::vector<std::string> k_windowed_middle = {
    "hotkey_claims",   "host_events",     "pad_input",     "rumble",          "latency_begin",
    "load_fmv_audio",  "mod_frame_hooks", "adaptive_view", "display_cadence", "fast_forward",
    "fmv_decimate",    "netplay_fmv_divider",
};

std::vector<std::string> cat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class VblankOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_log.clear();
        s_events_ok = 1;
        s_ff_skip = s_ff_paced = s_fmv_skip = s_d24_hold = 0;
        s_late_ok = 1;
        const VblankHostSteps steps = recording_steps();
        vblank_set_steps_for_test(&steps);
        saved_window_ = g_host_present.window;
        // Only a non-null address is needed to select the windowed path. It points at an int, so
        // no step that uses the window as an SDL_Window may run under this fixture.
        g_host_present.window = &fake_window_;
        g_headless = false;
        // Other suites of the binary leave it on (VideoLive does).
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.render_thread = 0; });
        present_cadence_settings_reset_for_test();
    }
    void TearDown() override {
        vblank_set_steps_for_test(nullptr);
        g_host_present.window = saved_window_;
        g_headless = false;
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.render_thread = 0; });
        present_cadence_settings_reset_for_test();
    }
    int fake_window_ = 0;
    void* saved_window_ = nullptr;
};

TEST_F(VblankOrderTest, AWindowedFrameRunsEveryStepInOrderAndPresentsOnce) {
    // The counter carries on from earlier tests in the process, so only its growth by one is
    // checked.
    const uint64_t frame = g_frame_count;
    sdl_vblank_present();
    EXPECT_EQ(s_log, cat({k_body_head, k_windowed_middle,
                          {"wall_pace", "late_input", "depth24_hold", "rollback_hold", "present",
                           "frame_end presented", "selfcheck_flush", "dynres_feed"}}));
    EXPECT_EQ(g_frame_count, frame + 1);
    EXPECT_EQ(vblank_present_last_result().skipped, 0);
    EXPECT_EQ(vblank_present_last_result().barrier_ticket, -1);
}

// Checks only the neighbours of the step: it must come after the frame has closed and before the
// self-check flush.
TEST_F(VblankOrderTest, TheRenderThreadStepFollowsTheBodyWhenRequested) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.render_thread = 1; });
    sdl_vblank_present();
    const auto at = std::find(s_log.begin(), s_log.end(), "render_thread");
    ASSERT_NE(at, s_log.end());
    EXPECT_EQ(*(at - 1), "frame_end presented");
    EXPECT_EQ(*(at + 1), "selfcheck_flush");
}

TEST_F(VblankOrderTest, AHeadlessFrameSkipsEventsPacingAndPresentation) {
    g_headless = true;
    sdl_vblank_present();
    EXPECT_EQ(s_log, cat({k_body_head,
                          {"headless_menu", "hotkey_claims", "headless_pause", "pad_input", "latency_begin",
                           "load_fmv_audio", "mod_frame_hooks", "adaptive_view", "frame_end", "selfcheck_flush",
                           "dynres_feed"}}));
    EXPECT_EQ(vblank_present_last_result().skipped, 1);
}

// g_headless stays false here, so the missing window alone must choose the headless path.
TEST_F(VblankOrderTest, WithoutAWindowTheFrameIsHeadless) {
    g_host_present.window = nullptr;
    sdl_vblank_present();
    EXPECT_EQ(vblank_present_last_result().skipped, 1);
    EXPECT_EQ(std::count(s_log.begin(), s_log.end(), "host_events"), 0);
}

// One way for a frame to end early: setting *flag to value makes the step called last_step the
// final one before the frame end.
struct EarlyEnd {
    const char* name;
    int* flag;
    int value;
    const char* last_step;  // the step before the frame end
    // Not the same as "nothing was presented": none of the cases presents, yet only fast forward
    // and the movie skip report 1. Failed events, late input and the 24-bit hold report 0.
    int skipped;
};

TEST_F(VblankOrderTest, EveryEarlyExitStillClosesTheFrame) {
    const EarlyEnd cases[] = {
        {"events", &s_events_ok, 0, "host_events", 0},
        {"fast forward", &s_ff_skip, 1, "fast_forward", 1},
        {"fmv", &s_fmv_skip, 1, "fmv_decimate", 1},
        {"late input", &s_late_ok, 0, "late_input", 0},
        {"depth24", &s_d24_hold, 1, "depth24_hold", 0},
    };
    for (const EarlyEnd& c : cases) {
        SCOPED_TRACE(c.name);
        s_log.clear();
        // Each flag goes back before the next case. If s_events_ok stayed 0, for instance, every
        // later frame would end at host_events and never reach the step under test.
        const int saved = *c.flag;
        *c.flag = c.value;
        sdl_vblank_present();
        *c.flag = saved;
        const auto end = std::find(s_log.begin(), s_log.end(), "frame_end");
        ASSERT_NE(end, s_log.end());
        // With s_late_ok at 0, the log closes with wall_pace, late_input, frame_end, so the entry
        // before the end is late_input.
        EXPECT_EQ(*(end - 1), c.last_step);
        EXPECT_EQ(std::count(s_log.begin(), s_log.end(), "present"), 0);
        EXPECT_EQ(vblank_present_last_result().skipped, c.skipped);
    }
}

TEST_F(VblankOrderTest, AFramePacedByFastForwardIsNotPacedAgain) {
    s_ff_paced = 1;
    sdl_vblank_present();
    EXPECT_EQ(std::count(s_log.begin(), s_log.end(), "wall_pace"), 0);
    EXPECT_EQ(std::count(s_log.begin(), s_log.end(), "present"), 1);
}

TEST_F(VblankOrderTest, AnUncappedPeriodIsNeverWallPaced) {
    // The recorders for sync_cadence and display_cadence only log, so they leave this hand-set
    // period alone. Zero stands for no cap.
    g_present_cadence.pacer_period_ms = 0.0;
    sdl_vblank_present();
    EXPECT_EQ(std::count(s_log.begin(), s_log.end(), "wall_pace"), 0);
    EXPECT_FALSE(present_should_wall_pace());
    // This is 1000 / 59.94, the period in milliseconds at 59.94 Hz; a period above zero turns wall
    // pacing back on.
    g_present_cadence.pacer_period_ms = 16.683350016683352;
    EXPECT_TRUE(present_should_wall_pace());
}

// Blending waits out its own deadlines while it owns the cadence, so the wall
// pacer stands aside: one wait per frame, never two.
TEST_F(VblankOrderTest, WhileBlendingOwnsTheCadenceTheWallPacerStandsAside) {
    void* const saved_ctx = g_gl_context.handle;
    const int saved_interp = run_settings().present.frame_interpolation;
    const uint8_t saved_gl = g_host_present.gl_active;
    g_gl_context.handle = &fake_window_;  // blending asks only whether a context exists
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.frame_interpolation = 1; });
    g_host_present.gl_active = 1;
    testing::internal::CaptureStdout();
    gl_renderer_set_interpolation(1, 60.0, 0.0, 50.0, 0);
    struct Case {
        int suspended;
        // Expected wall_pace calls. Not suspended (0), blending owns the cadence and the count is
        // 0; suspended (1), ownership drops to 1 - 1 = 0 and the wall pacer runs once. The frame
        // is presented once either way.
        long paces;
    } cases[] = {{0, 0}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suspended);
        gl_renderer_set_interpolation_suspended(c.suspended);
        EXPECT_EQ(gl_renderer_interpolation_owns_cadence(), 1 - c.suspended);
        s_log.clear();
        sdl_vblank_present();
        EXPECT_EQ(std::count(s_log.begin(), s_log.end(), "wall_pace"), c.paces);
        EXPECT_EQ(std::count(s_log.begin(), s_log.end(), "present"), 1);
    }
    gl_interp_power_on_reset();
    testing::internal::GetCapturedStdout();
    g_gl_context.handle = saved_ctx;
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.frame_interpolation = saved_interp; });
    g_host_present.gl_active = saved_gl;
}

// Undoes the test's own changes before the base class destroys the window. Frame hooks must go
// too, or they would still be registered when later tests run frames.
class VblankHostFrameTest : public PresentWindowTest {
protected:
    void TearDown() override {
        g_headless = false;
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.present.render_thread = 0;
            rs.present.frame_generation = 0;
        });
        mod_frame_hooks_clear_for_test();
        vblank_set_steps_for_test(nullptr);
        PresentWindowTest::TearDown();
    }
};

int s_hook_calls[2];

TEST_F(VblankHostFrameTest, AHeadlessRunIsNeverPacedAndEveryFrameIsSkipped) {
    g_headless = true;
    mod_register_frame_hook([] { ++s_hook_calls[0]; });
    // Copies the first hook's count, which exposes the order: after 600 frames it holds 600 if it
    // runs second, but 599 if it ran first.
    mod_register_frame_hook([] { s_hook_calls[1] = s_hook_calls[0]; });
    s_hook_calls[0] = s_hook_calls[1] = 0;
    const auto t0 = std::chrono::steady_clock::now();
    int skipped = 0;
    for (int i = 0; i < 600; ++i) {
        sdl_vblank_present();
        skipped += vblank_present_last_result().skipped;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(skipped, 600);
    EXPECT_LT(seconds, 1.0) << "600 frames at 59.94 Hz would take 10 s";
    // A deadline still at zero shows that the pacer was never armed, which the elapsed time alone
    // would not prove.
    EXPECT_EQ(g_present_vblank.pacer.next_deadline, 0u);
    EXPECT_EQ(s_hook_calls[0], 600);
    EXPECT_EQ(s_hook_calls[1], 600);  // hooks run in registration order
}

TEST_F(VblankHostFrameTest, AWindowedFramePacesAtThePanelRate) {
    // Unlike panel(), this does not probe the display itself, so the frames have to pick up the 60
    // Hz and arrive at 16.67 ms on their own.
    setenv("PSX_HOST_REFRESH_HZ", "60", 1);
    env_reset_for_test();
    testing::internal::CaptureStdout();
    sdl_vblank_present();
    sdl_vblank_present();
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(g_present_cadence.pacer_period_ms, 1000.0 / 60.0, 1e-9);
    EXPECT_NE(g_present_vblank.pacer.next_deadline, 0u);
    EXPECT_EQ(vblank_present_last_result().skipped, 0);
}

TEST_F(VblankHostFrameTest, ARenderThreadThatCannotStartIsReportedOnce) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.present.render_thread = 1;
        rs.present.frame_generation = 1;
    });
    g_headless = true;
    testing::internal::CaptureStdout();
    // Three frames ask for the same unavailable thread. The whole output is compared, so a
    // repeated message fails the test just as a missing one does.
    for (int i = 0; i < 3; ++i) sdl_vblank_present();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kelvane: render thread requested but not started (needs the OpenGL backend without netplay, frame "
              "interpolation or a 24-bit display)\n"
              "kelvane: Smooth motion (frame generation) needs the render thread; off\n");
}

// A clock that moves only when read or slept on, so the pacer's deadlines are
// exact and the test never waits in real time.
uint64_t s_fake_now = 0;
// Each read moves time on by 10 ticks, or 10 microseconds at the frequency below, so a loop that
// polls the clock until a deadline still ends without sleeping.
uint64_t fake_counter(void) { return s_fake_now += 10; }
uint64_t fake_frequency(void) { return 1000000; }
// Ticks are microseconds, so a sleep of 5 ms adds 5000.
void fake_sleep(uint32_t ms) { s_fake_now += uint64_t(ms) * 1000; }
uint32_t s_fake_mdec = 0;

TEST_F(VblankHostFrameTest, AModRateSetsThePacerPeriodAndAutoFmvSkipArmsTheSkip) {
    const FramePacerClock clock = {fake_counter, fake_frequency, fake_sleep};
    frame_pacer_set_clock(&clock);
    // Starts from an empty pacer, because a deadline taken from the real clock has no meaning in
    // fake ticks.
    g_present_vblank.pacer = FramePacer{};
    present_fastforward_power_on_reset();
    testing::internal::CaptureStdout();
    panel("60");
    ASSERT_EQ(1, psx_mod_set_native_vblank_rate(120));
    std::vector<uint64_t> deadlines;
    for (int i = 0; i < 4; ++i) {
        sdl_vblank_present();
        EXPECT_EQ(vblank_present_last_result().skipped, 0);
        deadlines.push_back(g_present_vblank.pacer.next_deadline);
    }
    EXPECT_NEAR(g_present_cadence.pacer_period_ms, 1000.0 / 120.0, 1e-9);  // a 60 Hz panel does not pull it back
    // At 1,000,000 ticks a second, 120 Hz gives 8333.33 ticks, kept as 8333. The gaps come out
    // equal although every clock read adds ticks, so a deadline follows from the one before and
    // not from the moment of the call.
    for (size_t i = 1; i < deadlines.size(); ++i) EXPECT_EQ(deadlines[i] - deadlines[i - 1], 8333u) << i;

    // A movie with XA audio under the mod's automatic skip: the skip acts and
    // the frame is decimated.
    PresentHostOps ops = *present_host_default_ops();
    ops.game_started = [] { return 1; };
    ops.xa_active = [] { return 1; };
    // The count rises with every call, so whoever compares two readings sees a movie being
    // decoded.
    ops.mdec_decodes = [] { return ++s_fake_mdec; };
    present_host_set_ops_for_test(&ops);
    ASSERT_EQ(1, psx_mod_set_auto_skip_fmv(1));
    sdl_vblank_present();
    EXPECT_EQ(fmv_skip_acting(), 1);
    EXPECT_EQ(vblank_present_last_result().skipped, 1);
    EXPECT_EQ(psx_presentation_fast_forward(), 1);
    testing::internal::GetCapturedStdout();

    // The ops table is a local of this test, so it is detached before the test returns.
    present_host_set_ops_for_test(nullptr);
    present_fastforward_power_on_reset();
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.movies.auto_skip = 0; });
    // The real clock returns first and the pacer is then emptied, so no deadline in fake ticks is
    // left for later tests.
    frame_pacer_set_clock(nullptr);
    g_present_vblank.pacer = FramePacer{};
    present_cadence_power_on_reset();
}

TEST_F(VblankHostFrameTest, ClosingTheWindowEndsTheProcessInsideTheEventDrain) {
    // The threadsafe style runs the test binary anew for the child instead of continuing from a
    // bare fork, which matters once libraries may have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VblankHostSteps steps = *vblank_default_steps();
    // The exit codes tell the outcomes apart: 0 when the close ends the process in the event
    // drain, 3 when the frame goes on to pad_input, the step after host_events, and 4 when
    // sdl_vblank_present returns.
    steps.pad_input = [] { _exit(3); };  // a later step must never run
    EXPECT_EXIT(
        {
            vblank_set_steps_for_test(&steps);
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            sdl_vblank_present();
            _exit(4);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
