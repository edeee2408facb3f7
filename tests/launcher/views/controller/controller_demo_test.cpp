// The Controller view in a real window: the demo driver opens it, a scripted
// key capture binds Up, and keybinds.ini holds the key afterwards.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/input/psx_kb_binds.h"
#include "tests/launcher/views/support/demo_shots.h"
#include "tests/support/png_stored_reader.h"
#include "tests/support/private_x.h"
#include "tests/support/tool_run.h"

namespace {

// This has to be a macro: GTEST_SKIP and GTEST_FAIL return from the function they stand in, and
// inside a helper they would leave only the helper while the test ran on. A missing server skips
// the test unless KELVANE_GL_REQUIRED begins with `1`, which turns the skip into a failure.
#define START_X_OR_SKIP(x)                                                  \
    do {                                                                    \
        if (!(x).start()) {                                                 \
            const char* req = std::getenv("KELVANE_GL_REQUIRED");           \
            if (req && req[0] == '1') GTEST_FAIL() << "Xvfb did not start"; \
            GTEST_SKIP() << "Xvfb did not start";                           \
        }                                                                   \
    } while (0)

// The environment sends the demo's window to the private server and its sound to SDL's dummy
// driver. Leak detection is off because a leak report would change the exit code that the tests
// compare.
std::vector<std::string> demo_env(kelvane_test::PrivateXServer& x, const std::string& script) {
    return {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + x.display(), "LSAN_OPTIONS=detect_leaks=0",
            "QVL_TEST_HIDDEN=1", "QVL_SCRIPT=" + script};
}

// The demo's first Controller shot in an empty folder, or beside `keybinds`.
std::vector<uint8_t> first_controller_shot(kelvane_test::PrivateXServer& x, const std::string& dir,
                                           const char* keybinds) {
    // The output folder outlives a run, and a keybinds.ini left from an earlier one would decide
    // the labels in the shot.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (keybinds) std::ofstream(dir + "/keybinds.ini", std::ios::binary) << keybinds;
    const std::string shot = dir + "/controller.png";
    // The run takes place in `dir`, so the keybinds.ini prepared there is the one the demo finds.
    // The script waits before the shot, then quits.
    const kelvane_test::ToolRun r = kelvane_test::run_tool_in(
        "launcher-demo", {}, dir, demo_env(x, "view:controller; wait:2; shot:" + shot + "; quit"), {"QVL_", "PSX_"});
    // A quit by script is expected to end with code 2. EXPECT is used because ASSERT needs a
    // function that returns void; the caller therefore has to check for an empty picture itself.
    EXPECT_EQ(r.exit_code, 2) << r.err;
    kelvane_test::StoredPng png;
    EXPECT_EQ(kelvane_test::read_stored_png(shot, &png), "");
    return png.rgb;
}

// Three runs are compared by their pixels: no file, a file with other keys, and a file with the
// defaults. The first must differ from the second and equal the third.
TEST(ControllerDemo, TheFirstShotShowsTheUsersKeybinds) {
    kelvane_test::PrivateXServer x;
    START_X_OR_SKIP(x);
    const std::string base = std::string(KELVANE_TEST_OUT_DIR) + "/controller_first_";
    const std::vector<uint8_t> fresh = first_controller_shot(x, base + "fresh", nullptr);
    const std::vector<uint8_t> prepared = first_controller_shot(
        x, base + "prepared",
        "[player1]\nup = F1\ndown = F2\nleft = F3\nright = F4\ntriangle = F5\ncircle = F6\ncross = F7\n"
        "square = F8\nl1 = F9\nl2 = F10\nr1 = F11\nr2 = F12\nstart = Tab\nselect = Space\n");
    // The store's defaults written out: the same labels as a fresh start.
    const std::string defaults = kelvane_test::slurp(base + "fresh/keybinds.ini");
    const std::vector<uint8_t> written = first_controller_shot(x, base + "written", defaults.c_str());
    // Two failed shots would both be empty and compare equal, so this check must come before the
    // comparison with `written`.
    ASSERT_FALSE(fresh.empty());
    EXPECT_NE(fresh, prepared) << "the prepared keybinds.ini is on show";
    EXPECT_EQ(fresh, written) << "placeholders equal to the store's defaults";
}

// A quit remembers the picks in the sidecars.
TEST(ControllerDemo, AQuitWritesTheSidecars) {
    kelvane_test::PrivateXServer x;
    START_X_OR_SKIP(x);
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/demo_sidecars";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string image = dir + "/game.cue";
    // The stream is closed at the end of the statement, before the demo starts. The cue sheet
    // names a game.bin that this test does not create.
    std::ofstream(image) << "FILE \"game.bin\" BINARY\n";
    const kelvane_test::ToolRun r =
        kelvane_test::run_tool_in("launcher-demo", {"--image=" + image}, dir, demo_env(x, "wait:2; quit"), {"QVL_", "PSX_"});
    ASSERT_EQ(r.exit_code, 2) << r.err;
    // Both sidecars hold the image path exactly as it was passed, followed by one line feed.
    EXPECT_EQ(kelvane_test::slurp(dir + "/rom.cfg"), image + "\n");
    EXPECT_EQ(kelvane_test::slurp(dir + "/disc.cfg"), image + "\n");
}

TEST(ControllerDemo, AScriptedCaptureBindsTheKeyInKeybindsIni) {
    kelvane_test::PrivateXServer x;
    START_X_OR_SKIP(x);
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/controller_demo";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string shot = dir + "/controller.png";
    // The order in the script matters: the view must be open before `capbtn:0` starts the capture,
    // and the capture must be running before the key arrives. The second wait comes before the
    // shot, so the new label can be drawn.
    const std::vector<std::string> env = {
        "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + x.display(), "LSAN_OPTIONS=detect_leaks=0",
        "QVL_TEST_HIDDEN=1", "QVL_SCRIPT=view:controller; wait:2; capbtn:0; wait:1; key:x; wait:2; shot:" + shot +
                                 "; quit"};
    const kelvane_test::ToolRun r = kelvane_test::run_tool_in("launcher-demo", {}, dir, env, {"QVL_", "PSX_"});
    ASSERT_EQ(r.exit_code, 2) << r.err;

    // The key store keeps its state in this test process. Resetting it makes the lookup below read
    // the file the demo wrote, and the second reset keeps that state from the tests that follow.
    vez_psx_binds_reset_for_test();
    const std::string ini = dir + "/keybinds.ini";
    ASSERT_TRUE(std::filesystem::exists(ini));
    EXPECT_EQ(vez_psx_binds_get_slot(ini.c_str(), 0, 0, 0), SDL_SCANCODE_X);
    vez_psx_binds_reset_for_test();

    kelvane_test::StoredPng png;
    ASSERT_EQ(kelvane_test::read_stored_png(shot, &png), "");
    // An empty frame of the same size is the reference, so only pixels that the view itself drew
    // are counted.
    const kelvane_test::StoredPng empty = view_test::empty_frame_shot(x, png.width, png.height);
    EXPECT_GT(view_test::body_pixels_drawn(png, empty), 2000) << "the Controller view is drawn";
}

}  // namespace
