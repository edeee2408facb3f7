// State shared by the interpreter's sources (emulation thread only).
#pragma once
#include <cstdint>
#include <cstring>

#include "runtime/core/cpu/interp.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/memory_internal.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/include/cpu_state.h"
#include "runtime/include/psx_contract.h"

// Load-delay slot.
extern uint32_t g_ld_pend_armed;
extern uint32_t g_ld_pend_age;
extern uint32_t g_ld_pend_rt;
extern uint32_t g_ld_pend_val;
// Active span, physical [lo, hi); both 0 = none.
extern uint32_t g_span_lo;
extern uint32_t g_span_hi;

// A JAL/JALR site's answer that it only jumps, for one lean epoch; the
// target's bit 0 marks a JAL.
// A site's answers: the last targets it was found to only jump to (a JAL's
// with bit 0 set), latest first, INTERP_ROUTE_NONE (no target's) where none.
enum : uint32_t { INTERP_ROUTE_TARGETS = 4, INTERP_ROUTE_NONE = 2 };
struct InterpRouteSeen {
    uint32_t pc, epoch;
    uint32_t to[INTERP_ROUTE_TARGETS];
};

// Interpreter state other units do not name; reset with `= {}`.
struct InterpState {
    // Set while interp_exec_bus runs: calls are plain transfers, never nested host calls.
    int bus_mode;
    // Set by an address error raised inside a delay slot, so the branch leaves
    // the exception in place instead of overwriting pc with its target.
    int exception_raised;
    // Entries since the last entry-time interrupt poll.
    uint32_t entry_poll_counter;
    // Where and when the instruction guard last yielded, while no run has
    // begun since (guard_held).
    uint32_t guard_pc;
    uint64_t guard_cycle;
    bool guard_held;
    int recursion_tripped;
    SpanRunFailure span_failure;
    // Patch-layer gates: the owners bump their generation when their configuration
    // changes; while nothing is configured their per-instruction hooks are skipped.
    uint32_t ws_gen_seen = ~0u;
    uint32_t pgxp_gen_seen = ~0u;
    bool ws_live = true;
    bool pgxp_live = true;
    bool pgxp_cpu = false;  // PGXP's CPU mode, read with pgxp_live
    // The lean chain's epoch: it moves wherever anything but lean steps and a
    // quiet interrupt check may have run since (0 is never an epoch).
    uint32_t lean_epoch = 1;
    // Whether the epoch notes the lines of the blocks it takes
    // (g_interp_line_taken): only after an epoch whose blocks lost a line; an
    // epoch that notes none ends at its first loss instead.
    bool lines_noted = false;
    bool line_lost = false;
    // What an epoch's marks rest on beyond the lean steps, as it stood at a
    // point: RAM words but those plain stores reach, cache tags, code pages,
    // the interrupt flags, the status register (lean_rests_hold).
    struct LeanRests {
        uint64_t stores, plain_stores;
        uint32_t icache_gen, icache_refills, code_gen, i_stat, sr;
        uint32_t requests;  // g_debug_requests_run
    };
    // Where the chain last left: those, the run's stop, and whether only
    // blocks of lean steps ran since (the loop's top clears it where anything
    // else runs). A chain that starts with none of it moved but for refills
    // it can note goes on in that epoch (0: none).
    struct LeanLeft {
        LeanRests rests;
        uint32_t epoch, stop;
        bool lean_only;
    } lean_left{};
    // The rests as they stood before the settled step that ends a chain's
    // turn (lean_settled_step), which the chain's leaving note takes
    // (lean_chain_left).
    LeanRests lean_step_rests{};
    bool lean_step_noted = false;
    // Set by a bare widescreen site step that needs the bus; its reader clears it.
    int ws_site_refused;
    // The lean epoch the widescreen run gate was last asked under.
    uint32_t ws_gate_chain;
    // The lean chain's call answers, one slot per site (by pc, route_slot):
    // a JALR through a table of a few targets finds each of them.
    static constexpr uint32_t k_route_slots = 1024;
    InterpRouteSeen route_seen[k_route_slots];
    // By slot, the pcs of the blocks whose memos' notes for a run of linked
    // memos rest on the slot's answer (0: none; blocks sit at their pc's
    // place), the latest first: two, as a branch's two ways into one call
    // decode two blocks ending at it.
    static constexpr uint32_t k_route_noted = 2;
    uint32_t route_noted[k_route_slots][k_route_noted];
};
extern InterpState g_interp;

inline void interp_ld_flush(uint32_t* gpr) {
    if (g_ld_pend_armed) {
        g_ld_pend_armed = 0;
        g_ld_pend_age = 0;
        if (g_ld_pend_rt != 0 && g_ld_pend_rt < 32) gpr[g_ld_pend_rt] = g_ld_pend_val;
        gpr[0] = 0;
    }
}

inline bool interp_in_span(uint32_t address) {
    uint32_t p = address & 0x1FFFFFFF;
    return p >= g_span_lo && p < g_span_hi;
}

// Instruction fetch: main RAM directly (masked); anything else through the bus,
// so a fetch never reads outside guest memory.
// The RAM array is static storage: its address needs no lookup.
inline uint8_t* interp_ram(void) { return g_mem.ram; }

