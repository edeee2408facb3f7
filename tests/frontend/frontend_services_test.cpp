// The front end's setters for mods accept and refuse as their table says and
// print their lines; the per-boot reset restores the first session's values;
// the JSON read-out never writes past its buffer; save-state feedback toasts.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "frontend/boot_window.h"
#include "frontend/brightmoor_main.h"
#include "frontend/frontend_services.h"
#include "frontend/frontend_state.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_fastforward.h"
#include "render/gl/gl_host.h"
#include "render/gl/present/gl_interp.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/config/run_settings.h"
#include "runtime/config/user_settings.h"
#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/host/host_osd.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

using namespace Kelvane;

namespace {

// The presenter's, pacer's and turbo values the setters change, back to what
// start-up leaves.
void reset_readers() {
    // Order inside this helper is free as far as the tests show, but each value matters: a later
    // test expects 6 release frames and would see the 10 that the load acceleration row writes if
    // it were left standing.
    run_settings_reset_for_test();
    present_cadence_settings_reset_for_test();
    present_cadence_power_on_reset();
    g_present_fastforward.load_wall_multiplier = 0;
    g_present_fastforward.load_release_frames = 6;
    gr_set_texture_filter(0);
}

// Both SetUp and TearDown run the same resets, because the setters write to globals shared by the
// whole test process. The first protects a test from whatever ran before it, the second protects
// other suites from what the test leaves.
class FrontendServices : public ::testing::Test {
protected:
    void SetUp() override {
        frontend_services_power_on_reset();
        reset_readers();
        host_osd_power_on_reset();
        // Here -1 stands for no override. Zero would not do, since the setters treat controller
        // modes as plain numbers and the per-boot reset is expected to bring back -1.
        g_mod_controller_mode_override = -1;
    }
    void TearDown() override {
        frontend_services_power_on_reset();
        reset_readers();
        host_osd_power_on_reset();
        g_mod_controller_mode_override = -1;
    }
};

// One row of a setter's table. Both texts are compared whole, so an empty string is a check too:
// it demands that the setter print nothing on that stream.
struct SetterCase {
    const char* name;
    std::function<int()> call;
    int accepted;
    const char* out;  // the line on standard output ("" none)
    const char* err;  // the line on standard error ("" none)
};

// Rows run in order with no reset between them, so a row sees what the earlier accepted rows left.
// The adaptive aspect rows rely on this: they print "initial 99:9" because an earlier row selected
// it.
void run_cases(const std::vector<SetterCase>& cases) {
    for (const SetterCase& c : cases) {
        // GoogleTest allows one capture per stream at a time, so a row's call must not capture
        // output itself. Both captures end before the checks, or a failure message could land in
        // the captured text instead of the log.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int got = c.call();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.accepted, got) << c.name;
        EXPECT_EQ(c.out, out) << c.name;
        EXPECT_EQ(c.err, err) << c.name;
    }
}

}  // namespace

// The rows bracket the accepted range. 3:4 and 1:1 are too narrow while 4:3 passes; 99:9 passes
// while 100:9 does not. A pair of zeros means "no upper limit" to the adaptive setter only, and a
// single zero, as in 0:9, is refused there as well.
TEST_F(FrontendServices, DisplayAspectSettersFollowTheirTable) {
    run_cases({
        {"3:4", [] { return psx_mod_set_fixed_display_aspect(3, 4); }, 0, "",
         "kelvane: mod rejected invalid display aspect 3:4\n"},
        {"4:3", [] { return psx_mod_set_fixed_display_aspect(4, 3); }, 1,
         "kelvane: mod selected fixed display aspect 4:3\n", ""},
        {"99:9", [] { return psx_mod_set_fixed_display_aspect(99, 9); }, 1,
         "kelvane: mod selected fixed display aspect 99:9\n", ""},
        {"100:9", [] { return psx_mod_set_fixed_display_aspect(100, 9); }, 0, "",
         "kelvane: mod rejected invalid display aspect 100:9\n"},
        {"0:0 fixed", [] { return psx_mod_set_fixed_display_aspect(0, 0); }, 0, "",
         "kelvane: mod rejected invalid display aspect 0:0\n"},
        {"adaptive 16:9", [] { return psx_mod_set_adaptive_display_aspect(16, 9); }, 1,
         "kelvane: mod selected adaptive display aspect (initial 99:9, range 4:3 through 16:9)\n", ""},
        {"adaptive 0:0", [] { return psx_mod_set_adaptive_display_aspect(0, 0); }, 1,
         "kelvane: mod selected adaptive display aspect (initial 99:9, fit to window, no upper aspect limit)\n", ""},
        {"adaptive 0:9", [] { return psx_mod_set_adaptive_display_aspect(0, 9); }, 0, "",
         "kelvane: mod rejected invalid adaptive display aspect 0:9\n"},
        {"adaptive 1:1", [] { return psx_mod_set_adaptive_display_aspect(1, 1); }, 0, "",
         "kelvane: mod rejected invalid adaptive display aspect 1:1\n"},
    });
    // Still 99:9 after the whole table: neither the refused rows nor the adaptive ones touch the
    // fixed aspect. The adaptive setter turns on its own flag and keeps its limit in separate
    // fields.
    EXPECT_EQ(99, run_settings().video.aspect_num);
    EXPECT_EQ(9, run_settings().video.aspect_den);
    EXPECT_EQ(1, run_settings().widescreen.adaptive_view);
    EXPECT_EQ(1, psx_mod_set_fixed_display_aspect(16, 9));
    EXPECT_EQ(0, run_settings().widescreen.adaptive_view);  // a fixed aspect ends the adaptive one
}

