// The video standard and the VBlank event.
#include "runtime/diag/hooks.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_internal.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/core/timing/video_timing_internal.h"
#include "runtime/gpu/core/gpu.h"

static constexpr uint32_t k_ntsc_frame_cycles = 564480, k_pal_frame_cycles = 677376;
static constexpr uint32_t k_ntsc_line_cycles = 2146, k_pal_line_cycles = 2157;
static constexpr uint32_t k_ntsc_lines = 263, k_pal_lines = 314;

uint32_t g_psx_vblank_cycles = k_ntsc_frame_cycles;
uint32_t g_psx_hblank_cycles = k_ntsc_line_cycles;
uint32_t g_psx_lines_per_frame = k_ntsc_lines;
uint64_t g_vblank_raise_count = 0;
uint64_t g_vblank_deliver_count = 0;

VideoTimingState g_video_timing = {};
PsxAudioPumpFn g_vt_audio_pump = nullptr;

static void apply_standard(int pal) {
    g_psx_vblank_cycles = pal ? k_pal_frame_cycles : k_ntsc_frame_cycles;
    g_psx_hblank_cycles = pal ? k_pal_line_cycles : k_ntsc_line_cycles;
    g_psx_lines_per_frame = pal ? k_pal_lines : k_ntsc_lines;
}

extern "C" void video_timing_power_on_reset(void) {
    g_video_timing = {};
    apply_standard(0);
    g_vblank_raise_count = 0;
    g_vblank_deliver_count = 0;
    g_spu_sample_event_stats = {};
}

// ---------------------------------------------------------------- video standard

extern "C" int psx_video_timing_set_pal(int pal) {
    int want = pal ? 1 : 0;
    if (want == g_video_timing.pal) return 0;
    g_video_timing.pal = want;
    apply_standard(want);
    g_video_timing.generation++;
    psx_devices_rescheduled();  // the VBlank moved
    return 1;
}

extern "C" int psx_video_timing_is_pal(void) { return g_video_timing.pal; }
extern "C" uint32_t psx_video_timing_generation(void) { return g_video_timing.generation; }

// ---------------------------------------------------------------- VBlank

// A card exchange that keeps moving holds a due VBlank for up to ten frames
// (interrupts_service_scheduled_events); last_progress the cycle of its last byte.
static inline bool card_holds_vblank(uint64_t now, uint64_t last_progress, uint32_t frame) {
    return g_timing_device_ops.sio_card_protocol_active() && now - last_progress < uint64_t(frame) * 10;
}

extern "C" uint32_t interrupts_cycles_to_vblank(void) {
    const uint32_t since = g_video_timing.cycles_since_vblank, frame = g_psx_vblank_cycles;
    if (since < frame) return frame - since;
    // Held by a card exchange: its bytes are the port's own events and a
    // write ends it at once, so only the hold's running out is this one's.
    // (Held for an exception handler, it is due at every step until the
    // handler returns.)
    const uint64_t now = psx_get_cycle_count(), last = g_video_timing.last_sio_progress_cycle;
    if (psx_get_in_exception() || !card_holds_vblank(now, last, frame)) return 0;
    const uint64_t left = last + uint64_t(frame) * 10 - now;
    return left > 0xFFFFFFFEu ? 0xFFFFFFFEu : uint32_t(left);
}

extern "C" uint32_t interrupts_get_cycles_since_vblank(void) { return g_video_timing.cycles_since_vblank; }
extern "C" void interrupts_set_cycles_since_vblank(uint32_t n) {
    g_video_timing.cycles_since_vblank = n;
    psx_devices_rescheduled();
}

extern "C" void video_timing_note_sio_progress_now(void) {
    g_video_timing.last_sio_seq_seen = g_timing_device_ops.sio_get_seq();
    g_video_timing.last_sio_progress_cycle = psx_get_cycle_count();
}

extern "C" uint64_t video_timing_last_sio_progress_cycle(void) { return g_video_timing.last_sio_progress_cycle; }

extern "C" void interrupts_advance_cycles(uint32_t n) {
    uint64_t sum = uint64_t(g_video_timing.cycles_since_vblank) + n;
    g_video_timing.cycles_since_vblank = sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(sum);
    interrupts_service_scheduled_events();
}

extern "C" void interrupts_service_scheduled_events(void) {
    const uint64_t now = psx_get_cycle_count();
    uint32_t seq = g_timing_device_ops.sio_get_seq();
    if (seq != g_video_timing.last_sio_seq_seen) {
        g_video_timing.last_sio_seq_seen = seq;
        g_video_timing.last_sio_progress_cycle = now;
    }
    if (psx_get_in_exception()) return;  // held until the handler has finished
    while (g_video_timing.cycles_since_vblank >= g_psx_vblank_cycles) {
        const uint32_t frame = g_psx_vblank_cycles;
        // A card exchange that keeps moving holds VBlank for up to ten frames.
        if (card_holds_vblank(now, g_video_timing.last_sio_progress_cycle, frame)) break;
        g_video_timing.cycles_since_vblank -= frame;
        interrupts_reset_dispatch_count();
        event_ring_record_aux(EVENT_DEQ, EVENT_SRC_VBLANK, uint32_t(now));
        event_ring_record_aux(EVENT_ENQ, EVENT_SRC_VBLANK, uint32_t(now + frame));
        psx_irq_raise(0, 0);
        g_vblank_raise_count++;
        event_ring_record(EVENT_ISTAT_RAISE, 0);
        gpu_vblank_tick();
        psx_guest_cycle_scale_vblank();
        if (g_vt_audio_pump) g_vt_audio_pump();
    }
}

extern "C" uint32_t cycles_to_next_event(void) { return psx_devices_cycles_to_next_event(PSX_NEXT_EVENT_UNMASKED_IRQ); }

extern "C" void psx_set_midframe_audio_pump(PsxAudioPumpFn fn) { g_vt_audio_pump = fn; }
