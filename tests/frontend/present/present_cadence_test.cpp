// Display cadence: pacer period and swap interval against faked panel rates,
// the log lines, PAL/NTSC retiming, fast-forward speeds, the initial window
// size, the adaptive view and the widescreen projection refresh.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "frontend/present/present_cadence.h"
#include "runtime/config/run_settings.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/host/env.h"
#include "runtime/patches/widescreen.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "tests/frontend/present/present_test_window.h"

namespace {

// The guest's NTSC frame time in milliseconds, 1000 / 59.94. Cases expect it wherever the panel's
// rate is not taken over for pacing.
constexpr double k_ntsc = 16.683350016683352;

// Stands in for both driver probes in the render thread test, so its result does not depend on the
// driver of the machine running it.
int yes(void) { return 1; }

// One faked panel: its rate as text, the guest standard (1 is PAL), then the expected pacer
// period, whether vsync sets the pace, and the swap interval.
struct PanelCase {
    const char* panel;
    int pal;
    double period_ms;
    bool owns;
    int interval;
};

// Adds nothing of its own; the window and panel() come with the base test. The settings, the
// timing standard and the game-started flag are reached through free functions, so several tests
// put back what they changed before they end.
class PresentCadenceTest : public PresentWindowTest {};

TEST_F(PresentCadenceTest, PanelRatesDecideThePeriodAndTheSwapInterval) {
    // The three expected values do not move together. A 120 Hz panel keeps interval 1 without
    // setting the pace, and a 50 Hz panel gives interval 0 under NTSC but owns the pace under PAL,
    // where the guest period is 20 ms.
    const PanelCase cases[] = {
        {"60.00", 0, 1000.0 / 60.0, true, 1},  // within 2 % of 59.94: the panel paces
        {"59.94", 0, 1000.0 / 59.94, true, 1},
        {"120", 0, k_ntsc, false, 1},  // double rate: synchronized swaps, guest pacing
        {"50", 0, k_ntsc, false, 0},   // slower panel: no synchronized swaps
        {"60", 1, 20.0, false, 1},     // PAL on 60 Hz
        {"50", 1, 20.0, true, 1},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(std::string(c.panel) + (c.pal ? " PAL" : " NTSC"));
        testing::internal::CaptureStdout();
        // The standard is set and synced before the panel is given, so the panel is matched
        // against this case's guest rate and not the previous one's.
        psx_video_timing_set_pal(c.pal);
        sync_guest_cadence_to_video_standard();
        panel(c.panel);
        testing::internal::GetCapturedStdout();
        EXPECT_NEAR(g_present_cadence.pacer_period_ms, c.period_ms, 1e-9);
        EXPECT_EQ(present_vsync_owns_cadence(), c.owns);
        EXPECT_EQ(present_effective_swap_interval(), c.interval);
    }
}

TEST_F(PresentCadenceTest, TheProbeReportsTheRuleItApplied) {
    struct LogCase {
        const char* panel;
        const char* line;
    };
    // A match replaces the pacer period by the panel's, 1000 / 60 = 16.6667 ms. A mismatch keeps
    // the guest's 59.94 Hz. The whole output is compared, so one stray extra line fails the test.
    const LogCase cases[] = {
        {"60", "kelvane: sync-to-host-refresh: pacing to 60.0 Hz panel (16.6667 ms/frame)\n"},
        {"144", "kelvane: host panel 144.0 Hz does not match guest cadence; keeping 59.94 Hz pacing\n"},
    };
    for (const LogCase& c : cases) {
        testing::internal::CaptureStdout();
        panel(c.panel);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
}

TEST_F(PresentCadenceTest, VrrNeverOwnsTheCadenceAndAsksForNoInterval) {
    testing::internal::CaptureStdout();
    panel("60");
    testing::internal::GetCapturedStdout();
    // Setting 2 is the VRR choice: even on a matching 60 Hz panel it gives up the cadence and asks
    // for interval 0. With -1 the same panel owns the cadence again and -1 is passed through as
    // the interval.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.vsync = 2; });
    EXPECT_FALSE(present_vsync_owns_cadence());
    EXPECT_EQ(present_effective_swap_interval(), 0);
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.vsync = -1; });
    EXPECT_TRUE(present_vsync_owns_cadence());
    EXPECT_EQ(present_effective_swap_interval(), -1);
}

