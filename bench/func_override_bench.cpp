// The override dispatcher runs on every guest call while the table holds an
// entry: a full table of 128, a hit on its last entry (the longest search, the
// guard words read) and a miss (every entry compared).
#include <benchmark/benchmark.h>

#include <cstring>

#include "mods/plugins/func_override.h"
#include "runtime/core/memory/memory.h"

namespace {

constexpr uint32_t k_base = 0x80040000;

int handled(CPUState*) { return 1; }

void fill_table() {
    func_override_reset_for_test();
    const uint32_t guards[2] = {0x27BDFFE8, 0xAFBF0010};
    for (uint32_t i = 0; i < 128; ++i) {
        const uint32_t address = k_base + 0x100 * i;
        std::memcpy(memory_get_ram_ptr() + (address & 0x1FFFFFFF), guards, sizeof guards);
        func_override_add_guarded("bench", address, handled, guards, 2, 0);
    }
    func_override_install();
}

void BM_FuncOverrideHitLast(benchmark::State& state) {
    fill_table();
    CPUState cpu{};
    const uint32_t phys = (k_base + 0x100 * 127) & 0x1FFFFFFF;
    for (auto _ : state) benchmark::DoNotOptimize(func_override_dispatch(&cpu, phys));
    func_override_reset_for_test();
}
BENCHMARK(BM_FuncOverrideHitLast);

void BM_FuncOverrideMiss(benchmark::State& state) {
    fill_table();
    CPUState cpu{};
    const uint32_t phys = 0x00050004;
    for (auto _ : state) benchmark::DoNotOptimize(func_override_dispatch(&cpu, phys));
    func_override_reset_for_test();
}
BENCHMARK(BM_FuncOverrideMiss);

}  // namespace
