// RTPT cost with the precision tracking and projection enhancements off and
// on. "Off" must stay at the plain command's figure within noise.
#include <benchmark/benchmark.h>

#include <cstring>

#include "runtime/core/cpu/gte.h"
#include "runtime/core/cpu/gte_precision.h"

namespace {

void setup(CPUState* cpu) {
    std::memset(cpu, 0, sizeof *cpu);
    const uint32_t ctrl[][2] = {{0, 0x0F001000},  {1, 0x00800010},  {2, 0xFFF00F80},    {3, 0x00200040},
                                {4, 0x0FF0},      {5, 100},         {6, (uint32_t)-50}, {7, 3000},
                                {24, 0x00A00000}, {25, 0x00780000}, {26, 500},          {27, 0xFFC0},
                                {28, 0x01400000}};
    for (auto& c : ctrl) gte_write_ctrl(cpu, (uint8_t)c[0], c[1]);
    const uint32_t data[][2] = {{0, 0x00320064}, {1, 200},   {2, 0xFF9C0080}, {3, (uint32_t)-300}, {4, 0x01000020},
                                {5, 900},        {9, 0x100}, {10, 0x200},     {11, 0x300}};
    for (auto& d : data) gte_write_data(cpu, (uint8_t)d[0], d[1]);
    cpu->gpr[31] = 0x80012350;
}

void run(benchmark::State& st) {
    CPUState cpu;
    setup(&cpu);
    for (auto _ : st) {
        gte_execute(&cpu, 0x0280030);
        benchmark::DoNotOptimize(cpu.gte[14]);
    }
    st.SetItemsProcessed((int64_t)st.iterations() * 3);
    gte_power_on_reset();
}

void BM_RtptEnhancementsOff(benchmark::State& st) {
    gte_power_on_reset();
    run(st);
}

// Geometry cache, frame-generation sources and post-effect publication.
void BM_RtptTrackingOn(benchmark::State& st) {
    gte_power_on_reset();
    gte_geometry_correction_set(1);
    gte_fg_source_set(1);
    gte_postfx_projection_enable(1);
    run(st);
}

// Widescreen and sky-dome factors, field of view, suppress, dome sites and
// the probe, on top of the tracking.
void BM_RtptEnhancementsOn(benchmark::State& st) {
    gte_power_on_reset();
    gte_geometry_correction_set(1);
    gte_fg_source_set(1);
    gte_postfx_projection_enable(1);
    gte_set_display_aspect(16, 9);
    gte_set_fov_scale(5, 4);
    gte_ws_set_suppress(1);
    gte_ws_set_dome_expand(1, 16, 9);
    const uint32_t sites[2] = {0x00012348, 0x00020000};
    gte_ws_configure_dome_sites(sites, 2);
    gte_dome_probe(1, 100);
    run(st);
}

BENCHMARK(BM_RtptEnhancementsOff);
BENCHMARK(BM_RtptTrackingOn);
BENCHMARK(BM_RtptEnhancementsOn);

}  // namespace
