// Dirty-RAM interpreter: its dispatch entry, the instruction executor and the
// execution markers read by other parts of the core.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
extern uint32_t g_dirty_safe_resume_pc;  // where the interpreter resumes after its interrupt check
extern int g_cosim_dirty_pump_site;      // call point of that check (0 = none)
extern int g_dirty_interp_active;
extern int g_exec_phase;
extern int g_mixed_depth;  // compiled-code entries made from the interpreter, not yet returned

// 1 when the code was run (next address in pc), 0 when the interpreter may not run it.
int dirty_ram_dispatch(CPUState* cpu, uint32_t pc, uint32_t stop_pc);
// 0 = continue at *next; 1 = control left through cpu->pc.
int exec_one_fetched(CPUState* cpu, uint32_t pc, uint32_t word, uint32_t* next);
// Set by exec_one_fetched for an instruction it does not implement.
extern uint8_t g_unsupported_seen;
// Forgets the interpreter's pending load without writing its register.
void dirty_ram_ld_delay_discard(void);
// Resyncs the interpreter's interrupt-pump bookkeeping after a state load.
void dirty_ram_irq_ambient_resync_after_restore(void);
}