TEST_F(FrontendServices, PacingAndInterpolationSettersFollowTheirTable) {
    // Vsync is switched on before each group so that a setter which clears it can be told from one
    // which leaves it alone.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.vsync = 1; });
    run_cases({
        {"59", [] { return psx_mod_set_native_vblank_rate(59); }, 0, "",
         "kelvane: mod rejected invalid native VBlank rate 59 FPS\n"},
        {"1001", [] { return psx_mod_set_native_vblank_rate(1001); }, 0, "",
         "kelvane: mod rejected invalid native VBlank rate 1001 FPS\n"},
        {"60", [] { return psx_mod_set_native_vblank_rate(60); }, 1,
         "kelvane: mod selected native guest VBlank pacing at 60 FPS (16.6667 ms/frame)\n", ""},
    });
    // 60 FPS is the one accepted rate here that keeps vsync; 61 and 0 below both clear it. The
    // printed period is 1000 divided by the rate, so 60 gives 16.6667 ms and 61 gives 16.3934 ms.
    EXPECT_EQ(1, run_settings().video.vsync);
    // A flag and not the rate itself: it reads 1 after a request for 60, and also after the
    // request for 120 in a later test.
    EXPECT_EQ(1, run_settings().present.native_vblank_rate);
    run_cases({{"61", [] { return psx_mod_set_native_vblank_rate(61); }, 1,
                "kelvane: mod selected native guest VBlank pacing at 61 FPS (16.3934 ms/frame)\n", ""}});
    EXPECT_EQ(0, run_settings().video.vsync);
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.vsync = 1; });
    run_cases({{"0", [] { return psx_mod_set_native_vblank_rate(0); }, 1,
                "kelvane: mod selected uncapped native guest VBlank pacing\n", ""}});
    EXPECT_EQ(0, run_settings().video.vsync);
    // Uncapped pacing is expressed as a period of zero, so code that divides by either period has
    // to test for zero first.
    EXPECT_EQ(0.0, g_present_cadence.guest_frame_period_ms);
    EXPECT_EQ(0.0, g_present_cadence.pacer_period_ms);

    // Vsync goes on once more because the interpolation setter is expected to clear it too. For
    // that setter 0 is a valid request meaning the display's own refresh rate, whereas 30 is
    // refused as too low.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.vsync = 1; });
    run_cases({
        {"interp 30", [] { return psx_mod_set_frame_interpolation(30); }, 0, "",
         "kelvane: mod rejected invalid interpolated frame rate 30 FPS\n"},
        {"interp 120", [] { return psx_mod_set_frame_interpolation(120); }, 1,
         "kelvane: mod selected presentation-only temporal blending at 120 presents/s; guest timing remains stock (no "
         "motion vectors)\n",
         ""},
        {"interp 0", [] { return psx_mod_set_frame_interpolation(0); }, 1,
         "kelvane: mod selected display-refresh presentation-only temporal blending; guest timing remains stock (no "
         "motion vectors)\n",
         ""},
        {"blend 1", [] { return psx_mod_set_frame_interpolation_blend(1); }, 1,
         "kelvane: frame-interpolation blend = motion-adaptive clarity\n", ""},
        {"blend 2", [] { return psx_mod_set_frame_interpolation_blend(2); }, 1,
         "kelvane: frame-interpolation blend = hold (render passes supply in-between frames)\n", ""},
        {"blend 3", [] { return psx_mod_set_frame_interpolation_blend(3); }, 0, "",
         "kelvane: mod rejected invalid frame-interpolation blend 3\n"},
        {"source 1", [] { return psx_mod_set_frame_interpolation_source(1); }, 1,
         "kelvane: frame-interpolation source = guest frame flips\n", ""},
        {"source 2", [] { return psx_mod_set_frame_interpolation_source(2); }, 0, "",
         "kelvane: mod rejected invalid frame-interpolation source 2\n"},
    });
    EXPECT_EQ(0, run_settings().video.vsync);
    // Accepting interpolation must leave renderer 1 selected, a side effect its argument does not
    // mention. The bezel artwork test expects the same.
    EXPECT_EQ(1, run_settings().video.renderer);
    EXPECT_EQ(1, run_settings().present.frame_interpolation);
    EXPECT_EQ(2, run_settings().present.frame_interpolation_blend);
    EXPECT_EQ(1, g_gl_interp.hold);  // the last blend (hold) reached the renderer through the apply step
    EXPECT_EQ(1, run_settings().present.frame_interpolation_source);
}

