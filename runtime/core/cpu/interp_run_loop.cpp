// The dirty-RAM run loop: its entry (the entry poll, the run's record, the
// loop for the PGXP tracking its blocks go by) and the loop itself: the lean
// chain (lean blocks one after another, with the run loop's handling of each
// transfer between them, while nothing else runs), and the turns outside it
// (interp_run_top.cpp).
#include <new>
#include <type_traits>

#include "runtime/core/cpu/interp_lean.h"
#include "runtime/core/cpu/interp_run_modes.h"
#include "runtime/core/cpu/interp_transfer.h"

namespace interp_impl {
namespace {

// The lean chain's side of the transfer tail: its locals go back to the
// globals around anything else, which may reach anything (a new epoch,
// unless it moved nothing the epoch rests on: lean_chain_begin). The
// verdict and the poll watch are made afresh either way: a device service
// may have moved the interrupt state and the deadline they took.
template <int F, int T> struct LeanSide {
    CPUState* cpu;
    LeanRun<F, T>& L;
    int& idle;
    InterpRunModes& modes;
    LeanVerdict& verdict;
    PollWatch& poll;
    const uint32_t stop;
    const uint64_t& n;
    [[gnu::always_inline]] void settle() {
        L.write_back();
        lean_chain_left(cpu, stop);
    }
    [[gnu::always_inline]] void resume() {
        L.load();
        run_modes_take(modes);
        lean_chain_begin(cpu, stop, n);
        verdict = LeanVerdict{};
        verdict.stop = stop;
        poll.blk = nullptr;
        idle = -1;
    }
    [[gnu::always_inline]] bool checked(uint32_t t) {
        return lean_checked_here(L, t) || lean_quiet_check(cpu, L, t, idle);
    }
    [[gnu::always_inline]] static bool known(uint32_t t) {
        const InterpBlock* const m = &g_interp_block_table[(t >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
        return m->pc == t && (m->chain_ok == g_interp.lean_epoch || m->miss_ok == g_interp.lean_epoch);
    }
};

// Whether nb runs lean with the mode F at the chain's count and batch: asked
// again where a deadline a drive's withdrawn answer left behind moved up.
template <int F>
[[gnu::always_inline]] inline bool lean_mode_is(const InterpBlock* nb, uint64_t cnt, uint32_t bt) {
    if (block_mode_cycles(nb, 0, cnt, bt, 0, true) == F) [[likely]]
        return true;
    return g_psx_devices_horizon_behind && psx_devices_horizon_refresh() &&
           block_mode_cycles(nb, 0, cnt, bt, 0, true) == F;
}

// The transfer to nb at t when the chain may take it as it stands: under the
// verdict, or for a block this chain already took with the quiet check's
// answer. True with blk moved to nb (`tags` set where its words may miss:
// the epoch took it with its misses, or a refill since evicted one of its
// lines); false leaves the transfer to the tail, with `leave` set when the
// chain must go back to the loop's top instead.
template <int F, int T>
[[gnu::always_inline]] inline bool lean_chain_next(CPUState* cpu, LeanRun<F, T>& L, InterpBlock*& blk, int c,
                                                   uint64_t& n, uint32_t& resume, LeanVerdict& verdict, LeanLoop& ll,
                                                   PollWatch& poll, int& idle, bool& leave, bool& tags) {
    const uint32_t t = cpu->pc;
    InterpBlock* const nb = &g_interp_block_table[(t >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    bool known = false;
    if (verdict.holds_known(L, nb, t, n, known) ||
        (ll.modes.idle_skip && verdict.holds_idle(L, nb, t, n, known))) [[likely]] {
        ++L.insns;
        ++n;
        if (!lean_checked_here(L, t)) lean_quiet_counts(L);
        ll.dirty_flag = true;
        ll.page = (t & 0x1FFFFFFF) >> 12;
        resume = t;
        ++L.chained;
        if (c == k_lean_jumped_poll && nb == blk) poll_skip(poll, L, cpu, blk, n, idle);
        blk = nb;
        tags = known;  // else a block the epoch took, whose words hit
        return true;
    }
    // A block this chain already took: only lean steps ran since, so the
    // gates the loop's top tests (plain, the cache switch, a pending load,
    // the dirty page) still hold, and nothing outside set the flags tested
    // here first. The overlay query asks first: a yes goes the whole way,
    // where it is asked again.
    if (t != 0 && nb->pc == t && (nb->chain_ok == g_interp.lean_epoch || nb->miss_ok == g_interp.lean_epoch) &&
        ll.chain && n + 2 < k_block_guard_room_lean &&
        ((n + 1) & g_debug_poll_mask) != 0 && !(g_psx_call_bail | g_rfe_escape_pending | g_psx_mod_function_entry_hooks) &&
        !(g_overlay_loader_live && overlay_loader_is_candidate(t & 0x1FFFFFFF))) {
        ++L.insns;
        ++n;
        // A check with anything to do leaves no trace before it falls back.
        const bool checked = lean_checked_here(L, t);
        if (checked || lean_quiet_check(cpu, L, t, idle)) {
            ll.dirty_flag = true;
            ll.page = (t & 0x1FFFFFFF) >> 12;
            resume = t;
            if (!lean_mode_is<F>(nb, L.cnt, L.bt) || !(L.cs < 32 && L.dr <= 32)) {
                leave = true;
                return false;
            }
            if (!checked && verdict.may_take()) verdict.take(L);
            ++L.chained;
            // While PGXP tracks, a pass's load and register steps give
            // each pass the same shadows as the one before.
            if (c == k_lean_jumped_poll && nb == blk) poll_skip(poll, L, cpu, blk, n, idle);
            tags = nb->chain_ok != g_interp.lean_epoch;
            blk = nb;
            return true;
        }
        --L.insns;
        --n;
    }
    return false;
}

// The loop's top for the block at t after the transfer tail: the block the
// lean runner takes there with the same mode (true, `tags` as lean_chain_next
// sets it), else false with the state written back when `settled`.
template <int F, int T>
[[gnu::always_inline]] inline bool lean_chain_top(CPUState* cpu, LeanRun<F, T>& L, InterpBlock*& blk, uint32_t t,
                                                  uint64_t n, bool plain, LeanLoop& ll, bool& settled, bool& tags) {
    // A block the chain has not taken since the epoch moved: something else
    // may have run, and switched a mode.
    const bool known = LeanSide<F, T>::known(t);
    if (!known) run_modes_take(ll.modes);
    if (!g_interp_block_cache_on || !plain || g_ld_pend_armed || n >= k_block_guard_room_lean || ll.modes.track != T)
        return false;
    InterpBlock* nb = &g_interp_block_table[(t >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    if (known) {
        // lean_entry_ok's credit registers; the rest it reads holds through a chain.
        if (!lean_mode_is<F>(nb, L.cnt, L.bt) || !(L.cs < 32 && L.dr <= 32)) return false;
        tags = nb->chain_ok != g_interp.lean_epoch;
    } else {
        // The probe and the tests read RAM, the table and flags no lean step
        // moves, and the count and credits from the locals: they stay live
        // unless the chain leaves (the tail settled anything else it ran).
        nb = block_probe(t, ll.stop);
        // A block whose words miss runs lean with its misses, untaken by the epoch.
        uint32_t misses = 0;
        if (!nb || !nb->lean || block_mode(nb, 0, true, L.cnt, L.bt, &misses, true) != F ||
            !lean_entry_ok(cpu, L.cs, L.dr)) {
            L.write_back();
            settled = true;
            return false;
        }
        if (misses) nb->miss_ok = g_interp.lean_epoch;
        else chain_take_block(nb);
        tags = misses != 0;
    }
    ++L.chained;
    blk = nb;
    return true;
}

// A block cut short of a transfer (its step bound, its page's end) falls
// into the next: the run loop's handling of the plain step that ended it,
// which makes no interrupt check, then the loop's top, as at a transfer.
// -1 goes on in blk; else the code the chain leaves with (k_lean_post with
// nothing counted yet; with `settled` the state is already written back).
template <int F, int T>
[[gnu::always_inline]] inline int lean_fall_on(CPUState* cpu, LeanRun<F, T>& L, InterpBlock*& blk, LeanLoop& ll,
                                               uint64_t& n, bool& plain, uint32_t w, uint32_t next, uint32_t& resume,
                                               bool& settled, bool& tags) {
    const uint32_t nphys = next & 0x1FFFFFFF;
    if (!lean_may_fall(ll, n, next)) return k_lean_post;
    // A block this chain already took: its page's dirty answer cannot have moved since.
    if (!LeanSide<F, T>::known(next) && !(ll.dirty_flag && (nphys >> 12) == ll.page) && !dirty_ram_is_dirty(next))
        return k_lean_post;
    ++L.insns;
    ++n;
    if ((w >> 26) >= 0x10) plain = plain_block();
    ll.dirty_flag = true;
    ll.page = nphys >> 12;
    resume = next;
    return lean_chain_top(cpu, L, blk, next, n, plain, ll, settled, tags) ? -1 : k_lean_resume;
}

// The chain's turn left the chain: its locals back to the globals (unless
// the leaving path wrote them back already) and the plain answer's hooks.
template <int F, int T> [[gnu::always_inline]] inline void lean_leave_here(LeanRun<F, T>& L, RunLoop& rl, bool settled) {
    if (!settled) L.settle();
    lean_chain_left(L.cpu, rl.ll.stop);
    rl.m.dirty_flag = rl.ll.dirty_flag;
    rl.m.page = rl.ll.page;
    rl.m.quiet = rl.m.plain && hooks_quiet();
}
template <int F, int T> [[gnu::noinline]] void lean_leave_out(LeanRun<F, T>& L, RunLoop& rl, bool settled) {
    lean_leave_here(L, rl, settled);
}
// In line for the plain chain; out of line while PGXP tracks, where the
// tracked write-back at each exit would crowd the chain's turn.
template <int F, int T> [[gnu::always_inline]] inline void lean_leave(LeanRun<F, T>& L, RunLoop& rl, bool settled) {
    if constexpr (T == 0)
        lean_leave_here(L, rl, settled);
    else
        lean_leave_out(L, rl, settled);
}

// A chain's locals, made afresh where it starts (out of line: the loop's
// own inline budget goes to the chain's turn).
template <int F, int T> [[gnu::noinline, gnu::hot, gnu::flatten]] void lean_start(LeanRun<F, T>& L, CPUState* cpu) {
    new (&L) LeanRun<F, T>(cpu);
}

}  // namespace

// The run loop: each turn runs the lean chain's next block, a settled or
// checked block, or uncached steps, and every step that ends a turn outside
// the chain takes the one post-step handling (run_post_step). While the
// chain runs, its locals stay live from block to block and its transfers go
// straight on where the run loop's handling would go on to the same block
// with the same mode; anything else leaves the chain at the matching point.
template <int T> int run_loop(CPUState* cpu, RunLoop& rl, InterpRunResult& res) {
    // The chain's locals, made afresh where a chain starts.
    union Slot {
        Slot() {}
        LeanRun<2, T> L;
    } slot;
    static_assert(std::is_trivially_destructible_v<LeanRun<2, T>>);
    LeanRun<2, T>& L = slot.L;
    PollWatch& poll = s_poll_watch;
    int idle = -1;
    LeanVerdict verdict;
    LeanLoop& ll = rl.ll;
    RunMoving& m = rl.m;
    LeanSide<2, T> side{cpu, L, idle, ll.modes, verdict, poll, ll.stop, m.n};
    const TransferGates lean_gates{ll.stop, false, true, false};
    InterpBlock* blk = nullptr;
    bool live = false;  // the chain's turn: blk runs lean with L's locals
    // Whether blk's words may miss: the epoch has not taken it as a block
    // whose words all hit (its tags are tested where it is entered).
    bool tags = true;
    for (;;) {
        int r, c = 0;
        uint32_t w, next, resume;
        if (!live) [[unlikely]] {
            const int k = run_top<T>(cpu, rl, blk, res);
            if (k == k_run_lean) {
                // A chain starts: the stop and the entry's gates are its own.
                lean_chain_begin(cpu, ll.stop, m.n);
                lean_start(L, cpu);
                L.links.falls = 0;
                L.links.fell_k = k_links_none;
                L.links.ll = &ll;
                ll.dirty_flag = m.dirty_flag;
                ll.page = m.page;
                poll.blk = nullptr;
                idle = -1;
                verdict = LeanVerdict{};
                verdict.stop = ll.stop;
                tags = true;
                live = true;
                continue;
            }
            if (k == k_run_on) continue;
            return k;
        } else if ((c = lean_block<2, T>(cpu, L, blk, m.n, m.plain, r, w, next, resume, verdict, ll, tags)) ==
                   k_lean_fell) {
            bool settled = false;
            const int f = lean_fall_on<2, T>(cpu, L, blk, ll, m.n, m.plain, w, next, resume, settled, tags);
            if (f < 0) continue;
            live = false;
            lean_leave(L, rl, settled);
            if (f == k_lean_resume) {
                m.cur = resume;
                continue;
            }
        } else if (c == k_lean_jumped || c == k_lean_jumped_poll) {
            bool back = false;
            if (lean_chain_next(cpu, L, blk, c, m.n, resume, verdict, ll, poll, idle, back, tags)) continue;
            live = false;
            if (back) {
                lean_leave(L, rl, false);
                m.cur = resume;
                continue;
            }
            if (!ll.chain || g_unsupported_seen || m.n + 1 >= k_block_guard_room_lean) {
                // The transfer that ended the block, for the post-step handling.
                const uint32_t lastpc = blk->pc + 4u * (blk->steps - 1u);
                r = 1;
                w = blk->ops[blk->steps - 1].word;
                next = lastpc + 4;
                lean_leave(L, rl, false);
            } else {
                ++L.insns;
                ++m.n;
                m.plain = plain_block();
                uint32_t t;
                if (!transfer_tail(cpu, side, lean_gates, m.n, &t)) {
                    lean_leave(L, rl, false);
                    res = {false, m.n};
                    return k_run_over;
                }
                ll.dirty_flag = true;
                ll.page = (t & 0x1FFFFFFF) >> 12;
                bool settled = false;
                if (lean_chain_top(cpu, L, blk, t, m.n, m.plain, ll, settled, tags)) {
                    live = true;
                    continue;
                }
                lean_leave(L, rl, settled);
                m.cur = t;
                continue;
            }
        } else {
            live = false;
            lean_leave(L, rl, false);
            if (c == k_lean_break) {
                res = {false, m.n};
                return k_run_over;
            }
            if (c == k_lean_resume) {
                m.cur = resume;
                continue;
            }
        }
        if (run_post(cpu, rl, r, w, next, res) != k_run_on) return k_run_over;
    }
}
template int run_loop<0>(CPUState*, RunLoop&, InterpRunResult&);
template int run_loop<1>(CPUState*, RunLoop&, InterpRunResult&);
template int run_loop<2>(CPUState*, RunLoop&, InterpRunResult&);
}  // namespace interp_impl

using namespace interp_impl;

namespace {

// The entry-time interrupt poll: true when an interrupt taken there moved
// the run elsewhere (the dispatch ends at once).
bool entry_poll_leaves(CPUState* cpu, uint32_t pc, const InterpRunModes& modes) {
    // Where the guard yielded the run that never yielded goes on unchecked.
    const bool resumed = interp_guard_resumes_at(pc);
    g_interp.guard_held = false;
    if (!modes.entry_poll || resumed) return false;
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

}  // namespace

// The end of a dirty-RAM dispatch or of the bus executor: the entry poll and
// the run loop. The caller restores markers.
InterpRunResult interp_run_loop(CPUState* cpu, const InterpRunEntry& e) {
    InterpRunModes modes = run_modes_at_entry(e.bus);
    // A chain of another run starts its own epoch.
    g_interp.lean_left.epoch = 0;
    g_interp.lean_step_noted = false;
    if (entry_poll_leaves(cpu, e.pc, modes)) return {false, 0};

    const TransferGates gates{e.stop, e.low_entry, e.out_of_span, e.in_text};
    const bool chain = e.out_of_span && !e.in_text && !e.low_entry;
    const bool plain = plain_block();
    // The uncached step drops every hook while nothing is configured; the
    // answer moves only where plain is asked again.
    const uint32_t page = (e.pc & 0x1FFFFFFF) >> 12;
    RunLoop rl{{e.stop, chain, e.dirty_flag, page, modes},
               gates,
               e.pc,
               cpu->pc,
               e.out_of_span && e.in_text,
               e.st,
               {e.pc, page, e.dirty_flag, plain, plain && hooks_quiet(), 0}};
    InterpRunResult res{false, 0};
    // The tracking the last run's blocks went by is the likely one; each
    // cached block takes the modes again and a change moves to its loop.
    int track = g_interp.pgxp_live ? 1 + g_interp.pgxp_cpu : 0;
    for (;;) {
        const int k = track == 0   ? run_loop<0>(cpu, rl, res)
                      : track == 1 ? run_loop<1>(cpu, rl, res)
                                   : run_loop<2>(cpu, rl, res);
        if (k == k_run_over) return res;
        track = rl.ll.modes.track;
    }
}

// A stale verdict never matches (each is keyed on the decode count), but
// the ways it holds decide which of the next program's verdicts a set
// gives up: a program run after others would keep other verdicts than
// after a fresh start. A power-on empties them.
template <int T>
static void lean_verdicts_forget() {
    using Track = interp_impl::LeanTrack<T>;
    for (auto& set : Track::steady_verdicts) std::fill(std::begin(set), std::end(set), typename Track::SteadyVerdict{});
    Track::kept_self.at = nullptr;
    Track::kept_moved.at = nullptr;
    Track::kept_legs.at = nullptr;
    for (auto& set : Track::legs_verdicts) std::fill(std::begin(set), std::end(set), typename Track::LegsVerdict{});
    for (auto& set : Track::legs_twice_verdicts)
        std::fill(std::begin(set), std::end(set), typename Track::LegsVerdict{});
    std::fill(std::begin(Track::legs_refusals), std::end(Track::legs_refusals), typename Track::LegsRefusal{});
    std::fill(std::begin(Track::leg_refusals), std::end(Track::leg_refusals), typename Track::LegsRefusal{});
    std::fill(std::begin(Track::repeat_looks), std::end(Track::repeat_looks), typename Track::RepeatLook{});
    std::fill(std::begin(Track::ring_looks), std::end(Track::ring_looks), typename Track::RepeatLook{});
    std::fill(std::begin(Track::ring_far_looks), std::end(Track::ring_far_looks), typename Track::RepeatLook{});
    std::fill(std::begin(Track::legs_looks), std::end(Track::legs_looks), typename Track::RepeatLook{});
    Track::ring_looks_last = 0;
    Track::ring_far_last = 0;
    Track::legs_looks_last = 0;
    Track::repeat_at = nullptr;
}

void interp_lean_power_on_reset(void) {
    lean_verdicts_forget<1>();
    lean_verdicts_forget<2>();
    interp_impl::bare_guard_marked = {};
    interp_impl::bare_follow_marked = {};
    std::fill(std::begin(interp_impl::g_links_self_kept), std::end(interp_impl::g_links_self_kept),
              interp_impl::LinksSelfKept{});
    interp_impl::g_idle_none_marks_n = 0;
}
