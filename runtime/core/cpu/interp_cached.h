// The decoded-block step: the uncached step's semantics with the decoding
// done once per block, and the block runner the run loop uses when the lean
// runner cannot take a block. Shared by the run loop and the lean runner.
#pragma once
#include <cstring>

#include "runtime/core/cpu/interp_step.h"
#include "runtime/core/memory/store_pages.h"
#include "runtime/patches/pgxp/pgxp_fast.h"

namespace interp_impl {

// ---- Decoded blocks -----------------------------------------------------------
// The same steps as exec_one<0>, with the decoding done once per block. A
// block runs only from RAM at or above 0x10000 with no load pending, so no
// load is ever delayed and the load-delay slot stays empty throughout.

// F (fast): the block entry found every word of the block marked executed,
// the instruction cache and replay off, and room below the fast cycle limit
// for what the remaining words may charge; the per-step tests are then settled.
// A settled block may still miss the instruction cache (block_mode with
// `misses`): the fetch is charged at its word, as the full step charges it.
template <int F> [[gnu::always_inline]] inline void cached_prologue(CPUState* cpu, uint32_t pc) {
    if constexpr (F) {
        if (g_psx_icache_active && g_psx_icache_tv[(pc >> 2) & 1023] != pc) [[unlikely]]
            psx_icache_fetch_miss(cpu, pc);
        return;
    }
    const uint32_t phys = pc & 0x1FFFFFFF;
    uint32_t& word = g_dirty_ram_exec_pc_bitmap[phys >> 7];
    const uint32_t bit = 1u << ((phys >> 2) & 31);
    if (!(word & bit)) [[unlikely]] {
        const uint32_t was = word;
        word |= bit;
        uint32_t& pages = g_dirty_ram_exec_page_bitmap[phys >> 17];
        const uint32_t page = 1u << ((phys >> 12) & 31);
        if (!(pages & page)) {
            pages |= page;
            memory_store_pages_refresh(phys >> 12);
        } else if (!was) {
            memory_store_lines_refresh(phys >> 7);  // the line's first code
        }
    }
    if (!g_ls_replay_active && g_psx_icache_active) {
        if (g_psx_icache_active < 0)
            psx_icache_fetch(cpu, pc);
        else if (g_psx_icache_tv[(pc >> 2) & 1023] != pc)
            psx_icache_fetch_miss(cpu, pc);
    }
}

// charge_one with the unscaled charge inlined (the contract's form of it).
template <int F> [[gnu::always_inline]] inline void cached_charge_one(void) {
    if constexpr (F == 1) {
        psx_contract::psx_count_store(psx_cycle_count + 1);
        return;
    }
    if constexpr (F == 2) {
        // psx_advance_cycles(1) with no deadline reached: the batch folds in.
        const uint32_t b = g_psx_cyc_batch;
        if (b) {
            g_psx_cyc_batch = 0;
            g_psx_cyc_batch_limit = 0;
        }
        psx_contract::psx_count_store(psx_cycle_count + b + 1);
        return;
    }
    if (g_ls_replay_active) return;
    if (g_psx_gcs_recip_q16 != 65536) {
        psx_cpu_charge(1);
        return;
    }
    const uint64_t n = psx_cycle_count + 1;
    if (!g_event_step_conservative && g_psx_cycle_fast_limit && n <= g_psx_cycle_fast_limit)
        psx_contract::psx_count_store(n);
    else
        psx_contract::psx_advance_cycles(1);
}

template <int F> [[gnu::always_inline]] inline void cached_credit(CPUState* cpu, const InterpOp& op) {
    uint8_t* lc = cpu->load_credit;
    if constexpr (F != 0) {
        // Nothing here calls out, so every field is read once up front: the
        // byte stores below would otherwise make the compiler read them again.
        const uint32_t cs = cpu->credit_slot, dr = cpu->delay_reg, dc = cpu->delay_credit;
        const uint8_t c0 = op.clr[0], c1 = op.clr[1], c2 = op.clr[2];
        const uint32_t slot = cs <= 32 ? cs : 32;
        const uint8_t have = lc[slot];
        if (have)
            lc[slot] = uint8_t(have - 1);
        else
            cached_charge_one<F>();
        if (c0) lc[c0] = 0;
        if (c1) lc[c1] = 0;
        if (c2) lc[c2] = 0;
        const uint32_t d = dr <= 32 ? dr : 32;
        lc[d] = uint8_t(dc);
        cpu->retired_slot = uint8_t(d);
        cpu->credit_slot = uint8_t(cs | (d & 31));
        cpu->delay_reg = 32;
        return;
    }
    const uint32_t slot = cpu->credit_slot <= 32 ? cpu->credit_slot : 32;
    if (lc[slot])
        --lc[slot];
    else
        cached_charge_one<F>();
    if (op.clr[0]) lc[op.clr[0]] = 0;
    if (op.clr[1]) lc[op.clr[1]] = 0;
    if (op.clr[2]) lc[op.clr[2]] = 0;
    const uint32_t d = cpu->delay_reg <= 32 ? cpu->delay_reg : 32;
    lc[d] = uint8_t(cpu->delay_credit);
    cpu->retired_slot = uint8_t(d);
    cpu->credit_slot = uint8_t(cpu->credit_slot | (d & 31));
    cpu->delay_reg = 32;
}

// ---- Direct loads and stores of the cached steps ----------------------------
// The bus routines' exact sequence for RAM and the scratchpad, with the
// credit mask known from the decoded base register and the settled mode's
// facts (unscaled, no exact stepping) folded in; anything else takes the
// routines themselves.

template <int F> [[gnu::always_inline]] inline void cached_cyc_charge(uint32_t n) {
    if constexpr (F != 0) {
        if (psx_in_device_service) {
            psx_contract::psx_count_store(psx_cycle_count + n);
            return;
        }
        if (!g_psx_cyc_local_acc && g_psx_cyc_bb_defer <= 0) {
            psx_contract::psx_contract_batch_limit_rule(n);
            return;
        }
    }
    psx_cyc_charge(n);
}

// The credit protocol of a load: consume, touch the base register, commit (a
// same-register credit goes to slot 0).
template <int F> [[gnu::always_inline]] inline void cached_load_prologue(CPUState* cpu, const InterpOp& op) {
    uint8_t* lc = cpu->load_credit;
    const uint32_t cs = cpu->credit_slot;
    if (lc[cs])
        --lc[cs];
    else
        cached_cyc_charge<F>(1);
    if (op.rs) lc[op.rs] = 0;
    const uint32_t dr = cpu->delay_reg;
    const uint32_t slot = op.rt == dr ? 0u : dr;
    lc[slot] = uint8_t(cpu->delay_credit);
    cpu->retired_slot = uint8_t(slot);
    cpu->credit_slot = uint8_t(cpu->credit_slot | (slot & 31));
    cpu->delay_reg = 32;
}

// A RAM word or halfword: the contract's direct path.
template <int F> [[gnu::always_inline]] inline void cached_ram_load_timing(CPUState* cpu, const InterpOp& op) {
    cached_load_prologue<F>(cpu, op);
    cpu->load_credit[cpu->credit_slot] = 0;
    cpu->credit_slot = 0;
    cpu->delay_credit = 5;
    cached_cyc_charge<F>(cpu->retired_slot == 32 ? 7u : 5u);
    cpu->delay_reg = op.rt;
}

// A scratchpad access: no wait, no credit.
template <int F> [[gnu::always_inline]] inline void cached_scratch_load_timing(CPUState* cpu, const InterpOp& op) {
    cached_load_prologue<F>(cpu, op);
    cpu->load_credit[cpu->credit_slot] = 0;
    cpu->credit_slot = 0;
    cpu->delay_credit = 0;
    cpu->delay_reg = op.rt;
}

// A little-endian word (size 4) or halfword from host memory.
[[gnu::always_inline]] inline uint32_t host_word_or_half(const uint8_t* at, uint32_t size) {
    if (size == 4) {
        uint32_t v;
        std::memcpy(&v, at, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

// size 4 or 2; the address is aligned.
template <int F>
[[gnu::always_inline]] inline uint32_t cached_load_wh(CPUState* cpu, const InterpOp& op, uint32_t addr, uint32_t size) {
    const uint32_t p = addr & 0x1FFFFFFFu;
    if (g_psx_load_delay == 1 && (g_ls_mode | g_ds_recording) == 0) {
        if (!(addr & 0x5F800000u)) {  // RAM outside KSEG2
            cached_ram_load_timing<F>(cpu, op);
            const uint8_t* at = g_psx_ram_base + (p & g_psx_ram_mask & ~(size - 1));
            return host_word_or_half(at, size);
        }
        if (addr < 0xC0000000u && memory_direct_scratchpad(p)) {
            cached_scratch_load_timing<F>(cpu, op);
            const uint8_t* at = memory_direct_scratchpad_ptr(p & ~(size - 1));
            return host_word_or_half(at, size);
        }
    }
    return size == 4 ? psx_contract::psx_cyc_load_word(cpu, addr, op.rt, 1u << op.rs)
                     : psx_contract::psx_cyc_load_half(cpu, addr, op.rt, 1u << op.rs);
}

template <int F> [[gnu::always_inline]] inline uint32_t cached_load_byte(CPUState* cpu, const InterpOp& op, uint32_t addr) {
    const uint32_t p = addr & 0x1FFFFFFFu;
    if (g_psx_load_delay == 1 && (g_ls_mode | g_ds_recording) == 0 && addr < 0xC0000000u) {
        if (p < 0x800000u && g_psx_poll_proof == 0 && !g_ls_replay_active && !g_ram_read_watch_active &&
            g_dma_exec_depth == 0) {
            cached_load_prologue<F>(cpu, op);
            cpu->load_credit[cpu->credit_slot] = 0;
            cpu->credit_slot = 0;
            cpu->delay_credit = 5;
            const uint32_t cost = cpu->retired_slot == 32 ? 7u : 5u;
            if constexpr (F != 0)
                psx_contract::psx_advance_cycles(cost);
            else
                psx_cpu_charge(cost);
            cpu->delay_reg = op.rt;
            return g_psx_ram_base[p & g_psx_ram_mask];
        }
        if (memory_direct_scratchpad(p)) {
            cached_scratch_load_timing<F>(cpu, op);
            return *memory_direct_scratchpad_ptr(p);
        }
    }
    return psx_cyc_load_byte(cpu, addr, op.rt, 1u << op.rs);
}

// cpu->write_* of the value cut to size.
template <uint32_t Size> [[gnu::always_inline]] inline void cached_store(CPUState* cpu, uint32_t addr, uint32_t v) {
    if constexpr (Size == 4) {
        if (cpu->write_word != psx_write_word || !memory_direct_store_paged<4>(addr, v)) cpu->write_word(addr, v);
    } else if constexpr (Size == 2) {
        if (cpu->write_half != psx_write_half || !memory_direct_store_paged<2>(addr, v & 0xFFFFu))
            cpu->write_half(addr, v & 0xFFFF);
    } else {
        if (cpu->write_byte != psx_write_byte || !memory_direct_store_paged<1>(addr, v & 0xFFu))
            cpu->write_byte(addr, v & 0xFF);
    }
}

template <int F> inline bool cached_needs_full_step(const InterpOp& op) {
    return op.kind == INTERP_OP_GENERIC || op.kind == INTERP_OP_TERM;
}

// ---- PGXP tracking in the cached steps --------------------------------------
// T 0: no tracking; 1: PGXP; 2: PGXP with CPU mode. Loads, stores, the ALU
// kinds that move or carry a tracked value (INTERP_PG_*) and full steps call
// the hooks as the full step does; any other ALU step runs as in the plain
// path and only notes its destination in `pend`, whose shadows become the
// empty ones the ALU hook would have written, before anything can read them.
template <int T> [[gnu::always_inline]] inline void track_flush(const uint32_t* g, uint64_t& pend) {
    if constexpr (T != 0) {
        if (pend) [[unlikely]] {
            psx_pgxp_regs_untracked(g, pend);
            pend = 0;
        }
    }
}


// The hook operands of an ALU kind (a, b: its rs and rt values).
[[gnu::always_inline]] inline void alu_hook_operands(const InterpOp& op, uint32_t a, uint32_t b, uint32_t& x,
                                                     uint32_t& y) {
    switch (op.kind) {
        case INTERP_OP_SLL:
        case INTERP_OP_SRL:
        case INTERP_OP_SRA: x = b, y = op.sa; return;
        case INTERP_OP_SLLV:
        case INTERP_OP_SRLV:
        case INTERP_OP_SRAV: x = b, y = a; return;
        case INTERP_OP_LUI: x = 0, y = 0; return;
        case INTERP_OP_ALU_SITE:  // as the step's own kind
            if (op.ws_mode == INTERP_OP_LUI) x = 0, y = 0;
            else if (op.ws_mode >= INTERP_OP_ADDIU) x = a, y = op.imm;
            else x = a, y = b;
            return;
        default:
            if (op.kind >= INTERP_OP_ADDIU) x = a, y = op.imm;
            else x = a, y = b;
            return;
    }
}

// CPU mode's arithmetic carries something only from a source register that
// has a precise shadow or scalar (a pending one has neither), and a shift only
// by 16 gives a shadow of its own (another only a scalar): otherwise the
// step's shadow is the empty one. a, b: the rs and rt values the step read.
// Look false: from pend alone, without the shadows. K: the op's kind where
// the caller knows it (0: read from the op).
template <bool Look = true, uint8_t K = 0>
[[gnu::always_inline]] inline bool cpu_arith_plain(const InterpOp& op, uint32_t a, uint32_t b, uint64_t pend) {
    const auto quiet = [pend](uint32_t r, uint32_t v) {
        return ((pend >> r) & 1) || r == 0 || (Look && !psx_pgxp_reg_carries_inline(r, v));
    };
    // Any shift but one by 16 leaves the empty shadow: only a scalar can follow.
    const auto shift_quiet = [pend](uint32_t r, uint32_t v) {
        return ((pend >> r) & 1) || r == 0 || (Look && psx_pgxp_shift_quiet(r, v));
    };
    switch (K ? K : op.kind) {
        case INTERP_OP_ADDU:
        case INTERP_OP_SUBU: return quiet(op.rs, a) && quiet(op.rt, b);
        case INTERP_OP_ADDIU:
        case INTERP_OP_ADDIU_BIAS: return quiet(op.rs, a);
        case INTERP_OP_SLL:
        case INTERP_OP_SRL:
        case INTERP_OP_SRA: return op.sa != 16 && shift_quiet(op.rt, b);
        default: return (a & 31) != 16 && shift_quiet(op.rt, b);  // the variable shifts
    }
}

// Only the shadows a hook reads need to be out before it: a store reads its
// rt's, an ALU step its rs's and rt's (a load none), and a hook's own
// destination it writes whole, so that one is no longer pending after it.
// A register stays pending only while nothing but plain steps writes it.
template <int T> [[gnu::always_inline]] inline void track_flush_regs(const uint32_t* g, uint64_t& pend, uint64_t regs) {
    if constexpr (T != 0) {
        if (pend & regs) [[unlikely]] {
            psx_pgxp_regs_untracked(g, pend & regs);
            pend &= ~regs;
        }
    }
}
[[gnu::always_inline]] inline uint64_t track_sources(const InterpOp& op) {
    return uint64_t(1) << op.rs | uint64_t(1) << op.rt;
}
// A load's hook: it writes rt's shadow whole.
template <int T>
[[gnu::always_inline]] inline void track_loaded(const uint32_t* g, const InterpOp& op, uint32_t addr, uint32_t v,
                                                uint64_t& pend) {
    if constexpr (T != 0) {
        psx_pgxp_load(g, op.word, addr, v);
        pend &= ~(uint64_t(1) << op.rt);
    }
}

// After an ALU step wrote v: note its destination, or write the pending
// shadows and run the hook (with the operands the full step passes). The
// pending shadows may go out after the step: one it overwrote is written
// again by the hook, which finds nothing precise in it either way.
template <int T>
[[gnu::always_inline]] inline void track_alu_step(const uint32_t* g, const InterpOp& op, uint32_t v, uint32_t a,
                                                  uint32_t b, uint64_t& pend) {
    if constexpr (T != 0) {
        if (op.pg == INTERP_PG_NONE) return;
        if (op.pg == INTERP_PG_PLAIN ||
            (op.pg == INTERP_PG_ARITH && (T == 1 || cpu_arith_plain(op, a, b, pend)))) {
            pend |= uint64_t(1) << op.pdst;
            return;
        }
        track_flush_regs<T>(g, pend, track_sources(op));
        uint32_t x, y;
        alu_hook_operands(op, a, b, x, y);
        psx_pgxp_alu(g, op.word, v, x, y);
        pend &= ~(uint64_t(1) << op.pdst);
    }
}

// True when the step runs a hook before which pending shadows must be out
// (CPU mode's arithmetic decides after it ran, see track_alu_step).
template <int T> [[gnu::always_inline]] inline bool track_hooked(const InterpOp& op) {
    if constexpr (T == 0) return false;
    if (op.kind < INTERP_OP_SLL || op.kind > INTERP_OP_LUI) return true;
    return op.pg == INTERP_PG_TRACK;
}
// Before a simple step: the pending shadows its hook reads.
template <int T>
[[gnu::always_inline]] inline void track_before(const uint32_t* g, const InterpOp& op, uint64_t& pend) {
    if constexpr (T != 0) {
        if (op.kind >= INTERP_OP_LB && op.kind <= INTERP_OP_LW) return;
        if (op.kind >= INTERP_OP_SB && op.kind <= INTERP_OP_SW)
            return track_flush_regs<T>(g, pend, uint64_t(1) << op.rt);
        if (track_hooked<T>(op)) track_flush_regs<T>(g, pend, track_sources(op));
    }
}

// The result of a decoded ALU kind (SLL .. LUI); register kinds write rd,
// immediate kinds rt.
[[gnu::always_inline]] inline uint32_t alu_value(const InterpOp& op, const uint32_t* g, uint32_t a, uint32_t b) {
    switch (op.kind) {
        case INTERP_OP_SLL: return b << op.sa;
        case INTERP_OP_SRL: return b >> op.sa;
        case INTERP_OP_SRA: return uint32_t(int32_t(b) >> op.sa);
        case INTERP_OP_SLLV: return b << (a & 31);
        case INTERP_OP_SRLV: return b >> (a & 31);
        case INTERP_OP_SRAV: return uint32_t(int32_t(b) >> (a & 31));
        case INTERP_OP_ADDU: return a + b;
        case INTERP_OP_SUBU: return a - b;
        case INTERP_OP_AND: return a & b;
        case INTERP_OP_OR: return a | b;
        case INTERP_OP_XOR: return a ^ b;
        case INTERP_OP_NOR: return ~(a | b);
        case INTERP_OP_SLT: return uint32_t(int32_t(a) < int32_t(b));
        case INTERP_OP_SLTU: return uint32_t(a < b);
        case INTERP_OP_ADDIU: return a + op.imm;
        case INTERP_OP_SLTI: return uint32_t(int32_t(a) < int32_t(op.imm));
        case INTERP_OP_SLTIU: return uint32_t(a < op.imm);
        case INTERP_OP_ANDI: return a & op.imm;
        case INTERP_OP_ORI: return a | op.imm;
        case INTERP_OP_XORI: return a ^ op.imm;
        case INTERP_OP_ADDIU_BIAS: return a + op.imm + ws_site_bias(op);
        case INTERP_OP_SLTI_SITE: return ws_compare_site(op, a);
        case INTERP_OP_ALU_SITE: return interp_ws_alu_site(op, g, a, b);
        default: return op.imm;  // LUI
    }
}

// A full step: the site's lookups at a site, the PGXP hooks while tracking.
template <int T>
[[gnu::always_inline]] inline int cached_full_step(CPUState* cpu, const InterpOp& op, uint32_t pc, uint32_t* next,
                                                   uint64_t& pend) {
    track_flush<T>(cpu->gpr, pend);
    if (op.flags & INTERP_OPF_SITE) return exec_one<k_hooks_all>(cpu, pc, op.word, next);
    if constexpr (T != 0) return exec_one<k_hook_pgxp>(cpu, pc, op.word, next);
    return exec_one<0>(cpu, pc, op.word, next);
}

// A simple kind (below the transfers); 1 when it raised an address error.
template <int F, int T>
[[gnu::always_inline]] inline int cached_simple(CPUState* cpu, const InterpOp& op, uint32_t pc, uint64_t& pend) {
    cached_prologue<F>(cpu, pc);
    uint32_t* g = cpu->gpr;
    const uint8_t k = op.kind;
    track_before<T>(g, op, pend);
    if (k < INTERP_OP_LB || k > INTERP_OP_LW) cached_credit<F>(cpu, op);
    const uint32_t a = g[op.rs], b = g[op.rt];
    if (k >= INTERP_OP_SLL && k <= INTERP_OP_LUI) {
        if constexpr (T != 0)
            if (k == INTERP_OP_ALU_SITE) [[unlikely]] {
                // A backdrop value runs no hook: its destination keeps its shadow.
                uint32_t v;
                if (interp_ws_alu_site_settled(op, g, a, b, &v) == INTERP_WS_STEP_UNHOOKED) {
                    track_flush_regs<T>(g, pend, uint64_t(1) << op.pdst);
                    set_reg(cpu, op.pdst, v);
                    return 0;
                }
                set_reg(cpu, op.pdst, v);
                track_alu_step<T>(g, op, v, a, b, pend);
                return 0;
            }
        const uint32_t v = alu_value(op, g, a, b);
        set_reg(cpu, op.pdst, v);
        track_alu_step<T>(g, op, v, a, b, pend);
        return 0;
    }
    uint32_t v;
    switch (k) {
        case INTERP_OP_LB:
        case INTERP_OP_LBU: {
            const uint32_t addr = a + op.imm;
            v = cached_load_byte<F>(cpu, op, addr) & 0xFF;
            if (k == INTERP_OP_LB) v = uint32_t(int32_t(int8_t(v)));
            set_reg(cpu, op.rt, v);
            track_loaded<T>(g, op, addr, v, pend);
            return 0;
        }
        case INTERP_OP_LH:
        case INTERP_OP_LHU: {
            const uint32_t addr = a + op.imm;
            if (addr & 1) return raise_address_error(cpu, pc, addr, 4);
            v = cached_load_wh<F>(cpu, op, addr, 2) & 0xFFFF;
            if (k == INTERP_OP_LH) v = uint32_t(int32_t(int16_t(v)));
            if (op.flags & INTERP_OPF_WSITE) [[unlikely]]
                v = interp_ws_site_load(op, v);
            set_reg(cpu, op.rt, v);
            track_loaded<T>(g, op, addr, v, pend);
            return 0;
        }
        case INTERP_OP_LW: {
            const uint32_t addr = a + op.imm;
            if (addr & 3) return raise_address_error(cpu, pc, addr, 4);
            v = cached_load_wh<F>(cpu, op, addr, 4);
            if (op.flags & INTERP_OPF_WSITE) [[unlikely]]
                v = interp_ws_site_load(op, v);
            set_reg(cpu, op.rt, v);
            track_loaded<T>(g, op, addr, v, pend);
            return 0;
        }
        case INTERP_OP_SB: {
            const uint32_t addr = a + op.imm;
            g_debug_last_store_pc = pc;
            cached_store<1>(cpu, addr, b);
            if constexpr (T != 0) psx_pgxp_store(g, op.word, addr, b);
            return 0;
        }
        case INTERP_OP_SH: {
            const uint32_t addr = a + op.imm;
            if (addr & 1) return raise_address_error(cpu, pc, addr, 5);
            g_debug_last_store_pc = pc;
            // A backdrop x site stores, and tracks, the x it gives.
            v = op.flags & INTERP_OPF_WSITE ? interp_ws_site_store(op, b) : b;
            cached_store<2>(cpu, addr, v);
            if constexpr (T != 0) psx_pgxp_store(g, op.word, addr, v);
            return 0;
        }
        case INTERP_OP_SW: {
            const uint32_t addr = a + op.imm;
            if (addr & 3) return raise_address_error(cpu, pc, addr, 5);
            g_debug_last_store_pc = pc;
            cached_store<4>(cpu, addr, b);
            if constexpr (T != 0) psx_pgxp_store(g, op.word, addr, b);
            return 0;
        }
        default: return 0;
    }
}

// The delay slot of a cached transfer, as run_delay_slot runs it.
template <int F, int T> inline void cached_slot(CPUState* cpu, const InterpOp& op, uint32_t pc, uint64_t& pend) {
    delay_slot_begin(pc);
    if (cached_needs_full_step<F>(op)) {
        uint32_t dnext;
        cached_full_step<T>(cpu, op, pc, &dnext, pend);
    } else {
        cached_simple<F, T>(cpu, op, pc, pend);
    }
    ++g_dirty_ram_insns_run;
}

template <int F, int T>
inline int cached_branch(CPUState* cpu, const InterpOp* ops, uint32_t pc, bool taken, uint64_t& pend) {
    g_interp.exception_raised = 0;
    cached_slot<F, T>(cpu, ops[1], pc + 4, pend);
    if (delay_slot_faulted(cpu, pc)) return 1;
    cpu->pc = taken ? ops[0].imm : pc + 8;
    return 1;
}

// A conditional branch's own decision (BEQ to BGEZ).
inline bool cached_taken(const InterpOp& op, uint32_t a, uint32_t b) {
    switch (op.kind) {
        case INTERP_OP_BEQ: return a == b;
        case INTERP_OP_BNE: return a != b;
        case INTERP_OP_BLEZ: return int32_t(a) <= 0;
        case INTERP_OP_BGTZ: return int32_t(a) > 0;
        case INTERP_OP_BLTZ: return int32_t(a) < 0;
        default: return int32_t(a) >= 0;
    }
}

// One step of a block: 0 = continue at *next, 1 = left through cpu->pc.
template <int F, int T>
[[gnu::always_inline]] inline int cached_step(CPUState* cpu, const InterpOp* ops, uint32_t pc, uint32_t* next,
                                              uint64_t& pend) {
    const InterpOp& op = ops[0];
    if (cached_needs_full_step<F>(op)) return cached_full_step<T>(cpu, op, pc, next, pend);
    *next = pc + 4;
    if (op.kind < INTERP_OP_BEQ) return cached_simple<F, T>(cpu, op, pc, pend);
    cached_prologue<F>(cpu, pc);
    cached_credit<F>(cpu, op);
    const uint32_t* g = cpu->gpr;
    const uint32_t a = g[op.rs];
    if (op.flags & INTERP_OPF_WSITE) [[unlikely]]
        return cached_branch<F, T>(cpu, ops, pc, interp_ws_site_branch(op, a, cached_taken(op, a, g[op.rt])), pend);
    switch (op.kind) {
        case INTERP_OP_BEQ: return cached_branch<F, T>(cpu, ops, pc, a == g[op.rt], pend);
        case INTERP_OP_BNE: return cached_branch<F, T>(cpu, ops, pc, a != g[op.rt], pend);
        case INTERP_OP_BLEZ: return cached_branch<F, T>(cpu, ops, pc, int32_t(a) <= 0, pend);
        case INTERP_OP_BGTZ: return cached_branch<F, T>(cpu, ops, pc, int32_t(a) > 0, pend);
        case INTERP_OP_BLTZ: return cached_branch<F, T>(cpu, ops, pc, int32_t(a) < 0, pend);
        case INTERP_OP_BGEZ: return cached_branch<F, T>(cpu, ops, pc, int32_t(a) >= 0, pend);
        case INTERP_OP_BLTZAL:
            set_reg(cpu, 31, pc + 8);
            if constexpr (T != 0) pend |= uint64_t(1) << 31;  // a return address's shadow is empty
            return cached_branch<F, T>(cpu, ops, pc, int32_t(a) < 0, pend);
        case INTERP_OP_BGEZAL:
            set_reg(cpu, 31, pc + 8);
            if constexpr (T != 0) pend |= uint64_t(1) << 31;
            return cached_branch<F, T>(cpu, ops, pc, int32_t(a) >= 0, pend);
        case INTERP_OP_J: return cached_branch<F, T>(cpu, ops, pc, true, pend);
        case INTERP_OP_JR:
            if (a & 3) return raise_address_error(cpu, pc, a, 4);
            g_interp.exception_raised = 0;
            cached_slot<F, T>(cpu, ops[1], pc + 4, pend);
            if (delay_slot_faulted(cpu, pc)) return 1;
            cpu->pc = a;
            return 1;
        default: return 0;
    }
}

// Runs the steps of b. Every step but the last gets the run loop's sequential
// handling here: the page rule, stop and guard hold for them by the entry
// conditions. Returns false with *resume when the loop should continue there
// from its top; true when the step just run (r, w, next) still needs the
// loop's post-step handling.
// The step the rest of b, from word `from` on, may run with: 1 when what it
// may charge (b->cyc_max) stays under the fast cycle limit, 2 when it folds
// into the batch and reaches no device deadline (with `serve`, none but one
// deadline_served_quietly allows), 0 (the full tests on every
// step) otherwise or unless every word is marked executed and hits the
// instruction cache. Only a full step, a store or a device-register access
// (which ends the block) can change what this reads.
// `marks` 0 skips the executed-word and cache-tag tests.
// The gates of block_mode that read neither the count nor the block.
inline bool block_mode_gates(void) {
    if (g_ls_replay_active || g_psx_gcs_recip_q16 != 65536 || g_event_step_conservative)
        return false;
    // A byte load's poll proof charge is not in the bound.
    return !(g_psx_poll_proof != 0 && (g_psx_poll_proof > 0 || psx_poll_proof_cycles() != 0));
}

// A device deadline reached by the count `end` at the latest that the lean
// runner serves at the charge reaching it, as the settled charge would: no
// device event falls up to `end` and no sampler reads the state there, so
// the service only advances the devices and measures the next deadline.
inline bool deadline_served_quietly(uint64_t end) {
    return psx_devices_quiet_at(end) && !(psx_cycle_sample_period && psx_cycle_sample_hook);
}

// block_mode's count tests, for a block whose marks and gates already passed;
// `extra`: cycles the rest may charge beyond its steps' (instruction-cache misses).
// `serve`: for the lean runner, whose charges serve a quiet deadline in place.
inline int block_mode_cycles(const InterpBlock* b, uint32_t from, uint64_t count = psx_cycle_count,
                             uint32_t batch = g_psx_cyc_batch, uint32_t extra = 0, bool serve = false) {
    const uint32_t rest = b->cyc_max[from] + extra;
    const uint64_t lim = g_psx_cycle_fast_limit;
    const uint64_t dl = psx_next_service_cycle;
    // No device deadline falls inside what the rest may charge.
    bool clear = batch < 0x80000000u && (psx_in_device_service || (dl && count + batch + rest < dl));
    if (serve && !clear && dl && batch < 0x80000000u) clear = deadline_served_quietly(count + batch + rest);
    int mode;
    if (lim && count + rest <= lim) {
        // A load's charge goes through the batch; a service there would move the limit.
        if (rest != b->words - from && !clear) return 0;
        mode = 1;
    } else if (lim && count < lim) {
        return 0;
    } else {
        if (!clear) return 0;
        mode = 2;
    }
    return mode;
}

// The cycles the fetches of b's words from `from` on charge for missing the
// instruction cache, as the tags stand (a refill at one word serves the
// line's later words); 0 when every word hits.
inline uint32_t block_miss_cycles(const InterpBlock* b, uint32_t from) {
    uint32_t cost;
    psx_icache_span_misses(b->pc + 4 * from, b->words - from, &cost);
    return cost;
}

// Whether the n lines of tags from t on (1 to INTERP_TAG_SEEN_LINES) are
// those `kept` holds; and the copy of n kept lines to t. Unrolled by n: a
// block's lines are few and asked at each transfer into it.
static_assert(INTERP_TAG_SEEN_LINES == 7);
#define INTERP_TAG_LINES_CASES(X)  \
    case 7: X(6); [[fallthrough]]; \
    case 6: X(5); [[fallthrough]]; \
    case 5: X(4); [[fallthrough]]; \
    case 4: X(3); [[fallthrough]]; \
    case 3: X(2); [[fallthrough]]; \
    case 2: X(1); [[fallthrough]]; \
    case 1: X(0); break;           \
    default: break;
[[gnu::always_inline]] inline bool tag_lines_same(const uint32_t* t, const uint32_t (*kept)[4], uint32_t n) {
    __m128i same = _mm_set1_epi32(-1);
#define INTERP_TAG_LINE_SAME(i)                                                                                \
    same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 4 * (i))), \
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept[i]))))
    switch (n) { INTERP_TAG_LINES_CASES(INTERP_TAG_LINE_SAME) }