// Refused rows come before the accepted row of the same setter, so the checks after the table see
// the accepted values. Several setters print nothing when they accept, and the rumble, filter,
// shortcut and HUD setters are silent even when they refuse, which leaves the return value as the
// only sign.
TEST_F(FrontendServices, SessionSettersFollowTheirTable) {
    run_cases({
        {"fmv 2", [] { return psx_mod_set_auto_skip_fmv(2); }, 0, "",
         "kelvane: mod rejected invalid auto-skip-FMV value 2\n"},
        {"fmv 1", [] { return psx_mod_set_auto_skip_fmv(1); }, 1, "kelvane: mod enabled automatic FMV skipping\n", ""},
        {"fmv 0", [] { return psx_mod_set_auto_skip_fmv(0); }, 1, "kelvane: mod disabled automatic FMV skipping\n", ""},
        {"bezel empty", [] { return psx_mod_set_bezel_artwork(""); }, 0, "",
         "kelvane: mod rejected empty bezel artwork path\n"},
        {"bezel null", [] { return psx_mod_set_bezel_artwork(nullptr); }, 0, "",
         "kelvane: mod rejected empty bezel artwork path\n"},
        {"bezel", [] { return psx_mod_set_bezel_artwork("art/frame.png"); }, 1,
         "kelvane: mod selected bezel artwork art/frame.png\n", ""},
        {"accel 1025", [] { return psx_mod_set_load_acceleration(1025, 6); }, 0, "",
         "kelvane: mod rejected load acceleration (multiplier 1025, release frames 6)\n"},
        {"accel frames 61", [] { return psx_mod_set_load_acceleration(4, 61); }, 0, "",
         "kelvane: mod rejected load acceleration (multiplier 4, release frames 61)\n"},
        {"accel 8", [] { return psx_mod_set_load_acceleration(8, 10); }, 1, "", ""},
        {"speed 0,0", [] { return psx_mod_set_disc_speed(0, 0); }, 0, "",
         "kelvane: mod rejected disc speed (divisor 0, instant budget 0)\n"},
        {"speed 0,257", [] { return psx_mod_set_disc_speed(0, 257); }, 0, "",
         "kelvane: mod rejected disc speed (divisor 0, instant budget 257)\n"},
        {"speed 1025", [] { return psx_mod_set_disc_speed(1025, 0); }, 0, "",
         "kelvane: mod rejected disc speed (divisor 1025, instant budget 0)\n"},
        {"speed 0,256", [] { return psx_mod_set_disc_speed(0, 256); }, 1, "", ""},
        {"mode p1", [] { return psx_mod_set_controller_mode_override(1, 1); }, 0, "",
         "kelvane: mod rejected controller-mode override (player 1, mode 1)\n"},
        {"mode 3", [] { return psx_mod_set_controller_mode_override(0, 3); }, 0, "",
         "kelvane: mod rejected controller-mode override (player 0, mode 3)\n"},
        {"mode 2", [] { return psx_mod_set_controller_mode_override(0, 2); }, 1, "", ""},
        {"policy null", [] { return psx_mod_set_controller_presentation_policy(0, nullptr, 1, 0); }, 0, "",
         "kelvane: mod rejected controller-presentation policy (player 0, initial mode 1)\n"},
        {"policy mode 0",
         [] {
             // The callback is a valid one, so the refusal can come only from the initial mode of
             // 0. The null row above tests the opposite: a good mode with no callback.
             return psx_mod_set_controller_presentation_policy(
                 0, [](const ControllerPolicyRequest*) { return 1u; }, 0, 0);
         },
         0, "", "kelvane: mod rejected controller-presentation policy (player 0, initial mode 0)\n"},
        {"policy",
         [] {
             // The last argument is a yes-or-no value given as 7 on purpose; the check below
             // expects it to be stored as 1.
             return psx_mod_set_controller_presentation_policy(
                 0, [](const ControllerPolicyRequest*) { return 2u; }, 2, 7);
         },
         1, "", ""},
        {"rumble p1", [] { return psx_mod_set_host_rumble(1, 1, 10); }, 0, "", ""},
        {"rumble", [] { return psx_mod_set_host_rumble(0, 1, 900); }, 1, "", ""},
        {"filter 3", [] { return psx_mod_set_texture_filter(3); }, 0, "", ""},
        {"filter 2", [] { return psx_mod_set_texture_filter(2); }, 1, "", ""},
        {"shortcut 4", [] { return psx_mod_allow_direct_shortcut(4); }, 0, "", ""},
        {"shortcut 2", [] { return psx_mod_allow_direct_shortcut(2); }, 1, "", ""},
        {"hud 2", [] { return psx_mod_set_widescreen_hud_size(2); }, 0, "", ""},
    });
    EXPECT_EQ("art/frame.png", g_bezel_path);
    EXPECT_EQ(1, run_settings().video.renderer);
    // The setter records the request in these two globals. Carrying it on to the presenter is a
    // separate step, frontend_apply_mod_load_acceleration, which another test calls.
    EXPECT_EQ(8, g_mod_load_accel_multiplier);
    EXPECT_EQ(10, g_mod_load_accel_release_frames);
    // A divisor of 0 hands control to the instant budget, which must then be set: 0,0 and 0,257
    // are refused and 0,256 is taken.
    EXPECT_EQ(0, g_mod_disc_speed_divisor);
    EXPECT_EQ(256, g_mod_disc_instant_rate);
    // With a divisor of 4 the budget of 99 is not an error. The call succeeds and the budget is
    // stored as -1, replacing the 256 from the table.
    EXPECT_EQ(1, psx_mod_set_disc_speed(4, 99));
    EXPECT_EQ(-1, g_mod_disc_instant_rate);  // ignored with a divisor
    EXPECT_EQ(2, g_mod_controller_mode_override);
    EXPECT_EQ(2, g_mod_controller_policy.initial_mode);
    EXPECT_EQ(1, g_mod_controller_policy.config_capable);
    // The request waits as pending, and a strength of 900 is cut to 255 instead of being refused.
    EXPECT_TRUE(g_mod_rumble.pending);
    EXPECT_EQ(255, g_mod_rumble.strength);
    // The mod's request keeps the number it was given, with -1 meaning no request, while the
    // rasteriser's own setting is checked only for being non-zero.
    EXPECT_EQ(2, g_mod_texfilter);
    EXPECT_NE(0, gr_texture_filter());  // the software rasteriser filters or not
    // The allowed shortcuts form a bit mask: accepting shortcut 2 sets 1 << 2, which is 4. The
    // refused shortcut 4 would have added 16, so an exact match also proves that it left no trace.
    EXPECT_EQ(4u, g_direct_shortcut_allowed);
}

