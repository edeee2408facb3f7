// Gamepad button names as the title's configuration writes them.
#pragma once

extern "C" {
// The gamepad button number (0..25) of `name`, or -1. The names of SDL2 and
// of its successor are both accepted ("a" and "south" name button 0). SDL2
// reports no button above 20, so a name of 21..25 is accepted, said once, and
// never fires.
int host_gamepad_button_from_string(const char* name);
// Test only: say the "never fires" line again.
void host_button_names_reset_for_test(void);
}