#undef INTERP_TAG_LINE_SAME
    return _mm_movemask_epi8(same) == 0xFFFF;
}
[[gnu::always_inline]] inline void tag_lines_put(uint32_t* t, const uint32_t (*kept)[4], uint32_t n) {
#define INTERP_TAG_LINE_PUT(i)                                \
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 4 * (i)), \
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept[i])))
    switch (n) { INTERP_TAG_LINES_CASES(INTERP_TAG_LINE_PUT) }
#undef INTERP_TAG_LINE_PUT
}

// Where the lines b covers hold the tags they held when its misses were last
// asked in full (the generation moved by refills that left them so, as
// blocks whose lines evict each other's leave them at each pass), the same
// misses: a fetch's hit is a matter of its own line's tags alone.
// Unrolled: on a run of linked memos' transfers (links_miss_pass), which
// ask at each; elsewhere a loop, which leaves block_mode small enough to
// go in line where it is asked.
template <bool Unrolled = false>
inline bool block_tags_seen(const InterpBlock* b) {
    const uint32_t n = b->tag_lines;
    if (n == 0) return false;
    const uint32_t* const t = &g_psx_icache_tv[(b->pc >> 2) & 1020u];
    if constexpr (Unrolled) return tag_lines_same(t, b->tag_seen, n);
    __m128i same = _mm_set1_epi32(-1);
    for (uint32_t i = 0; i < n; ++i)
        same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 4 * i)),
                                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(b->tag_seen[i]))));
    return _mm_movemask_epi8(same) == 0xFFFF;
}
// A block that keeps no tags: on more lines than fit, or wrapping round the tags.
constexpr uint8_t k_tags_none = 0xFF;
// The tags block_tags_seen asks again, for a block whose lines run on in the tags (no wrap) and fit.
inline void block_tags_keep(InterpBlock* b) {
    const uint32_t first = b->pc >> 4, last = (b->pc + 4u * (b->words - 1u)) >> 4, n = last - first + 1u;
    b->tag_lines = k_tags_none;
    if (last < first || n > INTERP_TAG_SEEN_LINES || (first & 255u) + n > 256u) return;
    std::memcpy(b->tag_seen, &g_psx_icache_tv[(first & 255u) * 4u], 16u * n);
    b->tag_lines = uint8_t(n);
    b->tag_after_ok = 0;
}