TEST_F(PresentCadenceTest, TheProbeRunsAtMostOnceASecondUnlessForced) {
    testing::internal::CaptureStdout();
    panel("60");
    // The variable already says 120 before the unforced call, so a host rate that stays at 60
    // shows the call was held back by the one-second limit.
    setenv("PSX_HOST_REFRESH_HZ", "120", 1);
    env_reset_for_test();
    refresh_host_display_cadence(0, 0);  // within the second: nothing read
    EXPECT_NEAR(g_present_cadence.host_refresh_hz, 60.0, 1e-9);
    // The second argument forces the probe past that limit. 120 Hz is twice the guest's rate and
    // no match, so the pacer goes from the panel's 16.6667 ms back to the guest's period.
    refresh_host_display_cadence(0, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(g_present_cadence.host_refresh_hz, 120.0, 1e-9);
    EXPECT_NEAR(g_present_cadence.pacer_period_ms, k_ntsc, 1e-9);
}

TEST_F(PresentCadenceTest, WithoutAWindowNothingIsProbed) {
    g_host_present.window = nullptr;
    setenv("PSX_HOST_REFRESH_HZ", "60", 1);
    // Even a forced probe does nothing without a window. The probe time stays 0 as well, so the
    // refused call does not count as a probe.
    refresh_host_display_cadence(1, 1);
    EXPECT_EQ(g_present_cadence.host_refresh_hz, 0.0);
    EXPECT_EQ(g_present_cadence.host_refresh_probe_ms, 0u);
}

TEST_F(PresentCadenceTest, TheNvidiaRenderThreadRuleDistrustsDriverVsync) {
    testing::internal::CaptureStdout();
    panel("60");
    testing::internal::GetCapturedStdout();
    // With both probes answering yes and GL active, a panel that matched a moment ago no longer
    // owns the cadence, and the interval drops to 0.
    present_cadence_set_driver_probe_for_test(yes, yes);
    g_host_present.gl_active = 1;
    EXPECT_FALSE(present_vsync_owns_cadence());
    EXPECT_EQ(present_effective_swap_interval(), 0);
    testing::internal::CaptureStdout();
    // The pacer still runs at 16.6667 ms: the period was set when the panel was probed, and the
    // rule changes only who keeps the time.
    log_present_cadence();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kelvane: present cadence: wall-clock pacer (16.6667 ms/frame); driver vsync off (Windows GL, NVIDIA "
              "render thread: DWM composes)\n");
    g_host_present.window_fullscreen.mode = 2;  // exclusive fullscreen bypasses the compositor
    EXPECT_TRUE(present_vsync_owns_cadence());
    // Back out of exclusive fullscreen first, so that the next true answer can come only from
    // PSX_TRUST_DRIVER_VSYNC.
    g_host_present.window_fullscreen.mode = 0;
    setenv("PSX_TRUST_DRIVER_VSYNC", "1", 1);
    env_reset_for_test();
    EXPECT_TRUE(present_vsync_owns_cadence());
    EXPECT_EQ(present_effective_swap_interval(), 1);
}

TEST_F(PresentCadenceTest, TheCadenceLineNamesWhoPaces) {
    struct Case {
        const char* panel;
        int vsync;
        double period;
        const char* line;
    };
    // A period of -1 keeps what the probe set; 0.0 is a real value, meaning no pacer. On a 60 Hz
    // panel that turns the first row's "driver vsync" into "uncapped", though vsync is still asked
    // for.
    const Case cases[] = {
        {"60", 1, -1, "kelvane: present cadence: driver vsync (60.0 Hz panel; wall-clock cap 16.6667 ms/frame)\n"},
        {"60", 1, 0.0, "kelvane: present cadence: uncapped (no pacer, no vsync)\n"},
        {"60", 0, -1, "kelvane: present cadence: wall-clock pacer (16.6667 ms/frame)\n"},
        {"120", 1, -1,
         "kelvane: present cadence: wall-clock pacer (16.6834 ms/frame); synchronized swaps on 120 Hz panel\n"},
        {"50", 1, -1,
         "kelvane: present cadence: wall-clock pacer (16.6834 ms/frame); driver vsync off on 50 Hz panel\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        panel(c.panel);
        testing::internal::GetCapturedStdout();
        // Changed after panel(), so the probe's own lines are already captured and dropped, and
        // the second capture holds the cadence line alone.
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.vsync = c.vsync; });
        if (c.period >= 0) g_present_cadence.pacer_period_ms = c.period;
        testing::internal::CaptureStdout();
        log_present_cadence();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        // Put back before the next row, whose panel() runs before that row sets its own vsync.
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.vsync = 1; });
    }
    // A host rate of 0 means unknown. It is written directly, and the line then reports driver
    // vsync off although the setting still asks for it.
    g_present_cadence.host_refresh_hz = 0.0;
    g_present_cadence.pacer_period_ms = k_ntsc;
    testing::internal::CaptureStdout();
    log_present_cadence();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kelvane: present cadence: wall-clock pacer (16.6834 ms/frame); driver vsync off (host refresh "
              "unknown)\n");
}

