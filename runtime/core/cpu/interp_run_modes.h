// Taking the run modes (InterpRunModes) at a run's entry and again later.
#pragma once
#include "runtime/core/cpu/interp_step.h"

namespace interp_impl {

[[gnu::always_inline]] inline void run_modes_take(InterpRunModes& m) {
    m.track = track_mode();
    // Unread, the switch counts as on: the chain would make idle notes
    // (and leave runs of linked memos to them) until the first check reads it.
    if (g_idle_skip_enabled < 0) [[unlikely]]
        psx_idle_skip_read_switches();
    m.idle_skip = g_idle_skip_enabled;
}
// What the entry itself needs; the rest is taken before the first cached
// block (a run of uncached steps reads none of it). The bus executor's run
// makes no entry poll: it checks after each transfer and where it leaves ROM.
inline InterpRunModes run_modes_at_entry(bool bus) {
    InterpRunModes m;
    m.track = -1;
    m.idle_skip = -1;
    m.entry_poll = !bus && interp_entry_poll_on();
    m.bus = bus;
    return m;
}

}  // namespace interp_impl