// Trades made (block_tags_trade): what a block keeps stands while none is.
inline uint32_t g_interp_tags_trades = 0;
[[gnu::always_inline]] inline void swap_16(void* p, void* q) {
    const __m128i x = _mm_loadu_si128(static_cast<const __m128i*>(p));
    _mm_storeu_si128(static_cast<__m128i*>(p), _mm_loadu_si128(static_cast<const __m128i*>(q)));
    _mm_storeu_si128(static_cast<__m128i*>(q), x);
}
// The tags, misses and refills b keeps and those it kept aside trade
// places; the counts of lines too, the same wherever a trade is made.
inline void block_tags_trade(InterpBlock* b) {
    InterpTagsAside& a = b->tags_aside;
    ++g_interp_tags_trades;
    const uint32_t n = b->tag_lines;
    char* const p = reinterpret_cast<char*>(&b->miss_words);
    char* const q = reinterpret_cast<char*>(&a);
    static_assert(__builtin_offsetof(InterpTagsAside, seen) == 24);
    swap_16(p, q);
    uint64_t w;
    std::memcpy(&w, p + 16, 8);
    std::memcpy(p + 16, q + 16, 8);
    std::memcpy(q + 16, &w, 8);
#define INTERP_TAG_LINE_TRADE(i)        \
    swap_16(b->tag_seen[i], a.seen[i]); \
    swap_16(b->tag_after[i], a.after[i])
    switch (n) { INTERP_TAG_LINES_CASES(INTERP_TAG_LINE_TRADE) }
#undef INTERP_TAG_LINE_TRADE
}
#undef INTERP_TAG_LINES_CASES
// Where the lines hold the tags kept aside, the misses kept with them; else
// those b keeps go aside and the tags are asked.
[[gnu::always_inline]] inline void block_miss_words_ask_in(InterpBlock* b) {
    InterpTagsAside& a = b->tags_aside;
    if (const uint32_t n = b->tag_lines; n != 0 && n != k_tags_none) {
        if (a.lines == n) {
            if (tag_lines_same(&g_psx_icache_tv[(b->pc >> 2) & 1020u], a.seen, n)) {
                block_tags_trade(b);
                ++g_interp_block_stats.tags_aside;
                return;
            }
        }
        block_tags_trade(b);
        a.lines = uint8_t(n);
    }
    b->miss_words = psx_icache_span_misses(b->pc, b->words, &b->miss_cycles);
    block_tags_keep(b);
}
[[gnu::noinline]] inline void block_miss_words_ask(InterpBlock* b) { block_miss_words_ask_in(b); }
// The words of b whose fetches miss as the tags stand, by word (a refill
// serves the rest of its line, as block_miss_cycles counts them), and
// their cycles in *cycles; kept in the block until the tags move.
template <bool Unrolled = false> inline uint64_t block_miss_words(InterpBlock* b, uint32_t* cycles) {
    if (b->miss_gen != g_psx_icache_gen) {
        if (b->tag_lines == k_tags_none)
            b->miss_words = psx_icache_span_misses(b->pc, b->words, &b->miss_cycles);
        else if (block_tags_seen<Unrolled>(b))
            ++g_interp_block_stats.tags_seen;
        else
            block_miss_words_ask(b);
        b->miss_gen = g_psx_icache_gen;
    }
    *cycles = b->miss_cycles;
    return b->miss_words;
}

