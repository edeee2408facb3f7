// The launcher's store of the PlayStation keyboard binds: five players, 24
// pad inputs, a primary and an alternate key each, mirrored to keybinds.ini
// (the file the game's runtime reads too). Codes: 0 none, SDL scancodes,
// 513..517 mouse buttons 1..5. Every call names the file (null or empty:
// "keybinds.ini") and loads it first when the store is not loaded yet.
#pragma once
#include <cstdint>

extern "C" {

enum { VEZ_PSX_KB_PLAYERS = 5, VEZ_PSX_KB_INPUTS = 24 };

// Input names in index order, and the default primaries.
extern const char* const kPsxKbKeyName[VEZ_PSX_KB_INPUTS];
extern const int32_t kPsxDefaults[VEZ_PSX_KB_INPUTS];

void vez_psx_binds_init(const char* path);
int32_t vez_psx_binds_get(const char* path, int player, int input);
int32_t vez_psx_binds_get_slot(const char* path, int player, int input, int slot);
void vez_psx_binds_set(const char* path, int player, int input, int32_t key);
void vez_psx_binds_set_slot(const char* path, int player, int input, int slot, int32_t key);
void vez_psx_binds_save(const char* path);
void vez_psx_binds_reset(const char* path, int player);

// Why the binds shown are not the file's or are not saved (the file cannot be
// read or written, or was set aside as .bak); "" when they are or the store
// has not loaded that file.
const char* vez_psx_binds_notice(const char* path);

// Tests: back to unloaded, defaults in memory.
void vez_psx_binds_reset_for_test(void);
}
