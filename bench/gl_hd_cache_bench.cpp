// The HD texture cache under whatever GL the display offers (Mesa llvmpipe
// under Xvfb with LIBGL_ALWAYS_SOFTWARE=1): a hit, and an insertion into a
// full cache, which evicts the least recently used texture first.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <vector>

#include "frontend/host/host_window_gl.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_hd_cache.h"
#include "render/gl/gl_context.h"
#include "runtime/gpu/core/gpu.h"

namespace {

// Times texture lookups in the HD cache, once for a key already present and once for a new key
// each turn. Both benchmarks clear the cache first, fill it through the same lookup call that is
// measured, and clear it again at the end. The images of a fill share one pixel buffer and differ
// by key.
SDL_Window* s_hd_bench_window = nullptr;

// A renderer that is already up is used as it stands; only a missing one is created, at scale 1.
bool hd_bring_up() {
    if (gl_renderer_raster_ok()) return true;
    if (!s_hd_bench_window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        configure_core_gl_context_attributes();
        s_hd_bench_window = SDL_CreateWindow("kelvane hd bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!s_hd_bench_window) return false;
    }
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_request_scale(1);
    return gl_renderer_init_context(s_hd_bench_window) == 1;
}

// Only the pointer to the pixels is stored, so the caller's buffer must outlive the image. The
// stride is in bytes, four per pixel: a side of 64 gives 256.
GpuHdTextureImage bench_image(const uint8_t* px, int side, uint64_t key) {
    GpuHdTextureImage im = {};
    im.pixels = px;
    im.width = im.height = side;
    im.stride = side * 4;
    im.key = key;
    im.generation = 1;
    im.u_extent = im.v_extent = 16;
    im.kind = 1;
    return im;
}

void BM_HdCacheHit(benchmark::State& state) {
    if (!hd_bring_up()) {
        state.SkipWithError("no GL context");
        return;
    }
    gl_renderer_clear_hd_texture_cache();
    std::vector<uint8_t> px(64 * 64 * 4, 7);
    // A cache with many entries, so the probe runs over a realistic table.
    for (uint64_t k = 1; k <= 4096; ++k) {
        GpuHdTextureImage im = bench_image(px.data(), 4, k);
        hd_gl_texture_for(&im);
    }
    GpuHdTextureImage im = bench_image(px.data(), 64, 0xABCDEF);
    // This first call puts the image in the cache, under a key outside the 1 to 4096 used above,
    // so the timed calls find it there.
    if (!hd_gl_texture_for(&im)) {
        state.SkipWithError("image not cached");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(hd_gl_texture_for(&im));
    gl_renderer_clear_hd_texture_cache();
}
BENCHMARK(BM_HdCacheHit);

void BM_HdCacheInsertEvicting(benchmark::State& state) {
    if (!hd_bring_up()) {
        state.SkipWithError("no GL context");
        return;
    }
    gl_renderer_clear_hd_texture_cache();
    const int side = int(state.range(0));
    std::vector<uint8_t> px(size_t(side) * side * 4, 3);
    // Keys keep counting up from the fill into the timed loop, so no lookup repeats an earlier key
    // and each one is an insertion.
    uint64_t key = 1;
    for (int i = 0; i < k_hd_gl_slots; ++i) {
        GpuHdTextureImage im = bench_image(px.data(), side, key++);
        hd_gl_texture_for(&im);
    }
    for (auto _ : state) {
        GpuHdTextureImage im = bench_image(px.data(), side, key++);
        benchmark::DoNotOptimize(hd_gl_texture_for(&im));
    }
    gl_renderer_clear_hd_texture_cache();
}
BENCHMARK(BM_HdCacheInsertEvicting)->Arg(1)->Arg(32);

}  // namespace
