// Keyboard and mouse bindings of the PlayStation pad inputs, five player
// slots with a primary and an alternate code each, kept in keybinds.ini.
// Codes: 0 none, 1..511 SDL scancodes, 513..517 mouse buttons 1..5.
#pragma once
#include <cstdint>

#include "launcher/platform/host_calls.h"  // psx_keybinds_name_to_code, psx_keybinds_code_name

extern "C" {

enum { PSX_KEYBIND_PLAYERS = 5, PSX_KEYBIND_INPUTS = 24, PSX_KEYBIND_CODES = 518 };

void psx_keybinds_init(const char* path);
void psx_keybinds_save(void);
const int32_t (*psx_keybinds_get(void))[PSX_KEYBIND_INPUTS];
int psx_keybinds_button_count(void);
const char* psx_keybinds_button_name(int i);
const char* psx_keybinds_button_label(int i);
int32_t psx_keybinds_get_button(int player, int i);
void psx_keybinds_set_button(int player, int i, int32_t code);
int32_t psx_keybinds_get_button_alt(int player, int i);
void psx_keybinds_set_button_alt(int player, int i, int32_t code);
void psx_keybinds_reset_player(int player);
int psx_keybinds_set_session_player(int player, const int32_t* codes);
void psx_keybinds_clear_session_players(void);
void psx_keybinds_suppress_control(int player, int32_t code);
void psx_keybinds_release_control(int player, int32_t code);
bool psx_keybinds_control_suppressed(int player, int32_t code);
// `state` is SDL's keyboard state array (512 entries).
uint32_t psx_keybinds_pad_word(const uint8_t* state, int player);
void psx_keybinds_sticks(const uint8_t* state, int player, uint8_t out[4]);
bool psx_keybinds_dpad_active(const uint8_t* state, int player);
void psx_keybinds_host_keys(const uint8_t* state, uint8_t out[512]);

// The ini path the last init settled on.
const char* psx_keybinds_ini_path(void);
// Test seam: the mouse-button state the held test reads (SDL's by default).
typedef uint32_t (*PsxMouseButtonsFn)(void);
void psx_keybinds_set_mouse_source(PsxMouseButtonsFn fn);
// Every row back to the defaults, no session rows, nothing suppressed.
void psx_keybinds_power_on_reset(void);
}
