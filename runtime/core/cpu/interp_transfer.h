// The run loop's handling of a transfer, one tail for the uncached steps,
// the settled blocks and the lean chain: the call bail, the
// return-from-exception escape, the interrupt check at the target, the
// target's gates, native routes and the debug poll; and the post-step
// handling every turn of the run loop shares.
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
    if ((n & g_debug_poll_mask) == 0) {
        side.settle();
        debug_server_poll();
        debug_server_wait_if_paused();
        side.resume();
    }
    *t_out = t;
    return true;
}

// What the post-step handling moves from turn to turn.
struct RunMoving {
    uint32_t cur;  // where the next turn starts
    uint32_t page;  // the dirty-page state: the page of the last step, and whether it is dirty
    bool dirty_flag;
    bool plain;  // plain_block() as last asked
    bool quiet;  // plain and no hook owner configured: the uncached step drops every hook
    uint64_t n;  // instructions run
};

// A run: its fixed facts, the lean chain's part (LeanLoop, whose page state
// is the run's while a chain runs) and the moving state.
struct RunLoop {
    LeanLoop ll;
    TransferGates gates;
    uint32_t entry;     // the run's entry pc
    uint32_t saved_pc;  // cpu->pc at the entry, for a refused run
    bool handoff_each;  // out of any span in the game text: each step asks whether compiled code takes over
    DirtyPcStats* st;
    RunMoving m;
};

// What a turn leaves the run with: go on at rl.m.cur, the run is over (its
// result set), or a cached block wants another PGXP tracking than the loop
// runs with (the loop for that tracking goes on at rl.m.cur), or the lean
// runner takes the block at rl.m.cur.
enum : int { k_run_on = 0, k_run_over = 1, k_run_switch = 2, k_run_lean = 3 };

// The loop's top may ask for a cached block at rl.m.cur.
[[gnu::always_inline]] inline bool run_may_cache(const RunLoop& rl, const RunMoving& m) {
    return g_interp_block_cache_on && m.plain && m.dirty_flag && !rl.handoff_each && !g_ld_pend_armed &&
           m.n < k_block_guard_room_lean;
}

// The settled side of the transfer tail: nothing of its own to write back;
// the modes are taken again at the next cached block.
struct RunSide {
    static void settle() {}
    static void resume() {}
    static bool checked(uint32_t t) { return psx_interrupts_checked_at_current_cycle(t); }
    static bool known(uint32_t) { return false; }
};

// Unsupported code met: refused (the entry's pc back, `res` set, true) when
// it was the run's first step, else the run recorded and ended at pc 0.
inline bool run_unsupported_end(CPUState* cpu, const RunLoop& rl, const RunMoving& m, InterpRunResult& res) {
    if (m.n == 0) {
        cpu->pc = rl.saved_pc;
        res = {true, 0};
        return true;
    }
    interp_record_unsupported_run(cpu, rl.entry, m.n);
    cpu->pc = 0;
    return false;
}

