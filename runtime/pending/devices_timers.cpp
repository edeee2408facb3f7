// Root-counter services until the counters are built: no events, nothing advances.
#include "runtime/devices/timers.h"

extern "C" void timers_advance(uint32_t) {}
extern "C" uint32_t timers_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