// Uses EXPECT and not ASSERT because a fatal GoogleTest check returns from the function without a
// value and so does not compile in one that returns a string.
std::string timing_json() {
    char buf[4096];
    EXPECT_EQ(1, psx_display_timing_json(buf, int(sizeof buf)));
    return buf;
}

// Each setter changes what its reader goes by: the presenter's cadence and
// aspect, the pacer's period, the turbo step, the boot's disc speed and the
// renderer's filter. A row fails when only a private copy changed.
TEST_F(FrontendServices, EverySetterReachesItsReader) {
    // Setting and checking are separate calls because the loop captures standard output around the
    // first only. Some checks capture it themselves, which would clash with a capture still
    // running.
    struct Row {
        const char* name;
        std::function<void()> set;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {"fixed aspect", [] { psx_mod_set_fixed_display_aspect(16, 9); },
         [] {
             EXPECT_EQ(16, run_settings().video.aspect_num);
             EXPECT_EQ(9, run_settings().video.aspect_den);
         }},
        {"adaptive aspect", [] { psx_mod_set_adaptive_display_aspect(21, 9); },
         [] {
             EXPECT_EQ(1, run_settings().widescreen.adaptive_view);
             EXPECT_EQ(21, run_settings().widescreen.adaptive_max_num);
             EXPECT_EQ(9, run_settings().widescreen.adaptive_max_den);
         }},
        {"native rate 120", [] { psx_mod_set_native_vblank_rate(120); },
         [] {
             // The JSON read-out is used as the reader here, so the row proves that the rate
             // reached the pacer and not just the run settings. The fixed six decimals are part of
             // the text being matched.
             const std::string json = timing_json();
             EXPECT_NE(std::string::npos, json.find("\"pacer_hz\":120.000000")) << json;
             EXPECT_NE(std::string::npos, json.find("\"vsync_requested\":0,")) << json;
             EXPECT_EQ(1, run_settings().present.native_vblank_rate);  // a PAL switch keeps the mod's rate
         }},
        {"native rate uncapped", [] { psx_mod_set_native_vblank_rate(0); },
         [] {
             testing::internal::CaptureStdout();
             log_present_cadence();
             EXPECT_EQ("kelvane: present cadence: uncapped (no pacer, no vsync)\n",
                       testing::internal::GetCapturedStdout());
         }},
        {"frame interpolation",
         [] {
             // With the host at 60 Hz the swap interval starts at 1, so the later 0 must come from
             // the setter. If the ASSERT fails it leaves only this lambda; the row's check still
             // runs and reports its own failures.
             g_present_cadence.host_refresh_hz = 60.0;
             ASSERT_EQ(1, present_effective_swap_interval());
             psx_mod_set_frame_interpolation(120);
         },
         [] {
             EXPECT_EQ(0, present_effective_swap_interval());
             EXPECT_EQ(1, run_settings().present.frame_interpolation);
             EXPECT_EQ(120, run_settings().present.frame_interpolation_fps);
             EXPECT_EQ(1, run_settings().video.renderer);
         }},
        {"interpolation blend", [] { psx_mod_set_frame_interpolation_blend(1); },
         [] { EXPECT_EQ(1, run_settings().present.frame_interpolation_blend); }},
        {"interpolation source", [] { psx_mod_set_frame_interpolation_source(1); },
         [] { EXPECT_EQ(1, run_settings().present.frame_interpolation_source); }},
        {"auto FMV skip", [] { psx_mod_set_auto_skip_fmv(1); },
         [] {
             int skip = 0;
             // Outputs the caller does not want may be null; only the skip flag is asked for here.
             debug_get_fmv_config(&skip, nullptr, nullptr, nullptr, nullptr);
             EXPECT_EQ(1, skip);
             EXPECT_EQ(1, run_settings().movies.auto_skip);
         }},
        {"bezel", [] { psx_mod_set_bezel_artwork("/nonexistent/kelvane-bezel.png"); },
         [] {
             testing::internal::CaptureStdout();
             // The path names no real file, so the loader's complaint quotes the path it was
             // given. That shows the setter's value reaching the loader without needing an image
             // on disk.
             load_bezel_artwork("", g_bezel_path, true);
             EXPECT_EQ("kelvane: bezel artwork not loaded: /nonexistent/kelvane-bezel.png\n",
                       testing::internal::GetCapturedStdout());
         }},
        {"load acceleration",
         [] {
             // As a plug-in does while the per-boot reset activates it.
             psx_mod_set_load_acceleration(8, 10);
             frontend_apply_mod_load_acceleration();
         },
         [] {
             // One request has to reach three places: the turbo switch, the presenter's multiplier
             // and release frames, and the audio sink setting. Missing one of them would leave the
             // acceleration half applied.
             EXPECT_EQ(1, run_settings().loads.turbo_loads);
             EXPECT_EQ(8, g_present_fastforward.load_wall_multiplier);
             EXPECT_EQ(10, g_present_fastforward.load_release_frames);
             EXPECT_EQ(1, run_settings().audio.turbo_sink);
         }},
        {"disc speed",
         [] {
             psx_mod_set_disc_speed(0, 200);
             // The game's own start-up asks for 2x speed and a budget of 64. The check expects
             // 200, so the mod's request must win over the game's when the boot applies the disc
             // speed.
             GameStartup start;
             start.disc_speed = "2x";
             start.instant_max_per_frame = 64;
             boot_apply_disc_speed(start);
         },
         [] { EXPECT_EQ(200, cdrom_get_instant_rate()); }},
        {"texture filter", [] { psx_mod_set_texture_filter(1); }, [] { EXPECT_EQ(1, gr_texture_filter()); }},
        {"scanlines", [] { psx_video_set_scanlines(1, 0.75f); },
         [] {
             EXPECT_EQ(1, run_settings().video.scanlines);
             EXPECT_FLOAT_EQ(0.75f, run_settings().video.scanline_strength);
         }},
        {"60 FPS smoothing", [] { psx_smooth_60fps_set(1); }, [] { EXPECT_EQ(1, run_settings().video.smooth_60fps); }},
    };
    // A full reset before each row keeps it from passing on a value an earlier row set. Output is
    // captured only to keep the setters' lines out of the log; the text is thrown away.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frontend_services_power_on_reset();
        reset_readers();
        testing::internal::CaptureStdout();
        row.set();
        testing::internal::GetCapturedStdout();
        row.check();
    }
    // The disc speed row wrote 200 into the drive itself, so the rate and the speed are set by
    // hand here and not left to the fixture.
    cdrom_set_instant_rate(32);
    cdrom_set_game_speed(1);
    // The presenter's own flag answers the fast-forward question.
    g_present_cadence.fast_forward_active = 1;
    EXPECT_EQ(1, psx_presentation_fast_forward());
    g_present_cadence.fast_forward_active = 0;
    EXPECT_EQ(0, psx_presentation_fast_forward());
}

