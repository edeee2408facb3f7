// The per-frame telemetry step with every switch off: it runs at each guest
// VBlank, so it must cost no more than its cached tests and the stack sample.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "frontend/present/present_telemetry.h"
#include "runtime/host/env.h"

static void BM_FrameTelemetryTickAllOff(benchmark::State& state) {
    for (const char* n : {"PSX_FPS_TELEMETRY", "PSX_RUNTIME_PERF_DIAG", "PSX_FRAME_REPORT_MS", "PSX_NETPLAY_TIMING"})
        unsetenv(n);
    env_reset_for_test();
    present_telemetry_power_on_reset();
    frame_telemetry_tick();  // the switches are read once, here
    for (auto _ : state) frame_telemetry_tick();
}
BENCHMARK(BM_FrameTelemetryTickAllOff);

static void BM_StackProfileTick(benchmark::State& state) {
    uint32_t frame = 0;
    for (auto _ : state) stack_profile_tick(++frame);
}
BENCHMARK(BM_StackProfileTick);
