// Interrupt-controller services until the controller is built: raises are dropped.
#include "runtime/core/irq.h"

extern "C" void psx_irq_raise(uint32_t, uint32_t) {}
extern "C" int psx_get_in_exception(void) { return 0; }
extern "C" uint32_t psx_compiled_irq_resume_pc(void) { return 0; }
extern "C" uint32_t psx_last_irq_check_pc(void) { return 0; }
