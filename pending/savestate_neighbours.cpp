// Services the save states rely on whose owners are not built yet: no mod rules (save states allowed, no
// mod digest).
#include "runtime/state/savestate.h"
#include "runtime/state/selfcheck.h"

extern "C" int psx_mod_netplay_savestates_supported(void) { return 1; }
extern "C" int psx_mod_netplay_has_state_digest(void) { return 0; }
extern "C" uint32_t psx_mod_netplay_state_digest(void) { return 0; }
