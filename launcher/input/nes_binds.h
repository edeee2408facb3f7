// The NES front end's keybinds.ini: "[player1]".."[player4]" of eight SDL key
// names, the Zapper switches in "[zapper]" and twelve camera keys in
// "[camera]". Changes go key by key through launcher_ini_kv_write, so the
// front end's gamepad sections and comments stay. `path` null or empty:
// "keybinds.ini".
#pragma once
#include <cstdint>

extern "C" {

enum { VEZ_NES_PLAYERS = 4, VEZ_NES_BUTTONS = 8, VEZ_NES_CAMERA_KEYS = 12 };

extern const char* const kNesButtonName[VEZ_NES_BUTTONS];
extern const char* const kNesCameraKeyName[VEZ_NES_CAMERA_KEYS];

void vez_nes_binds_init(const char* path);
int32_t vez_nes_binds_get(const char* path, int player, int button);
void vez_nes_binds_set(const char* path, int player, int button, int32_t key);
void vez_nes_binds_reset(const char* path, int player);
void vez_nes_zapper_get(const char* path, int32_t* mouse_out, int32_t* crosshair_out);
// Does not load the file first.
void vez_nes_zapper_set(const char* path, int32_t mouse, int32_t crosshair);
int32_t vez_nes_camera_bind_get(const char* path, int index);
void vez_nes_camera_bind_set(const char* path, int index, int32_t key);
void vez_nes_camera_bind_reset(const char* path);

// Tests: unloaded again.
void vez_nes_binds_reset_for_test(void);
}
