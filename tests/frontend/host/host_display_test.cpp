// The SDL side of display cadence on the dummy video driver: refresh probe,
// usable bounds, window size, tolerant renderer setters and the event drain.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "frontend/host/host_display.h"

namespace {

// Checks the display helpers against SDL's dummy video driver, which the suite selects before it
// starts the video subsystem once for all its cases. The queries are tried with real and with
// missing displays, windows and renderers, since callers may hold none. The last two cases fill
// the shared event queue and drain it: ordinary events are discarded, while a window close ends
// the process.
class HostDisplayTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }
};

TEST_F(HostDisplayTest, TheProbeGivesTheCurrentRateAndAMaximumAtLeastAsHigh) {
    double hz = -1, max_hz = -1;
    // A driver may report no rate at all. The probe then returns 0 and must write 0 to both
    // outputs, replacing the -1 they start with.
    const int found = host_display_probe_refresh(0, &hz, &max_hz);
    if (found) {
        EXPECT_GT(hz, 0.0);
        EXPECT_GE(max_hz, hz);
    } else {
        EXPECT_EQ(hz, 0.0);
        EXPECT_EQ(max_hz, 0.0);
    }
    // Display 99 does not exist, so rates left from the first call must be overwritten with 0.
    EXPECT_EQ(host_display_probe_refresh(99, &hz, &max_hz), 0);
    EXPECT_EQ(hz, 0.0);
    EXPECT_EQ(max_hz, 0.0);
}

TEST_F(HostDisplayTest, WindowQueriesAnswerForARealWindowAndRefuseNone) {
    SDL_Window* w = SDL_CreateWindow("kelvane display test", 0, 0, 800, 600, SDL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    int width = 0, height = 0;
    ASSERT_EQ(host_display_window_size(w, &width, &height), 1);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(host_display_window_display(w), 0);
    EXPECT_EQ(host_display_window_size(nullptr, &width, &height), 0);
    // Without a window the answer is display 0, the same as for a window on the first display, so
    // 0 does not signal failure.
    EXPECT_EQ(host_display_window_display(nullptr), 0);
    int uw = 0, uh = 0;
    if (host_display_usable_bounds(&uw, &uh)) {
        EXPECT_GT(uw, 0);
    }
    SDL_DestroyWindow(w);
}

TEST_F(HostDisplayTest, RendererSettersIgnoreAMissingRenderer) {
    host_display_renderer_set_vsync(nullptr, 1);
    host_display_renderer_set_logical_size(nullptr, 640, 480);
    host_display_update_gamepads();
    host_display_pump_events();
    EXPECT_GT(host_display_perf_frequency(), 0u);
    const uint64_t a = host_display_perf_counter();
    EXPECT_GE(host_display_perf_counter(), a);
}

TEST_F(HostDisplayTest, TheDrainEmptiesTheQueueAndKeepsRunningWithoutAClose) {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    for (int i = 0; i < 5; ++i) SDL_PushEvent(&e);
    EXPECT_TRUE(drain_host_events());
    SDL_PumpEvents();
    // With a null array, SDL_PEEKEVENT just counts the matching events and leaves them queued.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
}

TEST_F(HostDisplayTest, AWindowCloseEndsTheProcessWithStatusZero) {
    // The threadsafe style starts the test program afresh for the child, rather than going on in a
    // forked copy of a process where SDL may have threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Had the drain returned, the child would end with status 5. Status 0 therefore shows that the
    // drain itself ended the process.
    EXPECT_EXIT(
        {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            SDL_PushEvent(&e);
            drain_host_events();
            std::_Exit(5);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