TEST_F(PresentCadenceTest, AStandardSwitchRetimesOnceAndLogsIt) {
    testing::internal::CaptureStdout();
    psx_video_timing_set_pal(1);
    sync_guest_cadence_to_video_standard();
    sync_guest_cadence_to_video_standard();  // same generation: nothing
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("kelvane: guest video standard PAL: pacing 50.00 Hz\n"), 0u);
    // The first line starts with "kelvane: ", nine characters, so its "guest" sits at index 9.
    // Searching from 10 skips it and finds only a second retiming line, which must not exist.
    EXPECT_EQ(out.find("guest video standard", 10), std::string::npos);
    EXPECT_EQ(g_present_cadence.guest_frame_period_ms, 20.0);
    run_settings_change(
        0, [&](Kelvane::RunSettings& rs) { rs.present.native_vblank_rate = 1; });  // a mod keeps the native rate
    psx_video_timing_set_pal(0);
    // Without the native rate setting this switch to NTSC would bring the period to about 16.68
    // ms; with it, the 20 ms of PAL stay.
    sync_guest_cadence_to_video_standard();
    EXPECT_EQ(g_present_cadence.guest_frame_period_ms, 20.0);
}

TEST_F(PresentCadenceTest, FastForwardSpeedsComeFromTheEnvironmentOrTheSetting) {
    struct Case {
        const char* env;
        double setting;
        double expected;
    };
    // The environment wins if it is a whole number in range: 2.25 rounds to 2.3 and 16 is taken,
    // while 17, 0.5, "3x" and the empty string fall back to the setting. "max" in either case and
    // "0" give -1. The setting has a narrower range: 8 is cut to 5, 0.5 is raised to 1, NaN
    // becomes 4, and 3.14 rounds to 3.1.
    const Case cases[] = {
        {"2.25", 4.0, 2.3}, {"17", 4.0, 4.0},  {"max", 4.0, -1.0}, {"MAX", 4.0, -1.0}, {"0", 4.0, -1.0},
        {"16", 4.0, 16.0},  {"3x", 2.0, 2.0},  {nullptr, 8.0, 5.0}, {nullptr, 0.5, 1.0}, {nullptr, NAN, 4.0},
        {"", 3.14, 3.1},    {"0.5", 4.0, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "(unset)");
        if (c.env)
            setenv("PSX_FAST_FORWARD_SPEED", c.env, 1);
        else
            unsetenv("PSX_FAST_FORWARD_SPEED");
        env_reset_for_test();
        run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.present.fast_forward_speed = c.setting; });
        EXPECT_DOUBLE_EQ(manual_fast_forward_multiplier(), c.expected);
    }
}

TEST_F(PresentCadenceTest, TheInitialWindowFitsTheUsableArea) {
    struct Case {
        int available, uw, uh, requested, num, den, w, h;
    };
    // With no request the 4:3 size is a multiple k of 320x240. A request of 3000 is cut to the
    // usable height, 1080 * 4 / 3 = 1440 wide, and one of 300 is raised to 640. With no bounds,
    // 1000 is kept and gives 1000 * 3 / 4 = 750 lines.
    const Case cases[] = {
        {1, 1920, 1080, 0, 4, 3, 960, 720},    // k = 3
        {1, 1920, 1040, 0, 4, 3, 640, 480},    // k = 2
        {1, 1920, 1080, 0, 16, 9, 1280, 720},  // widescreen
        {1, 1920, 1080, 3000, 4, 3, 1440, 1080},
        {1, 800, 0, 0, 4, 3, 640, 480},  // height unknown
        {1, 1920, 1080, 300, 4, 3, 640, 480},
        {0, 0, 0, 0, 4, 3, 640, 480},  // no bounds
        {0, 0, 0, 1000, 4, 3, 1000, 750},
    };
    for (const Case& c : cases) {
        present_cadence_set_usable_bounds_for_test(c.available, c.uw, c.uh);
        // The width goes in as the request, 0 for none, and comes out as the result.
        int w = c.requested, h = 0;
        clamp_window_aspect(&w, &h, c.num, c.den);
        EXPECT_EQ(w, c.w) << c.uw << "x" << c.uh << " req " << c.requested;
        EXPECT_EQ(h, c.h);
    }
}

