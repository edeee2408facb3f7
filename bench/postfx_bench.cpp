// The post-effect stages over a 1280 x 720 picture: bloom plus high-quality
// FXAA on a real frame (mask rebuilt from the noted source), and on a
// generated frame (the bloom composite over the reused passes, no FXAA).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "frontend/host/host_window_gl.h"
#include "render/effects/post/post_effects.h"
#include "render/effects/post/postfx.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_state.h"

namespace {

constexpr int k_w = 1280, k_h = 720;
SDL_Window* s_window = nullptr;
GLuint s_src_tex = 0, s_src_rb = 0, s_src_fbo = 0;

void note_source() { postfx_note_target_for_test(s_src_fbo, s_src_rb, k_w, k_h); }

// Colour v and stencil value `stencil` over the rectangle.
void fill(GLuint fbo, int x, int y, int w, int h, float v, int stencil, GLbitfield what) {
    g_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g_glEnable(GL_SCISSOR_TEST);
    g_glScissor(x, y, w, h);
    g_glClearColor(v, v, v, 1.0f);
    g_glClearStencil(stencil);
    g_glStencilMask(0xFF);
    g_glClear(what);
    g_glDisable(GL_SCISSOR_TEST);
    g_glClearStencil(0);
    g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// A mid-grey picture with bright squares, half of the window marked as 3D.
bool bring_up() {
    if (!s_window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        configure_core_gl_context_attributes();
        s_window = SDL_CreateWindow("kelvane postfx bench", 0, 0, k_w, k_h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!s_window) return false;
    }
    if (!gl_renderer_raster_ok()) {
        postfx_reset_for_test();
        if (!gl_renderer_init_context(s_window)) return false;
        gl_renderer_set_swap_interval(0);
        s_src_tex = make_tex(GL_RGBA8, k_w, k_h, GL_RGBA, GL_UNSIGNED_BYTE);
        g_glGenRenderbuffers(1, &s_src_rb);
        g_glBindRenderbuffer(GL_RENDERBUFFER, s_src_rb);
        g_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, k_w, k_h);
        g_glBindRenderbuffer(GL_RENDERBUFFER, 0);
        if (!make_fbo(&s_src_fbo, s_src_tex, s_src_rb)) return false;
        fill(s_src_fbo, 0, 0, k_w, k_h, 0.0f, 0, GL_STENCIL_BUFFER_BIT);
        fill(s_src_fbo, 0, 0, k_w / 2, k_h, 0.0f, 2, GL_STENCIL_BUFFER_BIT);
    }
    fill(0, 0, 0, k_w, k_h, 0.35f, 0, GL_COLOR_BUFFER_BIT);
    for (int i = 0; i < 8; ++i) fill(0, 60 + i * 150, 200 + (i % 3) * 120, 64, 64, 1.0f, 0, GL_COLOR_BUFFER_BIT);
    gl_renderer_set_bloom(1.0f);
    gl_renderer_set_post_aa(2);
    return true;
}

void BM_PostfxBloomFxaaHq1280x720(benchmark::State& state) {
    if (!bring_up()) {
        state.SkipWithError("no GL context");
        return;
    }
    const bool real = state.range(0) != 0;
    note_source();
    postfx_present(1, 1, 0, 0, k_w, k_h);  // programs built, passes kept for reuse
    g_glFinish();
    for (auto _ : state) {
        if (real) note_source();
        postfx_present(real ? 1 : 0, real ? 1 : 0, 0, 0, k_w, k_h);
        g_glFinish();
    }
    state.counters["presents_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// Arg 1 real frames, 0 generated frames.
BENCHMARK(BM_PostfxBloomFxaaHq1280x720)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
