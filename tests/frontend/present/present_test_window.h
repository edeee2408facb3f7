// A window on SDL's dummy video driver for the presentation timing tests; it
// becomes the front end's window for the length of a test.
#pragma once
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "frontend/present/present_cadence.h"
#include "render/gl/present/present_sw.h"
#include "runtime/host/env.h"

class PresentWindowTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }

protected:
    void SetUp() override {
        window_ = SDL_CreateWindow("kelvane pacing test", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        g_host_present.window = window_;
        present_cadence_settings_reset_for_test();
    }
    void TearDown() override {
        // Frames presented through the window left a renderer on it.
        present_sw_shutdown();
        g_host_present.window = nullptr;
        SDL_DestroyWindow(window_);
        unsetenv("PSX_HOST_REFRESH_HZ");
        unsetenv("PSX_HOST_REFRESH_MAX_HZ");
        unsetenv("PSX_TRUST_DRIVER_VSYNC");
        unsetenv("PSX_FAST_FORWARD_SPEED");
        env_reset_for_test();
        present_cadence_settings_reset_for_test();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // Fakes the panel's refresh and probes it afresh.
    static void panel(const char* hz) {
        setenv("PSX_HOST_REFRESH_HZ", hz, 1);
        env_reset_for_test();
        refresh_host_display_cadence(1, 1);
    }
    SDL_Window* window_ = nullptr;
};
