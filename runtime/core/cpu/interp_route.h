// The lean chain's answer to whether a JAL or JALR only jumps (no nested
// call, override or compiled route), kept for the chain's epoch: what the
// full answer reads (the hook owners, the overlay loader, the compiled
// routes, the dirty pages, the word at the target, the run's modes) moves
// only with something other than lean steps, and that starts a new epoch.
// A comparator called through a pointer asks at every call.
#pragma once
#include "runtime/core/cpu/interp_internal.h"
#include "runtime/core/cpu/interp_step.h"

namespace interp_impl {

// Every slot forgotten (the epoch came round to 1 again).
inline void route_seen_forget(void) {
    for (InterpRouteSeen& s : g_interp.route_seen) s = {0, 0, 0};
}

inline bool route_seen(uint32_t pc, uint32_t to) {
    const InterpRouteSeen& s = g_interp.route_seen[(pc >> 2) & 63];
    return s.pc == pc && s.to == to && s.epoch == g_interp.lean_epoch;
}
inline bool route_note(uint32_t pc, uint32_t to, bool local) {
    if (local) g_interp.route_seen[(pc >> 2) & 63] = {pc, to, g_interp.lean_epoch};
    return local;
}

// interp_call_stays_local for the JAL at pc, inside a lean chain (out of
// line, as the full answer was: the bare steps' loop keeps its registers).
[[gnu::noinline]] inline bool lean_call_local(uint32_t pc, uint32_t target) {
    return route_seen(pc, target | 1u) || route_note(pc, target | 1u, interp_call_stays_local(pc, target));
}
// interp_jalr_stays_local for the JALR at pc (target aligned), inside a lean
// chain: the epoch's answer in line, the full one out of line.
[[gnu::noinline]] inline bool lean_jalr_ask(uint32_t pc, uint32_t rd, uint32_t target) {
    return route_note(pc, target, interp_jalr_stays_local(pc, rd, target));
}
[[gnu::always_inline]] inline bool lean_jalr_local(uint32_t pc, uint32_t rd, uint32_t target) {
    return route_seen(pc, target) || lean_jalr_ask(pc, rd, target);
}

}  // namespace interp_impl
