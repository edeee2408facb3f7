// One R3000 instruction on CPUState, decoded on every run: load delay, credit
// protocol, semantics, address errors, and the patch-layer hooks at the same
// sites compiled code uses. The decoded-block executors fall back to it.
#include <cstring>
#include <initializer_list>

#include "runtime/core/cpu/interp_step.h"
#include "runtime/core/memory/store_pages.h"

// A held load value and its register. The load's own step arms it with age 0, the next step raises
// the age to 1 and still reads the old register, and the step after that delivers the value before
// it runs.
uint32_t g_ld_pend_armed = 0;
uint32_t g_ld_pend_age = 0;
uint32_t g_ld_pend_rt = 0;
uint32_t g_ld_pend_val = 0;
uint32_t g_span_lo = 0;
uint32_t g_span_hi = 0;

// The latest refusal. interp_unsupported overwrites all four together, so a second refusal
// replaces the first one's pc, word and reason.
uint8_t g_unsupported_seen = 0;
uint32_t g_unsupported_pc = 0;
uint32_t g_unsupported_insn = 0;
const char* g_unsupported_reason = nullptr;

uint32_t g_dirty_ram_dispatch_pc_bitmap[DIRTY_PC_BITMAP_WORDS];
uint32_t g_dirty_ram_dispatch_seg_bitmap[3][DIRTY_PC_BITMAP_WORDS];
// One bit for each instruction word that has been executed, indexed by physical address: word phys
// >> 7, bit (phys >> 2) & 31.
uint32_t g_dirty_ram_exec_pc_bitmap[DIRTY_PC_BITMAP_WORDS];
// One bit for each 4 KB page holding an executed word. 64 words of 32 bits cover 2048 pages, which
// is 8 MB.
uint32_t g_dirty_ram_exec_page_bitmap[64];

namespace interp_impl {

// Caches the widescreen answer together with the configuration generation it was computed for, so
// that comparing generations is enough to tell that the cached flag is stale.
[[gnu::noinline]] void refresh_ws_gate(void) {
    g_interp.ws_gen_seen = g_psx_ws_config_gen;
    g_interp.ws_live = psx_ws_interp_sites_configured() != 0;
}
[[gnu::noinline]] void refresh_pgxp_gate(void) {
    g_interp.pgxp_gen_seen = g_psx_pgxp_config_gen;
    g_interp.pgxp_live = psx_pgxp_interp_live() != 0;
    g_interp.pgxp_cpu = pgxp_cpu_mode() != 0;
}

// Raises an address error for the instruction at pc. Callers pass code 4 for loads and jump
// targets and 5 for stores. The result is 1 on both paths, which tells the step's caller to go on
// at cpu->pc and not at *next.
int raise_address_error(CPUState* cpu, uint32_t pc, uint32_t address, uint32_t code) {
    // Served by the kernel when the runner switched it on: cpu->pc is the
    // vector. Marked raised so a branch whose delay slot faulted does not go
    // on to its target.
    if (psx_address_error_raise(cpu, pc, address, code)) {
        g_interp.exception_raised = 1;
        return 1;
    }
    cpu->cop0[PSX_COP0_BADVADDR] = address;
    cpu->pc = psx_exception_enter(cpu, pc, code);
    g_interp.exception_raised = 1;
    return 1;
}

}  // namespace interp_impl

using namespace interp_impl;

