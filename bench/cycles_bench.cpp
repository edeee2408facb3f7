// Per-instruction costs of guest time: the inline credit step, the batched
// charge, the main-RAM load fast path and an instruction-cache hit.
#include "runtime/include/psx_contract.h"

#include <benchmark/benchmark.h>

#include <cstring>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/icache.h"

namespace {

// Measures single cycle-accounting calls in tight loops. Each benchmark calls setup first, which
// resets the cycle state and then sets the deferral flag, and those that need a CPU take a zeroed
// one from make_cpu. The step is timed both as the inline psx_contract version and as the global
// function, and the charge with deferral on and off, so the pairs can be compared.
CPUState make_cpu() {
    CPUState c;
    std::memset(&c, 0, sizeof c);
    // 32 is outside the register range 0 to 31; after the memset alone this would name r0.
    c.delay_reg = 32;
    return c;
}

void setup(int32_t defer) {
    psx_cycles_reset_for_boot();
    g_psx_cyc_bb_defer = defer;
    psx_load_delay_enabled();
}

void BM_CycStepInline(benchmark::State& st) {
    setup(1);
    CPUState cpu = make_cpu();
    uint32_t mask = 0x00000701u;  // rd, rs, rt (r0 ignored)
    for (auto _ : st) {
        psx_contract::psx_cyc_step(&cpu, mask);
        // Rotates left so the register set differs on each pass: 0x701 becomes 0xE02. Bit 31
        // returns as bit 0, so four bits stay set throughout.
        mask = (mask << 1) | (mask >> 31);
        benchmark::ClobberMemory();
    }
    psx_contract::psx_cyc_bb_defer_cleanup();
}
BENCHMARK(BM_CycStepInline);

// Same loop as the inline benchmark, but the leading :: selects the global function.
void BM_CycStepRuntime(benchmark::State& st) {
    setup(1);
    CPUState cpu = make_cpu();
    uint32_t mask = 0x00000701u;
    for (auto _ : st) {
        ::psx_cyc_step(&cpu, mask);
        mask = (mask << 1) | (mask >> 31);
        benchmark::ClobberMemory();
    }
    ::psx_cyc_bb_defer_cleanup();
}
BENCHMARK(BM_CycStepRuntime);

void BM_CycChargeInlineInFunction(benchmark::State& st) {
    setup(1);
    for (auto _ : st) {
        psx_contract::psx_cyc_charge(1);
        benchmark::ClobberMemory();
    }
    psx_contract::psx_cyc_bb_defer_cleanup();
}
BENCHMARK(BM_CycChargeInlineInFunction);

void BM_CycChargeInlineOutsideFunction(benchmark::State& st) {
    setup(0);
    for (auto _ : st) {
        psx_contract::psx_cyc_charge(1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CycChargeInlineOutsideFunction);

void BM_LoadWordFastPathInline(benchmark::State& st) {
    setup(1);
    CPUState cpu = make_cpu();
    uint32_t addr = 0x80010000u;
    uint32_t sum = 0;
    for (auto _ : st) {
        sum += psx_contract::psx_cyc_load_word(&cpu, addr, 8, 1u << 4);
        psx_contract::psx_cyc_step(&cpu, 1u << 8);
        // Moves on one word and wraps inside 64 KB: after 0x8001FFFC the masked offset is 0,
        // giving 0x80010000 again.
        addr = 0x80010000u | ((addr + 4) & 0xFFFC);
    }
    benchmark::DoNotOptimize(sum);
    psx_contract::psx_cyc_bb_defer_cleanup();
}
BENCHMARK(BM_LoadWordFastPathInline);

void BM_ICacheFetchHit(benchmark::State& st) {
    setup(1);
    CPUState cpu = make_cpu();
    psx_icache_reset();
    // The reset leaves nothing cached, so this untimed fetch takes the miss and the loop sees
    // hits.
    psx_icache_fetch(&cpu, 0x80010000);
    for (auto _ : st) {
        psx_icache_fetch(&cpu, 0x80010000);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ICacheFetchHit);

}  // namespace
