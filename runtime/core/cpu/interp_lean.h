// The lean executor: one block's steps with their bookkeeping in locals,
// its memo's bare run where the entry state matches (a whole memo's transfer
// and slot among them, block after linked block), its last step and transfer
// (interp_run_loop.cpp alone includes it).
#pragma once
#include "runtime/core/cpu/interp_bare.h"
#include "runtime/core/cpu/interp_chain.h"
#include "runtime/core/cpu/interp_lean_run.h"

namespace interp_impl {
namespace {

// The settled step and delay slot, kept out of line so the lean loop's locals stay in registers.
template <int F, int T>
[[gnu::noinline, gnu::cold]] int lean_settled_step(CPUState* cpu, const InterpOp* ops, uint32_t pc, uint64_t& pend,
                                                   uint32_t* next) {
    // The chain's turn ends at the step: what it moves counts as moved
    // outside the chain, where the next chain asks.
    lean_step_note(cpu, *ops);
    return cached_step<F, T>(cpu, ops, pc, next, pend);
}
template <int F, int T>
[[gnu::noinline, gnu::cold]] void lean_settled_slot(CPUState* cpu, const InterpOp& op, uint32_t pc, uint64_t& pend) {
    cached_slot<F, T>(cpu, op, pc, pend);
}

// Whether blk's whole memo may run its transfer bare: a JAL only while the
// full step would only jump (no nested call, override or compiled route).
inline bool memo_runs_whole(const InterpBlock* blk) {
    const uint8_t w = blk->memo.whole;
    if (w != INTERP_MEMO_WHOLE_CALL) [[likely]]
        return w != 0;
    // The epoch's answer in line; the call out of line asks the full one.
    const InterpOp& op = blk->ops[blk->steps - 1];
    return route_seen(op.pc, op.imm | 1u) || lean_call_local(op.pc, op.imm);
}

// The memo of blk for the entry state now: its own, or an earlier recording
// made for it, swapped in with its stamp.
template <int F, int T>
[[gnu::noinline]] bool memo_pick_spare(const LeanRun<F, T>& L, InterpBlock* blk, uint64_t key) {
    for (InterpCreditMemo& s : g_interp_memo_spares[blk - g_interp_block_table])
        if (s.valid && L.memo_matches(s, key) && (!s.units || lean_units_match(L, s))) {
            interp_memo_swap(s, blk->memo);
            ++g_interp_block_stats.memo_takes;
            return true;
        }
    return false;
}
template <int F, int T>
[[gnu::always_inline]] inline bool memo_pick(const LeanRun<F, T>& L, InterpBlock* blk, uint64_t key) {
    const InterpCreditMemo& m = blk->memo;
    if (m.valid && L.memo_matches(m, key) && (!m.units || lean_units_match(L, m))) [[likely]]
        return true;
    return m.valid && memo_pick_spare(L, blk, key);
}
// Before blk's memo is recorded afresh: the one it has goes among the
// spares, in place of a free one or the oldest.
[[gnu::noinline]] inline void memo_keep(InterpBlock* blk) {
    InterpCreditMemo* to = &g_interp_memo_spares[blk - g_interp_block_table][0];
    for (InterpCreditMemo& s : g_interp_memo_spares[blk - g_interp_block_table]) {
        if (!s.valid) {
            to = &s;
            break;
        }
        if (s.gen < to->gen) to = &s;
    }
    *to = blk->memo;
}

// A bare run's inline widescreen sites under the margin as it stands.
template <class LR> inline void ws_prime(LR& L, InterpBlock* blk) {
    L.bias_margin = ws_bias_margin();
    L.ws_margin = interp_ws_sites_prime(blk);
}

// The block a lean run is at; a whole run's cycle or link moves it on.
struct LeanAt {
    InterpBlock* blk;
    const InterpOp* ops;
    uint32_t last;  // the last step's index
    InterpCreditMemo* mp;
    [[gnu::always_inline]] void at(InterpBlock* b) {
        blk = b;
        ops = b->ops;
        last = b->steps - 1u;
        mp = &b->memo;
    }
};

// What a tracked pass of a steady self-loop of register steps and loads
// may change: the registers its steps write, their shadows and scalars, and
// the tracking's masks. (Another register's shadow changes only when its
// pending one goes out, which clears its mask bit until a step writes it.)
// With stores too, each of a base no step writes: the words they reach,
// the same on every pass, and those words' shadows.
struct PgxpPollState {
    static constexpr uint32_t k_regs = 8, k_stores = 4;
    uint32_t gpr[k_regs];
    PGXPValue shadow[k_regs];
    PGXPScalar scalar[k_regs];
    uint8_t reg[k_regs];
    uint32_t n = 0;
    uint32_t ns = 0;
    // Some step may turn a register back and forth: an XOR or NOR onto
    // itself, a SUBU of it from another, an SLTIU of it below 1 (a loop
    // with stores and none leaves its tests: its passes would not come back so).
    bool turns = false;
    uint8_t sbase[k_stores];
    int32_t simm[k_stores];
    uint32_t word[k_stores];
    PGXPValue wshadow[k_stores];
    uint64_t pend;
    std::array<uint8_t, 32> kind;
    uint8_t hilo;
    // False where a step is other than a register step or a load (before
    // the last step, a branch back), reads live site state, or the steps
    // write more registers than it keeps.
    bool regs_of(const InterpOp* ops, uint32_t words, uint32_t last) {
        // The steps alone decide it: kept by block while the block stands.
        RegsMemo& m = regs_memo[interp_op_slot(ops, 5)];
        if (m.ops != ops || m.words != words || m.last != last || m.builds != g_interp_block_builds) {
            n = ns = 0;
            turns = false;
            m.ok = regs_scan(ops, words, last);
            m.ops = ops;
            m.words = words;
            m.last = last;
            m.builds = g_interp_block_builds;
            m.n = uint8_t(n);
            m.ns = uint8_t(ns);
            m.turns = turns;
            std::memcpy(m.reg, reg, sizeof m.reg);
            std::memcpy(m.sbase, sbase, sizeof m.sbase);
            std::memcpy(m.simm, simm, sizeof m.simm);
            return m.ok;
        }
        n = m.n;
        ns = m.ns;
        std::memcpy(reg, m.reg, sizeof reg);
        if (ns) [[unlikely]] {
            turns = m.turns;
            std::memcpy(sbase, m.sbase, sizeof sbase);
            std::memcpy(simm, m.simm, sizeof simm);
        }
        return m.ok;
    }
    // (Static, so zeroed: no block's ops at null.)
    struct RegsMemo {
        const InterpOp* ops;
        uint64_t builds;  // g_interp_block_builds then
        uint32_t words, last;
        bool ok, turns;
        uint8_t n, ns;
        uint8_t reg[k_regs];
        uint8_t sbase[k_stores];
        int32_t simm[k_stores];
    };
    static inline RegsMemo regs_memo[32];
    bool regs_scan(const InterpOp* ops, uint32_t words, uint32_t last) {
        uint64_t w = 0;
        for (uint32_t i = 0; i < words; ++i) {
            const InterpOp& op = ops[i];
            const uint8_t k = op.kind;
            if (i == last) continue;
            if (k == INTERP_OP_ALU_SITE || ((op.flags & INTERP_OPF_WSITE) && (op.sa & INTERP_WS_LIVE)) || op.unit)
                return false;
            if (k == INTERP_OP_XOR || k == INTERP_OP_NOR)
                turns |= op.pdst != 0 && (op.pdst == op.rs || op.pdst == op.rt);
            else if (k == INTERP_OP_SUBU)
                turns |= op.pdst != 0 && op.pdst == op.rt && op.pdst != op.rs;
            else if (k == INTERP_OP_XORI || (k == INTERP_OP_SLTIU && op.imm == 1u))
                turns |= op.pdst != 0 && op.pdst == op.rs;
            if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI) w |= uint64_t(1) << op.pdst;
            else if (k >= INTERP_OP_LB && k <= INTERP_OP_LW) w |= uint64_t(1) << op.rt;
            else if (k >= INTERP_OP_SB && k <= INTERP_OP_SW && ns < k_stores) {
                sbase[ns] = op.rs;
                simm[ns++] = int32_t(op.imm);
            } else
                return false;
        }
        for (uint32_t j = 0; j < ns; ++j)
            if (sbase[j] != 0 && (w >> sbase[j] & 1u)) return false;
        for (w &= ~uint64_t(1); w; w &= w - 1) {
            if (n == k_regs) return false;
            reg[n++] = uint8_t(__builtin_ctzll(w));
        }
        return true;
    }
    template <class L> void take(const L& l) {
        for (uint32_t k = 0; k < n; ++k) {
            gpr[k] = l.cpu->gpr[reg[k]];
            shadow[k] = Kelvane::g_gpr[reg[k]];
            scalar[k] = Kelvane::g_gpr_s[reg[k]];
        }
        pend = l.pend;
        kind = l.kind;
        hilo = l.hilo;
    }
    // The stores' words and their shadows as they stand; false where one is
    // not a RAM or scratchpad word with a shadow.
    template <class L>
    bool words_take(const L& l) {
        for (uint32_t j = 0; j < ns; ++j) {
            const uint32_t a = (l.cpu->gpr[sbase[j]] + uint32_t(simm[j])) & ~3u;
            const PGXPValue* const at = Kelvane::pgxp_ptr(a);
            if (!at || !l.word_at(a, word[j])) return false;
            wshadow[j] = *at;
        }
        return true;
    }
    template <class L>
    bool words_same(const L& l) const {
        for (uint32_t j = 0; j < ns; ++j) {
            const uint32_t a = (l.cpu->gpr[sbase[j]] + uint32_t(simm[j])) & ~3u;
            uint32_t v;
            if (!l.word_at(a, v) || v != word[j] ||
                std::memcmp(&wshadow[j], Kelvane::pgxp_ptr(a), sizeof wshadow[j]) != 0)
                return false;
        }
        return true;
    }
    template <class L> bool same(const L& l) const {
        uint64_t k[8];
        std::memcpy(k, kind.data(), 32);
        std::memcpy(k + 4, l.kind.data(), 32);
        if (pend != l.pend || hilo != l.hilo || ((k[0] ^ k[4]) | (k[1] ^ k[5]) | (k[2] ^ k[6]) | (k[3] ^ k[7])) != 0)
            return false;
        for (uint32_t k = 0; k < n; ++k)
            if (gpr[k] != l.cpu->gpr[reg[k]]) return false;
        for (uint32_t k = 0; k < n; ++k)
            if (std::memcmp(&shadow[k], &Kelvane::g_gpr[reg[k]], sizeof shadow[k]) != 0 ||
                std::memcmp(&scalar[k], &Kelvane::g_gpr_s[reg[k]], sizeof scalar[k]) != 0)
                return false;
        return true;
    }
};

// Whether a steady self-loop's passes go to steady_poll_run: while tracking,
// any loop without stores may settle, plain a poll or spin whose test is due;
// not one whose count moves on each pass (its bare passes still try steady
// tracking after the first and second).
// One with stores too, tracking, while its tests do not keep failing (its
// passes that turn back and forth leave the words they store as found).
template <int T> [[gnu::always_inline]] inline bool steady_may_settle(InterpBlock* blk) {
    if (blk->counts) return false;
    if constexpr (T != 0) return (!blk->stores || !Kelvane::g_pgxp_ring.kept) && interp_block_settle_due(blk);
    return (blk->poll | blk->spins) != 0 && interp_block_settle_due(blk);
}

// A steady self-loop's passes in the bare steps. Plain, for a poll-shaped
// loop (its memory steps loads of one address) or a spin (register steps and
// loads): once a pass leaves every register as it found it, each pass to come
// reads the same memory the same way (nothing else runs inside the budget)
// and ends the same, so a wait on a RAM flag costs one pass, not the
// budget's; blk's note learns whether it did. While PGXP tracks, the same
// for any loop of register steps and loads, once a pass also leaves their
// shadows and the masks as it found them (a load's only write to its
// word's shadow makes it agree with the value, once, so the next pass reads
// what this one did).
template <int F, int T>
[[gnu::noinline, gnu::cold]] uint32_t steady_poll_run(LeanRun<F, T>& L, [[maybe_unused]] InterpBlock* blk,
                                                       const InterpOp* ops, uint32_t words, uint64_t ram,
                                                       uint32_t budget, [[maybe_unused]] bool sites) {
    if constexpr (T != 0) {
        PgxpPollState s[2];
        if (!Kelvane::g_pgxp_inline_ok || !s[0].regs_of(ops, words, words - 2u)) {
            interp_block_settle_noted(blk, false);
            return L.template bare<true, true>(ops, words, ram, budget);
        }
        s[1].n = s[0].n;
        std::memcpy(s[1].reg, s[0].reg, sizeof s[1].reg);
        // A loop with stores: the passes skipped still count theirs.
        const uint32_t stores = s[0].ns;
        if (stores) [[unlikely]] {
            if (!s[0].turns) {
                interp_block_settle_noted(blk, false);
                return L.template bare<true, true>(ops, words, ram, budget);
            }
            s[1].ns = s[0].ns;
            std::memcpy(s[1].sbase, s[0].sbase, sizeof s[1].sbase);
            std::memcpy(s[1].simm, s[0].simm, sizeof s[1].simm);
        }
        const auto skipped = [&](uint32_t k) {
            if (!stores) return;
            g_guest_store_count += uint64_t(k) * stores;
            g_interp_block_stats.store_pairs += k;
            interp_block_settle_noted(blk, true);
        };
        // The first two passes one at a time, each compared with the state it
        // began in, the second also with the first's (a value that turns
        // back and forth); then the rest as the one run would go on from
        // there (steady once its tracking is).
        for (uint32_t j = 0; j < 2; ++j) {
            s[j].take(L);
            if (stores && !s[j].words_take(L)) [[unlikely]] {
                interp_block_settle_noted(blk, false);
                return L.template bare<true, true>(ops, words, ram, budget, j);
            }
            const uint32_t from = L.template bare<true, true>(ops, words, ram, j, j);
            if (from != words || !L.taken) return from;
            if (s[j].same(L) && (!stores || s[j].words_same(L))) {
                // (A loop with stores whose pass repeats the one before
                // goes on as its budget would have run it: its repeat
                // runs track nothing already.)
                if (stores) {
                    interp_block_settle_noted(blk, false);
                    return L.template bare<true, true>(ops, words, ram, budget, j + 1u);
                }
                interp_block_settle_noted(blk, true);
                g_interp_block_stats.steady_at_once += budget - j - 1u;
                L.passes = budget;
                return words;
            }
            if (j == 1 && s[0].same(L) && (!stores || s[0].words_same(L))) {
                // Each pair of passes to come leaves the state as this pair
                // did. Of passes 0 to budget, an odd last one ends in the
                // state the pair began in (the state now); an even one runs.
                if (!stores) interp_block_settle_noted(blk, true);
                if (budget & 1u) {
                    skipped(budget - 1u);
                    L.passes = budget;
                    return words;
                }
                skipped(budget - 2u);
                return L.template bare<true, true>(ops, words, ram, budget, budget);
            }
            // (A loop with stores goes on as its budget would have run it:
            // its steady runs are the ones its stores' kinds choose.)
            if (stores) {
                if (j == 0) continue;
                interp_block_settle_noted(blk, false);
                return L.template bare<true, true>(ops, words, ram, budget, 2);
            }
            // (A pass the scalar rule holds still runs each pass: a pair of
            // passes that turns a value back and forth counts at once instead.)
            // A loop that goes on unsettled is a miss: the budgets its misses
            // skip find the scalar rule in the bare steps as well.
            if (j == 1) interp_block_settle_noted(blk, false);
            if (L.steady_ok(ops, words, j + 1u)) {
                if constexpr (T == 2)
                    if (L.steady_guards) {
                        if (j == 0) continue;
                        return L.steady_at->keeps
                                   ? L.template bare<true, true, true, false, 1, 2>(ops, words, ram, budget, j + 1u)
                                   : L.template bare<true, true, true, false, 1, 1>(ops, words, ram, budget, j + 1u);
                    }
                if (j == 0) interp_block_settle_noted(blk, false);
                if constexpr (T == 2) {
                    if (L.steady_follow)
                        return L.template bare<true, true, true, false, 1, false, true>(ops, words, ram, budget,
                                                                                         j + 1u);
                }
                return L.template bare<true, true, true>(ops, words, ram, budget, j + 1u);
            }
        }
        return L.template bare<true, true>(ops, words, ram, budget, 2);
    } else {
        // A block with no inline sites runs the variant without their entries (steady_bare_run).
        const auto run = [&](uint32_t b) {
            return sites ? L.template bare<true, true>(ops, words, ram, b)
                         : L.template bare<true, true, false, false, false>(ops, words, ram, b);
        };
        uint32_t before[32];
        std::memcpy(before, L.cpu->gpr, sizeof before);
        const uint32_t from = run(0);
        if (from != words || !L.taken) return from;
        if (std::memcmp(before, L.cpu->gpr, sizeof before) == 0) {
            interp_block_settle_noted(blk, true);
            g_interp_block_stats.steady_at_once += budget - 1u;
            L.passes = budget;
            return words;
        }
        // A second pass that turns every register back: each pair to come
        // leaves them as this pair did, so of passes 0 to budget an odd last
        // one ends in the state now, an even one still runs. (Each pass runs
        // as a run of its own from 0, as every other run here begins.)
        const uint32_t second = run(0);
        if (second != words || !L.taken) {
            L.passes = 1;
            return second;
        }
        const bool paired = std::memcmp(before, L.cpu->gpr, sizeof before) == 0;
        interp_block_settle_noted(blk, paired);
        if (paired) {
            g_interp_block_stats.steady_pairs += (budget - 1u) & ~1u;
            const uint32_t last = budget & 1u ? words : run(0);
            L.passes = budget;
            return last;
        }
        // The rest as a run of their own (two passes fewer), the first two
        // counted in (a budget here is at least 2).
        const uint32_t rest = run(budget - 2u);
        L.passes += 2u;
        return rest;
    }
}

// The verdict each self-loop's last run through links_self held steady
// (by its block's ops; cycle_legs_self_run keeps its legs' the same way).
struct LinksSelfKept {
    const InterpOp* ops;
    void* verdict;
};
inline LinksSelfKept g_links_self_kept[32];

// A self-loop's passes in links_self (CPU mode): where the verdict its
// last such run held stands for the kinds as they are, steady from its first
// pass, as cycle_legs_self_run takes a leg's (steady_ok would find that
// verdict after the pass bare's Loop tracks first, and hold); else as bare's
// Loop runs them, the verdict it held kept for the next entry. A loop whose
// entries meet other kinds than the last held verdict's (its first pass
// turns them) pays the ask and the keep on each: past k_links_kept_misses
// such entries in a row, the next k_links_kept_rest run without either,
// then two ask again (a kept verdict, then its test).
inline constexpr uint8_t k_links_kept_misses = 16, k_links_kept_rest = 64;
// links_self_cpu's entry its kept verdict did not take: the count of such
// entries in a row asked here alone, so that the entries it takes pay
// nothing for it. One that brings the count to k_links_kept_misses keeps
// no verdict: the entries of the rest find none to ask.
template <int F, int T>
[[gnu::always_inline]] inline uint32_t links_self_refused(LeanRun<F, T>& L, InterpBlock* nb, uint32_t words,
                                                          uint64_t ram, uint32_t budget) {
    using Verdict = typename LeanRun<F, T>::SteadyVerdict;
    const InterpOp* const ops = nb->ops;
    LinksSelfKept& kept = g_links_self_kept[nb->kept_slot];
    const uint8_t m = nb->kept_misses;
    if (m >= k_links_kept_misses) {
        nb->kept_misses =
            m == k_links_kept_misses + k_links_kept_rest - 1u ? uint8_t(k_links_kept_misses - 2u) : uint8_t(m + 1u);
        ++g_interp_block_stats.links_self_unasked;
        return L.template bare<true, true>(ops, words, ram, budget);
    }
    const uint32_t from = L.template bare<true, true>(ops, words, ram, budget);
    // (The verdict that held last is steady_at. Not one whose runs end
    // soon, which steady_ok_at leaves tracked, nor one that follows kinds,
    // whose first pass records. One that stores as its guards decide is:
    // links_self_cpu asks the repeat look its first pass would make.)
    Verdict* const v = L.steady_seen;
    nb->kept_misses = uint8_t(m + 1u);
    const bool keeps = v && v == L.steady_at && v->shorts < 8 && !v->fregs && m + 1u < k_links_kept_misses;
    kept.ops = keeps ? ops : nullptr;
    kept.verdict = v;
    return from;
}
// links_self_cpu's entry on a kept verdict whose stores write the kinds its
// guards decide: its run's start asks the words and stores as they stand
// (steady_take_past, steady_stored_run), at the first pass as at the second,
// and the kinds it stands for are the entry's; the pass bare's Loop tracks
// first would only look for a repeat (or, runs ending soon, track on).
template <int F, int T>
[[gnu::noinline]] uint32_t links_self_stored(LeanRun<F, T>& L, InterpBlock* nb, uint32_t words, uint64_t ram,
                                             uint32_t budget) {
    L.gates_take();
    if (L.steady_at->shorts >= 8 || !L.repeat_unlooked(nb->ops)) return links_self_refused(L, nb, words, ram, budget);
    ++g_interp_block_stats.links_self_kept;
    nb->kept_misses = 0;
    return L.template steady_stored_run<1>(nb->ops, words, ram, budget, 0);
}
template <int F, int T>
[[gnu::always_inline]] inline uint32_t links_self_cpu(LeanRun<F, T>& L, InterpBlock* nb, uint32_t words, uint64_t ram,
                                                      uint32_t budget) {
    using Verdict = typename LeanRun<F, T>::SteadyVerdict;
    const InterpOp* const ops = nb->ops;
    LinksSelfKept& kept = g_links_self_kept[nb->kept_slot];
    Verdict* const at = static_cast<Verdict*>(kept.verdict);
    if (kept.ops == ops && L.steady_kept_ok(ops, words, 0, at) && !L.steady_follow) [[unlikely]] {
        // (One whose stores write the kinds its guards decide: links_self_stored.)
        if (L.steady_stored) [[unlikely]]
            return links_self_stored(L, nb, words, ram, budget);
        ++g_interp_block_stats.links_self_kept;
        nb->kept_misses = 0;
        L.gates_take();
        if (L.steady_guards)
            return L.steady_at->keeps ? L.template bare<true, true, true, false, 1, 2>(ops, words, ram, budget, 0)
                                      : L.template bare<true, true, true, false, 1, 1>(ops, words, ram, budget, 0);
        return L.template bare<true, true, true>(ops, words, ram, budget, 0);
    }
    return links_self_refused(L, nb, words, ram, budget);
}

// links_self_cpu's run that stopped part-way into a pass, at step `from`
// (most often a guard the loop's last pass fails, its exit giving a kind of
// its own): the pass's rest tracked in place, so that the run of linked
// memos goes on past the loop rather than ending there. Not where `from`'s
// step takes an operand from the one before it (a bare run's first step has
// none passed on), nor with a unit step left (its timing the memo's). The
// pass was counted as the transfer into it was; the run's next transfer is
// its exit's. Returns the step the rest stopped at. (The loop's recording
// is the run's, lr.mp: read here, it is no value the pass holds on to.)
// Whether a pass's rest from step `from` runs as a bare run by itself: no
// operand passed on from the step before, no unit step left (nor, Devices,
// a device step).
template <bool Devices = false>
[[gnu::always_inline]] inline bool self_rest_ok(const InterpOp* ops, uint32_t words, uint32_t from) {
    const InterpOp &b = ops[from - 1u], &o = ops[from];
    const uint32_t d = b.kind >= INTERP_OP_SLL && b.kind <= INTERP_OP_SLTU ? b.rd
                       : (b.kind >= INTERP_OP_ADDIU && b.kind <= INTERP_OP_LW) || interp_unit_partial_load(b.unit)
                           ? b.rt
                           : 0u;
    if (d && (o.rs == d || o.rt == d)) return false;
    for (uint32_t i = from; i < words; ++i)
        if (ops[i].unit || (Devices && ops[i].bare == INTERP_BARE_DEVICE)) return false;
    return true;
}
template <int F, int T>
[[gnu::noinline]] uint32_t links_self_rest(LeanRun<F, T>& L, const LinkRun& lr, const InterpOp* ops, uint32_t words,
                                           uint32_t from) {
    if (!self_rest_ok(ops, words, from)) return from;
    ++g_interp_block_stats.links_self_rest;
    return L.template bare<false>(ops + from, words - from, lr.mp->ram);
}

// A run of linked memos at nb, x the steady self-loop recording it went into
// (lean_links_self): the loop's passes run in place as a steady budget runs
// them, as many as the run's bounds allow its transfers (the chain would take
// each pass under the same answers), their counts its transfers'. Returns the
// step the run goes on at (lr.stop), or null with the run ended at nb, still to run.
template <int F, int T, bool Unnoted>
[[gnu::noinline]] const InterpOp* links_self(LeanRun<F, T>& L, LinkRun& lr, InterpBlock* nb, InterpCreditMemo& x,
                                             uint32_t unnoted) {
    // With idle notes on, as a steady budget runs them: passes whose samples
    // move anyway (links_self_moves) all at once, those the note observes
    // each observed by itself (links_self_observed under the idle verdict,
    // else the chain), but for a loop's first `unnoted` passes the notes
    // leave out (links_self_unnoted).
    if (!Unnoted && lr.idle && (!lr.idle_held || !links_self_moves(nb))) {
        lr.top = true;
        return nullptr;
    }
    const uint64_t steps = nb->steps, d = x.fold_out, c0 = lr.cnt + nb->cyc_max[0] + 64u;
    uint64_t k = lr.nlim > lr.n ? (lr.nlim - lr.n - 1u) / steps : 0u;
    if (const uint64_t kc = lr.lim > c0 ? (lr.lim - c0 - 1u) / d : 0u; kc < k) k = kc;
    if (Unnoted && unnoted < k) k = unnoted;
    const uint32_t budget = k < 0x40000000u ? uint32_t(k) : 0x40000000u, words = nb->steps + 1u;
    const InterpOp* const ops = nb->ops;
    uint32_t from;
    ++g_interp_block_stats.links_self;
    // A poll's passes are counted at once from the second on: the first, alone,
    // finds whether it goes round at all.
    uint32_t p = 0;
    if constexpr (T == 0) {
        if (budget > 2 && steady_may_settle<T>(nb)) {
            from = L.template bare<true, true, false, false, false>(ops, words, x.ram, 0);
            if (from == words && L.taken) {
                from = steady_poll_run(L, nb, ops, words, x.ram, budget - 1u, false);
                p = L.passes + 1u;
            }
        } else {
            from = L.template bare<true, true, false, false, false>(ops, words, x.ram, budget);
            p = L.passes;
        }
    } else {
        if (budget > 1 && steady_may_settle<T>(nb))
            from = steady_poll_run(L, nb, ops, words, x.ram, budget, false);
        else if constexpr (T == 2) {
            from = links_self_cpu(L, nb, words, x.ram, budget);
            if (from != words && from != 0) [[unlikely]]
                from = links_self_rest(L, lr, ops, words, from);
        } else
            from = L.template bare<true, true>(ops, words, x.ram, budget);
        p = L.passes;
    }
    if (p) {
        lr.n += p * steps;
        lr.cnt += p * d;
        lr.k += p;
        lr.selfs += p;
        lr.known = false;
        if constexpr (T != 2) nb->self_fell = 0;
        g_interp_block_stats.steady_passes += p;
    }
    if (from == words) {
        const InterpOp& op = ops[words - 2u];
        L.jr_to = L.taken ? op.imm : op.pc + 8u;
        // (Its first pass fell through: links_go runs the next entry's as a
        // usual block's. A run that goes round keeps that from the next.)
        if constexpr (T != 2)
            if (!p && !L.taken) nb->self_fell = 1;
    }
    lr.stop.bare = from == words ? uint8_t(INTERP_BARE_END) : uint8_t(0);
    lr.stop.step = uint8_t(from);
    return &lr.stop;
}

// A CPU-mode self-loop's budget run that stopped part-way into pass p =
// L.passes (most often a steady run's guard its values fail, the count's
// wrap giving a kind of its own), p short of its budget: the pass's rest
// tracked in place and the passes left run on as a run of their own, whose
// first pass is tracked and whose verdict is asked after it. The chain
// would take the same steps: the rest of the pass, its transfer back (a
// pass of the budget) and the passes after it, with the same counts, as
// nothing else runs inside the budget. Returns the step the run stopped
// at, L.passes the passes of the budget run whole; a rest the bare steps
// cannot take (self_rest_ok's tests, a device step too) is left to the chain as before.
// Whether such a run's stop at step `from` after `done` passes is one
// steady_self_rest takes: not one in the branch's slot of a pass that
// leaves, whose rest the chain takes past the loop as it did.
template <int F, int T>
[[gnu::always_inline]] inline bool steady_self_goes_on(const LeanRun<F, T>& L, uint32_t words, uint32_t budget,
                                                       uint32_t from, uint32_t done) {
    return from != words && from != 0 && done < budget && (from + 1u < words || L.taken);
}
template <int F, int T>
[[gnu::noinline]] uint32_t steady_self_rest(LeanRun<F, T>& L, const InterpOp* ops, uint32_t words, uint64_t ram,
                                            uint32_t budget, uint32_t from) {
    uint32_t done = L.passes;
    do {
        if (!self_rest_ok<true>(ops, words, from)) break;
        ++g_interp_block_stats.steady_self_rest;
        from = L.template bare<false>(ops + from, words - from, ram);
        if (from != words || !L.taken) break;
        ++done;
        from = L.template bare<true, true>(ops, words, ram, budget - done);
        done += L.passes;
    } while (steady_self_goes_on(L, words, budget, from, done));
    L.passes = done;
    return from;
}

// The bare passes of a steady self-loop: a plain run of a block with no
// inline sites takes the variant without their entries, which keeps the RAM
// mask in a register. (Elsewhere, and while tracking, that variant ran slower.)
template <int F, int T>
[[gnu::always_inline]] inline uint32_t steady_bare_run(LeanRun<F, T>& L, const LeanAt& at, uint32_t words,
                                                       uint32_t budget) {
    if constexpr (T == 0) {
        if (!at.blk->bias_sites)
            return L.template bare<true, true, false, false, false>(at.ops, words, at.mp->ram, budget);
        if (at.blk->bias_sites & INTERP_BLOCK_BACKDROP_SITE)
            return L.template bare<true, true, false, false, 2>(at.ops, words, at.mp->ram, budget);
    }
    const uint32_t from = L.template bare<true, true>(at.ops, words, at.mp->ram, budget);
    if constexpr (T == 2)
        if (steady_self_goes_on(L, words, budget, from, L.passes)) [[unlikely]]
            return steady_self_rest(L, at.ops, words, at.mp->ram, budget, from);
    return from;
}

// A ring's lap from its first leg, recorded, and if the next lap begins as
// it began, the whole laps the budget leaves room for before its last
// transfer, untracked (bare's Steady Record). A lap that does not may begin as the
// one two before (a register an XOR of a constant turns, two swapped): the
// next is recorded too, and where the two repeat, so does every pair after
// them, the run ending where a pair does (repeat_pairs). So on up to `most`
// laps (a register XORed in turn with another that an XOR of a constant
// turns comes back every fourth lap). The stop where the
// run left the ring; else ~0u, the run standing at the first leg again.
// (Hot: see cycle_legs_repeat.)
template <int F, int T>
[[gnu::noinline, gnu::hot]] uint32_t cycle_ring_repeat(LeanRun<F, T>& L, uint32_t budget, uint32_t most = 2) {
    const CycleLeg* const legs = L.legs;
    const uint32_t k = L.nlegs;
    const auto lap_ended = [&](uint32_t from, uint32_t to) {
        if (L.passes + 1u != to || from != legs[L.leg].words || L.taken != legs[L.leg].taken) return from;
        ++L.passes;
        L.leg = 0;
        return ~0u;
    };
    uint32_t to = L.passes + k;
    uint32_t from = L.template bare<true, false, false, 1, 1, false, false, true>(legs[0].ops, legs[0].words,
                                                                                  legs[0].ram, to, L.passes);
    if (const uint32_t stop = lap_ended(from, to); stop != ~0u) {
        L.repeat_missed(false);
        return stop;
    }
    bool held = L.repeat_holds();
    uint32_t lap = k;
    for (uint32_t m = 2; !held && !L.rep.over && m <= most && budget - 1u - L.passes >= (m + 1u) * k; ++m) {
        to = L.passes + k;
        from = L.template bare<true, false, false, 1, 1, false, false, true>(legs[0].ops, legs[0].words, legs[0].ram,
                                                                             to, L.passes);
        if (const uint32_t stop = lap_ended(from, to); stop != ~0u) {
            L.repeat_missed(false);
            return stop;
        }
        held = L.repeat_holds();
        lap = m * k;
    }
    L.repeat_missed(held);
    const uint32_t laps = (budget - 1u - L.passes) / lap;
    if (!held || !laps) return ~0u;
    ++g_interp_block_stats.pgxp_repeat_runs;
    to = L.passes + laps * lap;
    // (Each lap shifts what the recorded lap shifted: no shift stops it.)
    const bool shift0 = L.legs_shift0;
    L.legs_shift0 = false;
    from =
        L.template bare<true, false, true, 1, 1, 0, false, true>(legs[0].ops, legs[0].words, legs[0].ram, to, L.passes);
    L.legs_shift0 = shift0;
    return lap_ended(from, to);
}

// A ring's tracked run of legs (bare's Cycle 1, not steady). Where its steps
// ran dead past their legs' ends, the stop makes their kinds again here, off
// the run's own exits (ring_dead_stop).
template <int F, int T>
inline uint32_t ring_legs_run(LeanRun<F, T>& L, const InterpOp* ops, uint32_t n, uint64_t ram, uint32_t budget,
                              uint32_t looped = 0) {
    const uint32_t from = L.template bare<true, false, false, 1>(ops, n, ram, budget, looped);
    if constexpr (T == 2) {
        L.ring_stores_pc(from, L.passes - looped);
        if (g_ring_dead.any) [[unlikely]]
            L.ring_dead_stop(L.leg, from, L.passes - looped);
    }
    return from;
}

// A ring's scalar laps whose stores are not fixed (bare's Guards 3 and 4):
// where no step of the lap reads the shadow some SW of its writes
// (steady_last_stores, as a self-loop's), only the last one's counts, which
// the run's stop writes (5 and 6).
template <int F, int T>
[[gnu::noinline]] uint32_t cycle_ring_stored(LeanRun<F, T>& L, const CycleLeg& lg, uint32_t budget, bool keeps) {
    if (L.steady_at->last_cand) [[unlikely]]
        if ((L.steady_last_sw = L.steady_last_stores(L.ring_lap, L.store_bits[2], true))) {
            ++g_interp_block_stats.pgxp_ring_last_stores;
            return keeps ? L.template bare<true, false, true, 1, 1, 6>(lg.ops, lg.words, lg.ram, budget, L.passes)
                         : L.template bare<true, false, true, 1, 1, 5>(lg.ops, lg.words, lg.ram, budget, L.passes);
        }
    return keeps ? L.template bare<true, false, true, 1, 1, 4>(lg.ops, lg.words, lg.ram, budget, L.passes)
                 : L.template bare<true, false, true, 1, 1, 3>(lg.ops, lg.words, lg.ram, budget, L.passes);
}

// A ring's steady run from its first leg, its verdict just held.
template <int F, int T>
inline uint32_t cycle_ring_steady(LeanRun<F, T>& L, uint32_t budget) {
    const CycleLeg& lg = L.legs[0];
    // (A lap the scalar rule takes asks its guards; its keeps' results kept;
    // its SWs of registers its steps write store the verdict's kinds.)
    if constexpr (T == 2)
        if (L.legs_guards) {
            const bool stored = L.steady_at->stored, keeps = L.steady_at->keeps;
            const uint32_t p0 = L.passes;
            uint32_t stop;
            if (stored) [[unlikely]]
                stop = cycle_ring_stored(L, lg, budget, keeps);
            else
                stop = keeps ? L.template bare<true, false, true, 1, 1, 2>(lg.ops, lg.words, lg.ram, budget, L.passes)
                             : L.template bare<true, false, true, 1, 1, 1>(lg.ops, lg.words, lg.ram, budget, L.passes);
            if (L.passes < budget) L.ring_runs_note((L.passes - p0) / L.nlegs, stored ? 16u : 2u);
            return stop;
        }
    return L.template bare<true, false, true, 1>(lg.ops, lg.words, lg.ram, budget, L.passes);
}

// A ring whose lap alone the verdict refused, asked as a pair of laps: its
// legs twice over as the run's legs, each leg's place in the pair the
// verdict's, and its stop at the leg of the ring that place names. ~0u:
// refused, the legs as they were.
template <int F, int T>
[[gnu::noinline]] uint32_t cycle_ring_twice(LeanRun<F, T>& L, uint32_t budget) {
    CycleLeg* const legs = L.legs;
    const uint32_t k = L.nlegs;
    CycleLeg two[k_cycle_legs_max];
    for (uint32_t i = 0; i < k; ++i) two[i] = two[i + k] = legs[i];
    L.legs = two;
    L.nlegs = 2u * k;
    uint32_t stop = ~0u;
    if (L.ring_twice_ok()) {
        ++g_interp_block_stats.pgxp_ring_twice_runs;
        stop = cycle_ring_steady(L, budget);
        L.leg %= k;
    }
    L.ring_twice = false;
    L.legs = legs;
    L.nlegs = k;
    return stop;
}

// A ring's run of legs from its first (bare's Cycle 1). Where PGXP tracks,
// two laps go first; then a lap recorded: one that begins as it began, and
// the laps after it, track nothing (ring_repeat_begin). Else, once the
// second left the kinds as it found them (legs_steady_ok), the rest track
// only their stores. (The repeat goes first: a steady lap's stores track,
// a repeating one's are quiet.)
template <int F, int T>
inline uint32_t cycle_ring_laps(LeanRun<F, T>& L, const LeanAt& at, uint32_t words, uint32_t budget) {
    if constexpr (T != 0) {
        const uint32_t laps = 2u * L.nlegs;
        if (budget > laps + 4u) {
            const uint32_t from = ring_legs_run(L, at.ops, words, at.mp->ram, laps);
            const CycleLeg* const legs = L.legs;
            // The run may leave the ring before: then it ends as it would have.
            if (L.passes + 1u != laps || from != legs[L.leg].words || L.taken != legs[L.leg].taken) return from;
            // The last leg's transfer to the first, as the run makes it.
            ++L.passes;
            L.leg = 0;
            const CycleLeg& lg = legs[0];
            if (budget > L.passes + 2u * L.nlegs && L.ring_repeat_begin(legs, L.nlegs)) [[unlikely]]
                if (const uint32_t stop = cycle_ring_repeat(L, budget); stop != ~0u) return stop;
            if (L.legs_steady_due(true)) return cycle_ring_steady(L, budget);
            if constexpr (T == 2)
                if (2u * L.nlegs <= k_cycle_legs_max && budget > L.passes + 4u * L.nlegs)
                    if (const uint32_t stop = cycle_ring_twice(L, budget); stop != ~0u) return stop;
            // Tracked to the end else: laps that come back only every third
            // or fourth lap may repeat. (Asked only here, after the verdicts:
            // those made laps later, from other values, may refuse where
            // these took the ring.)
            if (budget > L.passes + 4u * L.nlegs && L.ring_repeat_begin(legs, L.nlegs, true)) [[unlikely]]
                if (const uint32_t stop = cycle_ring_repeat(L, budget, 4); stop != ~0u) return stop;
            return ring_legs_run(L, lg.ops, lg.words, lg.ram, budget, L.passes);
        }
    }
    return ring_legs_run(L, at.ops, words, at.mp->ram, budget);
}
// (A far copy's marks come out after it: ring_dead_clear.)
template <int F, int T>
inline uint32_t cycle_ring_run(LeanRun<F, T>& L, const LeanAt& at, uint32_t words, uint32_t budget) {
    if constexpr (T == 2) {
        L.ring_dead_mark();
        const uint32_t stop = cycle_ring_laps(L, at, words, budget);
        if (g_ring_dead.far) [[unlikely]]
            ring_dead_clear();
        return stop;
    } else {
        return cycle_ring_laps(L, at, words, budget);
    }
}

// The transfers a recorded lap of a run of legs holds at most (a lap that
// does not repeat costs them tracked and recorded).
constexpr uint32_t k_legs_repeat_transfers = 128;

// A run of legs not in a ring whose state at a leg's entry comes back as
// it was (a loop that starts its inner loops from the same values each time
// round, most often one a program never leaves): from the leg it stands at,
// recorded leg by leg (legs_repeat_begin) until it is back there as it began,
// the transfers between making a lap that each later one repeats; then as
// many whole laps as its room leaves run untracked (bare's Steady Record), the run
// standing at that leg again. The budget the run goes on with from there
// (cycle_legs_more's), or 0 where it ended (`from`: where it stopped).
// A lap goes through each leg four times at most (eight once such a lap
// missed on that alone: a loop whose inner loops' counts turn over a longer
// period), and holds k_legs_repeat_transfers at most. The passes of a leg looping on itself
// count as one time through it (an inner loop of an odd count of passes
// that turns a register each pass begins the outer loop as it began only
// every other time round). Those of a self-loop's run whose last run went
// steady (cycle_legs_selfs) count one by one until a lap so counted misses:
// a long lap recorded through them that misses costs more than they save
// steady, so the next try counts them as one. Such a lap that misses twice
// in a row, or before it ever held, waits k_legs_repeat_whole_wait more
// misses before it is tried again.
constexpr uint8_t k_legs_repeat_whole_wait = 32;
// (Hot: asked past an unlikely test, it and the laps it runs were otherwise
// built for size, each step's threading through one shared jump.)
template <int F, int T>
[[gnu::noinline, gnu::hot]] uint32_t cycle_legs_repeat(LeanRun<F, T>& L, CycleLeg* legs, uint32_t& from) {
    const CycleKept& kept = cycle_kept_of(legs);
    auto* const look = L.repeat_at;
    const uint32_t apart = look->whole & 1u ? 0u : L.legs_selfs;
    const uint32_t at = L.leg, most = (look->longer ? 8u : 4u) * L.nlegs;
    uint64_t lap = 0;  // the count a lap adds
    uint32_t more = 0, p = 0, moves = 0;
    while (moves < most && p < k_legs_repeat_transfers) {
        ++p;
        const uint32_t was = L.leg;
        const CycleLeg& lg = legs[was];
        lap += lg.d;
        from = L.template bare<true, false, false, 2, 1, false, false, true>(lg.ops, lg.words, lg.ram, L.passes + 1u,
                                                                             L.passes);
        if ((more = cycle_legs_more(L, legs, from, L.passes + 1u)) == 0) break;
        moves += L.leg != was || ((apart >> was & 1u) && kept.self_verdict[was]);
        if (L.leg != at || !L.repeat_holds()) continue;
        L.repeat_missed(true);
        if (look->whole & 1u) look->whole = 3u;
        uint64_t used = 0;
        for (uint32_t i = 0; i < kept.k; ++i) used += uint64_t(legs[i].visits) * legs[i].d;
        // Its last transfer made as cycle_legs_more makes it: inside the cap and the room.
        uint64_t laps = used < kept.room ? (kept.room - used) / lap : 0u;
        if (const uint64_t c = L.passes + 1u < kept.cap ? (kept.cap - 1u - L.passes) / p : 0u; c < laps) laps = c;
        if (laps == 0) return more;
        ++g_interp_block_stats.pgxp_repeat_runs;
        const uint32_t to = L.passes + uint32_t(laps) * p;
        const bool shift0 = L.legs_shift0, quiet = L.legs_quiet;
        L.legs_shift0 = L.legs_quiet = false;
        from = L.template bare<true, false, true, 2, 1, false, false, true>(legs[at].ops, legs[at].words, legs[at].ram,
                                                                            to, L.passes);
        L.legs_shift0 = shift0;
        L.legs_quiet = quiet;
        return cycle_legs_more(L, legs, from, to);
    }
    L.repeat_missed(false);
    look->longer |= more != 0 && moves >= most && p < k_legs_repeat_transfers;
    // (A whole lap the run leaves or its budget ends inside misses as well
    // the second time in a row where no such lap held since the last miss:
    // the loop may leave once before its laps begin to repeat.)
    if ((more != 0 || (look->whole & 3u) == 1u) && L.legs_selfs) {
        const uint8_t w = look->whole;
        look->whole = w & 2u                ? 1u
                      : more == 0 && w == 1 ? 5u
                      : w & 1u              ? uint8_t(k_legs_repeat_whole_wait << 2)
                      : w                   ? uint8_t(w - 4u)
                                            : 1u;
    }
    return more;
}

// The steady steps neither loads nor stores (CycleKept::self_alu) of a
// self-loop's passes an entry into its run must make for the run to repay
// that entry (the legs' run stopped and begun again, the tracked pass the
// verdict is asked after, the verdict's check, ~500 host instructions, where
// such a step saves ~10): fewer leave its passes tracked inside the legs' run.
constexpr uint32_t k_legs_self_repays = 48;
// The same for an entry that finds the verdict its leg's last run held
// standing (cycle_legs_self_run): no tracked pass, no verdict looked up.
constexpr uint32_t k_legs_self_kept_repays = 24;
// The tracked runs of legs a leg whose run did not repay its entry waits
// before the next try (a loop's count may depend on what came before),
// twice as many after each such try in a row, up to k_legs_self_waits_most.
constexpr uint32_t k_legs_self_wait = 256;
constexpr uint32_t k_legs_self_waits_most = 8;
// The steps of a followed run's other legs, neither followed nor of a leg
// looping on itself, that repay asking the legs' verdict again after such
// a leg's run (~200 host instructions, where each then runs steady for
// ~12 less than tracked): fewer leave those legs tracked until the run ends.
constexpr uint32_t k_legs_self_ask_steps = 16;

// Those of the kept answer's legs looping on themselves whose passes this
// tracked run of legs takes as a self-loop's run (CPU mode): a count and a
// compare a run, the legs asked again only when the soonest wait is over.
[[gnu::noinline]] inline void cycle_legs_selfs_due(CycleKept& kept) {
    const uint32_t now = kept.self_runs;
    uint32_t soonest = ~0u;
    for (uint32_t m = kept.selfs & ~kept.selfs_on; m; m &= m - 1) {
        const uint32_t i = uint32_t(__builtin_ctz(m));
        if (const uint32_t d = kept.self_at[i] - now; d == 0)
            kept.selfs_on |= uint16_t(1u << i);
        else if (d < soonest)
            soonest = d;
    }
    kept.self_next = now + soonest;  // (~0u: none waits)
}
inline uint32_t cycle_legs_selfs_on(CycleKept& kept) {
    if (++kept.self_runs == kept.self_next) [[unlikely]]
        cycle_legs_selfs_due(kept);
    return kept.selfs_on;
}
// Leg i's passes left to the legs' run for a while (k_legs_self_wait).
inline void cycle_legs_self_wait(CycleKept& kept, uint32_t i) {
    const uint32_t now = kept.self_runs, wait = k_legs_self_wait << kept.self_fails[i];
    const bool waits = (kept.selfs & ~kept.selfs_on) != 0;
    if (kept.self_fails[i] < k_legs_self_waits_most) ++kept.self_fails[i];
    kept.selfs_on &= uint16_t(~(1u << i));
    kept.self_at[i] = now + wait;
    if (!waits || wait < kept.self_next - now) kept.self_next = kept.self_at[i];
}

// The passes of leg `at` of a tracked run of legs, looping on itself, from
// the top of one as a self-loop's run (bare's Loop) from looped 0. Where the
// verdict its last such run held (kept.self_verdict) stands for the state
// as it is, the run is steady from this pass: steady_ok would find that
// one verdict and, from these kinds, hold on the pass bare's Loop tracks
// first. whole: the passes just run whole before it.
template <int F, int T>
inline uint32_t cycle_legs_self_run(LeanRun<F, T>& L, CycleKept& kept, uint32_t at, uint32_t budget, uint32_t whole) {
    const CycleLeg& s = kept.legs[at];
    if constexpr (T == 2) {
        using Verdict = typename LeanRun<F, T>::SteadyVerdict;
        Verdict* const v = static_cast<Verdict*>(kept.self_verdict[at]);
        // steady from pass `from` (0, or 1 after the tracked one).
        const auto steady = [&](uint32_t from) {
            ++g_interp_block_stats.legs_self_kept;
            L.gates_take();
            if (L.steady_guards) return L.template steady_scalar_run<1>(s.ops, s.words, s.ram, budget, from);
            return L.template bare<true, true, true>(s.ops, s.words, s.ram, budget, from);
        };
        bool differ = false;
        // (Those that follow kinds or store as their guards decide record a pass first: bare's Loop.)
        if (L.steady_kept_ok(s.ops, s.words, whole, v, &differ)) {
            if (!L.steady_follow && !L.steady_stored) return steady(0);
        } else if (differ && budget > 1u) {
            // A count set before the loop of a kind its passes do not leave
            // finds the kept verdict's kinds after one tracked pass, as the
            // verdict's lookup (steady_ok) would after it, for less.
            const uint32_t from = L.template bare<true, true>(s.ops, s.words, s.ram, 0);
            if (from != s.words || !L.taken) return from;
            ++g_interp_block_stats.legs_self_later;
            if (L.steady_kept_ok(s.ops, s.words, whole + 1u, v) && !L.steady_follow && !L.steady_stored)
                return steady(1);
            return L.template bare<true, true>(s.ops, s.words, s.ram, budget, 1);
        }
    }
    return L.template bare<true, true>(s.ops, s.words, s.ram, budget, 0);
}

// The steps of a followed run's legs a lap runs steady: those of its legs
// neither followed nor looping on themselves.
template <int F, int T>
inline uint32_t cycle_legs_rest(const LeanRun<F, T>& L, const CycleLeg* legs) {
    uint32_t rest = 0;
    for (uint32_t i = 0; i < L.nlegs; ++i)
        if (!(L.legs_selfs >> i & 1u)) rest += legs[i].words - uint32_t(__builtin_popcount(L.follow_steps[i]));
    return rest;
}

// Whether the verdict of a followed run of legs through its self-loops,
// asked again `left` transfers short of its budget, may buy steady steps
// that repay the ask (k_legs_self_ask_steps). Within four transfers such a
// run goes steady to its end (cycle_legs_selfs), each transfer one leg's
// steps at most. Past that, one standing at a leg looping on itself whose
// other legs would not ask again after it buys none: those passes run on
// their own verdict and the rest tracked.
// (Out of line: most runs of legs never ask it.)
template <int F, int T>
[[gnu::noinline]] bool cycle_legs_ask_repays(const LeanRun<F, T>& L, const CycleLeg* legs, uint32_t left) {
    bool repays;
    if (left <= 4u) {
        uint32_t most = 0;
        for (uint32_t i = 0; i < L.nlegs; ++i)
            most = std::max(most, legs[i].words - uint32_t(__builtin_popcount(L.follow_steps[i])));
        repays = left * most > k_legs_self_ask_steps;
    } else {
        repays = !(L.legs_selfs >> L.leg & 1u) || cycle_legs_rest(L, legs) > k_legs_self_ask_steps;
    }
    if (!repays) ++g_interp_block_stats.pgxp_legs_asks_cut;
    return repays;
}

// A tracked run of legs, in Web's instance where its legs have dead webs
// whose roots' kinds are their values' own (legs_web_find): out of line,
// reached only where the legs have webs.
template <int F, int T>
[[gnu::noinline]] uint32_t cycle_legs_web(LeanRun<F, T>& L, const InterpOp* ops, uint32_t words, uint64_t ram,
                                          uint32_t budget, uint32_t looped) {
    const CycleWeb& web = *L.web;
    if (web.web_builds != g_interp_block_builds) [[unlikely]]
        legs_web_find(cycle_kept_of_web(web));
    if (web.web_any && !(L.kinds_stored() & web.web_roots)) {
        ++g_interp_block_stats.pgxp_web_runs;
        return L.template bare<true, false, false, 2, 1, 0, false, false, false, false, false, false, false, false,
                               false, false, true>(ops, words, ram, budget, looped);
    }
    return L.template bare<true, false, false, 2>(ops, words, ram, budget, looped);
}
template <int F, int T>
[[gnu::always_inline]] inline uint32_t cycle_legs_bare(LeanRun<F, T>& L, const InterpOp* ops, uint32_t words,
                                                       uint64_t ram, uint32_t budget, uint32_t looped) {
    if constexpr (T == 2)
        if (L.web) [[unlikely]]
            return cycle_legs_web(L, ops, words, ram, budget, looped);
    return L.template bare<true, false, false, 2>(ops, words, ram, budget, looped);
}
// A tracked run of legs (bare's Cycle 2) from ops, up to budget's transfers,
// whose legs of L.legs_selfs loop on themselves: each such leg's exit back
// to itself leaves the bare run (its link taken out for it), and its passes
// go on as a self-loop's run from the pass the legs ran, steady where its
// verdict holds (bare's Loop: the verdict asked after its next pass), their
// transfers the leg's; then the legs go on from its exit. A run whose
// steady passes did not repay its entry leaves the leg to the legs' run
// for a while (self_wait).
// Follow: a run of legs whose verdict holds following kinds (whose
// followed steps cost what tracked ones do): the other legs run steady
// while the verdict, asked again after each such leg's run, holds (that
// run leaves kinds and the verdict's statics as a self-loop's run does),
// and a leg's passes repay by its followed steps alone.
template <int F, int T, bool Follow = false>
[[gnu::noinline]] uint32_t cycle_legs_selfs(LeanRun<F, T>& L, CycleLeg* legs, const InterpOp* ops, uint32_t words,
                                            uint64_t ram, uint32_t budget, uint32_t looped) {
    const auto cut = [&](uint32_t m, bool back) {
        for (; m; m &= m - 1) {
            const uint32_t i = uint32_t(__builtin_ctz(m));
            legs[i].nx[0] = back ? uint8_t(i) : k_cycle_leg_none;
        }
    };
    // The links cut (Follow: none past its tracked run). Without Follow
    // they stay cut from one tracked run to the next: a self-loop's run
    // between them reads none of them, and its leg's is put back as it
    // leaves L.legs_selfs.
    uint32_t cuts = 0;
    const auto uncut = [&] {
        cut(cuts, true);
        cuts = 0;
    };
    bool steady = Follow;
    // (Follow: whether the verdict is asked again after a self-loop's run.)
    bool ask = false;
    if constexpr (Follow) ask = cycle_legs_rest(L, legs) > k_legs_self_ask_steps;
    const auto others = [&](const InterpOp* o, uint32_t w, uint64_t r, uint32_t b, uint32_t l) {
        if constexpr (Follow)
            if (steady) return L.template bare<true, false, true, 2, 1, false, true>(o, w, r, b, l);
        return cycle_legs_bare(L, o, w, r, b, l);
    };
    for (;;) {
        // (A budget of a few transfers would not repay an entry.)
        if (budget <= looped + 4u) {
            uncut();
            return others(ops, words, ram, budget, looped);
        }
        uint32_t at = L.leg, from;
        // (A run that stands at such a leg's top begins with its passes,
        // which may be the last of the loop's: no count to judge it by.)
        bool judged = false;
        if (!(L.legs_selfs >> at & 1u) || ops != legs[at].ops) {
            const uint32_t in = at;
            const uint32_t m = L.legs_selfs;
            // (Those cut are none or all of them: a leg leaving them is put back as it leaves.)
            if (!cuts) {
                cut(m, false);
                cuts = m;
            }
            from = others(ops, words, ram, budget, looped);
            if constexpr (Follow) uncut();
            at = L.leg;
            CycleLeg& s = legs[at];
            if (!(m >> at & 1u) || from != s.words || !L.taken || L.passes + 1u >= budget) {
                uncut();
                return from;
            }
            ++s.visits;
            ++L.passes;
            judged = at != in;
        }
        CycleLeg& s = legs[at];
        CycleKept& kept = cycle_kept_of(legs);
        ++g_interp_block_stats.legs_self;
        const uint32_t p0 = L.passes;
        const uint64_t steady0 = g_interp_block_stats.pgxp_steady_passes, kept0 = g_interp_block_stats.legs_self_kept;
        // (Read first: the self-loop's verdict may write the legs' followed steps.)
        const uint32_t followed = Follow && steady ? L.follow_steps[at] : 0u;
        const bool by_followed = Follow && steady;
        L.steady_in_legs = true;
        from = cycle_legs_self_run(L, kept, at, budget - 1u - p0, judged ? 1u : 0u);
        L.steady_in_legs = false;
        // A steady pass stopped at its slot past an exit not taken (most
        // often a count's guard as the count steps past its last value):
        // that step tracked, the pass is whole and the legs go on.
        if (from + 1u == s.words && !L.taken) [[unlikely]] {
            const uint8_t k = s.ops[from].kind;
            if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI) {
                ++g_interp_block_stats.legs_self_slots;
                from = L.bare(s.ops + from, 1u, s.ram);
            }
        }
        s.visits += L.passes;
        L.passes += p0;
        L.leg = at;
        // The verdict a run that went steady held, for the next entry (not
        // one whose passes record one first: cycle_legs_self_run).
        const uint64_t passes = g_interp_block_stats.pgxp_steady_passes - steady0;
        auto* const v = L.steady_seen;
        const bool keeps = passes != 0 && v && v->keepable();
        kept.self_verdict[at] = keeps ? static_cast<void*>(v) : nullptr;
        // Judged where the loop left: a run the budget ended may go on.
        // (A run stopped inside a pass ends the legs' run there: none repays.)
        // One whose verdict stays kept is judged as the next entry would run:
        // from its first pass steady, for less.
        const bool direct = g_interp_block_stats.legs_self_kept != kept0;
        const uint64_t most = keeps ? k_legs_self_kept_repays : k_legs_self_repays, n = passes + (keeps && !direct);
        // (A count of passes past the bar repays with any followed step: no count of them.)
        const auto saved = [&]() -> uint64_t {
            if (!by_followed) return n * kept.self_alu[at];
            return n >= most ? (followed ? n : 0u) : n * uint32_t(__builtin_popcount(followed));
        };
        if (from != s.words || (judged && !L.taken && saved() < most)) {
            cycle_legs_self_wait(kept, at);
            L.legs_selfs &= ~(1u << at);
            cut(cuts & (1u << at), true);
            cuts &= ~(1u << at);
        } else if (judged) {
            kept.self_fails[at] = 0;
        }
        const uint8_t nx = s.nx[1];
        if (from != s.words || L.taken || nx == k_cycle_leg_none || L.passes + 1u >= budget) {
            uncut();
            return from;
        }
        ++s.visits;
        ++L.passes;
        L.leg = nx;
        ops = legs[nx].ops;
        words = legs[nx].words;
        ram = legs[nx].ram;
        looped = L.passes;
        if constexpr (Follow) {
            steady = ask && L.legs_steady_due(false);
            // (Steady without following: nothing for a self-loop's run to save.)
            if (steady && !L.legs_follow) return L.template bare<true, false, true, 2>(ops, words, ram, budget, looped);
        }
        // (None left cut: each leg's link went back as it left them.)
        if (!L.legs_selfs) return others(ops, words, ram, budget, looped);
    }
}

