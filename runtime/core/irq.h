// Interrupt controller: the lines devices raise.
#pragma once
#include <cstdint>

extern "C" {
// Sets bit `line` of I_STAT, refreshes Cause bit 10 and notes the raise for the
// device trace. Devices raise their lines only through this.
void psx_irq_raise(uint32_t line, uint32_t tag);

// Nonzero while the guest's exception handler runs.
int psx_get_in_exception(void);
// Guest PCs of the current and the last interrupt check (0 = none).
uint32_t psx_compiled_irq_resume_pc(void);
uint32_t psx_last_irq_check_pc(void);
}