// By instruction-cache line: the blocks covering it that the lean epoch
// `epoch` took with every word hitting (more than fit: `over`). A refill
// that evicts a valid word of a line leaves every other block the epoch
// took hitting.
struct InterpLineTaken {
    uint32_t epoch;
    uint8_t n, over;
    // As many as a line's words can start: branchy code of short blocks
    // fills a line, and an `over` ends the epoch at the line's next loss.
    InterpBlock* blk[4];
};
inline InterpLineTaken g_interp_line_taken[256];
// Bit i: g_interp_line_taken[i] is of epoch g_interp_lines_taken_epoch,
// the bits standing for none in any other (so a new epoch clears nothing);
// 8 bytes over, so that the 64 bits from any line's byte read at once.
inline uint8_t g_interp_lines_taken_bits[32 + 8];
inline uint32_t g_interp_lines_taken_epoch = 0;
inline void lines_taken_mark(uint32_t i, uint32_t e) {
    if (g_interp_lines_taken_epoch != e) {
        std::memset(g_interp_lines_taken_bits, 0, sizeof g_interp_lines_taken_bits);
        g_interp_lines_taken_epoch = e;
    }
    g_interp_lines_taken_bits[i >> 3] |= uint8_t(1u << (i & 7u));
}
inline void lines_taken_unmark(uint32_t i) { g_interp_lines_taken_bits[i >> 3] &= uint8_t(~(1u << (i & 7u))); }
// The bits from line i on (at least 57 of them) in epoch e.
inline uint64_t lines_taken_from(uint32_t i, uint32_t e) {
    if (g_interp_lines_taken_epoch != e) return 0;
    uint64_t w;
    std::memcpy(&w, &g_interp_lines_taken_bits[i >> 3], sizeof w);
    return w >> (i & 7u);
}

