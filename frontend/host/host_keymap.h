// Host hot keys: eleven actions with up to four keyboard chords each, read
// from the "KeyMap" section of config.ini, with defaults for the rest.
#pragma once
#include <cstddef>
#include <cstdint>

// The actions and their labels, which the machine's overlays show.
#include "runtime/host/host_key_labels.h"

extern "C" {

void host_keymap_load(const char* path);
// `key` and `scancode` are SDL's; `mods` SDL's modifier bits.
bool host_keymap_match_event(int action, int32_t key, int32_t scancode, uint32_t mods);
bool host_keymap_match(int action, int32_t key, uint32_t mods);
bool host_keymap_down(int action, const uint8_t* keyboard_state, uint32_t mods);
}
