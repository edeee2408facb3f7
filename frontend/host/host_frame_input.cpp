/*
 * Polls SDL for the state the host frame needs from outside the emulator. The gamepad and window
 * handles belong to g_players[0] and g_host_present; the code here reads them and opens or closes
 * neither. The Turbo test first converts a raw keyboard state to host keys, then asks the host key
 * map. A keyboard state set by a test replaces both SDL's keys and its modifiers.
 */
#include "frontend/host/host_frame_input.h"

#include <SDL.h>

#include "frontend/host/host_input.h"
#include "frontend/host/host_keymap.h"
#include "frontend/host/host_osd_blit.h"
#include "frontend/host/keybinds.h"
#include "frontend/present/present_cadence.h"

namespace {
// Borrowed, not copied: the test's array must stay alive until null is set again.
const uint8_t* s_test_keys = nullptr;
uint32_t s_test_mods = 0;
}

extern "C" void host_frame_set_keyboard_state_for_test(const uint8_t* state, uint32_t mods) {
    s_test_keys = state;
    s_test_mods = mods;
}

extern "C" uint32_t host_frame_gamepad_buttons(void) {
    auto* pad = static_cast<SDL_GameController*>(g_players[0].gamepad);
    if (!pad) return 0;
    uint32_t held = 0;
    // The bound of 26 keeps the shift inside the word. Button 3 held sets 1 << 3, which is 0x8.
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < 26; ++b)
        if (SDL_GameControllerGetButton(pad, SDL_GameControllerButton(b))) held |= 1u << b;
    return held;
}

extern "C" int host_frame_gamepad_state(void) {
    auto* pad = static_cast<SDL_GameController*>(g_players[0].gamepad);
    if (!pad) return 0;
    return SDL_GameControllerGetAttached(pad) == SDL_TRUE ? 1 : 2;
}

extern "C" int host_frame_window_focused(void) {
    if (!g_host_present.window) return 1;
    return SDL_GetKeyboardFocus() == static_cast<SDL_Window*>(g_host_present.window) ? 1 : 0;
}

extern "C" int host_frame_turbo_key_down(void) {
    uint8_t keys[512];
    psx_keybinds_host_keys(s_test_keys ? s_test_keys : host_keyboard_state(), keys);
    // Modifiers follow the same switch as the keys, so a Shift really held on the keyboard cannot
    // change a test's result.
    const uint32_t mods = s_test_keys ? s_test_mods : uint32_t(SDL_GetModState());
    return host_keymap_down(HOST_KEY_TURBO, keys, mods) ? 1 : 0;
}

extern "C" int host_frame_gamepad_rumble(void* gamepad, uint16_t low, uint16_t high, uint32_t duration_ms) {
    if (!gamepad) return -1;
    return SDL_GameControllerRumble(static_cast<SDL_GameController*>(gamepad), low, high, duration_ms);
}

extern "C" const char* host_frame_last_error(void) { return SDL_GetError(); }

extern "C" void* host_frame_gamepad_joystick(void* gamepad) {
    return gamepad ? SDL_GameControllerGetJoystick(static_cast<SDL_GameController*>(gamepad)) : nullptr;
}
