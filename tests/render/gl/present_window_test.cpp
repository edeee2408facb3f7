// Software presentation in an X window (Xvfb under scripts/test.sh): the boot
// picture is shown letterboxed and a screenshot of it equals the display
// capture. Under CI (KELVANE_GL_REQUIRED=1) a missing display fails.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "tests/support/present_window.h"

namespace {

TEST(PresentWindow, BootPictureIsLetterboxedAndTheScreenshotMatchesTheCapture) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const bool required = std::getenv("KELVANE_GL_REQUIRED") && std::getenv("KELVANE_GL_REQUIRED")[0] == '1';
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (required) FAIL() << "no X display under CI: " << SDL_GetError();
        GTEST_SKIP() << "no X display: " << SDL_GetError();
    }
    // 640 x 600: the 640 x 480 picture sits 60 pixels down, black above and below.
    EXPECT_TRUE(kelvane_test::present_boot_picture(640, 600, std::string(KELVANE_TEST_OUT_DIR) + "/present_x11.png"));
}

}  // namespace
