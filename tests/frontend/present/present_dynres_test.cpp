// Dynamic resolution at the host frame: the set-up, the VBlank feed with its
// holds and the controller switch, the trace and the status, over a fake
// renderer and clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "frontend/boot_window.h"
#include "frontend/frontend_services.h"
#include "frontend/pause_loops.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_dynres.h"
#include "frontend/present/present_vblank_services.h"
#include "runtime/config/run_settings.h"
#include "runtime/host/env.h"

namespace {

// The fake clock counts in microseconds, so a tick count divided by 1e6 is seconds, and 1000 ticks
// are one millisecond.
constexpr uint64_t kFreq = 1000000;  // microsecond ticks

// Everything the host operations below read or record. The operations are lambdas without
// captures, so they can only reach their state through the one global `f`; assigning `Fake{}` puts
// all the defaults back at once.
struct Fake {
    uint64_t now = 1000000;
    GlHostLedger ledger{};
    int started = 1, ff = 0, no_display = 0, mdec = 0, compile = 0, resim = 0;
    int win_w = 1280, win_h = 720;
    // `measure`, like `set_dynamic` below, starts at -1, a value no test expects to be passed in,
    // so a call with 0 can be told from no call.
    int rt = 0, measure = -1;
    uint64_t costs[6] = {};
    RtStats ring{};
    int level = 4, ceiling = 4, steps = 0, set_dynamic = -1;
    int holds[2] = {};
} f;

// The entries are matched to the members of `DynresHostOps` by position. Several share one
// signature, so two swapped entries would still compile and simply feed the wrong flag.
const DynresHostOps k_ops = {
    [] { return f.now; },
    [] { return kFreq; },
    [](GlHostLedger* out) { *out = f.ledger; },
    [] { return f.started; },
    [] { return f.ff; },
    [] { return f.no_display; },
    [](uint32_t) { return f.mdec; },
    [] { return f.compile; },
    [] { return f.resim; },
    [](int* w, int* h) {
        *w = f.win_w;
        *h = f.win_h;
        return 1;
    },
    [] { return f.rt; },
    [](int on) { f.measure = on; },
    [](uint64_t* out) {
        for (int i = 0; i < 6; ++i) out[i] = f.costs[i];
    },
    [](RtStats* out) { *out = f.ring; },
    [](uint64_t* g, uint64_t* m, uint64_t* c) {
        *g = *m = *c = 0;
        return uint64_t(0);
    },
    [](int kind, double) { ++f.holds[kind ? 1 : 0]; },
    [](GlDynresStats* out) {
        *out = GlDynresStats{};
        out->level = f.level;
        out->ceiling = f.ceiling;
    },
    [](int level) {
        f.level = level;
        ++f.steps;
        // Moving the clock inside the operation makes a level change visibly take time, which is
        // what lets a test expect a learned `step_cost` above zero.
        f.now += 500;  // the step costs half a millisecond
        return 1;
    },
    [] { return f.ceiling; },
    [](int on) {
        f.set_dynamic = on;
        return f.ceiling;
    },
    [] { return 1; },
};

// One 60 Hz period in ticks: 1000000 / 60 is 16666.67, rounded up to 16667.
constexpr uint64_t kFrame = 16667;

class DynresFeed : public ::testing::Test {
protected:
    // The settings, the pacer period and the fake operations are in place before the reset, so any
    // host call the reset makes reaches the fake. The minimum of 0 lines gives a floor of 1x,
    // leaving the whole range under the ceiling open unless a test narrows it.
    void SetUp() override {
        f = Fake{};
        run_settings_reset_for_test();
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.video.dynamic_resolution = 1;
            rs.video.dynamic_resolution_min = 0;
        });
        g_present_cadence.pacer_period_ms = 1000.0 / 60.0;
        dynres_set_host_ops_for_test(&k_ops);
        dynres_power_on_reset();
    }
    // The reset comes first, while the fake operations are still installed. The switches are
    // removed from the environment before `env_reset_for_test`, the same order the tests use after
    // `setenv`, so that no forced level or trace path carries over to the next test.
    void TearDown() override {
        dynres_power_on_reset();
        dynres_set_host_ops_for_test(nullptr);
        unsetenv("PSX_DYNRES_FORCE");
        unsetenv("PSX_DYNRES_TRACE");
        env_reset_for_test();
        run_settings_reset_for_test();
    }
    // One VBlank `ticks` after the last.
    void vblank(uint64_t ticks = kFrame) {
        // The clock moves first, so the feed sees an interval of exactly `ticks` since the
        // previous call, plus whatever a level step added in between.
        f.now += ticks;
        dynres_vblank_feed();
    }
    // Fake time on the scale of `hold_until`, so the difference of the two is the hold time still
    // left.
    double now_s() const { return double(f.now) / kFreq; }
    // A long pause, then long enough for its gap hold to pass.
    void settle() {
        // The ten-second jump outlasts the holds requested in these tests. The 70 VBlanks after it
        // add about 1.17 seconds (70 * 16667 ticks).
        f.now += 10 * kFreq;
        for (int i = 0; i < 70; ++i) vblank();
    }
    // A VBlank whose work is `share` of the period at the ceiling and scales
    // with the pixel count at lower levels; the rest is pacing.
    void scaled_vblank(double share) {
        // Pixel count relative to level 4, as the square of the level: 4x gives 1.0, 3x gives
        // 0.5625, 2x gives 0.25. Of the work, 60% follows this and 40% is fixed, so a share of 1.0
        // drops to 0.7375 at 3x.
        const double px = double(f.level) * f.level / 16.0;
        const double work = share * (px * 0.6 + 0.4);
        // The wait is noted before the VBlank it belongs to, since the feed takes it off that
        // interval. The `min` keeps the value from going negative, which could not be converted to
        // an unsigned count.
        host_frame_note_pacer_wait(uint64_t(kFrame * (1.0 - std::min(work, 1.0))));
        vblank();
    }
    // Runs the set-up and returns what it printed, so that a case can compare the complete
    // message, including an empty one.
    std::string setup() {
        testing::internal::CaptureStdout();
        dynres_setup();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
};

