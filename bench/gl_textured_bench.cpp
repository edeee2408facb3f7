// A GPU-heavy frame shaped like the textured guest program's scene, many times
// over: textured sprites and triangles on 4-, 8- and 15-bit pages (raw,
// modulated, shaded, all four semi modes), gouraud triangles and VRAM copies.
// Through the OpenGL table at 1x and 4x, finishing every frame, and through
// the software table. Under Mesa llvmpipe on a shared machine the figures are
// noisy; compare them within one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "frontend/host/host_gl_hidden.h"
#include "render/gl/gl_batch.h"
#include "render/gl/gl_coherence.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_prims.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/sw/sw_renderer.h"

namespace {

constexpr int k_page15 = 8 | (2 << 7), k_page8 = 9 | (1 << 7), k_page4 = 10;
constexpr int k_clut_y = 480;

enum Kind { k_rect, k_tri, k_shaded, k_gouraud, k_copy, k_semi };

struct Cmd {
    Kind kind;
    int v[16];
};

std::vector<Cmd> make_frame() {
    std::vector<Cmd> f;
    uint32_t r = 7;
    auto next = [&](int mod) {
        r = r * 1103515245u + 12345u;
        return int((r >> 8) % uint32_t(mod));
    };
    const int pages[3] = {k_page15, k_page8, k_page4};
    for (int block = 0; block < 40; ++block) {
        f.push_back({k_semi, {next(2), next(4)}});
        for (int i = 0; i < 5; ++i) {
            const int p = next(3);
            f.push_back({k_rect, {next(288), next(208), 32, 32, next(32), next(32), 0, k_clut_y + (p == 2), pages[p],
                                  next(2) ? 128 : 64 + next(128)}});
        }
        for (int i = 0; i < 40; ++i) {
            const int x = next(280), y = next(200), p = next(3);
            const int t[6] = {x, y, x + 8 + next(32), y + next(40), x + next(40), y + 8 + next(32)};
            f.push_back({next(2) ? k_tri : k_shaded,
                         {t[0], t[1], t[2], t[3], t[4], t[5], next(200), next(200), next(0x1000000), next(0x1000000),
                          next(0x1000000), pages[p], k_clut_y + (p == 2)}});
        }
        for (int i = 0; i < 25; ++i) {
            const int x = next(280), y = next(200);
            f.push_back({k_gouraud, {x, y, next(0x8000), x + next(40), y + next(40), next(0x8000), x + next(40),
                                     y + next(40), next(0x8000)}});
        }
        if (block % 2 == 0) f.push_back({k_copy, {next(256), next(176), 320 + next(128), 256 + next(176), 64, 64}});
    }
    return f;
}

const std::vector<Cmd>& frame() {
    static const std::vector<Cmd> f = make_frame();
    return f;
}

void setup_textures(const GpuBackend& b) {
    std::vector<uint16_t> texels(size_t(192) * 64);
    uint32_t r = 0x2545F491u;
    for (uint16_t& t : texels) {
        r = r * 1103515245u + 12345u;
        t = uint16_t(r >> 16);
        if (((t >> 12) & 7) == 0) t = 0;
    }
    b.vram_transfer_in(512, 0, 192, 64, texels.data());
    b.vram_transfer_in(0, k_clut_y, 256, 2, texels.data());
    b.set_draw_area(0, 0, 1023, 511);
    if (b.set_dither) b.set_dither(1);  // the software table has no dithering slot
}

void play(const GpuBackend& b) {
    for (const Cmd& c : frame()) {
        const int* v = c.v;
        switch (c.kind) {
        case k_semi:
            b.set_semi_transparency(v[0], v[1]);
            break;
        case k_rect:
            b.set_color_modulation(v[9], v[9], v[9], v[9] == 128);
            b.draw_textured_rect(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
            break;
        case k_tri:
            b.set_color_modulation(96, 128, 160, 0);
            b.draw_textured_triangle(v[0], v[1], v[6] & 63, v[7] & 63, v[2], v[3], (v[6] + 20) & 255, v[7] & 63, v[4],
                                     v[5], v[6] & 63, (v[7] + 20) & 255, 0, v[12], v[11]);
            break;
        case k_shaded:
            b.draw_shaded_textured_triangle(v[0], v[1], v[6] & 63, v[7] & 63, uint32_t(v[8]), v[2], v[3],
                                            (v[6] + 20) & 255, v[7] & 63, uint32_t(v[9]), v[4], v[5], v[6] & 63,
                                            (v[7] + 20) & 255, uint32_t(v[10]), 0, v[12], v[11], 0);
            break;
        case k_gouraud:
            b.draw_gouraud_triangle(v[0], v[1], uint16_t(v[2]), v[3], v[4], uint16_t(v[5]), v[6], v[7],
                                    uint16_t(v[8]));
            break;
        case k_copy:
            b.copy_rect(v[0], v[1], v[2], v[3], v[4], v[5]);
            break;
        }
    }
}

void* s_window = nullptr;

bool bring_up(int scale) {
    if (!s_window) s_window = host_gl_hidden_window_open(64, 64, nullptr, 0);
    if (!s_window) return false;
    gl_renderer_shutdown();
    gl_renderer_bind_vram(gpu_get_vram());
    gl_renderer_request_scale(scale);
    if (!gl_renderer_init_context(s_window) || gl_renderer_hr_scale() != scale) return false;
    GL_BACKEND.init(gpu_get_vram());
    return true;
}

void BM_GlTexturedFrame(benchmark::State& state) {
    if (!bring_up(int(state.range(0)))) {
        state.SkipWithError("no GL context at this scale");
        return;
    }
    setup_textures(GL_BACKEND);
    const uint64_t f0 = gl_renderer_flat_flushes();
    GlBatchDiag d0 = {};
    gl_renderer_batch_diag(&d0);
    for (auto _ : state) {
        play(GL_BACKEND);
        flush_batches(k_site_read_display);
        g_glFinish();
    }
    const double frames = double(state.iterations());
    GlBatchDiag d1 = {};
    gl_renderer_batch_diag(&d1);
    state.counters["textured_breaks_per_frame"] = double(d1.total - d0.total) / frames;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["flat_flushes_per_frame"] = double(gl_renderer_flat_flushes() - f0) / frames;
    state.counters["commands_per_frame"] = double(frame().size());
    gl_renderer_shutdown();
}
BENCHMARK(BM_GlTexturedFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SwTexturedFrame(benchmark::State& state) {
    SW_BACKEND.init(gpu_get_vram());
    setup_textures(SW_BACKEND);
    for (auto _ : state) play(SW_BACKEND);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["commands_per_frame"] = double(frame().size());
}
BENCHMARK(BM_SwTexturedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
