// SPU sample-boundary events: the audio pump runs once per 768 cycles (44,100 Hz).
#include <cstdlib>
#include <cstring>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_internal.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/core/timing/video_timing_internal.h"
#include "runtime/host/env.h"

// Gives the distance to the next multiple of 768 cycles and calls the installed audio pump when
// the count stands on one. Both halves need the switch on, a pump installed and bit 0x40 of the
// SPU control word set. The service does not look back, so a step that jumps over a multiple loses
// that pump call; the caller has to stop at the distance given.
static constexpr uint32_t k_sample_period = 768;

static const EnvFlag s_sample_events{"PSX_SPU_SAMPLE_EVENTS", ENV_UNLESS_EXACTLY_0, 1};
PsxSpuSampleEventStats g_spu_sample_event_stats = {};

static int sample_events_enabled(void) { return s_sample_events.get(); }

extern "C" uint32_t psx_spu_sample_event_cycles_to_next(void) {
    g_spu_sample_event_stats.deadline_queries++;
    if (!sample_events_enabled()) {
        g_spu_sample_event_stats.mode_rejects++;
        return 0xFFFFFFFFu;
    }
    if (!g_vt_audio_pump) {
        g_spu_sample_event_stats.pump_null_rejects++;
        return 0xFFFFFFFFu;
    }
    if (!(g_timing_device_ops.spu_ctrl_read() & 0x40)) {
        g_spu_sample_event_stats.ctrl_rejects++;
        return 0xFFFFFFFFu;
    }
    g_spu_sample_event_stats.enabled_queries++;
    uint32_t phase = uint32_t(psx_get_cycle_count() % k_sample_period);
    // Ranges from 1 to 768, never 0: at cycle 1000 the phase is 232 and the distance 536, while a
    // count already on a multiple gets the full 768.
    uint32_t delta = k_sample_period - phase;
    g_spu_sample_event_stats.last_query_phase = phase;
    g_spu_sample_event_stats.last_query_delta = delta;
    return delta;
}

extern "C" void psx_spu_sample_event_service(void) {
    g_spu_sample_event_stats.service_checks++;
    if (!sample_events_enabled() || !g_vt_audio_pump) return;
    const bool on = (g_timing_device_ops.spu_ctrl_read() & 0x40) != 0;
    const uint64_t raw = psx_cycle_count;
    if (on) {
        g_spu_sample_event_stats.enabled_services++;
        g_spu_sample_event_stats.last_service_phase = uint32_t(raw % k_sample_period);
    }
    const uint64_t batched = psx_get_cycle_count();
    if (raw % k_sample_period == 0) {
        g_spu_sample_event_stats.raw_boundaries++;
        if (batched % k_sample_period != 0) g_spu_sample_event_stats.deferred_mismatches++;
    }
    // The batched count decides, as in the distance query. The raw one only feeds the statistics.
    if (on && batched % k_sample_period == 0) {
        g_spu_sample_event_stats.service_pumps++;
        g_vt_audio_pump();
    }
}

extern "C" void psx_spu_sample_event_stats(PsxSpuSampleEventStats* out) {
    if (out) *out = g_spu_sample_event_stats;
}