// A tracked run of legs (bare's Cycle 2): its legs looping on themselves as
// cycle_legs_selfs takes them, where any do.
template <int F, int T>
[[gnu::always_inline]] inline uint32_t cycle_legs_tracked(LeanRun<F, T>& L, CycleLeg* legs, const InterpOp* ops,
                                                          uint32_t words, uint64_t ram, uint32_t budget,
                                                          uint32_t looped) {
    if constexpr (T == 2)
        if (L.legs_selfs) [[unlikely]]
            return cycle_legs_selfs(L, legs, ops, words, ram, budget, looped);
    return cycle_legs_bare(L, ops, words, ram, budget, looped);
}

// A run of legs not in a ring (bare's Cycle 2), on by what its legs added
// while its budget alone ends it (cycle_legs_more). Where PGXP tracks, the
// first budget is two transfers a leg and, once the legs each leave the
// kinds as they found them (legs_steady_ok), the rest track only their
// stores; else, or where they do so following kinds, in CPU mode laps that
// repeat track nothing (cycle_legs_repeat).
template <int F, int T>
[[gnu::always_inline]] inline uint32_t cycle_legs_run(LeanRun<F, T>& L, CycleLeg* legs, const LeanAt& at,
                                                      uint32_t words, uint32_t budget, [[maybe_unused]] bool idle) {
    const uint32_t first = T != 0 && budget > 2u * L.nlegs + 4u ? 2u * L.nlegs : budget;
    // (Under the idle verdict the note observes each pass of such a loop.)
    if constexpr (T == 2) {
        CycleKept& kept = cycle_kept_of(legs);
        L.legs_selfs = 0;
        L.web = nullptr;
        if (!idle && kept.self) {
            if (!legs[0].selfs_found) [[unlikely]]
                cycle_kept_selfs(kept);
            L.legs_selfs = cycle_legs_selfs_on(kept);
            // (Webs sit in legs looping on themselves. Blocks built again
            // since: found again where the legs had webs, cycle_legs_web.)
            if (!legs[0].web_found) [[unlikely]]
                legs_web_find(kept);
            if (legs[0].web_any) L.web = &cycle_web_of(kept);
        }
    }
    uint32_t from = cycle_legs_tracked(L, legs, at.ops, words, at.mp->ram, first, 0);
    bool asked = first == budget, steady = false, follow = false, guards = false;
    // (Whether the ask is again after a followed run through the legs'
    // self-loops, which its budget alone ended: CPU mode's alone.)
    bool again = false;
    for (uint32_t more = first; (more = cycle_legs_more(L, legs, from, more)) != 0;) {
        if constexpr (T != 0) {
            if (!asked) {
                // One again that cannot repay is left out: the legs go on
                // tracked, weighed again as their budget next moves.
                const bool cut = again && !cycle_legs_ask_repays(L, legs, more - L.passes);
                asked = !cut;
                again = cut;
                steady = !cut && L.legs_steady_due(false);
                follow = steady && L.legs_follow;
                guards = steady && L.legs_guards;
                // (A followed step costs what a tracked one does: laps that
                // repeat save as much under a followed verdict as under none.)
                if constexpr (T == 2)
                    if ((!steady || follow) && more > L.passes + 4u * L.nlegs &&
                        L.legs_repeat_begin(legs, L.nlegs, L.leg)) [[unlikely]]
                        if ((more = cycle_legs_repeat(L, legs, from)) == 0) break;
            }
        }
        const CycleLeg& lg = legs[L.leg];
        if constexpr (T != 0) {
            if (steady) {
                if constexpr (T == 2)
                    if (follow && L.legs_selfs) [[unlikely]] {
                        from = cycle_legs_selfs<F, T, true>(L, legs, lg.ops, lg.words, lg.ram, more, L.passes);
                        // (Its kinds as the legs' last run left them: asked again.)
                        asked = false;
                        again = true;
                        continue;
                    }
                // (Under the scalar rule its guards ask the kinds: a run's
                // stop leaves them to the tracked steps, and the verdict
                // is asked again.)
                if constexpr (T == 2)
                    if (guards) {
                        from =
                            L.steady_at->keeps
                                ? L.template bare<true, false, true, 2, 1, 2>(lg.ops, lg.words, lg.ram, more, L.passes)
                                : L.template bare<true, false, true, 2, 1, 1>(lg.ops, lg.words, lg.ram, more, L.passes);
                        asked = false;
                        continue;
                    }
                from = follow ? L.template bare<true, false, true, 2, 1, false, true>(lg.ops, lg.words, lg.ram, more,
                                                                                      L.passes)
                              : L.template bare<true, false, true, 2>(lg.ops, lg.words, lg.ram, more, L.passes);
                continue;
            }
        }
        from = cycle_legs_tracked(L, legs, lg.ops, lg.words, lg.ram, more, L.passes);
    }
    return from;
}

