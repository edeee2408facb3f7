// One render pass on the OpenGL backend under whatever GL the display offers
// (Mesa llvmpipe under Xvfb with LIBGL_ALWAYS_SOFTWARE=1): the plan that opens
// a generation, the machine checkpoint, fresh backups of a 320 x 240
// rectangle, a callback that redraws it, the capture into the generation and
// the restore. The cost model's estimate after the run is reported beside the
// measured time.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "frontend/host/host_window_gl.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/gl_state.h"
#include "render/gl/pass/gl_pass.h"
#include "render/gl/pass/pass_diag.h"
#include "render/gl/pass/pass_gen.h"
#include "render/gl/present/gl_interp.h"
#include "runtime/core/cpu/cpu_record.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/pass/render_pass.h"
#include "runtime/machine/power_on.h"

namespace {

SDL_Window* s_pass_window = nullptr;

bool bring_up(int scale) {
    if (!s_pass_window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        configure_core_gl_context_attributes();
        s_pass_window = SDL_CreateWindow("kelvane pass bench", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!s_pass_window) return false;
    }
    // The render passes run on the renderer's side, as the programs hand it over.
    gl_pass_register();
    gl_renderer_shutdown();
    machine_power_on_reset();
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_request_scale(scale);
    if (!gl_renderer_init_context(s_pass_window) || gl_renderer_hr_scale() != scale) return false;
    gl_renderer_set_swap_interval(0);
    GL_BACKEND.init(gpu_get_vram());
    gl_renderer_set_interpolation(1, 120, 120, 30, INTERP_MODE_HOLD);
    gl_renderer_set_interpolation_source(1);
    g_gl_interp.frames_held = 2;
    g_gl_interp.capture_w = 320 * scale;
    g_gl_interp.capture_h = 240 * scale;
    g_gl_interp.capture_path = 0;
    render_pass_reset_session();
    return true;
}

// The schedule of a guest frame that just ended, with spare time to spend.
void arm_window() {
    const double freq = double(gl_interp_frequency());
    const double now = double(gl_interp_counter());
    g_gl_interp.schedule.frame_start = now - freq / 30.0;
    g_gl_interp.schedule.frame_end = now;
    g_gl_interp.schedule.present_period = freq / 120.0;
    g_gl_interp.schedule.next_present = now + freq / 240.0;
    g_gl_interp.intervals_since_plan = 1;
    g_gl_interp.idle_ticks = uint64_t(freq / 30.0);
}

int draw_frame(CPUState*, void*, uint32_t alpha) {
    GL_BACKEND.fill_rect(0, 0, 320, 240, 0x0421);
    GL_BACKEND.fill_rect(16 + int(alpha >> 8), 100, 32, 32, 0x001F);
    return 1;
}

void BM_GlRenderPass320x240(benchmark::State& state) {
    const int scale = int(state.range(0));
    if (!bring_up(scale)) {
        state.SkipWithError("no GL context at this scale");
        return;
    }
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    uint64_t committed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        arm_window();
        state.ResumeTiming();
        uint32_t phases[16];
        const uint32_t n = psx_mod_render_pass_plan(1, 0, phases, 16);
        RenderPassRequest r = {RENDER_PASS_REQUEST_MIN_SIZE, n ? phases[0] : 0x8000u, 0, 0, 320, 240};
        committed += uint64_t(psx_mod_render_pass(&cpu, &r, draw_frame, nullptr));
        g_glFinish();
    }
    GlPassDiag d{};
    gl_renderer_pass_diag(&d);
    state.counters["committed"] = double(committed);
    state.counters["cost_estimate_ms"] = double(d.cost_us) / 1000.0;
    gl_renderer_set_interpolation(0, 120, 0, 30, 0);
    gl_renderer_shutdown();
}
BENCHMARK(BM_GlRenderPass320x240)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
