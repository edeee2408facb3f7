// Determinism self-check on a guest program: a window passes, fault injection
// is reported as one COLD mismatch on "ram", a device that changes at random
// fails the window naming its part, and a user save aborts the recording.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "runtime/core/timing/cycles_scale.h"
#include "runtime/core/timing/irq_quick.h"
#include "runtime/host/env.h"
#include "runtime/state/selfcheck.h"
#include "tests/runtime/state/state_machine_support.h"

namespace {

using namespace state_test;

// Steps the self-check through whole windows, either from a tick callback under run_frames or by
// calling psx_selfcheck_finish_frame directly, and judges it by its counters, its phase and the
// text on stderr. Settings come from environment variables, which must be set before
// env_reset_for_test and psx_selfcheck_init, the order that start() keeps. The variables and the
// check's own state outlive a test, so the fixture clears them around each one. In the phases seen
// here, 1 waits for a window, 2 is armed and 3 is recording.
const char* const k_vars[] = {"PSX_RB_SELFCHECK",      "PSX_RB_SELFCHECK_INTERVAL",  "PSX_RB_SELFCHECK_SPAN",
                              "PSX_RB_SELFCHECK_FAULT", "PSX_RB_SELFCHECK_PRIME",     "PSX_RB_SELFCHECK_MASH",
                              "PSX_RB_SELFCHECK_MASH_RATE", "PSX_RB_SELFCHECK_MASH_SEED"};

class Selfcheck : public ::testing::Test {
protected:
    // Clearing before the test as well as after it keeps values from the calling shell out of the
    // defaults being checked.
    void SetUp() override {
        for (const char* v : k_vars) unsetenv(v);
    }
    // Also drops the savestate configuration that the user-save test sets up, so a later test
    // starts without one.
    void TearDown() override {
        for (const char* v : k_vars) unsetenv(v);
        psx_selfcheck_power_on_reset();
        savestate_unconfigure_for_test();
    }
    // Boots the program and starts the check with a window due at frame 3.
    void start(const char* span, const char* prime) {
        entry_ = boot_guest(&cpu_, "vblank_irq");
        ASSERT_NE(0u, entry_);
        // These must be in place before the reset and init below. A test that wants fault
        // injection or button mashing sets its own variable before calling start() for the same
        // reason.
        setenv("PSX_RB_SELFCHECK", "1", 1);
        setenv("PSX_RB_SELFCHECK_SPAN", span, 1);
        setenv("PSX_RB_SELFCHECK_PRIME", prime, 1);
        env_reset_for_test();
        psx_selfcheck_init(&cpu_, k_bios, entry_);
        ASSERT_EQ(1, psx_selfcheck_enabled());
        // Comes after init and overrides the window it planned; a window at frame 3 begins early
        // enough for runs of 12 to 40 frames.
        psx_selfcheck_set_next_window_for_test(3);
    }
    SelfcheckStats stats() {
        SelfcheckStats s{};
        psx_selfcheck_get_stats(&s);
        return s;
    }
    CPUState cpu_{};
    uint32_t entry_ = 0;
};

void tick(uint64_t, void*) { psx_selfcheck_headless_frame(); }

// A check holds idle skip off however the switch is set after it started
// (the interrupt check asks in line), and lets it go when it ends.
TEST_F(Selfcheck, HoldsIdleSkipOffWhileItRuns) {
    const int before = g_idle_skip_enabled;
    start("6", "1");
    g_idle_skip_enabled = 1;
    EXPECT_FALSE(psx_idle_skip_on());
    EXPECT_EQ(0, psx_idle_skip_is_enabled());
    psx_selfcheck_power_on_reset();
    EXPECT_TRUE(psx_idle_skip_on());
    EXPECT_EQ(1, psx_idle_skip_is_enabled());
    g_idle_skip_enabled = before;
}

TEST_F(Selfcheck, SettingsAndClamps) {
    struct Case {
        const char* var;
        const char* value;
        // A pointer to member lets one loop check different settings; it works because the fields
        // in the table are all uint32_t.
        uint32_t SelfcheckSettings::*field;
        uint32_t want;
    };
    // Rows give the default for an unset variable and values on both sides of a limit: an interval
    // of 5 is raised to 120, 121 passes unchanged and 2000000 is cut to 1000000. A seed of 0
    // becomes 1.
    const Case cases[] = {
        {"PSX_RB_SELFCHECK_INTERVAL", nullptr, &SelfcheckSettings::interval, 600},
        {"PSX_RB_SELFCHECK_INTERVAL", "5", &SelfcheckSettings::interval, 120},
        {"PSX_RB_SELFCHECK_INTERVAL", "121", &SelfcheckSettings::interval, 121},
        {"PSX_RB_SELFCHECK_INTERVAL", "2000000", &SelfcheckSettings::interval, 1000000},
        {"PSX_RB_SELFCHECK_SPAN", nullptr, &SelfcheckSettings::span, 32},
        {"PSX_RB_SELFCHECK_SPAN", "2", &SelfcheckSettings::span, 4},
        {"PSX_RB_SELFCHECK_SPAN", "5", &SelfcheckSettings::span, 5},
        {"PSX_RB_SELFCHECK_SPAN", "500", &SelfcheckSettings::span, 120},
        {"PSX_RB_SELFCHECK_PRIME", nullptr, &SelfcheckSettings::prime, 1},
        {"PSX_RB_SELFCHECK_PRIME", "0", &SelfcheckSettings::prime, 0},
        {"PSX_RB_SELFCHECK_PRIME", "9", &SelfcheckSettings::prime, 4},
        {"PSX_RB_SELFCHECK_MASH_RATE", nullptr, &SelfcheckSettings::mash_rate, 75},
        {"PSX_RB_SELFCHECK_MASH_RATE", "0", &SelfcheckSettings::mash_rate, 1},
        {"PSX_RB_SELFCHECK_MASH_RATE", "150", &SelfcheckSettings::mash_rate, 100},
        {"PSX_RB_SELFCHECK_MASH_SEED", nullptr, &SelfcheckSettings::mash_seed, 0xC0FFEE},
        {"PSX_RB_SELFCHECK_MASH_SEED", "0", &SelfcheckSettings::mash_seed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.var) + "=" + (c.value ? c.value : "(unset)"));
        if (c.value) setenv(c.var, c.value, 1);
        else unsetenv(c.var);
        // Without this reset a case could read the value left by the case before it.
        env_reset_for_test();
        SelfcheckSettings s{};
        psx_selfcheck_read_settings(&s);
        EXPECT_EQ(c.want, s.*c.field);
        unsetenv(c.var);
    }
    const struct {
        const char* value;
        // The master switch is not read as a number: "01" is off although it would parse as 1,
        // while "yes" is on.
        int on;
    } masters[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"01", 0}, {"1", 1}, {"yes", 1}};
    for (const auto& m : masters) {
        SCOPED_TRACE(m.value ? m.value : "(unset)");
        if (m.value) setenv("PSX_RB_SELFCHECK", m.value, 1);
        else unsetenv("PSX_RB_SELFCHECK");
        env_reset_for_test();
        SelfcheckSettings s{};
        psx_selfcheck_read_settings(&s);
        EXPECT_EQ(m.on, s.on);
        // The check is returned to its power-on state first, so each init decides anew whether it
        // is enabled instead of keeping the previous row's answer.
        psx_selfcheck_power_on_reset();
        psx_selfcheck_init(nullptr, 0, 0);
        EXPECT_EQ(m.on, psx_selfcheck_enabled());
        EXPECT_EQ(0, psx_selfcheck_resim_active());
    }
}

