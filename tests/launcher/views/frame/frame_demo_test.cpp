// The frame in a real window: the demo driver shoots the Settings and the
// Dashboard views, the Dashboard's panels, and the netplay mode choice and
// lobby browser, under a private X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/launcher/views/support/demo_shots.h"
#include "tests/support/fake_zenity.h"
#include "tests/support/png_stored_reader.h"
#include "tests/support/private_x.h"
#include "tests/support/tool_run.h"

namespace {

using kelvane_test::ToolRun;
using view_test::body_pixels_drawn;
using view_test::empty_frame_shot;

using view_test::run_demo;

// Enough changed pixels in the body that a view drew there: a caption alone
// changes a few hundred.
constexpr long kDrawn = 2000;

kelvane_test::StoredPng shot_of(const std::string& path) {
    kelvane_test::StoredPng png;
    EXPECT_EQ(kelvane_test::read_stored_png(path, &png), "");
    return png;
}

// The view at `path` drew its own content over the empty frame.
void expect_drawn(kelvane_test::PrivateXServer& x, const std::string& path) {
    const kelvane_test::StoredPng png = shot_of(path);
    const kelvane_test::StoredPng empty = empty_frame_shot(x, png.width, png.height);
    ASSERT_FALSE(empty.rgb.empty()) << "the empty frame";
    EXPECT_GT(body_pixels_drawn(png, empty), kDrawn) << path << " shows only the empty frame";
}

// Two shots of one size, each with its view drawn, and not the same.
void expect_two_different_pictures(kelvane_test::PrivateXServer& x, const std::string& first,
                                   const std::string& second) {
    expect_drawn(x, first);
    expect_drawn(x, second);
    const kelvane_test::StoredPng a = shot_of(first), b = shot_of(second);
    ASSERT_EQ(a.width, b.width);
    EXPECT_NE(a.rgb, b.rgb) << "the two views differ";
}

// The picker self-test needs no window: the demo runs it and ends.
TEST(FrameDemo, ThePickerSelfTestRunsWhenSwitchedOn) {
    kelvane_test::FakeZenity z;
    z.answer("/x/game.cue");
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/picker_selftest_demo";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const ToolRun r = kelvane_test::run_tool_in("launcher-demo", {}, dir,
                                                {"LSAN_OPTIONS=detect_leaks=0", "TESSEL_UI_PICKER_SELFTEST=1"},
                                                {"QVL_", "PSX_", "DISPLAY"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "[picker-selftest] native_available=1\n[picker-selftest] result=1 path=[/x/game.cue]\n"
              "[picker-selftest] builtin_fallback=no\n");
    const std::vector<std::string> args = z.args();
    EXPECT_EQ(std::count(args.begin(), args.end(), "--file-selection"), 1) << "one dialog";
}

#define START_X_OR_SKIP(x)                                                       \
    do {                                                                         \
        if (!(x).start()) {                                                      \
            const char* req = std::getenv("KELVANE_GL_REQUIRED");                \
            if (req && req[0] == '1') GTEST_FAIL() << "Xvfb did not start";      \
            GTEST_SKIP() << "Xvfb did not start";                                \
        }                                                                        \
    } while (0)

// The empty frame has plenty of colours, yet the check sees nothing drawn in
// it, run after run.
TEST(FrameDemo, TheEmptyFrameCountsAsNothingDrawn) {
    kelvane_test::PrivateXServer x;
    START_X_OR_SKIP(x);
    const kelvane_test::StoredPng a = empty_frame_shot(x, 1280, 720, true), b = empty_frame_shot(x, 1280, 720, true);
    ASSERT_FALSE(a.rgb.empty());
    std::vector<uint32_t> seen;
    for (size_t i = 0; i + 2 < a.rgb.size() && seen.size() < 8; i += 3) {
        const uint32_t c = uint32_t(a.rgb[i]) << 16 | uint32_t(a.rgb[i + 1]) << 8 | a.rgb[i + 2];
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
    }
    EXPECT_GT(seen.size(), 7u) << "what a colour count would take for a drawn view";
    EXPECT_EQ(body_pixels_drawn(a, b), 0);
    EXPECT_EQ(body_pixels_drawn(a, kelvane_test::StoredPng{}), -1);
}

TEST(FrameDemo, SettingsAndTheDashboardShootAsTwoPictures) {
    kelvane_test::PrivateXServer x;
    START_X_OR_SKIP(x);
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/frame_demo";
    const ToolRun r = run_demo(x, dir, {},
                               "view:settings; wait:2; shot:" + dir + "/settings.png; view:dashboard; wait:2; shot:" +
                                   dir + "/dashboard.png; quit");
    ASSERT_EQ(r.exit_code, 2) << r.err;
    expect_two_different_pictures(x, dir + "/settings.png", dir + "/dashboard.png");
}

// The netplay mode choice and the lobby browser with the demo's fake client.
TEST(FrameDemo, TheNetplayModeChoiceAndTheBrowserShootAsTwoPictures) {
    kelvane_test::PrivateXServer x;
    START_X_OR_SKIP(x);
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/netplay_demo";
    const ToolRun r = run_demo(x, dir, {"--fake-netplay"},
                               "view:netplay_mode; wait:2; shot:" + dir + "/a.png; view:netplay; wait:2; shot:" + dir +
                                   "/b.png; quit");
    ASSERT_EQ(r.exit_code, 2) << r.err;
    expect_two_different_pictures(x, dir + "/a.png", dir + "/b.png");
}

// The lobby room page over the demo's fake room: the seat table with both
// players, next to the browser it was left from.
TEST(FrameDemo, TheLobbyRoomOfTheFakeClientShoots) {
    kelvane_test::PrivateXServer x;
    START_X_OR_SKIP(x);
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/lobby_demo";
    const ToolRun r = run_demo(x, dir, {"--fake-netplay"},
                               "view:netplay; wait:2; shot:" + dir + "/browser.png; view:lobby; wait:3; shot:" + dir +
                                   "/lobby.png; quit");
    ASSERT_EQ(r.exit_code, 2) << r.err;
    expect_two_different_pictures(x, dir + "/browser.png", dir + "/lobby.png");
}

// The Dashboard's panels (game card, player card, memory cards, Quick Mods)
// over the demo's fake mod provider.
TEST(FrameDemo, TheDashboardWithTheFakeModProviderShootsItsPanels) {
    kelvane_test::PrivateXServer x;
    START_X_OR_SKIP(x);
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/panel_demo";
    const ToolRun r = run_demo(x, dir, {"--fake-mods"}, "view:dashboard; wait:3; shot:" + dir + "/dashboard.png; quit");
    ASSERT_EQ(r.exit_code, 2) << r.err;
    expect_drawn(x, dir + "/dashboard.png");
}

// The Mods view (the script has no view for it: the demo starts there).
TEST(FrameDemo, TheModsViewShootsOverTheFakeProvider) {
    kelvane_test::PrivateXServer x;
    START_X_OR_SKIP(x);
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/mods_demo";
    const ToolRun r = run_demo(x, dir, {"--fake-mods", "--view=4"}, "wait:3; shot:" + dir + "/mods.png; quit");
    ASSERT_EQ(r.exit_code, 2) << r.err;
    expect_drawn(x, dir + "/mods.png");
}

// The Settings view's panels at a wide and a narrow window size.
TEST(FrameDemo, SettingsShootsAtTwoWindowSizes) {
    kelvane_test::PrivateXServer x;
    START_X_OR_SKIP(x);
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/settings_demo";
    const ToolRun r = run_demo(x, dir, {},
                               "view:settings; size:1280x720; wait:3; shot:" + dir +
                                   "/wide.png; size:820x600; wait:3; shot:" + dir + "/narrow.png; quit");
    ASSERT_EQ(r.exit_code, 2) << r.err;
    expect_drawn(x, dir + "/wide.png");
    expect_drawn(x, dir + "/narrow.png");
    const kelvane_test::StoredPng wide = shot_of(dir + "/wide.png"), narrow = shot_of(dir + "/narrow.png");
    EXPECT_EQ(wide.width, 1280);
    EXPECT_EQ(narrow.width, 820);
    EXPECT_NE(wide.rgb, narrow.rgb);
}

// A host offering setup: the first-run wizard opens over the Dashboard.
TEST(FrameDemo, AHostOfferingSetupOpensTheWizard) {
    kelvane_test::PrivateXServer x;
    START_X_OR_SKIP(x);
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/setup_demo";
    const ToolRun r = run_demo(x, dir, {"--fake-setup"}, "wait:3; shot:" + dir + "/setup.png; quit");
    ASSERT_EQ(r.exit_code, 2) << r.err;
    const std::string plain_dir = dir + "_plain";
    const ToolRun plain = run_demo(x, plain_dir, {}, "wait:3; shot:" + plain_dir + "/dashboard.png; quit");
    ASSERT_EQ(plain.exit_code, 2) << plain.err;
    // The wizard is drawn over the Dashboard: the body differs from it.
    const kelvane_test::StoredPng setup = shot_of(dir + "/setup.png");
    const kelvane_test::StoredPng dashboard = shot_of(plain_dir + "/dashboard.png");
    EXPECT_GT(body_pixels_drawn(setup, dashboard), kDrawn) << "the wizard is drawn";
}

}  // namespace