namespace {

// Base register plus sign-extended immediate, wrapping at 32 bits: base 0x80010000 with immediate
// 0xFFFC gives 0x8000FFFC. The immediate comes from w, which may be patched, while the mod hook is
// given the word as fetched.
template <int H>
inline uint32_t effective_address(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t fetched) {
    uint32_t a = cpu->gpr[rs_of(w)] + uint32_t(simm(w));
    if ((H & k_hook_mod) && g_psx_mod_instruction_hooks) a = psx_mod_memory_address(cpu, pc, fetched, a);
    return a;
}

// Primary opcodes 1 to 7 are the REGIMM branches, J, JAL, BEQ, BNE, BLEZ and BGTZ; JR and JALR sit
// under opcode 0. SYSCALL and BREAK do not count here.
inline bool is_control_transfer(uint32_t w) {
    uint32_t op = op_of(w);
    if (op >= 1 && op <= 7) return true;
    return op == 0 && (fn_of(w) == 8 || fn_of(w) == 9);
}

// Runs the delay slot of the branch at pc; false when it was refused. The
// slot consults the hook owners its branch's step did: nothing between the
// two can configure one.
template <int H = k_hooks_all> bool run_delay_slot(CPUState* cpu, uint32_t slot_pc) {
    uint32_t w = interp_fetch(slot_pc);
    // A nested branch would run a slot of its own from inside this one, so it is refused before
    // any of its effects happen.
    if (is_control_transfer(w)) {
        interp_unsupported(slot_pc, w, "control-transfer in delay slot");
        return false;
    }
    delay_slot_begin(slot_pc);
    uint32_t dnext;
    // The slot's result and its dnext are dropped, because where execution goes next belongs to
    // the branch, not to the slot.
    exec_one<H>(cpu, slot_pc, w, &dnext);
    ++g_dirty_ram_insns_run;
    return true;
}

// Finishes a branch whose condition and target the caller has already worked out. They must be
// settled beforehand, because the slot runs here and may overwrite the registers they came from.
// The raised flag is cleared first so that the fault test sees only what the slot did.
template <int H> int branch(CPUState* cpu, uint32_t pc, bool taken, uint32_t target) {
    g_interp.exception_raised = 0;
    run_delay_slot<H>(cpu, pc + 4);
    if (delay_slot_faulted(cpu, pc)) return 1;
    // The slot has already run, so an untaken branch skips it: a branch at 0x80010000 continues at
    // 0x80010008.
    cpu->pc = taken ? target : pc + 8;
    return 1;
}

// Decides whether a linking jump becomes a nested host call or just a jump. In bus mode, inside
// the span, during replay and in precise mode, control goes back to the caller through cpu->pc.
inline bool nested_calls_allowed(uint32_t pc) {
    return !g_interp.bus_mode && !interp_in_span(pc) && !g_ls_replay_active && !g_precise_mode;
}

// JAL or JALR-with-r31 from interpreted code, completed as a host-level call.
// Returns -1 when no native route ran the callee and no nested dispatch was made.
int host_call(CPUState* cpu, uint32_t pc, uint32_t target, uint32_t* next, bool is_jalr, uint32_t cr_index) {
    uint32_t ret = pc + 8;
    // Return address and stack pointer are taken before the callee runs, because the contract
    // check afterwards compares against the state at the call.
    uint32_t sp = cpu->gpr[29];
    int ran = 0, base = 0;
    // cpu->pc is zeroed before each route is tried. A nonzero value after a route has run
    // therefore means that the callee left at an address of its own and did not simply return.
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
        // On a bail or a nonzero pc the call did not come back here, so the return is not
        // completed and the caller goes on from the state the callee left.
        if (g_psx_call_bail || cpu->pc != 0) {
            if (is_jalr) callret_end(cr_index, cpu, base == 6 ? 6 : (g_psx_call_bail ? base : base + 1));
            return 1;
        }
        if (psx_call_contract(cpu, ret, sp)) {
            if (is_jalr) callret_end(cr_index, cpu, base == 6 ? 6 : base + 2);
            return 1;
        }
        int r = dirty_ram_finish_call_return(cpu, ret, next);
        // The exit code starts from the route's base: a compiled callee that finishes through here
        // gives 2 + 3 = 5, and 256 is added when r is 0, making 261. An override hook stays at 6,
        // or 262 with the flag.
        if (is_jalr) callret_end(cr_index, cpu, (base == 6 ? 6 : base + 3) + (r == 0 ? 256 : 0));
        return r;
    }
    cpu->pc = 0;
    // No native route took the call. A target in local dirty RAM is entered by a plain jump. JAL
    // also demands that the word there looks like code, while JALR skips that test, and
    // interp_jalr_stays_local mirrors the difference.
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

// host_call's tests that need no call: the JAL at pc only jumps to target.
bool call_stays_local(uint32_t pc, uint32_t target) {
    // Without nested calls, do_jump_and_link sets cpu->pc and returns, so the JAL is a plain jump
    // wherever it points.
    if (!nested_calls_allowed(pc)) return true;
    // Mirrors the routes of host_call in the form of tests that run nothing. A route added there
    // needs a matching condition here, or callers would treat the JAL as a jump and pass the new
    // route by.
    return !g_psx_func_override_hook && target != k_game_probe_reentry_fn && !g_overlay_loader_live &&
           !psx_game_text_native_ok(target) && is_local_dirty_target(target) &&
           dirty_ram_word_looks_decodable(interp_fetch(target));
}

// Common tail of JAL and of JALR with r31. The caller has already written the link register and
// read the target, so the slot sees the new r31 and cannot redirect the jump. A faulting slot ends
// the step before any call is made.
int do_jump_and_link(CPUState* cpu, uint32_t pc, uint32_t target, uint32_t* next, bool is_jalr, uint32_t cr_index) {
    g_interp.exception_raised = 0;
    run_delay_slot(cpu, pc + 4);
    if (delay_slot_faulted(cpu, pc)) return 1;
    if (nested_calls_allowed(pc)) return host_call(cpu, pc, target, next, is_jalr, cr_index);
    if (is_jalr) callret_end(cr_index, cpu, 1);
    cpu->pc = target;
    return 1;
}

// Keep sites change a branch only when this holds, so with a zero margin they leave the guest's
// own decision alone.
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
    if (rt & 16) {
        set_reg(cpu, 31, pc + 8);
        pgxp_link_t<H>(cpu->gpr, 31);
    }
    return branch<H>(cpu, pc, taken != 0, pc + 4 + (uint32_t(simm(w)) << 2));
}

}  // namespace