// count and batch: as block_mode_cycles' (a lean chain's locals). Words
// that would miss the instruction cache refuse the block unless `misses` is
// given: it then gets their cycles, which the count tests take in, and the
// settled steps charge each miss at its word.
inline int block_mode(InterpBlock* b, uint32_t from, bool marks, uint64_t count = psx_cycle_count,
                      uint32_t batch = g_psx_cyc_batch, uint32_t* misses = nullptr, bool serve = false) {
    if (!block_mode_gates()) return 0;
    uint32_t extra = 0;
    if (marks && g_psx_icache_active && b->tags_gen != g_psx_icache_gen) {
        if (misses) {
            if (from == 0) block_miss_words(b, &extra);
            else extra = block_miss_cycles(b, from);
        } else {
            for (uint32_t k = from, a = b->pc + 4 * from; k < b->words; ++k, a += 4)
                if (g_psx_icache_tv[(a >> 2) & 1023] != a) return 0;
        }
        if (!extra && from == 0) b->tags_gen = g_psx_icache_gen;
    }
    if (misses) *misses = extra;
    const int mode = block_mode_cycles(b, from, count, batch, extra, serve);
    if (!mode || !marks) return mode;
    if ((g_dirty_ram_exec_pc_bitmap[b->exec_at[0]] & b->exec_mask[0]) != b->exec_mask[0] ||
        (g_dirty_ram_exec_pc_bitmap[b->exec_at[1]] & b->exec_mask[1]) != b->exec_mask[1])
        return 0;
    return mode;
}