TEST_F(FrontendServices, FmvConfigReadsTheConfiguredSkipValues) {
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        // Both addresses have the top bit set and do not fit a positive int, yet the outputs are
        // ints. The checks cast in the same way, so the bits are compared: 0x80012340 comes back
        // as -2147409088.
        rs.movies.skip_total_table = 0x80012340u;
        rs.movies.skip_movie_id = 0x80056780u;
        rs.movies.skip_no_xa_hold = 9;
    });
    // Skip starts at -1 and the path at null, so an output the function never wrote would fail its
    // check instead of passing by chance.
    int skip = -1, table = 0, movie = 0, hold = 0;
    const char* path = nullptr;
    debug_get_fmv_config(&skip, &table, &movie, &hold, &path);
    EXPECT_EQ(0, skip);
    EXPECT_EQ(int(0x80012340u), table);
    EXPECT_EQ(int(0x80056780u), movie);
    EXPECT_EQ(9, hold);
    // The path output is the text "(null)" and not a null pointer, so a caller can print it
    // without a test.
    EXPECT_STREQ("(null)", path);
}

TEST_F(FrontendServices, NetplayLocalViewportAspectFollowsItsSetting) {
    // Settings 1 and 2 force 16:9 and 21:9, and 3 gives 16:9 with the adaptive view on. Setting 4
    // looks at the current aspect: 42:18 counts as 21:9 because 42 * 9 equals 21 * 18, while 64:27
    // gives 576 against 567 and falls to 16:9. Values 0 and 5 change nothing.
    const struct {
        int setting, num, den;  // the display aspect before
        int want_num, want_den;
        int adaptive;
    } cases[] = {
        {1, 4, 3, 16, 9, 0},  {2, 4, 3, 21, 9, 0},  {3, 4, 3, 16, 9, 1},
        {4, 21, 9, 21, 9, 0}, {4, 42, 18, 21, 9, 0}, {4, 64, 27, 16, 9, 0},
        {0, 4, 3, 4, 3, 0},   {5, 4, 3, 4, 3, 0},
    };
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.netplay.local_viewport = 1; });
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + " " + std::to_string(c.num) + ":" + std::to_string(c.den));
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.netplay.local_viewport_aspect = c.setting;
            rs.video.aspect_num = c.num;
            rs.video.aspect_den = c.den;
            // Cleared for every row, or the adaptive view switched on by setting 3 would still be
            // on for the rows after it.
            rs.widescreen.adaptive_view = 0;
        });
        testing::internal::CaptureStdout();
        apply_netplay_local_viewport_aspect(true);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.want_num, run_settings().video.aspect_num);
        EXPECT_EQ(c.want_den, run_settings().video.aspect_den);
        EXPECT_EQ(c.adaptive, run_settings().widescreen.adaptive_view);
    }
    // Without netplay nothing about the aspect changes.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        // Setting 1 would turn 4:3 into 16:9, and the local viewport is still enabled from above,
        // so the false argument alone must hold the aspect at 4:3.
        rs.netplay.local_viewport_aspect = 1;
        rs.video.aspect_num = 4;
        rs.video.aspect_den = 3;
    });
    apply_netplay_local_viewport_aspect(false);
    EXPECT_EQ(4, run_settings().video.aspect_num);
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.netplay.local_viewport = 0;
        rs.netplay.local_viewport_aspect = 0;
    });
}

