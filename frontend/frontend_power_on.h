// The front end's part of the power-on list, and the one call that registers
// every floor above the runtime.
#pragma once

// Registers the floors' resets with the runtime's power-on list: debug, the
// OpenGL renderer, the mod runtime, the presentation code and the host side,
// then the front end's own; and hands the debug commands the front end's host
// record. The program, the tools and the test programs call it at start-up,
// before the first machine_power_on_reset; calling it again changes nothing.
void frontend_power_on_register(void);
