// The Controller view's binding operations: each console's own stores
// (launcher/input/), chosen by the profile's console id, with ready-made
// labels in the model, and the launcher hot keys of config.ini's "KeyMap".
// Players are 1-based.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_pad_info.h"

extern "C" {

// Both paths are kept as given (not copied). Null or empty: "config.ini" and
// the console's own file.
void launcher_binds_load(LauncherModel* m, const char* config_path, const char* keybinds_path);
void launcher_binds_refresh(LauncherModel* m);
// For a PlayStation model: why the keyboard binds shown are not saved or not
// the file's (keybinds.ini unreadable, unwritable, set aside); "" otherwise.
const char* launcher_binds_keyboard_notice(const LauncherModel* m);
void launcher_binds_set_button(LauncherModel* m, int player, int button, int32_t code);
void launcher_binds_set_button_slot(LauncherModel* m, int player, int button, int slot, int32_t code);
void launcher_binds_set_field(LauncherModel* m, int player, int input, int slot, int32_t kind, int32_t value);
// kind 0 none, 1 button, 2 axis (direction < 0: the minus half).
void launcher_binds_set_pad_button(LauncherModel* m, int player, int button, int kind, int control, int direction);
void launcher_binds_reset_player(LauncherModel* m, int player);
// `mods`: SDL's KMOD bits.
void launcher_binds_set_hotkey(LauncherModel* m, int hotkey, int32_t key, uint32_t mods);
void launcher_binds_set_zapper(int mouse, int crosshair);
void launcher_binds_set_camera(LauncherModel* m, int action, int32_t code);
void launcher_binds_reset_camera(LauncherModel* m);
void launcher_binds_refresh_camera(LauncherModel* m);

// SNES pads (players 1 and 2): the active lists of config.ini's
// "GamepadMap" and the saved "Controller.<guid>" profiles.
int launcher_binds_snes_profile_exists(LauncherModel* m, int player);
void launcher_binds_hydrate_snes_pad_names(LauncherModel* m, const LauncherPadInfo* pads, int count);
void launcher_binds_apply_snes_pad_profile(LauncherModel* m, int player);
void launcher_binds_save_snes_gamepad(LauncherModel* m, int player);
void launcher_binds_rename_snes_gamepad(LauncherModel* m, int player, const char* name);
void launcher_binds_delete_snes_gamepad(LauncherModel* m, int player);
// Players 0-based; lists of 12 tokens of 48 bytes.
void snes_gamepad_read_config_order(int player, char out[12][48]);
void snes_gamepad_read_controls(int player, char out[12][48]);
void snes_gamepad_write_config_order(int player, const char list[12][48]);
void snes_gamepad_reset_player(int player);
void snes_gamepad_label(const char* token, char out[32]);

// PSX and N64 pads: the controller profiles of the console's input.ini.
// `pads` may be null when `count` is 0.
void launcher_binds_sync_psx_pad_sources(LauncherModel* m, const LauncherPadInfo* pads, int count);
void launcher_binds_hydrate_psx_pad_names(LauncherModel* m);
void launcher_binds_apply_psx_pad_profile(LauncherModel* m, int player);  // 0-based, clamped
void launcher_binds_save_psx_gamepad(LauncherModel* m, int player);
void launcher_binds_save_psx_keyboard(LauncherModel* m, int player);
void launcher_binds_rename_psx_gamepad(LauncherModel* m, int player, const char* name);
void launcher_binds_delete_psx_gamepad(LauncherModel* m, int player);
void launcher_binds_prepare_psx_launch(LauncherModel* m, const LauncherPadInfo* pads, int count);
int launcher_binds_psx_known_count(void);
int launcher_binds_psx_known_at(int position, char* guid, size_t guid_size, char* name, size_t name_size);
int launcher_binds_psx_name_is_custom(const char* guid);
void launcher_binds_save_n64_gamepad(LauncherModel* m, int player);
void launcher_binds_rename_n64_gamepad(LauncherModel* m, int player, const char* name);
void launcher_binds_delete_n64_gamepad(LauncherModel* m, int player);
// "Controller", "Controller " + a short GUID, or "Controller …" + its last
// eight characters.
void launcher_pad_fallback_name(const char* guid, char out[64]);

// "(unbound)", "Mouse1".."Mouse5" or SDL's scancode name.
void launcher_scancode_label(int32_t code, char out[32]);
}
