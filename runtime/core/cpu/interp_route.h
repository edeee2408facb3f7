// The lean chain's answer to whether a JAL or JALR only jumps (no nested
// call, override or compiled route), kept for the chain's epoch: what the
// full answer reads (the hook owners, the overlay loader, the compiled
// routes, the dirty pages, the word at the target, the run's modes) moves
// only with something other than lean steps, and that starts a new epoch.
// A comparator called through a pointer asks at every call.
#pragma once
#include "runtime/core/cpu/interp_block.h"
#include "runtime/core/cpu/interp_internal.h"
#include "runtime/core/cpu/interp_step.h"

namespace interp_impl {

// Every slot forgotten (the epoch came round to 1 again).
inline void route_seen_forget(void) {
    for (InterpRouteSeen& s : g_interp.route_seen) s = {};
    for (auto& n : g_interp.route_noted)
        for (uint32_t& b : n) b = 0;
}

// The note a block's memo (or a spare it traded places with) took on the
// answer in `noted`'s slot, withdrawn as that answer goes.
[[gnu::always_inline]] inline void route_unnote(uint32_t& noted) {
    const uint32_t i = (noted >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1);
    noted = 0;
    if (!g_interp_block_table) return;
    g_interp_block_table[i].memo.links_usual = 0;
    if (g_interp_memo_spares)
        for (InterpCreditMemo& m : g_interp_memo_spares[i]) m.links_usual = 0;
}

// A site's slot. Call sites a loop makes in turn often sit a round number
// of bytes apart (a call on each side of a branch), so higher bits fold in.
[[gnu::always_inline]] inline uint32_t route_slot(uint32_t pc) {
    return ((pc >> 2) ^ (pc >> 10)) & (InterpState::k_route_slots - 1u);
}

inline bool route_seen(uint32_t pc, uint32_t to) {
    const InterpRouteSeen& s = g_interp.route_seen[route_slot(pc)];
    static_assert(INTERP_ROUTE_TARGETS == 4);
    return s.pc == pc && s.epoch == g_interp.lean_epoch &&
           ((s.to[0] == to) | (s.to[1] == to) | (s.to[2] == to) | (s.to[3] == to));
}
// Another site in the slot, or another epoch, starts its answers afresh;
// the same site's new target goes first, the oldest dropped.
inline bool route_note(uint32_t pc, uint32_t to, bool local) {
    if (local) {
        const uint32_t i = route_slot(pc);
        for (uint32_t& b : g_interp.route_noted[i])
            if (b) [[unlikely]]
                route_unnote(b);
        InterpRouteSeen& s = g_interp.route_seen[i];
        if (s.pc != pc || s.epoch != g_interp.lean_epoch) {
            s = {pc, g_interp.lean_epoch, {to, INTERP_ROUTE_NONE, INTERP_ROUTE_NONE, INTERP_ROUTE_NONE}};
        } else {
            for (uint32_t k = INTERP_ROUTE_TARGETS - 1u; k; --k) s.to[k] = s.to[k - 1u];
            s.to[0] = to;
        }
    }
    return local;
}
// A note for blk's memo resting on the answer route_seen gives for the JAL at
// pc: the slot names the block, so the answer's going withdraws it (two
// blocks a slot; the older's note is withdrawn for a third).
inline void route_noted(uint32_t pc, const InterpBlock* blk) {
    uint32_t(&noted)[InterpState::k_route_noted] = g_interp.route_noted[route_slot(pc)];
    static_assert(InterpState::k_route_noted == 2);
    if (noted[0] == blk->pc) return;
    if (noted[1] != blk->pc && noted[1]) route_unnote(noted[1]);
    noted[1] = noted[0];
    noted[0] = blk->pc;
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
