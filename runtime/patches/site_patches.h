// Draw-distance clamp sites, mod-selected immediate patches and the
// ordering-table hints.
#pragma once
#include <cstdint>

extern "C" {
struct PSXDrawDistanceClampSite {
    uint32_t phys;
    uint32_t word;
    uint32_t reg;
    int32_t max;
};
typedef PSXDrawDistanceClampSite PsxDrawDistanceClampSite;

struct PSXModImmediateSite {
    uint32_t phys;
    uint32_t word;
    uint32_t slot;         // selector 0..63
    uint32_t value_count;  // 1..15
    uint16_t values[15];   // values[i] is used for selector value i + 1
};

void psx_draw_distance_set_clamp_sites(const PSXDrawDistanceClampSite* sites, int32_t count);
int32_t psx_draw_distance_clamp_site_count(void);
const PSXDrawDistanceClampSite* psx_draw_distance_clamp_find(uint32_t pc, uint32_t word);
void psx_mod_set_draw_distance_clamp(int32_t on);
int32_t psx_mod_draw_distance_clamp_enabled(void);
extern int g_psx_draw_distance_clamp;
extern int g_psx_draw_distance_clamp_live;

void psx_mod_immediate_set_sites(const PSXModImmediateSite* sites, int32_t count);
int32_t psx_mod_immediate_site_count(void);
uint32_t psx_mod_immediate_patch(uint32_t pc, uint32_t word);
int32_t psx_mod_set_immediate_selector(uint32_t slot, uint32_t value);
uint32_t psx_mod_immediate_select(uint32_t slot);
uint32_t psx_mod_immediate_selector(uint32_t slot);
void psx_mod_immediate_reset(void);
void psx_mod_immediate_begin_session(int32_t online);
void psx_mod_immediate_begin_activation(void);
void psx_mod_immediate_end_activation(void);
int32_t psx_mod_immediate_session_valid(void);
extern int g_psx_mod_immediate_live;

void psx_nd_note_wood_batch_ot(uint32_t word);
void psx_nd_note_wood_batch_ot_tagged(uint32_t word, uint32_t tag);
uint32_t psx_nd_wood_batch_ot(void);
void psx_nd_note_sibling_ot_hint(uint32_t word);
uint32_t psx_nd_sibling_ot_hint(void);

// Ordering-table hints back to none (guest-derived state).
void psx_site_patches_power_on_reset(void);
// Tables, switches, selectors and session flags back to empty and off.
void psx_site_patches_reset_for_test(void);
}
