// Cycle-core services until the cycle core is built: guest time is the raw
// count alone, no batching, no idle skip, scale 1.
#include "runtime/core/cycles.h"

uint64_t psx_cycle_count = 0;
uint32_t g_psx_guest_time_frozen = 0;

extern "C" uint64_t psx_get_cycle_count(void) { return psx_cycle_count; }
extern "C" void psx_cyc_batch_flush(void) {}
extern "C" int psx_idle_skip_is_enabled(void) { return 0; }
extern "C" void psx_idle_note_check(CPUState*, uint32_t) {}
extern "C" void psx_guest_cycle_scale_vblank(void) {}
int g_psx_render_pass_active = 0;

extern "C" void psx_devices_mmio_sync(void) {}
