// Rumble mirrored to the host gamepad: the motor levels, the single stop,
// mods' requests, a refusing gamepad and the JogCon's forces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frontend/present/present_rumble.h"
#include "runtime/host/env.h"
#include "tests/frontend/present/present_fake_host.h"

namespace {

using fake_host::st;

// Gives the first player a gamepad on top of the fake host. update_controller_rumble reads the
// motor and JogCon values from st() and leaves its rumble, play and stop calls there for the tests
// to examine.
class RumbleTest : public fake_host::Test {
protected:
    void SetUp() override {
        fake_host::Test::SetUp();
        g_players[0].gamepad = &fake_pad_;
    }
    // The JogCon switches are globals that the force tests turn on; left set, they would affect
    // the tests that follow.
    void TearDown() override {
        g_jogcon_ffb = false;
        g_jogcon_ffb_invert = false;
        fake_host::Test::TearDown();
    }
    // Stands in for an open gamepad. Only its address is used, so that the player's pointer is not
    // null.
    int fake_pad_ = 0;
};

size_t count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// A running motor is sent again on each frame, since one request lasts 100 ms. When the level
// drops to 0 a single stop follows, then silence; the first frame, with nothing running, sends
// nothing either.
TEST_F(RumbleTest, LargeMotorLevelEveryFrameThenOneStop) {
    const struct {
        uint8_t small, large;
        size_t calls;  // total so far
    } frames[] = {{0, 0, 0}, {0, 0x80, 1}, {0, 0x80, 2}, {0, 0x80, 3}, {0, 0, 4}, {0, 0, 4}, {0, 0, 4}};
    for (const auto& f : frames) {
        st().small = f.small;
        st().large = f.large;
        update_controller_rumble();
        EXPECT_EQ(st().rumbles.size(), f.calls);
    }
    for (size_t i = 0; i < 3; ++i) {
        // The 8-bit level is spread over 16 bits by multiplying it by 257: 0x80 becomes 0x8080,
        // and 0xFF would become 0xFFFF.
        EXPECT_EQ(st().rumbles[i].low, 0x8080);
        EXPECT_EQ(st().rumbles[i].high, 0);
        EXPECT_EQ(st().rumbles[i].ms, 100u);
    }
    EXPECT_EQ(st().rumbles[3].low, 0);
    EXPECT_EQ(st().rumbles[3].high, 0);
    EXPECT_EQ(st().rumbles[3].ms, 0u);
}

// The small motor is not scaled like the large one: a value of 1 already gives the full 0xFFFF on
// the high-frequency side.
TEST_F(RumbleTest, SmallMotorIsFullHighFrequency) {
    st().small = 1;
    update_controller_rumble();
    ASSERT_EQ(st().rumbles.size(), 1u);
    EXPECT_EQ(st().rumbles[0].high, 0xFFFF);
    EXPECT_EQ(st().rumbles[0].low, 0);
}

// A first argument of 1 is refused and leaves nothing pending. The accepted request has its
// strength of 300 limited to 255 and raises the output on frames 1 to 7; from frame 8 the game's
// own level, 0x40 * 257, is back and the high side returns to 0.
TEST_F(RumbleTest, ModRequestCountsForEightVblanks) {
    EXPECT_EQ(psx_mod_set_host_rumble(1, 1, 300), 0);
    EXPECT_FALSE(Kelvane::g_mod_rumble.pending);
    ASSERT_EQ(psx_mod_set_host_rumble(0, 1, 300), 1);
    EXPECT_EQ(Kelvane::g_mod_rumble.strength, 255);
    st().large = 0x40;  // the game's own level is raised, not lowered
    for (int frame = 1; frame <= 9; ++frame) {
        update_controller_rumble();
        // There is a newest call to look at on each frame, because the large motor stays above 0
        // throughout.
        const fake_host::RumbleCall& c = st().rumbles.back();
        if (frame <= 7) {
            EXPECT_EQ(c.low, 255 * 257) << "frame " << frame;
            EXPECT_EQ(c.high, 0xFFFF) << "frame " << frame;
        } else {
            EXPECT_EQ(c.low, 0x40 * 257) << "frame " << frame;
            EXPECT_EQ(c.high, 0) << "frame " << frame;
        }
    }
}

// The message appears once, but the gamepad is still asked on all five frames.
TEST_F(RumbleTest, RefusalIsPrintedOnce) {
    st().rumble_rc = -1;
    st().large = 0xFF;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i) update_controller_rumble();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err, "kelvane runtime: controller for slot 1 rejected rumble: fake refusal\n"), 1u);
    EXPECT_EQ(st().rumbles.size(), 5u);
}

