// The textured guest program's GPU port words, recorded by gp0-capture into
// bench/data/gpu_textured.gp0 (texture uploads, fills, raw and modulated
// sprites and triangles on 4-, 8- and 15-bit pages, shaded textured
// triangles, all four semi modes, mask set and check, dithering, VRAM
// copies), replayed through the GPU core as one frame, or sixteen times over
// for a heavy frame.
// Through the OpenGL table at 1x and 4x, finishing every frame, through the
// same with the render thread drawing, and through the software table. The OpenGL figure is the steady one: a first frame is
// drawn before timing and reported apart as first_frame_ms. Under Mesa
// llvmpipe on a shared machine the figures are noisy; compare them within
// one run.
//
// To record the stream again:
//   build/bin/gp0-capture --exe build/guest/gpu_textured.exe --out bench/data/gpu_textured.gp0
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frontend/host/host_gl_hidden.h"
#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/thread/gl_rth.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"

namespace {

struct Run {
    int port;
    std::vector<uint32_t> words;
};

// The runs of the recorded file; empty when it is missing or damaged.
std::vector<Run> load_stream() {
    std::vector<Run> runs;
    std::FILE* f = std::fopen(KELVANE_SOURCE_DIR "/bench/data/gpu_textured.gp0", "rb");
    if (!f) return runs;
    char magic[4] = {};
    std::vector<uint32_t> w;
    if (std::fread(magic, 1, 4, f) == 4 && std::memcmp(magic, "KGPU", 4) == 0) {
        uint32_t v;
        while (std::fread(&v, 4, 1, f) == 1) w.push_back(v);
    }
    std::fclose(f);
    for (size_t i = 0; i < w.size();) {
        const size_t n = w[i] >> 1;
        if (i + 1 + n > w.size()) return {};
        runs.push_back({int(w[i] & 1), std::vector<uint32_t>(w.begin() + long(i + 1), w.begin() + long(i + 1 + n))});
        i += 1 + n;
    }
    return runs;
}

const std::vector<Run>& stream() {
    static const std::vector<Run> s = load_stream();
    return s;
}

size_t gp0_words() {
    size_t n = 0;
    for (const Run& r : stream()) n += r.port == 0 ? r.words.size() : 0;
    return n;
}

// keep_reset 0: the GPU reset of the recording (GP1 0x00, which starts the
// renderer over and, with the render thread, takes the context) is left out.
void play(int repeats, bool keep_reset = true) {
    for (int k = 0; k < repeats; ++k)
        for (const Run& r : stream())
            for (uint32_t w : r.words) {
                if (r.port == 0)
                    gpu_write_gp0(w);
                else if (keep_reset || (w >> 24) != 0)
                    gpu_write_gp1(w);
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
    gl_renderer_register_backend();
    gr_set_backend(1);
    if (gr_backend() != 1) return false;
    gpu_init();
    gr_init(gpu_get_vram());
    return true;
}

void counters(benchmark::State& state, int repeats) {
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["gp0_words_per_frame"] = double(gp0_words() * size_t(repeats));
}

// Args: scale, repeats of the recorded stream per frame.
void BM_GlRecordedFrame(benchmark::State& state) {
    if (stream().empty()) {
        state.SkipWithError("bench/data/gpu_textured.gp0 missing");
        return;
    }
    const int repeats = int(state.range(1));
    if (!bring_up(int(state.range(0)))) {
        state.SkipWithError("no GL context at this scale");
        return;
    }
    const auto frame = [repeats] {
        play(repeats);
        flush_batches(k_site_read_display);
        g_glFinish();
    };
    // The first frame after bring-up pays for shader builds, surface first
    // touches and driver caches; it is timed on its own and kept out of the
    // steady figure.
    const auto t0 = std::chrono::steady_clock::now();
    frame();
    const std::chrono::duration<double, std::milli> first = std::chrono::steady_clock::now() - t0;
    const uint64_t f0 = gl_renderer_flat_flushes();
    GlBatchDiag d0 = {};
    gl_renderer_batch_diag(&d0);
    for (auto _ : state) frame();
    const double frames = double(state.iterations());
    GlBatchDiag d1 = {};
    gl_renderer_batch_diag(&d1);
    counters(state, repeats);
    state.counters["textured_flushes_per_frame"] = double(d1.total - d0.total) / frames;
    state.counters["flat_flushes_per_frame"] = double(gl_renderer_flat_flushes() - f0) / frames;
    state.counters["first_frame_ms"] = first.count();
    gr_set_backend(0);
    gl_renderer_shutdown();
}
BENCHMARK(BM_GlRecordedFrame)
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({1, 16})
    ->Args({4, 16})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The same frames with and without the render thread (two frames in
// flight either way). fps counts every frame finished by the GPU: with the thread the
// last frames are drained and finished before the clock stops.
// emu_ms_per_frame is the emulation thread's share of a frame: its wall time
// less the time it waited for the render thread (the whole frame when
// drawing directly); emu_cpu_ms_per_frame its processor time, waits that
// spin included. A game resets the GPU once, not every frame: the timed
// frames leave the recording's reset out.
// Args: scale, repeats of the recorded stream per frame, render thread.
void BM_GlRenderThreadFrame(benchmark::State& state) {
    if (stream().empty()) {
        state.SkipWithError("bench/data/gpu_textured.gp0 missing");
        return;
    }
    const int repeats = int(state.range(1));
    const bool threaded = state.range(2) != 0;
    if (!bring_up(int(state.range(0)))) {
        state.SkipWithError("no GL context at this scale");
        return;
    }
    // A first frame drawn directly builds the programs and touches the surfaces.
    play(repeats);
    flush_batches(k_site_read_display);
    g_glFinish();
    if (!threaded && (!g_glFenceSync || !g_glClientWaitSync || !g_glDeleteSync)) {
        state.SkipWithError("no fences in this GL");
        return;
    }
    if (threaded && gl_renderer_render_thread_start(2) != 1) {
        state.SkipWithError("the render thread did not start");
        return;
    }
    // Drawing directly, a frame ends as a real direct run's does, without
    // waiting for the GPU: the batches are flushed and a fence set, and like
    // the swap the GPU may run up to two frames behind (the render thread's
    // frames in flight), so both cases are timed alike.
    GLsync in_flight[2] = {};
    int frame_no = 0;
    const auto end_direct_frame = [&] {
        flush_batches(k_site_read_display);
        GLsync& slot = in_flight[frame_no++ % 2];
        if (slot) {
            g_glClientWaitSync(slot, GL_SYNC_FLUSH_COMMANDS_BIT, UINT64_MAX);
            g_glDeleteSync(slot);
        }
        slot = g_glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    };
    const auto finish = [&] {
        if (threaded) gl_renderer_render_thread_sync("bench_finish");
        flush_batches(k_site_read_display);
        g_glFinish();
        for (GLsync& f : in_flight) {
            if (f) g_glDeleteSync(f);
            f = nullptr;
        }
    };
    RtStats s0{};
    rt_get_stats(&s0);
    const double cpu0 = thread_cpu_ms();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        play(repeats, false);
        if (threaded)
            gl_renderer_render_thread_frame_boundary();
        else
            end_direct_frame();
    }
    finish();
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - t0;
    const double cpu = thread_cpu_ms() - cpu0;
    RtStats s1{};
    rt_get_stats(&s1);
    const double frames = double(state.iterations());
    const double waited = threaded ? double((s1.frame_wait_ns - s0.frame_wait_ns) + (s1.space_wait_ns - s0.space_wait_ns) +
                                            (s1.acquire_ns - s0.acquire_ns)) / 1e6
                                   : 0.0;
    state.counters["fps_finished"] = frames / (wall.count() / 1e3);
    state.counters["emu_ms_per_frame"] = (wall.count() - waited) / frames;
    state.counters["emu_cpu_ms_per_frame"] = cpu / frames;
    state.counters["gp0_words_per_frame"] = double(gp0_words() * size_t(repeats));
    gl_renderer_render_thread_stop();
    gr_set_backend(0);
    gl_renderer_shutdown();
}
BENCHMARK(BM_GlRenderThreadFrame)
    ->ArgNames({"scale", "repeats", "thread"})
    ->Args({1, 1, 0})
    ->Args({1, 1, 1})
    ->Args({4, 1, 0})
    ->Args({4, 1, 1})
    ->Args({1, 16, 0})
    ->Args({1, 16, 1})
    ->Args({4, 16, 0})
    ->Args({4, 16, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SwRecordedFrame(benchmark::State& state) {
    if (stream().empty()) {
        state.SkipWithError("bench/data/gpu_textured.gp0 missing");
        return;
    }
    const int repeats = int(state.range(0));
    gr_set_backend(0);
    gpu_init();
    gr_init(gpu_get_vram());
    for (auto _ : state) play(repeats);
    counters(state, repeats);
}
BENCHMARK(BM_SwRecordedFrame)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
