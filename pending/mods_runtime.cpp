// Mod-runtime services until the mod runtime is built: no mod set is active, no function entry runs.
#include "frontend/frontend_services.h"
#include "mods/mod_runtime.h"
#include "render/gl/gl_hd_cache.h"
#include "runtime/state/netplay.h"

extern "C" int mod_runtime_read_disc_extent(uint32_t, int, uint8_t*, uint32_t) { return 0; }
extern "C" void mod_runtime_patch_disc_sector(uint32_t, int, uint8_t*, uint32_t) {}
extern "C" uint32_t mod_runtime_disc_extent_start(void) { return 0; }
extern "C" uint32_t mod_runtime_disc_sector_count(uint32_t image_sectors) { return image_sectors; }
extern "C" uint32_t mod_runtime_cdda_track_count(void) { return 0; }
extern "C" uint32_t mod_runtime_cdda_track_start(uint32_t) { return 0; }
extern "C" int mod_runtime_read_cdda_sector(uint32_t, uint8_t*, uint32_t, uint32_t*) { return 0; }

extern "C" void mod_runtime_on_dispatch(uint32_t) {}
extern "C" uint32_t mod_texture_packet_bank(uint32_t, const uint32_t*, uint32_t) { return 0; }
extern "C" int mod_texture_packet_precision(uint32_t, float*, float*) { return 0; }

// The mod runtime keeps no hidden-feature switch yet.
namespace KelvaneV4 {
void mod_runtime_set_hide_hidden_features(bool) {}
}  // namespace KelvaneV4
// No texture banks without the mod runtime.
extern "C" const uint16_t* mod_texture_bank_pixels(uint32_t, int* width, int* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    return nullptr;
}
// Without the mod runtime no bank batches with its neighbours.
extern "C" int mod_texture_bank_batchable(int, int, int) { return 0; }
