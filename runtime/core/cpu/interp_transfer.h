// The run loop's handling of a transfer, one tail for the run loop and the
// lean chain: the call bail, the return-from-exception escape, the interrupt
// check at the target, the target's gates, native routes and the debug poll.
#pragma once
#include "runtime/core/cpu/interp_cached.h"

namespace interp_impl {

// The run's fixed facts the tail reads (the lean chain runs only out of any
// span, outside the game text and away from a kernel entry).
struct TransferGates {
    uint32_t stop;
    bool low_entry, out_of_span, in_text;
};

// After a transfer to cpu->pc with n instructions run: true to go on at *t,
// false to leave the run (cpu->pc says where). Side is the caller's state:
// settle() before anything outside the caller's steps runs, resume() after,
// checked(t) when the interrupt check at t has nothing to do (making its
// counts), known(t) when the block at t already passed the gates in this run.
template <class Side>
[[gnu::always_inline]] inline bool transfer_tail(CPUState* cpu, Side& side, const TransferGates& gates, uint64_t n,
                                                 uint32_t* t_out) {
    if (g_psx_call_bail) return false;
    if (g_rfe_escape_pending) {
        side.settle();
        psx_rfe_escape_check(cpu);
        side.resume();
    }
    const uint32_t t = cpu->pc;
    if (t == 0) return false;
    if (!side.checked(t)) {
        side.settle();
        interp_pump_check_at(cpu, t, DIRTY_SITE_AFTER_TRANSFER);
        if (g_psx_call_bail) return false;
        if (cpu->pc == 0) {
            cpu->pc = t;
            ++g_async_rfe_fire_count;
        }
        if (cpu->pc != t) return false;
        side.resume();
    }
    const uint32_t tphys = t & 0x1FFFFFFF;
    // A block this run already took at t: the dirty-page answer, its words,
    // marks and the static gates cannot have moved since.
    if (!side.known(t) && (t == gates.stop || gates.low_entry || !gates.out_of_span || tphys < 0x10000 ||
                           !interp_code_segment(t) || !dirty_ram_is_dirty(t)))
        return false;
    if (g_overlay_loader_live && overlay_loader_is_candidate(tphys)) {
        side.settle();
        if (overlay_loader_dispatch(cpu, t)) {
            ++g_dirty_ram_native_handoffs;
            ++g_dirty_ram_blocks_run;
            return false;
        }
        side.resume();
    }
    if (gates.in_text) {
        side.settle();
        if (interp_enter_compiled(cpu, t)) {
            ++g_dirty_ram_native_handoffs;
            ++g_dirty_ram_blocks_run;
            return false;
        }
        side.resume();
    }
    if (g_psx_mod_function_entry_hooks) {
        side.settle();
        if (psx_mod_function_entry(cpu, t)) {
            ++g_dirty_ram_blocks_run;
            return false;
        }
        side.resume();
    }
    if (n % 4096 == 0) {
        side.settle();
        debug_server_poll();
        debug_server_wait_if_paused();
        side.resume();
    }
    *t_out = t;
    return true;
}

}  // namespace interp_impl
