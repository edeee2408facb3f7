// The front end's record of host operations for the debug commands.
#pragma once

// Hands the debug server the front end's disc tray, menus, input, video and
// present operations. frontend_power_on_register calls it, so every program
// that registers the floors has the commands; calling it again changes nothing.
void frontend_debug_host_register(void);
