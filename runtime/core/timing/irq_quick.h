// The interrupt check's answer when it has nothing to do. The check itself
// and the interpreter's block chain both take it from here, so the chain's
// inline copy cannot drift from the check's counts.
#pragma once
#include <cstdint>

#include "runtime/core/memory/memory.h"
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

// The same with idle skip off.
inline bool irq_check_finds_nothing(const CPUState* cpu) {
    return g_idle_skip_enabled == 0 && irq_check_finds_nothing_but_idle(cpu);
}

// The counts of a check that found nothing.
[[gnu::always_inline]] inline void irq_count_empty_check() {
    ++g_irq_stats.cp_entries;
    ++g_irq_stats.cp_fast_empty;
    ++g_irq.fast_maintenance;
}
