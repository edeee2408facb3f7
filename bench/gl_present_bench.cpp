// GL presentation of the displayed VRAM area plus the swap, into a 1280 x 720
// window, under whatever GL the display offers (Mesa llvmpipe under Xvfb with
// LIBGL_ALWAYS_SOFTWARE=1).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "frontend/host/host_window_gl.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_state.h"
#include "render/gl/present/gl_interp.h"
#include "render/gl/present/gl_present.h"
#include "render/gl/present/gl_present_frame.h"
#include "render/gl/present/gl_swap.h"
#include "runtime/gpu/core/gpu.h"

namespace {

SDL_Window* s_present_window = nullptr;
int s_present_scale = 0;

bool bring_up(int scale) {
    if (!s_present_window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        configure_core_gl_context_attributes();
        s_present_window =
            SDL_CreateWindow("kelvane present bench", 0, 0, 1280, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!s_present_window) return false;
    }
    if (s_present_scale == scale && gl_renderer_raster_ok()) return true;
    gl_renderer_shutdown();
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_request_scale(scale);
    if (!gl_renderer_init_context(s_present_window) || gl_renderer_out_scale() != scale) return false;
    gl_renderer_set_swap_interval(0);
    s_present_scale = scale;
    return true;
}

// A 320 x 240 display presented every iteration (never skipped as unchanged).
void BM_GlPresentVramSwap1280x720(benchmark::State& state) {
    if (!bring_up(int(state.range(0)))) {
        state.SkipWithError("no GL context at this scale");
        return;
    }
    for (auto _ : state) {
        g_force_present_remaining = 1;
        gl_renderer_present_vram(0, 0, 320, 240, 1, 1);
    }
    g_glFinish();
    state.counters["presents_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlPresentVramSwap1280x720)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The picture draw alone (no clear, hold copy or swap): arg 0 plain, 1 with
// the full-range pass.
void BM_GlPresentQuad960x720(benchmark::State& state) {
    if (!bring_up(1)) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        present_quad(g_gl_surfaces.target_tex, 1024, 512, 0, 0, 320, 240, 0, 160, 0, 960, 720, 1, 1, 1,
                     state.range(0) != 0);
        g_glFinish();
    }
    state.counters["draws_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlPresentQuad960x720)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One blended in-between present of temporal blending: the capture of the
// 320 x 240 picture, the blend of the two newest captures and the swap.
void BM_GlBlendedPresent1280x720(benchmark::State& state) {
    if (!bring_up(int(state.range(0)))) {
        state.SkipWithError("no GL context at this scale");
        return;
    }
    gl_renderer_set_interpolation(1, 60.0, 60.0, 30.0, 0);
    for (auto _ : state) {
        interp_capture(g_gl_surfaces.target_fbo, 0, 0, 320, 240, 1, 1, 0, 0, 0, 1);
        interp_present_pair(g_gl_surfaces.interp_frames[g_gl_interp.previous],
                            g_gl_surfaces.interp_frames[g_gl_interp.newest], 0.5f, 0);
    }
    g_glFinish();
    gl_renderer_set_interpolation(0, 60.0, 0.0, 30.0, 0);
    state.counters["presents_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlBlendedPresent1280x720)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The swap alone, for comparison: what the window system costs per frame.
void BM_GlSwapOnly1280x720(benchmark::State& state) {
    if (!bring_up(1)) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) gl_window_swap();
    g_glFinish();
    state.counters["swaps_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlSwapOnly1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
