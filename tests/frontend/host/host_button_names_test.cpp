/*
 * Checks the lookup that turns a gamepad button name into its number. Two spellings of a button
 * must agree, letter case must not matter, and null, empty or unknown names must give -1 silently.
 * Numbers above 20 are still returned, but with a message on stderr. That message is remembered
 * between calls, so each test resets the state before capturing stderr.
 */
#include <gtest/gtest.h>

#include <string>

#include "frontend/host/host_button_names.h"

TEST(HostButtonNames, BothNamingsGiveTheSameNumbers) {
    host_button_names_reset_for_test();
    struct Case {
        const char* name;
        int button;
    } cases[] = {
        {"a", 0},          {"south", 0},         {"SOUTH", 0},          {"b", 1},          {"east", 1},
        {"x", 2},          {"west", 2},          {"y", 3},              {"north", 3},      {"back", 4},
        {"guide", 5},      {"start", 6},         {"leftstick", 7},      {"left_stick", 7}, {"rightstick", 8},
        {"leftshoulder", 9}, {"left_shoulder", 9}, {"rightshoulder", 10}, {"dpup", 11},    {"dpad_up", 11},
        {"dpdown", 12},    {"dpad_left", 13},    {"dpright", 14},       {"misc1", 15},     {"paddle1", 16},
        {"right_paddle1", 16}, {"left_paddle2", 19}, {"touchpad", 20},  {"", -1},          {"nosuch", -1},
    };
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases) EXPECT_EQ(c.button, host_gamepad_button_from_string(c.name)) << c.name;
    EXPECT_EQ(-1, host_gamepad_button_from_string(nullptr));
    // Covers the whole table: neither unknown names nor 20, the highest number listed, may print
    // anything.
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
}

TEST(HostButtonNames, ButtonsAboveTwentyAreAcceptedAndSaidOnce) {
    host_button_names_reset_for_test();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(21, host_gamepad_button_from_string("misc2"));
    EXPECT_EQ(25, host_gamepad_button_from_string("misc6"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Exact equality also proves that misc6, looked up second, added no line of its own.
    EXPECT_EQ("kelvane: gamepad button 'misc2' (21) is not reported by SDL2; a chord using it never fires\n", err);
}
