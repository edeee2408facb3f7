// The dirty-RAM run loop: the entry poll, then block after block (lean,
// settled or checked) or uncached steps, with the loop's handling of every
// transfer between them.
#include <cstring>

#include "runtime/core/cpu/interp_cached.h"
#include "runtime/core/cpu/interp_run_modes.h"
#include "runtime/core/cpu/interp_transfer.h"

using namespace interp_impl;

namespace {

// Room a block needs below the instruction guard: none of its steps but the
// last may reach it.
constexpr uint64_t k_block_guard_room = k_block_guard_room_lean;

// The cached block at cur, when the run loop may use one there: aligned RAM
// code above the kernel area, and no stop address among its inner steps.
inline InterpBlock* cached_block_at(uint32_t cur, uint32_t stop) {
    interp_block_sites_check();
    const uint32_t cphys = cur & 0x1FFFFFFF;
    if ((cur & 3) || !interp_code_segment(cur) || cphys < 0x10000 || cphys >= g_psx_ram_size) return nullptr;
    InterpBlock* b = nullptr;
    // The hit test inline; a miss, a stale block or an empty one takes the lookup.
    if (InterpBlock* t = g_interp_block_table) [[likely]] {
        const uint32_t phys = cphys & g_psx_ram_mask;
        InterpBlock* c = &t[(cur >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
        if (c->pc == cur && c->phys == phys && c->steps) {
            const uint8_t* ram = interp_ram() + phys;
            const uint32_t words = c->words;
            bool same = true;
            uint32_t k = 0;
            for (; k + 2 <= words; k += 2) {
                uint64_t x, y;
                std::memcpy(&x, ram + 4 * k, 8);
                std::memcpy(&y, &c->word[k], 8);
                if (x != y) {
                    same = false;
                    break;
                }
            }
            if (same && k < words) {
                uint32_t x;
                std::memcpy(&x, ram + 4 * k, 4);
                same = x == c->word[k];
            }
            if (same) {
                ++g_interp_block_stats.entries;
                b = c;
            }
        }
    }
    if (!b) b = interp_block_lookup(cur);
    if (b && stop && stop - (cur + 4) < 4u * (b->steps - 1u)) return nullptr;
    return b;
}

// The entry-time interrupt poll: true when an interrupt taken there moved
// the run elsewhere (the dispatch ends at once).
bool entry_poll_leaves(CPUState* cpu, uint32_t pc, const InterpRunModes& modes) {
    if (!modes.entry_poll) return false;
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    const bool deliverable = (i_stat & i_mask) && !psx_get_in_exception() && (sr & 1) && (sr & 0x400);
    if (!deliverable && (++g_interp.entry_poll_counter % 64) != 0) return false;
    cpu->pc = pc;
    g_last_dirty_irq_pump_insns = g_dirty_ram_insns_run;
    psx_check_interrupts_at(cpu, pc);
    if (cpu->pc == 0) cpu->pc = pc;
    if (interp_same_address(cpu->pc, pc & 0x1FFFFFFF)) return false;
    g_dirty_interp_chain_target = cpu->pc;
    interp_ld_flush(cpu->gpr);
    ++g_dirty_ram_blocks_run;
    return true;
}

// The cached block at the loop's top, by the executor its mode allows: the
// lean runner's chain, the settled runner or the checked one. Returns
// k_lean_resume (go on at `resume` from the loop's top), k_lean_break (leave
// the run) or k_lean_post (the step r, w, next still needs the loop's
// post-step handling).
[[gnu::always_inline]] inline int run_cached_block(CPUState* cpu, InterpBlock* blk, const TransferGates& gates,
                                                   const InterpRunModes& modes, bool& dirty_flag, uint32_t& page,
                                                   uint64_t& n, bool& plain, int& r, uint32_t& w, uint32_t& next,
                                                   uint32_t& resume) {
    const int mode = block_mode(blk, 0, true);
    const int track = modes.track;
    bool stay;
    if (mode) {
        ++g_interp_block_stats.fast;
        if (mode == 2 && blk->lean && lean_entry_ok(cpu)) {
            ++g_interp_block_stats.lean;
            LeanLoop ll{gates.stop, gates.out_of_span && !gates.in_text && !gates.low_entry, dirty_flag, page, modes};
            const int c = track == 0   ? run_block_lean<2, 0>(cpu, blk, ll, n, plain, r, w, next, resume)
                          : track == 1 ? run_block_lean<2, 1>(cpu, blk, ll, n, plain, r, w, next, resume)
                                       : run_block_lean<2, 2>(cpu, blk, ll, n, plain, r, w, next, resume);
            dirty_flag = ll.dirty_flag;
            page = ll.page;
            if (c == k_lean_break) return k_lean_break;
            stay = c != k_lean_resume;
        } else {
            stay = track == 0   ? run_block<true, 0>(cpu, blk, mode, n, plain, r, w, next, resume)
                   : track == 1 ? run_block<true, 1>(cpu, blk, mode, n, plain, r, w, next, resume)
                                : run_block<true, 2>(cpu, blk, mode, n, plain, r, w, next, resume);
        }
    } else {
        stay = track == 0   ? run_block<false, 0>(cpu, blk, 0, n, plain, r, w, next, resume)
               : track == 1 ? run_block<false, 1>(cpu, blk, 0, n, plain, r, w, next, resume)
                            : run_block<false, 2>(cpu, blk, 0, n, plain, r, w, next, resume);
    }
    return stay ? k_lean_post : k_lean_resume;
}

// The run loop's side of the transfer tail: nothing of its own to write
// back; the modes are taken again at the next cached block.
struct RunSide {
    static void settle() {}
    static void resume() {}
    static bool checked(uint32_t t) { return psx_interrupts_checked_at_current_cycle(t); }
    static bool known(uint32_t) { return false; }
};

}  // namespace

// The end of a dirty-RAM dispatch: the entry poll and the run loop. The
// caller restores markers.
InterpRunResult interp_run_loop(CPUState* cpu, uint32_t pc, uint32_t stop, bool out_of_span, bool in_text, bool low_entry,
                                bool dirty_flag, DirtyPcStats* st) {
    const uint32_t phys = pc & 0x1FFFFFFF;
    InterpRunModes modes = run_modes_at_entry();
    if (entry_poll_leaves(cpu, pc, modes)) return {false, 0};

    const uint32_t saved_pc = cpu->pc;
    uint32_t cur = pc, page = phys >> 12;
    uint64_t n = 0;
    bool plain = plain_block();
    // The uncached step drops every hook while nothing is configured; the
    // answer moves only where plain is asked again.
    bool quiet = plain && hooks_quiet();
    // Each step of an entry in the game text asks whether compiled code takes over.
    const bool handoff_each = out_of_span && in_text;
    const TransferGates gates{stop, low_entry, out_of_span, in_text};
    for (;;) {
        uint32_t w, next;
        int r;
        InterpBlock* blk = nullptr;
        if (g_interp_block_cache_on && plain && dirty_flag && !handoff_each && !g_ld_pend_armed &&
            n < k_block_guard_room)
            blk = cached_block_at(cur, stop);
        if (blk) {
            // An uncached step or a block before may have reached anything.
            run_modes_take(modes);
            uint32_t resume;
            const int c = run_cached_block(cpu, blk, gates, modes, dirty_flag, page, n, plain, r, w, next, resume);
            quiet = plain && hooks_quiet();
            if (c == k_lean_break) break;
            if (c == k_lean_resume) {
                cur = resume;
                continue;
            }
        } else {
            const uint32_t cphys = cur & 0x1FFFFFFF;
            w = interp_fetch(cur);
            if ((cphys & ~8u) == k_game_spin_check_phys) [[unlikely]] {
                if (cphys == k_game_spin_check_phys + 8 && w == 0x080262F2u) w = 0x080262F4u;
                else if (cphys == k_game_spin_check_phys && w == 0x10620003u) w = 0x10000003u;
            }
            g_unsupported_seen = 0;
            r = quiet ? exec_one<0>(cpu, cur, w, &next) : exec_one<k_hooks_all>(cpu, cur, w, &next);
        }
        if (g_unsupported_seen) {
            if (n == 0) {
                cpu->pc = saved_pc;
                return {true, 0};
            }
            interp_record_unsupported_run(cpu, pc, n);
            ++g_dirty_ram_unsupported_midblock;
            cpu->pc = 0;
            break;
        }
        ++g_dirty_ram_insns_run;
        ++n;
        if (interp_mtc0_sw_interrupt_pending(cpu, w)) r = interp_take_sw_interrupt(cpu, r, next);
        // Only a transfer or an instruction that calls out (coprocessors,
        // memory, traps) can reach a hook owner's configuration.
        if (r || (w >> 26) >= 0x10 || (w & 0xFC00003Eu) == 0x0C) {
            plain = plain_block();
            quiet = plain && hooks_quiet();
        }

        uint32_t cont;
        if (r == 0) {
            if (out_of_span && in_text && psx_game_text_native_ok_full(next) && interp_enter_compiled(cpu, next)) {
                ++g_dirty_ram_native_handoffs;
                ++g_dirty_ram_blocks_run;
                break;
            }
            if (stop && next == stop) {
                cpu->pc = stop;
                if (!psx_interrupts_checked_at_current_cycle(stop)) {
                    interp_pump_check_at(cpu, stop, DIRTY_SITE_STOP);
                    if (cpu->pc == 0) cpu->pc = stop;
                }
                g_dirty_interp_chain_target = cpu->pc;
                ++g_dirty_ram_blocks_run;
                break;
            }
            const uint32_t nphys = next & 0x1FFFFFFF;
            if (!g_ld_pend_armed && nphys < 0x10000 && psx_kernel_patch_range_ends_at(nphys) &&
                psx_kernel_bless_dispatchable(next)) {
                cpu->pc = next;
                ++g_dirty_ram_native_handoffs;
                ++g_dirty_ram_blocks_run;
                break;
            }
            const uint32_t npage = nphys >> 12;
            if ((dirty_flag && npage == page) || (!out_of_span && interp_in_span(next))) {
                // same dirty page, or still inside the span
            } else if (dirty_ram_is_dirty(next)) {
                dirty_flag = true;
            } else if (psx_game_address_in_text(next) && !psx_game_text_native_ok(next)) {
                dirty_flag = false;
            } else {
                cpu->pc = next;
                dirty_ram_pump_boundary(cpu, next, DIRTY_SITE_BOUNDARY);
                ++g_dirty_ram_blocks_run;
                break;
            }
            page = npage;
            cont = next;
        } else {
            RunSide side;
            uint32_t t;
            if (!transfer_tail(cpu, side, gates, n, &t)) break;
            dirty_flag = true;
            page = (t & 0x1FFFFFFF) >> 12;
            cont = t;
        }

        if (n >= 1000000) {
            g_unsupported_pc = cont;
            g_unsupported_insn = interp_fetch(cont);
            g_unsupported_reason = "instruction guard";
            interp_record_unsupported_run(cpu, pc, n);
            ++g_dirty_ram_guard_yields;
            ++g_dirty_ram_blocks_run;
            cpu->pc = cont;
            if (st) st->insns += 1000000;
            g_dirty_interp_chain_target = cont;
            if (g_dirty_ram_insns_run - g_last_dirty_irq_pump_insns >= 4096) {
                interp_ld_flush(cpu->gpr);
                interp_pump_check_at(cpu, cont, DIRTY_SITE_GUARD);
                if (cpu->pc == 0) cpu->pc = cont;
            }
            return {false, 0};
        }
        cur = cont;
    }
    return {false, n};
}