TEST_F(Selfcheck, DeterministicWindowPasses) {
    // Six frames per window and one priming pass, which the log must report as done before the
    // counted replays start.
    start("6", "1");
    testing::internal::CaptureStderr();
    run_frames(&cpu_, 40, tick);
    const std::string err = testing::internal::GetCapturedStderr();
    const SelfcheckStats s = stats();
    EXPECT_EQ(1u, s.passed) << err;
    EXPECT_EQ(0u, s.failed);
    EXPECT_EQ(0u, s.cold);
    EXPECT_NE(err.find("kelvane: selfcheck win#1 snap boundary="), std::string::npos) << err;
    EXPECT_NE(err.find("ambient-prime done — starting counted resims"), std::string::npos);
    EXPECT_NE(err.find("replay#2 begin"), std::string::npos);
    EXPECT_NE(err.find("post_load MATCH parts=-"), std::string::npos) << err;
    // The denominators are the span of 6. The warm figure counts frames that match, so 6/6 is a
    // pass, while cold and drift count mismatches, so they must be 0/6.
    EXPECT_NE(err.find("kelvane: selfcheck win#1 PASS warm-resim(#2vs#3) 6/6; cold(#1vs#2) mismatched=0/6; "
                       "restore-drift 0/6 (pass=1 fail=0)"),
              std::string::npos)
        << err;
    // The next window waits an interval from the end of this one.
    EXPECT_GE(s.next_window, 120u);
}

