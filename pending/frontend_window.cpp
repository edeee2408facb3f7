// Window set-up services whose owner, the mod runtime, is not built yet: no
// resolution request.
#include "mods/mod_runtime.h"

extern "C" {
int psx_mod_internal_resolution_request(void) { return 0; }
}
