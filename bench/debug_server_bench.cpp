// An idle debug_server_poll, the call the interrupt check makes every 16,384th
// time: with the server never started, and listening with nothing pending.
#include <benchmark/benchmark.h>

#include "debug/debug_server.h"

static void BM_DebugPollServerOff(benchmark::State& state) {
    for (auto _ : state) debug_server_poll();
}
BENCHMARK(BM_DebugPollServerOff);

static void BM_DebugPollServerIdle(benchmark::State& state) {
    debug_server_init(43707);
    int listening = 0;
    debug_server_get_status(&listening, nullptr, nullptr);
    if (!listening) state.SkipWithError("debug port 43707 is taken");
    for (auto _ : state) debug_server_poll();
    debug_server_shutdown();
}
BENCHMARK(BM_DebugPollServerIdle);
