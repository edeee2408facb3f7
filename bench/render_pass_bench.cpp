// Render transactions: the machine checkpoint's save and restore on both paths,
// and what guest memory access costs while no transaction runs.
#include <benchmark/benchmark.h>

#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/memory/memory.h"
#include "runtime/gpu/pass/render_pass_checkpoint.h"
#include "runtime/machine/power_on.h"

// Full path: RAM, scratchpad, caches, devices and host words, every time.
static void BM_PassCheckpointFull(benchmark::State& state) {
    machine_power_on_reset();
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    for (auto _ : state) {
        checkpoint_save(&cpu, 0);
        checkpoint_restore(&cpu);
    }
    state.counters["ram_bytes"] = memory_get_ram_bytes();
}
BENCHMARK(BM_PassCheckpointFull)->Unit(benchmark::kMicrosecond);

// Reuse path: the machine is as the last restore left it, so only the GPU
// registers are saved (the restore still puts everything back).
static void BM_PassCheckpointReuse(benchmark::State& state) {
    machine_power_on_reset();
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    checkpoint_save(&cpu, 0);
    checkpoint_restore(&cpu);
    for (auto _ : state) {
        checkpoint_save(&cpu, 1);
        checkpoint_restore(&cpu);
    }
}
BENCHMARK(BM_PassCheckpointReuse)->Unit(benchmark::kMicrosecond);

// A device register read with no transaction: the read gate costs one flag test.
static void BM_IoReadNoTransaction(benchmark::State& state) {
    machine_power_on_reset();
    uint32_t sum = 0;
    for (auto _ : state) sum += psx_read_word(0x1F801074u);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IoReadNoTransaction);
