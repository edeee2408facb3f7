// What the in-game menu host asks of the mod runtime's launcher side, not
// built yet: no launcher provider.
#include "frontend/menu_host.h"
#include "frontend/pause_loops.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_vblank.h"

extern "C" {
const void* mod_runtime_launcher_provider(void) { return nullptr; }
}
