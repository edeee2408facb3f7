// One stereo eye pair on the OpenGL backend under whatever GL the display
// offers (Mesa llvmpipe under Xvfb with LIBGL_ALWAYS_SOFTWARE=1) at 1x: the
// pair's admission and shed decision, two eye transactions from one
// checkpoint with a small callback that redraws a 320 x 240 rectangle, the
// eye captures and the publish. Compare with the 26.67 ms budget of an NTSC
// pair of period 2.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "frontend/host/host_window_gl.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/gl_state.h"
#include "render/gl/pass/pass_diag.h"
#include "render/gl/pass/render_stereo.h"
#include "runtime/core/cpu/cpu_record.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/pass/render_pass.h"
#include "runtime/machine/power_on.h"

namespace {

SDL_Window* s_stereo_window = nullptr;

bool bring_up() {
    if (!s_stereo_window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        configure_core_gl_context_attributes();
        s_stereo_window =
            SDL_CreateWindow("kelvane stereo bench", 0, 0, 640, 240, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!s_stereo_window) return false;
    }
    // The render passes run on the renderer's side, as the programs hand it over.
    gl_pass_register();
    gl_renderer_shutdown();
    machine_power_on_reset();
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_request_scale(1);
    if (!gl_renderer_init_context(s_stereo_window) || gl_renderer_hr_scale() != 1) return false;
    gl_renderer_set_swap_interval(0);
    GL_BACKEND.init(gpu_get_vram());
    render_pass_reset_session();
    return true;
}

int draw_eye(CPUState*, void*, int eye) {
    psx_mod_render_view_offset(eye == 0 ? -4 : 4, 0, 0);
    GL_BACKEND.fill_rect(0, 0, 320, 240, 0x0421);
    GL_BACKEND.fill_rect(eye == 0 ? 140 : 148, 100, 32, 32, 0x001F);
    return 1;
}

void BM_GlStereoPair320x240(benchmark::State& state) {
    if (!bring_up()) {
        state.SkipWithError("no GL context");
        return;
    }
    // Shedding would skip pairs the benchmark means to measure.
    psx_mod_stereo_set_budget_ms(999.0);
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    const RenderPassRequest r = {RENDER_PASS_REQUEST_MIN_SIZE, 2, 0, 0, 320, 240};
    uint64_t published = 0;
    for (auto _ : state) {
        published += uint64_t(psx_mod_render_stereo(&cpu, &r, draw_eye, nullptr));
        g_glFinish();
    }
    StereoPairStats st{};
    render_stereo_pair_stats(&st);
    state.counters["published"] = double(published);
    state.counters["failed"] = double(st.failed);
    gl_renderer_shutdown();
}
BENCHMARK(BM_GlStereoPair320x240)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
