// Rewind: setting snaps and overrides, captures every interval frames on a
// guest run, loading the third-newest of ten cuts the history, and a disc
// change empties it.
#include <gtest/gtest.h>

#include <cstdlib>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/host/env.h"
#include "runtime/host/host_osd.h"
#include "runtime/state/rewind.h"
#include "tests/runtime/state/state_machine_support.h"

namespace {

using namespace state_test;

// Checks how rewind settings are rounded and overridden, what the toast says when rewind is off,
// and when captures and loads happen on a running guest. The settings tests follow one order for
// each case: reset, set, call rewind_wanted, then read the value back. The guest test notes frames
// through a callback and compares snapshot ticks with the ones worked out from the interval.
const char* const k_vars[] = {"PSX_REWIND", "PSX_REWIND_DEPTH", "PSX_REWIND_INTERVAL", "PSX_REWIND_FMV_INTERVAL"};

class Rewind : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : k_vars) unsetenv(v);
        env_reset_for_test();
        psx_rewind_reset_for_test();
    }
    // The variables are cleared here as well because a test sets them in this process, where they
    // would reach the tests after it.
    void TearDown() override {
        for (const char* v : k_vars) unsetenv(v);
        env_reset_for_test();
        psx_rewind_reset_for_test();
    }
};

// A value goes to the nearest member of its set, and a tie goes to the lower one: interval 6 lies
// between 4 and 8 and becomes 4, depth 75 becomes 50. Values outside the range take the nearest
// end, as 60 becomes 15.
TEST_F(Rewind, SettingsSnapToTheirSets) {
    const struct {
        int interval;
        uint32_t want;
    } intervals[] = {{2, 1}, {6, 4}, {10, 8}, {13, 12}, {14, 15}, {60, 15}};
    for (const auto& c : intervals) {
        env_reset_for_test();
        psx_rewind_reset_for_test();
        psx_rewind_set_interval(c.interval);
        // The result is dropped; the call is here so that the settings are worked out before the
        // interval is read.
        rewind_wanted();
        EXPECT_EQ(c.want, psx_rewind_interval()) << c.interval;
    }
    const struct {
        int depth;
        uint32_t want;
    } depths[] = {{75, 50}, {125, 100}, {180, 200}, {4, 50}, {150, 150}};
    for (const auto& c : depths) {
        env_reset_for_test();
        psx_rewind_reset_for_test();
        psx_rewind_set_depth(c.depth);
        rewind_wanted();
        EXPECT_EQ(c.want, psx_rewind_depth()) << c.depth;
    }
}

TEST_F(Rewind, EnvironmentOverrides) {
    struct Case {
        const char* var;
        const char* value;
        uint32_t (*get)(void);
        uint32_t want;
    };
    // Interval and depth overrides are snapped like the setters' values, so 9 becomes 8 and 120
    // becomes 100. The FMV interval is only limited to 1..16, so 7 stays 7.
    const Case cases[] = {
        {"PSX_REWIND_INTERVAL", "0", psx_rewind_interval, 1},
        {"PSX_REWIND_INTERVAL", "99", psx_rewind_interval, 15},
        {"PSX_REWIND_INTERVAL", "9", psx_rewind_interval, 8},
        {"PSX_REWIND_FMV_INTERVAL", "40", psx_rewind_fmv_interval, 16},
        {"PSX_REWIND_FMV_INTERVAL", "0", psx_rewind_fmv_interval, 1},
        {"PSX_REWIND_FMV_INTERVAL", "7", psx_rewind_fmv_interval, 7},
        {"PSX_REWIND_DEPTH", "3", psx_rewind_depth, 50},
        {"PSX_REWIND_DEPTH", "999", psx_rewind_depth, 200},
        {"PSX_REWIND_DEPTH", "120", psx_rewind_depth, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.var) + "=" + c.value);
        env_reset_for_test();
        psx_rewind_reset_for_test();
        setenv(c.var, c.value, 1);
        // Neither 12 nor 150 is a wanted result in the table, so a case passes only if the
        // variable wins over the setter.
        psx_rewind_set_interval(12);
        psx_rewind_set_depth(150);
        rewind_wanted();
        EXPECT_EQ(c.want, c.get());
        unsetenv(c.var);
    }
    env_reset_for_test();
    psx_rewind_reset_for_test();
    // A 0 in the environment also beats an explicit enable.
    setenv("PSX_REWIND", "0", 1);
    psx_rewind_set_enabled(1);
    EXPECT_EQ(0, rewind_wanted());
    env_reset_for_test();
    psx_rewind_reset_for_test();
    unsetenv("PSX_REWIND");
    psx_rewind_set_enabled(1);
    EXPECT_EQ(1, rewind_wanted());
}

