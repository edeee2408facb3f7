// Cycle-core services until the cycle core is built: guest time stands at 0.
#include "runtime/core/cycles.h"

int g_psx_render_pass_active = 0;

extern "C" uint64_t psx_get_cycle_count(void) { return 0; }
extern "C" void psx_devices_mmio_sync(void) {}