// After the step at m.cur (an uncached one, or a block's last) with its
// result r, word w and fall-through next: its counts, then the handling of a
// fall-through or a transfer. k_run_on with m.cur the next turn's start, or
// k_run_over with `res` set.
[[gnu::always_inline]] inline int run_post_step(CPUState* cpu, const RunLoop& rl, RunMoving& m, int r, uint32_t w,
                                                uint32_t next, InterpRunResult& res) {
    if (g_unsupported_seen) {
        if (!run_unsupported_end(cpu, rl, m, res)) {
            ++g_dirty_ram_unsupported_midblock;
            res = {false, m.n};
        }
        return k_run_over;
    }
    ++g_dirty_ram_insns_run;
    ++m.n;
    if (interp_mtc0_sw_interrupt_pending(cpu, w)) r = interp_take_sw_interrupt(cpu, r, next);
    // Only a transfer or an instruction that calls out (coprocessors,
    // memory, traps) can reach a hook owner's configuration.
    if (r || (w >> 26) >= 0x10 || (w & 0xFC00003Eu) == 0x0C) {
        m.plain = plain_block();
        m.quiet = m.plain && hooks_quiet();
    }
    const TransferGates& gates = rl.gates;
    uint32_t cont;
    if (r == 0) {
        if (rl.handoff_each && psx_game_text_native_ok_full(next) && interp_enter_compiled(cpu, next)) {
            ++g_dirty_ram_native_handoffs;
            ++g_dirty_ram_blocks_run;
            res = {false, m.n};
            return k_run_over;
        }
        const uint32_t stop = gates.stop;
        if (stop && next == stop) {
            cpu->pc = stop;
            if (!psx_interrupts_checked_at_current_cycle(stop)) {
                interp_pump_check_at(cpu, stop, DIRTY_SITE_STOP);
                if (cpu->pc == 0) cpu->pc = stop;
            }
            g_dirty_interp_chain_target = cpu->pc;
            ++g_dirty_ram_blocks_run;
            res = {false, m.n};
            return k_run_over;
        }
        const uint32_t nphys = next & 0x1FFFFFFF;
        if (!g_ld_pend_armed && nphys < 0x10000 && psx_kernel_patch_range_ends_at(nphys) &&
            psx_kernel_bless_dispatchable(next)) {
            cpu->pc = next;
            ++g_dirty_ram_native_handoffs;
            ++g_dirty_ram_blocks_run;
            res = {false, m.n};
            return k_run_over;
        }
        const uint32_t npage = nphys >> 12;
        if ((m.dirty_flag && npage == m.page) || (!gates.out_of_span && interp_in_span(next))) {
            // same dirty page, or still inside the span
        } else if (dirty_ram_is_dirty(next)) {
            m.dirty_flag = true;
        } else if (psx_game_address_in_text(next) && !psx_game_text_native_ok(next)) {
            m.dirty_flag = false;
        } else {
            cpu->pc = next;
            dirty_ram_pump_boundary(cpu, next, DIRTY_SITE_BOUNDARY);
            ++g_dirty_ram_blocks_run;
            res = {false, m.n};
            return k_run_over;
        }
        m.page = npage;
        cont = next;
    } else {
        RunSide side;
        uint32_t t;
        if (!transfer_tail(cpu, side, gates, m.n, &t)) {
            res = {false, m.n};
            return k_run_over;
        }
        m.dirty_flag = true;
        m.page = (t & 0x1FFFFFFF) >> 12;
        cont = t;
    }

    // The guard: the dispatch goes on at cont with no interrupt check there.
    if (m.n >= 1000000) [[unlikely]] {
        g_unsupported_pc = cont;
        g_unsupported_insn = interp_fetch(cont);
        g_unsupported_reason = "instruction guard";
        interp_record_unsupported_run(cpu, rl.entry, m.n);
        ++g_dirty_ram_guard_yields;
        ++g_dirty_ram_blocks_run;
        cpu->pc = cont;
        if (rl.st) rl.st->insns += 1000000;
        g_dirty_interp_chain_target = cont;
        interp_guard_yield_at(cont);
        res = {false, 0};
        return k_run_over;
    }
    m.cur = cont;
    return k_run_on;
}

// The run loop's turns other than the lean chain's (interp_run_top.cpp),
// each kept out of line so that the chain's turn keeps its registers:
// uncached steps from rl.m.cur until the loop's top may ask for a cached
// block (k_run_on or k_run_over);
int run_steps(CPUState* cpu, RunLoop& rl, InterpRunResult& res);
// the post-step handling of the step a chain left to it;
int run_post(CPUState* cpu, RunLoop& rl, int r, uint32_t w, uint32_t next, InterpRunResult& res);
// the loop's top: the block at rl.m.cur by the executor its mode allows (a
// settled or checked one with its post-step), k_run_lean with blk set for
// the lean runner, k_run_switch, or the turn of uncached steps where no
// block may run.
template <int T> int run_top(CPUState* cpu, RunLoop& rl, InterpBlock*& blk, InterpRunResult& res);
extern template int run_top<0>(CPUState*, RunLoop&, InterpBlock*&, InterpRunResult&);
extern template int run_top<1>(CPUState*, RunLoop&, InterpBlock*&, InterpRunResult&);
extern template int run_top<2>(CPUState*, RunLoop&, InterpBlock*&, InterpRunResult&);
// The run loop for blocks tracked as T (interp_run_loop.cpp).
template <int T> int run_loop(CPUState* cpu, RunLoop& rl, InterpRunResult& res);
extern template int run_loop<0>(CPUState*, RunLoop&, InterpRunResult&);
extern template int run_loop<1>(CPUState*, RunLoop&, InterpRunResult&);
extern template int run_loop<2>(CPUState*, RunLoop&, InterpRunResult&);

}  // namespace interp_impl
