// The frame in a real window: the demo driver shoots the Settings and the
// Dashboard views, and the netplay mode choice and lobby browser, under a
// private X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// Runs the demo (with `args`) to shoot two views under a private X server and
// checks both pictures hold something and differ.
void shoot_two_views(const std::string& name, const std::vector<std::string>& args, const std::string& first,
                     const std::string& second) {
    kelvane_test::PrivateXServer x;
    if (!x.start()) {
        const char* req = std::getenv("KELVANE_GL_REQUIRED");
        if (req && req[0] == '1') GTEST_FAIL() << "Xvfb did not start";
        GTEST_SKIP() << "Xvfb did not start";
    }
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::vector<std::string> env = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + x.display(),
                                          "LSAN_OPTIONS=detect_leaks=0", "QVL_TEST_HIDDEN=1",
                                          "QVL_SCRIPT=view:" + first + "; wait:2; shot:" + dir + "/" + first +
                                              ".png; view:" + second + "; wait:2; shot:" + dir + "/" + second +
                                              ".png; quit"};
    const ToolRun r = kelvane_test::run_tool_in("launcher-demo", args, dir, env, {"QVL_", "PSX_"});
    ASSERT_EQ(r.exit_code, 2) << r.err;
    kelvane_test::StoredPng a, b;
    ASSERT_EQ(kelvane_test::read_stored_png(dir + "/" + first + ".png", &a), "");
    ASSERT_EQ(kelvane_test::read_stored_png(dir + "/" + second + ".png", &b), "");
    EXPECT_GT(colours(a), 2u) << first << " is not blank";
    EXPECT_GT(colours(b), 2u) << second << " is not blank";
    ASSERT_EQ(a.width, b.width);
    EXPECT_NE(a.rgb, b.rgb) << "the two views differ";
}

TEST(FrameDemo, SettingsAndTheDashboardShootAsTwoPictures) {
    shoot_two_views("frame_demo", {}, "settings", "dashboard");
}

// The netplay pages with the demo's fake client.
TEST(FrameDemo, TheNetplayModeChoiceAndTheBrowserShootAsTwoPictures) {
    shoot_two_views("netplay_demo", {"--fake-netplay"}, "netplay_mode", "netplay");
}

}  // namespace
