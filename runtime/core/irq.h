// Interrupt controller: the lines devices raise, the interrupt check and the
// exception-delivery state the scheduler and dispatcher touch.
#pragma once
#include <csetjmp>
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
// Sets bit `line` of I_STAT, refreshes Cause bit 10 and notes the raise for the
// device trace. Devices raise their lines only through this.
void psx_irq_raise(uint32_t line, uint32_t tag);

void psx_check_interrupts(CPUState* cpu);
void psx_check_interrupts_at(CPUState* cpu, uint32_t pc);
void psx_check_interrupts_dispatch_entry(CPUState* cpu, uint32_t pc);
void psx_rfe_escape_check(CPUState* cpu);
void psx_irq_arm_compiled_resume_pc(uint32_t pc);
void psx_irq_refresh_cause_ip2(void);
void psx_snapshot_host_call_reset(void);
int psx_get_in_exception(void);

// Escape from the exception handler, performed by the owner fiber.
extern uint32_t g_pending_exception_longjmp;
extern void* g_exception_owner_fiber;
extern jmp_buf exception_jmpbuf;
extern uint64_t g_exc_setjmp_epoch;
}
