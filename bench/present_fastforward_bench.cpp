// Fast forward at "max": the host frame with a window, latched fast forward
// and presentation decimated to one frame in four, around a guest workload of
// a busy frame (about 282,000 instructions, a 33.87 MHz CPU at two cycles per
// instruction over one NTSC VBlank). guest_speed_multiple = guest frames per
// host second / 59.94; presented_fraction should be 0.25 and nothing waits.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "frontend/command_line.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_fastforward.h"
#include "frontend/present/present_input.h"
#include "frontend/present/present_vblank.h"
#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/interp_block.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/host/env.h"
#include "runtime/include/cpu_state.h"

namespace {

constexpr uint32_t k_code = 0x80030000, k_stop = 0x80001000;
constexpr uint32_t k_t0 = 8, k_ra = 31;
constexpr uint32_t k_loop_passes = 94000;  // three instructions each
constexpr double k_ntsc_hz = 59.94;

uint64_t s_presents = 0, s_waits = 0;

constexpr uint32_t enc_i(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}

// One guest frame of CPU work through the dirty-RAM dispatcher.
bool run_guest_frame(CPUState* cpu) {
    cpu->gpr[k_t0] = k_loop_passes;
    cpu->gpr[k_ra] = k_stop;
    cpu->pc = k_code;
    while (cpu->pc && cpu->pc != k_stop) {
        const uint32_t at = cpu->pc;
        cpu->pc = 0;
        if (!dirty_ram_dispatch(cpu, at, k_stop)) return false;
    }
    return true;
}

void BM_FastForwardMaxDecimated(benchmark::State& state) {
    const uint32_t prog[] = {
        enc_i(0x09, k_t0, k_t0, 0xFFFF),  // loop: addiu t0, t0, -1
        enc_i(0x05, k_t0, 0, 0xFFFE),     // bne t0, zero, loop
        0,                                // nop
        k_ra << 21 | 0x08,                // jr ra
        0,                                // nop
    };
    std::memcpy(memory_get_ram_ptr() + (k_code & 0x1FFFFFFF), prog, sizeof prog);
    dirty_ram_mark_executable_range(k_code & 0x1FFFFFFF, uint32_t(sizeof prog));
    CPUState cpu;
    psx_cpu_state_construct(&cpu);

    setenv("PSX_FAST_FORWARD_SPEED", "max", 1);
    env_reset_for_test();
    int fake_window = 0;
    void* saved_window = g_host_present.window;
    g_host_present.window = &fake_window;
    g_headless = false;
    g_present_fastforward.manual_latched = 1;
    // The window itself is not there: no event drain, cadence probe, profile
    // stamp or present; everything else is the real host frame.
    VblankHostSteps steps = *vblank_default_steps();
    steps.frame_stamp = [] {};
    steps.host_events = [] {
        host_hotkeys_and_menus();
        return 1;
    };
    steps.display_cadence = [] {};
    steps.late_input = [] { return 1; };
    steps.wall_pace = [] { ++s_waits; };
    steps.present = [] {
        ++s_presents;
        return 1;
    };
    vblank_set_steps_for_test(&steps);
    PresentHostOps ops = *present_host_default_ops();
    ops.sample_pads = [] {};
    ops.pacer_wait = [](double) { ++s_waits; };
    present_host_set_ops_for_test(&ops);

    s_presents = s_waits = 0;
    uint64_t frames = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    for (auto _ : state) {
        if (!run_guest_frame(&cpu)) {
            state.SkipWithError("dispatch refused");
            break;
        }
        sdl_vblank_present();
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu_seconds = double(std::clock() - c0) / CLOCKS_PER_SEC;
    state.counters["guest_speed_multiple"] = seconds > 0 ? double(frames) / seconds / k_ntsc_hz : 0.0;
    // The same on this process's CPU time, less sensitive to a shared machine.
    state.counters["guest_speed_multiple_cpu"] = cpu_seconds > 0 ? double(frames) / cpu_seconds / k_ntsc_hz : 0.0;
    state.counters["presented_fraction"] = frames ? double(s_presents) / double(frames) : 0.0;
    state.counters["pacer_waits"] = double(s_waits);

    present_host_set_ops_for_test(nullptr);
    vblank_set_steps_for_test(nullptr);
    g_present_fastforward.manual_latched = 0;
    g_host_present.window = saved_window;
    unsetenv("PSX_FAST_FORWARD_SPEED");
    env_reset_for_test();
}
BENCHMARK(BM_FastForwardMaxDecimated)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The host frame alone at "max" (no guest work): the ceiling it sets.
void BM_FastForwardMaxHostFrameOnly(benchmark::State& state) {
    setenv("PSX_FAST_FORWARD_SPEED", "max", 1);
    env_reset_for_test();
    int fake_window = 0;
    void* saved_window = g_host_present.window;
    g_host_present.window = &fake_window;
    g_headless = false;
    g_present_fastforward.manual_latched = 1;
    VblankHostSteps steps = *vblank_default_steps();
    steps.frame_stamp = [] {};
    steps.host_events = [] {
        host_hotkeys_and_menus();
        return 1;
    };
    steps.display_cadence = [] {};
    steps.late_input = [] { return 1; };
    steps.present = [] { return 1; };
    vblank_set_steps_for_test(&steps);
    PresentHostOps ops = *present_host_default_ops();
    ops.sample_pads = [] {};
    present_host_set_ops_for_test(&ops);
    for (auto _ : state) sdl_vblank_present();
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    present_host_set_ops_for_test(nullptr);
    vblank_set_steps_for_test(nullptr);
    g_present_fastforward.manual_latched = 0;
    g_host_present.window = saved_window;
    unsetenv("PSX_FAST_FORWARD_SPEED");
    env_reset_for_test();
}
BENCHMARK(BM_FastForwardMaxHostFrameOnly);

}  // namespace