TEST_F(FrontendServices, ScanlinesKeepTheStrengthOutsideZeroToOne) {
    psx_video_set_scanlines(1, 0.25f);
    // A strength of 1.5 is out of range and dropped, but the call still counts: the on flag is
    // taken and 0.25 stays. The -1.0 below works the same way and still switches the scanlines
    // off.
    psx_video_set_scanlines(1, 1.5f);
    float s = 0;
    EXPECT_EQ(1, psx_video_get_scanlines(&s));
    EXPECT_FLOAT_EQ(0.25f, s);
    psx_video_set_scanlines(0, -1.0f);
    EXPECT_EQ(0, psx_video_get_scanlines(nullptr));
    // The setter returns the state now in force, with any non-zero argument folded to 1, so 7
    // reads back as 1.
    EXPECT_EQ(1, psx_smooth_60fps_set(7));
    EXPECT_EQ(0, psx_smooth_60fps_set(0));
}

namespace {
// Each hook stores the counter's next value as its position, starting from 1, so a 0 means that
// the hook never ran.
int s_hook_order = 0;
int s_hook_a = 0, s_hook_b = 0;
void hook_a() { s_hook_a = ++s_hook_order; }
void hook_b() { s_hook_b = ++s_hook_order; }
}  // namespace

TEST_F(FrontendServices, FrameHooksRunInRegistrationOrder) {
    s_hook_order = s_hook_a = s_hook_b = 0;
    // The hook named b is registered first, so the result follows registration and not names. The
    // null entry must be skipped without taking a place, and a hook that ran twice would show a
    // position above the expected 1 or 2.
    mod_register_frame_hook(hook_b);
    mod_register_frame_hook(nullptr);
    mod_register_frame_hook(hook_a);
    psx_mod_run_frame_hooks();
    EXPECT_EQ(1, s_hook_b);
    EXPECT_EQ(2, s_hook_a);
}

TEST_F(FrontendServices, SecondPerBootResetRestoresTheFirstSessionsValues) {
    // These values are in place before the first per-boot reset, which makes them the session's
    // own. The second reset has to return to them and not to built-in defaults: vsync on, FMV skip
    // off, texture filter 1.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) {
        rs.video.vsync = 1;
        rs.movies.auto_skip = 0;
    });
    run_settings_change(
        0, [&](Kelvane::RunSettings& rs) { rs.video.texture_filtering = 1; });  // the user's bilinear filter
    int pad_mode = 0;
    // One capture spans both resets, so the later search for "load acceleration" covers everything
    // printed in between as well.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(frontend_per_boot_reset(false, &pad_mode));
    // The first session's mods change pacing, interpolation and the FMV skip.
    psx_mod_set_native_vblank_rate(120);
    psx_mod_set_frame_interpolation(144);
    psx_mod_set_auto_skip_fmv(1);
    psx_mod_set_bezel_artwork("b.png");
    psx_mod_set_controller_mode_override(0, 2);
    psx_mod_allow_direct_shortcut(1);
    psx_mod_set_load_acceleration(0, 12);
    // Filter 0 differs from the user's 1, and the ASSERT below confirms that it took effect.
    // Without that, the final check could pass although the mod never changed anything.
    psx_mod_set_texture_filter(0);
    ASSERT_EQ(0, gr_texture_filter());
    ASSERT_TRUE(frontend_per_boot_reset(false, &pad_mode));
    // Requests made before the reset belong to the last session: none applies.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, out.find("load acceleration"));
    EXPECT_EQ(1, run_settings().video.vsync);
    EXPECT_EQ(0, run_settings().present.frame_interpolation);
    EXPECT_EQ(0, run_settings().present.frame_interpolation_fps);
    EXPECT_EQ(0, run_settings().movies.auto_skip);
    // This is 1000 / 59.94 ms, the stock NTSC period. The mod's 120 FPS would have left about 8.33
    // ms in both fields, so the reset has to restore the two together.
    EXPECT_DOUBLE_EQ(16.683350016683352, g_present_cadence.guest_frame_period_ms);
    EXPECT_DOUBLE_EQ(16.683350016683352, g_present_cadence.pacer_period_ms);
    EXPECT_EQ(0, run_settings().present.native_vblank_rate);
    EXPECT_TRUE(g_bezel_path.empty());
    EXPECT_EQ(-1, g_mod_controller_mode_override);
    // The mod asked for mode 2, yet the reset reports 0 through its output argument: the override
    // was dropped before the pad mode was worked out.
    EXPECT_EQ(0, pad_mode);
    EXPECT_EQ(0u, g_direct_shortcut_allowed);
    EXPECT_EQ(-1, g_mod_load_accel_multiplier);
    EXPECT_EQ(0, run_settings().loads.turbo_loads);
    EXPECT_EQ(6, g_present_fastforward.load_release_frames);
    EXPECT_EQ(-1, g_mod_texfilter);
    EXPECT_EQ(1, gr_texture_filter());  // the user's filter again, not nearest
}

