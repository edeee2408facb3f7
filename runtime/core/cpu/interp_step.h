// What every executor of the interpreter shares: instruction fields, the
// credit protocol of one step, the patch-layer gates, and the uncached step
// (interp_step.cpp) the others fall back to.
#pragma once
#include <cstring>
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

namespace interp_impl {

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

// Re-read a patch owner's configuration after its generation moved.
void refresh_ws_gate(void);
void refresh_pgxp_gate(void);
inline bool ws_live(void) {
    if (g_psx_ws_config_gen != g_interp.ws_gen_seen) [[unlikely]]
        refresh_ws_gate();
    return g_interp.ws_live;
}
// What an activation-bias site adds to its ADDIU, read live (the margin moves
// with the display): the full step's bias while the widescreen owner is live.
inline int32_t ws_bias_margin(void) { return ws_live() ? psx_ws_activation_margin() : 0; }
inline uint32_t ws_site_bias(const InterpOp& op, int32_t margin) { return uint32_t(op.sa ? -margin : margin); }
inline uint32_t ws_site_bias(const InterpOp& op) { return ws_site_bias(op, ws_bias_margin()); }
// SLT (SLTU when is_unsigned) at pc with its site rules while the owner is live.
int32_t ws_slt_chain(const uint32_t* g, uint32_t pc, uint32_t w, uint32_t a, uint32_t b, bool is_unsigned);
// A compare site's result under the rule its block was decoded with.
inline uint32_t ws_compare_site(const InterpOp& op, uint32_t a) {
    return psx_ws_compare_site_value(ws_live() ? op.sa : 0, a, op.word);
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
// A transfer's link register r, written: a return address holds the empty
// shadow for its value, a code address and never a vertex.
template <int H>
inline void pgxp_link_t(const uint32_t* g, uint32_t r) {
    if constexpr ((H & k_hook_pgxp) != 0)
        if (pgxp_live()) psx_pgxp_regs_untracked(g, uint64_t(1) << r);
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
    if (g_psx_gcs_recip_q16 == 65536 && !g_event_step_conservative) {
        // psx_cpu_charge(1) with nothing batched, no diagnostic and no device due.
        const uint64_t due = psx_next_service_cycle;
        if ((g_psx_cycle_fast_limit && n <= g_psx_cycle_fast_limit) ||
            ((g_psx_cyc_batch | uint32_t(g_plp_cycle_diag) | uint32_t(psx_in_device_service)) == 0 && n < due)) {
            psx_contract::psx_count_store(n);
            return;
        }
    }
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

// Raises an address error at pc (code 4 load, 5 store); always 1.
int raise_address_error(CPUState* cpu, uint32_t pc, uint32_t address, uint32_t code);

// Marks the instruction at slot_pc as the delay slot of the branch before it:
// an exception it raises names the branch in EPC, with Cause.BD set.
inline void delay_slot_begin(uint32_t slot_pc) { g_psx_delay_slot_branch = slot_pc - 4; }

// A delay slot that raised an exception keeps it; the branch then does not
// transfer.
inline bool delay_slot_faulted(CPUState*, uint32_t) {
    g_psx_delay_slot_branch = 0;
    return g_interp.exception_raised != 0;
}

// The step raised an exception into the guest: cpu->pc is the handler's
// vector (or where a kernel switch went), which a branch whose slot raised it
// must keep.
inline int handler_ran(void) {
    g_interp.exception_raised = 1;
    return 1;
}

// True while no mod hook is live and no PC probe is armed: cached blocks may
// run (widescreen sites and PGXP tracking have steps of their own there).
inline bool plain_block(void) {
    return !g_psx_mod_instruction_hooks && !g_psx_mod_immediate_live && !g_psx_draw_distance_clamp_live &&
           !g_pc_probe_armed;
}
// True while no hook owner has anything configured for interpreted code.
inline bool hooks_quiet(void) { return !ws_live() && !pgxp_live(); }

// A JAL at pc to target from interpreted code, its link written and its slot
// run: true when the full step would only jump there (no nested call, no
// native route), so a block runner may take the transfer itself.
bool interp_call_stays_local(uint32_t pc, uint32_t target);
// The rest of the full step's JAL once its slot ran (the nested call when
// one is made); as exec_one.
int interp_call_after_slot(CPUState* cpu, uint32_t pc, uint32_t target, uint32_t* next);
// A JALR at pc linking rd and going to target (aligned): true when the full
// step would write no call-return ring entry and only jump there, as
// interp_call_stays_local for a JAL (a JALR's target needs no decodable word).
bool interp_jalr_stays_local(uint32_t pc, uint32_t rd, uint32_t target);
// The rest of the full step's JALR linking r31 once its slot ran, with no
// ring entry; as exec_one.
int interp_jalr_after_slot(CPUState* cpu, uint32_t pc, uint32_t target, uint32_t* next);

// One uncached step with the hook owners H consults (0, k_hook_pgxp or
// k_hooks_all); 0 = continue at *next, 1 = left through cpu->pc.
template <int H> int exec_one(CPUState* cpu, uint32_t pc, uint32_t word, uint32_t* next);
extern template int exec_one<0>(CPUState*, uint32_t, uint32_t, uint32_t*);
extern template int exec_one<k_hook_pgxp>(CPUState*, uint32_t, uint32_t, uint32_t*);
extern template int exec_one<k_hooks_all>(CPUState*, uint32_t, uint32_t, uint32_t*);
}  // namespace interp_impl
