// What the launcher library asks of the program that hosts it besides the
// dialogs (host_dialog.h): the key names of keybinds.ini and the start-up
// timing marks. The program implements them (frontend/host/keybinds.cpp,
// frontend/launcher_boot_timing.cpp); the launcher includes nothing of it.
#pragma once
#include <cstdint>

extern "C" {

// The key-name forms of keybinds.ini, shared with the launcher's store of the
// same file: SDL's scancode names first, then the aliases and Mouse1..Mouse5
// (any case); an unknown name is 0. A code's name is "None" for 0 or a code
// SDL cannot name, "Mouse1".."Mouse5" for 513..517.
int32_t psx_keybinds_name_to_code(const char* name);
const char* psx_keybinds_code_name(int32_t code);

// One start-up timing mark on stderr when PSX_LAUNCHER_BOOT_TIMING is on.
void launcher_boot_timing_mark(const char* name);
}
