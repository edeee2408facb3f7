// Guest time: the cycle counter every device reads.
#pragma once
#include <cstdint>

extern "C" {
// count + batch + local accumulator.
uint64_t psx_get_cycle_count(void);
// Catches the devices up to the CPU before a device-register access.
void psx_devices_mmio_sync(void);
// Set while a render pass runs with guest time frozen.
extern int g_psx_render_pass_active;
}
