// The netplay pages in a real window: the demo driver with its fake client
// shoots the mode choice and the lobby browser under a private X server.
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

// The netplay pages are drawn by the real demo program under a private X server, and its
// screenshots are read back and compared. The helper packs each pixel into one integer and counts
// distinct colours, stopping at eight because the test only needs to know that there are more than
// two.
size_t colours(const kelvane_test::StoredPng& png) {
    std::vector<uint32_t> seen;
    for (size_t i = 0; i + 2 < png.rgb.size() && seen.size() < 8; i += 3) {
        const uint32_t c = uint32_t(png.rgb[i]) << 16 | uint32_t(png.rgb[i + 1]) << 8 | png.rgb[i + 2];
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
    }
    return seen.size();
}

TEST(NetplayDemo, TheModeChoiceAndTheBrowserShootAsTwoPictures) {
    kelvane_test::PrivateXServer x;
    // Without Xvfb the test is skipped, unless `KELVANE_GL_REQUIRED` starts with 1, which turns
    // the skip into a failure.
    if (!x.start()) {
        const char* req = std::getenv("KELVANE_GL_REQUIRED");
        if (req && req[0] == '1') GTEST_FAIL() << "Xvfb did not start";
        GTEST_SKIP() << "Xvfb did not start";
    }
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/netplay_demo";
    // Pictures left by an earlier run would otherwise pass for new ones.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::vector<std::string> env = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + x.display(),
                                          "LSAN_OPTIONS=detect_leaks=0", "QVL_TEST_HIDDEN=1",
                                          "QVL_SCRIPT=view:netplay_mode; wait:2; shot:" + dir +
                                              "/a.png; view:netplay; wait:2; shot:" + dir + "/b.png; quit"};
    const kelvane_test::ToolRun r = kelvane_test::run_tool_in("launcher-demo", {"--fake-netplay"}, dir, env,
                                                              {"QVL_", "PSX_"});
    ASSERT_EQ(r.exit_code, 2) << r.err;
    kelvane_test::StoredPng a, b;
    ASSERT_EQ(kelvane_test::read_stored_png(dir + "/a.png", &a), "");
    ASSERT_EQ(kelvane_test::read_stored_png(dir + "/b.png", &b), "");
    EXPECT_GT(colours(a), 2u) << "not blank";
    EXPECT_GT(colours(b), 2u) << "not blank";
    // With equal widths, differing pixel data points to the content and not to a different picture
    // width.
    ASSERT_EQ(a.width, b.width);
    EXPECT_NE(a.rgb, b.rgb) << "the two views differ";
}

}  // namespace