TEST_F(Selfcheck, FaultInjectionGivesOneColdRamMismatch) {
    // Set before start(), whose env reset and init make it take effect.
    setenv("PSX_RB_SELFCHECK_FAULT", "1", 1);
    start("8", "0");
    testing::internal::CaptureStderr();
    run_frames(&cpu_, 40, tick);
    const std::string err = testing::internal::GetCapturedStderr();
    const SelfcheckStats s = stats();
    // The fault shows only in the cold comparison, so the window still counts as passed, with one
    // cold mismatch whose first index is 4 in the span of 8.
    EXPECT_EQ(1u, s.passed) << err;
    EXPECT_EQ(1u, s.cold);
    EXPECT_EQ(4u, s.cold_first);
    EXPECT_EQ(std::string::npos, err.find("ambient-prime"));
    EXPECT_NE(err.find("kelvane: selfcheck win#1 fault injected idx=4"), std::string::npos) << err;
    EXPECT_NE(err.find("kelvane: selfcheck win#1 COLD idx=4 parts=ram "), std::string::npos) << err;
}

// A test-only device whose state changes at random fails the window and the
// report names its part.
std::mt19937 s_noise(1234);
// The generator has a fixed seed but lies outside the machine state, so going back to a snapshot
// does not rewind it and a replay gets other bytes for the same frame. The byte is written before
// the check's frame step so that this step sees it.
void noisy_tick(uint64_t, void*) {
    memory_get_scratchpad_ptr()[0x3F0] = uint8_t(s_noise());
    psx_selfcheck_headless_frame();
}

TEST_F(Selfcheck, RandomDeviceFailsTheWindow) {
    start("5", "0");
    testing::internal::CaptureStderr();
    run_frames(&cpu_, 40, noisy_tick);
    const std::string err = testing::internal::GetCapturedStderr();
    const SelfcheckStats s = stats();
    EXPECT_EQ(1u, s.failed) << err;
    // Only a lower bound, because two random bytes can be equal by chance and leave a frame
    // matching.
    EXPECT_GT(s.warm, 0u);
    EXPECT_STREQ("spad", s.last_fail_parts);
    EXPECT_NE(err.find("DIVERGE idx=0 parts=spad "), std::string::npos) << err;
    EXPECT_NE(err.find("FAIL warm-resim(#2vs#3) mismatched="), std::string::npos) << err;
}

// Asks for a save on each tick that finds the check recording, ahead of the frame step, so that
// step already meets the pending request.
void save_request_tick(uint64_t, void*) {
    SelfcheckStats s{};
    psx_selfcheck_get_stats(&s);
    if (s.phase == 3) savestate_request_save(0);
    psx_selfcheck_headless_frame();
}

TEST_F(Selfcheck, UserSaveDuringRecordingAborts) {
    start("8", "1");
    savestate_configure(kelvane_test::test_out_dir().c_str(), k_bios, entry_, "", 0);
    testing::internal::CaptureStderr();
    run_frames(&cpu_, 12, save_request_tick);
    const std::string err = testing::internal::GetCapturedStderr();
    const SelfcheckStats s = stats();
    EXPECT_STREQ("user savestate during record", s.last_abort) << err;
    EXPECT_NE(err.find("kelvane: selfcheck win#1 aborted (user savestate during record)"), std::string::npos);
    // The check is back to waiting, and the aborted window counts as neither passed nor failed.
    EXPECT_EQ(1, s.phase);
    EXPECT_EQ(0u, s.passed + s.failed);
    // The next window arms one interval (600 frames) after the abort.
    EXPECT_GT(s.next_window, s.boundary);
    EXPECT_LE(s.next_window, s.boundary + 600);
    // The run has 12 frames, so the abort lies at most 12 behind the current boundary; the next
    // window must fall between boundary + 588 and boundary + 600.
    EXPECT_GE(s.next_window + 12, s.boundary + 600);
}

