// What the in-game menu host and the pause loops ask of the mod runtime, not
// built yet: it takes no option changes.
#include "frontend/menu_host.h"
#include "frontend/pause_loops.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_vblank.h"

extern "C" {
int psx_mod_option_live_host_only(const char*, const char*) { return 0; }
int psx_mod_option_live_capable(const char*, const char*) { return 0; }
int psx_mod_feature_set_option(const char*, const char*, const char*, const char*) { return 0; }
int psx_mod_set_option_live(const char*, const char*, const char*, const char*) { return 0; }
int psx_mod_feature_enable(const char*, const char*, int) { return 0; }
int psx_mod_save_selection(void) { return 0; }
const void* mod_runtime_launcher_provider(void) { return nullptr; }
}
