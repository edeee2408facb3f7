// Mod-runtime services until the mod runtime is built: no mod set is active, no function entry runs.
#include "frontend/frontend_services.h"
#include "mods/mod_runtime.h"
#include "render/gl/gl_hd_cache.h"
#include "runtime/state/netplay.h"

extern "C" int psx_mod_netplay_rollback_supported(void) { return 1; }

// No mod registers a netplay profile, and the mod runtime keeps no switches yet.
extern "C" const PSXModNetplayProfile* psx_mod_netplay_profile(void) { return nullptr; }
namespace KelvaneV4 {
void mod_runtime_set_netplay_content_negotiation(bool) {}
}  // namespace KelvaneV4
extern "C" int psx_mod_netplay_is_active(void) { return 0; }
extern "C" int psx_mod_netplay_requires_texture_banks(void) { return 0; }

