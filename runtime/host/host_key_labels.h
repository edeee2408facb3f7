// Hot-key labels: the machine's overlays name the key that acts on them, as
// the host's key map binds it.
#pragma once
#include <cstddef>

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

// The first chord bound to `action` ("Ctrl+Alt+Shift+BACKSPACE") in `buffer`,
// empty when the action is unbound; a static empty text when there is no buffer.
const char* host_keymap_label(int action, char* buffer, size_t size);
}
