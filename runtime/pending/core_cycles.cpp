// Cycle-core services until the cycle core is built: guest time stands at 0.
#include "runtime/core/cycles.h"

extern "C" uint64_t psx_get_cycle_count(void) { return 0; }
extern "C" uint32_t psx_gte_cmd_latency(uint32_t) { return 0; }
extern "C" void psx_gte_set(CPUState*, uint32_t) {}
