// VRAM coherence of the OpenGL renderer under whatever GL the display offers
// (Mesa llvmpipe under Xvfb with LIBGL_ALWAYS_SOFTWARE=1).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "frontend/host/host_window_gl.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/gl_context.h"
#include "runtime/gpu/core/gpu.h"

namespace {

// Times the two directions of VRAM traffic: sending a changed rectangle to GL, and bringing GL's
// drawing back to CPU memory. Both benchmarks share one hidden window and one context, which
// bring_up rebuilds only when the scale changes or the renderer is not ready. Each turn marks its
// area as changed again before the call being measured.
SDL_Window* s_bench_window = nullptr;
int s_bench_scale = 0;

bool bring_up(int scale) {
    if (!s_bench_window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        configure_core_gl_context_attributes();
        s_bench_window = SDL_CreateWindow("kelvane gl bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!s_bench_window) return false;
    }
    if (s_bench_scale == scale && gl_renderer_raster_ok()) return true;
    gl_renderer_shutdown();
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_request_scale(scale);
    if (!gl_renderer_init_context(s_bench_window) || gl_renderer_hr_scale() != scale) return false;
    s_bench_scale = scale;
    return true;
}

void BM_GlFlushCpuUpload640x480(benchmark::State& state) {
    if (!bring_up(int(state.range(0)))) {
        state.SkipWithError("no GL context at this scale");
        return;
    }
    for (auto _ : state) {
        // The corners are inclusive, so 639 and 479 give 640 x 480 pixels.
        up_add(0, 0, 639, 479);
        flush_cpu_upload();
        g_glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480 * 2);
}
BENCHMARK(BM_GlFlushCpuUpload640x480)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlEnsureCpuFullVram(benchmark::State& state) {
    if (!bring_up(int(state.range(0)))) {
        state.SkipWithError("no GL context at this scale");
        return;
    }
    for (auto _ : state) {
        gl_coherence_mark_all_drawn_for_test();
        ensure_cpu();
    }
    // Counted as native VRAM, 1,048,576 bytes a turn at either scale, so the 1x and 4x rates
    // compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 512 * 2);
}
BENCHMARK(BM_GlEnsureCpuFullVram)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
