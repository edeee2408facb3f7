// One R3000 instruction on CPUState: load delay, credit protocol, semantics,
// address errors, and the patch-layer hooks at the same sites compiled code uses.
#include <cstring>
#include <initializer_list>

#include "runtime/diag/hooks.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/cpu/gte.h"
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/timing/icache.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/interp_block.h"
#include "runtime/core/cpu/interp_internal.h"
#include "runtime/core/game_sites.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/irq_quick.h"
#include "runtime/core/timing/irq_internal.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/state/savestate.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/memory_direct.h"
#include "runtime/core/dispatch/precise_slice.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/include/psx_contract.h"
#include "runtime/overlay/overlay.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/site_patches.h"
#include "runtime/patches/widescreen.h"

uint32_t s_ld_pend_armed = 0;
uint32_t s_ld_pend_age = 0;
uint32_t s_ld_pend_rt = 0;
uint32_t s_ld_pend_val = 0;
uint32_t s_span_lo = 0;
uint32_t s_span_hi = 0;

uint8_t g_unsupported_seen = 0;
uint32_t g_unsupported_pc = 0;
uint32_t g_unsupported_insn = 0;
const char* g_unsupported_reason = nullptr;

uint32_t g_dirty_ram_dispatch_pc_bitmap[DIRTY_PC_BITMAP_WORDS];
uint32_t g_dirty_ram_dispatch_seg_bitmap[3][DIRTY_PC_BITMAP_WORDS];
uint32_t g_dirty_ram_exec_pc_bitmap[DIRTY_PC_BITMAP_WORDS];
uint32_t g_dirty_ram_exec_page_bitmap[64];

