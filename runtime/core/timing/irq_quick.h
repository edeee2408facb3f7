// The interrupt check's answer when it has nothing to do. The check itself
// and the interpreter's block chain both take it from here, so the chain's
// inline copy cannot drift from the check's counts.
#pragma once
#include <cstdint>

#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/core/timing/irq_internal.h"
#include "runtime/include/cpu_state.h"
#include "runtime/state/savestate.h"

// Nothing pending, no software interrupt raised, not in an exception, and no
// host poll due at this check; the idle note aside.
inline bool irq_check_finds_nothing_but_idle(const CPUState* cpu) {
    return !in_exception && !g_psx_savestate_pending && !g_irq.defer_pending && !(i_stat & i_mask) &&
           !(cpu->cop0[PSX_COP0_SR] & cpu->cop0[PSX_COP0_CAUSE] & 0x300u) &&
           ((uint64_t(g_irq.fast_maintenance) + 1) & 0x3FFF) != 0;
}

// psx_idle_skip_is_enabled's answer in line once the switch is read.
[[gnu::always_inline]] inline bool psx_idle_skip_on() {
    if (g_idle_skip_enabled > 0) return !g_idle_skip_held;
    return g_idle_skip_enabled < 0 && psx_idle_skip_is_enabled();
}

// The idle note's activity: device accesses, and guest stores unless counter
// sites may track a store. A pass that moved it, or a transfer to another pc
// than the one before (unless counter sites count the edges), only makes the
// note start its tracking afresh, which a chain may leave out.
// g_idle_activity_seen and g_idle_seen_pc are the activity and the pc at the
// last transfer that noted them (idle_skip.cpp's notes do too),
// g_idle_activity_moved whether either had moved there since the one before.
extern uint64_t g_idle_activity_seen;
extern uint32_t g_idle_seen_pc;
extern bool g_idle_activity_moved;
// A loop whose registers moved as no wait's do, pass after pass (0: none):
// until the device deadline its passes need no note.
extern uint32_t g_idle_busy_pc;
// The same while that loop's mark is a counted one (0: none or not counted):
// it is busy only while the count it holds leaves it few passes, which its
// next note reads again, so a transfer to another pc forgets it as that
// transfer's note would (psx_idle_busy_left), though the chain leaves the
// note out.
extern uint32_t g_idle_busy_counted_pc;
void psx_idle_busy_left(void);
// The loop whose snapshot the idle note holds (0: none): its next pass is
// observed by itself, not in a run of passes.
extern uint32_t g_idle_snap_pc;
// While the count is below it, the idle note rests (idle_skip.cpp): no note is
// needed, and a chain may run as with idle skip off up to that cycle, taking
// no sample either. psx_idle_rest_until: the same, found for the cycle count.
extern uint64_t g_idle_rest_until;
uint64_t psx_idle_rest_begin(uint64_t count);
// (Inside a rest, asked at every verdict, in line.)
[[gnu::always_inline]] inline uint64_t psx_idle_rest_until(uint64_t count) {
    return count < g_idle_rest_until ? g_idle_rest_until : psx_idle_rest_begin(count);
}
// Whether a note at count would find the notes resting or begin a rest,
// asked without beginning it.
bool psx_idle_rest_due(uint64_t count);
// Whether psx_idle_note_quick at pc and count would make the note itself
// (it only starts tracking afresh or takes a loop's snapshot) and begin no
// rest, asked without making it.
bool psx_idle_note_is_quick(uint32_t pc, uint64_t count);
// Whether a note at pc would only start the tracking afresh (another loop
// than the one tracked, or a store or a device access since its last note)
// or find the loop busy by a mark kept for it: nothing of passes before it
// counts, so the notes of a loop's first passes may be left out.
bool psx_idle_note_starts(uint32_t pc);
// psx_idle_note_starts for a note at count that begins no rest and takes no
// counter sites' edges: there the loop's first passes may go unnoted even
// where the note would be a full one but for a busy mark.
bool psx_idle_note_starts_quiet(uint32_t pc, uint64_t count);
// At or past g_idle_rest_until and below this, no rest begins: the notes
// do not rest, so psx_idle_rest_until would answer g_idle_rest_until.
extern uint64_t g_idle_rest_clear_until;

[[gnu::always_inline]] inline uint64_t idle_restart_activity() {
    return g_mmio_access_count + (g_idle_skip_ext ? 0u : g_guest_store_count);
}

// A sample of a transfer to pc forgets a counted mark's loop left.
[[gnu::always_inline]] inline void idle_busy_sample(uint32_t pc) {
    if (g_idle_busy_counted_pc && pc != g_idle_busy_counted_pc) [[unlikely]]
        psx_idle_busy_left();
}

// Notes the activity at a transfer to pc; true when it moved since the last one.
[[gnu::always_inline]] inline bool idle_activity_sample(uint32_t pc) {
    const uint64_t a = idle_restart_activity();
    // A transfer to another pc answers first: chains take most of them.
    const bool moved = (pc != g_idle_seen_pc && !g_idle_skip_ext) || a != g_idle_activity_seen;
    g_idle_activity_seen = a;
    g_idle_seen_pc = pc;
    g_idle_activity_moved = moved;
    idle_busy_sample(pc);
    return moved;
}

// The counts of a check that found nothing.
[[gnu::always_inline]] inline void irq_count_empty_check() {
    ++g_irq_stats.cp_entries;
    ++g_irq_stats.cp_fast_empty;
    ++g_irq.fast_maintenance;
}
