// Host hot keys: eleven actions with up to four keyboard chords each, read
// from the "KeyMap" section of config.ini, with defaults for the rest.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

enum HostKeymapAction {
    HOST_KEY_FULLSCREEN = 0,
    HOST_KEY_TURBO,
    HOST_KEY_VOLUME_UP,
    HOST_KEY_VOLUME_DOWN,
    HOST_KEY_DISPLAY_PERF,
    HOST_KEY_REWIND,
    HOST_KEY_SAVE_STATE_MENU,
    HOST_KEY_SCANLINES,
    HOST_KEY_TURBO_TOGGLE,
    HOST_KEY_CAPTURE_MARK,
    HOST_KEY_OPEN_LAUNCHER,
    HOST_KEY_ACTIONS
};

void host_keymap_load(const char* path);
// `key` and `scancode` are SDL's; `mods` SDL's modifier bits.
bool host_keymap_match_event(int action, int32_t key, int32_t scancode, uint32_t mods);
bool host_keymap_match(int action, int32_t key, uint32_t mods);
bool host_keymap_down(int action, const uint8_t* keyboard_state, uint32_t mods);
const char* host_keymap_label(int action, char* buffer, size_t size);
}
