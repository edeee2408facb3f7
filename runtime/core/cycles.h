// Guest time: the cycle counter every device reads, and the charge state the
// scheduler clears after a long jump.
#pragma once
#include <cstdint>

extern "C" {
extern uint32_t g_psx_cyc_batch;
extern int32_t g_psx_cyc_bb_defer;
extern uint32_t* g_psx_cyc_local_acc;
extern int psx_in_device_service;

// count + batch + local accumulator.
uint64_t psx_get_cycle_count(void);
}
