// Scheduled events and video timing: the VBlank event, the video standard,
// the SPU sample-boundary pump and the distance to the next device interrupt.
#pragma once
#include <cstdint>

extern "C" {
extern uint32_t g_psx_vblank_cycles;     // cycles per frame
extern uint32_t g_psx_hblank_cycles;     // cycles per line
extern uint32_t g_psx_lines_per_frame;
extern uint64_t g_vblank_raise_count;
extern uint64_t g_vblank_deliver_count;  // VBlank interrupts the interrupt check delivered

// NTSC, VBlank count 0, generation 0 and the SPU sample-event statistics cleared.
void video_timing_power_on_reset(void);

int psx_video_timing_set_pal(int pal);  // 1 when the standard changed
int psx_video_timing_is_pal(void);
uint32_t psx_video_timing_generation(void);

uint32_t interrupts_cycles_to_vblank(void);
uint32_t interrupts_get_cycles_since_vblank(void);
void interrupts_set_cycles_since_vblank(uint32_t n);
void interrupts_advance_cycles(uint32_t n);
void interrupts_service_scheduled_events(void);
// Smallest distance to an interrupt that I_MASK lets through; 0xFFFFFFFF for none.
uint32_t cycles_to_next_event(void);

typedef void (*PsxAudioPumpFn)(void);
void psx_set_midframe_audio_pump(PsxAudioPumpFn fn);
uint32_t psx_spu_sample_event_cycles_to_next(void);
void psx_spu_sample_event_service(void);

// Diagnostics of the SPU sample event.
struct PsxSpuSampleEventStats {
    uint64_t deadline_queries, mode_rejects, pump_null_rejects, ctrl_rejects, enabled_queries;
    uint64_t service_checks, enabled_services, raw_boundaries, deferred_mismatches, service_pumps;
    uint32_t last_query_phase, last_service_phase, last_query_delta;
};
void psx_spu_sample_event_stats(PsxSpuSampleEventStats* out);

// Internal to the core: SIO progress watch, reset by the interrupt controller.
void video_timing_note_sio_progress_now(void);
uint64_t video_timing_last_sio_progress_cycle(void);

// Test seam: the device queries go through the timing core's device
// operations (psx_cycles_set_device_ops in cycles.h).
}
