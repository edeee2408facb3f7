// Window sizes on the desktop, and the window itself on a private X server:
// each window case runs in a child process, so Mesa's per-context leftovers
// never reach the parent's leak check.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_automation.h"
#include "launcher/platform/launcher_platform.h"
#include "runtime/host/env.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/x_child.h"

namespace {

// Checks how the launcher picks its window size, first as plain arithmetic and then on real
// windows. The LauncherFit tests call the size functions directly with made-up desktops. The
// LauncherWindow tests open a platform inside a child process and return a text: "ok", one
// starting with "skip:" when no window could be opened, or a description of what differed. The
// last one also runs a script through a small frame loop and reads back the picture it saved.
struct InitialCase {
    int req_w, req_h, area_w, area_h, want_w, want_h;
};

// The 64-pixel margin, the 820 x 600 floor and the cap at the area.
const InitialCase k_initial[] = {
    {1920, 1080, 1280, 720, 1166, 656},  // s = 656/1080
    {1280, 720, 1920, 1080, 1280, 720},  // fits
    {1920, 1080, 64, 720, 1920, 1080},   // area under 65 px
    {1920, 1080, 1280, 64, 1920, 1080},
    {1920, 1080, 0, 0, 1920, 1080},      // area not known
    {3000, 1000, 1000, 1000, 936, 600},  // 936 x 312 raised to the floor
    {1000, 3000, 1000, 1000, 820, 936},  // 312 x 936 likewise
    {3000, 3000, 800, 600, 536, 536},    // too small a desktop for the floor
};

// The request is scaled down evenly to fit the area less 64 pixels a side. For 1920 x 1080 on 1280
// x 720 the room is 1216 x 656; the height ratio 656/1080 is the smaller, so the width becomes
// 1920 x 0.607 = 1166. An area of 64 or less leaves no room, and the request comes back unchanged.
TEST(LauncherFit, InitialSizeFollowsTheUsableArea) {
    for (const InitialCase& c : k_initial) {
        const LauncherSize s = launcher_platform_initial_size(c.req_w, c.req_h, c.area_w, c.area_h);
        EXPECT_EQ(s.w, c.want_w) << c.req_w << "x" << c.req_h << " on " << c.area_w << "x" << c.area_h;
        EXPECT_EQ(s.h, c.want_h) << c.req_w << "x" << c.req_h << " on " << c.area_w << "x" << c.area_h;
    }
}

TEST(LauncherFit, TheFitStepCapsAndMaximisesOnlyWhenTheTargetDoesNotFit) {
    // Starts at -1, so the first check fails if the call never writes the flag.
    int maximise = -1;
    // Without borders only the margin of 32 comes off: 1280 - 32 = 1248 and 720 - 32 = 688.
    LauncherSize s = launcher_platform_fit_size({1920, 1080}, {1280, 720}, 32, 0, 0, 0, 0, &maximise);
    EXPECT_EQ(s.w, 1248);
    EXPECT_EQ(s.h, 688);
    EXPECT_EQ(maximise, 1);
    // The borders come off as well: 1280 - 32 - 2 - 2 = 1244 across and 720 - 32 - 30 - 4 = 654
    // down.
    s = launcher_platform_fit_size({1920, 1080}, {1280, 720}, 32, 30, 2, 4, 2, &maximise);
    EXPECT_EQ(s.w, 1244);
    EXPECT_EQ(s.h, 654);
    // The target is inside 1248 x 688, so it is kept and maximising is not asked for.
    s = launcher_platform_fit_size({1000, 600}, {1280, 720}, 32, 0, 0, 0, 0, &maximise);
    EXPECT_EQ(s.w, 1000);
    EXPECT_EQ(s.h, 600);
    EXPECT_EQ(maximise, 0);
    // No room left after the borders: the target stays.
    s = launcher_platform_fit_size({1920, 1080}, {20, 20}, 32, 0, 0, 0, 0, &maximise);
    EXPECT_EQ(s.w, 1920);
    EXPECT_EQ(maximise, 0);
}

using kelvane_test::expect_x_child_ok;
using kelvane_test::in_x_child;

// Puts SDL's own window size beside the platform's fields in one string, so a single comparison
// covers them all and a mismatch prints every value.
std::string sizes(const LauncherPlatform& p) {
    int w = 0, h = 0;
    SDL_GetWindowSize(p.window, &w, &h);
    char text[160];
    std::snprintf(text, sizeof text, "window %dx%d logical %dx%d pixel %dx%d scale %.2f ratio %.2f", w, h,
                  p.logical_w, p.logical_h, p.pixel_w, p.pixel_h, p.display_scale, p.pixel_ratio);
    return text;
}

TEST(LauncherWindow, AForcedSmallDesktopFitsTheRequestAndMaximises) {
    expect_x_child_ok(in_x_child([] {
        // Set inside the child, the variable ends with that process and needs no clearing. The
        // expected 1248 x 688 is the same sum as in the fit test without borders.
        setenv("QVL_FORCE_USABLE_BOUNDS", "1280x720", 1);
        LauncherPlatform p;
        if (!launcher_platform_open(&p, "fit", 1920, 1080)) return std::string("skip: ") + SDL_GetError();
        // Without a window manager there are no borders.
        const std::string got = sizes(p);
        launcher_platform_close(&p);
        return got == "window 1248x688 logical 1248x688 pixel 1248x688 scale 1.00 ratio 1.00" ? std::string("ok")
                                                                                              : got;
    }));
}

struct ScaleCase {
    const char* value;
    const char* want;
};

TEST(LauncherWindow, ForcedScaleAboveOneAndUpToFourDividesTheLogicalSize) {
    // 5 is above the limit of four and 1 is not above one, so both leave the scale at 1.00. Only 2
    // takes effect, doubling the window while the logical size stays as requested.
    const ScaleCase cases[] = {
        {"5", "window 400x300 logical 400x300 pixel 400x300 scale 1.00 ratio 1.00"},
        {"1", "window 400x300 logical 400x300 pixel 400x300 scale 1.00 ratio 1.00"},
        // The fit step asks for the request in pixels: 800 x 600, shown as 400 x 300.
        {"2", "window 800x600 logical 400x300 pixel 800x600 scale 2.00 ratio 2.00"},
    };
    for (const ScaleCase& c : cases) {
        expect_x_child_ok(in_x_child([&] {
            setenv("QVL_FORCE_SCALE", c.value, 1);
            LauncherPlatform p;
            if (!launcher_platform_open(&p, nullptr, 400, 300)) return std::string("skip: ") + SDL_GetError();
            const std::string got = sizes(p);
            // The title string belongs to the window, so it is compared before the platform is
            // closed.
            const char* title = SDL_GetWindowTitle(p.window);
            const bool titled = std::string(title ? title : "") == "Launcher";
            launcher_platform_close(&p);
            if (!titled) return std::string("title not Launcher");
            return got == c.want ? std::string("ok") : std::string(c.value) + ": " + got;
        }));
    }
}

}  // namespace