// Returns the toast panel cut to its real width and height, or an empty vector if there is no
// image to copy, so comparing two results compares their pixel counts too.
std::vector<uint32_t> osd_panel() {
    std::vector<uint32_t> px(1032 * 56);
    int w = 0, h = 0;
    if (!host_osd_image_copy(px.data(), int(px.size()), &w, &h)) return {};
    px.resize(size_t(w) * size_t(h));
    return px;
}

TEST_F(Rewind, TheOffToastNamesTheSwitchThatTurnsItOn) {
    // Pushes the expected toast directly to get its picture, then clears the display and lets the
    // toggle produce its own.
    host_osd_power_on_reset();
    host_osd_push(k_rewind_off_toast, 1800);
    const std::vector<uint32_t> want = osd_panel();
    host_osd_power_on_reset();
    EXPECT_EQ(0, psx_rewind_toggle());
    EXPECT_EQ(want, osd_panel());
    // Two empty panels would compare equal, so this shows that there was a picture to compare.
    EXPECT_FALSE(want.empty());
    EXPECT_NE(nullptr, std::strstr(k_rewind_off_toast, "PSX_REWIND=1"));
    EXPECT_EQ(nullptr, std::strstr(k_rewind_off_toast, "Settings"));
    host_osd_power_on_reset();
}

void note(uint64_t, void*) { psx_rewind_note_frame(); }

TEST_F(Rewind, CapturesEveryIntervalAndLoadCutsTheHistory) {
    CPUState cpu{};
    const uint32_t entry = boot_guest(&cpu, "gpu_demo");
    ASSERT_NE(0u, entry);
    psx_rewind_set_enabled(1);
    psx_rewind_configure(k_bios, entry);
    ASSERT_EQ(1, psx_rewind_enabled());
    // The toggle inside the expression really opens the browser, here with no history; the cancel
    // below closes it before the run.
    EXPECT_EQ(0, psx_rewind_toggle() == 1 && psx_rewind_snap_count() != 0);
    psx_rewind_cancel();
    // The capture due at a frame's note is taken at the next safe point, in
    // the frame after it.
    run_frames(&cpu, 137, note);
    // Captures land on ticks 1, 16, 31 and so on. The tenth is 1 + 15 * 9 = 136, inside the 137
    // frames, and the next would be 151.
    ASSERT_EQ(10u, psx_rewind_snap_count());
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(1 + 15 * i, psx_rewind_tick_at(i)) << i;
    ASSERT_EQ(1, psx_rewind_toggle());
    EXPECT_EQ(9, psx_rewind_selected());
    psx_rewind_move(-2);
    ASSERT_EQ(1, psx_rewind_accept());
    EXPECT_EQ(0, psx_rewind_is_open());
    // Two steps back from index 9 is index 7, tick 106. The load drops indexes 8 and 9, leaving
    // eight snapshots.
    const uint32_t loaded_tick = 1 + 15 * 7;
    run_frames(&cpu, 1, note);
    EXPECT_EQ(8u, psx_rewind_snap_count());
    EXPECT_EQ(loaded_tick, psx_rewind_tick_at(7));
    EXPECT_EQ(0, cdrom_savestate_boost_vblanks_remaining()) << "the drive's waits run as they were taken";
    // The next capture comes one interval after the loaded tick.
    run_frames(&cpu, 15, note);
    EXPECT_EQ(9u, psx_rewind_snap_count());
    EXPECT_EQ(loaded_tick + 15, psx_rewind_tick_at(8));
    // A disc change empties the history; frames keep counting.
    const uint32_t frame = psx_rewind_frame();
    // The return value is the number of snapshots dropped.
    EXPECT_EQ(9, psx_rewind_discard_history());
    EXPECT_EQ(0u, psx_rewind_snap_count());
    run_frames(&cpu, 2, note);
    EXPECT_EQ(frame + 2, psx_rewind_frame());
    // An emptied history takes its first snapshot within two frames and does not wait out the
    // interval of 15.
    EXPECT_EQ(1u, psx_rewind_snap_count());
    psx_rewind_shutdown();
    EXPECT_EQ(0, psx_rewind_enabled());
}

}  // namespace
