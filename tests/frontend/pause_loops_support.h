// A scripted host for the pause and menu loops: SDL's real event queue (on the
// dummy video driver), a fake clock whose sleeps run a script, a scripted pad
// and recorders for presents, audio, toasts and the exit path.
#pragma once
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "frontend/disc_tray.h"
#include "frontend/host/host_hooks.h"
#include "frontend/host/host_keymap.h"
#include "frontend/pause_loops.h"

namespace pause_test {

struct FakeHost {
    uint64_t now = 1000;
    int sleeps = 0;
    int max_sleeps = 2000;
    std::vector<uint32_t> sleep_lengths;
    std::vector<uint64_t> presents;
    uint32_t buttons = 0;
    int32_t left_x = 0;
    std::set<int32_t> keys;
    bool bound_key = false, gamepad_button = false;
    uint16_t word = 0xFFFF;
    std::vector<int> audio;
    std::vector<std::string> toasts;
    std::vector<std::string> calls;  // shutdown, save_options, relaunch, exit N
    int fullscreen = 0;
    int fullscreen_result = 0;
    std::function<void(FakeHost&)> on_sleep;
};

FakeHost& fake();
// Installs the fake host over SDL's event queue.
void install_fake_host();

inline void push_key(SDL_Keycode key, bool down = true, bool repeat = false, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

inline void push_quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// SDL on the dummy driver, an empty queue, the default hot keys and the fake host.
class PauseLoopTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;
};

// Writes two discs and mounts the first, so the fallback game menu exists.
void mount_two_discs();

}  // namespace pause_test
