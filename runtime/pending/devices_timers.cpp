// Root-counter services until the counters are built: read 0, writes dropped.
#include "runtime/devices/timers.h"

extern "C" uint32_t timers_read(uint32_t) { return 0; }
extern "C" void timers_write(uint32_t, uint32_t) {}
