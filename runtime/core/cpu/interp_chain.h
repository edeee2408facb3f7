// The lean chain's transfers: its epoch and verdict, the quiet interrupt
// check, steady self-loops, linked memos and steady cycles, quiet poll loops
// (interp_run_loop.cpp alone includes it).
#pragma once
#include <cstddef>
#include <cstring>
#include <iterator>

#include "runtime/core/cpu/interp_lean_run.h"
#include "runtime/core/cpu/interp_route.h"
#include "runtime/devices/timers/timers.h"

namespace interp_impl {
namespace {

// Chains and the blocks each has already taken: a block whose chain_ok is
// the current epoch passed every test of the loop's top but the count and
// the credit registers. Anything but lean steps and a quiet interrupt check
// in between starts a new epoch (g_interp.lean_epoch).

// A block every word of which hits, taken by the epoch: its lines note it.
inline void chain_take_block(InterpBlock* b) {
    const uint32_t e = g_interp.lean_epoch;
    if (b->chain_ok != e) interp_legs_moved();
    b->chain_ok = e;
    if (!g_interp.lines_noted) return;
    for (uint32_t a = b->pc & ~15u, end = b->pc + 4u * b->words; a < end; a += 16) {
        InterpLineTaken& l = g_interp_line_taken[(a >> 4) & 255];
        if (l.epoch != e) {
            l = {e, 0, 0, {}};
            lines_taken_mark((a >> 4) & 255, e);
        }
        bool noted = false;
        for (uint32_t k = 0; k < l.n; ++k) noted |= l.blk[k] == b;
        if (noted) continue;
        if (l.n < std::size(l.blk)) l.blk[l.n++] = b;
        else l.over = 1;
    }
}

inline void lean_chain_forget(void);

// A block the epoch took with its misses, or untook when a refill evicted one
// of its words, whose words all hit again: taken as a hitting block, as the
// loop's top takes one, so the verdict and the links hold for the transfers
// into it until a refill evicts one of its words once more.
[[gnu::noinline]] inline bool chain_retake(InterpBlock* b) {
    uint32_t extra;
    if (g_psx_icache_active && b->tags_gen != g_psx_icache_gen) {
        if (block_miss_words(b, &extra)) return false;
        b->tags_gen = g_psx_icache_gen;
    }
    chain_take_block(b);
    return true;
}

// A block the epoch knows with its misses whose words miss as the tags
// stand: no transfer links into its memo (chain_retake would refuse it), so
// a link's search for a recording of it is left unmade.
[[gnu::always_inline]] inline bool chain_known_missing(InterpBlock* b) {
    const uint32_t e = g_interp.lean_epoch;
    if (b->miss_ok != e || b->chain_ok == e || !g_psx_icache_active || b->tags_gen == g_psx_icache_gen) return false;
    uint32_t extra;
    return block_miss_words(b, &extra) != 0;
}

// A usual recording's note where its block is untaken: kept, marked lost,
// where it holds for epoch e and a plain transfer (its answer rests on the
// recording and its links alone, whose moving clears it, but for the take);
// any other is cleared.
[[gnu::always_inline]] inline void links_note_lose(uint32_t& note, uint32_t e) {
    note = (note & ~k_links_apart) == e ? note | k_links_lost : 0u;
}

// A refill at a evicted a valid word of its line: the blocks the epoch took
// there are taken no longer (nor usual for a run of linked memos, in any
// of their recordings, until they are taken again) but as blocks whose tags
// each entry tests, or the epoch ends where the line noted too many.
[[gnu::noinline]] inline void lean_line_lost(uint32_t a) {
    const uint32_t e = g_interp.lean_epoch;
    g_interp.line_lost = true;
    InterpLineTaken& l = g_interp_line_taken[(a >> 4) & 255];
    if (!g_interp.lines_noted || (l.epoch == e && l.over)) {
        lean_chain_forget();
        return;
    }
    if (l.epoch != e) return;
    for (uint32_t k = 0; k < l.n; ++k) {
        InterpBlock* const b = l.blk[k];
        // (A block decoded again since in its place was taken by no epoch.)
        if (b->chain_ok == e) b->miss_ok = e;
        b->chain_ok = 0;
        interp_legs_moved();
        // (The spares' notes go: keeping them costs more than asking again.)
        links_note_lose(b->memo.links_usual, e);
        if (g_interp_memo_spares)
            for (InterpCreditMemo& s : g_interp_memo_spares[b - g_interp_block_table]) s.links_usual = 0;
    }
    l.epoch = 0;
    lines_taken_unmark((a >> 4) & 255);
}

// lean_line_lost with its commonest answer in line: no block the epoch took
// noted the line.
[[gnu::always_inline]] inline void lean_line_lost_at(uint32_t a) {
    if (g_interp.lines_noted && g_interp_line_taken[(a >> 4) & 255].epoch != g_interp.lean_epoch) {
        g_interp.line_lost = true;
        return;
    }
    lean_line_lost(a);
}

// miss_refills from the tags block_miss_words kept: the batch leaves what it
// left from them before (a refill's tags are its address's alone).
// Quiet: the lines lost noted no block of the epoch (lean_line_lost_at's mark alone).
[[gnu::always_inline]] inline bool miss_refills_lost_quiet(const InterpBlock* blk) {
    const uint32_t lost = blk->tag_lost;
    return !lost || (g_interp.lines_noted && !(lines_taken_from((blk->pc >> 4) & 255u, g_interp.lean_epoch) & lost));
}
// Quiet: that holds, and the run of linked memos counts the refills (links_miss_count).
template <bool Quiet = false>
[[gnu::always_inline]] inline void miss_refills_again(const InterpBlock* blk) {
    const uint32_t first = (blk->pc >> 4) & 255u;
    // The lines no refill made hold tag_seen's tags, as tag_after keeps
    // them: copied with the rest, no line asked.
    tag_lines_put(&g_psx_icache_tv[first * 4u], blk->tag_after, blk->tag_lines);
    // The lines lost where none of them noted a block of the epoch: the mark alone (lean_line_lost_at).
    if (const uint32_t lost = blk->tag_lost; lost) {
        if (Quiet || miss_refills_lost_quiet(blk)) [[likely]] {
            g_interp.line_lost = true;
        } else {
            for (uint32_t l = lost; l; l &= l - 1) lean_line_lost_at((first + uint32_t(__builtin_ctz(l))) << 4);
        }
    }
    if (blk->tag_refilled) psx_icache_tags_changed();
    if (!Quiet) ++g_interp_block_stats.refills_again;
}
[[gnu::noinline]] inline void miss_refills_keep(InterpBlock* blk, uint32_t refilled, uint32_t lost) {
    std::memcpy(blk->tag_after, &g_psx_icache_tv[((blk->pc >> 4) & 255u) * 4u], 16u * blk->tag_lines);
    blk->tag_refilled = refilled;
    blk->tag_lost = lost;
    blk->tag_after_ok = 1;
    blk->served_at = 0;
}
// miss_refills made one by one; `seen`: what they leave is kept.
[[gnu::noinline]] inline void miss_refills_ask(InterpBlock* blk, uint64_t misses, bool seen) {
    uint32_t refilled = 0, lost = 0;
    for (uint64_t m = misses; m; m &= m - 1) {
        const uint32_t a = blk->pc + 4u * uint32_t(__builtin_ctzll(m));
        if (a > 0x9FFFFFFFu) continue;
        const uint32_t line = 1u << ((a >> 4) - (blk->pc >> 4));
        refilled |= line;
        if (psx_icache_refill_line(a)) {
            lean_line_lost_at(a);
            lost |= line;
        }
    }
    if (refilled) psx_icache_tags_changed();
    if (seen) miss_refills_keep(blk, refilled, lost);
}
// The refills of a missing block's words `misses` once its bare run made
// their charges, as a batch: one generation step for them all. Where they
// are the misses block_miss_words found as the tags stand (the generation
// unmoved), which its kept tags then hold, what the batch leaves is kept.
// True where they left the lines as tag_after holds them.
[[gnu::always_inline]] inline bool miss_refills_seen(const InterpBlock* blk, uint64_t misses) {
    return blk->miss_gen == g_psx_icache_gen && misses == blk->miss_words && blk->tag_lines != 0 &&
           blk->tag_lines != k_tags_none;
}
// Where miss_refills takes the kept refills and loses no line a block of the epoch noted: nothing it calls.
[[gnu::always_inline]] inline bool miss_refills_quiet(const InterpBlock* blk, uint64_t misses) {
    return miss_refills_seen(blk, misses) && blk->tag_after_ok && miss_refills_lost_quiet(blk);
}
[[gnu::always_inline]] inline bool miss_refills(InterpBlock* blk, uint64_t misses) {
    const bool seen = miss_refills_seen(blk, misses);
    if (seen && blk->tag_after_ok) [[likely]] {
        miss_refills_again(blk);
        return true;
    }
    miss_refills_ask(blk, misses, seen);
    return false;
}

inline void lean_chain_forget(void) {
    g_interp.lines_noted = g_interp.line_lost;
    g_interp.line_lost = false;
    // Epochs stay below k_links_lost, k_links_fall, k_links_self and k_links_apart, the bits a
    // note of a run of linked memos sets beside one.
    if (++g_interp.lean_epoch == k_links_lost) [[unlikely]] {
        interp_legs_moved();
        if (g_interp_block_table)
            for (uint32_t i = 0; i < INTERP_BLOCK_TABLE_SIZE; ++i) {
                g_interp_block_table[i].chain_ok = 0;
                g_interp_block_table[i].miss_ok = 0;
                g_interp_block_table[i].miss.pass[0].epoch = g_interp_block_table[i].miss.pass[1].epoch = 0;
                g_interp_block_table[i].memo.links_usual = 0;
                if (g_interp_memo_spares)
                    for (InterpCreditMemo& s : g_interp_memo_spares[i]) s.links_usual = 0;
            }
        route_seen_forget();
        std::memset(g_interp_line_taken, 0, sizeof g_interp_line_taken);
        g_interp_lines_taken_epoch = 0;
        g_interp.lean_epoch = 1;
    }
}

inline InterpState::LeanRests lean_rests_now(const CPUState* cpu) {
    return {g_guest_store_count, g_guest_plain_store_count, g_psx_icache_gen, g_psx_icache_refills,
            g_dirty_ram_code_gen, i_stat, cpu->cop0[PSX_COP0_SR], g_debug_requests_run};
}

// Since r: no store but those the store-page table names (no device, code
// word or watched page written, no device wrote RAM), no cache tag moved but
// by refills (psx_icache_refill notes the lines they evicted), no code page,
// interrupt flag or status bit moved, no debug request ran (a settled step's
// serial-port read runs them), and the deadline stands measured.
inline bool lean_rests_hold(const InterpState::LeanRests& r, const CPUState* cpu) {
    return g_guest_store_count - r.stores == g_guest_plain_store_count - r.plain_stores &&
           g_psx_icache_gen - r.icache_gen == g_psx_icache_refills - r.icache_refills &&
           r.code_gen == g_dirty_ram_code_gen && r.i_stat == i_stat && r.sr == cpu->cop0[PSX_COP0_SR] &&
           r.requests == g_debug_requests_run && !g_psx_devices_deadline_stale;
}

// The chain leaves its run loop's turn, its locals written back. Where a
// settled step ended it, the stores, tags and code pages are noted as they
// stood before that step: what it wrote (a word of a block the epoch took,
// a tag) is seen as written outside the chain. The interrupt flags and the
// status register as the step left them: the chain's next check reads them.
inline void lean_chain_left(const CPUState* cpu, uint32_t stop) {
    InterpState::LeanRests r = lean_rests_now(cpu);
    if (g_interp.lean_step_noted) {
        g_interp.lean_step_noted = false;
        const InterpState::LeanRests& b = g_interp.lean_step_rests;
        r = {b.stores, b.plain_stores, b.icache_gen, b.icache_refills, b.code_gen, r.i_stat, r.sr, b.requests};
    } else {
        std::memset(g_psx_icache_lost, 0, sizeof g_psx_icache_lost);
    }
    g_interp.lean_left = {r, g_interp.lean_epoch, stop, true};
}

// Before the settled step op that ends the chain's turn: the rests and the
// lines refills evicted as the chain's leaving note takes them. A store to
// RAM or the scratchpad that reaches no decoded word and no watched page,
// the cache not isolated, moves nothing the epoch's blocks rest on (a kernel
// word or guarded text holds none of them) and is left as the chain's own.
inline void lean_step_note(const CPUState* cpu, const InterpOp& op) {
    if (interp_op_stores(op) && !(cpu->cop0[PSX_COP0_SR] & 0x10000u)) {
        const uint32_t a = cpu->gpr[op.rs] + op.imm, p = a & 0x1FFFFFFFu;
        if (a < 0xC0000000u && (p & 0x1FFFFC00u) == 0x1F800000u) return;
        if (a < 0xC0000000u && p < PSX_RAM_MAX_BYTES) {
            const uint32_t w = p & g_psx_ram_mask & ~3u, pg = w >> 12;
            if (!memory_direct_word_holds_code(w) && !((overlay_watch_bitmap[pg >> 5] >> (pg & 31)) & 1u)) return;
        }
    }
    g_interp.lean_step_rests = lean_rests_now(cpu);
    g_interp.lean_step_noted = true;
    std::memset(g_psx_icache_lost, 0, sizeof g_psx_icache_lost);
}

// The refills made outside the chain since it left, each as the chain's own
// (lean_line_lost), until one ends the epoch.
[[gnu::noinline]] inline void lean_lines_lost_outside(void) {
    const uint32_t e = g_interp.lean_epoch;
    for (uint32_t w = 0; w < 4; ++w)
        for (uint64_t bits = g_psx_icache_lost[w]; bits; bits &= bits - 1) {
            lean_line_lost((w * 64u + uint32_t(std::countr_zero(bits))) << 4);
            if (g_interp.lean_epoch != e) return;
        }
}

// A chain starts at the run loop's top, n instructions into the run. Since
// the last chain left, the loop ran the post-step handling of the step that
// ended it and perhaps blocks of lean steps settled or checked, whose
// transfers and deadlines may have serviced the devices: where that stored
// nothing but as a lean step stores (to a target the store-page table
// names; no device wrote RAM either), moved no code page, interrupt flag
// or status bit and no cache tag but by refills, left the deadline standing
// and ran no debug poll and no entry hook, the words, pages and marks the
// epoch's blocks passed on stand, their tags once those refills are noted as
// the chain notes its own, and the run's gates the top just asked hold for
// every block as for this one (the rule of a service the chain makes
// itself).
inline void lean_chain_begin(const CPUState* cpu, uint32_t stop, uint64_t n) {
    const InterpState::LeanLeft& l = g_interp.lean_left;
    if (l.epoch == g_interp.lean_epoch && l.lean_only && l.stop == stop && lean_rests_hold(l.rests, cpu) &&
        (n & g_debug_poll_mask) != 0 && !g_psx_mod_function_entry_hooks) {
        if (g_psx_icache_gen != l.rests.icache_gen) lean_lines_lost_outside();
        // The widescreen gate follows what ran outside the chain (gate_follows_chain).
        g_interp.ws_gate_chain = 0;
        ++g_interp_block_stats.epochs_kept;
        return;
    }
    lean_chain_forget();
}

// psx_interrupts_checked_at_current_cycle with the count and batch in the
// lean locals (no local accumulator: the lean entry's rule).
template <class LR> [[gnu::always_inline]] inline bool lean_checked_here(const LR& L, uint32_t pc) {
    return g_irq.last_check_cycle == L.cnt + L.bt && ((g_irq.last_check_pc ^ pc) & 0x1FFFFFFF) == 0;
}

// The counts of a quiet check that found nothing, the batch folded in.
template <class LR> [[gnu::always_inline]] inline void lean_quiet_counts(LR& L) {
    if (const uint32_t bt = L.bt) {
        L.bt = L.blim = 0;
        L.cnt += bt;
        L.known_key &= (uint64_t(1) << LR::k_memo_key_credit_bits) - 1;
    }
    irq_count_empty_check();
    if (g_ls_suppress_record > 0) --g_ls_suppress_record;
    g_last_dirty_irq_pump_insns = g_dirty_ram_insns_run + L.insns;
}

// The interrupt check after a transfer when it finds nothing to do: the
// batch folds in short of any device deadline, nothing is pending, no poll
// falls due. Makes the full check's counts and returns true; false leaves
// everything to the full check.
// With idle skip on, the check's idle note is made here when it only starts
// tracking afresh, as in a loop that polls a device.
// `idle` caches psx_idle_skip_is_enabled for the chain, -1 until asked.
template <class LR> inline bool lean_quiet_check(const CPUState* cpu, LR& L, uint32_t pc, int& idle) {
    if (g_psx_guest_time_frozen || g_psx_cyc_local_acc || g_idle_skip_enabled < 0 ||
        !irq_check_finds_nothing_but_idle(cpu))
        return false;
    const uint32_t bt = L.bt;
    if (bt) {
        const uint64_t dl = psx_next_service_cycle;
        if (psx_contract::psx_contract_exact_stepping() || dl == 0 || L.cnt + bt >= dl) return false;
    }
    // The chain noted the transfer's activity first: when it moved, the note
    // would only start afresh; a busy loop's passes need none.
    if (g_idle_skip_enabled && L.cnt + bt >= g_idle_rest_until) {
        const bool needless = g_idle_activity_moved || pc == g_idle_busy_pc;
        if (needless || (idle >= 0 ? idle : (idle = psx_idle_skip_is_enabled()))) {
            if (!needless && !psx_idle_note_quick_still(cpu, pc, L.cnt + bt)) return false;
            g_irq.last_check_pc = pc;
            g_irq.last_check_cycle = L.cnt + bt;
        }
    }
    lean_quiet_counts(L);
    return true;
}

// (Below, after block_probe.)
[[gnu::noinline]] bool chain_take_new(CPUState* cpu, InterpBlock* nb, uint32_t t, uint32_t stop, uint64_t cnt,
                                      uint32_t bt, uint32_t cs, uint32_t dr);

// Marks of no cycle that runs of legs with no loop on themselves left under
// the idle verdict (lean_whole_run): its runs begin wherever the window's
// notes left the chain, so one that leaves at once may have begun on the
// legs' last lap, which says nothing of the rest after the window, where
// the plain verdict runs them from their entry. They expire as a rest
// begins (take_new), with the links' notes they made usual; past a few the
// rest are kept.
struct IdleNoneMark {
    InterpCreditMemo* m;
    uint32_t key, was;
};
inline constexpr uint32_t k_idle_none_marks = 16;
inline IdleNoneMark g_idle_none_marks[k_idle_none_marks];
inline uint32_t g_idle_none_marks_n = 0;
[[gnu::noinline]] void idle_none_marks_expire(void);

// What a chain may take for granted at a transfer while its epoch stands,
// once the whole chain test and the quiet check passed there: the flags the
// test reads (call bail, rfe escape, entry hooks, the overlay loader, idle
// skip, frozen time, an exact-stepping mode) and the interrupt state the
// check reads. Until the epoch moves only lean steps run, and they change
// none of it; a device read that moves the interrupt state or a deadline
// ends its block. What is left per transfer is the count against the device
// deadline the verdict kept (which keeps the settled mode too), the check's
// poll and the chain's debug poll and guard.
// With idle skip on the verdict is kept as idle_epoch instead, and holds
// only after a pass that moved the idle note's activity or went to another
// pc (there the idle note would only start its tracking afresh) or at a
// busy loop.
struct LeanVerdict {
    uint32_t epoch = 0;  // 0: none
    uint32_t idle_epoch = 0;
    uint64_t deadline = 0;
    uint32_t stop = 0;  // the run's stop, which no block the chain takes may run into

