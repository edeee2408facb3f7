// The lean runner's unit steps: multiplies and divides, the HI/LO moves and
// the GTE's transfers and commands, with the full step's semantics, its
// interlocks (psx_muldiv_stall, psx_gte_stall, psx_gte_read) and its hooks,
// the count and credits kept in the runner's locals. The block's bound
// (cyc_max) covers the longest interlock; a longer one, which only a
// restored record can leave, goes to the settled step.
// A memo of a block with unit steps also keys on how far each unit's ready
// cycle lies ahead of the count at its entry, records the ready cycles its
// exit leaves and each multiply's latency: a bare run whose multiply takes
// another latency carries the difference on (lean_unit_shift).
// An LWC2 or SWC2 is a GTE step on a word of RAM or the scratchpad alone
// (lean_lwc2_at, lean_swc2_at), with psx_cyc_lwc2_read's charges.
#pragma once
#include "runtime/core/cpu/gte.h"
#include "runtime/core/cpu/gte_enhance.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/cpu/interp_cached.h"
#include "runtime/patches/pgxp/pgxp_gte_fast.h"

namespace interp_impl {

// What a unit's ready cycle lies ahead of the count, as a memo keys on it
// (INTERP_UNIT_AHEAD_FAR: too far to key on).
[[gnu::always_inline]] inline uint32_t lean_unit_ahead(uint64_t ready, uint64_t cnt) {
    if (ready <= cnt) return 0;
    return ready - cnt < INTERP_UNIT_AHEAD_FAR ? uint32_t(ready - cnt) : INTERP_UNIT_AHEAD_FAR;
}

// psx_mult_latency_s and _u, inline.
inline uint32_t lean_mult_latency(const InterpOp& op, uint32_t a) {
    const uint32_t m = op.unit == INTERP_UNIT_MULT ? a ^ uint32_t(int32_t(a) >> 31) : a;
    return PSX_MULT_TAB24[__builtin_clz(m | 0x400u)];
}
// A multiply's latency as a memo recorded it for its step.
inline uint32_t lean_memo_latency(const InterpOp& op, uint64_t lat14, uint64_t lat10) {
    const uint64_t at = uint64_t(1) << op.step;
    return (lat14 & at) ? 14u : (lat10 & at) ? 10u : 7u;
}

// Where an LWC2 at addr reads the word psx_cyc_lwc2_read reads there
// directly (ram: in RAM, else the scratchpad); null leaves it to the settled step.
template <class LR> [[gnu::always_inline]] inline const uint8_t* lean_lwc2_at(const LR& L, uint32_t addr, bool& ram) {
    const uint32_t p = addr & 0x1FFFFFFFu;
    if ((addr & 3) || addr >= 0xC0000000u) return nullptr;
    ram = p < 0x800000u;
    if (ram) return L.byte_gates() ? nullptr : g_psx_ram_base + (p & g_psx_ram_mask);
    return (p & 0x1FFFFC00u) == 0x1F800000u && L.scratch ? memory_direct_scratchpad_ptr(p) : nullptr;
}
// Where an SWC2 at addr lands as an SW's plain store would (the store pages
// leave code pages and the store filter's words to the bus); null likewise.
template <class LR> [[gnu::always_inline]] inline uint8_t* lean_swc2_at(const LR& L, uint32_t addr) {
    return L.direct && (addr & 3) == 0 ? memory_direct_plain_target<4>(addr, L.scratch) : nullptr;
}
// psx_cyc_lwc2_read's charges, its read's base of 1 and RAM's wait of 3
// (nothing in the scratchpad), its delay credit left on no register.
template <class LR> [[gnu::always_inline]] inline void lean_lwc2_timing(LR& L, bool ram) {
    L.lc[L.cs] = 0;
    L.cs = 0;
    L.dc = ram ? 4u : 0u;
    if (ram) {
        L.cnt += L.ret == 32 ? 6u : 4u;
        L.reached();
    }
    L.dr = 32;
    L.ram_seen = ram;
}
// The word's effects after the bookkeeping, in the full step's order.
template <int T> [[gnu::always_inline]] inline void lean_lwc2_effect(CPUState* cpu, const InterpOp& op, uint32_t addr,
                                                                     const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    gte_write_data(cpu, op.rt, v);
    if constexpr (T != 0) psx_pgxp_cop2(cpu->gpr, op.word, v, addr);
}
template <int T>
[[gnu::always_inline]] inline void lean_swc2_effect(CPUState* cpu, const InterpOp& op, uint32_t addr, uint8_t* at) {
    g_debug_last_store_pc = op.pc;
    const uint32_t v = gte_read_data(cpu, op.rt);
    ++g_guest_store_count;
    memory_direct_put(at, v, 4);
    // gte_precision_store_word's own test first: most stores are of no screen point.
    if (op.rt - 12u < 4u) gte_precision_store_word(addr, op.rt);
    if constexpr (T != 0) psx_pgxp_cop2(cpu->gpr, op.word, v, addr);
}
// An SWC2 whose charge served the devices, and a debug request the service
// ran took the routes again (a watch may have taken the target's away): the
// bus's store, as the full step's.
template <int T>
[[gnu::noinline, gnu::cold]] inline void lean_swc2_past_request(CPUState* cpu, const InterpOp& op, uint32_t addr) {
    g_debug_last_store_pc = op.pc;
    const uint32_t v = gte_read_data(cpu, op.rt);
    cpu->write_word(addr, v);
    gte_precision_store_word(addr, op.rt);
    if constexpr (T != 0) psx_pgxp_cop2(cpu->gpr, op.word, v, addr);
}
// The word an LWC2 or SWC2 at addr reaches (lean_lwc2_at, lean_swc2_at).
template <class LR>
[[gnu::always_inline]] inline uint8_t* lean_gte_memory_at(const LR& L, const InterpOp& op, uint32_t addr, bool& ram) {
    return op.unit == INTERP_UNIT_LWC2 ? const_cast<uint8_t*>(lean_lwc2_at(L, addr, ram)) : lean_swc2_at(L, addr);
}

// The bookkeeping of a unit step: its credit, the batch's fold where the
// full step flushes it (psx_cyc_batch_flush short of any deadline, which
// the block's bound keeps), the interlock's wait and the ready cycle it
// sets (lat: a multiply's latency). An LWC2's read follows (lean_lwc2_timing).
template <class LR> [[gnu::always_inline]] inline void lean_unit_timing(LR& L, const InterpOp& op, uint32_t lat) {
    CPUState* const cpu = L.cpu;
    L.credit(op);
    const uint8_t u = op.unit;
    if (u == INTERP_UNIT_MTHI || u == INTERP_UNIT_MTLO) return;
    // The deadline is served where the flush, or a wait, reaches it.
    const uint32_t bt = L.bt;
    L.cnt += bt;
    L.bt = L.blim = 0;
    if (bt) L.reached();
    if (u >= INTERP_UNIT_MULT && u <= INTERP_UNIT_DIVU) {
        cpu->muldiv_ready_cycle = L.cnt + (u <= INTERP_UNIT_MULTU ? lat : INTERP_MULDIV_WAIT_MAX);
        L.unit_set |= 1;
        return;
    }
    if (u == INTERP_UNIT_MFHI || u == INTERP_UNIT_MFLO) {
        const uint64_t ready = cpu->muldiv_ready_cycle;
        const uint32_t d = ready > L.cnt ? uint32_t(ready - L.cnt) : 0u;
        const int64_t ahead = int64_t(ready - L.cnt);
        L.unit_d[op.step & (INTERP_BLOCK_MAX_STEPS - 1)] = int8_t(ahead < INT8_MIN ? INT8_MIN : ahead);
        L.unit_c[op.step & (INTERP_BLOCK_MAX_STEPS - 1)] = L.lc[L.cs];
        if (d == 1) {
            cpu->muldiv_ready_cycle = ready - 1;
            L.unit_set |= 1;
        } else if (d) {
            uint8_t& c = L.lc[L.cs];
            c = c > d ? uint8_t(c - d) : 0;
            L.cnt += d;
            L.reached();
        }
        return;
    }
    const uint64_t ready = cpu->gte_ready_cycle;
    const uint32_t d = ready > L.cnt ? uint32_t(ready - L.cnt) : 0u;
    const int64_t ahead = int64_t(ready - L.cnt);
    L.unit_d[op.step & (INTERP_BLOCK_MAX_STEPS - 1)] = int8_t(ahead < INT8_MIN ? INT8_MIN : ahead);
    L.cnt += d;
    if (d) L.reached();
    if (u == INTERP_UNIT_MFC2 || u == INTERP_UNIT_CFC2) {
        L.dc = d;
        L.dr = op.rt;
    } else if (u == INTERP_UNIT_COP2) {
        cpu->gte_ready_cycle = L.cnt + psx_gte_cmd_latency(op.word & 0x1FFFFFFu);
        L.unit_set |= 2;
    }
}
// An LWC2's bookkeeping alone, out of line: few replays meet one.
template <class LR> [[gnu::noinline]] void lean_lwc2_replay(LR& L, const InterpOp& op, bool ram) {
    lean_unit_timing(L, op, 0);
    lean_lwc2_timing(L, ram);
}

// A hook wrote register r's shadow whole: nothing of it is pending any more.
template <int T, class TR> [[gnu::always_inline]] inline void lean_unit_hooked(TR& t, uint32_t r) {
    if constexpr (T != 0) t.hooked_r(r);
}

// The tracking's HI/LO bit (LeanTrack::hilo) for LO as the kinds' multiply
// or divide wrote it in the run (psx_pgxp_muldiv_kinds).
constexpr uint8_t k_hilo_lo_kinds = 4;

// An MFHI or MFLO, with its tracking, for a links' run's own entry.
template <int T, class TR>
[[gnu::always_inline]] inline void lean_unit_move(CPUState* cpu, TR& t, const InterpOp& op) {
    uint32_t* const g = cpu->gpr;
    const uint8_t u = op.unit;
    const uint32_t r = u == INTERP_UNIT_MFHI ? cpu->hi : cpu->lo;
    g[op.rd] = r;
    g[0] = 0;
    if constexpr (T != 0) {
        // Without CPU mode, or from an empty HI/LO, the move carries nothing.
        if (op.rd == 0) return;
        // LO as the kinds' multiply or divide wrote it in this run: what
        // psx_pgxp_move_scalar makes of it, its tests known to hold.
        if constexpr (T == 2)
            if (u == INTERP_UNIT_MFLO && (t.hilo & k_hilo_lo_kinds) && g_pgxp_active) {
                const PGXPScalar& sc = Kelvane::g_gpr_s[Kelvane::k_pgxp_lo];
                const double whole = double(int32_t(r));
                if (std::memcmp(&sc.scalar, &whole, sizeof whole) == 0) return t.note_scalar(op.rd, 4u, r);
                Kelvane::g_gpr[op.rd] = Kelvane::pgxp_invalid(r);
                Kelvane::g_gpr_s[op.rd] = sc;
                return t.moved_apart(op.rd);
            }
        if (T == 1 || (t.hilo & (u == INTERP_UNIT_MFHI ? 1u : 2u)) ||
            psx_pgxp_reg_empty(u == INTERP_UNIT_MFHI ? Kelvane::k_pgxp_hi : Kelvane::k_pgxp_lo, r))
            return t.note_plain(uint64_t(1) << op.rd);
        if constexpr (T == 2) {
            const int c =
                psx_pgxp_move_scalar(u == INTERP_UNIT_MFHI ? Kelvane::k_pgxp_hi : Kelvane::k_pgxp_lo, op.rd, r);
            if (c == 4) return t.note_scalar(op.rd, 4u, r);
            if (c == 0) return t.moved_apart(op.rd);  // a fraction, a product past 32 bits
        }
        psx_pgxp_alu(g, op.word, r, r, 0);
        lean_unit_hooked<T>(t, op.rd);
    }
}
// The tracking of a multiply or divide of a and b, its HI and LO written.
template <int T, class TR>
[[gnu::always_inline]] inline void lean_unit_muldiv_kinds(CPUState* cpu, TR& t, const InterpOp& op, uint32_t a,
                                                          uint32_t b) {
    if constexpr (T != 0) {
        // Sources of kinds their values decide give LO's scalar without the
        // store, rs's kind alone telling a quiet step (psx_pgxp_muldiv_kinds);
        // a source the kinds do not know yet (a register set before the run)
        // is asked of it first, as the ALU steps ask theirs.
        if (T == 1 || !t.known(op.rs) || !t.known(op.rt)) [[unlikely]] {
            if (t.muldiv_quiet(op.rs, a)) {
                t.hilo = 3;
                return;
            }
            if constexpr (T == 2) t.learn_two(op.rs, op.rt);
        }
        if (T == 2 && t.known(op.rs) && t.known(op.rt)) {
            const uint8_t pend = psx_pgxp_muldiv_kinds(op.word, cpu->lo, a, b, t.kind[op.rs], t.kind[op.rt]);
            t.hilo = pend == 1 ? uint8_t(1 | k_hilo_lo_kinds) : pend;
            return;
        }
        t.track_out(uint64_t(1) << op.rs | uint64_t(1) << op.rt);
        psx_pgxp_muldiv(cpu->gpr, op.word, cpu->hi, cpu->lo, a, b);
        t.hilo = 0;
    }
}
// A MULT or MULTU, its tracking the tail of lean_unit_effect's.
template <int T, class TR>
[[gnu::always_inline]] inline void lean_unit_mult(CPUState* cpu, TR& t, const InterpOp& op) {
    const uint32_t a = cpu->gpr[op.rs], b = cpu->gpr[op.rt];
    const uint64_t p =
        op.unit == INTERP_UNIT_MULT ? uint64_t(int64_t(int32_t(a)) * int64_t(int32_t(b))) : uint64_t(a) * uint64_t(b);
    cpu->hi = uint32_t(p >> 32);
    cpu->lo = uint32_t(p);
    lean_unit_muldiv_kinds<T>(cpu, t, op, a, b);
}
// A DIV or DIVU, the same way.
template <int T, class TR>
[[gnu::always_inline]] inline void lean_unit_div(CPUState* cpu, TR& t, const InterpOp& op) {
    const uint32_t a = cpu->gpr[op.rs], b = cpu->gpr[op.rt];
    if (op.unit == INTERP_UNIT_DIVU) {
        cpu->lo = b ? a / b : 0xFFFFFFFFu;
        cpu->hi = b ? a % b : a;
    } else if (b == 0) {
        cpu->lo = int32_t(a) >= 0 ? 0xFFFFFFFFu : 1u;
        cpu->hi = a;
    } else if (a == 0x80000000u && b == 0xFFFFFFFFu) {
        cpu->lo = 0x80000000u;
        cpu->hi = 0;
    } else {
        cpu->lo = uint32_t(int32_t(a) / int32_t(b));
        cpu->hi = uint32_t(int32_t(a) % int32_t(b));
    }
    lean_unit_muldiv_kinds<T>(cpu, t, op, a, b);
}

// What a unit step does to the registers, HI/LO and the GTE, with its
// hooks; t holds the tracking's masks (the sources' pending shadows go out
// before a hook reads them). The hooks are called without pgxp_live(): each
// returns at once unless g_pgxp_active, which that gate only mirrors.
template <int T, class TR>
[[gnu::always_inline]] inline void lean_unit_effect(CPUState* cpu, TR& t, const InterpOp& op) {
    uint32_t* const g = cpu->gpr;
    const uint32_t w = op.word, a = g[op.rs], b = g[op.rt];
    const uint8_t u = op.unit;
    // Each transfer writes out only the shadows its hook reads.
    if constexpr (T != 0)
        if (u > INTERP_UNIT_CTC2) t.track_pre(op);
    switch (u) {
        case INTERP_UNIT_MFHI:
        case INTERP_UNIT_MFLO:
            return lean_unit_move<T>(cpu, t, op);
        case INTERP_UNIT_MTHI:
        case INTERP_UNIT_MTLO:
            (u == INTERP_UNIT_MTHI ? cpu->hi : cpu->lo) = a;
            if constexpr (T != 0) {
                t.track_out(uint64_t(1) << op.rs);
                psx_pgxp_alu(g, w, a, a, 0);
                t.hilo &= u == INTERP_UNIT_MTHI ? uint8_t(2 | k_hilo_lo_kinds) : uint8_t(1);
            }
            return;
        case INTERP_UNIT_MULT:
        case INTERP_UNIT_MULTU: {
            const uint64_t p = u == INTERP_UNIT_MULT ? uint64_t(int64_t(int32_t(a)) * int64_t(int32_t(b)))
                                                     : uint64_t(a) * uint64_t(b);
            cpu->hi = uint32_t(p >> 32);
            cpu->lo = uint32_t(p);
            break;
        }
        case INTERP_UNIT_DIV: {
            const int32_t n = int32_t(a), q = int32_t(b);
            if (q == 0) {
                cpu->lo = n >= 0 ? 0xFFFFFFFFu : 1u;
                cpu->hi = a;
            } else if (a == 0x80000000u && q == -1) {
                cpu->lo = 0x80000000u;
                cpu->hi = 0;
            } else {
                cpu->lo = uint32_t(n / q);
                cpu->hi = uint32_t(n % q);
            }
            break;
        }
        case INTERP_UNIT_DIVU:
            cpu->lo = b ? a / b : 0xFFFFFFFFu;
            cpu->hi = b ? a % b : a;
            break;
        case INTERP_UNIT_MFC2:
        case INTERP_UNIT_CFC2: {
            // gte_read_ctrl's and gte_read_data's words in line, a mirror's rule out of line.
            uint32_t v;
            if (u == INTERP_UNIT_CFC2) v = Kelvane::GTE::gte_ctrl_word(op.rd, cpu->gte[32 + op.rd]);
            else if (!Kelvane::GTE::gte_data_word(cpu->gte, op.rd, v)) v = gte_read_data(cpu, op.rd);
            g[op.rt] = v;
            g[0] = 0;
            if constexpr (T != 0) {
                if (u == INTERP_UNIT_MFC2 && op.rt != 0 && psx_pgxp_mfc2_leaves_empty(op.rd, v))
                    return t.note_plain(uint64_t(1) << op.rt);
                psx_pgxp_cop2(g, w, v, 0);
                lean_unit_hooked<T>(t, op.rt);
            }
            return;
        }
        case INTERP_UNIT_MTC2:
        case INTERP_UNIT_CTC2:
            if (u == INTERP_UNIT_MTC2) {
                gte_write_data(cpu, op.rd, b);
            } else if (op.rd != 31) {
                // gte_write_ctrl's word in line, FLAG's rule out of line.
                Kelvane::GTE::gte_nclip_state_clear();
                cpu->gte[32 + op.rd] = Kelvane::GTE::gte_ctrl_word(op.rd, b);
            } else {
                gte_write_ctrl(cpu, op.rd, b);
            }
            if constexpr (T != 0) {
                // From a register whose shadow is (or will be) the empty one, its write-out can wait.
                if (op.rt != 0 && t.is_empty(op.rt) &&
                    psx_pgxp_to_gte_empty(u == INTERP_UNIT_CTC2, op.rd, b))
                    return;
                // As from one of a kind still to be written (a vertex's halves, a scalar of its own).
                if (u == INTERP_UNIT_MTC2 && op.rt != 0 && t.unwritten(op.rt) &&
                    psx_pgxp_mtc2_kind(op.rd, b, t.kind[op.rt]))
                    return;
                t.track_out(uint64_t(1) << op.rt);
            }
            if constexpr (T == 2)
                if (u == INTERP_UNIT_CTC2 && psx_pgxp_ctc2_copy(op.rt, op.rd, b)) return;
            if constexpr (T != 0) psx_pgxp_cop2(g, w, b, 0);
            return;
        default:  // a command; its ready cycle is the bookkeeping's
            psx_hle_gte_execute(cpu, w & 0x1FFFFFFu);
            return;
    }
    lean_unit_muldiv_kinds<T>(cpu, t, op, a, b);
}

// One unit step (op.unit set) in full; false before anything changed when
// the settled step must take it. A multiply's latency is noted by step for
// the memo being recorded.
// An LWC2 or SWC2 in full, the same way; false (nothing changed) where the
// settled step must take it: another memory, or a wait past the bound.
template <int T, class LR> [[gnu::noinline]] bool lean_gte_memory_step(LR& L, const InterpOp& op) {
    const uint32_t addr = L.g[op.rs] + op.imm;
    bool ram = false;
    uint8_t* const at = lean_gte_memory_at(L, op, addr, ram);
    if (!at) return false;
    const uint64_t now = L.cnt + L.bt + (L.lc[L.cs] ? 0u : 1u);
    const uint64_t ready = L.cpu->gte_ready_cycle;
    if (ready > now && ready - now > INTERP_GTE_WAIT_MAX) return false;
    const uint32_t requests = L.routes_requests;
    lean_unit_timing(L, op, 0);
    if (op.unit == INTERP_UNIT_LWC2) {
        lean_lwc2_timing(L, ram);
        lean_lwc2_effect<T>(L.cpu, op, addr, at);
    } else if (L.routes_requests != requests) [[unlikely]] {
        lean_swc2_past_request<T>(L.cpu, op, addr);
    } else {
        lean_swc2_effect<T>(L.cpu, op, addr, at);
    }
    return true;
}

template <int T, class LR> [[gnu::noinline]] bool lean_unit_step(LR& L, const InterpOp& op) {
    CPUState* const cpu = L.cpu;
    const uint8_t u = op.unit;
    if (u >= INTERP_UNIT_LWC2) return lean_gte_memory_step<T>(L, op);
    if (u == INTERP_UNIT_MFHI || u == INTERP_UNIT_MFLO || u >= INTERP_UNIT_MFC2) {
        // The wait from the count the step's consume leaves.
        const uint64_t now = L.cnt + L.bt + (L.lc[L.cs] ? 0u : 1u);
        const uint64_t ready = u >= INTERP_UNIT_MFC2 ? cpu->gte_ready_cycle : cpu->muldiv_ready_cycle;
        if (ready > now && ready - now > (u >= INTERP_UNIT_MFC2 ? INTERP_GTE_WAIT_MAX : INTERP_MULDIV_WAIT_MAX))
            return false;
    }
    uint32_t lat = 0;
    if (u == INTERP_UNIT_MULT || u == INTERP_UNIT_MULTU) {
        lat = lean_mult_latency(op, L.g[op.rs]);
        const uint64_t at = uint64_t(1) << op.step;
        L.lat14 = lat == 14 ? L.lat14 | at : L.lat14 & ~at;
        L.lat10 = lat == 10 ? L.lat10 | at : L.lat10 & ~at;
    }
    lean_unit_timing(L, op, lat);
    lean_unit_effect<T>(cpu, L, op);
    return true;
}

// A bare run's multiply that took another latency than the memo's, or a unit
// step past one whose unit's ready cycle drifted other than the count: the
// count and the ready cycles drift from the recording's by how much later (or
// sooner) each ready cycle falls, and a reader's wait is the recorded one
// moved by that; false (nothing changed) where the drift would leave another
// credit or another delay. (A step whose unit drifted as the count did waits
// as recorded, and a multiply of the memo's latency sets umd to the count's
// drift: the bare step does those.)
template <class LR> [[gnu::always_inline]] inline void lean_unit_shift_start(LR& L) {
    if (!L.ushifted) {
        // Until this step every count was the recording's.
        L.ushifted = true;
        L.ushift = L.umd = L.ugte = 0;
        L.ugte_known = false;
    }
}
// A multiply of latency lat where the memo's took ml (in line: most drifts start at one).
template <class LR>
[[gnu::always_inline]] inline void lean_mult_shift(LR& L, const InterpOp& op, uint32_t lat, uint32_t ml) {
    lean_unit_shift_start(L);
    const uint64_t at = uint64_t(1) << op.step;
    L.umd = L.ushift + int32_t(lat) - int32_t(ml);
    // What a replay of the steps so far takes this multiply for.
    L.lat14 = lat == 14 ? L.lat14 | at : L.lat14 & ~at;
    L.lat10 = lat == 10 ? L.lat10 | at : L.lat10 & ~at;
}
template <class LR> [[gnu::noinline]] bool lean_unit_shift(LR& L, const InterpOp& op) {
    const uint8_t u = op.unit;
    lean_unit_shift_start(L);
    switch (u) {
        case INTERP_UNIT_MULT:
        case INTERP_UNIT_MULTU:
            lean_mult_shift(L, op, lean_mult_latency(op, L.g[op.rs]), lean_memo_latency(op, L.lat14, L.lat10));
            return true;
        case INTERP_UNIT_DIV:
        case INTERP_UNIT_DIVU: L.umd = L.ushift; return true;
        case INTERP_UNIT_MTHI:
        case INTERP_UNIT_MTLO: return true;
        case INTERP_UNIT_MFHI:
        case INTERP_UNIT_MFLO: {
            const int32_t dm = L.umemo->unit_d[op.step & (INTERP_BLOCK_MAX_STEPS - 1)];
            const int32_t c = L.umemo->unit_c[op.step & (INTERP_BLOCK_MAX_STEPS - 1)];
            const int32_t off = L.umd - L.ushift;
            if (dm == INT8_MIN && off > 100) return false;  // a wait long past moved near
            const int32_t da = dm + off;
            // lean_unit_timing's wait and credit from the ready cycle's lead d.
            const auto wait = [](int32_t d) { return d >= 2 ? d : 0; };
            const auto left = [c](int32_t d) { return d >= 2 ? (c > d ? c - d : 0) : c; };
            if (left(da) != left(dm)) return false;
            L.ushift += wait(da) - wait(dm);
            L.umd += int32_t(dm == 1) - int32_t(da == 1);
            return true;
        }
        default: {
            // A GTE step: a ready cycle the entry found behind the count and no
            // command has moved lies behind both counts; one a command before
            // the drift set is the recording's.
            if (!L.ugte_known) {
                bool cmd = L.umemo->gte_in != 0;
                for (const InterpOp* o = &op - op.step; o != &op; ++o) cmd = cmd || o->unit == INTERP_UNIT_COP2;
                L.ugte_known = cmd;
            }
            if (L.ugte_known && L.ugte != L.ushift) {
                const int32_t dm = L.umemo->unit_d[op.step & (INTERP_BLOCK_MAX_STEPS - 1)];
                const int32_t off = L.ugte - L.ushift;
                if (dm == INT8_MIN && off > 100) return false;
                const int32_t wm = dm > 0 ? dm : 0, da = dm + off, wa = da > 0 ? da : 0;
                // An MFC2's or CFC2's wait is its delay's credit too.
                if (wa != wm && (u == INTERP_UNIT_MFC2 || u == INTERP_UNIT_CFC2)) return false;
                L.ushift += wa - wm;
            }
            if (u == INTERP_UNIT_COP2) {
                L.ugte = L.ushift;
                L.ugte_known = true;
            }
            return true;
        }
    }
}

// A memo of a block with unit steps: its entry's ready cycles, then at its
// end the ready cycles it set and the multiplies' latencies.
template <class LR> inline bool lean_units_enter(LR& L, InterpCreditMemo& m) {
    m.md_in = uint16_t(lean_unit_ahead(L.cpu->muldiv_ready_cycle, L.cnt));
    m.gte_in = uint16_t(lean_unit_ahead(L.cpu->gte_ready_cycle, L.cnt));
    L.unit_set = 0;
    return m.md_in != INTERP_UNIT_AHEAD_FAR && m.gte_in != INTERP_UNIT_AHEAD_FAR;
}
// At `mid` the exit's ready cycles go to both points (a slot with no unit
// step moves none); `out` then records its own (Out).
template <bool Out = false, class LR> inline void lean_units_store(const LR& L, InterpCreditMemo& m, uint64_t cnt_in) {
    m.unit_set_out = L.unit_set;
    m.md_off_out = int32_t(int64_t(L.cpu->muldiv_ready_cycle - cnt_in));
    m.gte_off_out = int32_t(int64_t(L.cpu->gte_ready_cycle - cnt_in));
    if constexpr (!Out) {
        m.unit_set = m.unit_set_out;
        m.md_off = m.md_off_out;
        m.gte_off = m.gte_off_out;
    }
    m.lat14 = L.lat14;
    m.lat10 = L.lat10;
    std::memcpy(m.unit_d, L.unit_d, sizeof m.unit_d);
    std::memcpy(m.unit_c, L.unit_c, sizeof m.unit_c);
}
// m's units_key_out. A ready cycle the run moved lies its offset from the
// entry's count, one it did not as far as the entry's key says: both ahead
// of the exit's count by that less what the run and its transfer add.
inline uint32_t lean_units_key_out(const InterpCreditMemo& m) {
    const auto ahead = [&](bool set, int32_t off, uint16_t in) {
        const int64_t d = (set ? int64_t(off) : int64_t(in)) - int64_t(m.fold_out);
        return d <= 0 ? 0u : d < INTERP_UNIT_AHEAD_FAR ? uint32_t(d) : uint32_t(INTERP_UNIT_AHEAD_FAR);
    };
    return ahead(m.unit_set_out & 1, m.md_off_out, m.md_in) | ahead(m.unit_set_out & 2, m.gte_off_out, m.gte_in) << 16;
}
// Before the memo's bare run: its multiplies' latencies, no drift yet.
template <class LR> [[gnu::always_inline]] inline void lean_units_begin(LR& L, const InterpCreditMemo& m) {
    L.lat14 = m.lat14;
    L.lat10 = m.lat10;
    L.ushifted = false;
    L.umemo = &m;
}
// Whether the units' ready cycles lie as far ahead of count cnt as m's entry keys on.
template <class LR>
[[gnu::always_inline]] inline bool lean_units_match_at(const LR& L, const InterpCreditMemo& m, uint64_t cnt) {
    return lean_unit_ahead(L.cpu->muldiv_ready_cycle, cnt) == m.md_in &&
           lean_unit_ahead(L.cpu->gte_ready_cycle, cnt) == m.gte_in;
}
template <class LR> [[gnu::always_inline]] inline bool lean_units_match(const LR& L, const InterpCreditMemo& m) {
    return lean_units_match_at(L, m, L.cnt);
}
// The memo's exit (Whole: its `out`), cnt_in the count its run began at.
// A run that drifted (lean_unit_shift) moves the count and ready cycles by it.
template <bool Whole, class LR> inline void lean_units_exit(LR& L, const InterpCreditMemo& m, uint64_t cnt_in) {
    int64_t md = 0, gte = 0;
    if (L.ushifted) [[unlikely]] {
        L.ushifted = false;
        L.cnt += uint64_t(int64_t(L.ushift));
        md = L.umd;
        gte = L.ugte;
    }
    const uint8_t set = Whole ? m.unit_set_out : m.unit_set;
    if (set & 1) L.cpu->muldiv_ready_cycle = cnt_in + uint64_t(int64_t(Whole ? m.md_off_out : m.md_off) + md);
    if (set & 2) L.cpu->gte_ready_cycle = cnt_in + uint64_t(int64_t(Whole ? m.gte_off_out : m.gte_off) + gte);
}

}  // namespace interp_impl
