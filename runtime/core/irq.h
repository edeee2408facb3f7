// Interrupt controller: the lines devices raise.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
// Sets bit `line` of I_STAT, refreshes Cause bit 10 and notes the raise for the
// device trace. Devices raise their lines only through this.
void psx_irq_raise(uint32_t line, uint32_t tag);

// The interrupt check at a safe point; _at publishes the resume address first.
void psx_check_interrupts(CPUState* cpu);
void psx_check_interrupts_at(CPUState* cpu, uint32_t pc);
// 1 when the last evaluating check ran at this cycle and this pc (29 bits).
int psx_interrupts_checked_at_current_cycle(uint32_t pc);
int psx_get_in_exception(void);
// Leaves the running exception handler; does not return.
[[noreturn]] void psx_exception_longjmp(void);
void psx_rfe_escape_check(CPUState* cpu);
void psx_rfe_mark_escape(void);
extern uint32_t g_async_rfe_resume_pc;
extern uint32_t g_rfe_escape_pending;
extern uint32_t g_exc_escape_reason;
}
