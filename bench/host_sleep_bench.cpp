// Overshoot of the precise sleep: frame pacing needs it well under 0.2 ms.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>

#include "frontend/host/host_platform.h"

static int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

static void BM_HostSleepOvershoot(benchmark::State& state) {
    const uint32_t micros = uint32_t(state.range(0));
    double total_us = 0;
    double worst_us = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const int64_t a = now_ns();
        psx_host_sleep_micros(micros);
        // Asking for 250 us and waking after 310,000 ns gives 60.0. Waking early gives a negative
        // value, which lowers the mean but not the worst, since that starts at 0.
        const double over = double(now_ns() - a - int64_t(micros) * 1000) / 1000.0;
        total_us += over;
        worst_us = std::max(worst_us, over);
        ++n;
    }
    state.counters["mean_overshoot_us"] = n ? total_us / double(n) : 0.0;
    state.counters["worst_overshoot_us"] = worst_us;
}
// A sleeping thread uses little CPU time, so the iteration count is chosen by the wall clock
// instead.
BENCHMARK(BM_HostSleepOvershoot)->Arg(1000)->Arg(250)->UseRealTime();
