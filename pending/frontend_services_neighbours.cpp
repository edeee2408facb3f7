// Neighbours of the front-end services whose owners are not built yet: the
// mod runtime (no mods are active), the render passes and the projection
// history. Each answers "nothing here" or "not
// available", never a success it cannot back.
#include <string>

#include "frontend/frontend_services.h"

// No mod runtime plug-ins: no plug-in hears about a load, no texture bank is resolved or batched.
extern "C" void mod_runtime_on_savestate_loaded(void) {}
extern "C" void psx_mod_set_texture_bank_resolver(void*) {}
extern "C" void psx_mod_set_texture_bank_batching(int) {}

// No projection history in this build.
extern "C" void psx_projection_reset_session(void) {}
