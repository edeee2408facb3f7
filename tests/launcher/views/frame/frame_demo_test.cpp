// The frame in a real window: the demo driver shoots the Settings and the
// Dashboard views, the Dashboard's panels, and the netplay mode choice and
// lobby browser, under a private X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fake_zenity.h"
#include "tests/support/png_stored_reader.h"
#include "tests/support/private_x.h"
#include "tests/support/tool_run.h"

namespace {

using kelvane_test::ToolRun;

// Distinct colours in the picture, up to a few.
size_t colours(const kelvane_test::StoredPng& png) {
    std::vector<uint32_t> seen;
    for (size_t i = 0; i + 2 < png.rgb.size() && seen.size() < 8; i += 3) {
        const uint32_t c = uint32_t(png.rgb[i]) << 16 | uint32_t(png.rgb[i + 1]) << 8 | png.rgb[i + 2];
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
    }
    return seen.size();
}

// The demo under a private X server with `args`, running `script`; an empty
// folder `dir` under the test output for its shots.
ToolRun run_demo(kelvane_test::PrivateXServer& x, const std::string& dir, const std::vector<std::string>& args,
                 const std::string& script) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::vector<std::string> env = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + x.display(),
                                          "LSAN_OPTIONS=detect_leaks=0", "QVL_TEST_HIDDEN=1", "QVL_SCRIPT=" + script};
    return kelvane_test::run_tool_in("launcher-demo", args, dir, env, {"QVL_", "PSX_"});
}

// Two shots of one size that are not blank and differ.
void expect_two_different_pictures(const std::string& first, const std::string& second) {
    kelvane_test::StoredPng a, b;
    ASSERT_EQ(kelvane_test::read_stored_png(first, &a), "");
    ASSERT_EQ(kelvane_test::read_stored_png(second, &b), "");
    EXPECT_GT(colours(a), 2u) << first << " is not blank";
    EXPECT_GT(colours(b), 2u) << second << " is not blank";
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

TEST(FrameDemo, SettingsAndTheDashboardShootAsTwoPictures) {
    kelvane_test::PrivateXServer x;
    START_X_OR_SKIP(x);
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/frame_demo";
    const ToolRun r = run_demo(x, dir, {},
                               "view:settings; wait:2; shot:" + dir + "/settings.png; view:dashboard; wait:2; shot:" +
                                   dir + "/dashboard.png; quit");
    ASSERT_EQ(r.exit_code, 2) << r.err;
    expect_two_different_pictures(dir + "/settings.png", dir + "/dashboard.png");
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
    expect_two_different_pictures(dir + "/a.png", dir + "/b.png");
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
    expect_two_different_pictures(dir + "/browser.png", dir + "/lobby.png");
    kelvane_test::StoredPng png;
    ASSERT_EQ(kelvane_test::read_stored_png(dir + "/lobby.png", &png), "");
    EXPECT_GT(colours(png), 7u) << "the seat table, its names and the backdrop";
}

// The Dashboard's panels (game card, player card, memory cards, Quick Mods)
// over the demo's fake mod provider.
TEST(FrameDemo, TheDashboardWithTheFakeModProviderShootsItsPanels) {
    kelvane_test::PrivateXServer x;
    START_X_OR_SKIP(x);
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/panel_demo";
    const ToolRun r = run_demo(x, dir, {"--fake-mods"}, "view:dashboard; wait:3; shot:" + dir + "/dashboard.png; quit");
    ASSERT_EQ(r.exit_code, 2) << r.err;
    kelvane_test::StoredPng png;
    ASSERT_EQ(kelvane_test::read_stored_png(dir + "/dashboard.png", &png), "");
    EXPECT_GT(colours(png), 7u) << "the cards, their text and the backdrop";
}

// The Mods view (the script has no view for it: the demo starts there).
TEST(FrameDemo, TheModsViewShootsOverTheFakeProvider) {
    kelvane_test::PrivateXServer x;
    START_X_OR_SKIP(x);
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/mods_demo";
    const ToolRun r = run_demo(x, dir, {"--fake-mods", "--view=4"}, "wait:3; shot:" + dir + "/mods.png; quit");
    ASSERT_EQ(r.exit_code, 2) << r.err;
    kelvane_test::StoredPng png;
    ASSERT_EQ(kelvane_test::read_stored_png(dir + "/mods.png", &png), "");
    EXPECT_GT(colours(png), 7u) << "the list, the detail pane and the backdrop";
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
    kelvane_test::StoredPng wide, narrow;
    ASSERT_EQ(kelvane_test::read_stored_png(dir + "/wide.png", &wide), "");
    ASSERT_EQ(kelvane_test::read_stored_png(dir + "/narrow.png", &narrow), "");
    EXPECT_GT(colours(wide), 2u) << "not blank";
    EXPECT_GT(colours(narrow), 2u) << "not blank";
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
    kelvane_test::StoredPng setup, dashboard;
    ASSERT_EQ(kelvane_test::read_stored_png(dir + "/setup.png", &setup), "");
    ASSERT_EQ(kelvane_test::read_stored_png(plain_dir + "/dashboard.png", &dashboard), "");
    EXPECT_GT(colours(setup), 2u) << "not blank";
    EXPECT_NE(setup.rgb, dashboard.rgb) << "the wizard is drawn";
}

}  // namespace