// Result of SLT or SLTU with the widescreen sites applied. The sites are asked in a fixed order
// and the first that claims the pc decides, so reordering them changes the outcome where two could
// match. With none claiming it, the plain 0 or 1 comes back. The aspect cone site exists only on
// the signed side, and the packed-x and screen-x sites only on the unsigned one.
int32_t interp_impl::ws_slt_chain(const uint32_t* g, uint32_t pc, uint32_t w, uint32_t a, uint32_t b,
                                  bool is_unsigned) {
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
    if (psx_ws_aspect_cone_site(g, pc, w, r, &out)) return int32_t(out);
    if (psx_ws_cull_keep_site(pc, w, r, &out)) return int32_t(out);
    return int32_t(r);
}

namespace {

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
                if (rd) {
                    set_reg(cpu, rd, pc + 8);
                    pgxp_link_t<H>(g, rd);
                }
            }
            if (link31) return do_jump_and_link(cpu, pc, a, next, true, cr);
            g_interp.exception_raised = 0;
            run_delay_slot<H>(cpu, pc + 4);
            if (delay_slot_faulted(cpu, pc)) return 1;
            if (fn_of(w) == 9) callret_end(cr, cpu, nested_calls_allowed(pc) ? 14 : 1);
            cpu->pc = a;
            return 1;
        }
        case 0x0C:  // SYSCALL
            cpu->pc = pc;
            // Raised, the run goes on at the guest's handler.
            if (psx_syscall_jump(cpu, (w >> 6) & 0xFFFFF)) return handler_ran();
            return cpu->pc != 0;
        case 0x0D:  // BREAK
            cpu->pc = pc;
            if (psx_break_raise(cpu)) return handler_ran();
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
            r = !(H & k_hook_ws) ? uint32_t(int32_t(a) < int32_t(b)) : uint32_t(ws_slt_chain(g, pc, w, a, b, false));
            break;
        case 0x2B: r = !(H & k_hook_ws) ? uint32_t(a < b) : uint32_t(ws_slt_chain(g, pc, w, a, b, true)); break;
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

// Moves to and from COP0, and RFE. The value for a read comes in as cop0_value, taken by
// exec_inner before the step's timing was charged.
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
            // In CAUSE the guest can write only bits 8 and 9, the software interrupt requests; the
            // other bits keep their value.
            if (rd == PSX_COP0_CAUSE)
                c0[rd] = (c0[rd] & ~0x300u) | (v & 0x300u);
            else
                c0[rd] = v;
            // This write may have made a software interrupt deliverable: it needs a request bit,
            // the same bit in the SR mask and SR bit 0. CAUSE 0x100 with SR 0x101 qualifies, with
            // SR 0x100 it does not.
            if ((rd == PSX_COP0_SR || rd == PSX_COP0_CAUSE) && (c0[PSX_COP0_CAUSE] & 0x300u & c0[PSX_COP0_SR]) &&
                (c0[PSX_COP0_SR] & 1)) {
                // The interrupt is taken at the instruction after the MTC0, so that is the address
                // to resume at. It is published for the duration of the check and cleared right
                // after.
                uint32_t resume = pc + 4;
                g_dirty_safe_resume_pc = resume;
                cpu->pc = resume;
                psx_check_interrupts(cpu);
                g_dirty_safe_resume_pc = 0;
                // A pc of 0 is read as nothing taken. If the pc then differs from the resume
                // address, control has moved elsewhere and the step returns 1 to follow it.
                if (cpu->pc == 0) cpu->pc = resume;
                if (cpu->pc != resume) return 1;
                *next = resume;
            }
            return 0;
        }
        case 0x10:
            if (fn_of(w) == 0x10) {
                // RFE pops the interrupt-enable and mode stack: bits 5 to 2 move down to 3 to 0,
                // while bits 5 and 4 stay. Low bits 0x14 become 0x15.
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

// Bit 25 marks a GTE command, whose low 25 bits go to the executor. Otherwise rs selects a
// register move: 0 and 2 read data and control, 4 and 6 write them. Reads and writes settle the
// GTE's timing before touching its registers.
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
// Without the widescreen bit in H, the test is dropped at compile time and a load pays nothing for
// it.
template <int H> inline uint32_t lw_hooks_t(uint32_t pc, uint32_t v) {
    if constexpr (!(H & k_hook_ws)) return v;
    else return lw_hooks(pc, v);
}

// Adjusts a word just loaded at a marked site. The first match wins, and the last call hands v
// back unchanged when the pc is not a clip-edge site.
uint32_t lw_hooks(uint32_t pc, uint32_t v) {
    if (!ws_live()) return v;
    if (psx_ws_is_local_viewport_width_site(pc)) return uint32_t(psx_ws_local_viewport_width(int32_t(v)));
    if (psx_ws_is_cull_plane_nx_site(pc)) return uint32_t(psx_ws_plane_nx(int32_t(v)));
    if (psx_ws_is_cull_xclip_load_site(pc)) return uint32_t(psx_ws_xclip_bound(int32_t(v)));
    return uint32_t(ws_clip_edge_load(pc, int32_t(v)));
}

}  // namespace

