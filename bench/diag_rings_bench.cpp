// Diagnostic ring hooks on hot paths: one event posted, one latency stamp, one
// video present, one cycle-profile sample and one GPU timeline note.
#include <benchmark/benchmark.h>

#include "runtime/diag/hooks.h"
#include "debug/rings/event_ring.h"
#include "debug/rings/gpu_timeline.h"
#include "debug/rings/guest_cycle_profile.h"
#include "debug/rings/latency_ring.h"
#include "debug/rings/video_telemetry.h"

// Times the diagnostic recorders one at a time, calling each from a tight loop with nothing else
// in it. Where a call takes a counter or a time, that value moves on with every iteration, so
// successive entries differ. After its loop each benchmark clears or resets the recorder it
// filled.
static void BM_EventRingRecord(benchmark::State& state) {
    uint32_t aux = 0;
    for (auto _ : state) event_ring_record_aux(EVENT_ENQ, EVENT_SRC_VBLANK, ++aux);
    event_ring_clear();
}
BENCHMARK(BM_EventRingRecord);

static void BM_LatencyFrame(benchmark::State& state) {
    for (auto _ : state) {
        // One iteration is two calls, so the reported time covers both the frame start and the
        // mark.
        latency_ring_frame_begin();
        latency_ring_mark(LATENCY_PACED);
    }
    latency_ring_power_on_reset();
}
BENCHMARK(BM_LatencyFrame);

static void BM_VideoPresent(benchmark::State& state) {
    uint64_t t = 1;
    // The time is advanced before the call: the first present is at 16668, the next at 33335.
    for (auto _ : state) psx_video_telemetry_present_at(1, t += 16667);
    psx_video_telemetry_power_on_reset();
}
BENCHMARK(BM_VideoPresent);

static void BM_GuestCycleSample(benchmark::State& state) {
    guest_cycle_profile_install();
    uint64_t c = 0;
    for (auto _ : state) gcp_record(c += 4096, 1);
    guest_cycle_profile_power_on_reset();
}
BENCHMARK(BM_GuestCycleSample);

static void BM_GpuTimelineNote(benchmark::State& state) {
    uint32_t a = 0;
    for (auto _ : state) gpu_timeline_note(GPU_TL_FILL, ++a, 0);
    gpu_timeline_power_on_reset();
}
BENCHMARK(BM_GpuTimelineNote);