namespace {

enum : uint8_t { ROLE_RS = 1, ROLE_RT = 2, ROLE_RD = 4, ROLE_R31 = 8 };

struct RoleTables {
    uint8_t primary[64];
    uint8_t special[64];
};

constexpr RoleTables make_roles() {
    RoleTables t{};
    t.primary[0x01] = ROLE_RS;  // REGIMM (r31 added for the linking forms)
    t.primary[0x03] = ROLE_R31;
    t.primary[0x04] = t.primary[0x05] = ROLE_RS | ROLE_RT;
    t.primary[0x06] = t.primary[0x07] = ROLE_RS;
    for (int op = 0x08; op <= 0x0E; ++op) t.primary[op] = ROLE_RS | ROLE_RT;
    t.primary[0x0F] = ROLE_RT;
    for (int op = 0x20; op <= 0x26; ++op) t.primary[op] = ROLE_RS;
    for (int op : {0x28, 0x29, 0x2A, 0x2B, 0x2E}) t.primary[op] = ROLE_RS | ROLE_RT;
    for (int f : {0, 2, 3}) t.special[f] = ROLE_RT | ROLE_RD;
    for (int f : {4, 6, 7}) t.special[f] = ROLE_RS | ROLE_RT | ROLE_RD;
    t.special[8] = t.special[9] = ROLE_RS | ROLE_RD;
    t.special[0x10] = t.special[0x12] = ROLE_RD;
    t.special[0x11] = t.special[0x13] = ROLE_RS;
    for (int f = 0x18; f <= 0x1B; ++f) t.special[f] = ROLE_RS | ROLE_RT;
    for (int f = 0x20; f <= 0x27; ++f) t.special[f] = ROLE_RS | ROLE_RT | ROLE_RD;
    t.special[0x2A] = t.special[0x2B] = ROLE_RS | ROLE_RT | ROLE_RD;
    return t;
}
constexpr RoleTables k_roles = make_roles();

inline uint32_t op_of(uint32_t w) { return w >> 26; }
inline uint32_t rs_of(uint32_t w) { return (w >> 21) & 31; }
inline uint32_t rt_of(uint32_t w) { return (w >> 16) & 31; }
inline uint32_t rd_of(uint32_t w) { return (w >> 11) & 31; }
inline uint32_t sa_of(uint32_t w) { return (w >> 6) & 31; }
inline uint32_t fn_of(uint32_t w) { return w & 63; }
inline int32_t simm(uint32_t w) { return int16_t(w & 0xFFFF); }
inline uint32_t zimm(uint32_t w) { return w & 0xFFFF; }

[[gnu::noinline]] void refresh_ws_gate(void) {
    g_interp.ws_gen_seen = g_psx_ws_config_gen;
    g_interp.ws_live = psx_ws_interp_sites_configured() != 0;
}
[[gnu::noinline]] void refresh_pgxp_gate(void) {
    g_interp.pgxp_gen_seen = g_psx_pgxp_config_gen;
    g_interp.pgxp_live = psx_pgxp_interp_live() != 0;
    g_interp.pgxp_cpu = pgxp_cpu_mode() != 0;
}
inline bool ws_live(void) {
    if (g_psx_ws_config_gen != g_interp.ws_gen_seen) [[unlikely]]
        refresh_ws_gate();
    return g_interp.ws_live;
}
inline bool pgxp_live(void) {
    if (g_psx_pgxp_config_gen != g_interp.pgxp_gen_seen) [[unlikely]]
        refresh_pgxp_gate();
    return g_interp.pgxp_live;
}
// The tracking cached blocks run with: 0 none, 1 PGXP, 2 PGXP with CPU mode.
inline int track_mode(void) {
    if (g_psx_pgxp_config_gen != g_interp.pgxp_gen_seen) [[unlikely]]
        refresh_pgxp_gate();
    return g_interp.pgxp_live ? 1 + g_interp.pgxp_cpu : 0;
}
inline void pgxp_alu(const uint32_t* g, uint32_t w, uint32_t r, uint32_t a, uint32_t b) {
    if (pgxp_live()) psx_pgxp_alu(g, w, r, a, b);
}
inline void pgxp_muldiv(const uint32_t* g, uint32_t w, uint32_t hi, uint32_t lo, uint32_t a, uint32_t b) {
    if (pgxp_live()) psx_pgxp_muldiv(g, w, hi, lo, a, b);
}
inline void pgxp_load(const uint32_t* g, uint32_t w, uint32_t addr, uint32_t v) {
    if (pgxp_live()) psx_pgxp_load(g, w, addr, v);
}
inline void pgxp_store(const uint32_t* g, uint32_t w, uint32_t addr, uint32_t v) {
    if (pgxp_live()) psx_pgxp_store(g, w, addr, v);
}
inline void pgxp_cop2(const uint32_t* g, uint32_t w, uint32_t v, uint32_t addr) {
    if (pgxp_live()) psx_pgxp_cop2(g, w, v, addr);
}
// Which hook owners a step consults: the uncached loop takes them all (or
// none while nothing is configured); a cached block's full step takes the
// widescreen lookups only at a site and PGXP only while it tracks. The PC
// probes see only the uncached loop, which runs alone while they are armed.
enum : int { k_hook_ws = 1, k_hook_pgxp = 2, k_hook_mod = 4, k_hook_probe = 8, k_hooks_all = 15 };
template <int H> inline bool ws_on(void) { return (H & k_hook_ws) && ws_live(); }
template <int H> inline void pgxp_alu_t(const uint32_t* g, uint32_t w, uint32_t r, uint32_t a, uint32_t b) {
    if constexpr ((H & k_hook_pgxp) != 0) pgxp_alu(g, w, r, a, b);
}
template <int H>
inline void pgxp_muldiv_t(const uint32_t* g, uint32_t w, uint32_t hi, uint32_t lo, uint32_t a, uint32_t b) {
    if constexpr ((H & k_hook_pgxp) != 0) pgxp_muldiv(g, w, hi, lo, a, b);
}
template <int H> inline void pgxp_load_t(const uint32_t* g, uint32_t w, uint32_t addr, uint32_t v) {
    if constexpr ((H & k_hook_pgxp) != 0) pgxp_load(g, w, addr, v);
}
template <int H> inline void pgxp_store_t(const uint32_t* g, uint32_t w, uint32_t addr, uint32_t v) {
    if constexpr ((H & k_hook_pgxp) != 0) pgxp_store(g, w, addr, v);
}
template <int H> inline void pgxp_cop2_t(const uint32_t* g, uint32_t w, uint32_t v, uint32_t addr) {
    if constexpr ((H & k_hook_pgxp) != 0) pgxp_cop2(g, w, v, addr);
}

inline void charge_one(void) {
    if (g_ls_replay_active) return;
    uint64_t n = psx_cycle_count + 1;
    if (g_psx_gcs_recip_q16 == 65536 && !g_event_step_conservative && g_psx_cycle_fast_limit &&
        n <= g_psx_cycle_fast_limit)
        psx_contract::psx_count_store(n);
    else
        psx_cpu_charge(1);
}

inline uint8_t role_of(uint32_t w);

// The credit protocol of one instruction: consume, touch, commit. Touching r0
// never clears its slot.
inline void credit_step(CPUState* cpu, uint32_t w) {
    uint32_t slot = cpu->credit_slot <= 32 ? cpu->credit_slot : 32;
    if (cpu->load_credit[slot])
        --cpu->load_credit[slot];
    else
        charge_one();
    const uint8_t role = role_of(w);
    uint8_t* lc = cpu->load_credit;
    if (role & ROLE_RS) {
        const uint32_t r = (w >> 21) & 31;
        if (r) lc[r] = 0;
    }
    if (role & ROLE_RT) {
        const uint32_t r = (w >> 16) & 31;
        if (r) lc[r] = 0;
    }
    if (role & ROLE_RD) {
        const uint32_t r = (w >> 11) & 31;
        if (r) lc[r] = 0;
    }
    if ((role & ROLE_R31) || ((w >> 26) == 1 && (((w >> 16) & 0x1E) == 0x10))) lc[31] = 0;
    uint32_t d = cpu->delay_reg <= 32 ? cpu->delay_reg : 32;
    cpu->load_credit[d] = uint8_t(cpu->delay_credit);
    cpu->retired_slot = uint8_t(d);
    cpu->credit_slot = uint8_t(cpu->credit_slot | (d & 31));
    cpu->delay_reg = 32;
}

inline uint8_t role_of(uint32_t w) {
    uint32_t op = op_of(w);
    return op == 0 ? k_roles.special[fn_of(w)] : k_roles.primary[op];
}

inline void set_reg(CPUState* cpu, uint32_t r, uint32_t v) {
    cpu->gpr[r] = v;
    cpu->gpr[0] = 0;
}

int raise_address_error(CPUState* cpu, uint32_t pc, uint32_t address, uint32_t code) {
    // Served by the kernel when the runner switched it on: the handler has run
    // and cpu->pc is where it resumed. Marked raised so a branch whose delay
    // slot faulted does not go on to its target.
    if (psx_address_error_raise(cpu, pc, address, code)) {
        g_interp.exception_raised = 1;
        return 1;
    }
    uint32_t* c0 = cpu->cop0;
    c0[PSX_COP0_BADVADDR] = address;
    c0[PSX_COP0_CAUSE] = (c0[PSX_COP0_CAUSE] & 0x7FFFFF83u) | (code << 2);
    c0[PSX_COP0_SR] = (c0[PSX_COP0_SR] & ~0x3Fu) | ((c0[PSX_COP0_SR] << 2) & 0x3F);
    c0[PSX_COP0_EPC] = pc;
    cpu->pc = (c0[PSX_COP0_SR] & (1u << 22)) ? 0xBFC00180u : 0x80000080u;
    g_interp.exception_raised = 1;
    return 1;
}

template <int H>
inline uint32_t effective_address(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t fetched) {
    uint32_t a = cpu->gpr[rs_of(w)] + uint32_t(simm(w));
    if ((H & k_hook_mod) && g_psx_mod_instruction_hooks) a = psx_mod_memory_address(cpu, pc, fetched, a);
    return a;
}

inline bool is_control_transfer(uint32_t w) {
    uint32_t op = op_of(w);
    if (op >= 1 && op <= 7) return true;
    return op == 0 && (fn_of(w) == 8 || fn_of(w) == 9);
}

// Runs the delay slot of the branch at pc; false when it was refused.
bool run_delay_slot(CPUState* cpu, uint32_t slot_pc) {
    uint32_t w = interp_fetch(slot_pc);
    if (is_control_transfer(w)) {
        interp_unsupported(slot_pc, w, "control-transfer in delay slot");
        return false;
    }
    uint32_t dnext;
    exec_one_fetched(cpu, slot_pc, w, &dnext);
    ++g_dirty_ram_insns_run;
    return true;
}

// A delay slot that raised an exception keeps it; the branch then does not
// transfer. EPC names the branch, with Cause.BD set, as the hardware reports it.
inline bool delay_slot_faulted(CPUState* cpu, uint32_t branch_pc) {
    if (!g_interp.exception_raised) return false;
    cpu->cop0[PSX_COP0_EPC] = branch_pc;
    cpu->cop0[PSX_COP0_CAUSE] |= 0x80000000u;
    return true;
}

int branch(CPUState* cpu, uint32_t pc, bool taken, uint32_t target) {
    g_interp.exception_raised = 0;
    run_delay_slot(cpu, pc + 4);
    if (delay_slot_faulted(cpu, pc)) return 1;
    cpu->pc = taken ? target : pc + 8;
    return 1;
}

inline bool nested_calls_allowed(uint32_t pc) {
    return !g_interp.bus_mode && !interp_in_span(pc) && !g_ls_replay_active && !g_precise_mode;
}

// JAL or JALR-with-r31 from interpreted code, completed as a host-level call.
// Returns -1 when no native route ran the callee and no nested dispatch was made.
int host_call(CPUState* cpu, uint32_t pc, uint32_t target, uint32_t* next, bool is_jalr, uint32_t cr_index) {
    uint32_t ret = pc + 8;
    uint32_t sp = cpu->gpr[29];
    int ran = 0, base = 0;
    cpu->pc = 0;
    if (g_psx_func_override_hook && g_psx_func_override_hook(cpu, target & 0x1FFFFFFF)) {
        ran = 1;
        base = 6;
    }
    if (!ran) {
        cpu->pc = 0;
        if (interp_enter_compiled(cpu, target)) {
            ran = 1;
            base = 2;
        }
    }
    if (!ran) {
        cpu->pc = 0;
        if (g_overlay_loader_live && overlay_loader_call_native(cpu, target)) {
            ran = 1;
            base = 7;
        }
    }
    if (ran) {
        if (g_psx_call_bail || cpu->pc != 0) {
            if (is_jalr) callret_end(cr_index, cpu, base == 6 ? 6 : (g_psx_call_bail ? base : base + 1));
            return 1;
        }
        if (psx_call_contract(cpu, ret, sp)) {
            if (is_jalr) callret_end(cr_index, cpu, base == 6 ? 6 : base + 2);
            return 1;
        }
        int r = dirty_ram_finish_call_return(cpu, ret, next);
        if (is_jalr) callret_end(cr_index, cpu, (base == 6 ? 6 : base + 3) + (r == 0 ? 256 : 0));
        return r;
    }
    cpu->pc = 0;
    bool local = is_local_dirty_target(target) && (is_jalr || dirty_ram_word_looks_decodable(interp_fetch(target)));
    if (local) {
        if (is_jalr) callret_end(cr_index, cpu, 14);
        cpu->pc = target;
        return 1;
    }
    int r = dispatch_nonlocal_call(cpu, target, ret, next);
    if (is_jalr) callret_end(cr_index, cpu, int(g_nl_exit_code) + (r ? 256 : 0));
    return r;
}

int do_jump_and_link(CPUState* cpu, uint32_t pc, uint32_t target, uint32_t* next, bool is_jalr, uint32_t cr_index) {
    g_interp.exception_raised = 0;
    run_delay_slot(cpu, pc + 4);
    if (delay_slot_faulted(cpu, pc)) return 1;
    if (nested_calls_allowed(pc)) return host_call(cpu, pc, target, next, is_jalr, cr_index);
    if (is_jalr) callret_end(cr_index, cpu, 1);
    cpu->pc = target;
    return 1;
}

inline int32_t margin_positive(void) { return psx_ws_x_margin() > 0; }

template <int H> int exec_regimm(CPUState* cpu, uint32_t pc, uint32_t w) {
    uint32_t rt = rt_of(w);
    if (rt != 0 && rt != 1 && rt != 16 && rt != 17) {
        interp_unsupported(pc, w, "REGIMM rt");
        return 1;
    }
    int32_t v = int32_t(cpu->gpr[rs_of(w)]);
    int taken;
    if (!ws_on<H>()) {
        taken = (rt & 1) ? v >= 0 : v < 0;
    } else if (rt & 1) {  // BGEZ / BGEZAL
        taken = psx_ws_is_cull_bgez_site(pc) ? psx_ws_cull_bgez(v) : v >= 0;
    } else if (psx_ws_is_cull_bltz_site(pc)) {
        taken = psx_ws_cull_bltz(v);
    } else if (psx_ws_is_cull_screen_x_site(pc)) {
        taken = psx_ws_cull_bltz_hi(v);
    } else if (psx_ws_auto_cull_on() && ws_cull_bltz_site(pc)) {
        taken = psx_ws_cull_bltz(v);
    } else {
        taken = v < 0;
    }
    if (ws_on<H>()) {
        if (taken && psx_ws_is_cull_branch_keep_site(pc) && margin_positive()) taken = 0;
        taken = psx_ws_masked_reject_site(pc, w, uint32_t(v), taken);
        taken = psx_ws_nclip_branch(pc, w, uint32_t(v), taken);
    }
    if (rt & 16) set_reg(cpu, 31, pc + 8);
    return branch(cpu, pc, taken != 0, pc + 4 + (uint32_t(simm(w)) << 2));
}

int32_t ws_slt_chain(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t a, uint32_t b, bool is_unsigned) {
    uint32_t r = is_unsigned ? uint32_t(a < b) : uint32_t(int32_t(a) < int32_t(b));
    if (!ws_live()) return int32_t(r);
    uint32_t out;
    if (is_unsigned) {
        if (psx_ws_cull_packed_x_site(pc, w, a, b, &out)) return int32_t(out);
        if (psx_ws_cull_scale_site(pc, w, a, b, &out)) return int32_t(out);
        if (psx_ws_cull_keep_site(pc, w, r, &out)) return int32_t(out);
        if (psx_ws_is_cull_screen_x_site(pc)) return psx_ws_cull_sltu_band(a, b);
        return int32_t(r);
    }
    if (psx_ws_cull_scale_site(pc, w, a, b, &out)) return int32_t(out);
    if (psx_ws_aspect_cone_site(cpu->gpr, pc, w, r, &out)) return int32_t(out);
    if (psx_ws_cull_keep_site(pc, w, r, &out)) return int32_t(out);
    return int32_t(r);
}

template <int H>
[[gnu::always_inline]] inline int exec_special(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t* next) {
    uint32_t* g = cpu->gpr;
    uint32_t rs = rs_of(w), rt = rt_of(w), rd = rd_of(w);
    uint32_t a = g[rs], b = g[rt], r;
    switch (fn_of(w)) {
        case 0x00: r = b << sa_of(w); break;
        case 0x02: r = b >> sa_of(w); break;
        case 0x03: r = uint32_t(int32_t(b) >> sa_of(w)); break;
        case 0x04: r = b << (a & 31); break;
        case 0x06: r = b >> (a & 31); break;
        case 0x07: r = uint32_t(int32_t(b) >> (a & 31)); break;
        case 0x08:
        case 0x09: {  // JR, JALR
            if (a & 3) return raise_address_error(cpu, pc, a, 4);
            bool link31 = fn_of(w) == 9 && rd == 31;
            uint32_t cr = 0xFFFFFFFFu;
            if (fn_of(w) == 9) {
                cr = callret_begin(cpu, pc, a);
                if (rd) set_reg(cpu, rd, pc + 8);
            }
            if (link31) return do_jump_and_link(cpu, pc, a, next, true, cr);
            g_interp.exception_raised = 0;
            exec_delay_slot(cpu, pc + 4);
            if (delay_slot_faulted(cpu, pc)) return 1;
            if (fn_of(w) == 9) callret_end(cr, cpu, nested_calls_allowed(pc) ? 14 : 1);
            cpu->pc = a;
            return 1;
        }
        case 0x0C:  // SYSCALL
            cpu->pc = pc;
            // A handler that ran has also run the code it returned to, nested,
            // up to where that code left: going on after the SYSCALL would
            // run it a second time.
            if (psx_syscall(cpu, (w >> 6) & 0xFFFFF)) return 1;
            return cpu->pc != 0;
        case 0x0D:  // BREAK
            cpu->pc = pc;
            // Raised, the handler ran as after a SYSCALL.
            if (psx_break_raise(cpu)) return 1;
            psx_break(cpu, (w >> 6) & 0xFFFFF, pc);
            return 0;
        case 0x10:
            psx_muldiv_stall(cpu);
            r = cpu->hi;
            break;
        case 0x12:
            psx_muldiv_stall(cpu);
            r = cpu->lo;
            break;
        case 0x11:
            cpu->hi = a;
            pgxp_alu_t<H>(g, w, a, a, 0);
            return 0;
        case 0x13:
            cpu->lo = a;
            pgxp_alu_t<H>(g, w, a, a, 0);
            return 0;
        case 0x18: {
            uint64_t p = uint64_t(int64_t(int32_t(a)) * int64_t(int32_t(b)));
            cpu->hi = uint32_t(p >> 32);
            cpu->lo = uint32_t(p);
            psx_muldiv_set(cpu, psx_mult_latency_s(a));
            pgxp_muldiv_t<H>(g, w, cpu->hi, cpu->lo, a, b);
            return 0;
        }
        case 0x19: {
            uint64_t p = uint64_t(a) * uint64_t(b);
            cpu->hi = uint32_t(p >> 32);
            cpu->lo = uint32_t(p);
            psx_muldiv_set(cpu, psx_mult_latency_u(a));
            pgxp_muldiv_t<H>(g, w, cpu->hi, cpu->lo, a, b);
            return 0;
        }
        case 0x1A: {
            int32_t n = int32_t(a), d = int32_t(b);
            if (d == 0) {
                cpu->lo = n >= 0 ? 0xFFFFFFFFu : 1u;
                cpu->hi = a;
            } else if (a == 0x80000000u && d == -1) {
                cpu->lo = 0x80000000u;
                cpu->hi = 0;
            } else {
                cpu->lo = uint32_t(n / d);
                cpu->hi = uint32_t(n % d);
            }
            psx_muldiv_set(cpu, 37);
            pgxp_muldiv_t<H>(g, w, cpu->hi, cpu->lo, a, b);
            return 0;
        }
        case 0x1B:
            if (b == 0) {
                cpu->lo = 0xFFFFFFFFu;
                cpu->hi = a;
            } else {
                cpu->lo = a / b;
                cpu->hi = a % b;
            }
            psx_muldiv_set(cpu, 37);
            pgxp_muldiv_t<H>(g, w, cpu->hi, cpu->lo, a, b);
            return 0;
        case 0x20:
        case 0x21: r = a + b; break;
        case 0x22:
        case 0x23:
            if (rs == 0 && ws_on<H>() && psx_ws_is_cull_negsub_site(pc))
                r = uint32_t(-int64_t(int32_t(b)) - psx_ws_x_margin());
            else
                r = a - b;
            break;
        case 0x24: {
            r = a & b;
            if ((H & k_hook_ws) && g_psx_ws_sxy_cull_n > 0) {
                int v = psx_ws_sxy_cull_vertex_reg(pc, w, sxy_fold_word);
                if (v > 0 && v < 32) r = psx_ws_cull_sxy_and(uint32_t(rs) == uint32_t(v) ? b : a, g[v]);
            }
            break;
        }
        case 0x25: r = a | b; break;
        case 0x26: r = a ^ b; break;
        case 0x27: r = ~(a | b); break;
        case 0x2A:
            r = !(H & k_hook_ws) ? uint32_t(int32_t(a) < int32_t(b)) : uint32_t(ws_slt_chain(cpu, pc, w, a, b, false));
            break;
        case 0x2B: r = !(H & k_hook_ws) ? uint32_t(a < b) : uint32_t(ws_slt_chain(cpu, pc, w, a, b, true)); break;
        default: return 0;  // undefined function codes run as no-ops
    }
    set_reg(cpu, rd, r);
    if constexpr ((H & k_hook_pgxp) != 0) {
        // The hook's operands: shifts give the shifted value and the amount,
        // MFHI/MFLO the moved value.
        const uint32_t fn = fn_of(w);
        if (fn <= 0x03)
            pgxp_alu(g, w, r, b, sa_of(w));
        else if (fn <= 0x07)
            pgxp_alu(g, w, r, b, a);
        else if (fn == 0x10 || fn == 0x12)
            pgxp_alu(g, w, r, r, 0);
        else
            pgxp_alu(g, w, r, a, b);
    }
    return 0;
}

int exec_cop0(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t cop0_value, uint32_t* next) {
    uint32_t rs = rs_of(w), rd = rd_of(w), rt = rt_of(w);
    uint32_t* c0 = cpu->cop0;
    switch (rs) {
        case 0:
        case 2:
            set_reg(cpu, rt, cop0_value);
            return 0;
        case 4:
        case 6: {
            uint32_t v = cpu->gpr[rt];
            if (rd == PSX_COP0_CAUSE)
                c0[rd] = (c0[rd] & ~0x300u) | (v & 0x300u);
            else
                c0[rd] = v;
            if ((rd == PSX_COP0_SR || rd == PSX_COP0_CAUSE) && (c0[PSX_COP0_CAUSE] & 0x300u & c0[PSX_COP0_SR]) &&
                (c0[PSX_COP0_SR] & 1)) {
                uint32_t resume = pc + 4;
                g_dirty_safe_resume_pc = resume;
                cpu->pc = resume;
                psx_check_interrupts(cpu);
                g_dirty_safe_resume_pc = 0;
                if (cpu->pc == 0) cpu->pc = resume;
                if (cpu->pc != resume) return 1;
                *next = resume;
            }
            return 0;
        }
        case 0x10:
            if (fn_of(w) == 0x10) {
                c0[PSX_COP0_SR] = (c0[PSX_COP0_SR] & ~0xFu) | ((c0[PSX_COP0_SR] >> 2) & 0xF);
                psx_rfe_mark_escape();
                return 0;
            }
            break;
        default: break;
    }
    interp_unsupported(pc, w, "COP0 op");
    return 1;
}

int exec_cop2(CPUState* cpu, uint32_t pc, uint32_t w) {
    if (w & (1u << 25)) {
        gte_execute(cpu, w & 0x1FFFFFF);
        return 0;
    }
    uint32_t rt = rt_of(w), rd = rd_of(w), v;
    switch (rs_of(w)) {
        case 0:
            psx_gte_read(cpu, rt);
            v = gte_read_data(cpu, uint8_t(rd));
            set_reg(cpu, rt, v);
            pgxp_cop2(cpu->gpr, w, v, 0);
            return 0;
        case 2:
            psx_gte_read(cpu, rt);
            v = gte_read_ctrl(cpu, uint8_t(rd));
            set_reg(cpu, rt, v);
            pgxp_cop2(cpu->gpr, w, v, 0);
            return 0;
        case 4:
            psx_gte_stall(cpu);
            gte_write_data(cpu, uint8_t(rd), cpu->gpr[rt]);
            pgxp_cop2(cpu->gpr, w, cpu->gpr[rt], 0);
            return 0;
        case 6:
            psx_gte_stall(cpu);
            gte_write_ctrl(cpu, uint8_t(rd), cpu->gpr[rt]);
            pgxp_cop2(cpu->gpr, w, cpu->gpr[rt], 0);
            return 0;
        default: break;
    }
    interp_unsupported(pc, w, "COP2 op");
    return 1;
}

uint32_t lw_hooks(uint32_t pc, uint32_t v);
template <int H> inline uint32_t lw_hooks_t(uint32_t pc, uint32_t v) {
    if constexpr (!(H & k_hook_ws)) return v;
    else return lw_hooks(pc, v);
}

uint32_t lw_hooks(uint32_t pc, uint32_t v) {
    if (!ws_live()) return v;
    if (psx_ws_is_local_viewport_width_site(pc)) return uint32_t(psx_ws_local_viewport_width(int32_t(v)));
    if (psx_ws_is_cull_plane_nx_site(pc)) return uint32_t(psx_ws_plane_nx(int32_t(v)));
    if (psx_ws_is_cull_xclip_load_site(pc)) return uint32_t(psx_ws_xclip_bound(int32_t(v)));
    return uint32_t(ws_clip_edge_load(pc, int32_t(v)));
}

}  // namespace