namespace {
// Fills the sample ring as a long run would. The sequence number counts all samples ever taken,
// not those still held, and sample i lands in slot i modulo the ring size, overwriting the one a
// full ring earlier. The frame and size are derived from i, so a test can work out which sample it
// is reading.
void fill_stack_profile(uint32_t samples) {
    g_stack_frame_now = 70000;
    g_stack_used_now_kb = 12;
    g_stack_used_max_kb = 40;
    g_stack_prof_seq = samples;
    for (uint32_t i = 0; i < samples; ++i)
        g_stack_prof[i % PSX_STACK_PROF_SAMPLES] = {i * PSX_STACK_PROF_STRIDE, 10 + i % 7};
}
}  // namespace

TEST_F(FrontendServices, StackProfileJsonListsSamplesOldestFirst) {
    fill_stack_profile(2);
    char buf[512];
    const int n = stack_profile_json(buf, sizeof buf);
    const std::string want =
        "{\"now\":{\"f\":70000,\"kb\":12},\"max_kb\":40,\"stride\":128,\"count\":2,\"samples\":[{\"f\":0,\"kb\":10},"
        "{\"f\":128,\"kb\":11}]}";
    EXPECT_EQ(want, buf);
    // The return value is the text's length without the terminating zero.
    EXPECT_EQ(int(want.size()), n);

    fill_stack_profile(515);  // the ring wrapped: the oldest kept is sample 3
    std::vector<char> big(64 * 1024);
    stack_profile_json(big.data(), big.size());
    const std::string all(big.data());
    // The ring holds 512 samples, so of 515 the first kept is 515 - 512 = 3, at frame 3 * 128 =
    // 384.
    EXPECT_NE(std::string::npos, all.find("\"count\":512,\"samples\":[{\"f\":384,"));
    // The newest is sample 514: frame 514 * 128 = 65792, and 10 + 514 % 7 = 13 kB. The closing
    // brackets in the pattern prove that it is the last entry.
    EXPECT_NE(std::string::npos, all.find("{\"f\":65792,\"kb\":13}]}"));
    g_stack_prof_seq = 0;
}

// Exactly-sized heap buffers: the sanitizers catch any byte written past them.
TEST_F(FrontendServices, StackProfileJsonNeverWritesPastSmallBuffers) {
    fill_stack_profile(600);
    // For each size the result must be below the size, equal to the string's length and followed
    // by the terminator. With one byte only the terminator fits, so the length has to be 0.
    // Whether a shortened text is still whole JSON is not checked.
    for (size_t size : {size_t(1), size_t(2), size_t(16), size_t(47), size_t(48), size_t(120), size_t(200)}) {
        std::vector<char> buf(size);
        const int n = stack_profile_json(buf.data(), size);
        EXPECT_GE(n, 0) << size;
        EXPECT_LT(size_t(n), size) << size;
        EXPECT_EQ('\0', buf[size_t(n)]) << size;
        EXPECT_EQ(std::strlen(buf.data()), size_t(n)) << size;
    }
    EXPECT_EQ(0, stack_profile_json(nullptr, 16));
    // A size of 0 leaves no room even for a terminator, so the byte must keep its value. A null
    // buffer is likewise answered with 0.
    char one = 'x';
    EXPECT_EQ(0, stack_profile_json(&one, 0));
    EXPECT_EQ('x', one);
    g_stack_prof_seq = 0;
}

