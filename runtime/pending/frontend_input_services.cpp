// Neighbours of the gamepad layer until they land: no mouse capture to
// release, no mod policy or transform, rewind off, no direct shortcuts.
#include "frontend/host/host_input_services.h"

extern "C" {
uint32_t g_direct_shortcut_allowed = 0;
bool g_rewind_enabled = false;
void psx_local_mouse_reset(void) {}
int psx_mod_controller_presentation_policy(int*, int*) { return 0; }
int mod_pad_transform_initial_type(int) { return -1; }
bool psx_rewind_title_blocked(void) { return false; }
}
