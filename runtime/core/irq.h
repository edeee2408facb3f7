// Interrupt controller: the lines devices raise.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
// Sets bit `line` of I_STAT, refreshes Cause bit 10 and notes the raise for the
// device trace. Devices raise their lines only through this.
void psx_irq_raise(uint32_t line, uint32_t tag);
// Cause bit 10 from I_STAT AND I_MASK; no effect before a Cause pointer is set.
void psx_irq_refresh_cause_ip2(void);
// Non-zero while the guest exception handler runs.
int psx_get_in_exception(void);
// Safe point of generated code before a jump to `target`.
void psx_check_interrupts_at(CPUState* cpu, uint32_t target);
}