TEST_F(FrontendServices, SaveStateFeedbackShowsToasts) {
    struct Case {
        int is_load, slot, ok;
        const char* text;
    } const cases[] = {
        // Numbered as the slot files, the F7 menu and the debug server number them.
        {0, 0, 1, "Saved slot 00"},
        {1, 2, 1, "Loaded slot 02"},
        {1, 4, 0, "Load failed slot 04"},
        {0, 11, 0, "Save failed slot 11"},
    };
    // Copies the toast's pixels into a buffer of 1048576 and trims it to width times height, so
    // that two toasts can be compared without the unused tail.
    const auto toast = [](int* w, int* h) {
        std::vector<uint32_t> px(size_t(1) << 20);
        EXPECT_TRUE(host_osd_image_copy(px.data(), int(px.size()), w, h));
        px.resize(size_t(*w) * size_t(*h));
        return px;
    };
    for (const Case& c : cases) {
        host_osd_power_on_reset();
        psx_frontend_on_savestate_notify(c.is_load, c.slot, c.ok);
        int w = 0, h = 0;
        const std::vector<uint32_t> shown = toast(&w, &h);
        // Each character is 16 pixels wide and the toast adds 8 in all: "Saved slot 00" has 13
        // characters and gives 216.
        EXPECT_EQ(int(std::strlen(c.text)) * 16 + 8, w) << c.text;
        // Width alone cannot tell two texts of equal length apart. The expected text is therefore
        // drawn directly on a cleared display, and both images must match pixel for pixel.
        host_osd_power_on_reset();
        host_osd_push(c.text, 2000);
        int ew = 0, eh = 0;
        EXPECT_TRUE(shown == toast(&ew, &eh)) << "the toast does not read \"" << c.text << "\"";
    }
    // Checked before the difference because the subtraction is unsigned: with the two swapped it
    // would wrap to a huge number, and this line names the cause more plainly.
    EXPECT_GT(g_savestate_input_guard_max_until, g_savestate_input_guard_min_until);
    EXPECT_EQ(610u, g_savestate_input_guard_max_until - g_savestate_input_guard_min_until);
    host_osd_power_on_reset();
    psx_frontend_on_savestate_refused(1, 0, "Save states are not available yet");
    int w = 0, h = 0;
    ASSERT_TRUE(host_osd_image(nullptr, &w, &h));
    // The refusal text has 33 characters, so this width means the reason is shown alone, with no
    // slot number added.
    EXPECT_EQ(33 * 16 + 8, w);
}

TEST_F(FrontendServices, RamReaderReadsLittleEndianInsideRam) {
    uint8_t* ram = memory_get_ram_ptr();
    // With no guest RAM present the reader must return 0 and not follow a null pointer. Nothing
    // else can be tested then, so the test ends here.
    if (!ram || g_psx_ram_size == 0) {
        EXPECT_EQ(0u, gcs_gate_read_ram(0, 4));
        return;
    }
    const uint8_t bytes[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(ram + 0x100, bytes, 4);
    // The lowest address supplies the lowest byte, so 11 22 33 44 reads as 0x44332211, and a
    // two-byte read takes just the first two as 0x2211. A length of 0 reads nothing and gives 0.
    EXPECT_EQ(0x44332211u, gcs_gate_read_ram(0x100, 4));
    EXPECT_EQ(0x2211u, gcs_gate_read_ram(0x100, 2));
    EXPECT_EQ(0x11u, gcs_gate_read_ram(0x100 + g_psx_ram_size, 1));  // masked into RAM
    EXPECT_EQ(0u, gcs_gate_read_ram(0x100, 0));
}

TEST_F(FrontendServices, DiscInsertedHookRemembersTheDiscAndToasts) {
    int disc = 0;
    std::string text;
    std::filesystem::path path;
    // The context points at the caller's own variables, so they must outlive it; the hook writes
    // the disc number, the text and the path through these pointers. The fourth member is the
    // settings file, which the next test fills in.
    DiscInsertedContext ctx{&disc, &text, &path, {}, {}};
    frontend_on_disc_inserted(&ctx, 2, "/games/two.cue");
    EXPECT_EQ(2, disc);
    EXPECT_EQ("/games/two.cue", text);
    EXPECT_EQ(std::filesystem::path("/games/two.cue"), path);
    int w = 0, h = 0;
    ASSERT_TRUE(host_osd_image(nullptr, &w, &h));
    EXPECT_EQ(int(std::strlen("Disc 2 inserted")) * 16 + 8, w);
}

TEST_F(FrontendServices, DiscInsertedHookSavesTheDiscInTheSettingsFile) {
    const std::filesystem::path file = kelvane_test::test_out_dir() + "/disc_hook_settings.toml";
    // A file left by an earlier run could already hold disc 2 and make the checks pass, so the
    // hook has to start without one and create it.
    std::filesystem::remove(file);
    int disc = 0;
    std::string text;
    std::filesystem::path path;
    DiscInsertedContext ctx{&disc, &text, &path, file, {}};
    frontend_on_disc_inserted(&ctx, 2, "/games/two.cue");
    // Read back through the normal settings loader, which proves that the hook writes a form the
    // next start can parse.
    const Kelvane::UserSettings s = Kelvane::load_user_settings(file);
    EXPECT_FALSE(s.syntax_error);
    EXPECT_TRUE(s.has_disc_selected);
    EXPECT_EQ(2, s.disc_selected);
    EXPECT_EQ(std::filesystem::path("/games/two.cue"), s.disc_path);

    // A settings file that does not parse is left as it was.
    kelvane_test::write_text(file.string(), "this is [ not toml");
    // Saving would mean rewriting a file whose contents could not be read, losing what the user
    // typed, so the hook leaves it byte for byte.
    frontend_on_disc_inserted(&ctx, 1, "/games/one.cue");
    std::ifstream in(file);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("this is [ not toml", kept);
    // Only the saving is skipped: the disc number in memory still moves from 2 to 1, so the
    // running session follows the swap.
    EXPECT_EQ(1, disc);
}
