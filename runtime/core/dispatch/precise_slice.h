// Precise slices: compiled blocks re-run in the interpreter near device events,
// so an interrupt is taken on the instruction at which it becomes deliverable.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
extern int g_psx_precise_slice;  // generated code tests it before asking for a slice
extern int g_precise_mode;       // 1 while a slice runs

// Why the last slice ended.
enum : uint32_t {
    PSX_SLICE_END_NONE = 0,
    PSX_SLICE_END_DISPATCHABLE = 1,
    PSX_SLICE_END_UNSUPPORTED = 2,
    PSX_SLICE_END_CALL_BAIL = 3,
    PSX_SLICE_END_LIMIT = 4,
};
enum : uint32_t { PSX_SLICE_MAX_INSNS = 200000 };

extern uint64_t g_slice_fired;
extern uint64_t g_slice_irq_taken;
extern uint32_t g_slice_entry_deliverable;
extern uint32_t g_slice_last_block, g_slice_last_first_pc, g_slice_last_first_insn;
extern uint32_t g_slice_last_committed, g_slice_last_istat, g_slice_last_imask, g_slice_last_sr;
extern uint32_t g_slice_exit_pc, g_slice_exit_reason, g_slice_exit_iter, g_slice_exit_want;
extern uint32_t g_slice_exit_dispatchable, g_slice_exit_dirty, g_slice_exit_in_text;

// Start-up: the switch from PSX_PRECISE_SLICE; returns its text (null when unset).
const char* psx_precise_slice_init_from_env(void);
// 0: the block runs compiled. 1: the interpreter ran from block_pc and cpu->pc
// holds the next address to dispatch.
int psx_slice_block_impl(CPUState* cpu, uint32_t block_pc, uint32_t instruction_count, int force);

// Statistics, the last slice's description and the mode flag back to power-on
// (the switch is start-up configuration and stays).
void psx_precise_slice_power_on_reset(void);
}
