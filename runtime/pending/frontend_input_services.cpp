// Neighbours of the pad layers until they land: no mod policy, rewind off,
// no input guard, nothing claimed.
#include "frontend/host/host_input_services.h"

extern "C" {
PsxModControllerPolicy g_mod_controller_policy = {nullptr, 1, 0};
uint32_t g_p1_claimed_buttons = 0;
uint32_t g_direct_shortcut_allowed = 0;
bool g_rewind_enabled = false;
bool psx_savestate_input_guard_active(void) { return false; }
}
