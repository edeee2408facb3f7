// Neighbours of the front-end services whose owners are not built yet: the
// mod runtime (no mods are active), the render passes and the projection
// history. Each answers "nothing here" or "not
// available", never a success it cannot back.
#include <string>

#include "frontend/frontend_services.h"

// No mod runtime: nothing reports progress, nothing resolves the mounted disc,
// no plug-in hears about a load, no texture bank is resolved or batched.
extern "C" void mod_runtime_set_progress_hook(void (*)(void)) {}
extern "C" void mod_runtime_set_mounted_disc_resolver(const char* (*)(void), int (*)(void)) {}
extern "C" void mod_runtime_on_savestate_loaded(void) {}
extern "C" void psx_mod_set_texture_bank_resolver(void*) {}
extern "C" void psx_mod_set_texture_bank_batching(int) {}
// No netplay profile: no aspect is allowed.
extern "C" int psx_mod_netplay_set_aspect(int) { return 0; }

namespace KelvaneV4 {
bool mod_runtime_netplay_view_active() { return false; }
// With no mod set the save states keep the plain scope: an empty text.
bool mod_runtime_savestate_scope(std::string& scope, std::string& error) {
    scope.clear();
    error.clear();
    return true;
}
}  // namespace KelvaneV4

// No projection history in this build.
extern "C" void psx_projection_reset_session(void) {}
