// Root-counter services until the counters are built: no events.
#include "runtime/devices/timers.h"

extern "C" uint32_t timers_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
