// Neighbours of the pad layers until they land: rewind off, no input guard,
// nothing claimed.
#include "frontend/host/host_input_services.h"

extern "C" {
uint32_t g_p1_claimed_buttons = 0;
bool g_rewind_enabled = false;
bool psx_savestate_input_guard_active(void) { return false; }
}
