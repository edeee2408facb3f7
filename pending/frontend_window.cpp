// Window set-up services whose owner, the mod runtime's netplay side, is not
// built yet: every renderer allowed.
#include "mods/mod_runtime.h"

extern "C" {
int psx_mod_netplay_renderer_allowed(int) { return 1; }
}
