// Cycle-core services until the cycle core is built: guest time stands at 0.
#include "runtime/core/cycles.h"

uint32_t g_psx_cyc_batch = 0;
int32_t g_psx_cyc_bb_defer = 0;
uint32_t* g_psx_cyc_local_acc = nullptr;
int psx_in_device_service = 0;

extern "C" uint64_t psx_get_cycle_count(void) { return 0; }
