// The keyboard store of consoles without one of their own: two players,
// sixteen buttons (the SNES pad plus l2, r2, l3, r3), one SDL scancode each,
// kept in keybinds.ini.
#pragma once
#include <cstdint>

extern "C" {

struct KeybindsPlayer {
    int32_t keys[16];  // 0: unbound
};

// `path` names any file in the folder that holds keybinds.ini (null or empty:
// the current folder). 0 when the file can be neither read nor created.
int tesselui_keybinds_init(const char* path);
KeybindsPlayer* tesselui_keybinds_get(void);
int tesselui_keybinds_button_count(void);
const char* tesselui_keybinds_button_name(int index);
// Player 2 selects the second record, any other value the first.
int32_t tesselui_keybinds_get_button(int player, int index);
void tesselui_keybinds_set_button(int player, int index, int32_t key);
void tesselui_keybinds_reset_player(int player);
// 1 when written.
int tesselui_keybinds_save(void);
// SNES-order button word from SDL's keyboard state (512 entries).
uint16_t tesselui_keybinds_read_player(const uint8_t* keyboard_state, int player);
// The file the store uses; empty before init or save.
const char* tesselui_keybinds_path(void);

// SDL's scancode names with the short alias list ("enter", "lshift", "esc",
// ...); 0 for an empty or unknown name. Shared with the NES store.
int32_t tesselui_keybinds_name_to_code(const char* name);
// SDL's name, "None" for 0 or a code SDL cannot name.
const char* tesselui_keybinds_code_name(int32_t code);

// Tests: defaults, no path.
void tesselui_keybinds_reset_for_test(void);
}
