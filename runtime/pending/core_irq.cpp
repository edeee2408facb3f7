// Interrupt-controller services until the controller is built: raises are
// dropped, checks deliver nothing, no exception handler ever runs.
#include "runtime/core/irq.h"

#include "debug/fatal_halt.h"

uint32_t g_async_rfe_resume_pc = 0;
uint32_t g_rfe_escape_pending = 0;
uint32_t g_exc_escape_reason = 0;

extern "C" {
void psx_irq_raise(uint32_t, uint32_t) {}
void psx_check_interrupts(CPUState*) {}
void psx_check_interrupts_at(CPUState*, uint32_t) {}
int psx_interrupts_checked_at_current_cycle(uint32_t) { return 0; }
int psx_get_in_exception(void) { return 0; }
void psx_exception_longjmp(void) { psx_fatal_halt("exception escape without a running exception handler"); }
void psx_rfe_escape_check(CPUState*) {}
void psx_rfe_mark_escape(void) {}
}
