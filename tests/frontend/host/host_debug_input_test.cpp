// Input injected by the debug server arrives as ordinary SDL2 events carrying
// the main window and player 1's gamepad, so host input checks it as it
// checks real input.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "frontend/frontend_services.h"
#include "frontend/host/host_input.h"
#include "frontend/host/host_osd_blit.h"
#include "frontend/present/present_cadence.h"

namespace {

// Pushes mouse, key and gamepad input through the debug entry points and checks the SDL events
// that come out of the queue. SetUp opens a hidden window on the dummy video driver, hands it to
// the input code and empties the queue, so a case sees just the events it caused. Each case pushes
// first and then calls queued() once, because reading removes the events. Window, queue and player
// table are shared with the input code, so changes to them are undone after use.
class HostDebugInput : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) << SDL_GetError();
        window = SDL_CreateWindow("debug input", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
        ASSERT_NE(nullptr, window) << SDL_GetError();
        host_debug_input_set_window(window);
        // Pumping brings the events raised by opening the window into the queue, so the flush
        // below can drop them. Left there, they would upset the exact event counts in the cases.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        host_debug_input_set_window(nullptr);
        // gtest runs TearDown even when an assertion in SetUp failed, so the window may still be
        // null here.
        if (window) SDL_DestroyWindow(window);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    std::vector<SDL_Event> queued() {
        std::vector<SDL_Event> out(16);
        // SDL_GETEVENT takes the events off the queue, at most 16 at a time. An error returns -1,
        // which the resize below turns into an empty list.
        const int n = SDL_PeepEvents(out.data(), int(out.size()), SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        out.resize(size_t(n > 0 ? n : 0));
        return out;
    }
    SDL_Window* window = nullptr;
};

}  // namespace

TEST_F(HostDebugInput, MouseClickIsMotionPressAndRelease) {
    // A wheel amount of 0 asks for a click, which gives three events; the next case passes -2 and
    // gets a wheel event in place of the press and release.
    ASSERT_EQ(1, psx_debug_push_host_mouse(40, 30, 0));
    const auto ev = queued();
    ASSERT_EQ(3u, ev.size());
    const Uint32 wid = SDL_GetWindowID(window);
    EXPECT_EQ(SDL_MOUSEMOTION, ev[0].type);
    EXPECT_EQ(wid, ev[0].motion.windowID);
    EXPECT_EQ(40, ev[0].motion.x);
    EXPECT_EQ(30, ev[0].motion.y);
    // SDL gives mouse events made from touches this special id, so injected input must not carry
    // it.
    EXPECT_NE(SDL_TOUCH_MOUSEID, ev[0].motion.which);
    for (int i : {1, 2}) {
        EXPECT_EQ(i == 1 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, ev[size_t(i)].type);
        EXPECT_EQ(wid, ev[size_t(i)].button.windowID);
        EXPECT_EQ(SDL_BUTTON_LEFT, ev[size_t(i)].button.button);
        EXPECT_EQ(1, ev[size_t(i)].button.clicks);
        EXPECT_EQ(40, ev[size_t(i)].button.x);
        EXPECT_NE(SDL_TOUCH_MOUSEID, ev[size_t(i)].button.which);
    }
}

TEST_F(HostDebugInput, MouseWheelIsMotionThenWheel) {
    ASSERT_EQ(1, psx_debug_push_host_mouse(5, 6, -2));
    const auto ev = queued();
    ASSERT_EQ(2u, ev.size());
    EXPECT_EQ(SDL_MOUSEMOTION, ev[0].type);
    EXPECT_EQ(SDL_MOUSEWHEEL, ev[1].type);
    EXPECT_EQ(-2, ev[1].wheel.y);
    EXPECT_EQ(SDL_GetWindowID(window), ev[1].wheel.windowID);
}

TEST_F(HostDebugInput, KeysCarryScancodeKeyAndWindow) {
    ASSERT_EQ(1, psx_debug_push_host_key("Return", 1));
    ASSERT_EQ(1, psx_debug_push_host_key("Left Alt", 0));
    // An unknown name and a null name both return 0 and queue nothing, so four calls leave two
    // events.
    EXPECT_EQ(0, psx_debug_push_host_key("No Such Key", 1));
    EXPECT_EQ(0, psx_debug_push_host_key(nullptr, 1));
    const auto ev = queued();
    ASSERT_EQ(2u, ev.size());
    EXPECT_EQ(SDL_KEYDOWN, ev[0].type);
    EXPECT_EQ(SDL_SCANCODE_RETURN, ev[0].key.keysym.scancode);
    EXPECT_EQ(SDLK_RETURN, ev[0].key.keysym.sym);
    EXPECT_EQ(SDL_PRESSED, ev[0].key.state);
    EXPECT_EQ(SDL_GetWindowID(window), ev[0].key.windowID);
    EXPECT_EQ(SDL_KEYUP, ev[1].type);
    EXPECT_EQ(SDL_SCANCODE_LALT, ev[1].key.keysym.scancode);
    EXPECT_EQ(SDL_RELEASED, ev[1].key.state);
}

TEST_F(HostDebugInput, GamepadButtonsGoToPlayerOnesInstance) {
    // Any id that differs from the idle -1 will do; it must come back in the event's which field.
    g_players[0].instance_id = 7;
    ASSERT_EQ(1, psx_debug_push_host_button("a", 1));
    ASSERT_EQ(1, psx_debug_push_host_button("start", 0));
    EXPECT_EQ(0, psx_debug_push_host_button("bogus", 1));
    const auto ev = queued();
    ASSERT_EQ(2u, ev.size());
    EXPECT_EQ(SDL_CONTROLLERBUTTONDOWN, ev[0].type);
    EXPECT_EQ(7, ev[0].cbutton.which);
    EXPECT_EQ(SDL_CONTROLLER_BUTTON_A, ev[0].cbutton.button);
    EXPECT_EQ(SDL_CONTROLLERBUTTONUP, ev[1].type);
    EXPECT_EQ(SDL_CONTROLLER_BUTTON_START, ev[1].cbutton.button);
    // g_players outlives the fixture, so the idle value is put back by hand.
    g_players[0].instance_id = -1;
}

TEST_F(HostDebugInput, WithoutAWindowEventsCarryWindowZero) {
    host_debug_input_set_window(nullptr);
    ASSERT_EQ(1, psx_debug_push_host_key("Escape", 1));
    const auto ev = queued();
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ(0u, ev[0].key.windowID);
}

// Start-up opens the host's main window; the debug server's events carry it
// without being told.
TEST_F(HostDebugInput, WithoutItsOwnWindowEventsCarryTheMainWindow) {
    host_debug_input_set_window(nullptr);
    // The window is lent just for the push. The events keep its numeric id, so the global can be
    // cleared before they are checked.
    g_host_present.window = window;
    ASSERT_EQ(1, psx_debug_push_host_mouse(1, 2, 3));
    g_host_present.window = nullptr;
    const auto ev = queued();
    ASSERT_EQ(2u, ev.size());
    EXPECT_EQ(SDL_GetWindowID(window), ev[0].motion.windowID);
    EXPECT_EQ(SDL_GetWindowID(window), ev[1].wheel.windowID);
}