// The floor is the requested lines over the reference lines, kept between 1 and the ceiling. 720 /
// 240 gives 3, while 2160 / 240 gives 9 and is cut to the ceiling of 4. Zero and negative requests
// give 1, and a reference of 0 counts as 240, so 720 still gives 3.
TEST_F(DynresFeed, FloorFromLines) {
    struct Case {
        int lines, ref, ceiling, want;
    } cases[] = {
        {720, 240, 4, 3}, {480, 240, 4, 2}, {0, 240, 4, 1}, {1, 240, 4, 1}, {240, 240, 4, 1},
        {2160, 240, 4, 4}, {720, 0, 8, 3}, {1080, 360, 8, 3}, {-1, 240, 4, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dynres_floor_for_lines(c.lines, c.ref, c.ceiling), c.want) << c.lines << "/" << c.ref;
}

// Scaling is enabled only when the floor lies below the ceiling. With 240 reference lines, a
// minimum of 720 gives 3x..4x, while 960 gives 4x for both ends, which leaves nothing to control.
// A ceiling of 1 leaves the floor at 0, and the message appears only if the setting asked for
// scaling.
TEST_F(DynresFeed, SetupFromTheVideoSettings) {
    struct Case {
        const char* name;
        int min_lines, ceiling, setting;
        int enabled, floor;
        const char* line;
    } cases[] = {
        {"720 lines", 720, 4, 1, 1, 3, "kelvane: dynamic resolution on: 3x..4x (720..960 lines)\n"},
        {"480 lines", 480, 4, 1, 1, 2, "kelvane: dynamic resolution on: 2x..4x (480..960 lines)\n"},
        {"floor at the ceiling", 960, 4, 1, 0, 4,
         "kelvane: dynamic resolution inert (floor = ceiling): 4x..4x (960..960 lines)\n"},
        {"fixed scale", 0, 1, 1, 0, 0,
         "kelvane: dynamic resolution off: the internal scale is fixed here (1x, the high-resolution window, or dual "
         "raster)\n"},
        {"fixed scale, setting off", 0, 1, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // A new fake for each case returns `set_dynamic` to -1, so the check below proves that
        // this case made no call when the setting is off.
        f = Fake{};
        f.ceiling = c.ceiling;
        run_settings_change(0, [&](Kelvane::RunSettings& rs) {
            rs.video.dynamic_resolution_min = c.min_lines;
            rs.video.dynamic_resolution = c.setting;
        });
        EXPECT_EQ(setup(), c.line) << c.name;
        EXPECT_EQ(dynres_vblank_enabled(), c.enabled) << c.name;
        EXPECT_EQ(g_dynres.floor, c.floor) << c.name;
        EXPECT_EQ(f.set_dynamic, c.setting ? 1 : -1) << c.name;
        // A floor of 0 marks the fixed-scale cases, for which the controllers are not checked.
        // Otherwise both controllers get the same floor, and the frame-load one starts at the
        // ceiling.
        if (c.floor) {
            EXPECT_EQ(g_dynres.fl.c.floor, c.floor);
            EXPECT_EQ(g_dynres.rt.c.floor, c.floor);
            EXPECT_EQ(g_dynres.fl.c.level, c.ceiling);
        }
    }
    // The environment's minimum wins over the setting.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.dynamic_resolution_min = 0; });
    // The setting of 0 alone would give a floor of 1; the switch's 480 lines give 480 / 240 = 2.
    g_boot_window.dynamic_resolution_min_switch = 480;
    f.ceiling = 4;
    setup();
    EXPECT_EQ(g_dynres.floor, 2);
    // The fixture does not restore this global, so the test has to clear it for the ones that
    // follow.
    g_boot_window.dynamic_resolution_min_switch = 0;
}

TEST_F(DynresFeed, ForceSwitchHoldsTheLevelWhateverTheLoad) {
    setenv("PSX_DYNRES_FORCE", "2", 1);
    env_reset_for_test();
    setup();
    EXPECT_EQ(dynres_vblank_enabled(), 1);
    EXPECT_EQ(f.level, 2);
    EXPECT_EQ(g_dynres.fl.c.forced, 2);
    EXPECT_EQ(g_dynres.rt.c.forced, 2);
    // Two opposite loads try to move the forced level: intervals of three periods with no pacing
    // would call for a lower level, then 14 ms of pacing in a period of 16.667 ms would invite a
    // higher one.
    for (int i = 0; i < 200; ++i) vblank(3 * kFrame);
    for (int i = 0; i < 600; ++i) {
        host_frame_note_pacer_wait(14000);
        vblank();
    }
    EXPECT_EQ(f.level, 2);
    // The debug server's force goes to the active controller.
    EXPECT_EQ(psx_dynres_force(3), 3);
    EXPECT_EQ(f.level, 3);
    // Forcing 0 releases the level. It does not move it, so the current level 3 is returned.
    EXPECT_EQ(psx_dynres_force(0), 3);
    EXPECT_EQ(g_dynres.fl.c.forced, 0);
    // An inert set-up (floor = ceiling) is switched on, the level clamped.
    f = Fake{};
    // 960 lines put the floor at the ceiling of 4, and the switch still asks for 2. The forced
    // level is raised to 4, and the VBlank feed is enabled although there is no range to move in.
    run_settings_change(0, [&](Kelvane::RunSettings& rs) { rs.video.dynamic_resolution_min = 960; });
    setup();
    EXPECT_EQ(dynres_vblank_enabled(), 1);
    EXPECT_EQ(g_dynres.fl.c.forced, 4);
    dynres_power_on_reset();
    // With the set-up undone there is no active controller to force, and the call answers -1.
    EXPECT_EQ(psx_dynres_force(2), -1);
}

TEST_F(DynresFeed, HoldsAndReasonsInOrder) {
    setup();
    // The first VBlank only takes snapshots.
    vblank();
    EXPECT_EQ(g_dynres.primed, 1);
    EXPECT_EQ(g_dynres.fl.c.w_frames, 0);
    // -1e9 is the resting value of `hold_until`: far in the past, so no hold is running.
    EXPECT_EQ(g_dynres.fl.c.hold_until, -1e9);
    // Boot: every sample is forced.
    f.started = 0;
    // Sixty VBlanks are a full second, yet no window completes, because forced samples do not fill
    // one.
    for (int i = 0; i < 60; ++i) vblank();
    EXPECT_EQ(g_dynres.fl.c.windows, 0u);
    EXPECT_STREQ(g_dynres.hold_reason, "boot");
    // Game entry holds for five seconds.
    f.started = 1;
    vblank();
    EXPECT_STREQ(g_dynres.hold_reason, "game entry");
    EXPECT_NEAR(g_dynres.fl.c.hold_until - now_s(), 5.0, 1e-9);
    vblank();
    EXPECT_STREQ(g_dynres.hold_reason, "game entry") << "kept while the hold lasts";
    // A state load holds for what the loader asked.
    f.now += 10 * kFreq;
    vblank();
    EXPECT_EQ(g_dynres.hold_reason, nullptr);
    dynres_request_hold(2.0, "savestate load");
    vblank();
    EXPECT_STREQ(g_dynres.hold_reason, "savestate load");
    EXPECT_NEAR(g_dynres.fl.c.hold_until - now_s(), 2.0, 1e-9);
    // A settle request leaves the reason of the running hold alone, unlike `dynres_request_hold`,
    // which brings its own.
    dynres_request_settle(2.0);
    vblank();
    EXPECT_STREQ(g_dynres.hold_reason, "savestate load");

    struct Case {
        const char* name;
        int* flag;
        const char* reason;
        bool skips;
    } cases[] = {
        {"fast forward", &f.ff, "fast-forward", true},
        {"no display", &f.no_display, "FMV or no display", true},
        {"movie", &f.mdec, "FMV or no display", true},
        {"overlay compile", &f.compile, "overlay compile", true},
        {"resim", &f.resim, "resim", true},
    };
    for (const Case& c : cases) {
        f.now += 10 * kFreq;
        *c.flag = 1;
        // Taken while the flag is already up: the skipped samples must neither fill a window nor
        // count one as held.
        const uint64_t held = g_dynres.fl.c.held_windows;
        for (int i = 0; i < 10; ++i) vblank();
        EXPECT_STREQ(g_dynres.hold_reason, c.reason) << c.name;
        EXPECT_EQ(g_dynres.fl.c.w_frames, 0) << c.name;
        // A full second is still left after ten VBlanks, so the hold is renewed on each of them
        // and only starts to run out once the condition ends.
        EXPECT_NEAR(g_dynres.fl.c.hold_until - now_s(), 1.0, 1e-9) << c.name;
        EXPECT_EQ(g_dynres.fl.c.held_windows, held) << c.name;
        *c.flag = 0;
    }
    // A later rule wins: fast forward and a movie together report the movie.
    f.ff = f.mdec = 1;
    // The rules run in a fixed order and each one that applies overwrites the reason, so changing
    // their order changes what is reported.
    vblank();
    EXPECT_STREQ(g_dynres.hold_reason, "FMV or no display");
    f.ff = f.mdec = 0;
    // A resized window holds but does not skip.
    f.now += 10 * kFreq;
    vblank();
    f.win_w = 1920;
    vblank();
    EXPECT_STREQ(g_dynres.hold_reason, "window resize");
    EXPECT_NEAR(g_dynres.fl.c.hold_until - now_s(), 1.0, 1e-9);
}

// Work is the VBlank interval less the time spent on pacing and presentation. The ledger fields
// are running totals, so the tests add to them and the feed uses the growth since the last VBlank.
TEST_F(DynresFeed, WorkLeavesOutPacingPresentationAndIdleSwaps) {
    setup();
    vblank();
    f.started = 1;
    vblank();  // game entry
    // A normal frame: 4 ms pacing, 2 ms swap, 1 ms render pass.
    host_frame_note_pacer_wait(4000);
    f.ledger.swap_ticks += 2000;
    f.ledger.pass_ticks += 1000;
    f.ledger.swaps += 1;
    vblank();
    // 16667 - 4000 - 2000 - 1000 leaves 9667 ticks, or 9.667 ms of work.
    EXPECT_NEAR(g_dynres.last_work, (kFrame - 7000) / 1e6, 1e-9);
    // Three blended pairs: the extra two are presentation time too.
    f.ledger.blends += 3;
    f.ledger.blend_ticks += 3000;
    f.ledger.pace_wait_ticks += 500;
    vblank();
    // Three blends in 3000 ticks are 1000 each. One belongs to the frame and two are extra, so
    // 2000 ticks come off, and the 500 ticks of pace waiting as well.
    EXPECT_NEAR(g_dynres.last_work, (kFrame - 2000 - 500) / 1e6, 1e-9);
    // A long idle interval without render-pass work charges no swap.
    f.ledger.swap_ticks += 2000;
    vblank(10 * kFrame);
    EXPECT_NEAR(g_dynres.last_work, 10 * kFrame / 1e6, 1e-9);
    // With render-pass work it does.
    f.ledger.swap_ticks += 2000;
    f.ledger.pass_ticks += 1;
    vblank(10 * kFrame);
    // One tick of pass time is enough to have the swap taken off too: 2000 + 1 ticks.
    EXPECT_NEAR(g_dynres.last_work, (10 * kFrame - 2001) / 1e6, 1e-9);
}

TEST_F(DynresFeed, RenderThreadStartAndStopSwitchControllers) {
    setup();
    vblank();
    vblank();  // game entry, frame-load mode
    // A level below the ceiling shows the handover: the render-thread controller has to take over
    // the current 3 instead of starting at 4.
    f.level = 3;
    f.rt = 1;
    f.costs[0] = 100;
    vblank();
    EXPECT_EQ(g_dynres.rt_mode, 1);
    EXPECT_EQ(f.measure, 1);
    EXPECT_EQ(g_dynres.rt.c.level, 3);
    EXPECT_EQ(g_dynres.rt.descent_armed, 1);
    // The totals at the moment of the switch become the baseline, so costs from before it are not
    // charged to the first window.
    EXPECT_EQ(g_dynres.rt_base[0], 100u);
    EXPECT_STREQ(g_dynres.hold_reason, "render thread started");
    EXPECT_GE(g_dynres.rt.c.hold_until - now_s(), 1.0 - 1e-9);
    // In render-thread mode game entry and state loads hold only briefly.
    settle();
    dynres_request_hold(2.0, "savestate load");
    vblank();
    // The loader asked for 2 seconds, but this mode shortens the hold to 0.5. With fast forward
    // active, below, the full 2 seconds stand.
    EXPECT_NEAR(g_dynres.rt.c.hold_until - now_s(), 0.5, 1e-9);
    f.ff = 1;
    dynres_request_hold(2.0, "savestate load");
    vblank();
    EXPECT_NEAR(g_dynres.rt.c.hold_until - now_s(), 2.0, 1e-9) << "a forced hold stays long";
    f.ff = 0;
    f.rt = 0;
    f.now += 10 * kFreq;
    // Going back turns the cost measurement off again, and the frame-load controller starts with a
    // hold of its own.
    vblank();
    EXPECT_EQ(g_dynres.rt_mode, 0);
    EXPECT_EQ(f.measure, 0);
    EXPECT_STREQ(g_dynres.hold_reason, "render thread stopped");
    EXPECT_NEAR(g_dynres.fl.c.hold_until - now_s(), 1.0, 1e-9);
}

TEST_F(DynresFeed, RenderThreadGameEntryHoldsHalfASecond) {
    f.rt = 1;
    setup();
    f.started = 0;
    vblank();
    vblank();  // boot, and the render thread was found running
    EXPECT_EQ(g_dynres.rt_mode, 1);
    f.started = 1;
    // Lets earlier holds lapse, so the half second measured below can only come from game entry;
    // frame-load mode would hold for 5 seconds.
    f.now += 5 * kFreq;
    vblank();
    EXPECT_STREQ(g_dynres.hold_reason, "game entry");
    EXPECT_NEAR(g_dynres.rt.c.hold_until - now_s(), 0.5, 1e-9);
}

TEST_F(DynresFeed, AddedFrameCostLowersTheLevelAndItClimbsBackWhenTheCostGoes) {
    setup();
    vblank();
    vblank();
    settle();
    // Heavy frames: at the ceiling the whole period is work.
    for (int i = 0; i < 600; ++i) scaled_vblank(1.0);
    EXPECT_EQ(f.level, 3);
    EXPECT_EQ(f.steps, 1);
    EXPECT_EQ(g_dynres.fl.c.undos, 0u) << "the step helped";
    // Light frames: most of the period is pacing.
    for (int i = 0; i < 60 * 40; ++i) scaled_vblank(0.3);
    EXPECT_EQ(f.level, 4);
    EXPECT_EQ(f.steps, 2);
    EXPECT_GT(g_dynres.fl.c.ups, 0u);
    EXPECT_GT(g_dynres.fl.step_cost, 0.0) << "each step's cost is learned";
}

TEST_F(DynresFeed, TraceLinesAndAnUnopenableTrace) {
    const std::string path = std::string(KELVANE_TEST_OUT_DIR) + "/dynres_trace.csv";
    setenv("PSX_DYNRES_TRACE", path.c_str(), 1);
    env_reset_for_test();
    setup();
    vblank();
    vblank();
    f.now += 10 * kFreq;
    // Intervals of 19667 ticks with no pacing noted overrun the 16667-tick period, which produces
    // the step down that the trace must show.
    for (int i = 0; i < 120; ++i) vblank(kFrame + 3000);
    f.rt = 1;
    f.now += 10 * kFreq;
    vblank();
    // Each VBlank adds the same amounts, so the averages are exact: a growth of 3000000 is written
    // as 3.00 ms of CPU time and 20000000 as 20.00 ms of GPU time, which makes the unit
    // nanoseconds.
    for (int i = 0; i < 120; ++i) {
        f.costs[0] += 1;
        f.costs[1] += 20000000;
        f.costs[2] += 3000000;
        f.costs[3] += 20000000;
        f.costs[4] += 1;
        vblank();
    }
    // The reset ends the trace before the file is read back, so the last lines are included.
    dynres_power_on_reset();
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    // `rfind` with position 0 can only match at the very start, so this is a prefix test.
    EXPECT_EQ(text.rfind("t_s,level,load,late,vblank_hz,decision\n", 0), 0u) << text;
    EXPECT_NE(text.find(",step 4->"), std::string::npos) << text;
    EXPECT_NE(text.find(" ms interval "), std::string::npos) << text;
    EXPECT_NE(text.find("busy"), std::string::npos) << text;
    const size_t header =
        text.find("# render thread: t_s,level,load,bp_share,guest_hz,cpu_ms,gpu_ms,guest_bound,decision\n");
    ASSERT_NE(header, std::string::npos) << text;
    EXPECT_EQ(text.find("# render thread", header + 1), std::string::npos) << "one header";
    EXPECT_NE(text.find(",3.00,20.00,0,", header), std::string::npos) << text;

    // A trace that cannot be opened costs only the trace: one message on stderr, a null `trace`,
    // and scaling still enabled.
    setenv("PSX_DYNRES_TRACE", "/nonexistent-dir/trace.csv", 1);
    env_reset_for_test();
    testing::internal::CaptureStderr();
    setup();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kelvane: dynamic resolution trace /nonexistent-dir/trace.csv not opened: No such file or directory\n");
    EXPECT_EQ(g_dynres.trace, nullptr);
    EXPECT_EQ(dynres_vblank_enabled(), 1);
}

TEST_F(DynresFeed, StatusAndSummary) {
    setup();
    vblank();
    vblank();
    settle();
    for (int i = 0; i < 120; ++i) {
        host_frame_note_pacer_wait(12000);
        vblank();
    }
    ASSERT_GT(g_dynres.fl.c.windows, 0u);
    char buf[2048];
    ASSERT_EQ(psx_dynres_status_json(buf, sizeof buf), 1);
    const std::string j = buf;
    EXPECT_EQ(j.rfind("\"enabled\":1,\"requested\":1,\"ceiling\":4,\"floor\":1,\"level\":4,\"internal_lines\":960,", 0),
              0u)
        << j;
    EXPECT_NE(j.find("\"windows\":" + std::to_string(g_dynres.fl.c.windows) + ","), std::string::npos) << j;
    EXPECT_NE(j.find("\"up_blocked\":{}"), std::string::npos) << j;
    // A buffer too small for the text and a null buffer both give 0 instead of a shortened status.
    EXPECT_EQ(psx_dynres_status_json(buf, 10), 0);
    EXPECT_EQ(psx_dynres_status_json(nullptr, 10), 0);
    int en = -1, lv = -1, fl = -1, ce = -1;
    psx_dynres_summary(&en, &lv, &fl, &ce);
    EXPECT_EQ(en, 1);
    EXPECT_EQ(lv, 4);
    EXPECT_EQ(fl, 1);
    EXPECT_EQ(ce, 4);
    // Each output is optional; null pointers are skipped.
    psx_dynres_summary(nullptr, nullptr, nullptr, nullptr);
    // Render-cost mode has its own member list, with the blocked levels.
    f.rt = 1;
    vblank();
    // Set directly, since the index is the level and the value an absolute time. The clock does
    // not move before the status is taken, so exactly 12.0 seconds remain.
    g_dynres.rt.c.lvl_block_until[3] = now_s() + 12.0;
    ASSERT_EQ(psx_dynres_status_json(buf, sizeof buf), 1);
    const std::string r = buf;
    EXPECT_EQ(r.rfind("\"mode\":\"render_thread\",\"enabled\":1,", 0), 0u) << r;
    EXPECT_NE(r.find("\"hold\":\"render thread started\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"up_blocked\":{\"3\":12.0}"), std::string::npos) << r;
    EXPECT_NE(r.find("\"descent_armed\":1"), std::string::npos) << r;
    dynres_power_on_reset();
    psx_dynres_summary(&en, &lv, &fl, &ce);
    EXPECT_EQ(en, 0);
    EXPECT_EQ(fl, 0);
}

}  // namespace
