// Per-instruction patches the game configuration and mods ask for: a register
// clamped before a listed instruction (draw distance, object counts) and a
// listed instruction's immediate swapped for a mod-selected value. Only the
// interpreter applies them; translated code never consults these tables.
#include "runtime/patches/site_patches.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Setters copy site lists into fixed tables, with addresses reduced to physical form and sorted,
// so lookups can binary search by address and then compare the instruction word. Each of the two
// patch kinds has a live flag that is nonzero only while sites are listed and something is
// switched on; changing either side recomputes it. Immediate selectors can be set only between the
// begin and end activation calls, and a new session clears them. The remaining functions keep
// ordering-table address hints and return them in a fixed order of preference.
int g_psx_draw_distance_clamp = 0;
int g_psx_draw_distance_clamp_live = 0;
int g_psx_mod_immediate_live = 0;

namespace {

constexpr int32_t k_max_clamp_sites = 256;
constexpr int32_t k_max_imm_sites = 4096;
// Drops the top three address bits, so 0x80010000 and 0xA0010000 both become 0x00010000 and match
// the same entry.
constexpr uint32_t k_phys = 0x1FFFFFFFu;

PSXDrawDistanceClampSite s_sites[k_max_clamp_sites];
int32_t s_site_count = 0;
PSXModImmediateSite s_imm_sites[k_max_imm_sites];
int32_t s_imm_site_count = 0;

// One selector per slot: 0 leaves the instruction alone, and v from 1 to 15 picks values[v - 1] of
// the matching site.
uint8_t s_selector[64];
int s_online = 0, s_activating = 0, s_rejected_online = 0;

uint32_t s_wood_batch_ot = 0, s_wood_batch_ot_code = 0, s_wood_batch_ot_glow = 0, s_wood_batch_ot_box = 0;
uint32_t s_sibling_ot_hint = 0;

bool site_cmp(const PSXDrawDistanceClampSite& a, const PSXDrawDistanceClampSite& b) { return a.phys < b.phys; }
// Sites may share an address and differ in word; ordering by address first keeps them in one run
// that the patch lookup can scan.
bool imm_site_cmp(const PSXModImmediateSite& a, const PSXModImmediateSite& b) {
    return a.phys != b.phys ? a.phys < b.phys : a.word < b.word;
}

// A nonzero selector counts even when no site uses its slot, so the flag can be on while every
// word still comes back unchanged.
void recalc_immediate_live() {
    bool any = false;
    for (uint8_t v : s_selector) any = any || v != 0;
    g_psx_mod_immediate_live = (any && s_imm_site_count > 0) ? 1 : 0;
}

void clear_selectors() {
    std::memset(s_selector, 0, sizeof s_selector);
    g_psx_mod_immediate_live = 0;
}

// Hint addresses are word-aligned inside 0x800F0000..0x800F7FFC.
bool hint_ok(uint32_t word) { return (word & ~0x7FFCu) == 0x800F0000u; }

// The first character lands in the lowest byte: C, O, D, E gives 0x45444F43.
constexpr uint32_t tag4(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

}  // namespace

extern "C" {

// A null list or a count of zero or less empties the table and turns the live flag off.
void psx_draw_distance_set_clamp_sites(const PSXDrawDistanceClampSite* sites, int32_t count) {
    int32_t n = (!sites || count <= 0) ? 0 : count;
    if (n > k_max_clamp_sites) {
        std::fprintf(stderr, "kelvane: [[draw_distance.clamp]] lists %d sites; keeping the first %d\n", n,
                     k_max_clamp_sites);
        n = k_max_clamp_sites;
    }
    for (int32_t i = 0; i < n; i++) {
        s_sites[i] = sites[i];
        s_sites[i].phys &= k_phys;
    }
    if (n > 1) std::stable_sort(s_sites, s_sites + n, site_cmp);
    s_site_count = n;
    g_psx_draw_distance_clamp_live = g_psx_draw_distance_clamp && n > 0;
}

int32_t psx_draw_distance_clamp_site_count(void) { return s_site_count; }

// The word must match too, so different code at a listed address is left alone. The pointer refers
// to the table itself, so its contents hold only until the sites are set again.
const PSXDrawDistanceClampSite* psx_draw_distance_clamp_find(uint32_t pc, uint32_t word) {
    const uint32_t a = pc & k_phys;
    int32_t lo = 0, hi = s_site_count;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (s_sites[mid].phys < a)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < s_site_count && s_sites[lo].phys == a && s_sites[lo].word == word) return &s_sites[lo];
    return nullptr;
}

void psx_mod_set_draw_distance_clamp(int32_t on) {
    g_psx_draw_distance_clamp = on != 0;
    g_psx_draw_distance_clamp_live = g_psx_draw_distance_clamp && s_site_count > 0;
}

int32_t psx_mod_draw_distance_clamp_enabled(void) { return g_psx_draw_distance_clamp; }

void psx_mod_immediate_set_sites(const PSXModImmediateSite* sites, int32_t count) {
    int32_t given = (!sites || count <= 0) ? 0 : count;
    if (given > k_max_imm_sites) {
        std::fprintf(stderr, "kelvane: [[mod_immediate.sites]] lists %d sites; keeping the first %d\n", given,
                     k_max_imm_sites);
        given = k_max_imm_sites;
    }
    int32_t n = 0;
    for (int32_t i = 0; i < given; i++) {
        const PSXModImmediateSite& s = sites[i];
        // Slot indexes the 64 selectors and value_count bounds the values index, so entries
        // outside these ranges are dropped here and the lookup needs no further checks.
        if (s.slot > 63 || s.value_count < 1 || s.value_count > 15) continue;
        s_imm_sites[n] = s;
        s_imm_sites[n].phys &= k_phys;
        n++;
    }
    if (n > 1) std::stable_sort(s_imm_sites, s_imm_sites + n, imm_site_cmp);
    s_imm_site_count = n;
    recalc_immediate_live();
}

int32_t psx_mod_immediate_site_count(void) { return s_imm_site_count; }

// Replaces only the low half: word 0x24020010 with selector 2 and values[1] equal to 0x0040 gives
// 0x24020040.
uint32_t psx_mod_immediate_patch(uint32_t pc, uint32_t word) {
    const uint32_t a = pc & k_phys;
    int32_t lo = 0, hi = s_imm_site_count;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (s_imm_sites[mid].phys < a)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int32_t i = lo; i < s_imm_site_count && s_imm_sites[i].phys == a; i++) {
        const PSXModImmediateSite& s = s_imm_sites[i];
        if (s.word != word) continue;
        const uint32_t v = s_selector[s.slot];
        // The first entry matching address and word decides; a zero selector, or one above its
        // value_count, leaves the word as it was.
        if (v != 0 && v <= s.value_count) return (word & 0xFFFF0000u) | s.values[v - 1];
        return word;
    }
    return word;
}