TEST_F(PresentCadenceTest, TheAdaptiveViewFollowsTheWindowShape) {
    struct Case {
        int w, h, num, den;
    };
    // 2560x1080 is wider than 16:9 and stops there; 1000x700 reduces to 10:7; 641x480, one pixel
    // off, still counts as 4:3.
    const Case cases[] = {{2560, 1080, 16, 9}, {1000, 700, 10, 7}, {640, 480, 4, 3}, {641, 480, 4, 3}};
    fntrace_restore_game_started(1);
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.widescreen.adaptive_view = 1; });
    for (const Case& c : cases) {
        SDL_SetWindowSize(window_, c.w, c.h);
        adaptive_view_refresh();
        int num = 0, den = 0;
        host_display_aspect(&num, &den);
        EXPECT_EQ(num, c.num) << c.w << "x" << c.h;
        EXPECT_EQ(den, c.den);
        // The setting keeps the aspect asked for.
        EXPECT_EQ(run_settings().video.aspect_num, 4);
        EXPECT_EQ(run_settings().video.aspect_den, 3);
    }
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.widescreen.adaptive_view = 0; });
    int num = 0, den = 0;
    host_display_aspect(&num, &den);
    // Compared by cross products, so any pair in the ratio 4:3 passes, not only 4 and 3
    // themselves.
    EXPECT_EQ(num * 3, den * 4) << "off, the setting's aspect is in force again";
    fntrace_restore_game_started(0);
}

TEST_F(PresentCadenceTest, WidescreenHoldsFourThreeUntilTheGameStartsAndResendsOnlyOnChange) {
    fntrace_restore_game_started(0);
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.video.aspect_num = 16;
        rs.video.aspect_den = 9;
    });
    adaptive_view_refresh();
    // This field is 1 while the picture is held at 4:3 and 0 once the game has started, the
    // reverse of ws_mode beside it.
    EXPECT_EQ(g_host_present.widescreen_engaged, 1);
    EXPECT_EQ(ws_mode, 0);
    fntrace_restore_game_started(1);
    adaptive_view_refresh();
    EXPECT_EQ(g_host_present.widescreen_engaged, 0);
    EXPECT_EQ(ws_mode, 1);
    EXPECT_EQ(g_present_cadence.widescreen_projection_num, 16);
    // The counter goes up when a projection is sent. Taken after the first send, it must survive
    // two more refreshes unchanged, then rise by exactly one when native-wide moves the mode from
    // 1 to 2 at the same aspect.
    const uint32_t sent = g_psx_ws_config_gen;
    adaptive_view_refresh();
    refresh_widescreen_projection();
    EXPECT_EQ(g_psx_ws_config_gen, sent);  // unchanged: nothing sent
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.widescreen.native_wide = 1; });
    refresh_widescreen_projection();
    EXPECT_EQ(ws_mode, 2);
    EXPECT_EQ(g_psx_ws_config_gen, sent + 1);
    fntrace_restore_game_started(0);
}

