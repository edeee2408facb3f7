// The call-contract bail ledger and the return-address tripwire.
#include "runtime/diag/hooks.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/include/cpu_state.h"

// Counts bails per pair of site_ra and wild_pc in a fixed hash table, and latches the first bail,
// and the first change of $ra to 1, in globals that later events leave alone. psx_bail_record
// fills the table, psx_bail_ledger_top scans it for the busiest pair, and psx_ra_tripwire works
// apart from both. The power-on reset clears all of this and passes on to the resets of the
// syscall and unknown-dispatch code.
struct BailSlot {
    uint32_t site_ra;
    uint32_t wild_pc;
    uint32_t site_sp;
    uint32_t guest_sp;
    uint64_t hits;
    uint32_t first_frame;
    uint8_t used;
};

// Must stay a power of two: the hash and the probe wrap with & (k_bail_slots - 1).
static constexpr uint32_t k_bail_slots = 1024;
static BailSlot s_bail_ledger[k_bail_slots];
static uint32_t s_bail_unique = 0;
static uint8_t s_bail_first_latched = 0;

uint32_t g_bail_first_site_ra = 0, g_bail_first_wild_pc = 0, g_bail_first_site_sp = 0, g_bail_first_guest_sp = 0;
uint32_t g_bail_first_frame = 0, g_bail_first_in_exc = 0;
uint32_t g_ra_tw_latched = 0, g_ra_tw_site = 0, g_ra_tw_pc = 0, g_ra_tw_prev_ra = 0, g_ra_tw_frame = 0,
         g_ra_tw_in_exc = 0, g_ra_tw_sp = 0;

void traps_syscall_power_on_reset(void);
void traps_unknown_power_on_reset(void);

extern "C" void traps_power_on_reset(void) {
    for (BailSlot& s : s_bail_ledger) s = BailSlot{};
    s_bail_unique = 0;
    s_bail_first_latched = 0;
    g_bail_first_site_ra = g_bail_first_wild_pc = g_bail_first_site_sp = g_bail_first_guest_sp = 0;
    g_bail_first_frame = g_bail_first_in_exc = 0;
    g_ra_tw_latched = g_ra_tw_site = g_ra_tw_pc = g_ra_tw_prev_ra = g_ra_tw_frame = g_ra_tw_in_exc = g_ra_tw_sp = 0;
    traps_syscall_power_on_reset();
    traps_unknown_power_on_reset();
}

extern "C" void psx_bail_record(uint32_t site_ra, uint32_t site_sp, uint32_t wild_pc, uint32_t guest_sp) {
    const uint32_t frame = uint32_t(g_frame_count);
    if (!s_bail_first_latched) {
        s_bail_first_latched = 1;
        g_bail_first_site_ra = site_ra;
        g_bail_first_wild_pc = wild_pc;
        g_bail_first_site_sp = site_sp;
        g_bail_first_guest_sp = guest_sp;
        g_bail_first_frame = frame;
        g_bail_first_in_exc = in_exception;
    }
    // Only the low ten bits of each address count: site_ra 0x80010008 gives 392, wild_pc
    // 0x80020010 gives 880, and their XOR is slot 760.
    const uint32_t home = ((site_ra * 433u) ^ (wild_pc * 567u)) & (k_bail_slots - 1);
    // Slots are freed only by the full reset, so the first unused one proves that the pair is not
    // further along.
    for (uint32_t i = 0; i < 16; i++) {
        BailSlot& s = s_bail_ledger[(home + i) & (k_bail_slots - 1)];
        if (!s.used) {
            // Both stack pointers and the frame stay those of the pair's first hit; later hits
            // raise only the count.
            s = BailSlot{site_ra, wild_pc, site_sp, guest_sp, 1, frame, 1};
            s_bail_unique++;
            return;
        }
        if (s.site_ra == site_ra && s.wild_pc == wild_pc) {
            s.hits++;
            return;
        }
    }
    s_bail_ledger[home].hits++;  // sixteen other keys: count on the home slot
}

extern "C" void psx_bail_ledger_top(uint32_t* out_site_ra, uint32_t* out_wild_pc, uint32_t* out_site_sp,
                                    uint32_t* out_guest_sp, uint64_t* out_hits, uint32_t* out_unique) {
    // On a tie the lowest slot wins. An empty ledger gives zeros, and null outputs are skipped.
    const BailSlot* best = nullptr;
    for (const BailSlot& s : s_bail_ledger)
        if (s.used && (!best || s.hits > best->hits)) best = &s;
    if (out_site_ra) *out_site_ra = best ? best->site_ra : 0;
    if (out_wild_pc) *out_wild_pc = best ? best->wild_pc : 0;
    if (out_site_sp) *out_site_sp = best ? best->site_sp : 0;
    if (out_guest_sp) *out_guest_sp = best ? best->guest_sp : 0;
    if (out_hits) *out_hits = best ? best->hits : 0;
    if (out_unique) *out_unique = best ? s_bail_unique : 0;
}

extern "C" void psx_ra_tripwire(CPUState* cpu, uint32_t previous_ra, uint32_t pc, uint32_t site) {
    // Fires only on the change to 1: a $ra that was already 1 tells nothing about this site.
    if (g_ra_tw_latched || cpu->gpr[31] != 1 || previous_ra == 1) return;
    g_ra_tw_latched = 1;
    g_ra_tw_site = site;
    g_ra_tw_pc = pc;
    g_ra_tw_prev_ra = previous_ra;
    g_ra_tw_frame = uint32_t(g_frame_count);
    g_ra_tw_in_exc = in_exception;
    g_ra_tw_sp = cpu->gpr[29];
}