uint8_t interp_credit_roles(uint32_t w) { return role_of(w); }

void interp_unsupported(uint32_t pc, uint32_t word, const char* reason) {
    g_unsupported_seen = 1;
    g_unsupported_pc = pc;
    g_unsupported_insn = word;
    g_unsupported_reason = reason;
    ++g_dirty_ram_aborts;
}

extern "C" {

int dirty_ram_word_looks_decodable(uint32_t w) {
    if (w == 0xFFFFFFFFu || w == 0xFFFFFFFDu) return 0;
    uint32_t op = op_of(w);
    if (op > 0x3A) return 0;
    if (op == 0) {
        switch (fn_of(w)) {
            case 0: case 2: case 3: case 4: case 6: case 7: case 8: case 9: case 0x0C: case 0x0D:
            case 0x10: case 0x11: case 0x12: case 0x13: case 0x18: case 0x19: case 0x1A: case 0x1B:
            case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27:
            case 0x2A: case 0x2B: return 1;
            default: return 0;
        }
    }
    if (op == 1) {
        uint32_t rt = rt_of(w);
        return rt == 0 || rt == 1 || rt == 16 || rt == 17;
    }
    if (op >= 2 && op <= 0x10) return 1;  // J .. LUI, COP0
    switch (op) {
        case 0x12: case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26:
        case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2E: case 0x30: case 0x32: case 0x38: case 0x3A:
            return 1;
        default: return 0;
    }
}

void exec_delay_slot(CPUState* cpu, uint32_t address) { run_delay_slot(cpu, address); }

uint32_t sxy_fold_word(uint32_t phys) {
    if (phys > 0x7FFFFF) return 0xFFFFFFFFu;
    uint32_t w;
    std::memcpy(&w, memory_get_ram_ptr() + (phys & g_psx_ram_mask & ~3u), 4);
    return w;
}

int32_t ws_clip_edge_load(uint32_t pc, int32_t v) {
    return ws_live() && psx_ws_is_cull_clip_edge_x_load_site(pc) ? psx_ws_clip_edge_x(v, psx_ws_clip_edge_width()) : v;
}

}  // extern "C"