TEST_F(Selfcheck, NoWindowBeforeTheGameStartsOrWhileHeld) {
    start("5", "0");
    fntrace_restore_game_started(0);
    // Six steps go past the window due at frame 3, yet the phase stays 1 because the game has not
    // started.
    for (int i = 0; i < 6; ++i) psx_selfcheck_finish_frame(0);
    EXPECT_EQ(1, stats().phase);
    fntrace_restore_game_started(1);
    // The argument 1 marks the frame as held, which also keeps the window from arming; the same
    // call with 0 arms it.
    psx_selfcheck_finish_frame(1);
    EXPECT_EQ(1, stats().phase);
    psx_selfcheck_finish_frame(0);
    EXPECT_EQ(2, stats().phase);
    EXPECT_EQ(1, psx_selfcheck_defer_present());
    // No poll finds a PC: the window is cancelled on the 11th step after arming.
    for (int i = 0; i < 10; ++i) psx_selfcheck_finish_frame(0);
    EXPECT_EQ(2, stats().phase);
    // Capture begins after ten quiet steps, so the abort message found below comes from the
    // eleventh.
    testing::internal::CaptureStderr();
    psx_selfcheck_finish_frame(0);
    EXPECT_EQ(1, stats().phase);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("aborted (no BB-edge save opportunity)"), std::string::npos);
}

TEST_F(Selfcheck, RegisterDumpStopsAtTwelve) {
    uint32_t ref[32] = {}, now[32] = {};
    char text[512];
    EXPECT_EQ(0, psx_selfcheck_gpr_diff_text(ref, now, text, sizeof text));
    EXPECT_STREQ("", text);
    // Differences are listed in register order as reference/current in eight hex digits, separated
    // by a space, and the return value is the number listed.
    now[4] = 0x10;
    now[31] = 0x80010000u;
    EXPECT_EQ(2, psx_selfcheck_gpr_diff_text(ref, now, text, sizeof text));
    EXPECT_STREQ("r4=00000000/00000010 r31=00000000/80010000", text);
    // All 32 registers now differ from the zero reference, r0 included. The first twelve are r0 to
    // r11, and r11 holds 12, hence 0000000c.
    for (int r = 0; r < 32; ++r) now[r] = uint32_t(r + 1);
    EXPECT_EQ(12, psx_selfcheck_gpr_diff_text(ref, now, text, sizeof text));
    EXPECT_EQ(std::string::npos, std::string(text).find("r12="));
    EXPECT_NE(std::string::npos, std::string(text).find(" r11=00000000/0000000c"));
}

TEST_F(Selfcheck, MashWordHoldsWithinAFrame) {
    setenv("PSX_RB_SELFCHECK_MASH", "1", 1);
    // At a rate of 100 each frame must press something, which lets the loop demand between one and
    // four buttons every time.
    setenv("PSX_RB_SELFCHECK_MASH_RATE", "100", 1);
    start("5", "0");
    int presses = 0;
    for (int frame = 0; frame < 20; ++frame) {
        uint16_t a = 0, b = 0;
        ASSERT_EQ(1, psx_selfcheck_mash_override(&a));
        ASSERT_EQ(1, psx_selfcheck_mash_override(&b));
        EXPECT_EQ(a, b);
        // A cleared bit is a pressed button. The cast matters because ~a is computed as an int:
        // for a = 0xFFFF the upper 16 bits would be set and counted as 16 presses.
        const int pressed = __builtin_popcount(uint16_t(~a));
        EXPECT_GE(pressed, 1);
        EXPECT_LE(pressed, 4);
        presses += pressed;
        // Ends the frame so that the next read may give a new word; passing 1 holds off the
        // window, so only the mashing is exercised.
        psx_selfcheck_finish_frame(1);
    }
    EXPECT_GT(presses, 0);
    setenv("PSX_RB_SELFCHECK_MASH_RATE", "1", 1);
    setenv("PSX_RB_SELFCHECK_MASH_SEED", "7", 1);
    env_reset_for_test();
    // The new rate and seed are picked up only by going through reset and init again.
    psx_selfcheck_power_on_reset();
    psx_selfcheck_init(&cpu_, k_bios, entry_);
    int released = 0;
    for (int frame = 0; frame < 20; ++frame) {
        uint16_t w = 0;
        psx_selfcheck_mash_override(&w);
        released += w == 0xFFFF;
        psx_selfcheck_finish_frame(1);
    }
    // A rate of 1 should leave nearly all of the 20 frames without a press, and the bound allows
    // five exceptions.
    EXPECT_GE(released, 15);
    psx_selfcheck_power_on_reset();
    // A preset value shows that a disabled override returns 0 and leaves the caller's word alone.
    uint16_t w = 0x1234;
    EXPECT_EQ(0, psx_selfcheck_mash_override(&w));
    EXPECT_EQ(0x1234, w);
}

}  // namespace
