// CPU composition of the displayed frame for software presentation: a 640x480
// 15-bit frame through the display pixel reader and a 24-bit frame through the
// 24-bit staging, in frames per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/gl/present/present_compose.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_state.h"

namespace {

// Every 15-bit value appears (the worst case for the colour cache).
void fill_vram() {
    for (uint32_t i = 0; i < 1024 * 512; i++) g_vram[i] = uint16_t(i * 2654435761u >> 9);
}

// A drawn scene: gradients and flat areas, a few thousand colours.
void fill_vram_scene() {
    for (uint32_t y = 0; y < 512; y++)
        for (uint32_t x = 0; x < 1024; x++)
            g_vram[y * 1024 + x] = uint16_t(((x / 20) & 31) | ((y / 16) & 31) << 5 | ((x + y) / 128 & 31) << 10);
}

void report(benchmark::State& st) {
    st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}

// Composes one 640x480 frame per iteration from VRAM as `fill` left it.
void compose_640x480(benchmark::State& st, void (*fill)(), int depth24) {
    fill();
    GpuDisplayInfo info{0, 0, 640, 480, 480, 0, 0, 0, depth24, 0};
    std::vector<uint32_t> out(640 * 480);
    for (auto _ : st) {
        present_compose_canonical(&info, out.data(), out.size(), 1);
        benchmark::DoNotOptimize(out.data());
    }
    report(st);
}

void BM_Compose15bit640x480(benchmark::State& st) { compose_640x480(st, fill_vram, 0); }
BENCHMARK(BM_Compose15bit640x480);

void BM_Compose15bit640x480Scene(benchmark::State& st) { compose_640x480(st, fill_vram_scene, 0); }
BENCHMARK(BM_Compose15bit640x480Scene);

void BM_Compose24bit640x480(benchmark::State& st) { compose_640x480(st, fill_vram, 1); }
BENCHMARK(BM_Compose24bit640x480);

}  // namespace