namespace {

// The window loop in small: draw, step the script, present.
TEST(LauncherWindow, AScriptedRunSwitchesViewWaitsAndWritesAShotAtTheDrawableSize) {
    const kelvane_test::ScratchDir scratch("kv_shot_");
    ASSERT_TRUE(scratch.ok());
    const std::string folder = scratch.path();
    const std::string shot = std::string(folder) + "/out.png";
    expect_x_child_ok(in_x_child([&] {
        setenv("QVL_SCRIPT", ("view:settings; wait:2; size:360x240; shot:" + shot + "; quit").c_str(), 1);
        setenv("QVL_TEST_HIDDEN", "1", 1);
        LauncherPlatform p;
        if (!launcher_platform_open(&p, "script", 320, 200)) return std::string("skip: ") + SDL_GetError();
        const bool hidden = (SDL_GetWindowFlags(p.window) & SDL_WINDOW_HIDDEN) != 0;
        // The script is read here, so QVL_SCRIPT has to be set before this call; QVL_TEST_HIDDEN
        // likewise had to be set before the window was opened.
        launcher_debug_init();
        VivovaLauncherCGameInfo g{};
        g.title = "Test Game";
        g.system_name = "PLAYSTATION";
        g.player_count = 2;
        auto model = std::make_unique<LauncherModel>();
        launcher_model_init(model.get(), nullptr, &g, nullptr);
        // GL functions are looked up only after the platform is open, since SDL needs a current
        // context for that.
        const auto clear_color = reinterpret_cast<void (*)(float, float, float, float)>(
            SDL_GL_GetProcAddress("glClearColor"));
        const auto clear = reinterpret_cast<void (*)(unsigned)>(SDL_GL_GetProcAddress("glClear"));
        int frames = 0, views_after_first = -1;
        // The limit of 20 ends the loop if the script never quits; the expected run takes seven
        // passes.
        while (model->exit_action == 0 && frames < 20) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
            }
            clear_color(1.0f, 0.0f, 0.0f, 1.0f);
            clear(0x4000);
            // The step comes after the clear and before the present, so a shot is taken while this
            // frame's red is still the drawn content. After a buffer swap that content would no
            // longer be defined.
            launcher_debug_step(&p, model.get());
            if (frames == 0) views_after_first = model->view;
            launcher_platform_present(&p);
            ++frames;
        }
        std::string result = "ok";
        int w = 0, h = 0;
        uint8_t* png = launcher_image_load_rgba(shot.c_str(), &w, &h);
        // The first check that fails names the result. The order also protects the reads: the
        // pixels are looked at only once the image has loaded and its size is right.
        if (!hidden) result = "window not hidden";
        else if (views_after_first != 1) result = "view " + std::to_string(views_after_first);
        // view, wait, the two frames it skips, size, shot, quit.
        else if (frames != 7 || model->exit_action != 2) result = "frames " + std::to_string(frames);
        else if (!png) result = "no PNG";
        else if (w != p.pixel_w || h != p.pixel_h || w != 360 || h != 240) result = "PNG " + std::to_string(w) + "x" + std::to_string(h);
        else if (png[0] != 255 || png[1] != 0 || png[2] != 0 || png[3] != 255) result = "PNG not the red frame";
        // png is null when the shot did not load, which launcher_image_free accepts.
        launcher_image_free(png);
        launcher_platform_close(&p);
        return result;
    }));
}

}  // namespace
