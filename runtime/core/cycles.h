// Guest time: the cycle counter every device reads.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
extern uint64_t psx_cycle_count;           // the raw count (batch not folded in)
extern uint32_t g_psx_guest_time_frozen;   // render pass or uncharged window

// count + batch + local accumulator.
uint64_t psx_get_cycle_count(void);
// Folds the local accumulator and the batch into the count, servicing devices when due.
void psx_cyc_batch_flush(void);

// Idle skip and guest cycle scale.
int psx_idle_skip_is_enabled(void);
void psx_idle_note_check(CPUState* cpu, uint32_t pc);
void psx_guest_cycle_scale_vblank(void);
// Catches the devices up to the CPU before a device-register access.
void psx_devices_mmio_sync(void);
// Set while a render pass runs with guest time frozen.
extern int g_psx_render_pass_active;
}