// Runs the register-only steps from ops[i] on, short of `last`, with the
// fast step F; returns the index of the first step of another kind. None of
// them calls out or can fault, so the loop's per-step handling is settled.
// While tracking (T) it stops at a step that runs the PGXP hook.
template <int F, int T>
[[gnu::noinline]] uint32_t run_alu_span(CPUState* cpu, const InterpOp* ops, uint32_t i, uint32_t last, uint64_t& pend) {
    uint32_t* g = cpu->gpr;
    uint8_t* lc = cpu->load_credit;
    const uint32_t first = i;
    // The credit protocol with its state in locals; the charges are summed
    // and made at the end, as nothing here reads the count.
    uint32_t cs = cpu->credit_slot, dr = cpu->delay_reg, retired = cpu->retired_slot, charged = 0;
    const uint8_t dc = uint8_t(cpu->delay_credit);
    for (; i < last; ++i) {
        const InterpOp& op = ops[i];
        const uint8_t k = op.kind;
        if (k < INTERP_OP_SLL || k > INTERP_OP_LUI) break;
        if constexpr (T != 0) {
            if (track_hooked<T>(op) || (T == 2 && op.pg == INTERP_PG_ARITH)) break;
            if (op.pg != INTERP_PG_NONE) pend |= uint64_t(1) << op.pdst;
        }
        const uint32_t slot = cs <= 32 ? cs : 32;
        if (lc[slot])
            --lc[slot];
        else
            ++charged;
        if (op.clr[0]) lc[op.clr[0]] = 0;
        if (op.clr[1]) lc[op.clr[1]] = 0;
        if (op.clr[2]) lc[op.clr[2]] = 0;
        const uint32_t ds = dr <= 32 ? dr : 32;
        lc[ds] = dc;
        retired = ds;
        cs |= ds & 31;
        dr = 32;
        const uint32_t a = g[op.rs], b = g[op.rt];
        g[op.pdst] = alu_value(op, g, a, b);
        g[0] = 0;
    }
    if (i == first) return i;
    cpu->credit_slot = uint8_t(cs);
    cpu->delay_reg = uint8_t(dr);
    cpu->retired_slot = uint8_t(retired);
    if (charged) {
        if constexpr (F == 2) {
            // The first charge folds the batch in, as cached_charge_one<2> does.
            const uint32_t bt = g_psx_cyc_batch;
            if (bt) {
                g_psx_cyc_batch = 0;
                g_psx_cyc_batch_limit = 0;
            }
            psx_contract::psx_count_store(psx_cycle_count + bt + charged);
        } else {
            psx_contract::psx_count_store(psx_cycle_count + charged);
        }
    }
    g_dirty_ram_insns_run += i - first;
    return i;
}

