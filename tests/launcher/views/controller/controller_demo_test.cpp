// The Controller view in a real window: the demo driver opens it, a scripted
// key capture binds Up, and keybinds.ini holds the key afterwards.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/input/psx_kb_binds.h"
#include "tests/support/png_stored_reader.h"
#include "tests/support/private_x.h"
#include "tests/support/tool_run.h"

namespace {

TEST(ControllerDemo, AScriptedCaptureBindsTheKeyInKeybindsIni) {
    kelvane_test::PrivateXServer x;
    if (!x.start()) {
        const char* req = std::getenv("KELVANE_GL_REQUIRED");
        if (req && req[0] == '1') GTEST_FAIL() << "Xvfb did not start";
        GTEST_SKIP() << "Xvfb did not start";
    }
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/controller_demo";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string shot = dir + "/controller.png";
    const std::vector<std::string> env = {
        "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + x.display(), "LSAN_OPTIONS=detect_leaks=0",
        "QVL_TEST_HIDDEN=1", "QVL_SCRIPT=view:controller; wait:2; capbtn:0; wait:1; key:x; wait:2; shot:" + shot +
                                 "; quit"};
    const kelvane_test::ToolRun r = kelvane_test::run_tool_in("launcher-demo", {}, dir, env, {"QVL_", "PSX_"});
    ASSERT_EQ(r.exit_code, 2) << r.err;

    vez_psx_binds_reset_for_test();
    const std::string ini = dir + "/keybinds.ini";
    ASSERT_TRUE(std::filesystem::exists(ini));
    EXPECT_EQ(vez_psx_binds_get_slot(ini.c_str(), 0, 0, 0), SDL_SCANCODE_X);
    vez_psx_binds_reset_for_test();

    kelvane_test::StoredPng png;
    ASSERT_EQ(kelvane_test::read_stored_png(shot, &png), "");
    std::vector<uint32_t> seen;
    for (size_t i = 0; i + 2 < png.rgb.size() && seen.size() < 8; i += 3) {
        const uint32_t c = uint32_t(png.rgb[i]) << 16 | uint32_t(png.rgb[i + 1]) << 8 | png.rgb[i + 2];
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
    }
    EXPECT_GT(seen.size(), 2u) << "not blank";
}

}  // namespace
