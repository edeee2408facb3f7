// Window set-up services whose owner, the mod runtime, is not built yet:
// every renderer allowed, no resolution request.
#include "mods/mod_runtime.h"

extern "C" {
int psx_mod_netplay_renderer_allowed(int) { return 1; }
int psx_mod_internal_resolution_request(void) { return 0; }
}
