// One second of SPU output (44,100 frames) with 24 looping voices and reverb.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/spu_bench_voices.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/devices/spu/spu.h"

// Moves the cycle counter on by 33,868,800 each pass (44,100 frames of 768 cycles), has
// spu_catch_up mix up to it, then pops until nothing is left, so one pass's output never piles up
// into the next and draining is timed too.
static void BM_SpuMix24VoicesReverbOneSecond(benchmark::State& state) {
    setup_24_voices();
    int16_t sink[2048 * 2];
    for (auto _ : state) {
        psx_cycle_count += 44100ull * 768;
        spu_catch_up();
        while (spu_output_pop(sink, 2048) > 0) {
        }
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()) * 44100.0, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpuMix24VoicesReverbOneSecond)->Unit(benchmark::kMillisecond);
