// The run loop's turns outside the lean chain: the cached block at the
// loop's top, settled and checked blocks, and turns of uncached steps (the
// bus executor's run is one such turn), kept apart from the loop
// (interp_run_loop.cpp) so each keeps its registers.
#include <cstring>

#include "runtime/core/cpu/interp_cached.h"
#include "runtime/core/cpu/interp_run_modes.h"
#include "runtime/core/cpu/interp_transfer.h"

using namespace interp_impl;

namespace {

// The cached block at the loop's top, when the run may use one there:
// aligned RAM code above the kernel area, and no stop address among its inner steps.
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

// A settled or checked block (run_block), out of line: the loop's top keeps
// its own registers.
template <bool S, int T>
[[gnu::noinline]] bool run_settled(CPUState* cpu, InterpBlock* b, int mode, uint64_t& n, bool& plain, int& r,
                                   uint32_t& w, uint32_t& next, uint32_t& resume) {
    return run_block<S, T>(cpu, b, mode, n, plain, r, w, next, resume);
}

// The bus mode's post-step handling: BIOS code goes on while it runs in ROM,
// and the run ends where it leaves ROM, at the stop, where an interrupt
// moved it, or at the guard. It takes no block, native route or nested call.
// Only a refused run sets the result here; steps counts the rest.
[[gnu::always_inline]] inline int bus_post_step(CPUState* cpu, const RunLoop& rl, RunMoving& m, uint32_t stop, int r,
                                                uint32_t w, uint32_t next, InterpRunResult& res) {
    if (g_unsupported_seen) {
        run_unsupported_end(cpu, rl, m, res);
        return k_run_over;
    }
    ++m.n;
    ++g_interp_stats.bus_insns_run;
    ++g_dirty_ram_insns_run;
    if (interp_mtc0_sw_interrupt_pending(cpu, w)) r = interp_take_sw_interrupt(cpu, r, next);
    uint32_t cont;
    if (r == 0) {
        if (stop && next == stop) {
            cpu->pc = stop;
            if (!psx_interrupts_checked_at_current_cycle(stop)) {
                interp_pump_check_at(cpu, stop, DIRTY_SITE_STOP);
                if (cpu->pc == 0) cpu->pc = stop;
            }
            return k_run_over;
        }
        if (!interp_in_rom(next)) {
            cpu->pc = next;
            dirty_ram_pump_boundary(cpu, next, DIRTY_SITE_BOUNDARY);
            return k_run_over;
        }
        cont = next;
    } else {
        if (g_psx_call_bail) return k_run_over;
        if (g_rfe_escape_pending) psx_rfe_escape_check(cpu);
        const uint32_t t = cpu->pc;
        if (t == 0) return k_run_over;
        if (!psx_interrupts_checked_at_current_cycle(t)) {
            interp_pump_check_at(cpu, t, DIRTY_SITE_AFTER_TRANSFER);
            if (g_psx_call_bail) return k_run_over;
            if (cpu->pc == 0) cpu->pc = t;
            if (cpu->pc != t) return k_run_over;
        }
        if (t == stop || !interp_in_rom(t)) return k_run_over;
        cont = t;
    }
    if (m.n >= 1000000) [[unlikely]] {
        // The guard: the caller's dispatch loop goes on at cont, with no
        // interrupt check there (as run_post_step's).
        cpu->pc = cont;
        interp_guard_yield_at(cont);
        return k_run_over;
    }
    m.cur = cont;
    return k_run_on;
}

// Uncached steps from rl.m.cur: in the bus mode (B) every step goes by the
// hooks, fetched over the bus, until the run ends; else until the loop's
// top may ask for a cached block.
template <bool B> int steps(CPUState* cpu, RunLoop& rl, InterpRunResult& res) {
    // In locals while the steps run: nothing they call can reach them.
    RunMoving m = rl.m;
    const uint32_t stop = rl.gates.stop;
    int k;
    for (;;) {
        const uint32_t cur = m.cur, cphys = cur & 0x1FFFFFFF;
        uint32_t w = interp_fetch(cur), next;
        if (!B && (cphys & ~8u) == k_game_spin_check_phys) [[unlikely]] {
            if (cphys == k_game_spin_check_phys + 8 && w == 0x080262F2u) w = 0x080262F4u;
            else if (cphys == k_game_spin_check_phys && w == 0x10620003u) w = 0x10000003u;
        }
        g_unsupported_seen = 0;
        if constexpr (B) {
            // With no hook owner configured the hooks' step is the plain one.
            const int r = plain_block() && hooks_quiet() ? exec_one<0>(cpu, cur, w, &next)
                                                         : exec_one<k_hooks_all>(cpu, cur, w, &next);
            if ((k = bus_post_step(cpu, rl, m, stop, r, w, next, res)) != k_run_on) {
                if (!res.refused) res.insns = m.n;
                break;
            }
        } else {
            const int r = m.quiet ? exec_one<0>(cpu, cur, w, &next) : exec_one<k_hooks_all>(cpu, cur, w, &next);
            if ((k = run_post_step(cpu, rl, m, r, w, next, res)) != k_run_on || run_may_cache(rl, m)) break;
        }
    }
    rl.m = m;
    return k;
}

}  // namespace

