// RAM word traffic through the bus callbacks.
#include <benchmark/benchmark.h>

#include "runtime/core/memory/memory.h"

// Times one aligned 32-bit bus access per iteration, walking upwards through RAM or the scratchpad
// and wrapping at its end.
static void BM_RamReadWord(benchmark::State& state) {
    uint32_t address = 0x80000000;
    uint32_t sum = 0;
    for (auto _ : state) {
        sum += psx_read_word(address);
        // The mask keeps the address word-aligned within 2 MiB: 0x801FFFFC is followed by
        // 0x80000000.
        address = 0x80000000 | ((address + 4) & 0x1FFFFC);
    }
    // Using the sum keeps the compiler from dropping the reads.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RamReadWord);

static void BM_RamWriteWord(benchmark::State& state) {
    uint32_t address = 0x80000000;
    uint32_t value = 0;
    for (auto _ : state) {
        psx_write_word(address, value++);
        address = 0x80000000 | ((address + 4) & 0x1FFFFC);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RamWriteWord);

static void BM_ScratchpadReadWord(benchmark::State& state) {
    uint32_t address = 0x1F800000;
    uint32_t sum = 0;
    for (auto _ : state) {
        sum += psx_read_word(address);
        // Wraps after 1 KiB, from 0x1F8003FC to 0x1F800000.
        address = 0x1F800000 | ((address + 4) & 0x3FC);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScratchpadReadWord);