// S: the block entered with a settled mode (block_mode nonzero); without it
// every step takes the full tests and the mode is never asked again.
// T: the PGXP tracking the block runs with (track_mode()); the shadows its
// plain ALU steps left pending are written before it returns.
template <bool S, int T>
inline bool run_block(CPUState* cpu, InterpBlock* b, int mode, uint64_t& n_io, bool& plain, int& r, uint32_t& w,
                      uint32_t& next, uint32_t& resume) {
    g_unsupported_seen = 0;
    uint64_t n = n_io;
    uint64_t pend = 0;
    const InterpOp* ops = b->ops;
    const uint32_t last = b->steps - 1u;
    uint32_t pc = b->pc;
    // Words that miss the cache end a span of register steps: their steps charge the miss.
    const bool tagged = S && g_psx_icache_active && b->tags_gen != g_psx_icache_gen;
    uint32_t misses;
    for (uint32_t i = 0;; ++i, pc += 4) {
        if (S && mode && i < last && ops[i].kind >= INTERP_OP_SLL && ops[i].kind <= INTERP_OP_LUI) {
            uint32_t end = last;
            if (tagged)
                for (uint32_t k = i, a = pc; k < last; ++k, a += 4)
                    if (g_psx_icache_tv[(a >> 2) & 1023] != a) {
                        end = k;
                        break;
                    }
            const uint32_t j = end == i      ? i
                               : mode == 2 ? run_alu_span<2, T>(cpu, ops, i, end, pend)
                                           : run_alu_span<1, T>(cpu, ops, i, end, pend);
            n += j - i;
            pc += 4 * (j - i);
            i = j;
        }
        const InterpOp& op = ops[i];
        const uint32_t mem_at = (op.flags & INTERP_OPF_MEM) ? cpu->gpr[op.rs] + op.imm : 0;
        uint32_t nx;
        const int rr = !S || mode == 0 ? cached_step<0, T>(cpu, ops + i, pc, &nx, pend)
                       : mode == 2     ? cached_step<2, T>(cpu, ops + i, pc, &nx, pend)
                                       : cached_step<1, T>(cpu, ops + i, pc, &nx, pend);
        // Only the full step reports unsupported instructions.
        if (i == last || rr || (op.kind == INTERP_OP_GENERIC && g_unsupported_seen)) {
            track_flush<T>(cpu->gpr, pend);
            r = rr;
            w = op.word;
            next = nx;
            n_io = n;
            return true;
        }
        ++g_dirty_ram_insns_run;
        ++n;
        // The bound the mode was taken with covers loads; a full step may
        // charge more, and a store may clear the block's executed marks.
        if (S && (op.kind == INTERP_OP_GENERIC || (op.flags & INTERP_OPF_STORE)))
            mode = block_mode(b, i + 1, true, psx_cycle_count, g_psx_cyc_batch, &misses);
        if (op.flags & INTERP_OPF_CALLOUT) {
            bool leave = false;
            if (op.flags & INTERP_OPF_MEM) {
                uint32_t p = mem_at & 0x1FFFFFFF;
                // A device register access may start a DMA into RAM, and a store
                // may hit the block's own words: either way the rest is fetched again.
                if (p >= 0x1F801000) {
                    leave = true;
                } else if (op.flags & INTERP_OPF_STORE) {
                    if (p < 0x800000) p &= g_psx_ram_mask;
                    leave = (p & ~3u) - b->phys < 4u * b->words;
                }
            }
            // Plain RAM and scratchpad accesses reach no hook owner's configuration.
            const uint32_t p = mem_at & 0x1FFFFFFF;
            if (op.kind == INTERP_OP_GENERIC || !(op.flags & INTERP_OPF_MEM) ||
                (p >= 0x800000 && (p & 0x1FFFFC00u) != 0x1F800000u))
                plain = plain_block();
            if (!plain || leave || track_mode() != T) {
                track_flush<T>(cpu->gpr, pend);
                resume = nx;
                n_io = n;
                return false;
            }
        }
    }
}

