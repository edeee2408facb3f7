// Services the save states rely on whose owners are not built yet: no mod rules (save states allowed, no
// mod digest) and no HD-texture residency.
#include "runtime/state/savestate.h"
#include "runtime/state/selfcheck.h"

extern "C" int psx_mod_netplay_savestates_supported(void) { return 1; }
extern "C" int psx_mod_netplay_has_state_digest(void) { return 0; }
extern "C" uint32_t psx_mod_netplay_state_digest(void) { return 0; }
extern "C" int gpu_hd_textures_residency_save(uint8_t** out, size_t* out_len) {
    if (out) *out = nullptr;
    if (out_len) *out_len = 0;
    return 0;
}
extern "C" int gpu_hd_textures_residency_load(const uint8_t*, size_t) { return 0; }
