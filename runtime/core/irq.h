// Interrupt controller: the lines devices raise.
#pragma once
#include <cstdint>

extern "C" {
// Sets bit `line` of I_STAT, refreshes Cause bit 10 and notes the raise for the
// device trace. Devices raise their lines only through this.
void psx_irq_raise(uint32_t line, uint32_t tag);
}
