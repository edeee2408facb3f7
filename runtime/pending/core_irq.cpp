// Interrupt-controller services until the controller is built: raises are
// dropped and no exception handler ever runs.
#include "runtime/core/irq.h"

extern "C" void psx_irq_raise(uint32_t, uint32_t) {}
extern "C" void psx_irq_refresh_cause_ip2(void) {}
extern "C" int psx_get_in_exception(void) { return 0; }
extern "C" void psx_check_interrupts_at(CPUState*, uint32_t) {}