    // The flags that stay as they are for a whole chain.
    [[gnu::always_inline]] static bool may_take(void) { return !g_overlay_loader_live && !g_psx_guest_time_frozen; }
    // The deadline is at most psx_next_service_cycle for the whole epoch (a
    // lean charge's service in place only moves that later): only a
    // device service, a measurement (psx_devices_recalculate_deadline, from a
    // bus access that syncs the devices or a register write), a reschedule,
    // frozen time, conservative stepping, a window's begin or end, a restore
    // or a reset write it, and none of them runs inside an epoch. The lean
    // steps count in their locals with no service but that one (every block
    // stays short of the next device event), store only to RAM, the scratchpad and
    // the drive's ports, and reach a device only quietly, where an access that
    // moved the deadline ends its block (k_lean_io_end, a new chain or a
    // lean_chain_forget in a slot);
    // the bare steps, the steady and cycle runs and the poll skip add counts
    // alone; the quiet check and the idle note read it and write none of it;
    // the widescreen gate words a site reads are guest words in RAM.
    // The verdict this epoch took stands as it would be made again (a
    // block known with its misses tests its tags at each entry, and
    // lean_block_missing binds their cycles).
    template <class LR> [[gnu::always_inline]] void take(const LR& L) {
        const uint64_t dl = psx_next_service_cycle;
        const uint32_t e = g_interp.lean_epoch;
        if (!g_idle_skip_enabled) {
            if (epoch == e && idle_epoch == 0 && deadline == dl) [[likely]]
                return;
            take_new(L);
            return;
        }
        // With idle skip on, the same while the notes neither begin nor end a rest.
        const uint64_t rest = g_idle_rest_until;
        if (L.cnt < rest) {
            if (epoch == e && idle_epoch == 0 && deadline == (rest < dl ? rest : dl)) [[likely]]
                return;
            // (Inside a rest take_idle would find what this found.)
            take_new(L);
            return;
        }
        if (L.cnt < g_idle_rest_clear_until && idle_epoch == e && epoch == 0 && deadline == dl) [[likely]]
            return;
        take_idle(L);
    }
    template <class LR> [[gnu::noinline]] void take_idle(const LR& L) {
        const uint64_t dl = psx_next_service_cycle, until = psx_idle_rest_until(L.cnt);
        const uint32_t e = g_interp.lean_epoch;
        if (L.cnt < until ? epoch == e && idle_epoch == 0 && deadline == (until < dl ? until : dl)
                          : idle_epoch == e && epoch == 0 && deadline == dl)
            return;
        take_new(L);
    }
    template <class LR> [[gnu::noinline]] void take_new(const LR& L) {
        const uint64_t dl = psx_next_service_cycle, lim = g_psx_cycle_fast_limit;
        if (dl == 0 || g_psx_cyc_local_acc || psx_contract::psx_contract_exact_stepping() || psx_in_device_service ||
            (lim != 0 && L.cnt <= lim))
            return;
        // While the idle note rests the chain takes the plain verdict, up to the rest's end.
        const bool rest = g_idle_skip_enabled && L.cnt < psx_idle_rest_until(L.cnt);
        if (rest && g_idle_none_marks_n) [[unlikely]]
            idle_none_marks_expire();
        (g_idle_skip_enabled && !rest ? idle_epoch : epoch) = g_interp.lean_epoch;
        (g_idle_skip_enabled && !rest ? epoch : idle_epoch) = 0;
        deadline = rest && g_idle_rest_until < dl ? g_idle_rest_until : dl;
    }
    // blk at t may run lean with nothing asked but its count: the quiet
    // check's and the settled mode's tests hold as the verdict took them.
    template <class LR> [[gnu::always_inline]] bool holds(const LR& L, InterpBlock* blk, uint32_t t,
                                                          uint64_t n) const {
        return holds_at(epoch, L, blk, t, n);
    }
    // holds_known with idle skip on, asked at every transfer (after it): a
    // block known with its misses is entered as under the plain verdict.
    template <class LR>
    [[gnu::always_inline]] bool holds_idle(const LR& L, InterpBlock* blk, uint32_t t, uint64_t n, bool& tags) const {
        if (L.cnt < g_idle_rest_until) return false;
        const bool moved = idle_activity_sample(t);
        return (moved || t == g_idle_busy_pc) && holds_known_at(idle_epoch, L, blk, t, n, tags);
    }
    template <class LR>
    [[gnu::always_inline]] bool holds_at(uint32_t e, const LR& L, InterpBlock* blk, uint32_t t,
                                         uint64_t n) const {
        return e == g_interp.lean_epoch && holds_in_epoch(L, blk, t, n);
    }
    // holds_at once the verdict's epoch is known to be the current one. A
    // block the epoch has not taken yet is taken here, as the loop's top
    // would take it (chain_take_new).
    template <class LR>
    [[gnu::always_inline]] bool holds_in_epoch(const LR& L, InterpBlock* blk, uint32_t t, uint64_t n) const {
        return blk->pc == t && ((n + 1) & g_debug_poll_mask) != 0 && n + 2 < k_block_guard_room_lean &&
               L.bt < 0x80000000u && L.cnt + L.bt + blk->cyc_max[0] < deadline && L.cs < 32 && L.dr <= 32 &&
               ((uint64_t(g_irq.fast_maintenance) + 1) & 0x3FFF) != 0 &&
               (blk->chain_ok == g_interp.lean_epoch ||
                (blk->miss_ok != g_interp.lean_epoch && chain_take_new(L.cpu, blk, t, stop, L.cnt, L.bt, L.cs, L.dr)));
    }
    // holds, or for a block the epoch knows with its misses (`tags` set):
    // its tags are tested at its entry, where lean_block_missing binds their cycles.
    template <class LR>
    [[gnu::always_inline]] bool holds_known(const LR& L, InterpBlock* blk, uint32_t t, uint64_t n, bool& tags) const {
        return holds_known_at(epoch, L, blk, t, n, tags);
    }
    // The same under the verdict taken as epoch ve.
    template <class LR>
    [[gnu::always_inline]] bool holds_known_at(uint32_t ve, const LR& L, InterpBlock* blk, uint32_t t, uint64_t n,
                                               bool& tags) const {
        const uint32_t e = g_interp.lean_epoch;
        if (!(ve == e && blk->pc == t && ((n + 1) & g_debug_poll_mask) != 0 && n + 2 < k_block_guard_room_lean &&
              L.bt < 0x80000000u && L.cnt + L.bt + blk->cyc_max[0] < deadline && L.cs < 32 && L.dr <= 32 &&
              ((uint64_t(g_irq.fast_maintenance) + 1) & 0x3FFF) != 0))
            return false;
        tags = false;
        if (blk->chain_ok == e) [[likely]]
            return true;
        if (blk->miss_ok != e && chain_take_new(L.cpu, blk, t, stop, L.cnt, L.bt, L.cs, L.dr)) return true;
        // (chain_take_new marks a block whose words miss known.)
        tags = blk->miss_ok == e;
        return tags;
    }
    // holds_in_epoch after a whole memo's exit, whose state the lean steps
    // recorded: its credit slot, delay register and batch are in range. The
    // next block's memo runs bare too, recorded with every batch limit at its
    // full size: it stays the limit's reach (64) short of the deadline, which
    // stands for the epoch (take). m is the memo whose exit that is (its key
    // names the credit slot and delay register). A block the epoch took with
    // its misses is taken again where its words all hit (chain_retake), so
    // the links go on through it; the chain's own transfers leave it to the
    // entry's tag test, where a loop too large for the cache would only
    // retake and untake it pass after pass.
    template <class LR>
    [[gnu::always_inline]] bool holds_after_memo(const LR& L, InterpBlock* blk, uint32_t t, uint64_t n,
                                                 const InterpCreditMemo& m) const {
        return blk->pc == t && ((n + 1) & g_debug_poll_mask) != 0 && n + 2 < k_block_guard_room_lean &&
               L.cnt + L.bt + blk->cyc_max[0] + 64u < deadline &&
               ((uint64_t(g_irq.fast_maintenance) + 1) & 0x3FFF) != 0 &&
               (blk->chain_ok == g_interp.lean_epoch ||
                (blk->miss_ok != g_interp.lean_epoch
                     ? chain_take_new(L.cpu, blk, t, stop, L.cnt, L.bt, uint32_t(m.key_out & 0xFF),
                                      uint32_t(m.key_out >> 8 & 0xFF))
                     : chain_retake(blk)));
    }
};

// With idle skip on, a cycle's transfers each go to another pc than the one
// before (its legs are distinct blocks), where the idle note would only start
// its tracking afresh: unless counter sites count the edges, the legs may
// run at once under the idle verdict, the first transfer's pc checked apart.
inline bool cycle_idle_ok(uint32_t idle_epoch) { return idle_epoch == g_interp.lean_epoch && !g_idle_skip_ext; }
// While the notes rest, a run of legs with no loop on itself may go on past
// the rest's end as a run under the idle verdict would go on from there: the
// notes after it, in the next period's window, would only start their
// tracking afresh at each leg. It runs on to the device deadline and ends
// with the sample of the leg it ended in (cycle_outran_rest), as under that
// verdict. (One with such a loop stops short of the rest's end: a run past it
// would reach a short wait's end, or a jump's, before the notes saw the
// loop.) Not while counter sites count edges, where the idle verdict runs no
// legs at once.
inline bool cycle_may_outrun_rest() { return g_idle_skip_enabled && !g_idle_skip_ext; }
// Whether a run of legs taken under the plain verdict went past the end of the rest it began in.
inline bool cycle_outran_rest(uint64_t cnt) { return g_idle_skip_enabled && cnt >= g_idle_rest_until; }

// The stores among blk's first `from` words, their bits summed in pairs,
// nibbles and bytes: the build's target has no popcount instruction, so
// std::popcount (and a loop gcc takes for one) is a library call.
inline uint32_t stores_before(const InterpBlock* blk, uint32_t from) {
    if (from >= blk->words) return blk->stores;
    uint32_t x = blk->store_at & uint32_t((uint64_t(1) << from) - 1u);
    x -= x >> 1 & 0x55555555u;
    x = (x & 0x33333333u) + (x >> 2 & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    return x * 0x01010101u >> 24;
}

// The idle note's sample as the last transfer of a cycle run left it: at the
// top of the leg the run ended in, before the stores of its first `from` steps.
inline void cycle_idle_sample(const CycleLeg& at, uint32_t from) {
    const uint64_t later = stores_before(at.blk, from < at.words ? from : at.words);
    g_idle_activity_seen = idle_restart_activity() - later;
    g_idle_seen_pc = at.blk->pc;
    g_idle_activity_moved = true;
    idle_busy_sample(at.blk->pc);
}

// The idle note's sample a run of linked transfers still owes (see
// lean_whole_exit): as the last of them, into blk, would have made it,
// before the stores of blk's first `from` words (the bare steps touch no
// device).
[[gnu::noinline]] void idle_owed_note(const InterpBlock* blk, uint32_t from) {
    const uint64_t later = stores_before(blk, from);
    g_idle_activity_seen = idle_restart_activity() - later;
    g_idle_seen_pc = blk->pc;
    g_idle_activity_moved = true;
    idle_busy_sample(blk->pc);
}

// Of k passes adding at most d cycles and `steps` steps each, from count cnt
// with the chain at n, how many end before its debug poll, its guard, the
// interrupt check's poll and the cycle of the last full check (the caller has
// seen the guard's room hold n + 2).
[[gnu::always_inline]] inline uint64_t passes_before_chain_checks(uint64_t k, uint64_t cnt, uint64_t n, uint64_t d,
                                                                  uint64_t steps) {
    const uint64_t to_debug = (g_debug_poll_mask - (n & g_debug_poll_mask)) / steps;
    k = k < to_debug ? k : to_debug;
    const uint64_t to_guard = (k_block_guard_room_lean - n - 2) / steps;
    k = k < to_guard ? k : to_guard;
    const uint32_t to_poll = 0x3FFFu - (g_irq.fast_maintenance & 0x3FFFu);
    k = k < to_poll ? k : to_poll;
    const uint64_t at = g_irq.last_check_cycle;
    if (at > cnt) {
        const uint64_t to_check = (at - cnt - 1) / d;
        k = k < to_check ? k : to_check;
    }
    return k;
}

// What a search from a memo's block found stands while its two links stand,
// in either order (a block whose successor alternates swaps them each time).
inline uint32_t cycle_links_key(const InterpCreditMemo& m) { return m.link_gen + m.link_alt_gen; }

// A run under the idle verdict marks m: kept to expire where it is new.
inline void idle_none_mark(InterpCreditMemo& m) {
    const uint32_t key = cycle_links_key(m);
    if (m.nocycle_gen == key) return;
    if (g_idle_none_marks_n < k_idle_none_marks) g_idle_none_marks[g_idle_none_marks_n++] = {&m, key, m.nocycle_gen};
    m.nocycle_gen = key;
}
[[gnu::noinline]] void idle_none_marks_expire(void) {
    for (uint32_t i = 0; i < g_idle_none_marks_n; ++i) {
        InterpCreditMemo& m = *g_idle_none_marks[i].m;
        // (Links that moved since lifted the mark and its note already.)
        if (m.nocycle_gen != g_idle_none_marks[i].key || cycle_links_key(m) != g_idle_none_marks[i].key) continue;
        m.nocycle_gen = g_idle_none_marks[i].was;
        m.links_usual = 0;
        ++g_interp_block_stats.cycle_idle_lifted;
    }
    g_idle_none_marks_n = 0;
}

// Whether the recording x begins in the state m's whole memo leaves once the
// transfer folds its batch in.
template <class LR> inline bool memo_begins_at_exit(const InterpCreditMemo& m, const InterpCreditMemo& x) {
    constexpr uint64_t k_low = (uint64_t(1) << LR::k_memo_key_credit_bits) - 1;
    return ((m.key_out ^ x.key_in) & k_low) == 0 && (x.key_in >> LR::k_memo_key_credit_bits) == 0 &&
           std::memcmp(m.lc_out, x.lc_in, 32) == 0;
}
// Whether nb's memo begins in the state m's whole memo leaves (memo_linked's
// test, with no link made).
template <class LR> inline bool memo_link_fits(const InterpCreditMemo& m, const InterpBlock* nb) {
    const InterpCreditMemo& x = nb->memo;
    if (!x.valid || x.refused || x.units || x.dev || nb->steps == 0) return false;
    return memo_begins_at_exit<LR>(m, x);
}

// The block a fall memo's run goes on into where its memo begins in the
// state b's leaves, batch and all, as lean_fall_exit takes it (nullptr:
// none yet). A fall writes no link: this stands in for one.
inline InterpBlock* memo_fall_next(const InterpBlock* b) {
    const InterpCreditMemo& m = b->memo;
    const uint32_t t = b->pc + 4u * b->steps;
    InterpBlock* const nb = &g_interp_block_table[(t >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    const InterpCreditMemo& x = nb->memo;
    if (nb->pc != t || (t & 0x1FFFFFFF) < 0x10000 || !x.valid || x.refused || x.units || x.dev ||
        !(nb->steps > 1u || nb->memo_whole))
        return nullptr;
    if (x.key_in != m.key_out || std::memcmp(m.lc_out, x.lc_in, 32) != 0) return nullptr;
    return nb;
}

// Whether the block a fall memo's run goes on into has unit steps: a fact of
// its decode, so none of its memos is ever a leg while it stands.
inline bool memo_fall_units(const InterpBlock* b) {
    const uint32_t t = b->pc + 4u * b->steps;
    const InterpBlock& nb = g_interp_block_table[(t >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    return nb.pc == t && nb.memo.valid && nb.memo.units;
}

// With idle skip on, the transfers a run of passes or legs makes between two
// of the chain's idle notes: a waiting loop's passes are then observed that
// many apart (its quantum within what the note accepts), and a
// loop that ends sooner is never observed at all.
[[gnu::always_inline]] inline uint64_t idle_observed_transfers(uint64_t d) {
    const uint64_t q = uint64_t(PSX_IDLE_OBSERVED_QUANTUM) / (d ? d : 1), most = PSX_IDLE_OBSERVED_MAX;
    return q < 1 ? 1 : q > most ? most : q;
}

// A steady memo's block back to itself by a branch or jump that writes no
// link: the self-loop whose passes steady_budget takes.
// (m: the recording of blk asked about, its memo unless given.)
[[gnu::always_inline]] inline bool memo_steady_self_loop(const InterpBlock* blk, const InterpCreditMemo& m) {
    const InterpOp& op = blk->ops[blk->steps - 1u];
    return m.steady && op.imm == blk->pc && op.kind >= INTERP_OP_BEQ && op.kind <= INTERP_OP_J &&
           op.kind != INTERP_OP_BLTZAL && op.kind != INTERP_OP_BGEZAL;
}
[[gnu::always_inline]] inline bool memo_steady_self_loop(const InterpBlock* blk) {
    return memo_steady_self_loop(blk, blk->memo);
}

// How many passes of blk, a steady block jumping back to itself and entered
// in its memo's state, the bare steps may run one after another (0: none):
// at the end of each the chain would take its transfer and the next pass
// under the verdict with the same answers, so their counts can be made at
// once. Each bound stops short of the first pass that could differ: the
// device deadline, the interrupt check's poll, the chain's debug poll and
// guard, the cycle a full check was made at. A bias site's margin, read
// before the run, holds for all of it: nothing but the bare steps runs.
template <class LR>
[[gnu::always_inline]] inline uint32_t steady_budget(const LR& L, const InterpBlock* blk, const LeanVerdict& verdict,
                                                     uint64_t n) {
    const InterpCreditMemo& m = blk->memo;
    if (!m.whole || !memo_steady_self_loop(blk)) return 0;
    // With idle skip on, passes that each store (a store makes the idle note
    // start afresh) or a busy loop's may run at once; the rest run one by one,
    // each observed as the uncached loop observes it: a run of them would
    // reach a short wait's end, or a rest window's, before its first note.
    const bool idle = verdict.epoch != g_interp.lean_epoch;
    const bool observed = idle && blk->pc != g_idle_busy_pc && blk->stores == 0;
    if ((idle && (verdict.idle_epoch != g_interp.lean_epoch || observed)) ||
        blk->chain_ok != g_interp.lean_epoch ||
        blk != &g_interp_block_table[(blk->pc >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)])
        return 0;
    // The state the memo leaves: the transfer folds its batch in, and no limit may stand alone.
    const uint64_t ko = m.key_out;
    const uint32_t b = LR::memo_key_batch(ko);
    if ((b == 0 && LR::memo_key_limit(ko) != 0) || (ko & 0xFF) >= 32 || (ko >> 8 & 0xFF) > 32) return 0;
    const uint64_t d = uint64_t(m.cycles_out) + b;  // the count each pass adds
    const uint64_t steps = blk->steps;
    if (d == 0) return 0;
    // Pass j (from 1) ends at count L.cnt + j*d and the chain's n at n + j*steps - 1.
    const uint64_t c0 = L.cnt + blk->cyc_max[0] + 64u;
    const uint64_t due = psx_next_service_cycle, dl = verdict.deadline < due ? verdict.deadline : due;
    if (due == 0 || dl <= c0 + d) return 0;
    if (n + 2 >= k_block_guard_room_lean) return 0;
    const uint64_t k = passes_before_chain_checks((dl - c0 - 1) / d, L.cnt, n, d, steps);
    return k < 0x40000000u ? uint32_t(k) : 0x40000000u;
}

// The counts of that many passes of such a block, as the chain makes them one by one.
template <class LR>
[[gnu::always_inline]] inline void steady_passes(CPUState* cpu, LR& L, const InterpBlock* blk, uint64_t& n,
                                                 LeanLoop& ll, uint32_t& resume, uint32_t passes) {
    const InterpCreditMemo& m = blk->memo;
    L.whole_runs += passes;
    L.chained += passes;
    L.cnt += uint64_t(passes) * (uint64_t(m.cycles_out) + LR::memo_key_batch(m.key_out));
    L.insns += uint64_t(passes) * (blk->steps + 1u);
    n += uint64_t(passes) * blk->steps;
    g_irq_stats.cp_entries += passes;
    g_irq_stats.cp_fast_empty += passes;
    g_irq.fast_maintenance += passes;
    if (g_ls_suppress_record > 0)
        g_ls_suppress_record = g_ls_suppress_record > int(passes) ? g_ls_suppress_record - int(passes) : 0;
    g_last_dirty_irq_pump_insns = g_dirty_ram_insns_run + L.insns;
    g_interp.exception_raised = 0;
    g_unsupported_seen = 0;
    cpu->pc = blk->pc;
    ll.dirty_flag = true;
    ll.page = (blk->pc & 0x1FFFFFFF) >> 12;
    resume = blk->pc;
}

// The legs a search from a block found last, with what they rest on: each
// leg's recording and links, and the blocks its exits named that could not
// be legs. A repeat search whose inputs stand takes them as they are, where
// they stand: the run goes through them here (a search writes them here too).
struct CycleKept {
    const InterpBlock* blk = nullptr;
    uint32_t epoch = 0;
    uint8_t k = 0, nrej = 0;
    bool self = false, ring = false, sites = false;
    bool home = false;  // a leg but the first goes on to the first
    // A block that could not be a leg only for the epoch not having taken
    // it yet: the answer (legs or none) holds until it has.
    bool later = false;
    uint32_t dmax = 0, smax = 0, cmax = 0;  // the dearest leg's count, steps and cycle bound
    // The legs' counts added up (a ring's lap), and the transfers the idle
    // note observes a run apart at the dearest one's count.
    uint64_t lap = 0;
    uint32_t seen = 0;
    // A run not in a ring: the count its transfers may add in all, and the
    // budget its other bounds allow (cycle_legs_more).
    uint64_t room = 0;
    uint32_t cap = 0;
    // The moves count (g_interp_legs_gen) when all the below was last found
    // standing (0: never); the blocks that were no legs ending in a JAL, and
    // whether any leg's exit asks a route.
    uint64_t gen = 0;
    uint64_t trades = 0;  // the trades count when the legs' links were last found in their order
    uint32_t rej_jal = 0;
    bool routes = false;
    // A ring with a falling leg whose checked transfers each sample a move
    // (another pc than the one before, or a store since): under the idle
    // verdict its notes only start afresh, as other rings' do.
    bool falls_idle = false;
    // The block whose legs found no ring with a fall among them: its
    // search takes no fall memo as a leg while that memo of it stands (its
    // stamp; the table's blocks outlive a program, memos do not).
    const InterpBlock* nofalls = nullptr;
    uint32_t nofalls_gen = 0;
    // A search stopped at k_cycle_legs_max with a block left out for room:
    // the legs with an exit to such a block (bits), the answer's runs and
    // those of them that left from such a leg within a few laps
    // (cycle_kept_widen); `wide`, the block whose next search may take up to
    // k_cycle_legs_most. Loops that fit, whose runs of the eight go on long,
    // or leave them elsewhere, keep the legs a verdict holds.
    // (Capped, or more legs than k_cycle_legs_max: the first leg's `noted`.)
    bool capped = false;
    uint8_t capped_runs = 0, capped_short = 0;
    uint16_t capped_legs = 0;
    const InterpBlock* wide = nullptr;
    CycleLeg legs[k_cycle_legs_most];
    struct Rest {
        uint64_t head;  // the recording's valid, whole and refused bytes and its stamp
        uint32_t g1, g2;
        const InterpBlock* l1;
        const InterpBlock* l2;
        bool v1, v2, a1, a2;  // the links standing; a JALR's route to each
        uint8_t route;        // 1: its exit is a JAL, 2: a JALR
    } rest[k_cycle_legs_most];
    const InterpBlock* rej[2 * k_cycle_legs_most];
    // The legs whose taken exit goes back to themselves (bits), and those of
    // them whose passes a tracked run of legs takes as a self-loop's run now
    // (cycle_legs_selfs); the others wait until the tracked runs of legs
    // made (self_runs) reach their self_at, the soonest being self_next.
    // Found at the first such run after the search (CycleLeg::selfs_found).
    uint16_t selfs, selfs_on;
    uint32_t self_runs, self_next;
    uint32_t self_at[k_cycle_legs_most];
    uint8_t self_fails[k_cycle_legs_most];  // the tries in a row whose run did not repay
    // Of such a leg's words, those neither a load nor a store: a steady pass
    // saves on these alone (its memory steps are tracked as before or more).
    uint8_t self_alu[k_cycle_legs_most];
    // By leg, the steady verdict its last run as a self-loop held (a
    // LeanTrack<2>::SteadyVerdict; null: none), asked first at its next
    // entry (cycle_legs_self_run).
    void* self_verdict[k_cycle_legs_most];
};
// A kept answer's dead webs (legs_web_find), beside g_cycle_kept (the
// answer's own fields are read on every run's way in): by leg, the
// two-register bitwise steps of its webs and those of their registers whose
// kinds outlive its pass; web_roots, the registers whose kinds the webs
// rest on, as the blocks' builds stood.
struct CycleWeb {
    uint64_t web_steps[k_cycle_legs_most];
    uint32_t web_out[k_cycle_legs_most];
    uint16_t web_cover[k_cycle_legs_most];
    uint32_t web_roots;
    bool web_any;
    uint64_t web_builds;
};
inline InterpCreditMemo* memo_rec_at(const InterpBlock* nb, uint32_t gen, InterpCreditMemo* at);
// Whether a link of stamp gen into nb stands for the legs: it names nb's
// recording, or a spare of nb's whose entry differs from that recording's in
// its credit slot alone and whose exit is the same, counts and all (a block
// entered from two blocks, one leaving a store's credit the other does
// not; only one of them may be steady). The legs take each leg's counts and exit from nb's recording, and
// a transfer made through the spare would give those.
[[gnu::noinline]] inline bool legs_link_spare_stands(const InterpBlock* nb, uint32_t gen) {
    const InterpCreditMemo& m = nb->memo;
    const InterpCreditMemo* const s = memo_rec_at(nb, gen, nullptr);
    return s && s->valid && s->valid == m.valid && s->whole == m.whole && !s->refused && !m.refused &&
           !((s->key_in ^ m.key_in) & ~uint64_t(0xFF)) && s->key_mid == m.key_mid && s->key_out == m.key_out &&
           s->cycles_mid == m.cycles_mid && s->cycles_out == m.cycles_out && s->ram == m.ram &&
           s->fold_out == m.fold_out && s->dev == 0 && m.dev == 0 && s->ndev == 0 && m.ndev == 0 && s->units == 0 &&
           m.units == 0 && !std::memcmp(s->lc_mid, m.lc_mid, sizeof m.lc_mid) &&
           !std::memcmp(s->lc_out, m.lc_out, sizeof m.lc_out);
}
// The stamp's test inline at every site: left to the inliner, which sites
// kept it moved with unrelated code and the searches' cost with them.
[[gnu::always_inline]] inline bool legs_link_stands(const InterpBlock* nb, uint32_t gen) {
    return gen == nb->memo.gen || legs_link_spare_stands(nb, gen);
}
// A recording's valid, whole and refused bytes and its stamp in one word (its steady byte left out).
[[gnu::always_inline]] inline uint64_t cycle_kept_head(const InterpCreditMemo& m) {
    static_assert(offsetof(InterpCreditMemo, whole) == offsetof(InterpCreditMemo, valid) + 1 &&
                  offsetof(InterpCreditMemo, steady) == offsetof(InterpCreditMemo, valid) + 2 &&
                  offsetof(InterpCreditMemo, refused) == offsetof(InterpCreditMemo, valid) + 3 &&
                  offsetof(InterpCreditMemo, gen) == offsetof(InterpCreditMemo, valid) + 4);
    uint64_t h;
    std::memcpy(&h, &m.valid, sizeof h);
    return h & ~(uint64_t(0xFF) << 16);
}
// Four answers a block: a block whose recordings trade places at its entry
// (one an entry state) keeps one each, found by the recording's stamp, and
// no recording's search undoes another's.
constexpr uint32_t k_cycle_kept_ways = 4;
inline CycleKept g_cycle_kept[64 * k_cycle_kept_ways];
inline CycleWeb g_cycle_web[64 * k_cycle_kept_ways];
inline CycleWeb& cycle_web_of(const CycleKept& kept) { return g_cycle_web[&kept - g_cycle_kept]; }
inline CycleKept& cycle_kept_of_web(const CycleWeb& web) { return g_cycle_kept[&web - g_cycle_web]; }
// The answer found standing as the moves count stands now.
inline void cycle_kept_stamp(CycleKept& kept) {
    kept.gen = g_interp_legs_gen;
    kept.trades = g_interp_legs_trades;
    kept.rej_jal = 0;
    kept.routes = false;
    for (uint32_t i = 0; i < kept.k; ++i) kept.routes |= kept.rest[i].route != 0;
    for (uint32_t i = 0; i < kept.nrej; ++i) {
        const InterpBlock* const b = kept.rej[i];
        kept.rej_jal |= uint32_t(b->steps && b->ops[b->steps - 1u].bare == INTERP_BARE_JAL) << i;
    }
}
// A new answer's legs looping on themselves by their taken exit, all of
// them tried at their first tracked runs.
[[gnu::noinline]] inline void cycle_kept_selfs(CycleKept& kept) {
    kept.legs[0].selfs_found = true;
    kept.selfs = 0;
    for (uint32_t i = 0; i < kept.k; ++i) {
        const CycleLeg& lg = kept.legs[i];
        if (lg.nx[0] != i || lg.jr) continue;
        kept.selfs |= uint16_t(1u << i);
        uint32_t alu = 0;
        for (uint32_t w = 0; w < lg.words; ++w) alu += !(lg.ops[w].flags & INTERP_OPF_MEM);
        kept.self_alu[i] = uint8_t(alu);
        kept.self_fails[i] = 0;
        kept.self_verdict[i] = nullptr;
    }
    kept.selfs_on = kept.selfs;
    kept.self_next = kept.self_runs - 1u;  // none waits
}

// A tracked run of legs' dead webs: in a leg of register steps and branches
// alone that goes back to itself, the two-register bitwise steps whose
// kinds only such steps of the web read (or a step that reads no kind)
// before a later step writes their registers, on the leg's next pass too
// where they outlive it. Only a leave of the leg can read those, and no
// step of it can stop the run: the leave makes them again from the web's
// roots (legs_web_out), which no step of the leg writes after the web
// reads them, by their values and kinds as they then stand. The kinds of
// the roots, and of the registers their writers in every leg read, stay
// below the store's while those began so (web_roots, asked at each run's
// entry): every writer is a bitwise step, a copy, a constant, an LUI or a
// plain step, whose kinds of such sources are their values' own, so the
// web's own steps would have taken their inline forms too.
[[gnu::noinline, gnu::cold]] inline void legs_web_find(CycleKept& kept) {
    CycleWeb& web = cycle_web_of(kept);
    kept.legs[0].web_found = true;
    kept.legs[0].web_any = false;
    web.web_builds = g_interp_block_builds;
    web.web_any = false;
    web.web_roots = 0;
    for (uint32_t i = 0; i < k_cycle_legs_most; ++i) web.web_steps[i] = 0, web.web_out[i] = 0;
    const uint32_t k = kept.k;
    if (k > k_cycle_legs_most) return;
    // The entry a step's own kind takes (a paired guard's as its own), or 0xFF for none.
    const auto own = [](const InterpOp& x) -> uint32_t {
        const uint8_t b = interp_bare_paired(x.bare) ? interp_bare_pair_own(x.bare) : x.bare;
        if (b < INTERP_BARE_NOP && b / 4u == x.kind) return x.kind;
        if (b >= INTERP_BARE_DEAD && b < INTERP_BARE_DEAD_END && !interp_bare_dead_copy(b)) return x.kind;
        return 0xFF;
    };
    const auto reg = [](const InterpOp& x) {
        if (x.flags & INTERP_OPF_WSITE) return false;
        if (interp_bare_moved(x.bare)) return true;
        if (x.bare >= INTERP_BARE_NOP) return false;
        const uint32_t c = x.bare / 4u;
        return (c >= INTERP_OP_SLL && c <= INTERP_OP_XORI) || c == INTERP_OP_LUI;
    };
    const auto branch = [&](const InterpOp& x) {
        return (x.kind >= INTERP_OP_BEQ && x.kind <= INTERP_OP_BGEZ) || x.kind == INTERP_OP_J
                   ? x.bare < INTERP_BARE_NOP && x.bare / 4u == x.kind
                   : false;
    };
    // Whether x's kind reads r's (a copy's its source's; an LUI's, a constant's and a plain step's none).
    const auto reads = [&](const InterpOp& x, uint32_t r) {
        if (!reg(x) || x.pg == INTERP_PG_PLAIN || x.kind == INTERP_OP_LUI || x.bare == INTERP_BARE_CONST) return false;
        return x.rs == r || (x.kind <= INTERP_OP_SLTU && x.rt == r);
    };
    const auto dest = [&](const InterpOp& x) { return reg(x) ? uint32_t(x.pdst) : 32u; };
    const auto bitwise2 = [](uint32_t c) { return c >= INTERP_OP_AND && c <= INTERP_OP_NOR; };
    uint32_t roots = 0;
    for (uint32_t l = 0; l < k; ++l) {
        const CycleLeg& lg = kept.legs[l];
        const uint32_t n = lg.words;
        if (lg.jr || lg.fall || (lg.nx[0] != l && lg.nx[1] != l) || n == 0 || n > 64) continue;
        const InterpOp* const ops = lg.ops;
        bool plain = true;
        for (uint32_t j = 0; j < n && plain; ++j)
            plain = ops[j].bare == INTERP_BARE_NOP || reg(ops[j]) || branch(ops[j]);
        if (!plain) continue;
        uint64_t w = 0;
        for (uint32_t j = 0; j < n; ++j) {
            const InterpOp& x = ops[j];
            if (reg(x) && !interp_bare_moved(x.bare) && x.pdst != 0 && x.pg != INTERP_PG_PLAIN && bitwise2(own(x)))
                w |= uint64_t(1) << j;
            else if (reg(x) && x.bare >= INTERP_BARE_DEAD && x.bare < INTERP_BARE_DEAD_END && bitwise2(x.kind) &&
                     !interp_bare_dead_copy(x.bare) && x.pdst != 0)
                w |= uint64_t(1) << j;
        }
        uint32_t out = 0, lroots = 0;
        for (bool changed = w != 0; changed;) {
            changed = false;
            out = lroots = 0;
            for (uint64_t m = w; m; m &= m - 1) {
                const uint32_t i = uint32_t(__builtin_ctzll(m));
                const InterpOp& s = ops[i];
                const uint32_t d = s.pdst;
                bool ok = true, past = false;
                // Its readers on to the write that ends it, the leg's next pass's first steps among them.
                for (uint32_t j = i + 1;; ++j) {
                    if (j == n) past = true;
                    const uint32_t at = j % n;
                    const InterpOp& x = ops[at];
                    if (reads(x, d) && !(w >> at & 1u)) {
                        ok = false;
                        break;
                    }
                    if (dest(x) == d) break;
                }
                // Its sources: another step of the web's before it in the pass, or a root no later step writes.
                for (const uint32_t r : {uint32_t(s.rs), uint32_t(s.rt)}) {
                    if (r == 0 || !ok) continue;
                    int def = -1;
                    for (uint32_t j = 0; j < i; ++j)
                        if (dest(ops[j]) == r) def = int(j);
                    if (def >= 0 && (w >> def & 1u)) continue;
                    for (uint32_t j = i; j < n && ok; ++j) ok = dest(ops[j]) != r;
                    lroots |= 1u << r;
                }
                if (!ok) {
                    w &= ~(uint64_t(1) << i);
                    changed = true;
                    break;
                }
                if (past) out |= 1u << d;
            }
        }
        if (!w) continue;
        web.web_steps[l] = w;
        web.web_out[l] = out;
        roots |= lroots;
    }
    if (!roots) return;
    // The registers the roots' kinds follow from, through every leg's writers; and those of any other writer.
    uint32_t closed = roots, unsafe = 0;
    for (bool grew = true; grew;) {
        grew = false;
        for (uint32_t l = 0; l < k; ++l) {
            const CycleLeg& lg = kept.legs[l];
            for (uint32_t j = 0; j < lg.words; ++j) {
                const InterpOp& x = lg.ops[j];
                if (x.bare == INTERP_BARE_NOP || branch(x)) continue;
                if (x.kind >= INTERP_OP_SB && x.kind <= INTERP_OP_SW && x.bare < INTERP_BARE_NOP &&
                    x.bare / 4u == x.kind)
                    continue;
                if (x.kind >= INTERP_OP_LB && x.kind <= INTERP_OP_LW && x.bare < INTERP_BARE_NOP &&
                    x.bare / 4u == x.kind) {
                    unsafe |= 1u << x.rt;
                    continue;
                }
                if (!reg(x)) {
                    unsafe = ~1u;
                    continue;
                }
                const uint32_t d = x.pdst, c = own(x);
                uint32_t from = 0;
                if (x.bare == INTERP_BARE_CONST || x.kind == INTERP_OP_LUI || x.pg == INTERP_PG_PLAIN) {
                } else if (interp_bare_moved(x.bare) &&
                           ((x.bare >= INTERP_BARE_MOVE && x.bare < INTERP_BARE_MOVE_END) ||
                            interp_bare_dead_copy(x.bare))) {
                    from = 1u << x.rs | 1u << x.rt;
                } else if (bitwise2(c)) {
                    from = 1u << x.rs | 1u << x.rt;
                } else if (c >= INTERP_OP_ANDI && c <= INTERP_OP_XORI) {
                    from = 1u << x.rs;
                } else {
                    unsafe |= 1u << d;
                    continue;
                }
                if ((closed >> d & 1u) && (from & ~closed & ~1u)) {
                    closed |= from & ~1u;
                    grew = true;
                }
            }
        }
    }
    if (closed & unsafe & ~1u) {
        for (uint32_t i = 0; i < k_cycle_legs_most; ++i) web.web_steps[i] = 0, web.web_out[i] = 0;
        return;
    }
    web.web_roots = closed & ~1u;
    web.web_any = true;
    kept.legs[0].web_any = true;
    // The legs whose first step writes the one register a leg's webs leave
    // live, reading no kind of it: a leave into one makes that kind again
    // only where the run stops before that step.
    for (uint32_t l = 0; l < k; ++l) {
        const uint32_t out = web.web_out[l];
        web.web_cover[l] = 0;
        if (!out || (out & (out - 1u))) continue;
        const uint32_t r = uint32_t(__builtin_ctz(out));
        for (uint32_t m = 0; m < k; ++m) {
            // (Not one that goes back to itself, whose step may stop on a later pass.)
            if (m == l || !kept.legs[m].words || kept.legs[m].nx[0] == m || kept.legs[m].nx[1] == m) continue;
            const InterpOp& x = kept.legs[m].ops[0];
            const bool load = x.kind >= INTERP_OP_LB && x.kind <= INTERP_OP_LW && x.bare < INTERP_BARE_NOP &&
                              x.bare / 4u == x.kind && x.rt == r && x.rs != r;
            if (load || (reg(x) && x.pdst == r && !reads(x, r))) web.web_cover[l] |= uint16_t(1u << m);
        }
    }
}

// The search's answer whose legs these are.
inline CycleKept& cycle_kept_of(CycleLeg* legs) {
    return *reinterpret_cast<CycleKept*>(reinterpret_cast<char*>(legs) - offsetof(CycleKept, legs));
}

// The dearest leg's count, steps and cycle bound, and whether any leg has sites.
inline void cycle_kept_bounds(CycleKept& kept) {
    kept.dmax = kept.smax = kept.cmax = 0;
    kept.lap = 0;
    kept.sites = false;
    for (uint32_t i = 0; i < kept.k; ++i) {
        const CycleLeg& lg = kept.legs[i];
        const InterpBlock* const b = lg.blk;
        kept.dmax = lg.d > kept.dmax ? lg.d : kept.dmax;
        kept.smax = b->steps > kept.smax ? b->steps : kept.smax;
        kept.cmax = b->cyc_max[0] > kept.cmax ? b->cyc_max[0] : kept.cmax;
        kept.lap += lg.d;
        kept.sites |= b->bias_sites != 0;
    }
    kept.seen = uint32_t(idle_observed_transfers(kept.dmax));
}

// Whether any of the legs falls into the next.
inline bool kept_falls(const CycleLeg* legs, uint32_t nlegs) {
    for (uint32_t i = 0; i < nlegs; ++i)
        if (legs[i].fall) return true;
    return false;
}

// Whether legs 0..m-1 make a ring (one exit each among them, to the next and
// the last to the first), their other exits going to legs past m or none.
inline bool cycle_legs_ring(CycleLeg* legs, uint32_t m) {
    for (uint32_t i = 0; i < m; ++i) {
        CycleLeg& lg = legs[i];
        const bool t = lg.nx[0] < m, f = lg.nx[1] < m;
        if (t == f || (t ? lg.nx[0] : lg.nx[1]) != (i + 1 == m ? 0 : i + 1) || (!t && lg.jr)) return false;
        lg.taken = t;
    }
    // A falling leg decides nothing: its end finds the decision of the
    // branch before it, which the run compares as it would its own.
    uint32_t from = 0;
    while (from < m && legs[from].fall) ++from;
    if (from == m) return false;
    for (uint32_t j = 1; j < m; ++j) {
        const uint32_t i = (from + j) % m;
        if (legs[i].fall) legs[i].taken = legs[(i + m - 1u) % m].taken;
    }
    return true;
}

// Whether each checked transfer of a lap of kept's ring, which has a falling
// leg, samples a move against the one before it: two legs entered by one
// (distinct blocks, so another pc each time), or a store in the lap. (Not
// with a loop on itself, whose notes a run observes apart.)
[[gnu::noinline]] inline bool kept_falls_idle(const CycleKept& kept) {
    if (kept.self) return false;
    uint32_t checked = 0, stores = 0;
    for (uint32_t i = 0; i < kept.k; ++i) {
        checked += !kept.legs[i].fall;
        stores += kept.legs[i].blk->stores;
    }
    return checked >= 2 || stores != 0;
}

// Under the idle verdict, whether a run of kept's ring with a falling leg
// leaves out only notes that start afresh: its laps' (falls_idle), and its
// first checked transfer's, against the sample standing or the one owed for
// blk's entry.
[[gnu::noinline]] inline bool cycle_falls_idle_ok(const CycleKept& kept, const InterpBlock* blk, bool owed) {
    if (!kept.falls_idle) return false;
    const CycleLeg* const legs = kept.legs;
    uint32_t i = 0, stores = 0;
    for (; legs[i].fall; ++i) stores += legs[i].blk->stores;
    stores += legs[i].blk->stores;
    const uint32_t to = legs[(i + 1u) % kept.k].blk->pc;
    if (owed) return to != blk->pc || stores != 0;
    return to != g_idle_seen_pc || stores != 0 || idle_restart_activity() != g_idle_activity_seen;
}

// Of `moved` transfers round a ring from its first leg, those that were falls.
inline uint32_t cycle_ring_falls(const CycleLeg* legs, uint32_t nlegs, uint32_t moved) {
    uint32_t falls = 0;
    for (uint32_t i = 0; i < nlegs; ++i) falls += legs[i].fall ? moved / nlegs + (i < moved % nlegs) : 0u;
    return falls;
}

// cycle_idle_sample for a run of a ring with a falling leg that made
// `moved` transfers from its first leg: a fall samples nothing, so the
// sample is the last checked transfer's, at the top of the leg it went to,
// the stores since (the legs the falls went on from, and the first `from`
// words of the leg the run ended in) after it. A run that made none leaves
// the sample as it stands. (Such a run ends within the rest it began in:
// this one ran under the idle verdict, its falls with idle notes on.)
[[gnu::noinline]] inline void cycle_idle_sample_falls(const CycleLeg* legs, uint32_t nlegs, uint32_t leg, uint32_t from,
                                                      uint32_t moved) {
    g_interp_block_stats.links_idle_falls += cycle_ring_falls(legs, nlegs, moved);
    const CycleLeg& at = legs[leg];
    uint64_t later = stores_before(at.blk, from < at.words ? from : at.words);
    uint32_t t = moved;
    while (t != 0 && legs[(t - 1u) % nlegs].fall) {
        --t;
        later += legs[t % nlegs].blk->stores;
    }
    if (t == 0) return;
    const uint32_t pc = legs[t % nlegs].blk->pc;
    g_idle_activity_seen = idle_restart_activity() - later;
    g_idle_seen_pc = pc;
    g_idle_activity_moved = true;
    idle_busy_sample(pc);
}

// The idle note's sample as the last transfer of a run of legs left it (the
// run in leg `leg`, `moved` transfers made).
inline void cycle_idle_sample(const CycleLeg* legs, uint32_t nlegs, uint32_t leg, uint32_t from, uint32_t moved) {
    if (legs[0].falls) [[unlikely]]
        return cycle_idle_sample_falls(legs, nlegs, leg, from, moved);
    cycle_idle_sample(legs[leg], from);
}

// A run of the legs a search kept, not in order, that went on only from a
// ring of them (one way on each among them, from the first round to it) and
// ended in it: the other legs are ways out taken seldom (a loop's end,
// linked once), so the search's answer keeps the ring alone, in its order,
// the ways to the others leaving it as a way to a block that is no leg does.
// `on`: the legs the run went on from, as bits (cycle_kept_ring_cut).
[[gnu::noinline]] inline void cycle_kept_ring_cut_some(CycleLeg* legs, uint32_t moved, uint32_t on) {
    const uint32_t m = uint32_t(__builtin_popcount(on));
    if (moved < m) return;
    const auto in = [on](uint8_t x) { return x != k_cycle_leg_none && (on >> x & 1); };
    uint8_t order[k_cycle_legs_most], at[k_cycle_legs_most];
    uint32_t j = 0;
    for (uint32_t i = 0; j < m; ++j) {
        const CycleLeg& lg = legs[i];
        if (in(lg.nx[0]) == in(lg.nx[1]) || (!in(lg.nx[0]) && lg.jr)) return;
        order[j] = uint8_t(i);
        at[i] = uint8_t(j);
        i = in(lg.nx[0]) ? lg.nx[0] : lg.nx[1];
        if ((i == 0) != (j + 1 == m)) return;
    }
    CycleKept& kept = cycle_kept_of(legs);
    CycleLeg lgs[k_cycle_legs_most];
    CycleKept::Rest rest[k_cycle_legs_most];
    for (j = 0; j < m; ++j) {
        lgs[j] = legs[order[j]];
        rest[j] = kept.rest[order[j]];
        CycleLeg& lg = lgs[j];
        for (uint32_t e = 0; e < 2; ++e) {
            if (in(lg.nx[e])) {
                lg.nx[e] = at[lg.nx[e]];
            } else if (lg.nx[e] != k_cycle_leg_none) {
                lg.nx[e] = k_cycle_leg_none;
                if (lg.jr) (e ? lg.to_f : lg.to) = 1;
            }
        }
    }
    // (The dead webs rest on every leg's writers: found again for the legs cut.)
    lgs[0].web_found = false;
    lgs[0].web_any = false;
    std::memcpy(legs, lgs, m * sizeof lgs[0]);
    std::memcpy(kept.rest, rest, m * sizeof rest[0]);
    ++g_interp_block_stats.cycle_cut;
    kept.k = uint8_t(m);
    kept.capped = false;  // a ring's
    legs[0].noted = m > k_cycle_legs_max;
    kept.ring = cycle_legs_ring(legs, m);
    kept.self = false;  // a ring's legs each go on to the next
    kept.home = true;   // the last goes on to the first
    cycle_kept_bounds(kept);
}

// A run of legs not in a ring whose search stopped at k_cycle_legs_max with
// a block left out, not cut to a ring, that ended in leg `end`: where
// most of the answer's first runs left from a leg with an exit to such a
// block within a few laps, each entry's first budget and asks cost more than
// the transfers a verdict's tables save, and the next search from the first
// leg's block may take up to k_cycle_legs_most.
constexpr uint32_t k_cycle_widen_runs = 4, k_cycle_widen_laps = 12;
[[gnu::noinline]] inline void cycle_kept_widen(CycleKept& kept, uint32_t moved, uint32_t end) {
    kept.capped_short += (kept.capped_legs >> end & 1) && moved < k_cycle_widen_laps * k_cycle_legs_max;
    if (++kept.capped_runs < k_cycle_widen_runs) return;
    kept.capped = kept.legs[0].noted = false;
    if (kept.capped_short + 1u < k_cycle_widen_runs) return;
    kept.wide = kept.blk;
    kept.blk = nullptr;
}

[[gnu::noinline]] inline void cycle_kept_noted(CycleKept& kept, uint32_t nlegs, uint32_t moved, uint32_t end) {
    if (nlegs > k_cycle_legs_max) g_interp_block_stats.cycle_long_moves += moved;
    if (kept.capped) cycle_kept_widen(kept, moved, end);
}

// Most runs went on from every leg, from one, or ended in a leg they went
// on from not: the cut's work is left out of those. (After the run of legs
// not in a ring that made `moved` transfers and ended in leg `end`; the
// widening's test is here too, out of the run's way.)
[[gnu::noinline]] inline void cycle_kept_ring_cut(CycleLeg* legs, uint32_t nlegs, uint32_t moved, uint32_t end) {
    if (legs[0].noted) [[unlikely]]
        cycle_kept_noted(cycle_kept_of(legs), nlegs, moved, end);
    uint32_t i = 0;
    while (i < nlegs && legs[i].visits) ++i;
    if (i == nlegs) return;
    uint32_t on = (1u << i) - 1u;
    for (++i; i < nlegs; ++i)
        if (legs[i].visits) on |= 1u << i;
    if (!(on & (on - 1u)) || !(on >> end & 1)) return;
    cycle_kept_ring_cut_some(legs, moved, on);
}

// How many legs of the kept answer for blk (kept.legs) the bare steps may
// run one after another (0: none): the bounds of steady_budget, with each
// leg at the dearest one's count and steps. The interrupt check's poll
// bounds every run below 0x4000 transfers, so a bound that divides does so
// only where it binds under that. Without Falls the legs are known to have
// no falling leg.
template <class LR, bool Falls = true>
[[gnu::always_inline]] inline uint32_t cycle_legs_budget(const LR& L, InterpBlock* blk, CycleKept& kept,
                                                         const LeanVerdict& verdict, uint64_t n, bool idle, bool owed) {
    const CycleLeg* const legs = kept.legs;
    // (A fall after a memory or coprocessor step asks the plain answer
    // there; idle notes sample the checked transfers alone, so such a run
    // ends within the rest it began in.)
    const bool falls = Falls && legs[0].falls;
    if (falls && ((idle && !cycle_falls_idle_ok(kept, blk, owed)) || !plain_block())) [[unlikely]]
        return 0;
    if (idle) {
        // The first transfer may not go to the pc the chain's note saw last,
        // but for blk's own loop: its passes are observed a run apart.
        const uint32_t seen = owed ? blk->pc : g_idle_seen_pc;
        for (const uint8_t x : {legs[0].nx[0], legs[0].nx[1]})
            if (x != k_cycle_leg_none && x != 0 && legs[x].blk->pc == seen) return 0;
    }
    const uint64_t dmax = kept.dmax, smax = kept.smax;
    // Transfer j (from 1) folds the count to at most L.cnt + j*dmax, with
    // the chain's n before it at most n + j*smax - 1. A run not in a ring
    // whose budget ran out goes on by what its legs added (cycle_legs_more).
    const uint64_t due = psx_next_service_cycle;
    uint64_t dl = verdict.deadline < due ? verdict.deadline : due;
    const uint64_t c0 = L.cnt + kept.cmax + 65u;
    if (!idle && dl == g_idle_rest_until && dl < due && !kept.self && !falls && cycle_may_outrun_rest()) [[unlikely]]
        dl = due;
    if (due == 0 || dl <= c0 + dmax) return 0;
    if (n + 2 + smax >= k_block_guard_room_lean) return 0;
    // passes_before_chain_checks's bounds: the poll, the debug poll and the
    // guard (lim, which bounds the room's transfers too), the full check.
    uint64_t lim = 0x3FFFu - (g_irq.fast_maintenance & 0x3FFFu);
    if (const uint64_t x = g_debug_poll_mask - (n & g_debug_poll_mask); lim * smax > x) lim = x / smax;
    if (const uint64_t x = k_block_guard_room_lean - n - 2; lim * smax > x) lim = x / smax;
    uint64_t j = lim;
    const uint64_t at = g_irq.last_check_cycle;
    if (at > L.cnt)
        if (const uint64_t x = at - L.cnt - 1u; j * dmax > x) j = x / dmax;
    if (j * dmax > dl - c0) {
        uint64_t reach = (dl - c0) / dmax;
        if (kept.ring) {
            // A ring's transfers go leg by leg from the first, each folding in
            // its leg's count: as many as those counts fit, not the dearest
            // one's, so runs that near a deadline each take the rest of the way
            // and not a part of it.
            const uint32_t k = kept.k;
            uint64_t left = (dl - c0) % kept.lap, t = (dl - c0) / kept.lap * k;
            for (uint32_t i = 0; i < k && legs[i].d <= left; ++i) {
                left -= legs[i].d;
                ++t;
            }
            reach = t > reach ? t : reach;
        }
        j = j < reach ? j : reach;
    }
    if (j == 0) return 0;
    InterpCreditMemo& m0 = blk->memo;
    m0.cycle_gen = cycle_links_key(m0);
    // Under the idle verdict a loop on itself among the legs is observed once
    // a run: runs of a fixed number of transfers, short of the note's quantum.
    const uint64_t seen_cap = idle && kept.self ? kept.seen : ~uint64_t(0);
    j = j < seen_cap ? j : seen_cap;
    if (!kept.ring) {
        uint64_t room = dl - c0;
        if (at > L.cnt && at - L.cnt - 1u < room) room = at - L.cnt - 1u;
        // Each transfer adds at least 1.
        uint64_t most = room < lim ? room : lim;
        most = most < seen_cap ? most : seen_cap;
        kept.room = room;
        kept.cap = uint32_t(most + 1);
    }
    return j < 0x3FFFFFFFu ? uint32_t(j + 1) : 0x40000000u;
}

template <class LR>
[[gnu::noinline]] int cycle_links_ask(InterpBlock* blk);

// Steady legs from blk, entered in its memo's in-state: blk and the blocks
// its exits' links name (a branch's taken and fall-through targets, a JR's
// or JALR's last two), and theirs, 2 to k_cycle_legs_most of them, each a
// whole memo ending in a branch, J, a JAL whose route stays local or a JR,
// at least one exit leading back among them. Fills legs and returns how many
// legs the bare steps may run one after another (0: none), each going on to
// the leg its exit names: every transfer between them would pass the
// chain's verdict and find the quiet check's answer, with the same counts,
// up to the first that could differ (cycle_legs_budget). The answer is
// kept in `kept`, the entry of g_cycle_kept for blk's recording.
template <class LR>
[[gnu::noinline]] uint32_t cycle_legs_search(const LR& L, InterpBlock* blk, const LeanVerdict& verdict, uint64_t n,
                                             CycleKept& kept, bool idle, bool owed, int zero_in) {
    InterpCreditMemo& m0 = blk->memo;
    // What the memos alone rule out stays ruled out until this one's link moves.
    const auto none = [&m0] {
        m0.nocycle_gen = cycle_links_key(m0);
        return 0u;
    };
    // 0: the block may be a leg; 1: not (its exits leave the run); 2: not, nor ever while its memo stands.
    // One whose run adds nothing to the count may be one in the search where
    // blk's links close only through such blocks (judged once the legs are
    // found): `zero` 0 no, 1 not asked yet (asked at the first such block), 2 yes.
    int zero = 0;
    const auto leg_verdict = [&zero, &kept, blk](const InterpBlock* b) -> int {
        const InterpCreditMemo& m = b->memo;
        if (!m.valid || !m.whole || m.refused || b->chain_ok != g_interp.lean_epoch) return 1;
        if (m.units) return 2;  // its entry keys on its units' ready cycles, which no leg's run tests
        if (m.dev) return 2;    // its device steps need its entry's count, which no leg's run keeps
        const InterpOp& op = b->ops[b->steps - 1u];
        const bool jal = op.bare == INTERP_BARE_JAL, jr = op.kind == INTERP_OP_JR || op.bare == INTERP_BARE_JALR;
        if (m.whole == INTERP_MEMO_WHOLE_FALL) {
            // Cut short of a transfer: it falls into the next block with no check.
            if (b->bias_sites || (kept.nofalls == blk && kept.nofalls_gen == blk->memo.gen)) return 2;
        } else if (jal) {
            // The route may move with anything but the bare steps: asked once a run.
            if (!interp_call_stays_local(op.pc, op.imm)) return 1;
        } else if (!jr && (op.kind < INTERP_OP_BEQ || op.kind > INTERP_OP_J || op.kind == INTERP_OP_BLTZAL ||
                           op.kind == INTERP_OP_BGEZAL)) {
            return 2;
        }
        const uint64_t ko = m.key_out;
        const uint32_t bt = LR::memo_key_batch(ko);
        if ((bt == 0 && LR::memo_key_limit(ko) != 0) || (ko & 0xFF) >= 32 || (ko >> 8 & 0xFF) > 32) return 2;
        if (m.cycles_out + bt == 0) {
            if (zero == 1) zero = cycle_links_ask<LR>(blk);
            if (zero != 2) return 2;
        }
        return 0;
    };
    const auto make = [](CycleLeg& lg, InterpBlock* b) {
        const InterpCreditMemo& m = b->memo;
        const uint32_t last = b->steps - 1u;
        const InterpOp& op = b->ops[last];
        lg = {b,
              b->ops,
              m.ram,
              0,
              0,
              m.cycles_out + LR::memo_key_batch(m.key_out),
              0,
              b->steps,
              uint8_t(last + 2u),
              true,
              {k_cycle_leg_none, k_cycle_leg_none},
              op.kind == INTERP_OP_JR || op.bare == INTERP_BARE_JALR};
        if (m.whole == INTERP_MEMO_WHOLE_FALL) {
            // No transfer, so no fold, no slot, and its last step counts as the fall.
            lg.d = m.cycles_out;
            lg.steps = uint16_t(last);
            lg.words = uint8_t(b->steps);
            lg.jr = false;
            lg.fall = true;
        }
    };
    CycleLeg* const legs = kept.legs;
    uint32_t k = 0;
    bool back = false, self = false, home = false, fall_open = false;
    if (kept.blk == blk && kept.epoch == g_interp.lean_epoch) {
        // The search's inputs, leg by leg: its recording, its links and their
        // standing, the routes its exits ask; then the blocks that were no legs.
        // Where nothing they rest on moved since they were found standing,
        // only the routes are asked again (they move with more than memos).
        const uint32_t epoch = g_interp.lean_epoch;
        const bool stamped = kept.gen == g_interp_legs_gen && kept.trades == g_interp_legs_trades;
        const bool whole = !stamped || g_interp_legs_gen_verify;
        bool same = true;
        const uint32_t kk = kept.k;
        uint32_t i = 0;
        if (!whole && !kept.routes)
            for (; i < kk; ++i) legs[i].visits = 0;
        for (; i < kk; ++i) {
            const InterpBlock* const b = legs[i].blk;
            const CycleKept::Rest& r = kept.rest[i];
            if (whole) {
                // A leg whose recording traded places with a spare that leaves
                // what the found one does is asked by the found one's links.
                const uint32_t g = uint32_t(r.head >> 32);
                const InterpCreditMemo* mp = &b->memo;
                if (mp->gen != g && legs_link_stands(b, g)) mp = memo_rec_at(b, g, nullptr);
                const InterpCreditMemo& m = *mp;
                if ((cycle_kept_head(m) ^ r.head) | (b->chain_ok ^ epoch) | (m.link_gen ^ r.g1) |
                        (m.link_alt_gen ^ r.g2) ||
                    m.link != r.l1 || m.link_alt != r.l2 || (r.l1 && legs_link_stands(r.l1, r.g1) != r.v1) ||
                    (r.l2 && legs_link_stands(r.l2, r.g2) != r.v2)) {
                    g_interp_block_stats.cycle_stamp_wrong += stamped;
                    same = false;
                    break;
                }
            }
            legs[i].visits = 0;  // a run not in order counts each leg's visits from none
            if (r.route) [[unlikely]] {
                const InterpOp& op = b->ops[b->steps - 1u];
                same = r.route == 1 ? interp_call_stays_local(op.pc, op.imm)
                                    : (r.v1 && interp_jalr_stays_local(op.pc, op.rd, r.l1->pc)) == r.a1 &&
                                          (r.v2 && interp_jalr_stays_local(op.pc, op.rd, r.l2->pc)) == r.a2;
                if (!same) break;
            }
        }
        for (i = 0; i < kept.nrej && same && (whole || kept.rej_jal); ++i) {
            if (!whole && !(kept.rej_jal >> i & 1)) continue;  // its verdict rests on its memo alone
            same = leg_verdict(kept.rej[i]) != 0;
            g_interp_block_stats.cycle_stamp_wrong += stamped && !same && !(kept.rej_jal >> i & 1);
        }
        if (same && !stamped) cycle_kept_stamp(kept);
        g_interp_block_stats.cycle_stamped += same && stamped;
        if (!same) kept.gen = 0;
        if (same) {
            if (kept.k == 0) return 0;  // none until a block the epoch had not taken is a leg
            ++g_interp_block_stats.cycle_kept;
            return cycle_legs_budget(L, blk, kept, verdict, n, idle, owed);
        }
    }
    // Legs that add nothing to the count are taken only where the links
    // close through them alone: elsewhere the search is as it was without them
    // (zero_in: what the links' walk found of that, else 1).
    zero = zero_in;
    {  // the search
    const int v0 = leg_verdict(blk);
    if (v0) return v0 == 2 ? none() : 0u;
    k = 1;
    back = self = home = false;
    kept.blk = nullptr;
    kept.nrej = 0;
    kept.capped = false;
    kept.capped_runs = kept.capped_short = 0;
    kept.capped_legs = 0;
    uint32_t from_leg = 0;
    if (kept.wide != blk) kept.wide = nullptr;
    const uint32_t most = kept.wide ? k_cycle_legs_most : k_cycle_legs_max;
    kept.later = false;
    make(legs[0], blk);
    // The leg for block c (k_cycle_leg_none when it may not be one).
    const auto leg_of = [&](InterpBlock* c) -> uint8_t {
        for (uint32_t i = 0; i < k; ++i)
            if (legs[i].blk == c) return uint8_t(i);
        if (k == most) {
            kept.capped = most == k_cycle_legs_max;
            kept.capped_legs |= uint16_t(1u << from_leg);
            return k_cycle_leg_none;
        }
        if (leg_verdict(c)) {
            kept.rej[kept.nrej++] = c;
            // (One a refill untook is left out as one that may not be a leg.)
            kept.later |= c->chain_ok != g_interp.lean_epoch && c->miss_ok != g_interp.lean_epoch;
            return k_cycle_leg_none;
        }
        make(legs[k], c);
        return uint8_t(k++);
    };
    for (uint32_t i = 0; i < k; ++i) {
        CycleLeg& lg = legs[i];
        from_leg = i;
        const InterpBlock* const b = lg.blk;
        const InterpCreditMemo& m = b->memo;
        InterpBlock* const c1 =
            m.link && legs_link_stands(m.link, m.link_gen) ? const_cast<InterpBlock*>(m.link) : nullptr;
        InterpBlock* const c2 =
            m.link_alt && legs_link_stands(m.link_alt, m.link_alt_gen) ? const_cast<InterpBlock*>(m.link_alt) : nullptr;
        const uint32_t last = b->steps - 1u;
        const InterpOp& op = b->ops[last];
        const uint32_t fall = b->pc + 4 * last + 8;
        // The linked block at pc, if either link names one; a loop on itself
        // needs none where its memo leaves the state it begins in.
        const auto at = [&](uint32_t pc) -> InterpBlock* {
            if (c1 && c1->pc == pc) return c1;
            if (c2 && c2->pc == pc) return c2;
            if (pc == b->pc && memo_link_fits<LR>(m, b)) return const_cast<InterpBlock*>(b);
            return nullptr;
        };
        if (lg.fall) {
            if (InterpBlock* const f = memo_fall_next(b))
                lg.nx[1] = leg_of(f);
            else
                fall_open = true;
        } else if (lg.jr) {
            // A JALR's exits, as a JR's, go on only to the blocks the links name (and the ring agrees).
            const bool jalr = op.bare == INTERP_BARE_JALR;
            InterpBlock* const t1 = c1 && (!jalr || interp_jalr_stays_local(op.pc, op.rd, c1->pc)) ? c1 : nullptr;
            InterpBlock* const t2 = c2 && (!jalr || interp_jalr_stays_local(op.pc, op.rd, c2->pc)) ? c2 : nullptr;
            if (t1) {
                lg.to = t1->pc;
                lg.nx[0] = leg_of(t1);
            }
            if (t2 && t2 != t1) {
                lg.to_f = t2->pc;
                lg.nx[1] = leg_of(t2);
            }
            if (lg.nx[0] == k_cycle_leg_none) lg.to = 1;  // no aligned target matches
            if (lg.nx[1] == k_cycle_leg_none) lg.to_f = 1;
        } else if (op.bare == INTERP_BARE_JAL) {
            if (InterpBlock* const t = at(op.imm)) lg.nx[0] = leg_of(t);
        } else {
            if (InterpBlock* const t = at(op.imm)) lg.nx[0] = leg_of(t);
            if (op.kind != INTERP_OP_J)
                if (InterpBlock* const f = at(fall)) lg.nx[1] = leg_of(f);
        }
        back |= (lg.nx[0] != k_cycle_leg_none && lg.nx[0] <= i) || (lg.nx[1] != k_cycle_leg_none && lg.nx[1] <= i);
        self |= lg.nx[0] == i || lg.nx[1] == i;
        home |= i != 0 && (lg.nx[0] == 0 || lg.nx[1] == 0);
    }
    if (k < 2 || !back) {
        // Where a block the epoch has yet to take could close a cycle, none
        // is kept only until it is taken: the first lap of a loop in a new
        // epoch meets its blocks one at a time. A fall into a block whose
        // memo is yet to fit moves no link: nothing is noted.
        if (fall_open) return 0;
        if (!kept.later) return none();
        m0.cycle_gen = cycle_links_key(m0);  // the kept answer stands in for the links' test
        kept.blk = blk;
        kept.epoch = g_interp.lean_epoch;
        kept.k = 0;
        cycle_kept_stamp(kept);
        ++g_interp_block_stats.cycle_later;
        return 0;
    }
    // One linked exit a leg, each to the next and the last to the first: the
    // run takes the legs in their order and counts whole laps.
    const bool ring = cycle_legs_ring(legs, k);
    // A leg that adds nothing to the count (a branch and its slot) goes on
    // only to legs that add to it: the runs' bounds divide by what a lap or
    // the dearest leg adds, and no way round is made of such legs alone.
    // Nor among a loop on itself, whose steady passes its own runs take.
    // (Only legs the search took where `zero` came to 2 add nothing.)
    if (zero == 2) {
        bool adds = true, zeros = false, loops = self;
        for (uint32_t i = 0; i < k; ++i) {
            loops |= memo_steady_self_loop(legs[i].blk);
            if (legs[i].d == 0) {
                zeros = true;
                for (const uint8_t x : legs[i].nx) adds &= x == k_cycle_leg_none || legs[x].d != 0;
            }
        }
        if (!adds || (zeros && loops)) return none();
    }
    // (Only a ring's run keeps the checked transfers a fall leaves out in order.)
    const bool falls = kept_falls(legs, k);
    if (!ring && falls) {
        // Legs with no fall among them may still run.
        if (kept.nofalls == blk && kept.nofalls_gen == m0.gen) return none();
        kept.nofalls = blk;
        kept.nofalls_gen = m0.gen;
        return cycle_legs_search(L, blk, verdict, n, kept, idle, owed, zero_in);
    }
    legs[0].falls = falls;
    kept.blk = blk;
    kept.epoch = g_interp.lean_epoch;
    kept.k = uint8_t(k);
    legs[0].noted = kept.capped || k > k_cycle_legs_max;
    kept.self = self;
    kept.ring = ring;
    kept.home = home;
    kept.falls_idle = falls && kept_falls_idle(kept);
    cycle_kept_bounds(kept);
    for (uint32_t i = 0; i < k; ++i) {
        const InterpBlock* const b = legs[i].blk;
        const InterpCreditMemo& m = b->memo;
        const InterpOp& op = legs[i].ops[legs[i].steps - 1u];
        kept.rest[i] = {cycle_kept_head(m),
                        m.link_gen,
                        m.link_alt_gen,
                        m.link,
                        m.link_alt,
                        m.link && legs_link_stands(m.link, m.link_gen),
                        m.link_alt && legs_link_stands(m.link_alt, m.link_alt_gen),
                        false,
                        false,
                        uint8_t(op.bare == INTERP_BARE_JAL    ? 1
                                : op.bare == INTERP_BARE_JALR ? 2
                                                              : 0)};
        CycleKept::Rest& r = kept.rest[i];
        if (r.route == 2) {
            r.a1 = r.v1 && interp_jalr_stays_local(op.pc, op.rd, r.l1->pc);
            r.a2 = r.v2 && interp_jalr_stays_local(op.pc, op.rd, r.l2->pc);
        }
    }
    cycle_kept_stamp(kept);
    }
    return cycle_legs_budget(L, blk, kept, verdict, n, idle, owed);
}

// cycle_legs_budget for a kept ring with a falling leg, out of line.
template <class LR>
[[gnu::noinline]] uint32_t cycle_legs_budget_falls(const LR& L, InterpBlock* blk, CycleKept& kept,
                                                   const LeanVerdict& verdict, uint64_t n, bool idle, bool owed) {
    return cycle_legs_budget(L, blk, kept, verdict, n, idle, owed);
}

// The search's answer kept for blk where it stands on the moves count
// alone, else cycle_legs_search: how many legs may run at once (0: none),
// the answer's legs and what the run needs of them where any may.
template <class LR>
[[gnu::noinline]] uint32_t cycle_budget_legs(const LR& L, InterpBlock* blk, const LeanVerdict& verdict, uint64_t n,
                                             CycleLeg*& legs_at, uint32_t& nlegs, bool& sites, bool& ring, bool& home,
                                             bool owed, int zero) {
    const bool idle = verdict.epoch != g_interp.lean_epoch;
    if ((idle && !cycle_idle_ok(verdict.idle_epoch)) || g_ls_suppress_record != 0) return 0;
    CycleKept& kept = g_cycle_kept[((blk - g_interp_block_table) & 63) * k_cycle_kept_ways +
                                   (blk->memo.gen & (k_cycle_kept_ways - 1))];
    const auto answer = [&](uint32_t budget) {
        if (budget) {
            legs_at = kept.legs;
            nlegs = kept.k;
            sites = kept.sites;
            ring = kept.ring;
            home = kept.home;
        }
        return budget;
    };
    if (kept.blk != blk || kept.epoch != g_interp.lean_epoch || kept.gen != g_interp_legs_gen ||
        g_interp_legs_gen_verify || kept.routes || kept.rej_jal) [[unlikely]]
        return answer(cycle_legs_search(L, blk, verdict, n, kept, idle, owed, zero));
    if (kept.trades != g_interp_legs_trades) [[unlikely]] {
        // Links traded places since: the answer stands where each leg's stand
        // in the order it found them (the rest it rests on moved not).
        for (uint32_t i = 0; i < kept.k; ++i) {
            const InterpCreditMemo& m = kept.legs[i].blk->memo;
            const CycleKept::Rest& r = kept.rest[i];
            if (((m.link_gen ^ r.g1) | (m.link_alt_gen ^ r.g2)) != 0 || m.link != r.l1 || m.link_alt != r.l2)
                return answer(cycle_legs_search(L, blk, verdict, n, kept, idle, owed, zero));
        }
        kept.trades = g_interp_legs_trades;
    }
    ++g_interp_block_stats.cycle_stamped;
    if (kept.k == 0) return 0;  // none until a block the epoch had not taken is a leg
    ++g_interp_block_stats.cycle_kept;
    // A run not in order counts each leg's visits from none (a ring's are not
    // counted; the legs past k are none).
    // (The first k_cycle_legs_max at once: most legs are no more.)
    if (!kept.ring) {
        for (uint32_t i = 0; i < k_cycle_legs_max; ++i) kept.legs[i].visits = 0;
        for (uint32_t i = k_cycle_legs_max; i < kept.k; ++i) kept.legs[i].visits = 0;
    } else if (kept.legs[0].falls) [[unlikely]]
        return answer(cycle_legs_budget_falls(L, blk, kept, verdict, n, idle, owed));
    // (Only a ring keeps a falling leg.)
    return answer(cycle_legs_budget<LR, false>(L, blk, kept, verdict, n, idle, owed));
}

// A run not in a ring that its budget alone ended, `from` words into its
// last leg: the transfer it stopped before, made as the run makes them,
// and the budget it may go on with from there (0: the run ends), from what
// its transfers added (each leg's visits at its count) and the room left at
// the dearest leg's count. Legs whose counts differ go on to the deadline
// in a few such runs, and their transfers count nothing.
template <class LR> [[gnu::noinline]] uint32_t cycle_legs_more(LR& L, CycleLeg* legs, uint32_t from, uint32_t budget) {
    CycleLeg& lg = legs[L.leg];
    const CycleKept& kept = cycle_kept_of(legs);
    if (L.passes + 1u != budget || budget >= kept.cap || from != lg.words) return 0;
    const uint8_t nx = lg.nx[!L.taken];
    // (A JR to neither target leaves the legs.)
    if (nx == k_cycle_leg_none || (lg.jr && !L.taken && L.jr_to != lg.to_f)) return 0;
    uint64_t used = lg.d;
    for (uint32_t i = 0; i < kept.k; ++i) used += uint64_t(legs[i].visits) * legs[i].d;
    if (used > kept.room) return 0;
    ++lg.visits;
    ++L.passes;
    L.leg = nx;
    ++g_interp_block_stats.cycle_more;
    const uint64_t more = L.passes + 1u + (kept.room - used) / kept.dmax;
    return more < kept.cap ? uint32_t(more) : kept.cap;
}

// cycle_links_close's step past a fall memo seen[i]: true where its next
// block is blk (a fall writes no link: memo_fall_next stands in for one).
[[gnu::noinline]] inline bool links_close_fall(const InterpBlock** seen, uint32_t& k, uint32_t i,
                                               const InterpBlock* blk, bool& open) {
    // (Its next memo fitting later moves no link of blk's. One with unit
    // steps never fits: the way is shut, as a stale link's is.)
    const InterpBlock* const nx = memo_fall_next(seen[i]);
    if (!nx) {
        open |= !memo_fall_units(seen[i]);
        return false;
    }
    if (nx == blk) return true;
    uint32_t j = 0;
    while (j < k && seen[j] != nx) ++j;
    if (j == k && k < k_cycle_legs_max) seen[k++] = nx;
    return false;
}

// Whether the links from blk (each block's latest two), each standing (and
// without Zero each adding to the count: `met` tells whether one did not),
// may lead back to it within k_cycle_legs_max blocks, as the search above
// asks among its other tests: most searches end at a link not made yet or
// to a memo recorded again since. `open`: a steady self-loop past blk whose
// memo is yet to make a link (its passes back make none, and it was recorded
// again since it last left): the way back may run through it once it
// leaves, which moves no link of blk's, so no way back is noted for it.
// (A search of more legs is made only from a block whose search of that many
// found some: a walk of more would ask searches of loops that fit no better.)
template <class LR, bool Zero>
inline bool cycle_links_close(InterpBlock* blk, bool& met, bool& open) {
    const InterpBlock* seen[k_cycle_legs_max];
    uint32_t k = 0, i = 0;
    seen[k++] = blk;
    for (; i < k; ++i) {
        const InterpCreditMemo& m = seen[i]->memo;
        if (!Zero && m.cycles_out + LR::memo_key_batch(m.key_out) == 0) {
            met = true;
            continue;
        }
        if (i != 0 && !m.link && memo_steady_self_loop(seen[i], m)) open = true;
        if (m.whole == INTERP_MEMO_WHOLE_FALL) [[unlikely]] {
            if (links_close_fall(seen, k, i, blk, open)) return true;
            continue;
        }
        for (const InterpBlock* nx : {m.link, m.link_alt}) {
            if (!nx || (nx == m.link ? m.link_gen : m.link_alt_gen) != nx->memo.gen) continue;
            if (nx == blk) return true;
            uint32_t j = 0;
            while (j < k && seen[j] != nx) ++j;
            if (j == k && k < k_cycle_legs_max) seen[k++] = nx;
        }
    }
    return false;
}

// The search's `zero` where it meets a block that adds nothing to the count
// with no walk made before it: 0 where the links close without such blocks, else 2.
template <class LR>
[[gnu::noinline]] int cycle_links_ask(InterpBlock* blk) {
    bool met = false, open = false;
    return cycle_links_close<LR, false>(blk, met, open) ? 0 : 2;
}

// The links' walk where no kept answer stands in for it, out of line (the
// chain's code around it came out dearer with it inline): without the
// blocks that add nothing to the count first, then, where it met some,
// through them too. No way back is noted as the search notes what rules a
// cycle out, until blk's link moves. 0: none; else the search's `zero` + 1.
template <class LR>
[[gnu::noinline]] int cycle_links_walk(InterpBlock* blk) {
    InterpCreditMemo& m = blk->memo;
    bool met = false, open = false;
    const bool without = cycle_links_close<LR, false>(blk, met, open);
    if (without && !met) return 1;
    if (met) {
        open = false;
        if (cycle_links_close<LR, true>(blk, met, open)) return without ? 1 : 3;
    }
    if (!open) m.nocycle_gen = cycle_links_key(m);
    return 0;
}

// The memo's own verdict first, in line: most blocks' links make no cycle.
// With `owed` the idle note's sample is owed for a transfer to blk.
template <class LR>
[[gnu::always_inline]] inline uint32_t cycle_budget(const LR& L, InterpBlock* blk, const LeanVerdict& verdict,
                                                    uint64_t n, CycleLeg*& legs, uint32_t& nlegs, bool& sites,
                                                    bool& ring, bool& home, bool owed) {
    const InterpCreditMemo& m = blk->memo;
    const uint32_t key = cycle_links_key(m);
    int walk = 2;  // where a kept answer stands in for the walk the search asks (`zero` 1)
    if (m.nocycle_gen == key || (m.cycle_gen != key && !(walk = cycle_links_walk<LR>(blk)))) return 0;
    return cycle_budget_legs(L, blk, verdict, n, legs, nlegs, sites, ring, home, owed, walk - 1);
}

// cycle_moves' counts for a ring with a falling leg. A fall makes no check:
// the checked transfers' counts leave them out, and the pump's sample stays
// the last checked one's.
[[gnu::noinline]] inline void cycle_moves_falls(const CycleLeg* legs, uint32_t nlegs, uint32_t moved, uint64_t insns) {
    const uint32_t falls = cycle_ring_falls(legs, nlegs, moved);
    uint32_t tail = 0, q = moved;
    for (; q != 0 && legs[(q - 1u) % nlegs].fall; --q) tail += legs[(q - 1u) % nlegs].steps + 1u;
    g_irq_stats.cp_entries += moved - falls;
    g_irq_stats.cp_fast_empty += moved - falls;
    g_irq.fast_maintenance += moved - falls;
    g_interp_block_stats.linked += moved;
    g_interp_block_stats.links_falls += falls;
    if (q != 0) g_last_dirty_irq_pump_insns = g_dirty_ram_insns_run + insns - tail;
}

// The counts of the `moved` legs a cycle run went on from (a ring's in their
// order from the first, each leg's visits otherwise), each with the
// chain's transfer after it, as the chain makes them one by one; the state
// is then the in-state of the leg the run ended in.
template <class LR>
inline void cycle_moves(CPUState* cpu, LR& L, const CycleLeg* legs, uint32_t nlegs, uint32_t moved, uint64_t& n,
                        LeanLoop& ll, uint32_t& resume) {
    uint64_t d = 0, steps = 0;
    if (L.ring) {
        for (uint32_t i = 0; i < nlegs; ++i) {
            d += legs[i].d;
            steps += legs[i].steps;
        }
        const uint32_t full = moved / nlegs, rest = moved % nlegs;
        d *= full;
        steps *= full;
        for (uint32_t i = 0; i < rest; ++i) {
            d += legs[i].d;
            steps += legs[i].steps;
        }
    } else {
        for (uint32_t i = 0; i < nlegs; ++i) {
            d += uint64_t(legs[i].visits) * legs[i].d;
            steps += uint64_t(legs[i].visits) * legs[i].steps;
        }
    }
    L.whole_runs += moved;
    L.chained += moved;
    L.cnt += d;
    L.insns += steps + moved;
    n += steps;
    if (legs[0].falls) [[unlikely]] {
        cycle_moves_falls(legs, nlegs, moved, L.insns);
    } else {
        g_irq_stats.cp_entries += moved;
        g_irq_stats.cp_fast_empty += moved;
        g_irq.fast_maintenance += moved;
        g_interp_block_stats.linked += moved;
        g_last_dirty_irq_pump_insns = g_dirty_ram_insns_run + L.insns;
    }
    const InterpBlock* const at = legs[L.leg].blk;
    L.memo_exit(at->memo.lc_in, at->memo.key_in, 0);
    g_interp.exception_raised = 0;
    g_unsupported_seen = 0;
    cpu->pc = at->pc;
    ll.dirty_flag = true;
    ll.page = (at->pc & 0x1FFFFFFF) >> 12;
    resume = at->pc;
}

// nb's recording of stamp gen (standing at rec) made m's latest link: where
// it was the other one the two trade places, so the link names the latest
// (the one a cycle follows); else the latest becomes the other.
inline void memo_link_name(InterpCreditMemo& m, const InterpBlock* nb, uint32_t gen, InterpCreditMemo* rec) {
    if (m.link == nb && m.link_gen == gen) {
        m.link_rec = rec;
        return;
    }
    if (m.link_alt == nb && m.link_alt_gen == gen) {
        interp_legs_traded();
        m.link_alt = m.link;
        m.link_alt_gen = m.link_gen;
        m.link_alt_rec = m.link_rec;
        m.link = nb;
        m.link_gen = gen;
        m.link_rec = rec;
        return;
    }
    interp_legs_moved();
    // A third target in turn (a switch's JR, a leaf's return to its callers)
    // leaves a search's "no legs" standing: legs need the exits to repeat
    // among two, and this one just went to another. A search each new
    // target would make again, at every dispatch.
    // Where that verdict stands the note stands with it: nothing else the
    // note read moves with the target (a leaf returning to its callers in
    // turn keeps it, rather than being asked again at each call).
    const bool none = m.link_alt && m.link_alt != nb && m.link != nb && m.nocycle_gen == cycle_links_key(m);
    if (!none) m.links_usual = 0;
    else if (m.links_usual != 0) ++g_interp_block_stats.links_notes_relinked;
    m.link_alt = m.link;
    m.link_alt_gen = m.link_gen;
    m.link_alt_rec = m.link_rec;
    m.link = nb;
    m.link_gen = gen;
    m.link_rec = rec;
    if (none) m.nocycle_gen = cycle_links_key(m);
}

// Whether nb's memo begins in the state m's whole memo leaves once the
// transfer folds its batch in: then a whole run of m's block that goes to nb
// enters nb's memo with no key made or compared. Kept per pair until either
// memo is recorded again.
template <class LR> [[gnu::always_inline]] inline bool memo_link_to(InterpCreditMemo& m, const InterpBlock* nb) {
    const InterpCreditMemo& x = nb->memo;
    if (m.link == nb && m.link_gen == x.gen) return true;
    // (A memo with unit steps also keys on its units' ready cycles: the caller tests those.)
    if (!x.valid || x.refused || nb->steps == 0) return false;
    // The other target a JR went to is linked already.
    if ((m.link_alt != nb || m.link_alt_gen != x.gen) && !memo_begins_at_exit<LR>(m, x)) return false;
    memo_link_name(m, nb, x.gen, const_cast<InterpCreditMemo*>(&x));
    return true;
}

// The one of nb's earlier recordings a link of m names, else one that begins
// in the state m leaves (the stamps first: most takes are of a recording a
// link names); null when none may be taken.
template <class LR> inline InterpCreditMemo* memo_spare_for(const InterpCreditMemo& m, const InterpBlock* nb) {
    InterpCreditMemo* const spares = g_interp_memo_spares[nb - g_interp_block_table];
    const uint32_t g1 = m.link == nb ? m.link_gen : 0u, g2 = m.link_alt == nb ? m.link_alt_gen : 0u;
    InterpCreditMemo* take = nullptr;
    for (uint32_t i = 0; i < INTERP_MEMO_SPARES && !take; ++i) {
        const uint32_t g = spares[i].gen;
        if (g != 0 && (g == g1 || g == g2)) take = &spares[i];
    }
    for (uint32_t i = 0; i < INTERP_MEMO_SPARES && !take; ++i)
        if (spares[i].valid && memo_begins_at_exit<LR>(m, spares[i])) take = &spares[i];
    return take && take->valid && !take->refused && !take->units ? take : nullptr;
}

// Whether such a recording stands: then it is swapped in (nb's memo that
// stood goes among the spares, its links and stamp with it).
template <class LR> [[gnu::noinline]] bool memo_link_spare(const InterpCreditMemo& m, const InterpBlock* nb) {
    if (!g_interp_memo_spares || nb->steps == 0) return false;
    InterpCreditMemo* const take = memo_spare_for<LR>(m, nb);
    if (!take) return false;
    interp_memo_swap(*take, const_cast<InterpBlock*>(nb)->memo);
    ++g_interp_block_stats.memo_takes;
    return true;
}

// A link stands while nb's memo keeps the stamp it had when linked: a new
// recording or a new decode of nb stamps it afresh (a decode with 0), and
// only those move what the tests read; a recording taken back from the
// spares keeps its stamp. Where nb's memo is none m fits, an earlier
// recording may be, never for m's own block (m is the memo it runs). The
// credits a run of linked memos has not put in its locals stand in the
// exit of the memo it runs (lean_whole_exit, links_next) or in memos a
// take has not moved since.
template <class LR> [[gnu::always_inline]] inline bool memo_linked(InterpCreditMemo& m, const InterpBlock* nb) {
    if (m.link == nb && m.link_gen == nb->memo.gen) [[likely]]
        return true;
    if (memo_link_to<LR>(m, nb)) return true;
    return &nb->memo != &m && memo_link_spare<LR>(m, nb) && memo_link_to<LR>(m, nb);
}

// nb's recording of stamp gen wherever it stands among nb's (its memo or a
// spare), where `at` names first; null where none has it. A stamp names one
// recording: a take moves it whole, a new recording or decode stamps afresh.
inline InterpCreditMemo* memo_rec_at(const InterpBlock* nb, uint32_t gen, InterpCreditMemo* at) {
    if (at && at->gen == gen) [[likely]]
        return at;
    InterpBlock* const b = const_cast<InterpBlock*>(nb);
    if (b->memo.gen == gen) return &b->memo;
    if (g_interp_memo_spares)
        for (InterpCreditMemo& s : g_interp_memo_spares[b - g_interp_block_table])
            if (s.gen == gen) return &s;
    return nullptr;
}

// The recording of nb a run of linked memos goes on into from m's exit, as
// memo_linked finds it but where it stands (nothing moves, so the run's own
// memo may be one of them): one a link of m names, else nb's memo, else an
// earlier recording, that begins in the state m leaves (one with unit steps
// also keys on its units' ready cycles: the caller tests those where it
// stands, links_units_at). Null where none does.
template <class LR> [[gnu::noinline]] InterpCreditMemo* memo_link_rec(InterpCreditMemo& m, const InterpBlock* nb) {
    if (nb->steps == 0) return nullptr;
    InterpBlock* const b = const_cast<InterpBlock*>(nb);
    const auto fits = [](const InterpCreditMemo* r) { return r && r->valid && !r->refused; };
    InterpCreditMemo* r = m.link == nb ? memo_rec_at(nb, m.link_gen, m.link_rec) : nullptr;
    if (!fits(r) && m.link_alt == nb) r = memo_rec_at(nb, m.link_alt_gen, m.link_alt_rec);
    if (!fits(r)) {
        r = &b->memo;
        if (!fits(r) || !memo_begins_at_exit<LR>(m, *r)) r = nullptr;
        if (!r && g_interp_memo_spares)
            for (InterpCreditMemo& s : g_interp_memo_spares[b - g_interp_block_table])
                if (fits(&s) && memo_begins_at_exit<LR>(m, s)) {
                    r = &s;
                    break;
                }
        if (!r) return nullptr;
    }
    memo_link_name(m, nb, r->gen, r);
    return r;
}

// The hit test of the block table with no statistics: null unless the block
// at cur is decoded, still matches RAM and may run with the loop's stop.
inline InterpBlock* block_probe(uint32_t cur, uint32_t stop) {
    interp_block_sites_check();
    const uint32_t cphys = cur & 0x1FFFFFFF;
    InterpBlock* t = g_interp_block_table;
    if (!t || (cur & 3) || !interp_code_segment(cur) || cphys < 0x10000 || cphys >= g_psx_ram_size) return nullptr;
    const uint32_t phys = cphys & g_psx_ram_mask;
    InterpBlock* c = &t[(cur >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    if (c->pc != cur || c->phys != phys || !c->steps) return nullptr;
    const uint8_t* ram = interp_ram() + phys;
    const uint32_t words = c->words;
    uint32_t k = 0;
    for (; k + 2 <= words; k += 2) {
        uint64_t x, y;
        std::memcpy(&x, ram + 4 * k, 8);
        std::memcpy(&y, &c->word[k], 8);
        if (x != y) return nullptr;
    }
    if (k < words) {
        uint32_t x;
        std::memcpy(&x, ram + 4 * k, 4);
        if (x != c->word[k]) return nullptr;
    }
    if (stop && stop - (cur + 4) < 4u * (c->steps - 1u)) return nullptr;
    return c;
}

// Whether the chain may take nb at t (entered at count cnt with batch bt,
// credit slot cs and delay register dr) under a verdict of this epoch though
// no transfer of the epoch went to it yet: the tests the transfer's gates and
// the loop's top make of a block the epoch has not taken (the dirty page and
// the stop, its words against RAM, the lean kind, its mode and marks, the
// lean entry), asked once; the rest of what they read stands for the epoch,
// as the verdict does. A yes marks the block taken, as the top does, so the
// links into it hold for the rest of the epoch without a turn of the chain.
bool chain_take_new(CPUState* cpu, InterpBlock* nb, uint32_t t, uint32_t stop, uint64_t cnt, uint32_t bt, uint32_t cs,
                    uint32_t dr) {
    if (nb->miss_ok == g_interp.lean_epoch) return false;
    if (t == 0 || t == stop || (t & 0x1FFFFFFF) < 0x10000 || !interp_code_segment(t) || !dirty_ram_is_dirty(t))
        return false;
    uint32_t misses = 0;
    if (block_probe(t, stop) != nb || !nb->lean || block_mode(nb, 0, true, cnt, bt, &misses) != 2 ||
        !lean_entry_ok(cpu, cs, dr))
        return false;
    // A block whose words miss is known, not taken: the verdict takes it
    // with its tags tested at each entry (holds_known).
    if (misses) {
        nb->miss_ok = g_interp.lean_epoch;
        return false;
    }
    chain_take_block(nb);
    return true;
}

// ---- Quiet poll loops -------------------------------------------------------
// A block that loops on itself reading a device register whose answer holds
// until the next event (I_STAT, GPUSTAT, the serial port's and the drive's
// status, DMA control) while the devices are quiet
// runs pass after pass the same way: the same registers, credits and charges,
// a quiet read for each of its loads (all of the one register), one empty
// interrupt check and one chained entry each.
// Once a pass has left everything as the one before found it, the passes up
// to the nearest point where one could differ (a device event or deadline,
// the interrupt check's poll, the chain's debug poll and guard) are counted
// at once, with each pass's counts.
struct PollWatch {
    const InterpBlock* blk = nullptr;
    uint64_t cnt, n, insns, quiet, mmio, entries, empty, chained;
    uint32_t maint, cs, dr, dc, ret, bt, blim;
    uint8_t lc[33];
    uint32_t gpr[32];
    // poll_shadows_repeat's answer for that block as built then, in that tracking.
    const InterpBlock* shadows_blk = nullptr;
    uint64_t shadows_builds = 0;
    int shadows_t = 0;
    bool shadows_repeat = false;
};

PollWatch s_poll_watch;  // the chain's; each chain starts it afresh

template <class LR> void poll_note(PollWatch& w, const LR& L, const CPUState* cpu, const InterpBlock* blk, uint64_t n) {
    w.blk = blk;
    w.cnt = L.cnt;
    w.n = n;
    w.insns = g_dirty_ram_insns_run + L.insns;
    w.quiet = g_interp_block_stats.quiet_reads;
    w.mmio = g_mmio_access_count;
    w.entries = g_irq_stats.cp_entries;
    w.empty = g_irq_stats.cp_fast_empty;
    w.chained = g_interp_block_stats.chained + L.chained;
    w.maint = g_irq.fast_maintenance;
    w.cs = L.cs;
    w.dr = L.dr;
    w.dc = L.dc;
    w.ret = L.ret;
    w.bt = L.bt;
    w.blim = L.blim;
    std::memcpy(w.lc, L.lc, 33);
    std::memcpy(w.gpr, cpu->gpr, sizeof w.gpr);
}

// The PGXP tracking a lean run is made for.
template <class LR> struct LeanTrackOf;
template <int F, int T> struct LeanTrackOf<LeanRun<F, T>> {
    static constexpr int value = T;
};

// A poll of a root counter's value: the passes up to k that read the values
// the counter will have at their reads (dcnt cycles apart, the last read's
// count the counter stands at) and would each leave the registers as they
// are with the branch taken back; their steps after the read are register
// steps only, none reading the loaded register before its delay has run.
inline uint64_t counter_steady_passes(const InterpBlock* blk, const uint32_t* gpr, uint32_t p, uint64_t dcnt,
                                      uint64_t k) {
    const uint32_t li = blk->poll - 1u, br = blk->steps - 1u;
    const InterpOp& ld = blk->ops[li];
    if (ld.kind != INTERP_OP_LH && ld.kind != INTERP_OP_LHU && ld.kind != INTERP_OP_LW) return 0;
    if (psx_devices_advanced_to(PSX_LEAD_TIMERS) != g_mmio_quiet_read_cycle || dcnt > 0xFFFFu) return 0;
    const InterpOp& after = blk->ops[li + 1];
    if (li + 1 < blk->words && (after.rs == ld.rt || after.rt == ld.rt) && ld.rt != 0) return 0;
    const InterpOp& tr = blk->ops[br];
    if (tr.kind < INTERP_OP_BEQ || tr.kind > INTERP_OP_BGEZ) return 0;
    // The other steps are register steps, checked once with the registers
    // they write: a pass that leaves those as it found them leaves them all.
    // Those that write r0 (a NOP's SLL) change nothing: the passes run the rest.
    uint32_t written = 1u << ld.rt;
    uint8_t dst[INTERP_BLOCK_MAX_STEPS + 2];
    for (uint32_t j = 0; j < blk->words; ++j) {
        const InterpOp& op = blk->ops[j];
        dst[j] = 0;
        if (j == li || j == br) continue;
        if (op.flags & INTERP_OPF_WSITE) return 0;
        switch (op.kind) {
#define COUNTER_WRITES(k, d, x) \
    written |= 1u << (d);       \
    dst[j] = uint8_t(d);        \
    break
            LEAN_REGISTER_STEPS(LEAN_CASE, op, COUNTER_WRITES)
#undef COUNTER_WRITES
            default: return 0;
        }
    }
    written &= ~1u;
    // The steps a pass runs before the load, before the transfer and after it.
    const InterpOp* run[3 * (INTERP_BLOCK_MAX_STEPS + 2)];
    uint32_t ends[3], nrun = 0;
    const uint32_t from[3] = {0, li + 1, br + 1}, to[3] = {li, br, blk->words};
    for (uint32_t s = 0; s < 3; ++s) {
        for (uint32_t j = from[s]; j < to[s]; ++j)
            if (dst[j]) run[nrun++] = &blk->ops[j];
        ends[s] = nrun;
    }
    uint32_t r[32];
    std::memcpy(r, gpr, sizeof r);
    const auto steps = [&](uint32_t first, uint32_t last) {
        for (uint32_t j = first; j < last; ++j) {
            const InterpOp& op = *run[j];
            const uint32_t a = r[op.rs], b = r[op.rt];
            switch (op.kind) {
#define COUNTER_STEP(k, d, x) \
    r[d] = (x);               \
    break
                LEAN_REGISTER_STEPS(LEAN_CASE, op, COUNTER_STEP)
#undef COUNTER_STEP
            default: break;
            }
        }
    };
    const bool lh = ld.kind == INTERP_OP_LH;
    TimerAhead t;
    timers_ahead_begin(p, &t);
    uint64_t i = 0;
    for (; i < k; ++i) {
        const uint32_t v = timers_ahead_step(&t, uint32_t(dcnt));
        steps(0, ends[0]);
        r[ld.rt] = lh ? uint32_t(int32_t(int16_t(v))) : v;
        r[0] = 0;
        steps(ends[0], ends[1]);
        const uint32_t a = r[tr.rs], b = r[tr.rt];
        bool taken = false;
        switch (tr.kind) {
            case INTERP_OP_BEQ: taken = a == b; break;
            case INTERP_OP_BNE: taken = a != b; break;
            case INTERP_OP_BLEZ: taken = int32_t(a) <= 0; break;
            case INTERP_OP_BGTZ: taken = int32_t(a) > 0; break;
            case INTERP_OP_BLTZ: taken = int32_t(a) < 0; break;
            default: taken = int32_t(a) >= 0; break;
        }
        steps(ends[1], ends[2]);
        if (!taken) break;
        uint32_t differ = 0;
        for (uint32_t w = written; w; w &= w - 1) differ |= r[__builtin_ctz(w)] ^ gpr[__builtin_ctz(w)];
        if (differ) break;
    }
    return i;
}

// While PGXP tracks, a counter poll's passes leave the same shadows as the
// one before when its steps past the load give results no shadow follows
// into: the load's own (a device read's) is its value's, which holds.
inline bool counter_shadows_plain(const InterpBlock* blk) {
    const uint32_t li = blk->poll - 1u, br = blk->steps - 1u;
    for (uint32_t j = 0; j < blk->words; ++j) {
        const InterpOp& op = blk->ops[j];
        if (j != li && j != br && op.pdst != 0 && op.pg != INTERP_PG_PLAIN && op.pg != INTERP_PG_NONE) return false;
    }
    return true;
}

// While PGXP tracks (T), a poll's pass whose registers end as the pass
// before left them leaves the same shadows too when no step whose result a
// shadow follows into reads a register only a later step of the pass
// writes: such a register's shadow is the pass before's, which need not
// be the one before that (a 0 with a fraction added into a sum).
template <int T> inline bool poll_shadows_repeat(const InterpBlock* blk) {
    const uint64_t all = LeanTrack<T>::steady_writes(blk->ops, blk->words);
    uint64_t before = 1;
    for (uint32_t j = 0; j < blk->words; ++j) {
        const InterpOp& op = blk->ops[j];
        const uint8_t k = op.kind;
        if (k >= INTERP_OP_LB && k <= INTERP_OP_LW) before |= uint64_t(1) << op.rt;
        if (k < INTERP_OP_SLL || k > INTERP_OP_LUI) continue;
        const bool follows = op.pg == INTERP_PG_TRACK || (T == 2 && op.pg == INTERP_PG_ARITH);
        if (follows && (LeanTrack<T>::steady_value_sources(op) & all & ~before)) return false;
        before |= uint64_t(1) << op.pdst;
    }
    return true;
}

constexpr uint64_t k_poll_reach = 80;

template <class LR>
[[gnu::noinline]] void poll_skip_on(PollWatch& w, LR& L, const CPUState* cpu, const InterpBlock* blk, uint64_t& n,
                                    int idle);

// At the chain point of blk before its next pass: takes the passes it may
// at once and notes the state for the next point. Within reach of the edge
// with no note standing there is nothing to drop or take (the register's
// room is asked only where a note may be): that test in line, the rest
// out of it.
template <class LR>
[[gnu::always_inline]] inline void poll_skip(PollWatch& w, LR& L, const CPUState* cpu, const InterpBlock* blk,
                                             uint64_t& n, int idle) {
    if (!w.blk) {
        const uint64_t dl = psx_next_service_cycle, q = g_psx_devices_quiet_until;
        if (!dl || L.cnt + blk->cyc_max[0] + k_poll_reach >= (dl < q ? dl : q)) return;
    }
    poll_skip_on(w, L, cpu, blk, n, idle);
}

template <class LR>
void poll_skip_on(PollWatch& w, LR& L, const CPUState* cpu, const InterpBlock* blk, uint64_t& n, int idle) {
    const InterpOp& ld = blk->ops[blk->poll - 1];
    const uint32_t p = (cpu->gpr[ld.rs] + ld.imm) & 0x1FFFFFFFu;
    constexpr uint64_t k_reach = k_poll_reach;
    // Only a register whose answer holds until the devices' next event is
    // taken at once: any other needs no note.
    const bool counter = mmio_read_is_counter(p) && (LeanTrackOf<LR>::value == 0 || counter_shadows_plain(blk));
    const uint32_t reads = counter ? 0xFFFFFFFFu : mmio_read_repeat_room(p);
    if (!reads) return;
    // Every pass's reads and charges stay short of the devices' next event
    // and deadline, with room for the batch limit's reach (64 cycles) and a
    // pass more. Within it of the edge no pass is taken: the note is dropped
    // rather than made, and made again past the event.
    const uint64_t dl = psx_next_service_cycle, lim = g_psx_cycle_fast_limit;
    const uint64_t edge = dl < g_psx_devices_quiet_until ? dl : g_psx_devices_quiet_until;
    if (!dl || L.cnt + blk->cyc_max[0] + k_reach >= edge) {
        w.blk = nullptr;
        return;
    }
    const uint64_t dcnt = L.cnt - w.cnt, dn = n - w.n, dins = g_dirty_ram_insns_run + L.insns - w.insns;
    // Each of the pass's loads made a quiet read of the one register.
    const uint32_t m = blk->polls;
    const bool steady =
        w.blk == blk && g_interp_block_stats.quiet_reads - w.quiet == m && g_mmio_access_count - w.mmio == m &&
        g_irq_stats.cp_entries - w.entries == 1 && g_irq_stats.cp_fast_empty - w.empty == 1 &&
        g_irq.fast_maintenance - w.maint == 1 && g_interp_block_stats.chained + L.chained - w.chained == 1 &&
        L.cs == w.cs && L.dr == w.dr && L.dc == w.dc && L.ret == w.ret && L.bt == w.bt && L.blim == w.blim &&
        std::memcmp(L.lc, w.lc, 33) == 0 && std::memcmp(cpu->gpr, w.gpr, sizeof w.gpr) == 0 && dcnt && dn;
    poll_note(w, L, cpu, blk, n);
    if (!steady) return;
    if constexpr (LeanTrackOf<LR>::value != 0)
        if (!counter) {
            constexpr int T = LeanTrackOf<LR>::value;
            if (w.shadows_blk != blk || w.shadows_builds != g_interp_block_builds || w.shadows_t != T) {
                w.shadows_blk = blk;
                w.shadows_builds = g_interp_block_builds;
                w.shadows_t = T;
                w.shadows_repeat = poll_shadows_repeat<T>(blk);
            }
            if (!w.shadows_repeat) return;
        }
    if (g_ls_suppress_record || g_shadow_mmio_watch || g_psx_render_pass_active || !sio_tick_idle()) return;
    const uint64_t room = 2 * dcnt + blk->cyc_max[0] + k_reach;
    if ((lim && lim >= L.cnt) || L.cnt + room >= edge) return;
    uint64_t k = (edge - L.cnt - room) / dcnt;
    // The empty checks stop short of the check's poll.
    const uint32_t to_poll = (0x4000u - ((g_irq.fast_maintenance + 1u) & 0x3FFFu)) & 0x3FFFu;
    k = k < to_poll ? k : (to_poll ? to_poll - 1u : 0u);
    // The chain points stay short of the debug poll and the guard.
    const uint64_t to_debug = (g_debug_poll_mask - (n & g_debug_poll_mask)) / dn;
    k = k < to_debug ? k : to_debug;
    if (n + 2 * dn + 64 >= k_block_guard_room_lean) return;
    const uint64_t to_guard = (k_block_guard_room_lean - n - 2 * dn - 64) / dn;
    k = k < to_guard ? k : to_guard;
    // No pass may meet the cycle a full check was made at.
    const uint64_t at = L.cnt + L.bt;
    if (g_irq.last_check_cycle > at && g_irq.last_check_cycle <= at + (k + 1) * dcnt) return;
    k = k < reads / m ? k : reads / m;
    if (counter) k = m == 1 ? counter_steady_passes(blk, cpu->gpr, p, dcnt, k) : 0u;
    if (!k) return;
    mmio_reads_repeated(p, uint32_t(k) * m);
    L.cnt += k * dcnt;
    L.insns += k * dins;
    n += k * dn;
    L.chained += uint32_t(k);
    g_interp_block_stats.quiet_reads += k * m;
    g_interp_block_stats.poll_skips += k;
    g_mmio_access_count += k * m;
    g_irq_stats.cp_entries += k;
    g_irq_stats.cp_fast_empty += k;
    g_irq.fast_maintenance += uint32_t(k);
    g_last_dirty_irq_pump_insns = g_dirty_ram_insns_run + L.insns;
    // Each pass's idle note started tracking afresh at its device read: the last one stands.
    if (g_idle_skip_enabled && idle > 0 && psx_idle_note_quick(cpu, blk->pc, L.cnt + L.bt)) {
        g_irq.last_check_pc = blk->pc;
        g_irq.last_check_cycle = L.cnt + L.bt;
    }
    poll_note(w, L, cpu, blk, n);
}

}  // namespace
}  // namespace interp_impl
