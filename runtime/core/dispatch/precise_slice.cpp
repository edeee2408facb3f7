// Precise slices. Generated code checks interrupts only at block exits; near a
// device event a block is run here one instruction at a time instead, with a
// check after each, and handed back at the next address compiled code may resume.
#include "runtime/core/dispatch/precise_slice.h"

#include <cstdlib>

#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/host/env.h"

// Steps a block through the interpreter when an interrupt is deliverable, an event is close
// enough, or a setting or the caller forces it. psx_slice_block_impl decides, sets the
// interpreter's mode flags for the duration and runs until an address is dispatchable or another
// end reason applies. At most one interrupt check is made per slice, at the first point where
// deliverable holds. A return of 0 leaves the block to the caller; 1 means cpu->pc holds the
// address to resume at.
int g_psx_precise_slice = 0;
int g_precise_mode = 0;

uint64_t g_slice_fired = 0;
// Counts the calls of check_at.
uint64_t g_slice_irq_taken = 0;
uint32_t g_slice_entry_deliverable = 0;
uint32_t g_slice_last_block = 0, g_slice_last_first_pc = 0, g_slice_last_first_insn = 0;
uint32_t g_slice_last_committed = 0, g_slice_last_istat = 0, g_slice_last_imask = 0, g_slice_last_sr = 0;
uint32_t g_slice_exit_pc = 0, g_slice_exit_reason = 0, g_slice_exit_iter = 0, g_slice_exit_want = 0;
uint32_t g_slice_exit_dispatchable = 0, g_slice_exit_dirty = 0, g_slice_exit_in_text = 0;

namespace {

constexpr int k_site_slice = 7;

int s_env_read = 0;
int s_always = 0;
uint32_t s_margin = 0;

// Clearing s_env_read makes the next env_read fetch both settings again.
void forget_switches(void) {
    s_env_read = 0;
    s_always = 0;
    s_margin = 0;
}

void env_read(void) {
    if (s_env_read) return;
    s_env_read = 1;
    env_on_reset(forget_switches);
    s_always = env_flag("PSX_PRECISE_ALWAYS", ENV_FIRST_1, 0);
    s_margin = uint32_t(env_int("PSX_PRECISE_MARGIN", 0, 0, 0x7FFFFFFF, ENV_DECIMAL | ENV_CLAMP));
}

// A software request needs its bit in both SR and CAUSE; a device request needs i_stat and i_mask
// to overlap and SR bit 10. Both need SR bit 0: with a device pending, SR 0x401 passes and 0x400
// does not.
bool deliverable(const CPUState* cpu) {
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    const uint32_t soft = sr & cpu->cop0[PSX_COP0_CAUSE] & 0x300u;
    if (!soft && !(i_stat & i_mask)) return false;
    if (psx_get_in_exception() || !(sr & 1u)) return false;
    return (sr & 0x400u) || soft;
}

bool dirty(uint32_t pc) { return dirty_ram_is_dirty(pc & 0x1FFFFFFFu) != 0; }

// Inside the game text a clean address qualifies only as a known function entry; dirty code and
// addresses outside the text always do.
bool dispatchable(uint32_t pc) {
    return !psx_game_address_in_text(pc) || dirty(pc) || psx_game_is_function_entry(pc);
}

void describe_exit(uint32_t pc) {
    g_slice_exit_pc = pc;
    g_slice_exit_dispatchable = dispatchable(pc);
    g_slice_exit_dirty = dirty(pc);
    g_slice_exit_in_text = psx_game_address_in_text(pc) != 0;
}

// One interrupt check at pc, the way the interpreter makes it; returns where
// execution continues.
uint32_t check_at(CPUState* cpu, uint32_t pc) {
    // These four keep the state before the check. A slice that makes no check leaves the values of
    // an earlier one.
    g_slice_last_committed = pc;
    g_slice_last_istat = i_stat;
    g_slice_last_imask = i_mask;
    g_slice_last_sr = cpu->cop0[PSX_COP0_SR];
    const int site = g_cosim_dirty_pump_site;
    cpu->pc = pc;
    g_dirty_safe_resume_pc = pc;
    g_cosim_dirty_pump_site = k_site_slice;
    psx_check_interrupts(cpu);
    // A pc of 0 after the check counts as no new address, so execution stays where it was.
    if (cpu->pc == 0) cpu->pc = pc;
    g_cosim_dirty_pump_site = site;
    g_dirty_safe_resume_pc = 0;
    ++g_slice_irq_taken;
    return cpu->pc;
}

}  // namespace