// ---- Lean block runner ------------------------------------------------------
// The settled steps of a whole block with the credit protocol and the cycle
// charges held in locals and written back once: the same sequence of charges
// (count, batch and batch limit) as the settled steps make one by one. The
// entry bound keeps the block clear of every device event; a deadline within
// its reach is served at the charge that reaches it. Anything the locals
// cannot take (a device register, a hooked store, an instruction for the full
// step) writes them back first and runs the settled step itself.

// The facts the lean runner's charges rest on, beyond the settled mode; cs
// and dr: the credit slot and delay register (a lean chain's locals).
inline bool lean_entry_ok(const CPUState* cpu, uint32_t cs, uint32_t dr) {
    // The switch is read once; reading it first changes nothing the guest sees.
    if (g_psx_load_delay < 0) [[unlikely]] psx_load_delay_enabled();
    return cs < 32 && dr <= 32 && !psx_in_device_service && !g_psx_cyc_local_acc &&
           g_psx_cyc_bb_defer <= 0 && g_psx_load_delay == 1 &&
           (g_ls_mode | g_ds_recording) == 0 && cpu->write_word == psx_write_word &&
           cpu->write_half == psx_write_half && cpu->write_byte == psx_write_byte;
}
inline bool lean_entry_ok(const CPUState* cpu) { return lean_entry_ok(cpu, cpu->credit_slot, cpu->delay_reg); }

// The run loop's room below the instruction guard for a cached block.
constexpr uint64_t k_block_guard_room_lean = 1000000 - INTERP_BLOCK_MAX_STEPS - 2;


// What a lean run leaves the loop to do: continue from its top at `resume`,
// the post-step handling of the step just run (r, w, next), or leave.
// (k_lean_fell: a block's last step, not a transfer, ran lean; the chain
// decides whether the run loop takes it as k_lean_post.)
enum : int {
    k_lean_resume = 0, k_lean_post = 1, k_lean_break = 2, k_lean_jumped = 3, k_lean_jumped_poll = 4, k_lean_fell = 5
};

// The run loop's fixed facts and the page state it carries between blocks.
struct LeanLoop {
    uint32_t stop;
    bool chain;  // out of any span, not in the game text, not a kernel entry
    bool dirty_flag;
    uint32_t page;
    InterpRunModes modes;
};

// Whether a chain at n may fall from a block cut short into the one at next
// as the run loop would (no interrupt check is made there).
inline bool lean_may_fall(const LeanLoop& ll, uint64_t n, uint32_t next) {
    return ll.chain && n + 2 < k_block_guard_room_lean && next != ll.stop && (next & 0x1FFFFFFF) >= 0x10000;
}

}  // namespace interp_impl