inline uint32_t interp_fetch(uint32_t address) {
    uint32_t p = address & 0x1FFFFFFF;
    if (p < 0x800000) {
        uint32_t w;
        std::memcpy(&w, interp_ram() + (p & g_psx_ram_mask & ~3u), 4);
        return w;
    }
    // The BIOS ROM as the bus answers it while no lockstep or data-shard
    // recording sees the read.
    if ((p & 0x1FF80000u) == 0x1FC00000u && address < 0xC0000000u && (g_ls_mode | g_ds_recording) == 0) {
        uint32_t w;
        std::memcpy(&w, g_mem.bios_rom + (p & (PSX_BIOS_BYTES - 4u)), 4);
        return w;
    }
    return psx_read_word(address & ~3u);
}

// Backdrop site verdict for pc: kind 0 none, 1 add, 2 subtract; magnitude out.
int interp_backdrop_site_kind(uint32_t pc, int16_t* magnitude);
void interp_unsupported(uint32_t pc, uint32_t word, const char* reason);
// Bytes of host stack in use on the calling thread.
uintptr_t interp_host_stack_used(void);
// Counts an overlay dispatch candidate against the debug server's freeze trigger.
void interp_freeze_trigger_note(uint32_t phys);

// Dirty-RAM run loop (interp_run_loop.cpp) and the dispatcher services it uses.
struct InterpRunResult {
    bool refused;
    uint64_t insns;
};
// A run's entry: where it starts, its stop address (0: none), whether it
// began out of any span, in the game text, at a kernel entry, on a dirty
// page, the entry's statistics (may be null), and whether the run is the bus
// executor's (BIOS code fetched over the bus step by step while it stays in ROM).
struct InterpRunEntry {
    uint32_t pc, stop;
    bool out_of_span, in_text, low_entry, dirty_flag;
    DirtyPcStats* st;
    bool bus;
};
InterpRunResult interp_run_loop(CPUState* cpu, const InterpRunEntry& entry);
bool interp_entry_poll_on(void);
// The modes a run goes by, in one record: the bus executor's (fixed for the
// run), the entry-time interrupt poll (taken at the entry), the PGXP tracking
// its blocks run with (as track_mode()) and idle skip (as g_idle_skip_enabled, -1 until read). A mod
// call, a debug command or an interrupt may switch them; those run only where
// the run hands control out, and the run takes the modes again before each
// cached block and wherever the lean chain gets control back
// (interp_run_modes.h).
struct InterpRunModes {
    int track;
    int idle_skip;
    bool entry_poll;
    bool bus;
};
// Interrupt check at a with the pump site published; restores the site after.
inline void interp_pump_check_at(CPUState* cpu, uint32_t a, int site) {
    const uint32_t old_safe = g_dirty_safe_resume_pc;
    const int old_site = g_cosim_dirty_pump_site;
    g_dirty_safe_resume_pc = a;
    g_cosim_dirty_pump_site = site;
    g_last_dirty_irq_pump_insns = g_dirty_ram_insns_run;
    psx_check_interrupts_at(cpu, a);
    g_dirty_safe_resume_pc = old_safe;
    g_cosim_dirty_pump_site = old_site;
}
int interp_take_sw_interrupt(CPUState* cpu, int r, uint32_t next);
void interp_record_unsupported_run(CPUState* cpu, uint32_t entry, uint64_t insns);
// Credit-protocol roles of an instruction: bit 0 rs, 1 rt, 2 rd, 3 r31.
uint8_t interp_credit_roles(uint32_t w);
// Power-on parts of the interpreter's other sources.
void interp_diag_power_on_reset(void);
void interp_ws_sites_power_on_reset(void);
void interp_lean_power_on_reset(void);

inline bool interp_same_address(uint32_t a, uint32_t b) { return ((a ^ b) & 0x1FFFFFFF) == 0; }

// The instruction guard yields at a. Where it yields depends on where the
// run began (a loaded state begins its runs elsewhere), and the run that
// never yielded makes no interrupt check at a: the dispatch that goes on
// there makes none either (interp_guard_resumes_at).
inline void interp_guard_yield_at(uint32_t a) {
    g_interp.guard_pc = a;
    g_interp.guard_cycle = psx_cycle_count_now();
    g_interp.guard_held = true;
}
// Nothing ran since the guard yielded at a.
inline bool interp_guard_resumes_at(uint32_t a) {
    return g_interp.guard_held && interp_same_address(g_interp.guard_pc, a) &&
           g_interp.guard_cycle == psx_cycle_count_now();
}

// KUSEG's first 512 MB, KSEG0 and KSEG1 reach the physical map; KSEG2 and the
// rest of KUSEG hold no code, though masking them would alias RAM.
inline bool interp_code_segment(uint32_t a) {
    const uint32_t seg = a >> 29;
    return seg == 4 || seg == 5 || a < 0x20000000u;
}

// The BIOS ROM's window, in any segment.
inline bool interp_in_rom(uint32_t a) { return (a & 0x1FF80000u) == 0x1FC00000u; }

inline bool interp_mtc0_sw_interrupt_pending(const CPUState* cpu, uint32_t w) {
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    return (w & 0xFFE0F000u) == 0x40806000u && (sr & cpu->cop0[PSX_COP0_CAUSE] & 0x300u) && (sr & 1);
}