// Whether a run of legs ended at its leg's transfer (`from` its words) into
// a block whose latest link goes straight back to a leg: a count's reset
// that is no leg, a word before a leg's head, say.
template <class LR>
[[gnu::noinline]] inline bool legs_left_back(const LR& L, const CycleLeg* legs, uint32_t nlegs, uint32_t from) {
    const CycleLeg& lg = legs[L.leg];
    if (lg.fall || from != lg.words) return false;
    const InterpOp& op = lg.blk->ops[lg.blk->steps - 1u];
    const uint32_t t = lg.jr ? L.jr_to : L.taken ? op.imm : op.pc + 8u;
    const InterpBlock* const nb = &g_interp_block_table[(t >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    const InterpBlock* const back = nb->memo.link;
    if (nb->pc != t || !back || nb->memo.link_gen != back->memo.gen) return false;
    for (uint32_t i = 0; i < nlegs; ++i)
        if (legs[i].blk == back) return true;
    return false;
}

// Whether a run of legs from count c0 began inside a rest of the idle notes
// where the chain stops for its end: within a block's cycles and the 64 a
// memo's exit keeps short of it (holds_after_memo), two laps' at most.
inline bool legs_begun_at_rest_end(const CycleLeg* legs, uint32_t nlegs, uint64_t c0) {
    if (!g_idle_skip_enabled || c0 >= g_idle_rest_until) return false;
    uint64_t lap = 0;
    for (uint32_t i = 0; i < nlegs; ++i) lap += legs[i].d;
    return c0 + 2u * lap + 64u >= g_idle_rest_until;
}

// A whole memo's bare run of the block's words, its transfer and slot among
// them: passes of a steady self-loop or legs of a steady cycle at once where
// their bounds allow (a cycle moves `at` and `words` to the leg it ended in).
// Returns how many of the words ran. `owed`: as lean_whole_exit's.
template <int F, int T>
[[gnu::always_inline]] inline uint32_t lean_whole_run(CPUState* cpu, LeanRun<F, T>& L, LeanAt& at, uint32_t& words,
                                                      bool again, uint64_t& n_io, uint32_t& resume,
                                                      const LeanVerdict& verdict, LeanLoop& ll, bool& owed) {
    // Whole runs end at the block's stop past its words, with no test per step.
    const uint32_t budget = again ? steady_budget(L, at.blk, verdict, n_io) : 0u;
    CycleLeg* legs = nullptr;
    bool sites, home;
    uint32_t cycle = 0, from;
    if (budget) {
        if (owed) {
            idle_owed_note(at.blk, 0);
            owed = false;
        }
        from = budget > 1 && steady_may_settle<T>(at.blk)
                   ? steady_poll_run(L, at.blk, at.ops, words, at.mp->ram, budget, at.blk->bias_sites != 0)
                   : steady_bare_run(L, at, words, budget);
    } else if (again && (cycle = cycle_budget(L, at.blk, verdict, n_io, legs, L.nlegs, sites, L.ring, home,
                                              owed)) != 0) {
        if (owed) {
            idle_owed_note(at.blk, 0);
            owed = false;
        }
        if (sites)
            for (uint32_t k = 0; k < L.nlegs; ++k)
                if (legs[k].blk->bias_sites) ws_prime(L, legs[k].blk);
        L.legs = legs;
        L.leg = 0;
        const uint64_t cnt0 = L.cnt;
        if (legs[0].fall) L.taken = legs[0].taken;  // (what its end compares)
        from = L.ring ? cycle_ring_run(L, at, words, cycle)
                      : cycle_legs_run(L, legs, at, words, cycle, verdict.epoch != g_interp.lean_epoch);
        // A run that left its legs before a block's worth of transfers pays
        // for no search, nor does one within two laps' worth from a block no
        // other leg goes back to (the loop it passed through is found from
        // its own blocks): none is made again until the block's link moves.
        // (One that left for a block the epoch had not taken when its legs
        // were found left none.)
        if ((L.passes < L.nlegs || (!home && L.passes <= 2u * L.nlegs)) && L.passes + 1u < cycle &&
            !cycle_kept_of(legs).later) {
            // (Legs with a loop on itself leave at the loop each window under
            // the idle verdict: their mark stands, as the links' run takes
            // such a loop in place.) A rest's end stops the chain at any lap
            // of a loop, so a run begun just short of it from a leg others
            // go back to may have begun on the lap that leaves into a block
            // that links straight back to a leg: that mark expires too.
            if ((verdict.epoch != g_interp.lean_epoch ||
                 (home && legs_begun_at_rest_end(legs, L.nlegs, cnt0) && legs_left_back(L, legs, L.nlegs, from))) &&
                !cycle_kept_of(legs).self)
                idle_none_mark(*at.mp);
            else
                at.mp->nocycle_gen = cycle_links_key(*at.mp);
        }
        if (const uint32_t moved = L.passes) {
            cycle_moves(cpu, L, legs, L.nlegs, moved, n_io, ll, resume);
            if (verdict.epoch != g_interp.lean_epoch || cycle_outran_rest(L.cnt))
                cycle_idle_sample(legs, L.nlegs, L.leg, from, moved);
            at.at(legs[L.leg].blk);
            words = legs[L.leg].words;
            if (!L.ring) cycle_kept_ring_cut(legs, L.nlegs, moved, L.leg);
        }
    } else {
        L.dev_arm(*at.mp);
        from = L.template bare<true>(at.ops, words, at.mp->ram);
        L.dev_memo = nullptr;
    }
    if (const uint32_t passes = budget ? L.passes : 0u) {
        steady_passes(cpu, L, at.blk, n_io, ll, resume, passes);
        g_interp_block_stats.steady_passes += passes;
    }
    return from;
}

// The idle note's sample of a linked transfer from blk (its `words` run) to
// t, the one still owed for the transfer into blk made first (`owed`): 0
// when the transfer is left to the chain (it moved nothing and is no busy
// loop's), else 1, or 2 when the next transfer's sample may be owed.
[[gnu::noinline]] int lean_idle_link_note(const InterpBlock* blk, uint32_t words, uint32_t t, bool owed) {
    if (owed) idle_owed_note(blk, words);
    const bool moved = idle_activity_sample(t);
    if (!moved && t != g_idle_busy_pc) return 0;
    return moved && !g_idle_skip_ext ? 2 : 1;
}

// The earlier recording of nb's memo that begins in the state m's exit
// leaves, swapped in as memo_pick takes it at nb's entry (the one memo_pick
// would find: the first in the same order).
template <int F, int T>
[[gnu::noinline]] bool memo_fall_spare(const LeanRun<F, T>& L, InterpBlock* nb, const InterpCreditMemo& m) {
    for (InterpCreditMemo& s : g_interp_memo_spares[nb - g_interp_block_table])
        if (s.valid && s.key_in == m.key_out && std::memcmp(s.lc_in, m.lc_out, 32) == 0 &&
            (!s.units || lean_units_match(L, s))) {
            interp_memo_swap(s, nb->memo);
            ++g_interp_block_stats.memo_takes;
            return true;
        }
    return false;
}

// After a whole run of a block cut short of a transfer: its exit state, and
// its fall-through to the next block's memo at once (true, `at` moved on)
// where the chain would take that block at its top with no interrupt check
// (lean_fall_on) and its lean run would find that memo in the state this one
// leaves, batch and all. Otherwise false with the steps but the last counted,
// as a lean run of the block leaves them for lean_fall_on.
template <int F, int T>
[[gnu::noinline]] bool lean_fall_exit(CPUState* cpu, LeanRun<F, T>& L, LeanAt& at, uint64_t& n_io, uint32_t& resume,
                                      LeanLoop& ll) {
    InterpCreditMemo* const mp = at.mp;
    ++L.whole_runs;
    const uint64_t cnt0 = L.cnt;
    L.memo_exit_count(*mp);
    if (mp->units) lean_units_exit<false>(L, *mp, cnt0);
    L.insns += at.last;
    n_io += at.last;
    const uint32_t t = at.blk->pc + 4u * at.blk->steps, nphys = t & 0x1FFFFFFF;
    InterpBlock* const nb = &g_interp_block_table[(t >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    const InterpCreditMemo& x = nb->memo;
    const uint64_t ko = mp->key_out, dl = psx_next_service_cycle;
    if (!lean_may_fall(ll, n_io, t) || nb->pc != t || nb->chain_ok != g_interp.lean_epoch ||
        !g_interp_block_cache_on || g_ld_pend_armed || ll.modes.track != T || (ko & 0xFF) >= 32 ||
        (ko >> 8 & 0xFF) > 32 || block_mode_cycles(nb, 0, L.cnt, L.bt) != F || nb->memo.refused || nb->memo.dev ||
        !(nb->steps > 1u || nb->memo_whole) || dl == 0 || dl <= L.cnt + L.bt + nb->cyc_max[0] + 64u)
        return false;
    if ((!x.valid || x.key_in != ko || std::memcmp(x.lc_in, mp->lc_out, 32) != 0 ||
         (x.units && !lean_units_match(L, x))) &&
        !(x.valid && memo_fall_spare(L, nb, *mp)))
        return false;
    if ((at.ops[at.last].word >> 26) >= 0x10 && !plain_block()) return false;
    if (x.units) lean_units_begin(L, x);
    ++L.insns;
    ++n_io;
    cpu->pc = t;
    ll.dirty_flag = true;
    ll.page = nphys >> 12;
    resume = t;
    ++L.chained;
    ++g_interp_block_stats.linked;
    g_unsupported_seen = 0;
    L.steady = nullptr;
    at.at(nb);
    return true;
}

// A block back to itself in another state than its memo began in (a loop's
// first pass, entered from elsewhere): its own recording from the spares
// that a link of its memo names or that begins where the memo leaves is
// linked as memo_link_to links another block's, and the two trade places
// (false: none). The exit's credits go into the locals first: they stand in
// the memo the swap moves. Should the chain take the transfer after all,
// its lean run finds that recording in place.
template <class LR> [[gnu::noinline]] bool memo_take_own(LR& L, InterpBlock* blk) {
    if (!g_interp_memo_spares) return false;
    InterpCreditMemo& m = blk->memo;
    InterpCreditMemo* const take = memo_spare_for<LR>(m, blk);
    if (!take) return false;
    L.memo_exit_settle();
    memo_link_name(m, blk, take->gen, &m);
    interp_memo_swap(*take, m);
    ++g_interp_block_stats.memo_takes;
    return true;
}

// After a whole run of the block at `at`: its exit state and transfer. A
// steady block back to itself under the chain's verdict goes on to the
// chain's transfer and this block's top once more, as the chain would run
// them, when that top would take this pass again; a block whose memo begins
// where this one's leaves to the chain's transfer and that block's memo at
// once (true, `at` moved on). Otherwise false with cpu->pc the target.
// With idle skip on, `owed` says the idle note's sample of the transfer into
// at.blk is still to be made (it moved there: another pc than the one before).
template <int F, int T>
[[gnu::always_inline]] inline bool lean_whole_exit(CPUState* cpu, LeanRun<F, T>& L, LeanAt& at, bool again,
                                                   uint64_t& n_io, uint32_t& resume, const LeanVerdict& verdict,
                                                   LeanLoop& ll, bool& owed, bool unlinked, bool& fell) {
    InterpCreditMemo* const mp = at.mp;
    if (mp->whole == INTERP_MEMO_WHOLE_FALL) [[unlikely]] {
        // An idle note still owed is made first, where the chain would make
        // it before taking the fall (a fall makes no sample).
        if (owed) [[unlikely]] {
            idle_owed_note(at.blk, at.blk->words);
            owed = false;
        }
        fell = !lean_fall_exit(cpu, L, at, n_io, resume, ll);
        return !fell;
    }
    ++L.whole_runs;
    if (again && mp->steady) {
        L.cnt += mp->cycles_out;
        L.bt = L.memo_key_batch(mp->key_out);
        L.blim = L.memo_key_limit(mp->key_out);
        L.key_known = false;
        // The credits it leaves are those it began in: they stand in its own
        // exit, so a link's take of the memo before it moves nothing they read.
        if (L.exit_at) L.exit_at = mp;
    } else {
        // A block with unit steps is never steady: the count is still the bare run's first.
        const uint64_t cnt0 = L.cnt;
        L.memo_exit_count(*mp);
        if (mp->units) lean_units_exit<true>(L, *mp, cnt0);
    }
    if (mp->steady) L.steady = at.blk;
    // r, w and next the chain sets if it hands this transfer back.
    const InterpOp& op = at.ops[at.last];
    const uint32_t pc = at.blk->pc + 4 * at.last;
    L.insns += at.last + 1u;
    n_io += at.last;
    g_interp.exception_raised = 0;
    const uint32_t t = op.kind == INTERP_OP_JR || op.bare == INTERP_BARE_JALR ? L.jr_to : L.taken ? op.imm : pc + 8;
    cpu->pc = t;
    InterpBlock* const nb = &g_interp_block_table[(t >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    const bool self = mp->steady && t == at.blk->pc;
    const bool idle = verdict.epoch != g_interp.lean_epoch;
    // After a linked transfer that moved the idle note's sample, one to
    // another pc moves it too: its sample waits for the run's end (the epoch
    // cannot have moved since the one before).
    const bool defer = idle && owed && t != at.blk->pc;
    // A pass back into its own block in another state goes on into that state's recording.
    if ((idle && !defer && verdict.idle_epoch != g_interp.lean_epoch) ||
        (!self && ((unlinked && nb != at.blk) || chain_known_missing(nb) ||
                   (!memo_linked<LeanRun<F, T>>(*mp, nb) && (nb != at.blk || !memo_take_own(L, nb))))))
        return false;
    const bool checked = lean_checked_here(L, t);
    const uint32_t bt = checked ? L.bt : 0u;
    const uint32_t blim = checked || L.bt == 0 ? L.blim : 0u;
    // Past the test above the epoch the verdict holds under is the current one.
    if ((bt | blim) != 0 || (self && at.blk != nb) || !verdict.holds_after_memo(L, nb, t, n_io, *mp)) return false;
    // A memo with unit steps keys on its units' ready cycles ahead of the
    // count the transfer leaves; its unit steps run from its memo's.
    if (nb->memo.units) [[unlikely]] {
        if (!lean_units_match_at(L, nb->memo, L.cnt + L.bt)) return false;
        lean_units_begin(L, nb->memo);
    }
    // Noted last: the chain notes a transfer handed back once more, to the same answer.
    bool quiet = false;
    if (idle && !defer) {
        const int k = lean_idle_link_note(at.blk, at.last + 2u, t, owed);
        owed = k == 2;
        // A pass back that moved nothing takes the check's own note, here as
        // in the chain's quiet check, unless a rest begins there (the chain
        // takes its verdict then).
        if (k == 0 && (checked || psx_idle_rest_due(L.cnt + L.bt))) return false;
        quiet = k == 0;
    }
    ++L.insns;
    ++n_io;
    if (quiet) {
        int enabled = -1;
        if (!lean_quiet_check(cpu, L, t, enabled)) {
            --L.insns;
            --n_io;
            return false;
        }
    } else if (!checked) {
        lean_quiet_counts(L);
    }
    ll.dirty_flag = true;
    ll.page = (t & 0x1FFFFFFF) >> 12;
    resume = t;
    ++L.chained;
    g_unsupported_seen = 0;
    L.steady = nullptr;
    if (!self) {
        ++g_interp_block_stats.linked;
        at.at(nb);
    }
    return true;
}

// A missing block's whole run made on its recording (its exit applied, the
// count at it): as the lean step leaves a transfer taken with its slot.
template <int F, int T>
[[gnu::always_inline]] inline int miss_whole_left(CPUState* cpu, LeanRun<F, T>& L, const LeanAt& at, uint64_t& n_io,
                                                  int& r, uint32_t& w, uint32_t& next) {
    const InterpOp& op = at.ops[at.last];
    const uint32_t pc = at.blk->pc + 4u * at.last;
    w = op.word;
    next = pc + 4u;
    L.insns += at.last + 1u;
    n_io += at.last;
    g_interp.exception_raised = 0;
    r = 1;
    cpu->pc = op.kind == INTERP_OP_JR || op.bare == INTERP_BARE_JALR ? L.jr_to : L.taken ? op.imm : pc + 8u;
    return at.blk->poll ? k_lean_jumped_poll : k_lean_jumped;
}

// A run of linked memos that ended in a missing block's whole recording
// (links_miss_go): past its words, its exit and refills made
// (links_miss_end), the transfer left to the chain (k_links_jumped); else
// stopped inside, its steps from `from` on left to lean_missing_from
// (k_links_missing).
template <int F, int T>
[[gnu::noinline]] int links_miss_left(CPUState* cpu, LeanRun<F, T>& L, const LeanAt& at, uint64_t& n_io, int r) {
    if (r != k_links_exit) return k_links_missing;
    // (Its refills, where no transfer out of it asked for them: past the
    // run's count, links_miss_count, so counted here.)
    if (L.links.miss) {
        links_miss_end(L, L.links);
        ++g_interp_block_stats.miss_memo_runs;
        ++g_interp_block_stats.miss_whole_runs;
    }
    const InterpMissMemo& mm = at.blk->miss;
    L.memo_exit(mm.lc_out, mm.key_out, mm.cycles_out);
    int rr;
    uint32_t w, next;
    miss_whole_left(cpu, L, at, n_io, rr, w, next);
    return k_links_jumped;
}

// lean_links' counts where the run took falls (links_fall): a fall has no
// slot, adds its words to n and the instructions alike and makes no check;
// past one the batch stands as its memo left it, and the check's sample of
// the instructions is the last checked transfer's (or the one before the run).
// A run that ended in a block a fall entered (idle notes on) makes the idle
// note owed as the transfer before the fall left it, the stores since (the
// run's first `from` words of the block it ended in among them) after it:
// true, no note owed any more. (Returned, not through a reference: the
// chain's `owed` stays in a register.)
template <int F, int T>
[[gnu::noinline]] bool links_falls_end(LeanRun<F, T>& L, LinkRun& lr, uint32_t from) {
    const uint32_t f = lr.falls, k = lr.k;
    const bool fell = lr.fell_k == k;
    // None for the next run (a fall takes a transfer, so every run with one ends here).
    lr.falls = 0;
    if (fell) {
        lr.fell_k = k_links_none;
        g_idle_activity_seen = idle_restart_activity() - lr.fell_stores - stores_before(lr.blk, from);
        g_idle_seen_pc = lr.fell_from->pc;
        g_idle_activity_moved = true;
        idle_busy_sample(lr.fell_from->pc);
    }
    const uint64_t insns = L.insns;
    L.insns -= f;
    g_irq_stats.cp_entries -= f;
    g_irq_stats.cp_fast_empty -= f;
    g_irq.fast_maintenance -= f;
    if (lr.fall_k != k) return fell;
    L.bt = LeanRun<F, T>::memo_key_batch(lr.fall_key);
    L.blim = LeanRun<F, T>::memo_key_limit(lr.fall_key);
    if (lr.known) L.known_key = lr.ex->key_out;
    g_last_dirty_irq_pump_insns = lr.pump_k != 0 ? g_dirty_ram_insns_run + insns - k - (lr.n - lr.pump_n) + lr.pump_k
                                                 : lr.pump_old;
    return fell;
}

// With idle notes on and none owed, where the sample stands at the entry of
// a block whose fall ran into at.blk (only falls were taken since it: a
// transfer makes a sample or owes one, and falls go forward): that block,
// else null: also into a memo with unit steps (a run past a fall takes
// none), and where the sample stands at at.blk's own entry, which the
// caller tells apart, or at none (a rest).
[[gnu::noinline]] inline const InterpBlock* links_sampled_fall(const LeanAt& at) {
    const uint32_t pc = g_idle_seen_pc;
    const InterpBlock* const s = &g_interp_block_table[(pc >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    if (s->pc != pc || s->memo.whole != INTERP_MEMO_WHOLE_FALL || pc + 4u * s->steps != at.blk->pc ||
        at.mp->units)
        return nullptr;
    return s;
}

// After a linked transfer into at.blk, entered in its memo's state with no
// batch: the usual blocks from there run bare, each transfer the links take
// going on into the next block's words in the same run. A usual block's
// whole memo needs no steady or cycle run (no self-loop its budget would
// take, its links' no-legs verdict standing), no widescreen site or unit
// step, and its transfer is the usual one: its latest two links name the
// block at the target, the exit folds its batch in (no limit left alone),
// the count stays short of the verdict's deadline and below the cycle of
// the last full check (so the check's answer is the quiet one), the chain's
// debug poll, guard and the check's poll not due, and no idle note owed but
// the last transfer's (links_next). Every count the transfers
// make (lean_whole_exit's) is made once at the end, as they would have left
// it. A block that misses the instruction cache goes in the run on its
// whole missing recording (links_miss_go); with `miss` the run begins in
// at.blk's (miss_links_start), entered by the chain as a linked transfer
// would enter it. Returns a k_links_* (with k_links_exit, `unlinked`: its
// memo links to none at its target).
template <int F, int T>
[[gnu::always_inline]] inline int lean_links(CPUState* cpu, LeanRun<F, T>& L, LeanAt& at, uint64_t& n_io,
                                           uint32_t& resume, const LeanVerdict& verdict, LeanLoop& ll, bool& owed,
                                           uint32_t& from, bool& unlinked, bool miss) {
    using LR = LeanRun<F, T>;
    const uint32_t epoch = g_interp.lean_epoch;
    const bool idle = verdict.epoch != epoch;
    // With idle notes on and no note owed, the run goes on where the sample
    // stands at at.blk's entry (its first transfer goes to another pc or
    // back into a block whose pass stores or is the busy loop's, which
    // links_self_go tells apart, so that its sample moves as the later
    // ones' do and the last one's is owed), or at the entry of a block
    // whose fall ran into at.blk, the run begun as one past that fall. Not
    // where counter sites count the edges (a transfer to another pc moves
    // nothing by itself).
    const InterpBlock* fell_from = nullptr;
    if (idle && !owed) [[unlikely]]
        if (g_idle_skip_ext || (g_idle_seen_pc != at.blk->pc && !(fell_from = links_sampled_fall(at))))
            return k_links_top;
    if (g_ls_suppress_record != 0) return k_links_top;
    LinkRun& lr = L.links;
    lr.blk = at.blk;
    lr.mp = miss ? &at.blk->miss : at.mp;
    lr.cnt = L.cnt;
    lr.n = n_io;
    // Below the cycle of the last full check, the check made at a transfer is never that one.
    // (A drive's command a run before took in its bound may have brought the deadline under the verdict's.)
    const uint64_t due = psx_next_service_cycle;
    lr.lim = due < verdict.deadline ? due : verdict.deadline;
    lr.lim_chk = UINT64_MAX;
    if (const uint64_t chk = g_irq.last_check_cycle; chk >= lr.cnt && chk < lr.lim) lr.lim = lr.lim_chk = chk;
    // Short of the chain's next debug poll and its guard, and of the check's
    // host poll: each transfer adds at least one to n, so fewer transfers
    // than that poll's distance are taken.
    const uint32_t kmax = (0x4000u - ((g_irq.fast_maintenance + 1u) & 0x3FFFu)) & 0x3FFFu;
    lr.nlim = (n_io | g_debug_poll_mask) + 1u;
    if (lr.nlim > k_block_guard_room_lean - 1u) lr.nlim = k_block_guard_room_lean - 1u;
    if (lr.nlim > n_io + kmax + 1u) lr.nlim = n_io + kmax + 1u;
    lr.k = lr.selfs = lr.self_k = 0;
    lr.unnoted_k = k_links_none;
    lr.epoch = epoch;
    // (No note holds a missing block's want: links_go makes its refills first.)
    lr.want = miss ? k_links_none : at.mp->units ? k_links_apart : epoch;
    lr.ex = nullptr;
    lr.known = false;
    lr.idle = idle;
    lr.idle_held = verdict.idle_epoch == epoch;
    lr.top = lr.unlinked = lr.bound = false;
    lr.miss = miss;
    lr.miss_in = lr.miss_full = 0;
    lr.again = nullptr;
    // (Left standing by a run begun past a fall that took no transfer.)
    lr.fell_k = k_links_none;
    if (fell_from) [[unlikely]] {
        lr.fell_k = 0;
        lr.fell_from = fell_from;
        lr.fell_stores = fell_from->stores;
        lr.fell_epoch = epoch;
        if (miss || !links_fell_sure(lr, at.blk)) lr.epoch = lr.want = k_links_none;
    }
    if constexpr (T == 2)
        if (g_ring_dead.any) [[unlikely]]
            ring_dead_clear();
    from = L.template bare<true, false, false, 3, 0>(at.ops, at.last + 2u, lr.mp->ram);
    if (lr.miss_in | uint32_t(miss)) [[unlikely]]
        links_miss_count(lr, miss);
    // A transfer back into its block counted but not made.
    if (lr.self_k > lr.k) --lr.selfs;
    if (miss && lr.k == 0 && !lr.bound) [[unlikely]]
        at.blk->miss.start_none = epoch;
    InterpBlock* const blk = lr.blk;
    // Past its words: a whole memo's block has a slot past its steps, or is cut short of a transfer.
    const int r = lr.top ? k_links_top : from != blk->words ? k_links_stopped : k_links_exit;
    unlinked = r == k_links_exit && lr.unlinked;
    if (const uint32_t k = lr.k) {
        constexpr uint64_t k_low = (uint64_t(1) << LR::k_memo_key_credit_bits) - 1;
        // Each transfer adds its block's words to the instructions and all but its slot to n.
        L.insns += lr.n - n_io + k;
        L.cnt = lr.cnt;
        L.bt = L.blim = 0;
        n_io = lr.n;
        L.key_known = lr.known;
        if (lr.known) L.known_key = lr.ex->key_out & k_low;
        if (lr.ex) L.exit_at = lr.ex;
        L.whole_runs += k;
        L.chained += k;
        L.steady = nullptr;
        ++g_interp_block_stats.links_runs;
        g_interp_block_stats.linked += k - lr.selfs;
        g_irq_stats.cp_entries += k;
        g_irq_stats.cp_fast_empty += k;
        g_irq.fast_maintenance += k;
        g_last_dirty_irq_pump_insns = g_dirty_ram_insns_run + L.insns;
        // (The last transfer's sample is owed, the first's made or not.)
        if (idle) owed = true;
        if (lr.falls) [[unlikely]]
            if (links_falls_end(L, lr, from)) owed = false;
        g_interp.exception_raised = 0;
        g_unsupported_seen = 0;
        // Where the last transfer went: the block the run ended at.
        const uint32_t t = blk->pc;
        cpu->pc = t;
        ll.dirty_flag = true;
        ll.page = (t & 0x1FFFFFFF) >> 12;
        resume = t;
    }
    if (lr.mp == &blk->miss) [[unlikely]] {
        at.at(blk);
        return links_miss_left(cpu, L, at, n_io, r);
    }
    // A run that ended in a recording among the spares: it goes in as the
    // block's memo, where the rest of the chain reads it (the credits a swap
    // would move go into the locals first).
    if (lr.mp != &blk->memo) [[unlikely]] {
        if (L.exit_at == lr.mp || L.exit_at == &blk->memo) L.memo_exit_settle();
        // Its unit steps, begun where it stood (links_go), go on from where it goes.
        if (lr.mp->units) L.umemo = &blk->memo;
        interp_memo_swap(*lr.mp, blk->memo);
        ++g_interp_block_stats.memo_takes;
    }
    at.at(blk);
    return r;
}

// The memo's part of a block's run: where the entry state matches, the steps
// (and with a whole memo the transfer and slot, block after linked block)
// run bare and the recorded exit applies. Sets `from` to the first step still
// to run with its bookkeeping and `record` when this pass records the memo;
// false when a whole run's transfer is taken (cpu->pc set). `missing`: the
// run of linked memos stopped in a missing block at.blk, its steps from
// `from` on still to run (lean_missing_from). `miss`: at.blk misses, the run
// of linked memos begins in its missing recording (miss_links_start).
template <int F, int T>
[[gnu::always_inline]] inline bool lean_memo(CPUState* cpu, LeanRun<F, T>& L, LeanAt& at, bool again,
                                             uint64_t& n_io, uint32_t& resume, const LeanVerdict& verdict,
                                             LeanLoop& ll, uint32_t& from, bool& record, uint64_t& cnt_in,
                                             bool& fell, bool& missing, bool miss) {
    uint64_t key = 0;
    // With every batch limit the steps can meet at its full size, their
    // bookkeeping depends only on the entry state and the memory the loads reach.
    const uint64_t dl = psx_next_service_cycle;
    const bool far =
        miss || (dl != 0 && dl > L.cnt + L.bt + at.blk->cyc_max[0] + 64u && (again || L.memo_key(key)));
    if (far && (again || memo_pick(L, at.blk, key))) {
        // A whole memo takes the transfer's decision and its slot in the same
        // run (a block with unit steps from its memo's, as each transfer to
        // one begins it).
        if (!miss && at.mp->units) lean_units_begin(L, *at.mp);
        bool owed = false;
        bool unlinked = false;
        int links = miss ? lean_links(cpu, L, at, n_io, resume, verdict, ll, owed, from, unlinked, true) : k_links_top;
        for (;;) {
            if (links == k_links_stopped) break;
            if (links >= k_links_jumped) [[unlikely]] {
                missing = links == k_links_missing;
                // The sample owed for the transfer into the missing block
                // the run ended in, before the stores its steps from `from`
                // (all of them, past its words) make.
                if (owed) [[unlikely]]
                    idle_owed_note(at.blk, missing ? from : uint32_t(at.blk->words));
                return missing;
            }
            if (links == k_links_top) {
                const bool whole = memo_runs_whole(at.blk);
                uint32_t words = whole ? uint32_t(at.blk->words) : at.last;
                if (at.blk->bias_sites) ws_prime(L, at.blk);
                if (whole) {
                    from = lean_whole_run(cpu, L, at, words, again, n_io, resume, verdict, ll, owed);
                } else {
                    L.dev_arm(*at.mp);
                    from = L.bare(at.ops, words, at.mp->ram);
                    L.dev_memo = nullptr;
                }
                if (from != words || !whole) break;
            }
            if (!lean_whole_exit(cpu, L, at, again, n_io, resume, verdict, ll, owed, unlinked, fell)) {
                L.memo_exit_settle();
                if (owed) [[unlikely]]
                    idle_owed_note(at.blk, at.last + 2u);
                return false;
            }
            // After a fall-through the batch may stand: the next block is entered as a fresh one.
            again = (L.bt | L.blim) == 0;
            unlinked = false;
            links = again && lean_links_usual<LeanRun<F, T>>(at.blk, *at.mp)
                        ? lean_links(cpu, L, at, n_io, resume, verdict, ll, owed, from, unlinked, false)
                        : k_links_top;
        }
        if (owed) [[unlikely]]
            idle_owed_note(at.blk, from);
        if (from >= at.last && !L.dev_moved) {
            // All the steps ran (a transfer's decision takes nothing back).
            ++g_interp_block_stats.memo_runs;
            from = at.last;
            const uint64_t cnt0 = L.cnt;  // the bare run's first
            L.memo_exit(at.mp->lc_mid, at.mp->key_mid, at.mp->cycles_mid);
            if (at.mp->units) lean_units_exit<false>(L, *at.mp, cnt0);
        } else {
            ++g_interp_block_stats.memo_partial;
            L.memo_exit_settle();
            L.memo_replay(*at.mp, at.ops, from);
            // A device step that moved an event ends the block's steps past
            // it, as the lean step's (lean_block takes it from there).
            if (L.dev_moved) [[unlikely]]
                --from;
        }
    }
    record = far && from == 0 && !L.dev_moved && (!again || L.memo_key(key));
    cnt_in = L.cnt;
    if (record) {
        if (at.mp->valid) memo_keep(at.blk);
        L.memo_enter(*at.mp, key);
    }
    if (record && at.mp->units && !lean_units_enter(L, *at.mp)) record = false;
    return true;
}

// The block's last step at index i: a simple step or one for the settled
// step (k_lean_post), or a transfer the lean steps take with its slot
// (k_lean_jumped, cpu->pc set), recording the whole memo when `record`.
// M: the words may miss the instruction cache (lean_block_missing); the
// caller fetched the last step's word, the slot's is fetched here, and
// `mm`, where given, records the exit after a transfer and slot taken lean.
template <int F, int T, bool M = false>
[[gnu::always_inline]] inline int lean_last_step(CPUState* cpu, LeanRun<F, T>& L, const LeanAt& at, uint32_t i,
                                                 int& r, uint32_t& w, uint32_t& next, bool record, uint64_t cnt_in,
                                                 InterpMissMemo* mm = nullptr) {
    const InterpOp* const ops = at.ops;
    InterpCreditMemo* const mp = at.mp;
    const uint32_t pc = at.blk->pc + 4 * i;
    const InterpOp& op = ops[i];
    w = op.word;
    next = pc + 4;
    if (op.kind < INTERP_OP_BEQ && (op.kind != INTERP_OP_GENERIC || op.unit)) {
        const int c = L.simple(op);
        r = 0;
        if (c == k_lean_done) {
            // A block cut short of a transfer: its whole memo ends at its fall-through.
            if (record && mp->valid && at.blk->memo_whole == INTERP_BLOCK_WHOLE_FALL && !L.device_read &&
                L.memo_store(mp->lc_out, mp->key_out, mp->cycles_out, cnt_in)) {
                if ((op.flags & (INTERP_OPF_MEM | INTERP_OPF_STORE)) == INTERP_OPF_MEM && L.ram_seen)
                    mp->ram |= uint64_t(1) << i;
                mp->whole = INTERP_MEMO_WHOLE_FALL;
                // A fall makes no link, so no link's move would lift a note of none.
                mp->nocycle_gen = cycle_links_key(*mp) + 1u;
                interp_legs_moved();
            }
            return k_lean_fell;
        }
        if (c == k_lean_io_end) {
            L.write_back();
            return k_lean_post;
        }
        L.write_back();
        r = lean_settled_step<F, T>(cpu, ops + i, pc, L.pend, &next);
        return k_lean_post;
    }
    // A JAL or JALR the full step would only jump through (no ring entry, no
    // nested call) links and stays in the chain.
    uint32_t* g = cpu->gpr;
    // A JALR is a TERM: a branch asks neither route. The epoch's answer in line.
    const bool term = op.kind == INTERP_OP_TERM;
    const bool jalr =
        term && op.bare == INTERP_BARE_JALR && (g[op.rs] & 3) == 0 && lean_jalr_local(pc, op.rd, g[op.rs]);
    const bool call =
        term && (op.word >> 26) == 0x03 && (route_seen(pc, op.imm | 1u) || lean_call_local(pc, op.imm));
    if (op.kind == INTERP_OP_GENERIC || (term && !call && !jalr)) {
        L.write_back();
        r = lean_settled_step<F, T>(cpu, ops + i, pc, L.pend, &next);
        return k_lean_post;
    }
    L.credit(op);
    const uint32_t a = g[op.rs];
    bool taken;
    uint32_t target = op.imm;
    switch (op.kind) {
        case INTERP_OP_BEQ: taken = a == g[op.rt]; break;
        case INTERP_OP_BNE: taken = a != g[op.rt]; break;
        case INTERP_OP_BLEZ: taken = int32_t(a) <= 0; break;
        case INTERP_OP_BGTZ: taken = int32_t(a) > 0; break;
        case INTERP_OP_BLTZ: taken = int32_t(a) < 0; break;
        case INTERP_OP_BGEZ: taken = int32_t(a) >= 0; break;
        case INTERP_OP_BLTZAL:
            L.track_ret();
            L.set(31, pc + 8);
            taken = int32_t(a) < 0;
            break;
        case INTERP_OP_BGEZAL:
            L.track_ret();
            L.set(31, pc + 8);
            taken = int32_t(a) >= 0;
            break;
        case INTERP_OP_J: taken = true; break;
        case INTERP_OP_TERM:  // JAL, JALR (its target read before its link)
            if (jalr) {
                if (op.rd) L.track_ret(op.rd);
                L.set(op.rd, pc + 8);
                target = a;
            } else {
                L.track_ret();
                L.set(31, pc + 8);
            }
            taken = true;
            break;
        default:  // JR
            if (a & 3) {
                L.write_back();
                r = raise_address_error(cpu, pc, a, 4);
                return k_lean_post;
            }
            taken = true;
            target = a;
            break;
    }
    if (op.flags & INTERP_OPF_WSITE) [[unlikely]]
        taken = interp_ws_site_branch(op, a, taken);
    g_interp.exception_raised = 0;
    if constexpr (M) lean_fetch(L, pc + 4);
    const InterpOp& slot = ops[i + 1];
    int sc = k_lean_other;
    if ((slot.kind == INTERP_OP_GENERIC && !slot.unit) || (sc = L.simple(slot)) != k_lean_done) {
        L.write_back();
        lean_chain_forget();  // the full step may reach anything
        if (sc == k_lean_io_end) {
            ++g_dirty_ram_insns_run;
        } else {
            lean_settled_slot<F, T>(cpu, slot, pc + 4, L.pend);
        }
        r = 1;
        if (delay_slot_faulted(cpu, pc)) return k_lean_post;
        // The slot's full step may have reached what the call's route depends on.
        if (call && !interp_call_stays_local(pc, target)) {
            r = interp_call_after_slot(cpu, pc, target, &next);
            return k_lean_post;
        }
        if (jalr && op.rd == 31 && !interp_jalr_stays_local(pc, 31, target)) {
            r = interp_jalr_after_slot(cpu, pc, target, &next);
            return k_lean_post;
        }
        L.load();
    } else {
        ++L.insns;
        r = 1;
        if constexpr (M) {
            if (mm && !L.device_read && L.memo_store(mm->lc_out, mm->key_out, mm->cycles_out, cnt_in)) {
                if ((slot.flags & (INTERP_OPF_MEM | INTERP_OPF_STORE)) == INTERP_OPF_MEM && L.ram_seen)
                    mm->ram |= uint64_t(1) << (i + 1);
                mm->whole = 1;
                mm->fold_out = mm->cycles_out + LeanRun<F, T>::memo_key_batch(mm->key_out);
                if (slot.unit) {
                    // Where the slot's step began, from the entry's count.
                    mm->md_off = int32_t(int64_t(cpu->muldiv_ready_cycle - cnt_in)) -
                                 int32_t(slot.unit >= INTERP_UNIT_MULT ? miss_slot_latency(slot, L.g) : 0u);
                    mm->whole = k_miss_whole_unit;
                }
            }
        }
        // A lean slot raises nothing.
        if (record && mp->valid && at.blk->memo_whole && (!L.device_read || L.dev_slot(at.blk, *mp, slot)) &&
            L.memo_store(mp->lc_out, mp->key_out, mp->cycles_out, cnt_in)) {
            if (mp->units) lean_units_store<true>(L, *mp, cnt_in);
            if ((slot.flags & (INTERP_OPF_MEM | INTERP_OPF_STORE)) == INTERP_OPF_MEM && L.ram_seen)
                mp->ram |= uint64_t(1) << (i + 1);
            mp->whole = op.bare == INTERP_BARE_JAL ? INTERP_MEMO_WHOLE_CALL : 1;
            interp_legs_moved();
            // Steady: the exit is the entry once the transfer folds the batch in.
            constexpr uint32_t bits = LeanRun<F, T>::k_memo_key_credit_bits;
            constexpr uint64_t k_low = (uint64_t(1) << bits) - 1;
            mp->steady = !mp->units && !mp->dev && ((mp->key_out ^ mp->key_in) & k_low) == 0 &&
                         (mp->key_in >> bits) == 0 &&
                         std::memcmp(mp->lc_out, mp->lc_in, 32) == 0;
            mp->fold_out = mp->cycles_out + LeanRun<F, T>::memo_key_batch(mp->key_out);
            if (mp->units) mp->units_key_out = lean_units_key_out(*mp);
        }
    }
    cpu->pc = taken ? target : pc + 8;
    return at.blk->poll ? k_lean_jumped_poll : k_lean_jumped;
}

// The fetch of the word at a as psx_icache_fetch_miss makes it where it
// misses, with the credits and count in the locals: the credit slot emptied,
// the line refilled and its cycles charged with the batch folded in (the
// block's entry bound took them in, so no deadline falls there). A refill
// that evicts a valid word of a block the epoch took (g_interp_line_taken)
// untakes that block: it may no longer hit, and the links and cycles run
// their blocks with no tag test.
template <class LR> [[gnu::always_inline]] inline void lean_fetch(LR& L, uint32_t a) {
    if (g_psx_icache_tv[(a >> 2) & 1023] == a) [[likely]]
        return;
    L.key_known = false;
    L.lc[L.cs] = 0;
    L.cs = 0;
    L.cnt += uint64_t(L.bt) + psx_icache_miss_cycles(a);
    L.bt = L.blim = 0;
    // psx_icache_refill in line.
    if (a > 0x9FFFFFFFu) return;
    const int lost = psx_icache_refill_line(a);
    psx_icache_tags_changed();
    if (lost) lean_line_lost_at(a);
}

// A step the lean pass cannot take at ops[i] (pc): the settled step takes it,
// the rest restarts from the loop's top.
template <int F, int T>
[[gnu::always_inline]] inline int lean_step_off(CPUState* cpu, LeanRun<F, T>& L, const InterpOp* ops, uint32_t i,
                                                uint32_t pc, int c, uint64_t& n_io, bool& plain, int& r, uint32_t& w,
                                                uint32_t& next, uint32_t& resume) {
    L.insns += i;
    L.write_back();
    n_io += i;
    uint32_t nx;
    const int rr = c == k_lean_io_end ? 0 : lean_settled_step<F, T>(cpu, ops + i, pc, L.pend, &nx);
    if (rr) {
        r = rr;
        w = ops[i].word;
        next = pc + 4;
        return k_lean_post;
    }
    ++g_dirty_ram_insns_run;
    ++n_io;
    plain = plain_block();
    resume = pc + 4;
    return k_lean_resume;
}

// A memo's device step at ops[i] that moved an event: the block's steps end
// past it, as the lean step's do (k_lean_io_end).
template <int F, int T>
[[gnu::noinline, gnu::cold]] int lean_device_moved(CPUState* cpu, LeanRun<F, T>& L, const InterpOp* ops, uint32_t i,
                                                   uint32_t pc, uint64_t& n_io, bool& plain, int& r, uint32_t& w,
                                                   uint32_t& next, uint32_t& resume) {
    L.dev_moved = false;
    return lean_step_off<F, T>(cpu, L, ops, i, pc, k_lean_io_end, n_io, plain, r, w, next, resume);
}

// A delay slot a missing block's whole recording may hold: a lean kind, or a
// multiply unit step that waits on no ready cycle (the exit sets the one a
// multiply or divide moves; the recording's `whole` is k_miss_whole_unit).
constexpr bool miss_slot_records(uint8_t u) {
    return u == INTERP_UNIT_NONE || u == INTERP_UNIT_MTHI || u == INTERP_UNIT_MTLO ||
           (u >= INTERP_UNIT_MULT && u <= INTERP_UNIT_DIVU);
}

// A missing block's steps from i on, each after its fetch, recording its
// memo where `record` (its entry noted from cnt_in); the same codes as lean_block.
template <int F, int T>
[[gnu::always_inline]] inline int lean_missing_steps(CPUState* cpu, LeanRun<F, T>& L, const LeanAt& at, uint32_t i,
                                                     bool record, uint64_t cnt_in, uint64_t& n_io, bool& plain,
                                                     int& r, uint32_t& w, uint32_t& next, uint32_t& resume) {
    InterpBlock* const blk = at.blk;
    const InterpOp* const ops = at.ops;
    InterpMissMemo& mm = blk->miss;
    uint64_t ram = 0;
    uint32_t pc = blk->pc + 4 * i;
    for (; i < at.last; ++i, pc += 4) {
        lean_fetch(L, pc);
        const InterpOp& op = ops[i];
        const int c = L.simple(op);
        if (record && (op.flags & (INTERP_OPF_MEM | INTERP_OPF_STORE)) == INTERP_OPF_MEM)
            ram |= uint64_t(L.ram_seen) << i;
        if (c != k_lean_done) [[unlikely]]  // its fetch now hits
            return lean_step_off<F, T>(cpu, L, ops, i, pc, c, n_io, plain, r, w, next, resume);
    }
    if (record && !L.device_read && L.memo_store(mm.lc_mid, mm.key_mid, mm.cycles_mid, cnt_in)) {
        if (mm.units) lean_units_store(L, mm, cnt_in);
        mm.ram = ram;
        mm.valid = 1;
    }
    L.insns += i;
    n_io += i;
    lean_fetch(L, pc);
    // The transfer and its slot join the recording where both run lean (one
    // with unit steps before them ends before them).
    InterpMissMemo* const whole = record && mm.valid && !mm.units && blk->memo_whole == 1 &&
                                          miss_slot_records(ops[i + 1].unit)
                                      ? &mm
                                      : nullptr;
    return lean_last_step<F, T, true>(cpu, L, at, i, r, w, next, false, cnt_in, whole);
}

// A missing block entered in its recording's state whose bare run on it
// stopped before step `from` (or at its transfer or slot): the bookkeeping
// of the steps that ran, each after its fetch, and the rest lean, as
// lean_block_missing runs them. The credits a run of linked memos left
// waiting go into the locals first.
template <int F, int T>
[[gnu::noinline]] int lean_missing_from(CPUState* cpu, LeanRun<F, T>& L, InterpBlock* blk, uint32_t from,
                                        uint64_t& n_io, bool& plain, int& r, uint32_t& w, uint32_t& next,
                                        uint32_t& resume) {
    L.memo_exit_settle();
    LeanAt at;
    at.at(blk);
    const InterpMissMemo& mm = blk->miss;
    uint32_t i;
    if (from >= at.last) {
        ++g_interp_block_stats.miss_memo_runs;
        // (The transfer is left to the lean step, which makes it again from the same registers.)
        const uint64_t cnt0 = L.cnt;
        L.memo_exit(mm.lc_mid, mm.key_mid, mm.cycles_mid);
        if (mm.units) lean_units_exit<false>(L, mm, cnt0);
        miss_refills(blk, mm.misses & ((uint64_t(1) << at.last) - 1u));
        i = at.last;
    } else {
        for (uint32_t k = 0; k < from; ++k) {
            lean_fetch(L, blk->pc + 4 * k);
            L.timing_only(at.ops[k], mm.ram >> k & 1u);
        }
        // The steps' own timing, not the bare run's drift, stands.
        L.ushifted = false;
        i = from;
    }
    return lean_missing_steps<F, T>(cpu, L, at, i, false, 0, n_io, plain, r, w, next, resume);
}

// A block whose words miss the instruction cache (`misses`, by word, and
// `extra`, their cycles, as the tags stand at its entry), its steps run lean
// with each fetch made at its word, as the settled step makes it. Its steps
// before the last run bare where a pass with the same words missing left a
// recording (blk->miss) for the entry state: the recorded exit holds the
// misses' charges, and their refills are made after it. The same codes as
// lean_block.
template <int F, int T>
[[gnu::noinline]] int lean_block_missing(CPUState* cpu, LeanRun<F, T>& L, InterpBlock* blk, uint64_t misses,
                                         uint32_t extra, uint64_t& n_io, bool& plain, int& r, uint32_t& w,
                                         uint32_t& next, uint32_t& resume) {
    // A block the chain took by its verdict was bound without its misses.
    if (block_mode_cycles(blk, 0, L.cnt, L.bt, extra) != F) {
        L.write_back();
        resume = blk->pc;
        return k_lean_resume;
    }
    ++g_interp_block_stats.lean_missing;
    LeanAt at;
    at.at(blk);
    const InterpOp* const ops = at.ops;
    InterpMissMemo& mm = blk->miss;
    uint64_t key = 0, cnt_in = 0;
    // As lean_memo's: every batch limit the steps meet at its full size.
    // With a unit step before the last, the recording also keys on its
    // units' ready cycles, as a memo with unit steps does (its bare run
    // begun as that memo's, its exit setting them).
    const uint64_t dl = psx_next_service_cycle;
    bool record = at.last != 0 && dl != 0 && dl > L.cnt + L.bt + blk->cyc_max[0] + extra + 64u && L.memo_key(key);
    if (record && mm.valid && mm.misses == misses && mm.key_in == key && std::memcmp(mm.lc_in, L.lc, 32) == 0 &&
        (!mm.units || lean_units_match(L, mm))) {
        if (blk->bias_sites) ws_prime(L, blk);
        if (mm.units) lean_units_begin(L, mm);
        // A whole recording takes the transfer and its slot in the same run.
        const bool whole = mm.whole && miss_runs_whole(blk);
        const uint32_t words = whole ? at.last + 2u : at.last;
        const uint32_t from = whole ? L.template bare<true>(ops, words, mm.ram) : L.bare(ops, words, mm.ram);
        if (!whole || from != words)
            return lean_missing_from<F, T>(cpu, L, blk, from, n_io, plain, r, w, next, resume);
        ++g_interp_block_stats.miss_memo_runs;
        ++g_interp_block_stats.miss_whole_runs;
        L.memo_exit(mm.lc_out, mm.key_out, mm.cycles_out);
        miss_refills(blk, misses);
        if (mm.whole == k_miss_whole_unit) [[unlikely]]
            miss_unit_exit_at(L, blk, L.cnt - mm.cycles_out);
        return miss_whole_left<F, T>(cpu, L, at, n_io, r, w, next);
    }
    if (record) {
        mm.valid = 0;
        mm.whole = 0;
        interp_miss_rec_begin(mm);
        mm.misses = misses;
        mm.key_in = key;
        // Its exit's links are made afresh with it.
        mm.link = mm.link_alt = nullptr;
        std::memcpy(mm.lc_in, L.lc, 32);
        L.device_read = false;
        cnt_in = L.cnt;
        mm.units = mm.unit_steps;
        if (mm.units && !lean_units_enter(L, mm)) record = false;
    }
    return lean_missing_steps<F, T>(cpu, L, at, 0, record, cnt_in, n_io, plain, r, w, next, resume);
}

// Whether a run of linked memos may begin in blk's whole missing recording
// (`misses` and `extra` as the tags stand at its entry): lean_block_missing
// would run the recording whole, and the run's own tests hold for it as
// for a linked transfer into it (entered with no batch under the chain's
// verdict), and no run begun there in this epoch went on to no other block:
// a block the runs leave at once is left to the chain. With idle notes on,
// under the idle verdict where the transfer into blk made its sample (the
// run begins as lean_links begins one with no note owed).
template <int F, int T>
[[gnu::noinline]] bool miss_links_start(const LeanRun<F, T>& L, InterpBlock* blk, uint64_t misses, uint32_t extra,
                                        const LeanVerdict& verdict) {
    const InterpMissMemo& mm = blk->miss;
    const uint64_t dl = psx_next_service_cycle, end = L.cnt + blk->cyc_max[0] + extra + 64u;
    const uint32_t e = g_interp.lean_epoch;
    uint64_t key;
    if ((verdict.epoch != e && (verdict.idle_epoch != e || g_idle_skip_ext || g_idle_seen_pc != blk->pc)) ||
        g_ls_suppress_record != 0 || !mm.valid || mm.whole == 0 ||
        mm.misses != misses || (L.bt | L.blim) != 0 || L.ushifted || L.exit_at || blk->bias_sites ||
        blk->steps < 2 || dl == 0 || end >= dl || end >= verdict.deadline || !L.memo_key(key) || key != mm.key_in ||
        std::memcmp(mm.lc_in, L.lc, 32) != 0 || !miss_runs_whole(blk) ||
        block_mode_cycles(blk, 0, L.cnt, 0, extra) != F)
        return false;
    ++g_interp_block_stats.lean_missing;
    return true;
}

// Whether blk's words all hit the instruction cache as the tags stand
// (noting it in the block); else the words that miss in *misses and their
// cycles in *extra.
[[gnu::noinline]] inline bool lean_tags_hit(InterpBlock* blk, uint64_t* misses, uint32_t* extra) {
    *misses = block_miss_words(blk, extra);
    if (*misses) return false;
    blk->tags_gen = g_psx_icache_gen;
    return true;
}

// lean_block past its tag test, at.blk entered (`again`: in the state its
// memo keys on; `miss`: at.blk misses, and a run of linked memos begins in
// its missing recording, miss_links_start).
template <int F, int T, bool Miss>
[[gnu::always_inline]] inline int lean_block_on(CPUState* cpu, LeanRun<F, T>& L, LeanAt& at, InterpBlock*& blk,
                                                uint64_t& n_io, bool& plain, int& r, uint32_t& w, uint32_t& next,
                                                uint32_t& resume, const LeanVerdict& verdict, LeanLoop& ll,
                                                bool again) {
    uint32_t from = 0;
    bool record = false;
    uint64_t cnt_in = 0;
    if (Miss || (!at.mp->refused && (at.last != 0 || blk->memo_whole))) {
        bool fell = false, missing = false;
        const bool stays =
            lean_memo(cpu, L, at, again, n_io, resume, verdict, ll, from, record, cnt_in, fell, missing, Miss);
        blk = at.blk;
        if (missing) [[unlikely]]
            return lean_missing_from<F, T>(cpu, L, blk, from, n_io, plain, r, w, next, resume);
        if (fell) [[unlikely]] {
            // Every step ran bare: the fall-through is left to the chain.
            r = 0;
            w = at.ops[at.last].word;
            next = blk->pc + 4u * blk->steps;
            return k_lean_fell;
        }
        if (!stays) return k_lean_jumped;
        if (L.dev_moved) [[unlikely]]
            return lean_device_moved<F, T>(cpu, L, at.ops, from, blk->pc + 4 * from, n_io, plain, r, w, next, resume);
    }
    const InterpOp* const ops = at.ops;
    InterpCreditMemo* const mp = at.mp;
    uint64_t ram = 0;
    const InterpOp* o = ops + from;
    for (const InterpOp* const end = ops + at.last; o != end; ++o) {
        const int c = L.simple(*o);
        if (record && (o->flags & (INTERP_OPF_MEM | INTERP_OPF_STORE)) == INTERP_OPF_MEM)
            ram |= uint64_t(L.ram_seen) << (o - ops);
        if (c != k_lean_done) [[unlikely]] {
            const uint32_t i = uint32_t(o - ops);
            return lean_step_off<F, T>(cpu, L, ops, i, blk->pc + 4 * i, c, n_io, plain, r, w, next, resume);
        }
        if (record && L.dev_p) [[unlikely]]
            L.dev_note(*o);
    }
    if (record) {
        // A block whose device register accesses no memo could replay would
        // record nothing, pass after pass.
        const int dv = L.device_read ? L.dev_verdict(blk, *mp, at.last) : 0;
        interp_legs_moved();
        if (dv == 2) {
            mp->refused = 1;
        } else if (dv == 0 && L.memo_store(mp->lc_mid, mp->key_mid, mp->cycles_mid, cnt_in)) {
            if (mp->units) lean_units_store(L, *mp, cnt_in);
            // (A device access after `mid` then keeps the whole exit unrecorded.)
            if (L.device_read) L.dev_put(blk, *mp);
            mp->ram = ram;
            mp->valid = 1;
        }
    }
    const uint32_t i = uint32_t(o - ops);
    L.insns += i;
    n_io += i;
    return lean_last_step(cpu, L, at, i, r, w, next, record, cnt_in);
}

// A missing block whose run of linked memos begins in its recording (out of
// line: the chain's own turn keeps the registers it was tuned with).
template <int F, int T>
[[gnu::noinline]] int lean_block_miss_links(CPUState* cpu, LeanRun<F, T>& L, InterpBlock*& blk, uint64_t& n_io,
                                            bool& plain, int& r, uint32_t& w, uint32_t& next, uint32_t& resume,
                                            const LeanVerdict& verdict, LeanLoop& ll) {
    LeanAt at;
    at.at(blk);
    return lean_block_on<F, T, true>(cpu, L, at, blk, n_io, plain, r, w, next, resume, verdict, ll, true);
}

// One block; k_lean_jumped is a transfer with its slot run and cpu->pc set
// (k_lean_jumped_poll the same from a poll-shaped block that ran its steps),
// k_lean_fell a last step that is no transfer run lean, its locals live
// (k_lean_post otherwise). `tags`: blk is no block the epoch took (its
// chain_ok), whose words hit until a refill evicts one (lean_fetch); tags
// move inside a chain only there.
template <int F, int T>
[[gnu::always_inline]] inline int lean_block(CPUState* cpu, LeanRun<F, T>& L, InterpBlock*& blk, uint64_t& n_io,
                                             bool& plain, int& r, uint32_t& w, uint32_t& next, uint32_t& resume,
                                             const LeanVerdict& verdict, LeanLoop& ll, bool tags) {
    g_unsupported_seen = 0;
    if (tags && blk->tags_gen != g_psx_icache_gen && g_psx_icache_active) [[unlikely]] {
        uint64_t misses;
        uint32_t extra;
        if (!lean_tags_hit(blk, &misses, &extra)) {
            L.steady = nullptr;
            const InterpMissMemo& mm = blk->miss;
            if (mm.whole != 0 && mm.start_none != g_interp.lean_epoch &&
                miss_links_start(L, blk, misses, extra, verdict))
                return lean_block_miss_links<F, T>(cpu, L, blk, n_io, plain, r, w, next, resume, verdict, ll);
            return lean_block_missing<F, T>(cpu, L, blk, misses, extra, n_io, plain, r, w, next, resume);
        }
    }
    LeanAt at;
    at.at(blk);
    // A steady block again, its batch folded at the transfer: in the state its memo keys on.
    const bool again = blk == L.steady && (L.bt | L.blim) == 0;
    L.steady = nullptr;
    return lean_block_on<F, T, false>(cpu, L, at, blk, n_io, plain, r, w, next, resume, verdict, ll, again);
}

}  // namespace
}  // namespace interp_impl
