// One dynamic-resolution level step, 4x -> 2x and 2x -> 4x, with a 320 x 240
// display kept, in a 1280 x 720 window under whatever GL the display offers
// (Mesa llvmpipe under Xvfb with LIBGL_ALWAYS_SOFTWARE=1). Each iteration is
// the step the controller is charged for, finished on the GPU; the way back
// is taken outside the timing. The step's own stage times are reported too.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "frontend/host/host_window_gl.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_state.h"
#include "render/gl/scale/gl_dynres.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"

namespace {

SDL_Window* s_dyn_window = nullptr;

bool bring_up_at_4x() {
    if (!s_dyn_window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        configure_core_gl_context_attributes();
        s_dyn_window = SDL_CreateWindow("kelvane dynres bench", 0, 0, 1280, 720, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!s_dyn_window) return false;
    }
    gl_renderer_shutdown();
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_request_scale(4);
    if (!gl_renderer_init_context(s_dyn_window) || gl_renderer_out_scale() != 4) return false;
    gl_renderer_set_swap_interval(0);
    if (gl_renderer_set_dynamic_resolution(1) != 4) return false;
    GL_BACKEND.init(gpu_get_vram());
    GL_BACKEND.set_draw_area(0, 0, 319, 239);
    GL_BACKEND.draw_gouraud_triangle(0, 0, 0x001F, 319, 0, 0x03E0, 0, 239, 0x7C00);
    GL_BACKEND.draw_gouraud_triangle(319, 0, 0x7FFF, 319, 239, 0x1234, 0, 239, 0x4321);
    return true;
}

void BM_GlDynresStep1280x720(benchmark::State& state) {
    const int from = int(state.range(0)), to = int(state.range(1));
    if (!bring_up_at_4x()) {
        state.SkipWithError("no 4x GL context with dynamic resolution");
        return;
    }
    double prep = 0, rects = 0, wide = 0, drain = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gl_renderer_step_internal_scale_now(from);
        g_glFinish();
        state.ResumeTiming();
        gl_renderer_step_internal_scale_now(to);
        g_glFinish();
        state.PauseTiming();
        GlDynresStats st{};
        gl_renderer_dynres_stats(&st);
        drain += st.drain_ms;
        prep += st.prep_ms;
        rects += st.rects_ms;
        wide += st.wide_ms;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["drain_ms"] = drain / n;
    state.counters["prep_ms"] = prep / n;
    state.counters["rects_ms"] = rects / n;
    state.counters["wide_ms"] = wide / n;
    gl_renderer_shutdown();
}
BENCHMARK(BM_GlDynresStep1280x720)->Args({4, 2})->Args({2, 4})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
