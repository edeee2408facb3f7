// Root-counter services until the counters are built: no events, nothing advances.
#include "runtime/devices/timers.h"

extern "C" void timers_advance(uint32_t) {}
extern "C" uint32_t timers_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
// Root-counter services until the counters are built: read 0, writes dropped.

extern "C" uint32_t timers_read(uint32_t) { return 0; }
extern "C" void timers_write(uint32_t, uint32_t) {}