namespace {

// True while no mod hook is live and no PC probe is armed: cached blocks may
// run (widescreen sites and PGXP tracking have steps of their own there).
inline bool plain_block(void) {
    return !g_psx_mod_instruction_hooks && !g_psx_mod_immediate_live && !g_psx_draw_distance_clamp_live &&
           !g_pc_probe_armed;
}
// True while no hook owner has anything configured for interpreted code.
inline bool hooks_quiet(void) { return !ws_live() && !pgxp_live(); }

// The step bodies, inlined into the entry points at the end of the file. H
// names the hook owners the step consults (k_hook_*).
template <int H>
inline int exec_inner(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t* next, uint32_t fetched);

template <int H>
[[gnu::always_inline]] inline int exec_one(CPUState* cpu, uint32_t pc, uint32_t word, uint32_t* next) {
    uint32_t* g = cpu->gpr;
    if (s_ld_pend_armed) {
        if (s_ld_pend_age == 1) {
            interp_ld_flush(g);
        } else if ((word & 0xEC000000u) == 0x88000000u && rt_of(word) == s_ld_pend_rt) {
            interp_ld_flush(g);  // LWL/LWR merge with the value still in flight
        } else {
            s_ld_pend_age = 1;
        }
    }
    uint32_t fetched = word;
    if ((H & k_hook_probe) && g_pc_probe_armed) [[unlikely]] pc_probe_note(cpu, pc);
    if ((H & k_hook_mod) && g_psx_mod_instruction_hooks) psx_mod_instruction(cpu, pc, word);
    if ((H & k_hook_mod) && g_psx_mod_immediate_live) word = psx_mod_immediate_patch(pc, word);

    const uint32_t rt = rt_of(word);
    bool delayed = false;
    uint32_t old = 0;
    if (op_of(word) - 0x20u <= 6u && rt != 0 &&
        ((pc & 0x1FFFFFFF) < 0x10000 || (pc & 0x1FF80000) == 0x1FC00000)) [[unlikely]] {
        delayed = true;
        old = g[rt];
    }

    if ((H & k_hook_mod) && g_psx_draw_distance_clamp_live) {
        const PsxDrawDistanceClampSite* site = psx_draw_distance_clamp_find(pc, word);
        if (site && site->reg > 0 && site->reg < 32 && psx_game_address_in_text(pc) &&
            int32_t(g[site->reg]) > site->max)
            g[site->reg] = uint32_t(site->max);
    }

    int r = exec_inner<H>(cpu, pc, word, next, fetched);

    if (delayed && g[rt] != old) {
        uint32_t v = g[rt];
        if (s_ld_pend_armed && s_ld_pend_rt != rt && s_ld_pend_rt != 0) interp_ld_flush(g);
        g[rt] = old;
        s_ld_pend_armed = 1;
        s_ld_pend_age = 0;
        s_ld_pend_rt = rt;
        s_ld_pend_val = v;
        g[0] = 0;
    }
    return r;
}

template <int H>
[[gnu::always_inline]] inline int exec_inner(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t* next, uint32_t fetched) {
    uint32_t* g = cpu->gpr;
    uint32_t phys = pc & 0x1FFFFFFF;
    if (!(pc & 3) && phys < g_psx_ram_size) {
        uint32_t& word = g_dirty_ram_exec_pc_bitmap[phys >> 7];
        uint32_t bit = 1u << ((phys >> 2) & 31);
        if (!(word & bit)) {
            word |= bit;
            g_dirty_ram_exec_page_bitmap[phys >> 17] |= 1u << ((phys >> 12) & 31);
        }
    }
    *next = pc + 4;
    uint32_t op = op_of(w);
    uint32_t cop0_value = 0;
    bool mfc0 = op == 0x10 && (rs_of(w) == 0 || rs_of(w) == 2);
    if (mfc0) cop0_value = cpu->cop0[rd_of(w)];

    if (!g_ls_replay_active && g_psx_icache_active) {
        if (g_psx_icache_active < 0)
            psx_icache_fetch(cpu, pc);
        else if (g_psx_icache_tv[(pc >> 2) & 1023] != pc)
            psx_icache_fetch_miss(cpu, pc);
    }
    if (op < 0x20 || op > 0x26) credit_step(cpu, w);
    if (mfc0) {
        cpu->delay_reg = uint8_t(rt_of(w));
        cpu->delay_credit = 0;
    }
    uint32_t rs = rs_of(w), rt = rt_of(w);

    // Backdrop widening sites (ADDI/ADDIU, ADDU/OR).
    if (ws_on<H>() && (op == 0x08 || op == 0x09 || (op == 0 && (fn_of(w) == 0x21 || fn_of(w) == 0x25))) &&
        psx_ws_backdrop_preload()) {
        int16_t mag = 0;
        int kind = interp_backdrop_site_kind(pc, &mag);
        if (kind) {
            int32_t sum;
            uint32_t dst;
            if (op != 0) {
                sum = int32_t(g[rs] + uint32_t(simm(w)));
                dst = rt;
            } else {
                sum = int32_t(rt_of(w) ? g[rt] : g[rs]);
                dst = rd_of(w);
            }
            g_ws_bd_from_interp = 1;  // the ring note below records this value
            int32_t res = psx_ws_backdrop_value(sum, kind == 2, mag);
            set_reg(cpu, dst, uint32_t(res));
            int32_t r23h = int16_t(g[23] & 0xFFFF);
            uint32_t cam = psx_read_word(0x1F800174) >> 16;
            uint32_t byte = psx_read_byte(g[16] + 3);
            psx_ws_backdrop_ring_note(pc, kind, mag, sum, res, r23h, int32_t(cam), byte, g[20], g[16]);
            if (r23h >= 1 && r23h <= 256) {
                g_ws_backdrop_lo = g[20];
                g_ws_backdrop_hi = g[20] + psx_read_word(g[20] + 4 * uint32_t(r23h)) + 1024;
            }
            return 0;
        }
    }

    uint32_t a = g[rs];
    switch (op) {
        case 0x00: return exec_special<H>(cpu, pc, w, next);
        case 0x01: return exec_regimm<H>(cpu, pc, w);
        case 0x02:
            return branch(cpu, pc, true, ((pc + 4) & 0xF0000000u) | ((w & 0x3FFFFFF) << 2));
        case 0x03: {
            uint32_t target = ((pc + 4) & 0xF0000000u) | ((w & 0x3FFFFFF) << 2);
            set_reg(cpu, 31, pc + 8);
            return do_jump_and_link(cpu, pc, target, next, false, 0xFFFFFFFFu);
        }
        case 0x04:
        case 0x05: {
            bool eq = a == g[rt];
            int taken = op == 4 ? eq : !eq;
            if (!ws_on<H>()) return branch(cpu, pc, taken != 0, pc + 4 + (uint32_t(simm(w)) << 2));
            if (op == 4 && !taken && psx_ws_is_cull_branch_keep_site(pc) && margin_positive()) taken = 1;
            if (op == 5) {
                if (taken && psx_ws_is_cull_branch_keep_site(pc) && margin_positive()) taken = 0;
                taken = psx_ws_masked_reject_site(pc, w, a, taken);
            }
            return branch(cpu, pc, taken != 0, pc + 4 + (uint32_t(simm(w)) << 2));
        }
        case 0x06:
        case 0x07: {
            int taken = op == 6 ? int32_t(a) <= 0 : int32_t(a) > 0;
            if (!ws_on<H>()) return branch(cpu, pc, taken != 0, pc + 4 + (uint32_t(simm(w)) << 2));
            if (taken && psx_ws_is_cull_branch_keep_site(pc) && margin_positive()) taken = 0;
            taken = psx_ws_nclip_branch(pc, w, a, taken);
            return branch(cpu, pc, taken != 0, pc + 4 + (uint32_t(simm(w)) << 2));
        }
        case 0x08:
        case 0x09: {
            uint32_t out, r;
            if (!ws_on<H>()) {
                r = a + uint32_t(simm(w));
            } else if (psx_ws_angle_site(pc, w, &out)) {
                r = out;
            } else if (op == 9 && rs == 0 && rt != 0 && psx_ws_is_signed_x_bound_site(pc, w)) {
                r = uint32_t(psx_ws_screen_x_bound(simm(w)));
            } else {
                int32_t bias = 0;
                if (psx_ws_is_cull_bias_lower_site(pc))
                    bias = -psx_ws_activation_margin();
                else if (psx_ws_is_cull_bias_site(pc))
                    bias = psx_ws_activation_margin();
                r = a + uint32_t(simm(w)) + uint32_t(bias);
            }
            set_reg(cpu, rt, r);
            pgxp_alu_t<H>(g, w, r, a, uint32_t(simm(w)));
            return 0;
        }
        case 0x0A: {
            int32_t imm = simm(w);
            uint32_t r = uint32_t(int32_t(a) < imm), out;
            if (!ws_on<H>()) {
            } else if (psx_ws_aspect_cone_site(g, pc, w, r, &out) || psx_ws_cull_keep_site(pc, w, r, &out))
                r = out;
            else if (psx_ws_is_cull_depth_site(pc))
                r = int32_t(a) < psx_ws_depth_bound(imm);
            else if (imm == 0 && psx_ws_is_cull_screen_x_site(pc))
                r = uint32_t(psx_ws_cull_bltz_hi(int32_t(a)));
            else if (psx_ws_is_cull_slti_lower_site(pc))
                r = uint32_t(psx_ws_cull_slti_lower(int32_t(a), w));
            else if (psx_ws_is_cull_slti_site(pc) ||
                     (psx_ws_auto_cull_on() && psx_ws_is_cull_w_imm(int32_t(zimm(w))) && ws_cull_site(pc)))
                r = uint32_t(psx_ws_cull_slti(int32_t(a), int32_t(zimm(w))));
            set_reg(cpu, rt, r);
            pgxp_alu_t<H>(g, w, r, a, uint32_t(imm));
            return 0;
        }
        case 0x0B: {
            int32_t imm = simm(w);
            uint32_t r = uint32_t(a < uint32_t(imm)), out;
            if (!ws_on<H>()) {
            } else if (psx_ws_cull_keep_site(pc, w, r, &out))
                r = out;
            else if (psx_ws_is_cull_depth_site(pc))
                r = a < uint32_t(psx_ws_depth_bound(imm));
            else if (psx_ws_is_cull_vxrange_site(pc))
                r = uint32_t(psx_ws_cull_vxrange(int32_t(a), w));
            else if (psx_ws_is_cull_range_site(pc))
                r = a < uint32_t(imm + 2 * psx_ws_activation_margin());
            else if (psx_ws_is_cull_screen_x_site(pc) ||
                     (psx_ws_auto_cull_on() && psx_ws_is_cull_w_imm(int32_t(zimm(w))) && ws_cull_site(pc)))
                r = uint32_t(psx_ws_cull_sltiu(int32_t(a), int32_t(zimm(w))));
            set_reg(cpu, rt, r);
            pgxp_alu_t<H>(g, w, r, a, uint32_t(imm));
            return 0;
        }
        case 0x0C:
        case 0x0D:
        case 0x0E:
        case 0x0F: {
            uint32_t r;
            if (op == 0x0C) {
                r = a & zimm(w);
            } else if (op == 0x0D) {
                if (rs == 0 && rt != 0 && ws_on<H>() && psx_ws_is_signed_x_bound_site(pc, w))
                    r = uint32_t(psx_ws_screen_x_bound(int32_t(zimm(w))));
                else
                    r = a | zimm(w);
            } else if (op == 0x0E) {
                r = a ^ zimm(w);
            } else if (!ws_on<H>()) {
                r = zimm(w) << 16;
            } else if (psx_ws_is_signed_x_bound_site(pc, w)) {
                r = uint32_t(psx_ws_player_x_bound(int32_t(zimm(w) << 16)));
            } else if (psx_ws_is_cull_screen_x_site(pc)) {
                r = psx_ws_cull_lui_hi(w);
            } else {
                r = zimm(w) << 16;
            }
            set_reg(cpu, rt, r);
            pgxp_alu_t<H>(g, w, r, op == 0x0F ? 0 : a, op == 0x0F ? 0 : zimm(w));
            return 0;
        }
        case 0x10: return exec_cop0(cpu, pc, w, cop0_value, next);
        case 0x12: return exec_cop2(cpu, pc, w);
        case 0x20:
        case 0x24: {
            uint32_t addr = effective_address<H>(cpu, pc, w, fetched);
            uint32_t v = psx_cyc_load_byte(cpu, addr, rt, 1u << rs) & 0xFF;
            if (op == 0x20) v = uint32_t(int32_t(int8_t(v)));
            set_reg(cpu, rt, v);
            pgxp_load_t<H>(g, w, addr, v);
            return 0;
        }
        case 0x21:
        case 0x25: {
            uint32_t addr = effective_address<H>(cpu, pc, w, fetched);
            if (addr & 1) return raise_address_error(cpu, pc, addr, 4);
            uint32_t v = psx_contract::psx_cyc_load_half(cpu, addr, rt, 1u << rs) & 0xFFFF;
            if (op == 0x21) v = uint32_t(int32_t(int16_t(v)));
            if constexpr ((H & k_hook_ws) != 0) v = uint32_t(ws_clip_edge_load(pc, int32_t(v)));
            set_reg(cpu, rt, v);
            pgxp_load_t<H>(g, w, addr, v);
            return 0;
        }
        case 0x23: {
            uint32_t addr = effective_address<H>(cpu, pc, w, fetched);
            if (addr & 3) return raise_address_error(cpu, pc, addr, 4);
            uint32_t v = lw_hooks_t<H>(pc, psx_contract::psx_cyc_load_word(cpu, addr, rt, 1u << rs));
            set_reg(cpu, rt, v);
            pgxp_load_t<H>(g, w, addr, v);
            return 0;
        }
        case 0x22:
        case 0x26: {
            uint32_t addr = effective_address<H>(cpu, pc, w, fetched);
            uint32_t m = psx_contract::psx_cyc_load_word(cpu, addr & ~3u, rt, 1u << rs);
            uint32_t old = g[rt], s, v;
            if (op == 0x26) {  // LWR
                s = 8 * (addr & 3);
                v = (old & ~(0xFFFFFFFFu >> s)) | (m >> s);
            } else {  // LWL
                s = 8 * (3 - (addr & 3));
                v = (old & ~(0xFFFFFFFFu << s)) | (m << s);
            }
            set_reg(cpu, rt, v);
            pgxp_load_t<H>(g, w, addr, v);
            return 0;
        }
        case 0x28:
        case 0x29:
        case 0x2B: {
            uint32_t addr = effective_address<H>(cpu, pc, w, fetched);
            uint32_t v = g[rt];
            if (op == 0x29 && (addr & 1)) return raise_address_error(cpu, pc, addr, 5);
            if (op == 0x2B && (addr & 3)) return raise_address_error(cpu, pc, addr, 5);
            g_debug_last_store_pc = pc;
            if (op == 0x28) {
                cpu->write_byte(addr, v & 0xFF);
            } else if (op == 0x29) {
                if (ws_on<H>() && psx_ws_is_backdrop_site(pc)) v = uint32_t(psx_ws_backdrop_x(int16_t(v & 0xFFFF)));
                cpu->write_half(addr, v & 0xFFFF);
            } else {
                cpu->write_word(addr, v);
            }
            pgxp_store_t<H>(g, w, addr, v);
            return 0;
        }
        case 0x2A:
        case 0x2E: {
            uint32_t addr = effective_address<H>(cpu, pc, w, fetched);
            uint32_t aligned = addr & ~3u, reg = g[rt];
            g_debug_last_store_pc = pc;
            uint32_t m = cpu->read_word(aligned), s, v;
            if (op == 0x2E) {  // SWR
                s = 8 * (addr & 3);
                v = (m & ~(0xFFFFFFFFu << s)) | (reg << s);
            } else {  // SWL
                s = 8 * (3 - (addr & 3));
                v = (m & ~(0xFFFFFFFFu >> s)) | (reg >> s);
            }
            cpu->write_word(aligned, v);
            pgxp_store_t<H>(g, w, addr, v);
            return 0;
        }
        case 0x32: {
            uint32_t addr = effective_address<H>(cpu, pc, w, fetched);
            psx_gte_stall(cpu);
            uint32_t v = psx_cyc_lwc2_read(cpu, addr);
            gte_write_data(cpu, uint8_t(rt), v);
            pgxp_cop2_t<H>(g, w, v, addr);
            return 0;
        }
        case 0x3A: {
            uint32_t addr = effective_address<H>(cpu, pc, w, fetched);
            psx_gte_stall(cpu);
            g_debug_last_store_pc = pc;
            uint32_t v = gte_read_data(cpu, uint8_t(rt));
            cpu->write_word(addr, v);
            gte_precision_store_word(addr, rt);
            pgxp_cop2_t<H>(g, w, v, addr);
            return 0;
        }
        default: break;
    }
    if (psx_reserved_raise(cpu, pc)) {
        g_interp.exception_raised = 1;
        return 1;
    }
    interp_unsupported(pc, w, "primary opcode");
    return 1;
}

// ---- Decoded blocks -----------------------------------------------------------
// The same steps as exec_one<0>, with the decoding done once per block. A
// block runs only from RAM at or above 0x10000 with no load pending, so no
// load is ever delayed and the load-delay slot stays empty throughout.

// F (fast): the block entry found every word of the block marked executed,
// the instruction cache and replay off, and room below the fast cycle limit
// for what the remaining words may charge; the per-step tests are then settled.
template <int F> [[gnu::always_inline]] inline void cached_prologue(CPUState* cpu, uint32_t pc) {
    if constexpr (F) return;
    const uint32_t phys = pc & 0x1FFFFFFF;
    uint32_t& word = g_dirty_ram_exec_pc_bitmap[phys >> 7];
    const uint32_t bit = 1u << ((phys >> 2) & 31);
    if (!(word & bit)) [[unlikely]] {
        word |= bit;
        g_dirty_ram_exec_page_bitmap[phys >> 17] |= 1u << ((phys >> 12) & 31);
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
        if (p < 0x800000u) {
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
        if (cpu->write_word != psx_write_word || !memory_direct_store(addr, v, 4)) cpu->write_word(addr, v);
    } else if constexpr (Size == 2) {
        if (cpu->write_half != psx_write_half || !memory_direct_store(addr, v & 0xFFFFu, 2)) cpu->write_half(addr, v & 0xFFFF);
    } else {
        if (cpu->write_byte != psx_write_byte || !memory_direct_store(addr, v & 0xFFu, 1)) cpu->write_byte(addr, v & 0xFF);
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
        default:
            if (op.kind >= INTERP_OP_ADDIU) x = a, y = op.imm;
            else x = a, y = b;
            return;
    }
}

// CPU mode's arithmetic carries something only from a source register that
// has a precise shadow or scalar (a pending one has neither), and a shift only
// by 16 gives a shadow of its own: otherwise the step's shadow is the empty
// one. a, b: the rs and rt values the step read.
[[gnu::always_inline]] inline bool cpu_arith_plain(const InterpOp& op, uint32_t a, uint32_t b, uint64_t pend) {
    const auto quiet = [pend](uint32_t r, uint32_t v) { return ((pend >> r) & 1) || !psx_pgxp_reg_carries(r, v); };
    switch (op.kind) {
        case INTERP_OP_ADDU:
        case INTERP_OP_SUBU: return quiet(op.rs, a) && quiet(op.rt, b);
        case INTERP_OP_ADDIU: return quiet(op.rs, a);
        case INTERP_OP_SLL:
        case INTERP_OP_SRL:
        case INTERP_OP_SRA: return op.sa != 16 && quiet(op.rt, b);
        default: return (a & 31) != 16 && quiet(op.rt, b);  // the variable shifts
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
[[gnu::always_inline]] inline uint32_t alu_value(const InterpOp& op, uint32_t a, uint32_t b) {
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
        const uint32_t v = alu_value(op, a, b);
        set_reg(cpu, k <= INTERP_OP_SLTU ? op.rd : op.rt, v);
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
            set_reg(cpu, op.rt, v);
            track_loaded<T>(g, op, addr, v, pend);
            return 0;
        }
        case INTERP_OP_LW: {
            const uint32_t addr = a + op.imm;
            if (addr & 3) return raise_address_error(cpu, pc, addr, 4);
            v = cached_load_wh<F>(cpu, op, addr, 4);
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
            cached_store<2>(cpu, addr, b);
            if constexpr (T != 0) psx_pgxp_store(g, op.word, addr, b);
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
    switch (op.kind) {
        case INTERP_OP_BEQ: return cached_branch<F, T>(cpu, ops, pc, a == g[op.rt], pend);
        case INTERP_OP_BNE: return cached_branch<F, T>(cpu, ops, pc, a != g[op.rt], pend);
        case INTERP_OP_BLEZ: return cached_branch<F, T>(cpu, ops, pc, int32_t(a) <= 0, pend);
        case INTERP_OP_BGTZ: return cached_branch<F, T>(cpu, ops, pc, int32_t(a) > 0, pend);
        case INTERP_OP_BLTZ: return cached_branch<F, T>(cpu, ops, pc, int32_t(a) < 0, pend);
        case INTERP_OP_BGEZ: return cached_branch<F, T>(cpu, ops, pc, int32_t(a) >= 0, pend);
        case INTERP_OP_BLTZAL:
            track_flush<T>(g, pend);  // the link write has no hook
            set_reg(cpu, 31, pc + 8);
            return cached_branch<F, T>(cpu, ops, pc, int32_t(a) < 0, pend);
        case INTERP_OP_BGEZAL:
            track_flush<T>(g, pend);
            set_reg(cpu, 31, pc + 8);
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
// into the batch and reaches no device deadline, 0 (the full tests on every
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

// block_mode's count tests, for a block whose marks and gates already passed.
inline int block_mode_cycles(const InterpBlock* b, uint32_t from, uint64_t count = psx_cycle_count,
                             uint32_t batch = g_psx_cyc_batch) {
    const uint32_t rest = b->cyc_max[from];
    const uint64_t lim = g_psx_cycle_fast_limit;
    const uint64_t dl = psx_next_service_cycle;
    // No device deadline falls inside what the rest may charge.
    const bool clear =
        batch < 0x80000000u && (psx_in_device_service || (dl && count + batch + rest < dl));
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

inline int block_mode(InterpBlock* b, uint32_t from, bool marks) {
    if (!block_mode_gates()) return 0;
    const int mode = block_mode_cycles(b, from);
    if (!mode || !marks) return mode;
    if ((g_dirty_ram_exec_pc_bitmap[b->exec_at[0]] & b->exec_mask[0]) != b->exec_mask[0] ||
        (g_dirty_ram_exec_pc_bitmap[b->exec_at[1]] & b->exec_mask[1]) != b->exec_mask[1])
        return 0;
    if (g_psx_icache_active && b->tags_gen != g_psx_icache_gen) {
        for (uint32_t k = from, a = b->pc + 4 * from; k < b->words; ++k, a += 4)
            if (g_psx_icache_tv[(a >> 2) & 1023] != a) return 0;
        if (from == 0) b->tags_gen = g_psx_icache_gen;
    }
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
        g[k <= INTERP_OP_SLTU ? op.rd : op.rt] = alu_value(op, a, b);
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
    for (uint32_t i = 0;; ++i, pc += 4) {
        if (S && mode && i < last && ops[i].kind >= INTERP_OP_SLL && ops[i].kind <= INTERP_OP_LUI) {
            const uint32_t j =
                mode == 2 ? run_alu_span<2, T>(cpu, ops, i, last, pend) : run_alu_span<1, T>(cpu, ops, i, last, pend);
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
        if (S && (op.kind == INTERP_OP_GENERIC || (op.flags & INTERP_OPF_STORE))) mode = block_mode(b, i + 1, true);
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
// (count, batch and batch limit) as the settled steps make one by one, which
// the entry bound keeps clear of every device deadline. Anything the locals
// cannot take (a device register, a hooked store, an instruction for the full
// step) writes them back first and runs the settled step itself.

// The facts the lean runner's charges rest on, beyond the settled mode.
inline bool lean_entry_ok(const CPUState* cpu) {
    // The switch is read once; reading it first changes nothing the guest sees.
    if (g_psx_load_delay < 0) [[unlikely]] psx_load_delay_enabled();
    return cpu->credit_slot < 32 && cpu->delay_reg <= 32 && !psx_in_device_service && !g_psx_cyc_local_acc &&
           g_psx_cyc_bb_defer <= 0 && g_psx_load_delay == 1 &&
           (g_ls_mode | g_ds_recording) == 0 && cpu->write_word == psx_write_word &&
           cpu->write_half == psx_write_half && cpu->write_byte == psx_write_byte;
}

// k_lean_io_end: a device-register read ran but moved what the steps after it
// rest on (an interrupt raised, a deadline moved): the block ends after it.
enum : int { k_lean_done = 0, k_lean_other = 1, k_lean_io_end = 2 };

// The run loop's room below the instruction guard for a cached block.
constexpr uint64_t k_block_guard_room_lean = 1000000 - INTERP_BLOCK_MAX_STEPS - 2;

// The register-only steps of the lean runner, each as `LABEL(kind): PRE;
// semantics; POST` on the step OP (a, b: its rs and rt values; set: the
// runner's register write).
#define LEAN_REGISTER_STEPS(LABEL, OP, PRE, POST)                                 \
    LABEL(SLL) : PRE; set(OP.rd, b << OP.sa); POST;                               \
    LABEL(SRL) : PRE; set(OP.rd, b >> OP.sa); POST;                               \
    LABEL(SRA) : PRE; set(OP.rd, uint32_t(int32_t(b) >> OP.sa)); POST;            \
    LABEL(SLLV) : PRE; set(OP.rd, b << (a & 31)); POST;                           \
    LABEL(SRLV) : PRE; set(OP.rd, b >> (a & 31)); POST;                           \
    LABEL(SRAV) : PRE; set(OP.rd, uint32_t(int32_t(b) >> (a & 31))); POST;        \
    LABEL(ADDU) : PRE; set(OP.rd, a + b); POST;                                   \
    LABEL(SUBU) : PRE; set(OP.rd, a - b); POST;                                   \
    LABEL(AND) : PRE; set(OP.rd, a & b); POST;                                    \
    LABEL(OR) : PRE; set(OP.rd, a | b); POST;                                     \
    LABEL(XOR) : PRE; set(OP.rd, a ^ b); POST;                                    \
    LABEL(NOR) : PRE; set(OP.rd, ~(a | b)); POST;                                 \
    LABEL(SLT) : PRE; set(OP.rd, uint32_t(int32_t(a) < int32_t(b))); POST;        \
    LABEL(SLTU) : PRE; set(OP.rd, uint32_t(a < b)); POST;                         \
    LABEL(ADDIU) : PRE; set(OP.rt, a + OP.imm); POST;                             \
    LABEL(SLTI) : PRE; set(OP.rt, uint32_t(int32_t(a) < int32_t(OP.imm))); POST;  \
    LABEL(SLTIU) : PRE; set(OP.rt, uint32_t(a < OP.imm)); POST;                   \
    LABEL(ANDI) : PRE; set(OP.rt, a & OP.imm); POST;                              \
    LABEL(ORI) : PRE; set(OP.rt, a | OP.imm); POST;                               \
    LABEL(XORI) : PRE; set(OP.rt, a ^ OP.imm); POST;                              \
    LABEL(LUI) : PRE; set(OP.rt, OP.imm); POST;
#define LEAN_CASE(k) case INTERP_OP_##k
#define LEAN_LABEL(k) bare_##k

// Mode 2 only: mode 1 lasts from a restored fast limit to the next device
// service, and stays with the settled steps.
// T: the PGXP tracking (track_mode()); the shadows its plain ALU steps leave
// pending are written before anything outside the lean steps runs.
template <int F, int T> struct LeanRun {
    static_assert(F == 2);
    CPUState* cpu;
    uint32_t* g;
    uint32_t cs, dr, dc, ret;
    uint64_t cnt;
    uint32_t bt, blim;
    uint64_t insns = 0;
    bool direct;   // stores may take the direct path (memory_direct_plain)
    bool scratch;  // memory_direct_scratchpad_free
    uint32_t chained = 0;  // blocks entered from the one before, not yet in the statistics
    uint32_t whole_runs = 0;  // whole-block memo passes, not yet in the statistics
    // The credits, with the spare slot INTERP_LEAN_NO_SLOT the absent touches write.
    alignas(16) uint8_t lc[48];

    bool live;  // the locals hold the state (write_back leaves it to the globals)
    bool ram_seen = false;  // the last load reached RAM (not the scratchpad)
    bool device_read = false;  // a device register was read
    bool taken = false;        // the last transfer a bare run decided
    // The block whose whole memo was just applied when it leaves the state it
    // began in (the count and batch aside): its next pass needs no key.
    const InterpBlock* steady = nullptr;
    uint64_t pend = 0;  // registers whose empty PGXP shadow is still to be written

    explicit LeanRun(CPUState* c) : cpu(c), g(c->gpr) { load(); }

    // The tracking around a step: before a step that runs a hook, the
    // pending shadows; after an ALU step, its hook or its pending note.
    [[gnu::always_inline]] void track_pre(const InterpOp& op) { track_before<T>(g, op, pend); }
    [[gnu::always_inline]] void track_post(const InterpOp& op, uint32_t a, uint32_t b) {
        track_alu_step<T>(g, op, g[op.pdst], a, b, pend);
    }

    [[gnu::always_inline]] void load() {
        cs = cpu->credit_slot;
        dr = cpu->delay_reg;
        dc = cpu->delay_credit;
        ret = cpu->retired_slot;
        cnt = psx_cycle_count;
        bt = g_psx_cyc_batch;
        blim = g_psx_cyc_batch_limit;
        direct = memory_direct_plain();
        scratch = memory_direct_scratchpad_free();
        std::memcpy(lc, cpu->load_credit, 33);
        live = true;
        steady = nullptr;
    }

    // Before anything outside the lean steps reads or changes the state.
    [[gnu::always_inline]] void settle() {
        if (live) write_back();
        track_flush<T>(g, pend);
    }

    [[gnu::always_inline]] void write_back() {
        live = false;
        std::memcpy(cpu->load_credit, lc, 33);
        cpu->credit_slot = uint8_t(cs);
        cpu->delay_reg = uint8_t(dr);
        cpu->delay_credit = dc;
        cpu->retired_slot = uint8_t(ret);
        psx_contract::psx_count_store(cnt);
        g_psx_cyc_batch = bt;
        g_psx_cyc_batch_limit = blim;
        g_dirty_ram_insns_run += insns;
        insns = 0;
        if (chained) {
            g_interp_block_stats.entries += chained;
            g_interp_block_stats.fast += chained;
            g_interp_block_stats.lean += chained;
            g_interp_block_stats.chained += chained;
            chained = 0;
        }
        if (whole_runs) {
            g_interp_block_stats.memo_runs += whole_runs;
            g_interp_block_stats.memo_whole += whole_runs;
            whole_runs = 0;
        }
        track_flush<T>(g, pend);
    }

    // cached_charge_one<2>.
    [[gnu::always_inline]] void charge_one() {
        cnt += bt + 1u;
        if (bt) bt = blim = 0;
    }
    // psx_contract_batch_limit_rule with no deadline reachable.
    [[gnu::always_inline]] void batch_rule(uint32_t n) {
        const uint32_t b = bt;
        if (b == 0) {
            const uint64_t dl = psx_next_service_cycle;
            uint32_t limit = 1;
            if (dl != 0 && dl > cnt) {
                const uint64_t d = dl - cnt;
                limit = d < 64 ? uint32_t(d) : 64u;
            }
            blim = limit;
        }
        if (b + n < blim) {
            bt = b + n;
            return;
        }
        bt = blim = 0;
        cnt += uint64_t(b) + n;
    }
    // The entry keeps the credit slot below 32 and the delay register at most
    // 32, and every step keeps them so: no clamps.
    [[gnu::always_inline]] void credit(const InterpOp& op) {
        const uint8_t have = lc[cs];
        if (have) lc[cs] = uint8_t(have - 1);
        else charge_one();
        lc[op.lclr[0]] = 0;
        lc[op.lclr[1]] = 0;
        lc[op.lclr[2]] = 0;
        if (op.flags & INTERP_OPF_NOCOMMIT) return;
        lc[dr] = uint8_t(dc);
        ret = dr;
        cs |= dr & 31;
        dr = 32;
    }
    [[gnu::always_inline]] void load_prologue(const InterpOp& op) {
        if (lc[cs]) --lc[cs];
        else batch_rule(1);
        lc[op.lclr[0]] = 0;  // the base register (a load's only touch)
        const uint32_t slot = op.rt == dr ? 0u : dr;
        lc[slot] = uint8_t(dc);
        ret = slot;
        cs |= slot & 31;
        dr = 32;
        lc[cs] = 0;
        cs = 0;
    }
    [[gnu::always_inline]] void set(uint32_t r, uint32_t v) {
        g[r] = v;
        g[0] = 0;
    }
    // A byte load from RAM leaves for the settled step while any of these is on.
    static bool byte_gates() {
        return g_psx_poll_proof != 0 || g_ls_replay_active || g_ram_read_watch_active || g_dma_exec_depth;
    }
    // The bookkeeping of a load that reaches RAM (a byte load's charge folds
    // the batch in, as psx_advance_cycles does) or the scratchpad.
    template <bool Byte> [[gnu::always_inline]] void ram_load_timing(const InterpOp& op) {
        load_prologue(op);
        dc = 5;
        const uint32_t n = ret == 32 ? 7u : 5u;
        if constexpr (Byte) {
            cnt += uint64_t(bt) + n;
            if (bt) bt = blim = 0;
        } else {
            batch_rule(n);
        }
        dr = op.rt;
        ram_seen = true;
    }
    [[gnu::always_inline]] void scratch_load_timing(const InterpOp& op) {
        load_prologue(op);
        dc = 0;
        dr = op.rt;
        ram_seen = false;
    }
    // The state a block's memo keys on beside slots 0-31, packed; false when
    // a field is past its room. The batch and its limit sit above
    // k_memo_key_credit_bits, so a key with them cleared is the state the
    // transfer's fold leaves.
    static constexpr uint32_t k_memo_key_credit_bits = 40;
    static uint32_t memo_key_batch(uint64_t k) { return uint32_t(k >> 40 & 0xFFF); }
    static uint32_t memo_key_limit(uint64_t k) { return uint32_t(k >> 52); }
    [[gnu::always_inline]] bool memo_key(uint64_t& key) const {
        if (dc > 0xFFu || (bt | blim) > 0xFFFu) return false;
        key = uint64_t(cs) | uint64_t(dr) << 8 | uint64_t(ret) << 16 | uint64_t(lc[32]) << 24 | uint64_t(dc) << 32 |
              uint64_t(bt) << 40 | uint64_t(blim) << 52;
        return true;
    }
    [[gnu::always_inline]] bool memo_matches(const InterpCreditMemo& m, uint64_t key) const {
        if (key != m.key_in) return false;
        uint64_t x[4], y[4];
        std::memcpy(x, lc, 32);
        std::memcpy(y, m.lc_in, 32);
        return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
    }
    void memo_enter(InterpCreditMemo& m, uint64_t key) {
        m.valid = 0;
        m.whole = 0;
        m.steady = 0;
        device_read = false;
        std::memcpy(m.lc_in, lc, 32);
        m.key_in = key;
    }
    // Records the state now into one of the memo's points (`mid` or `out`);
    // false when it does not pack.
    bool memo_store(uint8_t* lc_to, uint64_t& key_to, uint32_t& cycles_to, uint64_t cnt_in) {
        uint64_t key;
        if (!memo_key(key)) return false;
        std::memcpy(lc_to, lc, 32);
        key_to = key;
        cycles_to = uint32_t(cnt - cnt_in);
        return true;
    }
    [[gnu::always_inline]] void memo_exit(const uint8_t* lc_from, uint64_t k, uint32_t cycles) {
        std::memcpy(lc, lc_from, 32);
        cs = uint32_t(k & 0xFF);
        dr = uint32_t(k >> 8 & 0xFF);
        ret = uint32_t(k >> 16 & 0xFF);
        lc[32] = uint8_t(k >> 24);
        dc = uint32_t(k >> 32 & 0xFF);
        bt = memo_key_batch(k);
        blim = memo_key_limit(k);
        cnt += cycles;
    }

    // The bookkeeping alone of a step that ran bare; a load reached RAM when `ram`.
    void timing_only(const InterpOp& op, bool ram) {
        const uint8_t k = op.kind;
        if (k < INTERP_OP_LB || k > INTERP_OP_LW) credit(op);
        else if (!ram) scratch_load_timing(op);
        else if (k == INTERP_OP_LB || k == INTERP_OP_LBU) ram_load_timing<true>(op);
        else ram_load_timing<false>(op);
    }

    // The steps ops[0..n) without the bookkeeping, each load reaching the
    // memory `ram` names for it: returns how many ran (a step that would go
    // elsewhere or leave stops it before it changes anything). A transfer
    // only decides (into `taken`); its delay slot comes next.
    uint32_t bare(const InterpOp* ops, uint32_t n, uint64_t ram) {
        // Threaded, one entry per kind and operand source (INTERP_BARE_FWD_*):
        // an operand the step before wrote comes from a host register, not
        // back through the guest register file.
#define LEAN_FOUR(k) &&bare_##k##_0, &&bare_##k##_1, &&bare_##k##_2, &&bare_##k##_3
#define LEAN_STOP4 &&bare_stop, &&bare_stop, &&bare_stop, &&bare_stop
        static const void* const k_at[] = {
            LEAN_STOP4,       LEAN_FOUR(SLL),  LEAN_FOUR(SRL),   LEAN_FOUR(SRA),  LEAN_FOUR(SLLV), LEAN_FOUR(SRLV),
            LEAN_FOUR(SRAV),  LEAN_FOUR(ADDU), LEAN_FOUR(SUBU),  LEAN_FOUR(AND),  LEAN_FOUR(OR),   LEAN_FOUR(XOR),
            LEAN_FOUR(NOR),   LEAN_FOUR(SLT),  LEAN_FOUR(SLTU),  LEAN_FOUR(ADDIU), LEAN_FOUR(SLTI), LEAN_FOUR(SLTIU),
            LEAN_FOUR(ANDI),  LEAN_FOUR(ORI),  LEAN_FOUR(XORI),  LEAN_FOUR(LUI),  LEAN_FOUR(LB),   LEAN_FOUR(LBU),
            LEAN_FOUR(LH),    LEAN_FOUR(LHU),  LEAN_FOUR(LW),    LEAN_FOUR(SB),   LEAN_FOUR(SH),   LEAN_FOUR(SW),
            LEAN_FOUR(BEQ),   LEAN_FOUR(BNE),  LEAN_FOUR(BLEZ),  LEAN_FOUR(BGTZ), LEAN_FOUR(BLTZ), LEAN_FOUR(BGEZ),
            LEAN_STOP4,       LEAN_STOP4,      LEAN_FOUR(J),     LEAN_STOP4,      LEAN_STOP4,
        };
#undef LEAN_FOUR
#undef LEAN_STOP4
        static_assert(sizeof k_at / sizeof k_at[0] == 4u * (INTERP_OP_TERM + 1u));
        static_assert(INTERP_OP_SLL == 1 && INTERP_OP_LUI == 21 && INTERP_OP_LB == 22 && INTERP_OP_SW == 29 &&
                      INTERP_OP_BEQ == 30 && INTERP_OP_BGEZ == 35 && INTERP_OP_J == 38 && INTERP_OP_TERM == 40);
        const InterpOp* o = ops;
        const InterpOp* const end = ops + n;
        uint32_t a, b, last = 0, v;
        // The register write, which the next step may read from `last`.
        const auto set = [&](uint32_t r, uint32_t x) {
            g[r] = x;
            g[0] = 0;
            last = x;
        };
#define LEAN_NEXT                \
    if (++o == end) return n;    \
    goto* k_at[o->bare]
#define LEAN_FETCH(k)                \
    bare_##k##_0 : a = g[o->rs];     \
    b = g[o->rt];                    \
    goto bare_##k;                   \
    bare_##k##_1 : a = last;         \
    b = g[o->rt];                    \
    goto bare_##k;                   \
    bare_##k##_2 : a = g[o->rs];     \
    b = last;                        \
    goto bare_##k;                   \
    bare_##k##_3 : a = b = last;     \
    goto bare_##k;
        if (o == end) return 0;
        goto* k_at[o->bare];
        LEAN_FETCH(SLL) LEAN_FETCH(SRL) LEAN_FETCH(SRA) LEAN_FETCH(SLLV) LEAN_FETCH(SRLV) LEAN_FETCH(SRAV)
        LEAN_FETCH(ADDU) LEAN_FETCH(SUBU) LEAN_FETCH(AND) LEAN_FETCH(OR) LEAN_FETCH(XOR) LEAN_FETCH(NOR)
        LEAN_FETCH(SLT) LEAN_FETCH(SLTU) LEAN_FETCH(ADDIU) LEAN_FETCH(SLTI) LEAN_FETCH(SLTIU) LEAN_FETCH(ANDI)
        LEAN_FETCH(ORI) LEAN_FETCH(XORI) LEAN_FETCH(LUI) LEAN_FETCH(LB) LEAN_FETCH(LBU) LEAN_FETCH(LH)
        LEAN_FETCH(LHU) LEAN_FETCH(LW) LEAN_FETCH(SB) LEAN_FETCH(SH) LEAN_FETCH(SW) LEAN_FETCH(BEQ)
        LEAN_FETCH(BNE) LEAN_FETCH(BLEZ) LEAN_FETCH(BGTZ) LEAN_FETCH(BLTZ) LEAN_FETCH(BGEZ) LEAN_FETCH(J)
#undef LEAN_FETCH
        LEAN_REGISTER_STEPS(LEAN_LABEL, (*o), track_pre(*o), track_post(*o, a, b); LEAN_NEXT)
    bare_BEQ:
        taken = a == b;
        LEAN_NEXT;
    bare_BNE:
        taken = a != b;
        LEAN_NEXT;
    bare_BLEZ:
        taken = int32_t(a) <= 0;
        LEAN_NEXT;
    bare_BGTZ:
        taken = int32_t(a) > 0;
        LEAN_NEXT;
    bare_BLTZ:
        taken = int32_t(a) < 0;
        LEAN_NEXT;
    bare_BGEZ:
        taken = int32_t(a) >= 0;
        LEAN_NEXT;
    bare_J:
        taken = true;
        LEAN_NEXT;
    bare_LB:
    bare_LBU: {
        const uint32_t addr = a + o->imm, p = addr & 0x1FFFFFFFu;
        if (addr >= 0xC0000000u) goto bare_stop;
        if (ram >> (o - ops) & 1u) {
            if (p >= 0x800000u || byte_gates()) goto bare_stop;
            v = g_psx_ram_base[p & g_psx_ram_mask];
        } else {
            if (p < 0x800000u || (p & 0x1FFFFC00u) != 0x1F800000u || !scratch) goto bare_stop;
            v = *memory_direct_scratchpad_ptr(p);
        }
        track_pre(*o);
        set(o->rt, o->kind == INTERP_OP_LB ? uint32_t(int32_t(int8_t(v))) : v);
        track_loaded<T>(g, *o, a + o->imm, last, pend);
        LEAN_NEXT;
    }
#define LEAN_BARE_LOAD(k, size, sign)                                          \
    bare_##k : if (!bare_load<size, sign>(*o, a, ram >> (o - ops) & 1u, v)) goto bare_stop; \
    track_pre(*o);                                                              \
    set(o->rt, v);                                                              \
    track_loaded<T>(g, *o, a + o->imm, v, pend);                               \
    LEAN_NEXT;
#define LEAN_BARE_STORE(k, size, mask)                                         \
    bare_##k : track_pre(*o);                                                  \
    if (!bare_store<size>(*o, a, b & (mask))) goto bare_stop;                   \
    if constexpr (T != 0) psx_pgxp_store(g, o->word, a + o->imm, b);            \
    LEAN_NEXT;
        LEAN_BARE_LOAD(LH, 2, true)
        LEAN_BARE_LOAD(LHU, 2, false)
        LEAN_BARE_LOAD(LW, 4, false)
        LEAN_BARE_STORE(SB, 1, 0xFFu)
        LEAN_BARE_STORE(SH, 2, 0xFFFFu)
        LEAN_BARE_STORE(SW, 4, 0xFFFFFFFFu)
#undef LEAN_BARE_LOAD
#undef LEAN_BARE_STORE
    bare_stop:
        return uint32_t(o - ops);
#undef LEAN_NEXT
    }
    // A RAM or scratchpad word, or halfword extended.
    template <uint32_t Size, bool Signed> static uint32_t read_at(const uint8_t* at) {
        if constexpr (Size == 4) {
            uint32_t v;
            std::memcpy(&v, at, 4);
            return v;
        } else {
            uint16_t h;
            std::memcpy(&h, at, 2);
            return Signed ? uint32_t(int32_t(int16_t(h))) : h;
        }
    }
    template <uint32_t Size, bool Signed>
    [[gnu::always_inline]] bool bare_load(const InterpOp& op, uint32_t a, bool ram, uint32_t& v) {
        const uint32_t addr = a + op.imm, p = addr & 0x1FFFFFFFu;
        if (addr & (Size - 1)) return false;
        const uint8_t* at;
        if (ram) {
            if (p >= 0x800000u) return false;
            at = g_psx_ram_base + (p & g_psx_ram_mask & ~(Size - 1));
        } else {
            if (p < 0x800000u || addr >= 0xC0000000u || (p & 0x1FFFFC00u) != 0x1F800000u || !scratch) return false;
            at = memory_direct_scratchpad_ptr(p & ~(Size - 1));
        }
        v = read_at<Size, Signed>(at);
        return true;
    }
    template <uint32_t Size> [[gnu::always_inline]] bool bare_store(const InterpOp& op, uint32_t a, uint32_t v) {
        const uint32_t addr = a + op.imm;
        if (!direct || (addr & (Size - 1))) return false;
        uint8_t* const at = memory_direct_plain_target<Size>(addr, scratch);
        if (!at) return false;
        g_debug_last_store_pc = op.pc;
        ++g_guest_store_count;
        memory_direct_put(at, v, Size);
        return true;
    }

    // One step below the transfers.
    [[gnu::always_inline]] int simple(const InterpOp& op) {
        const uint8_t k = op.kind;
        const uint32_t a = g[op.rs], b = g[op.rt];
        switch (k) {
            LEAN_REGISTER_STEPS(LEAN_CASE, op, track_pre(op); credit(op), track_post(op, a, b); return k_lean_done)
            case INTERP_OP_LB:
            case INTERP_OP_LBU: {
                const uint32_t addr = a + op.imm, p = addr & 0x1FFFFFFFu;
                if (addr >= 0xC0000000u) return k_lean_other;
                uint32_t v;
                track_pre(op);
                if (p < 0x800000u) {
                    if (byte_gates()) return k_lean_other;
                    ram_load_timing<true>(op);
                    v = g_psx_ram_base[p & g_psx_ram_mask];
                } else if ((p & 0x1FFFFC00u) == 0x1F800000u && scratch) {
                    scratch_load_timing(op);
                    v = *memory_direct_scratchpad_ptr(p);
                } else {
                    return k_lean_other;
                }
                v = k == INTERP_OP_LB ? uint32_t(int32_t(int8_t(v))) : v;
                set(op.rt, v);
                track_loaded<T>(g, op, addr, v, pend);
                return k_lean_done;
            }
            case INTERP_OP_LH:
                track_pre(op);
                return tracked_load(op, a, load<2, true>(op, a));
            case INTERP_OP_LHU:
                track_pre(op);
                return tracked_load(op, a, load<2, false>(op, a));
            case INTERP_OP_LW:
                track_pre(op);
                return tracked_load(op, a, load<4, false>(op, a));
            case INTERP_OP_SB:
                track_pre(op);
                return tracked_store(op, a, b, store<1>(op, a, b & 0xFFu));
            case INTERP_OP_SH:
                track_pre(op);
                return tracked_store(op, a, b, store<2>(op, a, b & 0xFFFFu));
            case INTERP_OP_SW:
                track_pre(op);
                return tracked_store(op, a, b, store<4>(op, a, b));
            default: return k_lean_other;
        }
    }

    // The hook of a load or store the lean step made (c from it); the
    // pending shadows went out before it, since the value it reads may
    // belong to one of them.
    [[gnu::always_inline]] int tracked_load(const InterpOp& op, uint32_t a, int c) {
        if constexpr (T != 0)
            if (c != k_lean_other) track_loaded<T>(g, op, a + op.imm, g[op.rt], pend);
        return c;
    }
    [[gnu::always_inline]] int tracked_store(const InterpOp& op, uint32_t a, uint32_t b, int c) {
        if constexpr (T != 0)
            if (c != k_lean_other) psx_pgxp_store(g, op.word, a + op.imm, b);
        return c;
    }

    // Halfword and word loads, one form per width.
    template <uint32_t Size, bool Signed> [[gnu::always_inline]] int load(const InterpOp& op, uint32_t a) {
        const uint32_t addr = a + op.imm, p = addr & 0x1FFFFFFFu;
        if (addr & (Size - 1)) return k_lean_other;  // the settled step raises the error
        const uint8_t* at;
        if (p < 0x800000u) {
            ram_load_timing<false>(op);
            at = g_psx_ram_base + (p & g_psx_ram_mask & ~(Size - 1));
        } else if (addr < 0xC0000000u && (p & 0x1FFFFC00u) == 0x1F800000u && scratch) {
            scratch_load_timing(op);
            at = memory_direct_scratchpad_ptr(p & ~(Size - 1));
        } else {
            return addr < 0xC0000000u && mmio_read_untimed(p) ? quiet_read<Size, Signed>(op, p) : k_lean_other;
        }
        set(op.rt, read_at<Size, Signed>(at));
        return k_lean_done;
    }

    // An untimed device register read while the devices are quiet at the
    // read's count: the bus's charges (psx_cyc_load_word_slow's) and answer
    // without leaving the block. Anything else goes to the settled step.
    template <uint32_t Size, bool Signed> [[gnu::always_inline]] int quiet_read(const InterpOp& op, uint32_t p) {
        const int32_t on = g_psx_mmio_wait;
        if (on < 0 || g_psx_render_pass_active) return k_lean_other;
        const uint32_t wait = psx_cyc_region_wait(p, Size);
        const uint32_t slot = op.rt == dr ? 0u : dr;
        const uint32_t cost = 2u + wait + (slot == 32 ? 2u : 0u);
        // The consume's charge and the read's own, with the batch folded in.
        if (!psx_devices_quiet_at(cnt + bt + (lc[cs] ? 0u : 1u) + cost)) return k_lean_other;
        load_prologue(op);
        dc = 2u + wait;
        cnt += uint64_t(bt) + cost;  // psx_advance_cycles: the batch folds in
        bt = blim = 0;
        dr = op.rt;
        psx_contract::psx_count_store(cnt);
        g_psx_cyc_batch = 0;
        g_psx_cyc_batch_limit = 0;
        const uint32_t stat = i_stat;
        const uint64_t dl = psx_next_service_cycle, lim = g_psx_cycle_fast_limit, quiet = g_psx_devices_quiet_until;
        ++g_interp_block_stats.quiet_reads;
        device_read = true;
        uint32_t v = mmio_read_quiet(p & ~(Size - 1), Size);
        if constexpr (Size == 2) v = Signed ? uint32_t(int32_t(int16_t(v))) : (v & 0xFFFFu);
        set(op.rt, v);
        const bool moved = stat != i_stat || dl != psx_next_service_cycle || lim != g_psx_cycle_fast_limit ||
                           quiet != g_psx_devices_quiet_until || g_psx_devices_deadline_stale;
        return moved ? k_lean_io_end : k_lean_done;
    }

    template <uint32_t Size> [[gnu::always_inline]] int store(const InterpOp& op, uint32_t a, uint32_t v) {
        const uint32_t addr = a + op.imm;
        if (!direct || (addr & (Size - 1))) return k_lean_other;
        uint8_t* const at = memory_direct_plain_target<Size>(addr, scratch);
        if (!at) return k_lean_other;
        credit(op);
        g_debug_last_store_pc = op.pc;
        ++g_guest_store_count;
        memory_direct_put(at, v, Size);
        return k_lean_done;
    }
};

// Chains and the blocks each has already taken: a block whose chain_ok is
// the current epoch passed every test of the loop's top but the count and
// the credit registers. Anything but lean steps and a quiet interrupt check
// in between starts a new epoch.
uint32_t s_lean_epoch = 1;

inline void lean_chain_forget(void) {
    if (++s_lean_epoch == 0) [[unlikely]] {
        if (g_interp_block_table)
            for (uint32_t i = 0; i < INTERP_BLOCK_TABLE_SIZE; ++i) g_interp_block_table[i].chain_ok = 0;
        s_lean_epoch = 1;
    }
}

// psx_interrupts_checked_at_current_cycle with the count and batch in the
// lean locals (no local accumulator: the lean entry's rule).
template <class LR> [[gnu::always_inline]] inline bool lean_checked_here(const LR& L, uint32_t pc) {
    return g_irq.last_check_cycle == L.cnt + L.bt && ((g_irq.last_check_pc ^ pc) & 0x1FFFFFFF) == 0;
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
    if (g_idle_skip_enabled && (idle >= 0 ? idle : (idle = psx_idle_skip_is_enabled()))) {
        if (!psx_idle_note_quick(cpu, pc, L.cnt + bt)) return false;
        g_irq.last_check_pc = pc;
        g_irq.last_check_cycle = L.cnt + bt;
    }
    if (bt) {
        L.bt = L.blim = 0;
        L.cnt += bt;
    }
    irq_count_empty_check();
    if (g_ls_suppress_record > 0) --g_ls_suppress_record;
    s_last_dirty_irq_pump_insns = g_dirty_ram_insns_run + L.insns;
    return true;
}

// The settled step and delay slot, kept out of line so the lean loop's locals stay in registers.
template <int F, int T>
[[gnu::noinline, gnu::cold]] int lean_settled_step(CPUState* cpu, const InterpOp* ops, uint32_t pc, uint64_t& pend) {
    uint32_t nx;
    return cached_step<F, T>(cpu, ops, pc, &nx, pend);
}
template <int F, int T>
[[gnu::noinline, gnu::cold]] void lean_settled_slot(CPUState* cpu, const InterpOp& op, uint32_t pc, uint64_t& pend) {
    cached_slot<F, T>(cpu, op, pc, pend);
}

// What a lean run leaves the loop to do: continue from its top at `resume`,
// the post-step handling of the step just run (r, w, next), or leave.
enum : int { k_lean_resume = 0, k_lean_post = 1, k_lean_break = 2, k_lean_jumped = 3, k_lean_jumped_poll = 4 };

// One block; k_lean_jumped is a transfer with its slot run and cpu->pc set
// (k_lean_jumped_poll the same from a poll-shaped block that ran its steps)
// (k_lean_post otherwise).
template <int F, int T>
[[gnu::always_inline]] inline int lean_block(CPUState* cpu, LeanRun<F, T>& L, InterpBlock* blk, uint64_t& n_io,
                                             bool& plain, int& r, uint32_t& w, uint32_t& next, uint32_t& resume) {
    g_unsupported_seen = 0;
    const InterpOp* ops = blk->ops;
    const uint32_t last = blk->steps - 1u;
    InterpCreditMemo& m = blk->memo;
    // A steady block again, its batch folded at the transfer: in the state its memo keys on.
    const bool again = blk == L.steady && (L.bt | L.blim) == 0;
    L.steady = nullptr;
    uint32_t from = 0;
    bool record = false;
    uint64_t key = 0, cnt_in = 0;
    if (!m.refused && (last != 0 || blk->memo_whole)) {
        // With every batch limit the steps can meet at its full size, their
        // bookkeeping depends only on the entry state and the memory the loads reach.
        const uint64_t dl = psx_next_service_cycle;
        const bool far = dl != 0 && dl > L.cnt + L.bt + blk->cyc_max[0] + 64u && (again || L.memo_key(key));
        if (far && (again || (m.valid && L.memo_matches(m, key)))) {
            // A whole memo takes the transfer's decision and its slot in the same run.
            const uint32_t words = m.whole ? last + 2u : last;
            from = L.bare(ops, words, m.ram);
            if (from == words && m.whole) {
                ++L.whole_runs;
                if (again) {
                    L.cnt += m.cycles_out;
                    L.bt = L.memo_key_batch(m.key_out);
                    L.blim = L.memo_key_limit(m.key_out);
                } else {
                    L.memo_exit(m.lc_out, m.key_out, m.cycles_out);
                }
                if (m.steady) L.steady = blk;
                // r, w and next the chain sets if it hands this transfer back.
                const InterpOp& op = ops[last];
                const uint32_t pc = blk->pc + 4 * last;
                L.insns += last + 1u;
                n_io += last;
                g_interp.exception_raised = 0;
                cpu->pc = L.taken ? op.imm : pc + 8;
                return k_lean_jumped;
            }
            if (from >= last) {
                // All the steps ran (a transfer's decision takes nothing back).
                ++g_interp_block_stats.memo_runs;
                from = last;
                L.memo_exit(m.lc_mid, m.key_mid, m.cycles_mid);
            } else {
                ++g_interp_block_stats.memo_partial;
                for (uint32_t k = 0; k < from; ++k) L.timing_only(ops[k], m.ram >> k & 1u);
            }
        }
        record = far && from == 0 && (!again || L.memo_key(key));
        cnt_in = L.cnt;
        if (record) L.memo_enter(m, key);
    }
    uint64_t ram = 0;
    const InterpOp* o = ops + from;
    for (const InterpOp* const end = ops + last; o != end; ++o) {
        const int c = L.simple(*o);
        if (record && (o->flags & (INTERP_OPF_MEM | INTERP_OPF_STORE)) == INTERP_OPF_MEM)
            ram |= uint64_t(L.ram_seen) << (o - ops);
        if (c != k_lean_done) [[unlikely]] {
            // The settled step takes it; the rest restarts from the loop's top.
            const uint32_t i = uint32_t(o - ops);
            L.insns += i;
            L.write_back();
            const uint32_t pc = blk->pc + 4 * i;
            n_io += i;
            const int rr = c == k_lean_io_end ? 0 : lean_settled_step<F, T>(cpu, ops + i, pc, L.pend);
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
    }
    if (record) {
        // A block that reads device registers would record nothing, pass after pass.
        if (L.device_read) {
            m.refused = 1;
        } else if (L.memo_store(m.lc_mid, m.key_mid, m.cycles_mid, cnt_in)) {
            m.ram = ram;
            m.valid = 1;
        }
    }
    const uint32_t i = uint32_t(o - ops);
    L.insns += i;
    n_io += i;
    const uint32_t pc = blk->pc + 4 * i;
    // The last step.
    const InterpOp& op = ops[i];
    w = op.word;
    next = pc + 4;
    if (op.kind < INTERP_OP_BEQ && op.kind != INTERP_OP_GENERIC) {
        if (L.simple(op) != k_lean_other) {
            L.write_back();
            r = 0;
            return k_lean_post;
        }
        L.write_back();
        r = lean_settled_step<F, T>(cpu, ops + i, pc, L.pend);
        return k_lean_post;
    }
    if (op.kind == INTERP_OP_GENERIC || op.kind == INTERP_OP_TERM) {
        L.write_back();
        r = lean_settled_step<F, T>(cpu, ops + i, pc, L.pend);
        return k_lean_post;
    }
    L.credit(op);
    uint32_t* g = cpu->gpr;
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
            L.set(31, pc + 8);
            taken = int32_t(a) < 0;
            break;
        case INTERP_OP_BGEZAL:
            L.set(31, pc + 8);
            taken = int32_t(a) >= 0;
            break;
        case INTERP_OP_J: taken = true; break;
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
    g_interp.exception_raised = 0;
    const InterpOp& slot = ops[i + 1];
    int sc = k_lean_other;
    if (slot.kind == INTERP_OP_GENERIC || (sc = L.simple(slot)) != k_lean_done) {
        L.write_back();
        lean_chain_forget();  // the full step may reach anything
        if (sc == k_lean_io_end) {
            ++g_dirty_ram_insns_run;
        } else {
            lean_settled_slot<F, T>(cpu, slot, pc + 4, L.pend);
        }
        r = 1;
        if (delay_slot_faulted(cpu, pc)) return k_lean_post;
        L.load();
    } else {
        ++L.insns;
        r = 1;
        // A lean slot raises nothing.
        if (record && m.valid && blk->memo_whole && !L.device_read &&
            L.memo_store(m.lc_out, m.key_out, m.cycles_out, cnt_in)) {
            if ((slot.flags & (INTERP_OPF_MEM | INTERP_OPF_STORE)) == INTERP_OPF_MEM && L.ram_seen)
                m.ram |= uint64_t(1) << (i + 1);
            m.whole = 1;
            // Steady: the exit is the entry once the transfer folds the batch in.
            constexpr uint32_t bits = LeanRun<F, T>::k_memo_key_credit_bits;
            constexpr uint64_t k_low = (uint64_t(1) << bits) - 1;
            m.steady = ((m.key_out ^ m.key_in) & k_low) == 0 && (m.key_in >> bits) == 0 &&
                       std::memcmp(m.lc_out, m.lc_in, 32) == 0;
        }
    }
    cpu->pc = taken ? target : pc + 8;
    return blk->poll ? k_lean_jumped_poll : k_lean_jumped;
}

// The run loop's fixed facts and the page state it carries between blocks.
struct LeanLoop {
    uint32_t stop;
    bool chain;  // out of any span, not in the game text, not a kernel entry
    bool dirty_flag;
    uint32_t page;
};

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

// ---- Quiet poll loops -------------------------------------------------------
// A block that loops on itself reading I_STAT while the devices are quiet
// runs pass after pass the same way: the same registers, credits and charges,
// and one quiet read, one empty interrupt check and one chained entry each.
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

// At the chain point of blk before its next pass: takes the passes it may
// at once and notes the state for the next point.
template <class LR>
void poll_skip(PollWatch& w, LR& L, const CPUState* cpu, const InterpBlock* blk, uint64_t& n, int idle) {
    const uint64_t dcnt = L.cnt - w.cnt, dn = n - w.n, dins = g_dirty_ram_insns_run + L.insns - w.insns;
    const bool steady =
        w.blk == blk && g_interp_block_stats.quiet_reads - w.quiet == 1 && g_mmio_access_count - w.mmio == 1 &&
        g_irq_stats.cp_entries - w.entries == 1 && g_irq_stats.cp_fast_empty - w.empty == 1 &&
        g_irq.fast_maintenance - w.maint == 1 && g_interp_block_stats.chained + L.chained - w.chained == 1 &&
        L.cs == w.cs && L.dr == w.dr && L.dc == w.dc && L.ret == w.ret && L.bt == w.bt && L.blim == w.blim &&
        std::memcmp(L.lc, w.lc, 33) == 0 && std::memcmp(cpu->gpr, w.gpr, sizeof w.gpr) == 0 && dcnt && dn;
    poll_note(w, L, cpu, blk, n);
    if (!steady) return;
    const InterpOp& ld = blk->ops[blk->poll - 1];
    const uint32_t p = (cpu->gpr[ld.rs] + ld.imm) & 0x1FFFFFFFu;
    if (p < 0x1F801070u || p > 0x1F801073u || g_ls_suppress_record || g_shadow_mmio_watch || g_psx_render_pass_active ||
        !sio_tick_idle())
        return;
    // Every pass's reads and charges stay short of the devices' next event
    // and deadline, with room for the batch limit's reach.
    const uint64_t dl = psx_next_service_cycle, lim = g_psx_cycle_fast_limit;
    const uint64_t edge = dl < g_psx_devices_quiet_until ? dl : g_psx_devices_quiet_until;
    const uint64_t room = 2 * dcnt + blk->cyc_max[0] + 256;
    if (!dl || (lim && lim >= L.cnt) || L.cnt + room >= edge) return;
    uint64_t k = (edge - L.cnt - room) / dcnt;
    // The empty checks stop short of the check's poll.
    const uint32_t to_poll = (0x4000u - ((g_irq.fast_maintenance + 1u) & 0x3FFFu)) & 0x3FFFu;
    k = k < to_poll ? k : (to_poll ? to_poll - 1u : 0u);
    // The chain points stay short of the debug poll and the guard.
    const uint64_t to_debug = (4095u - n % 4096u) / dn;
    k = k < to_debug ? k : to_debug;
    if (n + 2 * dn + 64 >= k_block_guard_room_lean) return;
    const uint64_t to_guard = (k_block_guard_room_lean - n - 2 * dn - 64) / dn;
    k = k < to_guard ? k : to_guard;
    // No pass may meet the cycle a full check was made at.
    const uint64_t at = L.cnt + L.bt;
    if (g_irq.last_check_cycle > at && g_irq.last_check_cycle <= at + (k + 1) * dcnt) return;
    if (!k) return;
    L.cnt += k * dcnt;
    L.insns += k * dins;
    n += k * dn;
    L.chained += uint32_t(k);
    g_interp_block_stats.quiet_reads += k;
    g_interp_block_stats.poll_skips += k;
    g_mmio_access_count += k;
    g_irq_stats.cp_entries += k;
    g_irq_stats.cp_fast_empty += k;
    g_irq.fast_maintenance += uint32_t(k);
    s_last_dirty_irq_pump_insns = g_dirty_ram_insns_run + L.insns;
    // Each pass's idle note started tracking afresh at its device read: the last one stands.
    if (g_idle_skip_enabled && idle > 0 && psx_idle_note_quick(cpu, blk->pc, L.cnt + L.bt)) {
        g_irq.last_check_pc = blk->pc;
        g_irq.last_check_cycle = L.cnt + L.bt;
    }
    poll_note(w, L, cpu, blk, n);
}

// Lean blocks one after another: after each transfer the run loop's own
// handling of it, in its order, and the next block when the loop's top would
// hand it to the lean runner with the same mode; anything else goes back to
// the loop at the matching point.
template <int F, int T>
[[gnu::noinline]] int run_block_lean(CPUState* cpu, InterpBlock* blk, LeanLoop& ll, uint64_t& n, bool& plain, int& r,
                                     uint32_t& w, uint32_t& next, uint32_t& resume) {
    lean_chain_forget();  // the stop and the entry's gates are this chain's
    const bool chain = ll.chain;
    // The locals stay live from block to block while nothing else runs.
    LeanRun<F, T> L(cpu);
    PollWatch& poll = s_poll_watch;
    poll.blk = nullptr;
    int idle = -1;
    const auto leave = [&L](int c) {
        L.settle();
        return c;
    };
    for (;;) {
        const int c = lean_block<F, T>(cpu, L, blk, n, plain, r, w, next, resume);
        if (c != k_lean_jumped && c != k_lean_jumped_poll) return leave(c);
        {
            // A block this chain already took: only lean steps ran since, so
            // the gates the loop's top tests (plain, the cache switch, a
            // pending load, the dirty page) still hold, and nothing outside
            // set the flags tested here first. The overlay query asks first:
            // a yes goes the whole way, where it is asked again.
            const uint32_t t = cpu->pc;
            InterpBlock* const nb = &g_interp_block_table[(t >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
            if (t != 0 && nb->pc == t && nb->chain_ok == s_lean_epoch && chain && n + 2 < k_block_guard_room_lean &&
                (n + 1) % 4096 != 0 && !(g_psx_call_bail | g_rfe_escape_pending | g_psx_mod_function_entry_hooks) &&
                !(g_overlay_loader_live && overlay_loader_is_candidate(t & 0x1FFFFFFF))) {
                ++L.insns;
                ++n;
                // A check with anything to do leaves no trace before it falls back.
                if (lean_checked_here(L, t) || lean_quiet_check(cpu, L, t, idle)) {
                    ll.dirty_flag = true;
                    ll.page = (t & 0x1FFFFFFF) >> 12;
                    resume = t;
                    if (block_mode_cycles(nb, 0, L.cnt, L.bt) != F || !(L.cs < 32 && L.dr <= 32))
                        return leave(k_lean_resume);
                    ++L.chained;
                    // While PGXP tracks, a pass's load and register steps give
                    // each pass the same shadows as the one before.
                    if (c == k_lean_jumped_poll && nb == blk) poll_skip(poll, L, cpu, blk, n, idle);
                    blk = nb;
                    continue;
                }
                --L.insns;
                --n;
            }
        }
        if (!ll.chain || g_unsupported_seen || n + 1 >= k_block_guard_room_lean) {
            // The transfer that ended the block, for the run loop's post-step handling.
            const uint32_t lastpc = blk->pc + 4u * (blk->steps - 1u);
            r = 1;
            w = blk->ops[blk->steps - 1].word;
            next = lastpc + 4;
            return leave(k_lean_post);
        }
        ++L.insns;
        ++n;
        plain = plain_block();
        if (g_psx_call_bail) return leave(k_lean_break);
        if (g_rfe_escape_pending) {
            L.write_back();
            lean_chain_forget();
            psx_rfe_escape_check(cpu);
            L.load();
        }
        const uint32_t t = cpu->pc;
        if (t == 0) return leave(k_lean_break);
        if (!lean_checked_here(L, t) && !lean_quiet_check(cpu, L, t, idle)) {
            L.write_back();
            lean_chain_forget();
            interp_pump_check_at(cpu, t, DIRTY_SITE_AFTER_TRANSFER);
            if (g_psx_call_bail) return k_lean_break;
            if (cpu->pc == 0) {
                cpu->pc = t;
                ++g_async_rfe_fire_count;
            }
            if (cpu->pc != t) return k_lean_break;
            L.load();
        }
        const uint32_t tphys = t & 0x1FFFFFFF;
        // A block this chain already took at t: the dirty-page answer, its
        // words, marks and the static gates cannot have moved since.
        InterpBlock* const memo = &g_interp_block_table[(t >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
        const bool known = memo->pc == t && memo->chain_ok == s_lean_epoch;
        if (!known && (t == ll.stop || tphys < 0x10000 || !interp_code_segment(t) || !dirty_ram_is_dirty(t)))
            return leave(k_lean_break);
        if (g_overlay_loader_live && overlay_loader_is_candidate(tphys)) {
            L.write_back();
            if (overlay_loader_dispatch(cpu, t)) {
                ++g_dirty_ram_native_handoffs;
                ++g_dirty_ram_blocks_run;
                return k_lean_break;
            }
            lean_chain_forget();
            L.load();
        }
        if (g_psx_mod_function_entry_hooks) {
            L.write_back();
            if (psx_mod_function_entry(cpu, t)) {
                ++g_dirty_ram_blocks_run;
                return k_lean_break;
            }
            lean_chain_forget();
            L.load();
        }
        if (n % 4096 == 0) {
            L.write_back();
            lean_chain_forget();
            debug_server_poll();
            debug_server_wait_if_paused();
            L.load();
        }
        ll.dirty_flag = true;
        ll.page = tphys >> 12;
        resume = t;
        // The loop's top.
        if (!g_interp_block_cache_on || !plain || s_ld_pend_armed || n >= k_block_guard_room_lean || track_mode() != T)
            return leave(k_lean_resume);
        InterpBlock* nb;
        if (known && memo->chain_ok == s_lean_epoch) {
            nb = memo;
            // lean_entry_ok's credit registers; the rest it reads holds through a chain.
            if (block_mode_cycles(nb, 0, L.cnt, L.bt) != F || !(L.cs < 32 && L.dr <= 32)) return leave(k_lean_resume);
        } else {
            L.write_back();
            nb = block_probe(t, ll.stop);
            if (!nb || !nb->lean || block_mode(nb, 0, true) != F || !lean_entry_ok(cpu)) return k_lean_resume;
            nb->chain_ok = s_lean_epoch;
            L.load();
        }
        ++L.chained;
        blk = nb;
    }
}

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

}  // namespace

// The end of a dirty-RAM dispatch: the entry poll and the run loop, kept
// beside the step body so it is inlined. The caller restores markers.
InterpRunResult interp_run_loop(CPUState* cpu, uint32_t pc, uint32_t stop, bool out_of_span, bool in_text, bool low_entry,
                                bool dirty_flag, DirtyPcStats* st) {
    const uint32_t phys = pc & 0x1FFFFFFF;
    if (interp_entry_poll_on()) {
        const uint32_t sr = cpu->cop0[PSX_COP0_SR];
        bool deliverable = (i_stat & i_mask) && !psx_get_in_exception() && (sr & 1) && (sr & 0x400);
        if (deliverable || (++g_interp.entry_poll_counter % 64) == 0) {
            cpu->pc = pc;
            s_last_dirty_irq_pump_insns = g_dirty_ram_insns_run;
            psx_check_interrupts_at(cpu, pc);
            if (cpu->pc == 0) cpu->pc = pc;
            if (!interp_same_address(cpu->pc, phys)) {
                g_dirty_interp_chain_target = cpu->pc;
                interp_ld_flush(cpu->gpr);
                ++g_dirty_ram_blocks_run;
                return {false, 0};
            }
        }
    }

    const uint32_t saved_pc = cpu->pc;
    uint32_t cur = pc, page = phys >> 12;
    uint64_t n = 0;
    bool plain = plain_block();
    // The uncached step drops every hook while nothing is configured; the
    // answer moves only where plain is asked again.
    bool quiet = plain && hooks_quiet();
    // Each step of an entry in the game text asks whether compiled code takes over.
    const bool handoff_each = out_of_span && in_text;
    for (;;) {
        uint32_t w, next;
        int r;
        InterpBlock* blk = nullptr;
        if (g_interp_block_cache_on && plain && dirty_flag && !handoff_each && !s_ld_pend_armed &&
            n < k_block_guard_room)
            blk = cached_block_at(cur, stop);
        if (blk) {
            uint32_t resume;
            const int mode = block_mode(blk, 0, true);
            const int track = track_mode();
            bool stay;
            if (mode) {
                ++g_interp_block_stats.fast;
                if (mode == 2 && blk->lean && lean_entry_ok(cpu)) {
                    ++g_interp_block_stats.lean;
                    LeanLoop ll{stop, out_of_span && !in_text && !low_entry, dirty_flag, page};
                    const int c = track == 0   ? run_block_lean<2, 0>(cpu, blk, ll, n, plain, r, w, next, resume)
                                  : track == 1 ? run_block_lean<2, 1>(cpu, blk, ll, n, plain, r, w, next, resume)
                                               : run_block_lean<2, 2>(cpu, blk, ll, n, plain, r, w, next, resume);
                    dirty_flag = ll.dirty_flag;
                    page = ll.page;
                    if (c == k_lean_break) break;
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
            quiet = plain && hooks_quiet();
            if (!stay) {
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
            if (!s_ld_pend_armed && nphys < 0x10000 && psx_kernel_patch_range_ends_at(nphys) &&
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
            if (g_psx_call_bail) break;
            if (g_rfe_escape_pending) psx_rfe_escape_check(cpu);
            const uint32_t t = cpu->pc;
            if (t == 0) break;
            if (!psx_interrupts_checked_at_current_cycle(t)) {
                interp_pump_check_at(cpu, t, DIRTY_SITE_AFTER_TRANSFER);
                if (g_psx_call_bail) break;
                if (cpu->pc == 0) {
                    cpu->pc = t;
                    ++g_async_rfe_fire_count;
                }
                if (cpu->pc != t) break;
            }
            const uint32_t tphys = t & 0x1FFFFFFF;
            if (t == stop || low_entry || !out_of_span || tphys < 0x10000 || !interp_code_segment(t) ||
                !dirty_ram_is_dirty(t))
                break;
            if (g_overlay_loader_live && overlay_loader_is_candidate(tphys) && overlay_loader_dispatch(cpu, t)) {
                ++g_dirty_ram_native_handoffs;
                ++g_dirty_ram_blocks_run;
                break;
            }
            if (in_text && interp_enter_compiled(cpu, t)) {
                ++g_dirty_ram_native_handoffs;
                ++g_dirty_ram_blocks_run;
                break;
            }
            if (g_psx_mod_function_entry_hooks && psx_mod_function_entry(cpu, t)) {
                ++g_dirty_ram_blocks_run;
                break;
            }
            if (n % 4096 == 0) {
                debug_server_poll();
                debug_server_wait_if_paused();
            }
            dirty_flag = true;
            page = tphys >> 12;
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
            if (g_dirty_ram_insns_run - s_last_dirty_irq_pump_insns >= 4096) {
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

extern "C" {

int exec_one_fetched(CPUState* cpu, uint32_t pc, uint32_t word, uint32_t* next) {
    return exec_one<k_hooks_all>(cpu, pc, word, next);
}

int exec_one_fetched_inner(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t* next, uint32_t fetched) {
    return exec_inner<k_hooks_all>(cpu, pc, w, next, fetched);
}

}  // extern "C"
