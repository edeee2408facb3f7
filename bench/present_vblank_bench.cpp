// The host frame: its cost on a headless run (goal: under 2 µs) and, with a
// window on SDL's dummy video driver, the rate the wall-clock pacer holds over
// 300 frames (expected 59.94 Hz within 0.5 %).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>

#include "frontend/command_line.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_vblank.h"

static void BM_VblankPresentHeadless(benchmark::State& state) {
    g_headless = true;
    for (auto _ : state) sdl_vblank_present();
    g_headless = false;
}
BENCHMARK(BM_VblankPresentHeadless);

// The same without the host profile clock's per-frame stamp (getrusage and a
// read of /proc/self/io), which dominates the headless frame.
static void BM_VblankPresentHeadlessWithoutProfileStamp(benchmark::State& state) {
    VblankHostSteps steps = *vblank_default_steps();
    steps.frame_stamp = [] {};
    vblank_set_steps_for_test(&steps);
    g_headless = true;
    for (auto _ : state) sdl_vblank_present();
    g_headless = false;
    vblank_set_steps_for_test(nullptr);
}
BENCHMARK(BM_VblankPresentHeadlessWithoutProfileStamp);

static void BM_VblankPacedWindow300(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // An unknown panel rate keeps the guest's own 59.94 Hz pacing.
    unsetenv("PSX_HOST_REFRESH_HZ");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("kelvane pacing", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
    g_host_present.window = window;
    g_headless = false;
    double hz = 0.0;
    for (auto _ : state) {
        sdl_vblank_present();  // arms the pacer
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 300; ++i) sdl_vblank_present();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        hz = 300.0 / seconds;
        g_present_vblank.pacer.next_deadline = 0;
    }
    state.counters["frames_per_second"] = hz;
    state.counters["error_percent"] = (hz - 59.94) / 59.94 * 100.0;
    g_host_present.window = nullptr;
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_VblankPacedWindow300)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