extern "C" {

const char* psx_precise_slice_init_from_env(void) {
    g_psx_precise_slice = env_flag("PSX_PRECISE_SLICE", ENV_FIRST_1, 0);
    return env_text("PSX_PRECISE_SLICE");
}

// Declines while a slice is running, so slices do not nest.
int psx_slice_block_impl(CPUState* cpu, uint32_t block_pc, uint32_t n, int force) {
    if (!g_psx_precise_slice || g_precise_mode || psx_get_in_exception()) return 0;
    env_read();
    const bool entry_deliverable = deliverable(cpu);
    if (!s_always && !entry_deliverable && !force) {
        const uint32_t h = cycles_to_next_event();
        // Saturates where the sum would wrap. With n 20 and margin 0, an event 20 cycles away
        // starts a slice and one 21 away does not.
        const uint32_t reach = n + s_margin < n ? 0xFFFFFFFFu : n + s_margin;
        if (h > reach) return 0;
    }

    g_slice_entry_deliverable = entry_deliverable;
    ++g_slice_fired;
    cpu->pc = block_pc;
    const int saved_mode = g_precise_mode, saved_active = g_dirty_interp_active, saved_phase = g_exec_phase;
    g_precise_mode = 1;
    g_dirty_interp_active = 1;
    g_exec_phase = 1;
    g_slice_last_block = block_pc;
    g_slice_last_first_pc = block_pc;
    g_slice_last_first_insn = fetch_word(block_pc);
    g_slice_exit_reason = 0;
    g_slice_exit_iter = 0;
    g_slice_exit_want = 0;
    describe_exit(block_pc);

    uint32_t pc = block_pc, i = 0, reason = PSX_SLICE_END_NONE;
    bool taken = false;
    if (entry_deliverable || deliverable(cpu)) {
        pc = check_at(cpu, pc);
        taken = true;
        // The check uses up one count, so i is checks plus instructions and the limit covers both.
        ++i;
        if (dispatchable(pc)) {
            reason = PSX_SLICE_END_DISPATCHABLE;
            g_slice_exit_want = 1;
        }
    }
    while (reason == PSX_SLICE_END_NONE) {
        if (i >= PSX_SLICE_MAX_INSNS) {
            reason = PSX_SLICE_END_LIMIT;
            i = PSX_SLICE_MAX_INSNS;
            break;
        }
        g_unsupported_seen = 0;
        const uint32_t word = fetch_word(pc);
        uint32_t next = pc + 4;
        const int r = exec_one_fetched(cpu, pc, word, &next);
        ++g_dirty_ram_insns_run;
        ++i;
        const uint32_t np = r == 1 ? cpu->pc : next;
        if (g_unsupported_seen) {
            pc = np;
            reason = PSX_SLICE_END_UNSUPPORTED;
            break;
        }
        cpu->pc = np;
        pc = np;
        // Leaves before the interrupt check, so a bail is handed back at the address it produced.
        if (g_psx_call_bail) {
            reason = PSX_SLICE_END_CALL_BAIL;
            break;
        }
        // Before the check, only an instruction with a non-zero result prompts a look for a resume
        // address; after it, every instruction does.
        bool look = r != 0 || taken;
        if (!taken && deliverable(cpu)) {
            // Taken on the instruction at which it became deliverable.
            pc = check_at(cpu, pc);
            taken = true;
            look = true;
            // Held at the limit so that the reported count never exceeds it.
            if (i < PSX_SLICE_MAX_INSNS) ++i;
        }
        if (look && dispatchable(pc)) {
            reason = PSX_SLICE_END_DISPATCHABLE;
            g_slice_exit_want = 1;
        }
    }

    cpu->pc = pc;
    describe_exit(pc);
    g_slice_exit_reason = reason;
    g_slice_exit_iter = i;
    g_precise_mode = saved_mode;
    g_dirty_interp_active = saved_active;
    g_exec_phase = saved_phase;
    return 1;
}

// The switch and the environment settings keep their values; only the running mode and the records
// are cleared.
void psx_precise_slice_power_on_reset(void) {
    g_precise_mode = 0;
    g_slice_fired = g_slice_irq_taken = 0;
    g_slice_entry_deliverable = 0;
    g_slice_last_block = g_slice_last_first_pc = g_slice_last_first_insn = 0;
    g_slice_last_committed = g_slice_last_istat = g_slice_last_imask = g_slice_last_sr = 0;
    g_slice_exit_pc = g_slice_exit_reason = g_slice_exit_iter = g_slice_exit_want = 0;
    g_slice_exit_dispatchable = g_slice_exit_dirty = g_slice_exit_in_text = 0;
}

}  // extern "C"
