// The Dashboard's panels in a real window: the demo driver with its fake mod
// provider shoots them under a private X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/png_stored_reader.h"
#include "tests/support/private_x.h"
#include "tests/support/tool_run.h"

namespace {

TEST(PanelDemo, TheDashboardWithTheFakeModProviderShootsItsPanels) {
    kelvane_test::PrivateXServer x;
    if (!x.start()) {
        const char* req = std::getenv("KELVANE_GL_REQUIRED");
        if (req && req[0] == '1') GTEST_FAIL() << "Xvfb did not start";
        GTEST_SKIP() << "Xvfb did not start";
    }
    const std::string dir = std::string(KELVANE_TEST_OUT_DIR) + "/panel_demo";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::vector<std::string> env = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + x.display(),
                                          "LSAN_OPTIONS=detect_leaks=0", "QVL_TEST_HIDDEN=1",
                                          "QVL_SCRIPT=view:dashboard; wait:3; shot:" + dir + "/dashboard.png; quit"};
    const kelvane_test::ToolRun r = kelvane_test::run_tool_in("launcher-demo", {"--fake-mods"}, dir, env, {"QVL_", "PSX_"});
    ASSERT_EQ(r.exit_code, 2) << r.err;
    kelvane_test::StoredPng png;
    ASSERT_EQ(kelvane_test::read_stored_png(dir + "/dashboard.png", &png), "");
    // Not blank: the cards, their text and the backdrop give many colours.
    std::set<uint32_t> seen;
    for (size_t i = 0; i + 2 < png.rgb.size() && seen.size() < 64; i += 3)
        seen.insert(uint32_t(png.rgb[i]) << 16 | uint32_t(png.rgb[i + 1]) << 8 | png.rgb[i + 2]);
    EXPECT_GE(seen.size(), 16u);
}

}  // namespace
