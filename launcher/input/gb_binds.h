// The Game Boy front end's runtime_prefs.ini: "keyboard.NAME.SLOT" entries
// ("key:N" or "none") for 8 buttons x 2 slots, among the front end's other
// preferences. A key is bound to at most one slot. `path` null: memory only
// (init then holds the defaults).
#pragma once
#include <cstdint>

extern "C" {

enum { VEZ_GB_BUTTONS = 8, VEZ_GB_SLOTS = 2 };

extern const char* const kGbButtonName[VEZ_GB_BUTTONS];

void vez_gb_binds_init(const char* path);
int32_t vez_gb_binds_get_slot(const char* path, int button, int slot);
int32_t vez_gb_binds_get(const char* path, int button);
void vez_gb_binds_set_slot(const char* path, int button, int slot, int32_t key);
void vez_gb_binds_set(const char* path, int button, int32_t key);
void vez_gb_binds_reset(const char* path);

// Tests: unloaded again.
void vez_gb_binds_reset_for_test(void);
}
