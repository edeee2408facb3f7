// GTE command throughput.
#include <benchmark/benchmark.h>

#include <cstring>

#include "runtime/core/cpu/gte.h"

namespace {

// Loads a fixed set of GTE registers and times one command repeated on them. Each benchmark passes
// its command word and vertex count to run, which calls setup on a fresh CPU state before the
// loop.
void setup(CPUState* cpu) {
    std::memset(cpu, 0, sizeof *cpu);
    // The screen offsets in 24 and 25 are 16.16 fixed point: 0x00A00000 is 160 and 0x00780000 is
    // 120, the centre of a 320 x 240 picture.
    const uint32_t ctrl[][2] = {{0, 0x0F001000}, {1, 0x00800010}, {2, 0xFFF00F80}, {3, 0x00200040}, {4, 0x0FF0},
                                {5, 100},        {6, (uint32_t)-50}, {7, 3000},   {24, 0x00A00000}, {25, 0x00780000},
                                {26, 500},       {27, 0xFFC0},    {28, 0x01400000}};
    for (auto& c : ctrl) gte_write_ctrl(cpu, (uint8_t)c[0], c[1]);
    const uint32_t data[][2] = {{0, 0x00320064}, {1, 200}, {2, 0xFF9C0080}, {3, (uint32_t)-300},
                                {4, 0x01000020}, {5, 900}, {9, 0x100},      {10, 0x200}, {11, 0x300}};
    for (auto& d : data) gte_write_data(cpu, (uint8_t)d[0], d[1]);
}

void run(benchmark::State& st, uint32_t command, int vertices) {
    CPUState cpu;
    setup(&cpu);
    for (auto _ : st) {
        gte_execute(&cpu, command);
        benchmark::DoNotOptimize(cpu.gte[14]);
    }
    // RTPT transforms three vertices per command, so items are vertices rather than commands.
    st.SetItemsProcessed((int64_t)st.iterations() * vertices);
}

void BM_GteRtpt(benchmark::State& st) { run(st, 0x0280030, 3); }
void BM_GteRtps(benchmark::State& st) { run(st, 0x0180001, 1); }
void BM_GteNclip(benchmark::State& st) { run(st, 0x1400006, 1); }
void BM_GteMvmva(benchmark::State& st) { run(st, 0x04A6012, 1); }

BENCHMARK(BM_GteRtpt);
BENCHMARK(BM_GteRtps);
BENCHMARK(BM_GteNclip);
BENCHMARK(BM_GteMvmva);

}  // namespace
