// VBlank and SPU sample events scheduled by the core.
#pragma once
#include <cstdint>

extern "C" {
// Cycles to the next VBlank, 0 when already due.
uint32_t interrupts_cycles_to_vblank(void);
// Adds elapsed cycles towards the next VBlank, then services due events.
void interrupts_advance_cycles(uint32_t cycles);
// Raises every VBlank that is due.
void interrupts_service_scheduled_events(void);
// Distance to the next SPU sample event, 0xFFFFFFFF for none.
uint32_t psx_spu_sample_event_cycles_to_next(void);
void psx_spu_sample_event_service(void);
}
