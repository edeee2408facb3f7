// Neighbours of the pad layers until they land: no input guard.
#include "frontend/host/host_input_services.h"

extern "C" {
bool psx_savestate_input_guard_active(void) { return false; }
}
