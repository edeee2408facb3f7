// Software presentation in an X window (Xvfb under scripts/test.sh): the boot
// picture is shown letterboxed and a screenshot of it equals the display
// capture. Under CI (KELVANE_GL_REQUIRED=1) a missing X server fails.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "tests/support/present_window.h"
#include "tests/support/x_child.h"

namespace {

TEST(PresentWindow, BootPictureIsLetterboxedAndTheScreenshotMatchesTheCapture) {
    // In a child of its own: the X and GL drivers' threads left at exit once
    // crashed the leak checker's tracer in this process after the case passed.
    kelvane_test::expect_x_child_ok(kelvane_test::in_x_child([] {
        if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return std::string("skip: no X display: ") + SDL_GetError();
        // 640 x 600: the 640 x 480 picture sits 60 pixels down, black above and below.
        const ::testing::AssertionResult shown =
            kelvane_test::present_boot_picture(640, 600, std::string(KELVANE_TEST_OUT_DIR) + "/present_x11.png");
        return shown ? std::string("ok") : std::string(shown.message());
    }));
}

}  // namespace
