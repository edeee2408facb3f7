// Software presentation in an X window (Xvfb under scripts/test.sh): the boot
// picture is shown letterboxed and a screenshot of it equals the display
// capture. Under CI (KELVANE_GL_REQUIRED=1) a missing X server fails.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "tests/support/present_window.h"
#include "tests/support/x_child.h"

namespace {

// 640 x 600: the 640 x 480 picture sits 60 pixels down, black above and below.
std::string show_boot_picture() {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return std::string("skip: no X display: ") + SDL_GetError();
    const ::testing::AssertionResult shown =
        kelvane_test::present_boot_picture(640, 600, std::string(KELVANE_TEST_OUT_DIR) + "/present_x11.png");
    return shown ? std::string("ok") : std::string(shown.message());
}

TEST(PresentWindow, BootPictureIsLetterboxedAndTheScreenshotMatchesTheCapture) {
    // Alone in its process, the case runs in a child: the X and GL drivers'
    // threads left at exit crashed the leak checker's tracer here after the case
    // passed. When earlier cases already hold SDL's video, a child could not
    // shut the inherited drivers down, so it runs in place.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        kelvane_test::expect_x_child_ok(show_boot_picture());
        return;
    }
    kelvane_test::expect_x_child_ok(kelvane_test::in_x_child(show_boot_picture));
}

}  // namespace