int32_t psx_mod_set_immediate_selector(uint32_t slot, uint32_t value) {
    if (slot >= 64 || value >= 16 || !s_activating) return 0;
    // Writing 0 is still allowed online. The rejection stays latched until a reset or the next
    // session begins.
    if (s_online && value != 0) {
        // A netplay peer without the same mods would run different code.
        s_rejected_online = 1;
        return 0;
    }
    s_selector[slot] = uint8_t(value);
    recalc_immediate_live();
    // The selector is stored even when this answers 0 for want of sites; installing sites later
    // recomputes the live flag.
    return s_imm_site_count > 0 ? 1 : 0;
}

uint32_t psx_mod_immediate_select(uint32_t slot) { return slot < 64 ? s_selector[slot] : 0; }
uint32_t psx_mod_immediate_selector(uint32_t slot) { return psx_mod_immediate_select(slot); }

void psx_mod_immediate_reset(void) {
    s_rejected_online = s_online = s_activating = 0;
    clear_selectors();
}

// Activation starts closed, so begin_activation must follow before a selector can be set.
void psx_mod_immediate_begin_session(int32_t online) {
    s_rejected_online = s_activating = 0;
    clear_selectors();
    s_online = online != 0;
}

void psx_mod_immediate_begin_activation(void) { s_activating = 1; }
void psx_mod_immediate_end_activation(void) { s_activating = 0; }
int32_t psx_mod_immediate_session_valid(void) { return s_rejected_online ? 0 : 1; }

void psx_nd_note_wood_batch_ot(uint32_t word) {
    if (hint_ok(word)) s_wood_batch_ot = word;
}

void psx_nd_note_wood_batch_ot_tagged(uint32_t word, uint32_t tag) {
    if (!hint_ok(word)) return;
    s_wood_batch_ot = word;
    if (tag == tag4('C', 'O', 'D', 'E'))
        s_wood_batch_ot_code = word;
    else if (tag == tag4('G', 'L', 'O', 'W'))
        s_wood_batch_ot_glow = word;
    else if (tag == tag4('B', 'O', 'X', '_'))
        s_wood_batch_ot_box = word;
}

// A tagged hint outranks newer untagged ones until power-on reset. Zero means none was noted,
// since hint_ok rejects zero.
uint32_t psx_nd_wood_batch_ot(void) {
    if (s_wood_batch_ot_code) return s_wood_batch_ot_code;
    if (s_wood_batch_ot_glow) return s_wood_batch_ot_glow;
    if (s_wood_batch_ot_box) return s_wood_batch_ot_box;
    return s_wood_batch_ot;
}

void psx_nd_note_sibling_ot_hint(uint32_t word) {
    if (hint_ok(word)) s_sibling_ot_hint = word;
}

uint32_t psx_nd_sibling_ot_hint(void) { return s_sibling_ot_hint; }

// Clears only the hints; site tables, selectors and the clamp switch stay.
void psx_site_patches_power_on_reset(void) {
    s_wood_batch_ot = s_wood_batch_ot_code = s_wood_batch_ot_glow = s_wood_batch_ot_box = 0;
    s_sibling_ot_hint = 0;
}

void psx_site_patches_reset_for_test(void) {
    s_site_count = 0;
    s_imm_site_count = 0;
    g_psx_draw_distance_clamp = g_psx_draw_distance_clamp_live = 0;
    psx_mod_immediate_reset();
    psx_site_patches_power_on_reset();
}

}  // extern "C"
