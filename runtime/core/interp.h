// Dirty-RAM interpreter: execution markers read by other parts of the core.
#pragma once
#include <cstdint>

extern "C" {
extern uint32_t g_dirty_safe_resume_pc;  // where the interpreter resumes after its interrupt check
extern int g_cosim_dirty_pump_site;      // call point of that check (0 = none)
extern int g_dirty_interp_active;
extern int g_exec_phase;
extern int g_mixed_depth;  // compiled-code entries made from the interpreter, not yet returned

// Forgets the interpreter's pending load without writing its register.
void dirty_ram_ld_delay_discard(void);
// Resyncs the interpreter's interrupt-pump bookkeeping after a state load.
void dirty_ram_irq_ambient_resync_after_restore(void);
}
