// Taking the run modes (InterpRunModes) at a run's entry and again later.
#pragma once
#include "runtime/core/cpu/interp_step.h"

namespace interp_impl {

[[gnu::always_inline]] inline void run_modes_take(InterpRunModes& m) {
    m.track = track_mode();
    m.idle_skip = g_idle_skip_enabled;
}
// What the entry itself needs; the rest is taken before the first cached
// block (a run of uncached steps reads none of it).
inline InterpRunModes run_modes_at_entry(void) {
    InterpRunModes m;
    m.track = -1;
    m.idle_skip = -1;
    m.entry_poll = interp_entry_poll_on();
    return m;
}

}  // namespace interp_impl
