// Neighbours of the pad layers until they land: no mod policy, rewind and
// save states closed, no self-check running, nothing claimed.
#include "frontend/host/host_input_services.h"

extern "C" {
PsxModControllerPolicy g_mod_controller_policy = {nullptr, 1, 0};
uint32_t g_p1_claimed_buttons = 0;
uint32_t g_direct_shortcut_allowed = 0;
bool g_rewind_enabled = false;
bool psx_rewind_title_blocked(void) { return false; }
int psx_rewind_is_open(void) { return 0; }
int psx_savestate_menu_needs_present(void) { return 0; }
bool psx_savestate_input_guard_active(void) { return false; }
bool psx_selfcheck_mash_override(uint16_t*) { return false; }
void psx_selfcheck_note_pad(int, uint16_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
bool psx_selfcheck_input_locked(void) { return false; }
}
extern "C" int psx_selfcheck_resim_active(void) { return 0; }
