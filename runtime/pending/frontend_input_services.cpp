// Neighbours of the pad layers until they land: no mod policy, the
// save-state menu needs no present and no input guard.
#include "frontend/host/host_input_services.h"

extern "C" {
PsxModControllerPolicy g_mod_controller_policy = {nullptr, 1, 0};
int psx_savestate_menu_needs_present(void) { return 0; }
bool psx_savestate_input_guard_active(void) { return false; }
}
