// Video-timing services until they are built: no VBlank, no sample events.
#include "runtime/core/video_timing.h"

extern "C" uint32_t interrupts_cycles_to_vblank(void) { return 0xFFFFFFFFu; }
extern "C" void interrupts_advance_cycles(uint32_t) {}
extern "C" void interrupts_service_scheduled_events(void) {}
extern "C" uint32_t psx_spu_sample_event_cycles_to_next(void) { return 0xFFFFFFFFu; }
extern "C" void psx_spu_sample_event_service(void) {}
