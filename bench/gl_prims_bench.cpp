// An untextured frame (3,000 gouraud triangles, 200 lines, 50 fills) through
// the OpenGL table at 1x and 4x, finishing every frame, and through the
// software table. Under Mesa llvmpipe on a shared machine the figures are
// noisy; compare them within one run.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "frontend/host/host_window_gl.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_context.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/sw/sw_renderer.h"

namespace {

// Builds one fixed list of drawing commands and replays it through a backend table, so the OpenGL
// and software cases draw identical work. make_frame fills the list from a seeded generator, frame
// keeps the single copy, and play turns each entry into a backend call. The OpenGL case must go
// through bring_up first, which rebuilds the renderer at the requested scale around a window that
// stays open between cases.
struct Cmd {
    int kind;  // 0 triangle, 1 line, 2 fill
    // A triangle uses all nine as x, y, colour per vertex; a line holds x0, y0, x1, y1, colour; a
    // fill holds x, y, width, height, colour.
    int v[9];
};

std::vector<Cmd> make_frame() {
    std::vector<Cmd> f;
    uint32_t r = 99;
    auto next = [&](int mod) {
        r = r * 1103515245u + 12345u;
        // The low bits of a generator with a power-of-two modulus repeat quickly, so eight are
        // dropped before the remainder is taken.
        return int((r >> 8) % uint32_t(mod));
    };
    for (int block = 0; block < 50; ++block) {
        // Braced initialisers evaluate left to right, so the generator's draws land in the same
        // fields on every build. The lowest fill starts at y 479 and ends at row 510, inside the
        // 512 rows of VRAM.
        f.push_back({2, {next(40) * 16, next(480), 64, 32, next(0x8000)}});
        for (int i = 0; i < 60; ++i) {
            const int ox = next(600), oy = next(440);
            f.push_back({0, {ox + next(40), oy + next(40), next(0x8000), ox + next(40), oy + next(40), next(0x8000),
                             ox + next(40), oy + next(40), next(0x8000)}});
        }
        for (int i = 0; i < 4; ++i) {
            const int x = next(600), y = next(440);
            f.push_back({1, {x, y, x + next(40), y + next(40), next(0x8000)}});
        }
    }
    return f;
}

const std::vector<Cmd>& frame() {
    static const std::vector<Cmd> f = make_frame();
    return f;
}

void play(const GpuBackend& b) {
    for (const Cmd& c : frame()) {
        const int* v = c.v;
        if (c.kind == 0)
            b.draw_gouraud_triangle(v[0], v[1], uint16_t(v[2]), v[3], v[4], uint16_t(v[5]), v[6], v[7],
                                    uint16_t(v[8]));
        else if (c.kind == 1)
            b.draw_line(v[0], v[1], v[2], v[3], uint16_t(v[4]));
        else
            b.fill_rect(v[0], v[1], v[2], v[3], uint16_t(v[4]));
    }
}

SDL_Window* s_window = nullptr;

bool bring_up(int scale) {
    if (!s_window) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        configure_core_gl_context_attributes();
        s_window = SDL_CreateWindow("kelvane gl prims bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!s_window) return false;
    }
    gl_renderer_shutdown();
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_request_scale(scale);
    // The renderer may settle on another scale than the one asked for; that counts as failure, so
    // a case is never reported under the wrong scale.
    if (!gl_renderer_init_context(s_window) || gl_renderer_hr_scale() != scale) return false;
    GL_BACKEND.init(gpu_get_vram());
    return true;
}

void BM_GlUntexturedFrame(benchmark::State& state) {
    if (!bring_up(int(state.range(0)))) {
        state.SkipWithError("no GL context at this scale");
        return;
    }
    GL_BACKEND.set_dither(1);
    // The flush counter is read before and after the loop, and only the difference is divided by
    // the frames.
    const uint64_t f0 = gl_renderer_flat_flushes();
    for (auto _ : state) {
        play(GL_BACKEND);
        // Primitives may still sit in a batch after play, so they are flushed first; g_glFinish
        // then waits for the GPU, which puts the drawing itself inside the timed iteration.
        flush_batches(k_site_read_display);
        g_glFinish();
    }
    const double frames = double(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["flushes_per_frame"] = double(gl_renderer_flat_flushes() - f0) / frames;
    gl_renderer_shutdown();
}
BENCHMARK(BM_GlUntexturedFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SwUntexturedFrame(benchmark::State& state) {
    SW_BACKEND.init(gpu_get_vram());
    for (auto _ : state) play(SW_BACKEND);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SwUntexturedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
