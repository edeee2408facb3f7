// Freeze-watchdog hooks until the watchdog is built: nothing is checked or sampled.
#include "debug/watchdog.h"

extern "C" void starvation_watchdog_check(void) {}
extern "C" void starvation_ring_pc_sample(void) {}
