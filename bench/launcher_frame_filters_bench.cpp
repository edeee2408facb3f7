// The launcher's per-frame output filters on a 1920x1080 frame (items per
// second = frames per host second): frame blending, its holding form, and the
// flash guard on a steady picture (sampling and the history copy) and on a
// picture flashing every frame (every second frame damped).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "launcher/services/frame_filters.h"

namespace {
constexpr int32_t k_w = 1920, k_h = 1080, k_pitch = k_w * 4;

std::vector<uint8_t> pattern(uint32_t seed) {
    std::vector<uint8_t> f(size_t(k_pitch) * k_h);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : f) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = uint8_t(x);
    }
    return f;
}

void BM_FrameBlend1080p(benchmark::State& state) {
    VivovaFrameBlend* s = vivova_frame_blend_create();
    std::vector<uint8_t> frames[2] = {pattern(1), pattern(2)};
    std::vector<uint8_t> work = frames[0];
    vivova_frame_blend_apply(s, work.data(), k_w, k_h, k_pitch);
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        work = frames[++i & 1];
        state.ResumeTiming();
        benchmark::DoNotOptimize(vivova_frame_blend_apply(s, work.data(), k_w, k_h, k_pitch));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    vivova_frame_blend_destroy(s);
}
BENCHMARK(BM_FrameBlend1080p)->Unit(benchmark::kMillisecond);

void BM_FrameBlendHolding1080p(benchmark::State& state) {
    VivovaFrameBlend* s = vivova_frame_blend_create();
    std::vector<uint8_t> a = pattern(1), b = pattern(2);
    vivova_frame_blend_apply(s, a.data(), k_w, k_h, k_pitch);
    for (auto _ : state) {
        // Mixing the same frame again and again only wanders towards the
        // remembered one; the cost is the same.
        benchmark::DoNotOptimize(vivova_frame_blend_apply_holding(s, b.data(), k_w, k_h, k_pitch));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    vivova_frame_blend_destroy(s);
}
BENCHMARK(BM_FrameBlendHolding1080p)->Unit(benchmark::kMillisecond);

void BM_FlashGuardSteady1080p(benchmark::State& state) {
    VivovaFlashGuard* s = vivova_flash_guard_create();
    std::vector<uint8_t> f = pattern(3);
    vivova_flash_guard_apply(s, f.data(), k_w, k_h, k_pitch);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vivova_flash_guard_apply(s, f.data(), k_w, k_h, k_pitch));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    vivova_flash_guard_destroy(s);
}
BENCHMARK(BM_FlashGuardSteady1080p)->Unit(benchmark::kMillisecond);

void BM_FlashGuardFlashing1080p(benchmark::State& state) {
    VivovaFlashGuard* s = vivova_flash_guard_create();
    std::vector<uint8_t> black(size_t(k_pitch) * k_h, 0), white(size_t(k_pitch) * k_h, 255), work = black;
    vivova_flash_guard_apply(s, work.data(), k_w, k_h, k_pitch);
    size_t i = 0;
    int64_t damped = 0;
    for (auto _ : state) {
        state.PauseTiming();
        work = (++i & 1) ? white : black;
        state.ResumeTiming();
        damped += vivova_flash_guard_apply(s, work.data(), k_w, k_h, k_pitch);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["damped_share"] = double(damped) / double(state.iterations());
    vivova_flash_guard_destroy(s);
}
BENCHMARK(BM_FlashGuardFlashing1080p)->Unit(benchmark::kMillisecond);

}  // namespace
