// The render thread's record ring with an executor that does nothing: records
// and bytes per second through the ring, and the cost of one take and
// give-back of the (fake) context.
#include <benchmark/benchmark.h>

#include <cstring>

#include "render/gl/thread/rt_ring.h"

namespace {

void empty_exec(void*, const RtRecordHeader*, const uint8_t*) {}
void no_context(void*, int) {}

bool start_ring(int frames) {
    const RtConfig c = {k_rt_ring_bytes, frames, empty_exec, no_context, nullptr, nullptr};
    return rt_start(&c) == 1;
}

// One record of `payload` bytes per iteration (payload written), a frame end
// every 1,000 records, as a guest frame of drawing would.
void BM_RingThroughput(benchmark::State& state) {
    const uint32_t payload = uint32_t(state.range(0));
    if (!start_ring(2)) {
        state.SkipWithError("ring did not start");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        uint8_t* p = rt_cmd_begin(RT_OP_DRAW_FLAT_TRIANGLE, 0, payload);
        std::memset(p, 0x5A, payload);
        rt_cmd_commit();
        if (++n == 1000) {
            n = 0;
            rt_frame_end();
        }
    }
    rt_drain();
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t((payload + 31) & ~15u));
    rt_stop();
}
BENCHMARK(BM_RingThroughput)->Arg(0)->Arg(28)->Arg(76)->Arg(1024)->Arg(16384)->UseRealTime();

// rt_acquire (drain, park the render thread, bind) then rt_release.
void BM_AcquireRelease(benchmark::State& state) {
    if (!start_ring(2)) {
        state.SkipWithError("ring did not start");
        return;
    }
    for (auto _ : state) {
        rt_acquire("bench");
        rt_release();
    }
    rt_stop();
}
BENCHMARK(BM_AcquireRelease)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
