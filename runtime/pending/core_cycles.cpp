// Cycle-core services until the cycle core is built: guest time stands at 0.
#include "runtime/core/cycles.h"

extern "C" uint64_t psx_get_cycle_count(void) { return 0; }
