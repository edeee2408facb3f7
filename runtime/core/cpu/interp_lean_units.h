// The lean runner's unit steps: multiplies and divides, the HI/LO moves and
// the GTE's transfers and commands, with the full step's semantics, its
// interlocks (psx_muldiv_stall, psx_gte_stall, psx_gte_read) and its hooks,
// the count and credits kept in the runner's locals. The block's bound
// (cyc_max) covers the longest interlock; a longer one, which only a
// restored record can leave, goes to the settled step.
#pragma once
#include "runtime/core/cpu/interp_cached.h"

namespace interp_impl {

// What the interlock of a unit step would wait, from the count its consume
// and the batch's fold leave (the runner's charge_one and the stall's flush).
template <class LR> [[gnu::always_inline]] inline uint64_t lean_unit_wait(const LR& L, uint64_t ready) {
    const uint64_t now = L.cnt + L.bt + (L.lc[L.cs] ? 0u : 1u);
    return ready > now ? ready - now : 0;
}

// psx_cyc_batch_flush short of any deadline (the block's bound).
template <class LR> [[gnu::always_inline]] inline void lean_unit_fold(LR& L) {
    L.cnt += L.bt;
    L.bt = L.blim = 0;
}

// A hook wrote register r's shadow whole: nothing of it is pending any more.
template <int T, class LR> [[gnu::always_inline]] inline void lean_unit_hooked(LR& L, uint32_t r) {
    if constexpr (T != 0) {
        const uint64_t d = uint64_t(1) << r;
        L.pend &= ~d;
        L.empty &= ~d;
        L.halves &= ~d;
    }
}

// One unit step (op.unit set), as exec_one's; false before anything changed
// when the settled step must take it.
template <int T, class LR> [[gnu::noinline]] bool lean_unit_step(LR& L, const InterpOp& op) {
    CPUState* const cpu = L.cpu;
    uint32_t* const g = L.g;
    const uint32_t w = op.word;
    const uint8_t u = op.unit;
    uint64_t wait = 0;
    if (u == INTERP_UNIT_MFHI || u == INTERP_UNIT_MFLO) {
        wait = lean_unit_wait(L, cpu->muldiv_ready_cycle);
        if (wait > INTERP_MULDIV_WAIT_MAX) return false;
    } else if (u >= INTERP_UNIT_MFC2) {
        wait = lean_unit_wait(L, cpu->gte_ready_cycle);
        if (wait > INTERP_GTE_WAIT_MAX) return false;
    }
    const uint32_t d = uint32_t(wait);
    // The sources' pending shadows go out before the hooks read them.
    L.track_pre(op);
    L.credit(op);
    const uint32_t a = g[op.rs], b = g[op.rt];
    switch (u) {
        case INTERP_UNIT_MFHI:
        case INTERP_UNIT_MFLO: {
            lean_unit_fold(L);
            if (d == 1) {
                cpu->muldiv_ready_cycle -= 1;
            } else if (d) {
                uint8_t& c = L.lc[L.cs];
                c = c > d ? uint8_t(c - d) : 0;
                L.cnt += d;
            }
            const uint32_t r = u == INTERP_UNIT_MFHI ? cpu->hi : cpu->lo;
            L.set(op.rd, r);
            if constexpr (T != 0) {
                pgxp_alu(g, w, r, r, 0);
                lean_unit_hooked<T>(L, op.rd);
            }
            return true;
        }
        case INTERP_UNIT_MTHI:
        case INTERP_UNIT_MTLO:
            (u == INTERP_UNIT_MTHI ? cpu->hi : cpu->lo) = a;
            if constexpr (T != 0) pgxp_alu(g, w, a, a, 0);
            return true;
        case INTERP_UNIT_MULT:
        case INTERP_UNIT_MULTU: {
            const bool sign = u == INTERP_UNIT_MULT;
            const uint64_t p = sign ? uint64_t(int64_t(int32_t(a)) * int64_t(int32_t(b))) : uint64_t(a) * uint64_t(b);
            cpu->hi = uint32_t(p >> 32);
            cpu->lo = uint32_t(p);
            lean_unit_fold(L);
            cpu->muldiv_ready_cycle = L.cnt + (sign ? psx_mult_latency_s(a) : psx_mult_latency_u(a));
            if constexpr (T != 0) pgxp_muldiv(g, w, cpu->hi, cpu->lo, a, b);
            return true;
        }
        case INTERP_UNIT_DIV:
        case INTERP_UNIT_DIVU:
            if (u == INTERP_UNIT_DIV) {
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
            } else if (b == 0) {
                cpu->lo = 0xFFFFFFFFu;
                cpu->hi = a;
            } else {
                cpu->lo = a / b;
                cpu->hi = a % b;
            }
            lean_unit_fold(L);
            cpu->muldiv_ready_cycle = L.cnt + INTERP_MULDIV_WAIT_MAX;
            if constexpr (T != 0) pgxp_muldiv(g, w, cpu->hi, cpu->lo, a, b);
            return true;
        case INTERP_UNIT_MFC2:
        case INTERP_UNIT_CFC2: {
            lean_unit_fold(L);
            L.dc = d;
            L.cnt += d;
            L.dr = op.rt;
            const uint32_t v = u == INTERP_UNIT_MFC2 ? gte_read_data(cpu, op.rd) : gte_read_ctrl(cpu, op.rd);
            L.set(op.rt, v);
            if constexpr (T != 0) {
                pgxp_cop2(g, w, v, 0);
                lean_unit_hooked<T>(L, op.rt);
            }
            return true;
        }
        case INTERP_UNIT_MTC2:
        case INTERP_UNIT_CTC2:
            lean_unit_fold(L);
            L.cnt += d;
            if (u == INTERP_UNIT_MTC2) gte_write_data(cpu, op.rd, b);
            else gte_write_ctrl(cpu, op.rd, b);
            if constexpr (T != 0) pgxp_cop2(g, w, b, 0);
            return true;
        default:  // a command: psx_gte_set after it ran
            psx_hle_gte_execute(cpu, w & 0x1FFFFFFu);
            lean_unit_fold(L);
            L.cnt += d;
            cpu->gte_ready_cycle = L.cnt + psx_gte_cmd_latency(w & 0x1FFFFFFu);
            return true;
    }
}

}  // namespace interp_impl