// The trace does not need a gamepad. Three updates give two lines, since the second repeats the
// first one's level of 128, and no rumble call is made.
TEST_F(RumbleTest, TraceWithoutGamepadLogsChangesOnly) {
    g_players[0].gamepad = nullptr;
    setenv("PSX_RUMBLE_TRACE", "1", 1);
    env_reset_for_test();
    testing::internal::CaptureStdout();
    st().large = 0x80;
    update_controller_rumble();
    update_controller_rumble();
    st().large = 0;
    update_controller_rumble();
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("PSX_RUMBLE_TRACE");
    env_reset_for_test();
    EXPECT_EQ(out, "kelvane rumble: slot=1 small=0 large=128 host=none\n"
                   "kelvane rumble: slot=1 small=0 large=0 host=none\n");
    EXPECT_TRUE(st().rumbles.empty());
}

// The trace is on when the switch is set, not empty and does not begin with "0".
TEST_F(RumbleTest, TraceSwitchIsOnUnlessEmptyOrBeginningWithZero) {
    g_players[0].gamepad = nullptr;
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"1", true}, {"yes", true}, {"", false}, {"0", false}, {"01", false}, {"0x1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("PSX_RUMBLE_TRACE", c.value, 1);
        env_reset_for_test();
        // Each case raises the level and drops it to 0 again, so there is a change to log whatever
        // the case before left behind. Silence then means the switch is off.
        st().large = 0x40;
        testing::internal::CaptureStdout();
        update_controller_rumble();
        st().large = 0;
        update_controller_rumble();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(!out.empty(), c.on) << out;
    }
    unsetenv("PSX_RUMBLE_TRACE");
    env_reset_for_test();
}

// Commands 1 and 2 push with a constant force in opposite directions, and 3 and 7 hold with a
// spring. Strength runs from 0 to 15 and is scaled to 32767 with the fraction dropped: 8 gives
// 17475 and 1 gives 2184. The upper four bits of both bytes are ignored, so 0xF3 and 0xF1 act like
// 3 and 1. Inverting swaps the sign of the constant force.
TEST_F(RumbleTest, JogconForces) {
    const struct {
        uint8_t command, strength;
        bool invert;
        int constant, spring;
    } cases[] = {
        {1, 15, false, 32767, 0}, {1, 15, true, -32767, 0}, {2, 15, false, -32767, 0}, {2, 15, true, 32767, 0},
        {3, 1, false, 0, 2184},   {0xF3, 0xF1, false, 0, 2184}, {7, 15, false, 0, 32767}, {1, 8, false, 17475, 0},
    };
    g_jogcon_ffb = true;
    // The JogCon forces are played in this pad mode; the release test shows that mode 1 stops
    // them.
    st().pad_mode = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.command) * 100 + c.strength);
        // Cleared for each case, so that the single play checked below belongs to it. The 0xF3 row
        // asks for the same force as the row before and is still played.
        st().plays.clear();
        g_jogcon_ffb_invert = c.invert;
        st().jog_cmd = c.command;
        st().jog_strength = c.strength;
        update_controller_rumble();
        ASSERT_EQ(st().plays.size(), 1u);
        EXPECT_EQ(st().plays[0].constant, c.constant);
        EXPECT_EQ(st().plays[0].spring, c.spring);
        EXPECT_EQ(g_players[0].ffb_last.constant, c.constant);
        EXPECT_EQ(g_players[0].ffb_playing, 1);
    }
    // The device opened for the first case is kept and used for the others.
    EXPECT_EQ(st().haptic_opened, 1);  // opened once
}

// A force ends for three reasons: command 0, strength 0, or a pad mode other than the JogCon's.
// Each is tried from a running force and followed by two updates, the second of which must not
// stop it again.
TEST_F(RumbleTest, JogconReleaseStopsOnce) {
    g_jogcon_ffb = true;
    st().pad_mode = 2;
    testing::internal::CaptureStdout();
    st().jog_cmd = 1;
    st().jog_strength = 15;
    update_controller_rumble();
    // Starting the first force opens the device, and that prints this line with the effects it
    // supports.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("kelvane runtime: EXPERIMENTAL JogCon force feedback on slot 1 (constant yes, spring yes)"),
              std::string::npos);
    const struct {
        uint8_t command, strength;
        int mode;
    } releases[] = {{0, 15, 2}, {1, 0, 2}, {1, 15, 1}};
    for (const auto& r : releases) {
        st().jog_cmd = 1;
        st().jog_strength = 15;
        st().pad_mode = 2;
        update_controller_rumble();
        // Zeroed after the force has started, so that the release alone is counted.
        st().stops = 0;
        st().jog_cmd = r.command;
        st().jog_strength = r.strength;
        st().pad_mode = r.mode;
        update_controller_rumble();
        update_controller_rumble();
        EXPECT_EQ(st().stops, 1);
        EXPECT_EQ(g_players[0].ffb_playing, 0);
        EXPECT_EQ(g_players[0].ffb_last.constant, 0);
    }
}

}  // namespace
