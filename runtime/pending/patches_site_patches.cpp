// Draw-distance clamps and immediate patches until they are built: no sites.
#include "runtime/patches/site_patches.h"

int g_psx_draw_distance_clamp_live = 0;
int g_psx_mod_immediate_live = 0;

extern "C" {
const PsxDrawDistanceClampSite* psx_draw_distance_clamp_find(uint32_t, uint32_t) { return nullptr; }
uint32_t psx_mod_immediate_patch(uint32_t, uint32_t word) { return word; }
}

// The tables are not kept until the layers are built: no site is live.
#include "runtime/pending/apply_pending.h"
extern "C" void psx_draw_distance_set_clamp_sites(const PSXDrawDistanceClampSite*, int32_t) {}
extern "C" void psx_mod_immediate_set_sites(const PSXModImmediateSite*, int32_t) {}