// The game's own wide drawing set live (the ws_nw command, the game's file)
// goes through the apply step to the projection, which is sent again even
// when the aspect stays.
TEST_F(PresentCadenceTest, NativeWideReachesTheProjectionThroughTheApplyStep) {
    fntrace_restore_game_started(1);
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.video.aspect_num = 16;
        rs.video.aspect_den = 9;
    });
    adaptive_view_refresh();
    ASSERT_EQ(ws_mode, 1);
    uint32_t sent = g_psx_ws_config_gen;
    // No refresh is called here: the setter alone must change the mode and send the projection
    // once.
    psx_ws_set_native_wide(1);
    EXPECT_EQ(ws_mode, 2);
    EXPECT_EQ(g_psx_ws_config_gen, sent + 1);
    sent = g_psx_ws_config_gen;
    // The change itself is empty; the flag in the first argument is what makes the apply step send
    // again. The other calls pass 0.
    run_settings_change(RUN_SETTINGS_NATIVE_WIDE, [](Kelvane::RunSettings&) {});  // unchanged, sent all the same
    EXPECT_EQ(ws_mode, 2);
    EXPECT_EQ(g_psx_ws_config_gen, sent + 1);
    psx_ws_set_native_wide(0);
    EXPECT_EQ(ws_mode, 1);
    fntrace_restore_game_started(0);
}

TEST_F(PresentCadenceTest, TheTimingFragmentReportsTheCadence) {
    testing::internal::CaptureStdout();
    panel("60");
    testing::internal::GetCapturedStdout();
    char buf[1024];
    ASSERT_EQ(psx_display_timing_json(buf, sizeof buf), 1);
    const std::string s = buf;
    // Found at position 0, so the fragment's start and the order of its fields are fixed too. The
    // guest stays at 59.94 Hz while the pacer follows the panel's 60.
    EXPECT_EQ(s.find("\"pal\":0,\"guest_hz\":59.940000,\"pacer_hz\":60.000000,\"host_hz\":60.000,"
                     "\"vsync_requested\":1,\"swap_requested\":1,\"vsync_owns_clock\":1,\"fast_forward\":0,"),
              0u)
        << s;
    EXPECT_NE(
        s.find("\"fast_forward_target\":4.0,\"fast_forward_toggle_mode\":0,\"swaps\":{\"measured\":0,\"gap_ms\":[0,0,"),
        std::string::npos);
    // Ten bytes cannot hold the fragment, and the call reports that with 0.
    EXPECT_EQ(psx_display_timing_json(buf, 10), 0);
}

}  // namespace

namespace {

// Plays one game entry and returns all it printed. The refresh with the flag at 0 puts the 4:3
// hold back, so each call sees a fresh entry; without it a second call would have no change to
// report. The flag is cleared again at the end.
std::string entry_line() {
    testing::internal::CaptureStdout();
    fntrace_restore_game_started(0);
    adaptive_view_refresh();
    fntrace_restore_game_started(1);
    adaptive_view_refresh();
    adaptive_view_refresh();  // said once, at the entry only
    fntrace_restore_game_started(0);
    return testing::internal::GetCapturedStdout();
}

TEST_F(PresentCadenceTest, GameEntrySaysWhetherWidescreenEngaged) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.video.aspect_num = 16;
        rs.video.aspect_den = 9;
    });
    EXPECT_EQ(entry_line(), "kelvane: widescreen 16:9 engaged at game entry (GTE X-squash + stretched present)\n");
    // Native-wide keeps a scene drawn only in 2D at 4:3, and says so.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.widescreen.native_wide = 1; });
    EXPECT_EQ(entry_line(), "kelvane: widescreen 16:9 engaged at game entry (native-wide, present 1:1); 3D scenes "
                            "show wide, a scene drawn only in 2D shows at 4:3 (PSX_WS_FORCE_2D=1 widens 2D scenes "
                            "too)\n");
    // A game whose 2D scenes are widened shows wide.
    gpu_ws_set_full_2d(1);
    EXPECT_EQ(entry_line(), "kelvane: widescreen 16:9 engaged at game entry (native-wide, present 1:1)\n");
    // Cleared before the next case, as is native-wide below, so that the local view limit is
    // tested on plain widescreen.
    gpu_ws_set_full_2d(0);
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.widescreen.native_wide = 0; });
    gpu_ws_set_local_view_only(1);
    EXPECT_EQ(entry_line(),
              "kelvane: widescreen 16:9 stays off at game entry: widescreen is limited to the netplay local view\n");
    gpu_ws_set_local_view_only(0);
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.video.aspect_num = 4;
        rs.video.aspect_den = 3;
    });
    // At 4:3 no widescreen was asked for, so the entry prints nothing at all, not even a line
    // saying it stays off.
    EXPECT_EQ(entry_line(), "");
}

}  // namespace
