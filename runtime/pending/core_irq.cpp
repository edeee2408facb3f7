// Interrupt-controller services until the controller is built: raises are dropped.
#include "runtime/core/irq.h"

extern "C" void psx_irq_raise(uint32_t, uint32_t) {}
