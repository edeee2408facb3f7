// A block of 1,024 output frames from 24 looping voices with reverb, with the
// float shadow mixer off and on (the shadow mixes the voices a second time and
// verifies itself against the console mix).
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/spu_bench_voices.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/devices/spu/spu.h"
#include "runtime/devices/spu/spu_shadow.h"

namespace {

constexpr int k_block_frames = 1024;

void BM_SpuMix24VoicesBlockShadow(benchmark::State& state) {
    setup_24_voices();
    spu_shadow_set_enabled(int(state.range(0)));
    spu_shadow_reset();
    int16_t sink[2048 * 2];
    for (auto _ : state) {
        psx_cycle_count += uint64_t(k_block_frames) * 768;
        spu_catch_up();
        while (spu_output_pop(sink, 2048) > 0) {}
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()) * k_block_frames, benchmark::Counter::kIsRate);
    ShadowInfo info{};
    spu_shadow_get_info(&info);
    state.counters["proven"] = double(info.proven);
    spu_shadow_set_enabled(0);
    spu_shadow_power_on_reset();
}
BENCHMARK(BM_SpuMix24VoicesBlockShadow)->ArgName("shadow")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