uint8_t interp_credit_roles(uint32_t w) { return role_of(w); }

// Only records the refusal; ending the step is left to the caller. The reason is kept as a
// pointer, so it has to outlive the call, as the string literals passed in this file do.
void interp_unsupported(uint32_t pc, uint32_t word, const char* reason) {
    g_unsupported_seen = 1;
    g_unsupported_pc = pc;
    g_unsupported_insn = word;
    g_unsupported_reason = reason;
    ++g_dirty_ram_aborts;
}

extern "C" {

// A guess at whether a word is code, made from its encoding alone. An all-zero word passes, since
// it is the usual NOP (a shift by 0 into r0). Passing does not promise that a step can run the
// word.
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

// Reads a RAM word by physical address with no bus access, so it has no side effects on devices.
// Addresses above 8 MB return all ones; lower ones wrap through the RAM mask and are aligned down.
// It is also handed to the vertex lookup in exec_special as its memory reader.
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

// The step bodies, inlined into the entry points at the end of the file. H
// names the hook owners the step consults (k_hook_*).
template <int H>
inline int exec_inner(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t* next, uint32_t fetched);

// The executed-word mark of the word at pc (its page's store rules move with the first).
[[gnu::always_inline]] inline void exec_mark_executed(uint32_t pc) {
    uint32_t phys = pc & 0x1FFFFFFF;
    if (!(pc & 3) && phys < g_psx_ram_size) {
        uint32_t& word = g_dirty_ram_exec_pc_bitmap[phys >> 7];
        uint32_t bit = 1u << ((phys >> 2) & 31);
        if (!(word & bit)) {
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
    }
}

// A backdrop widening site's step at pc, when the site table names one there.
[[gnu::always_inline]] inline bool exec_backdrop_site(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t op, uint32_t rs,
                                                      uint32_t rt) {
    // Returns false with no register changed when pc is not a backdrop site, and the normal
    // instruction then runs. On true, the destination is already written and the caller must not
    // execute the instruction again.
    uint32_t* g = cpu->gpr;
    int16_t mag = 0;
    int kind = interp_backdrop_site_kind(pc, &mag);
    if (kind) {
        int32_t sum;
        uint32_t dst;
        if (op != 0) {
            sum = int32_t(g[rs] + uint32_t(simm(w)));
            dst = rt;
        } else {
            // ADDU and OR are taken as register moves here: the value is that of rt, or of rs when
            // rt is r0.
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
        // r23 serves as an index, and the range test comes before the guest read that uses it.
        // With r20 at 0x80100000, an index of 3 and 0x200 stored at 0x8010000C, the upper bound
        // becomes 0x80100600.
        if (r23h >= 1 && r23h <= 256) {
            g_ws_backdrop_lo = g[20];
            g_ws_backdrop_hi = g[20] + psx_read_word(g[20] + 4 * uint32_t(r23h)) + 1024;
        }
        return true;
    }
    return false;
}

// BEQ, BNE.
template <int H>
[[gnu::always_inline]] inline int exec_branch_cmp(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t op, uint32_t a,
                                                  uint32_t rt) {
    uint32_t* g = cpu->gpr;
    bool eq = a == g[rt];
    int taken = op == 4 ? eq : !eq;
    if (!ws_on<H>()) return branch<H>(cpu, pc, taken != 0, pc + 4 + (uint32_t(simm(w)) << 2));
    // A keep site makes either instruction behave as if the registers were equal: BEQ is forced to
    // branch, and BNE below is forced to fall through.
    if (op == 4 && !taken && psx_ws_is_cull_branch_keep_site(pc) && margin_positive()) taken = 1;
    if (op == 5) {
        if (taken && psx_ws_is_cull_branch_keep_site(pc) && margin_positive()) taken = 0;
        taken = psx_ws_masked_reject_site(pc, w, a, taken);
    }
    return branch<H>(cpu, pc, taken != 0, pc + 4 + (uint32_t(simm(w)) << 2));
}

// BLEZ, BGTZ.
template <int H>
[[gnu::always_inline]] inline int exec_branch_zero(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t op, uint32_t a) {
    int taken = op == 6 ? int32_t(a) <= 0 : int32_t(a) > 0;
    if (!ws_on<H>()) return branch<H>(cpu, pc, taken != 0, pc + 4 + (uint32_t(simm(w)) << 2));
    // Here a keep site can only cancel a taken branch. The nclip hook comes afterwards and has the
    // last word.
    if (taken && psx_ws_is_cull_branch_keep_site(pc) && margin_positive()) taken = 0;
    taken = psx_ws_nclip_branch(pc, w, a, taken);
    return branch<H>(cpu, pc, taken != 0, pc + 4 + (uint32_t(simm(w)) << 2));
}

// ADDI, ADDIU and their widescreen sites.
template <int H>
[[gnu::always_inline]] inline int exec_addi(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t op, uint32_t a,
                                            uint32_t rs, uint32_t rt) {
    uint32_t* g = cpu->gpr;
    uint32_t out, r;
    // Sites are tried in order: a replaced angle, then ADDIU from r0 used to load a screen bound,
    // then a bias on the sum. With an activation margin of 40, adding 100 adds 140 at a bias site
    // and 60 at a lower-bias site.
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

// SLTI and its widescreen sites.
template <int H>
[[gnu::always_inline]] inline int exec_slti(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t a, uint32_t rt) {
    uint32_t* g = cpu->gpr;
    int32_t imm = simm(w);
    // The plain signed result stays in place unless a site below claims the pc. It is computed
    // first because the aspect cone and keep sites take it as input.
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

// SLTIU and its widescreen sites.
template <int H>
[[gnu::always_inline]] inline int exec_sltiu(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t a, uint32_t rt) {
    uint32_t* g = cpu->gpr;
    int32_t imm = simm(w);
    // The immediate is sign-extended and then compared unsigned, so 0xFFFF stands for 0xFFFFFFFF.
    // At a range site the width grows by the margin on both sides: 320 with a margin of 40 tests
    // against 400.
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

// ANDI, ORI, XORI, LUI and their widescreen sites.
template <int H>
[[gnu::always_inline]] inline int exec_logic_imm(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t op, uint32_t a,
                                                 uint32_t rs, uint32_t rt) {
    uint32_t* g = cpu->gpr;
    uint32_t r;
    if (op == 0x0C) {
        r = a & zimm(w);
    } else if (op == 0x0D) {
        // ORI from r0 is how a constant gets loaded, so at a marked site the constant is taken as
        // a screen bound and replaced.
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
    // LUI has no source operand, so zeros are passed for both inputs and only the result counts.
    pgxp_alu_t<H>(g, w, r, op == 0x0F ? 0 : a, op == 0x0F ? 0 : zimm(w));
    return 0;
}

// LB, LBU.
template <int H>
[[gnu::always_inline]] inline int exec_load_byte(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t op, uint32_t rs,
                                                 uint32_t rt, uint32_t fetched) {
    uint32_t* g = cpu->gpr;
    uint32_t addr = effective_address<H>(cpu, pc, w, fetched);
    // The cycle-counting helper does the read and is told the destination and a mask of the source
    // register, which is why exec_inner leaves credit_step out for loads.
    uint32_t v = psx_cyc_load_byte(cpu, addr, rt, 1u << rs) & 0xFF;
    if (op == 0x20) v = uint32_t(int32_t(int8_t(v)));
    set_reg(cpu, rt, v);
    pgxp_load_t<H>(g, w, addr, v);
    return 0;
}

// LH, LHU.
template <int H>
[[gnu::always_inline]] inline int exec_load_half(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t op, uint32_t rs,
                                                 uint32_t rt, uint32_t fetched) {
    uint32_t* g = cpu->gpr;
    uint32_t addr = effective_address<H>(cpu, pc, w, fetched);
    // The alignment test comes before the access, so a faulting load leaves memory, timing and rt
    // untouched.
    if (addr & 1) return raise_address_error(cpu, pc, addr, 4);
    uint32_t v = psx_contract::psx_cyc_load_half(cpu, addr, rt, 1u << rs) & 0xFFFF;
    if (op == 0x21) v = uint32_t(int32_t(int16_t(v)));
    if constexpr ((H & k_hook_ws) != 0) v = uint32_t(ws_clip_edge_load(pc, int32_t(v)));
    set_reg(cpu, rt, v);
    pgxp_load_t<H>(g, w, addr, v);
    return 0;
}

// LW.
template <int H>
[[gnu::always_inline]] inline int exec_load_word(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t rs, uint32_t rt,
                                                 uint32_t fetched) {
    uint32_t* g = cpu->gpr;
    uint32_t addr = effective_address<H>(cpu, pc, w, fetched);
    if (addr & 3) return raise_address_error(cpu, pc, addr, 4);
    uint32_t v = lw_hooks_t<H>(pc, psx_contract::psx_cyc_load_word(cpu, addr, rt, 1u << rs));
    set_reg(cpu, rt, v);
    pgxp_load_t<H>(g, w, addr, v);
    return 0;
}

// LWL, LWR.
template <int H>
[[gnu::always_inline]] inline int exec_load_partial(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t op, uint32_t rs,
                                                    uint32_t rt, uint32_t fetched) {
    uint32_t* g = cpu->gpr;
    uint32_t addr = effective_address<H>(cpu, pc, w, fetched);
    // The two instructions load an unaligned word in halves. Each reads the aligned word around
    // its address and merges part of it into rt, so rt must hold its current value by now;
    // exec_one delivers a pending load to the same register first.
    uint32_t m = psx_contract::psx_cyc_load_word(cpu, addr & ~3u, rt, 1u << rs);
    uint32_t old = g[rt], s, v;
    if (op == 0x26) {  // LWR
        // For an address ending in 1, s is 8: the top byte of rt stays and the upper three bytes
        // of memory move down.
        s = 8 * (addr & 3);
        v = (old & ~(0xFFFFFFFFu >> s)) | (m >> s);
    } else {  // LWL
        // For an address ending in 1, s is 16: the low half of rt stays and the low half of the
        // memory word fills the top.
        s = 8 * (3 - (addr & 3));
        v = (old & ~(0xFFFFFFFFu << s)) | (m << s);
    }
    set_reg(cpu, rt, v);
    pgxp_load_t<H>(g, w, addr, v);
    return 0;
}

// SB, SH, SW.
template <int H>
[[gnu::always_inline]] inline int exec_store(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t op, uint32_t rt,
                                             uint32_t fetched) {
    uint32_t* g = cpu->gpr;
    uint32_t addr = effective_address<H>(cpu, pc, w, fetched);
    uint32_t v = g[rt];
    // Both alignment tests come before the write and before the store pc is noted, so a faulting
    // store leaves no trace in either.
    if (op == 0x29 && (addr & 1)) return raise_address_error(cpu, pc, addr, 5);
    if (op == 0x2B && (addr & 3)) return raise_address_error(cpu, pc, addr, 5);
    g_debug_last_store_pc = pc;
    // The bus's own effect straight to RAM or the scratchpad where nothing else may claim the store.
    if (op == 0x28) {
        // The shortcut is tried only while the CPU still has the standard write function. With a
        // replaced one, or when the direct store declines, the write goes through the callback.
        // The half and word cases follow the same pattern.
        if (cpu->write_byte != psx_write_byte || !memory_direct_store_paged<1>(addr, v & 0xFFu))
            cpu->write_byte(addr, v & 0xFF);
    } else if (op == 0x29) {
        if (ws_on<H>() && psx_ws_is_backdrop_site(pc)) v = uint32_t(psx_ws_backdrop_x(int16_t(v & 0xFFFF)));
        if (cpu->write_half != psx_write_half || !memory_direct_store_paged<2>(addr, v & 0xFFFFu))
            cpu->write_half(addr, v & 0xFFFF);
    } else if (cpu->write_word != psx_write_word || !memory_direct_store_paged<4>(addr, v)) {
        cpu->write_word(addr, v);
    }
    pgxp_store_t<H>(g, w, addr, v);
    return 0;
}

// SWL, SWR.
template <int H>
[[gnu::always_inline]] inline int exec_store_partial(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t op, uint32_t rt,
                                                     uint32_t fetched) {
    uint32_t* g = cpu->gpr;
    uint32_t addr = effective_address<H>(cpu, pc, w, fetched);
    uint32_t aligned = addr & ~3u, reg = g[rt];
    g_debug_last_store_pc = pc;
    // A read, merge and write back of the whole aligned word, so the bus sees a full word access
    // even if one byte changes.
    uint32_t m = cpu->read_word(aligned), s, v;
    if (op == 0x2E) {  // SWR
        // For an address ending in 1, s is 8: the low byte in memory stays and the low three bytes
        // of rt go above it.
        s = 8 * (addr & 3);
        v = (m & ~(0xFFFFFFFFu << s)) | (reg << s);
    } else {  // SWL
        // For an address ending in 1, s is 16: the upper half in memory stays and the upper half
        // of rt fills the lower one.
        s = 8 * (3 - (addr & 3));
        v = (m & ~(0xFFFFFFFFu >> s)) | (reg >> s);
    }
    cpu->write_word(aligned, v);
    pgxp_store_t<H>(g, w, addr, v);
    return 0;
}

// LWC2.
template <int H>
[[gnu::always_inline]] inline int exec_lwc2(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t rt, uint32_t fetched) {
    uint32_t* g = cpu->gpr;
    uint32_t addr = effective_address<H>(cpu, pc, w, fetched);
    // The GTE must have finished its running command before a data register is replaced; SWC2
    // waits likewise before reading one.
    psx_gte_stall(cpu);
    uint32_t v = psx_cyc_lwc2_read(cpu, addr);
    gte_write_data(cpu, uint8_t(rt), v);
    pgxp_cop2_t<H>(g, w, v, addr);
    return 0;
}

// SWC2.
template <int H>
[[gnu::always_inline]] inline int exec_swc2(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t rt, uint32_t fetched) {
    uint32_t* g = cpu->gpr;
    uint32_t addr = effective_address<H>(cpu, pc, w, fetched);
    psx_gte_stall(cpu);
    g_debug_last_store_pc = pc;
    uint32_t v = gte_read_data(cpu, uint8_t(rt));
    cpu->write_word(addr, v);
    gte_precision_store_word(addr, rt);
    pgxp_cop2_t<H>(g, w, v, addr);
    return 0;
}

template <int H>
[[gnu::always_inline]] inline int exec_inner(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t* next, uint32_t fetched) {
    uint32_t* g = cpu->gpr;
    exec_mark_executed(pc);
    *next = pc + 4;
    uint32_t op = op_of(w);
    uint32_t cop0_value = 0;
    bool mfc0 = op == 0x10 && (rs_of(w) == 0 || rs_of(w) == 2);
    // Read before the cache and credit work below, so MFC0 returns the register as it stood when
    // the step began.
    if (mfc0) cop0_value = cpu->cop0[rd_of(w)];

    if (!g_ls_replay_active && g_psx_icache_active) {
        // A negative setting sends every fetch to the full routine. A positive one checks the tag
        // inline and calls out only on a miss. The index has 1024 word entries, so 0x80010004 and
        // 0x80011004 share entry 1 and evict each other.
        if (g_psx_icache_active < 0)
            psx_icache_fetch(cpu, pc);
        else if (g_psx_icache_tv[(pc >> 2) & 1023] != pc)
            psx_icache_fetch_miss(cpu, pc);
    }
    // Opcodes 0x20 to 0x26 are the loads, which charge their time in their own read helpers;
    // crediting them here too would count them twice.
    if (op < 0x20 || op > 0x26) credit_step(cpu, w);
    if (mfc0) {
        cpu->delay_reg = uint8_t(rt_of(w));
        cpu->delay_credit = 0;
    }
    uint32_t rs = rs_of(w), rt = rt_of(w);

    // Backdrop widening sites (ADDI/ADDIU, ADDU/OR).
    if (ws_on<H>() && (op == 0x08 || op == 0x09 || (op == 0 && (fn_of(w) == 0x21 || fn_of(w) == 0x25))) &&
        psx_ws_backdrop_preload() &&
        exec_backdrop_site(cpu, pc, w, op, rs, rt))
        return 0;

    uint32_t a = g[rs];
    switch (op) {
        case 0x00: return exec_special<H>(cpu, pc, w, next);
        case 0x01: return exec_regimm<H>(cpu, pc, w);
        case 0x02:
            return branch<H>(cpu, pc, true, ((pc + 4) & 0xF0000000u) | ((w & 0x3FFFFFF) << 2));
        case 0x03: {
            uint32_t target = ((pc + 4) & 0xF0000000u) | ((w & 0x3FFFFFF) << 2);
            set_reg(cpu, 31, pc + 8);
            pgxp_link_t<H>(g, 31);
            return do_jump_and_link(cpu, pc, target, next, false, 0xFFFFFFFFu);
        }
        case 0x04:
        case 0x05: return exec_branch_cmp<H>(cpu, pc, w, op, a, rt);
        case 0x06:
        case 0x07: return exec_branch_zero<H>(cpu, pc, w, op, a);
        case 0x08:
        case 0x09: return exec_addi<H>(cpu, pc, w, op, a, rs, rt);
        case 0x0A: return exec_slti<H>(cpu, pc, w, a, rt);
        case 0x0B: return exec_sltiu<H>(cpu, pc, w, a, rt);
        case 0x0C:
        case 0x0D:
        case 0x0E:
        case 0x0F: return exec_logic_imm<H>(cpu, pc, w, op, a, rs, rt);
        case 0x10: return exec_cop0(cpu, pc, w, cop0_value, next);
        case 0x12: return exec_cop2(cpu, pc, w);
        case 0x20:
        case 0x24: return exec_load_byte<H>(cpu, pc, w, op, rs, rt, fetched);
        case 0x21:
        case 0x25: return exec_load_half<H>(cpu, pc, w, op, rs, rt, fetched);
        case 0x23: return exec_load_word<H>(cpu, pc, w, rs, rt, fetched);
        case 0x22:
        case 0x26: return exec_load_partial<H>(cpu, pc, w, op, rs, rt, fetched);
        case 0x28:
        case 0x29:
        case 0x2B: return exec_store<H>(cpu, pc, w, op, rt, fetched);
        case 0x2A:
        case 0x2E: return exec_store_partial<H>(cpu, pc, w, op, rt, fetched);
        case 0x32: return exec_lwc2<H>(cpu, pc, w, rt, fetched);
        case 0x3A: return exec_swc2<H>(cpu, pc, w, rt, fetched);
        default: break;
    }
    if (psx_reserved_raise(cpu, pc)) return handler_ran();
    interp_unsupported(pc, w, "primary opcode");
    return 1;
}

}  // namespace

namespace interp_impl {

// A full step: deliver or age a pending load, run the hooks, execute through exec_inner, then hold
// back a new load's value. Delay slots come through here as well, so a load just before a branch
// or inside its slot is delayed by the same rules.
template <int H>
int exec_one(CPUState* cpu, uint32_t pc, uint32_t word, uint32_t* next) {
    uint32_t* g = cpu->gpr;
    if (g_ld_pend_armed) {
        if (g_ld_pend_age == 1) {
            interp_ld_flush(g);
        } else if ((word & 0xEC000000u) == 0x88000000u && rt_of(word) == g_ld_pend_rt) {
            // The mask ignores the one opcode bit in which 0x22 and 0x26 differ, so a single
            // compare catches both.
            interp_ld_flush(g);  // LWL/LWR merge with the value still in flight
        } else {
            g_ld_pend_age = 1;
        }
    }
    // Kept so that the address hook still sees the original instruction after the immediate has
    // been patched.
    uint32_t fetched = word;
    if ((H & k_hook_probe) && g_pc_probe_armed) [[unlikely]] pc_probe_note(cpu, pc);
    if ((H & k_hook_mod) && g_psx_mod_instruction_hooks) psx_mod_instruction(cpu, pc, word);
    if ((H & k_hook_mod) && g_psx_mod_immediate_live) word = psx_mod_immediate_patch(pc, word);

    // Taken from the patched word, the one that is actually executed.
    const uint32_t rt = rt_of(word);
    bool delayed = false;
    uint32_t old = 0;
    if (op_of(word) - 0x20u <= 6u && rt != 0 &&
        ((pc & 0x1FFFFFFF) < 0x10000 || (pc & 0x1FF80000) == 0x1FC00000)) [[unlikely]] {
        // The load delay is modelled only for code in the first 64 KB of RAM or in the BIOS ROM;
        // elsewhere a loaded value is visible at once. The opcode test uses unsigned wraparound,
        // so one compare covers exactly 0x20 to 0x26.
        delayed = true;
        old = g[rt];
    }

    if ((H & k_hook_mod) && g_psx_draw_distance_clamp_live) {
        // The register is capped before the instruction reads it. The compare is signed, so
        // negative values are never touched.
        const PsxDrawDistanceClampSite* site = psx_draw_distance_clamp_find(pc, word);
        if (site && site->reg > 0 && site->reg < 32 && psx_game_address_in_text(pc) &&
            int32_t(g[site->reg]) > site->max)
            g[site->reg] = uint32_t(site->max);
    }

    int r = exec_inner<H>(cpu, pc, word, next, fetched);

    if (delayed && g[rt] != old) {
        uint32_t v = g[rt];
        // Two loads in a row: the first one's value is due now and must be delivered before its
        // slot is reused. If both target the same register, the first value is dropped, as the
        // second replaces it.
        if (g_ld_pend_armed && g_ld_pend_rt != rt && g_ld_pend_rt != 0) interp_ld_flush(g);
        // Puts the old value back for one more instruction. If r2 held 5 and the load brought 9,
        // the next instruction reads 5 and the one after reads 9. A load that leaves the register
        // unchanged needs none of this.
        g[rt] = old;
        g_ld_pend_armed = 1;
        g_ld_pend_age = 0;
        g_ld_pend_rt = rt;
        g_ld_pend_val = v;
        g[0] = 0;
    }
    return r;
}

// The template body lives in this file, so other files can link only to the hook sets instantiated
// here; a new combination needs its own line.
template int exec_one<0>(CPUState*, uint32_t, uint32_t, uint32_t*);
template int exec_one<k_hook_pgxp>(CPUState*, uint32_t, uint32_t, uint32_t*);
template int exec_one<k_hooks_all>(CPUState*, uint32_t, uint32_t, uint32_t*);

bool interp_call_stays_local(uint32_t pc, uint32_t target) { return call_stays_local(pc, target); }

// The end of a JAL for callers that have already run the slot and written r31. It makes the same
// choice as do_jump_and_link between a host call and a jump.
int interp_call_after_slot(CPUState* cpu, uint32_t pc, uint32_t target, uint32_t* next) {
    if (nested_calls_allowed(pc)) return host_call(cpu, pc, target, next, false, 0xFFFFFFFFu);
    cpu->pc = target;
    return 1;
}

bool interp_jalr_stays_local(uint32_t pc, uint32_t rd, uint32_t target) {
    // While call recording is armed for this range, the JALR must take the full route, even when
    // it would only jump.
    if (callret_armed() && pc >= g_callret_lo && pc < g_callret_hi) return false;
    // A JALR linking to a register other than r31 is not a call, so it stays a plain jump, as in
    // exec_special.
    if (rd != 31 || !nested_calls_allowed(pc)) return true;
    return !g_psx_func_override_hook && target != k_game_probe_reentry_fn && !g_overlay_loader_live &&
           !psx_game_text_native_ok(target) && is_local_dirty_target(target);
}

// Counterpart of interp_call_after_slot for JALR into r31. No record was opened on this path,
// hence the all-ones index.
int interp_jalr_after_slot(CPUState* cpu, uint32_t pc, uint32_t target, uint32_t* next) {
    if (nested_calls_allowed(pc)) return host_call(cpu, pc, target, next, true, 0xFFFFFFFFu);
    cpu->pc = target;
    return 1;
}

}  // namespace interp_impl

extern "C" {

int exec_one_fetched(CPUState* cpu, uint32_t pc, uint32_t word, uint32_t* next) {
    return exec_one<k_hooks_all>(cpu, pc, word, next);
}

// Enters below the load delay, the probe, the immediate patch and the distance clamp, none of
// which run here. The caller supplies both the word to execute and the word as fetched.
int exec_one_fetched_inner(CPUState* cpu, uint32_t pc, uint32_t w, uint32_t* next, uint32_t fetched) {
    return exec_inner<k_hooks_all>(cpu, pc, w, next, fetched);
}

}  // extern "C"