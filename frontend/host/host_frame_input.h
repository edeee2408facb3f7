// The SDL side of the host frame's input, rumble and fast-forward steps:
// player 1's gamepad buttons and connection, window focus, the Turbo key,
// gamepad rumble and the SDL error text. Handles stay opaque here.
#pragma once
#include <cstdint>

extern "C" {
// Held buttons of player 1's gamepad, bit i = SDL button i; 0 without one.
// SDL2 knows 21 buttons, so bits 21 to 25 are never set.
uint32_t host_frame_gamepad_buttons(void);
// 0 no gamepad handle, 1 attached, 2 a handle SDL reports detached.
int host_frame_gamepad_state(void);
// 1 when the window has input focus or there is no window.
int host_frame_window_focused(void);
// The host key map's "Turbo" action on the current keyboard state.
int host_frame_turbo_key_down(void);
// A keyboard state (512 entries) and modifiers that replace SDL's for the
// Turbo test; null restores SDL's.
void host_frame_set_keyboard_state_for_test(const uint8_t* state, uint32_t mods);
// SDL_GameControllerRumble; 0 when accepted.
int host_frame_gamepad_rumble(void* gamepad, uint16_t low, uint16_t high, uint32_t duration_ms);
const char* host_frame_last_error(void);
// The joystick behind a gamepad handle (null for none).
void* host_frame_gamepad_joystick(void* gamepad);
}
