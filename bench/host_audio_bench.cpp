// The audio thread's pull through the resampling ring, and the cost of a
// host profile span that is too short to record.
#include <benchmark/benchmark.h>

#include <vector>

#include "frontend/host/audio_ring.h"
#include "runtime/host/host_profile.h"

namespace {

// One device period (1,024 frames) pulled while the pump keeps the ring fed.
void BM_AudioRingPull(benchmark::State& state) {
    RabConfig c;
    rab_config_defaults(&c);
    c.in_rate = c.out_rate = 44100.0;
    RabState st{};
    if (rab_init(&st, &c) != 0) {
        state.SkipWithError("rab_init");
        return;
    }
    std::vector<int16_t> in(1024 * 2), out(1024 * 2);
    for (size_t i = 0; i < in.size(); ++i) in[i] = int16_t((i * 37) & 0x3FFF);
    for (int i = 0; i < 9; ++i) rab_push(&st, in.data(), 1024);
    for (auto _ : state) {
        rab_push(&st, in.data(), 1024);
        rab_pull(&st, out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
    // Times real time: frames per second over the 44,100 the device needs.
    state.counters["x_real_time"] =
        benchmark::Counter(double(state.iterations()) * 1024.0 / 44100.0, benchmark::Counter::kIsRate);
    rab_free(&st);
}
BENCHMARK(BM_AudioRingPull);

void BM_HostSpanBeginEnd(benchmark::State& state) {
    for (auto _ : state) {
        const uint64_t t = host_span_begin();
        host_span_end(HOST_SPAN_MOD_WORK, t, 0);
    }
}
BENCHMARK(BM_HostSpanBeginEnd);

}  // namespace
