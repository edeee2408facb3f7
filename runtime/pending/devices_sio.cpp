// SIO services until the port is built: no events, nothing advances.
#include "runtime/devices/sio.h"

extern "C" void sio_advance(uint32_t) {}
extern "C" uint32_t sio_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