namespace interp_impl {

int run_steps(CPUState* cpu, RunLoop& rl, InterpRunResult& res) {
    if (rl.ll.modes.bus) [[unlikely]]
        return steps<true>(cpu, rl, res);
    return steps<false>(cpu, rl, res);
}

int run_post(CPUState* cpu, RunLoop& rl, int r, uint32_t w, uint32_t next, InterpRunResult& res) {
    return run_post_step(cpu, rl, rl.m, r, w, next, res);
}

template <int T> int run_top(CPUState* cpu, RunLoop& rl, InterpBlock*& blk, InterpRunResult& res) {
    RunMoving& m = rl.m;
    blk = run_may_cache(rl, m) ? cached_block_at(m.cur, rl.ll.stop) : nullptr;
    // Only a block of lean steps does nothing a chain's epoch could not go on after.
    if (!blk || !blk->lean) g_interp.lean_left.lean_only = false;
    if (!blk) return run_steps(cpu, rl, res);
    // An uncached step or a block before may have reached anything.
    run_modes_take(rl.ll.modes);
    if (rl.ll.modes.track != T) {
        g_interp.lean_left.lean_only = false;
        return k_run_switch;
    }
    // A block whose fetches miss the instruction cache has each miss charged at its word.
    uint32_t misses = 0;
    int mode = block_mode(blk, 0, true, psx_cycle_count, g_psx_cyc_batch, &misses);
    // A deadline a drive's withdrawn answer left behind moves up, and the mode is asked again.
    if (!mode && g_psx_devices_horizon_behind && psx_devices_horizon_refresh()) [[unlikely]]
        mode = block_mode(blk, 0, true, psx_cycle_count, g_psx_cyc_batch, &misses);
    uint32_t resume, w, next;
    int r;
    bool stay;
    if (mode) {
        ++g_interp_block_stats.fast;
        if (mode == 2 && blk->lean && lean_entry_ok(cpu)) {
            ++g_interp_block_stats.lean;
            return k_run_lean;
        }
        if (misses) ++g_interp_block_stats.missing;
        stay = run_settled<true, T>(cpu, blk, mode, m.n, m.plain, r, w, next, resume);
    } else if (blk->lean && lean_entry_ok(cpu) && block_mode(blk, 0, true, psx_cycle_count, g_psx_cyc_batch, nullptr, true) == 2) {
        // A quiet deadline within the block's reach: the lean charges serve it in place.
        ++g_interp_block_stats.fast;
        ++g_interp_block_stats.lean;
        return k_run_lean;
    } else {
        stay = run_settled<false, T>(cpu, blk, 0, m.n, m.plain, r, w, next, resume);
    }
    m.quiet = m.plain && hooks_quiet();
    if (stay) return run_post_step(cpu, rl, m, r, w, next, res);
    m.cur = resume;
    return k_run_on;
}
template int run_top<0>(CPUState*, RunLoop&, InterpBlock*&, InterpRunResult&);
template int run_top<1>(CPUState*, RunLoop&, InterpBlock*&, InterpRunResult&);
template int run_top<2>(CPUState*, RunLoop&, InterpBlock*&, InterpRunResult&);

}  // namespace interp_impl
