// Draw-distance clamp sites and mod-selected immediate patches.
#pragma once
#include <cstdint>

extern "C" {
struct PsxDrawDistanceClampSite {
    uint32_t phys;
    uint32_t word;
    uint32_t reg;
    int32_t max;
};
const PsxDrawDistanceClampSite* psx_draw_distance_clamp_find(uint32_t pc, uint32_t word);
extern int g_psx_draw_distance_clamp_live;
uint32_t psx_mod_immediate_patch(uint32_t pc, uint32_t word);
extern int g_psx_mod_immediate_live;
}
