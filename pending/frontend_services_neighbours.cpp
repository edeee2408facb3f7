// Neighbours of the front-end services whose owners are not built yet: the
// mod runtime (no mods are active), the render passes and the projection
// history. Each answers "nothing here" or "not
// available", never a success it cannot back.
#include <string>

#include "frontend/frontend_services.h"

// No netplay profile: no aspect is allowed.
extern "C" int psx_mod_netplay_set_aspect(int) { return 0; }

// No projection history in this build.
extern "C" void psx_projection_reset_session(void) {}
