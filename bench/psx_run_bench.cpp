// psx-run's headless frame loop on two guest test programs, booted as psx-run
// boots them (the boot ROM beside psx-run, the program side-loaded and entered
// from the ROM's kernel), without pictures:
//   - vblank_irq waits for each VBlank interrupt in a RAM loop; with the idle
//     skip (argument 1) that wait is skipped;
//   - gpu_demo polls I_STAT and the GPU status port, so nothing is skipped;
//     argument 1 runs it with widescreen sites in every list and PGXP
//     tracking on (with CPU mode), as a game configured for both would.
//   - shape_* run the game-shaped loops of tests/guest (a self-loop with a
//     word store, two blocks, a call of a leaf, a copy), game_frame a C
//     game's frame (calls, structs, a list, a sort, the GTE, a VBlank wait);
//     all of them run after the game's entry was reached, as a real EXE does.
// x_real_time: guest seconds (frames at the frame rate of the program's video
// mode) per host second; host_per_guest: host instructions per guest
// instruction where the processor counts them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/host_insn_counter.h"
#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/frontend_power_on.h"
#include "runtime/cdrom/psx_exe.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/host/env.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/widescreen/ws_sites.h"

namespace {

constexpr double k_cpu_hz = 33868800.0;
constexpr int64_t k_frames_per_iteration = 60;

// Boots the machine and enters the program; false with the reason in state.
bool boot_program(benchmark::State& state, const char* name, bool idle_skip, CPUState* cpu) {
    // The switch is read once, on first use, so it is set and re-read before boot.
    if (idle_skip) setenv("PSX_IDLE_SKIP", "1", 1);
    else unsetenv("PSX_IDLE_SKIP");
    env_reset_for_test();

    const std::string rom = std::string(KELVANE_BUILD_DIR "/bin/") + BOOT_ROM_FILE_NAME;
    const std::string exe_path = std::string(KELVANE_BUILD_DIR "/guest/") + name + ".exe";
    std::string err;
    std::optional<Kelvane::PS1Executable> exe = Kelvane::PS1ExeParser::parse_file(exe_path, err);
    if (!exe) {
        state.SkipWithError((exe_path + ": " + err).c_str());
        return false;
    }
    BootMachineOptions options{rom.c_str(), 0, 1};
    char reason[256] = {};
    frontend_power_on_register();
    if (!boot_machine(&options, reason, sizeof reason)) {
        state.SkipWithError(reason);
        return false;
    }
    if (idle_skip) {
        psx_idle_skip_set_host_writer(psx_host_write_word);
        psx_idle_skip_set_store_tracker(&g_psx_track_last_store, &g_guest_last_store_addr, &g_guest_last_store_val);
    }
    boot_cpu_record_init(cpu);
    if (!boot_sideload_exe(cpu, *exe, reason, sizeof reason)) {
        state.SkipWithError(reason);
        return false;
    }
    fntrace_set_game_range(cpu->pc, 0);
    boot_rom_handover(cpu);
    return true;
}

// `configure` (optional) runs once the machine is booted, as main pushes a
// game's configuration after booting; `unconfigure` when the runs are done.
void run_program(benchmark::State& state, const char* name, bool idle_skip, void (*configure)() = nullptr,
                 void (*unconfigure)() = nullptr) {
    CPUState cpu;
    if (!boot_program(state, name, idle_skip, &cpu)) return;
    if (configure) configure();
    const double frame_hz = k_cpu_hz / double(g_psx_vblank_cycles);
    int64_t frames = 0;
    double host_s = 0;
    uint64_t guest = 0, host = 0;
    HostInsnCounter counter;
    for (auto _ : state) {
        BootRunResult run{};
        const uint64_t insns = g_dirty_ram_insns_run;
        counter.start();
        const auto t0 = std::chrono::steady_clock::now();
        boot_run_frames(&cpu, uint64_t(k_frames_per_iteration), nullptr, nullptr, &run);
        host_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        host += counter.stop();
        guest += g_dirty_ram_insns_run - insns;
        if (!run.completed) {
            state.SkipWithError("the guest program left the scheduler");
            break;
        }
        frames += int64_t(run.frames);
    }
    if (unconfigure) unconfigure();
    state.counters["frames"] = benchmark::Counter(double(frames));
    if (host_s > 0) state.counters["x_real_time"] = benchmark::Counter(double(frames) / frame_hz / host_s);
    if (idle_skip) state.counters["idle_skips"] = benchmark::Counter(double(g_idle_skip_count));
    state.counters["game_started"] = benchmark::Counter(double(g_fntrace_game_started));
    state.counters["guest_insns"] = benchmark::Counter(double(guest));
    report_host_per_guest(state, host, guest);
    unsetenv("PSX_IDLE_SKIP");
    env_reset_for_test();
}

void BM_PsxRunVBlankIrq(benchmark::State& state) { run_program(state, "vblank_irq", state.range(0) != 0); }
BENCHMARK(BM_PsxRunVBlankIrq)->ArgName("idle_skip")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// 256 sites in each of several lists, away from the program's code.
void configure_enhancements() {
    std::vector<uint32_t> a, words(256, 0x28420140u), ones(256, 1);
    for (uint32_t k = 0; k < 256; k++) a.push_back(0x80100000u + 8 * k);
    gpu_ws_set_branch_cull_sites(a.data(), 256, a.data(), 256, a.data(), 256);
    gpu_ws_set_explicit_cull_sites(a.data(), 256, a.data(), 256, a.data(), 256);
    gpu_ws_set_depth_cull_sites(a.data(), 256);
    gpu_ws_set_cull_keep_sites(a.data(), words.data(), ones.data(), 256);
    gpu_ws_set_cull_scale_sites(a.data(), words.data(), ones.data(), ones.data(), 256);
    gpu_ws_set_angle_sites(a.data(), words.data(), 256);
    pgxp_set_enabled(1);
    pgxp_set_cpu_mode(1);
}

void unconfigure_enhancements() {
    gpu_ws_sites_settings_reset_for_test();
    pgxp_set_enabled(0);
    pgxp_set_cpu_mode(0);
}

void BM_PsxRunGpuDemo(benchmark::State& state) {
    if (state.range(0))
        run_program(state, "gpu_demo", false, configure_enhancements, unconfigure_enhancements);
    else
        run_program(state, "gpu_demo", false);
}
BENCHMARK(BM_PsxRunGpuDemo)->ArgName("ws_pgxp")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PsxRunShape(benchmark::State& state, const char* name) { run_program(state, name, false); }
BENCHMARK_CAPTURE(BM_PsxRunShape, store, "shape_store")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PsxRunShape, two_blocks, "shape_two_blocks")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PsxRunShape, call_leaf, "shape_call_leaf")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PsxRunShape, call_jalr, "shape_call_jalr")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PsxRunShape, copy, "shape_copy")->UseRealTime()->Unit(benchmark::kMillisecond);

void enable_pgxp() { pgxp_set_enabled(1); }
void enable_pgxp_cpu() {
    pgxp_set_enabled(1);
    pgxp_set_cpu_mode(1);
}
void disable_pgxp() {
    pgxp_set_enabled(0);
    pgxp_set_cpu_mode(0);
}

// Arguments: idle skip; PGXP 0 off, 1 on, 2 on with CPU mode.
void BM_PsxRunGameFrame(benchmark::State& state) {
    const bool idle_skip = state.range(0) != 0;
    switch (state.range(1)) {
    case 1: run_program(state, "game_frame", idle_skip, enable_pgxp, disable_pgxp); break;
    case 2: run_program(state, "game_frame", idle_skip, enable_pgxp_cpu, disable_pgxp); break;
    default: run_program(state, "game_frame", idle_skip); break;
    }
}
BENCHMARK(BM_PsxRunGameFrame)
    ->ArgNames({"idle_skip", "pgxp"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
