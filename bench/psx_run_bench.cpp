// psx-run's headless frame loop on two guest test programs, booted as psx-run
// boots them (the boot ROM beside psx-run, the program side-loaded and entered
// from the ROM's kernel), without pictures:
//   - vblank_irq waits for each VBlank interrupt in a RAM loop; with the idle
//     skip (argument 1) that wait is skipped;
//   - gpu_demo polls I_STAT and the GPU status port, so nothing is skipped;
//     argument 1 runs it with widescreen sites in every list and PGXP
//     tracking on (with CPU mode), as a game configured for both would.
// x_real_time: guest seconds (frames at the frame rate of the program's video
// mode) per host second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "frontend/boot.h"
#include "frontend/boot_rom.h"
#include "frontend/frontend_power_on.h"
#include "runtime/cdrom/psx_exe.h"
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
    for (auto _ : state) {
        BootRunResult run{};
        const auto t0 = std::chrono::steady_clock::now();
        boot_run_frames(&cpu, uint64_t(k_frames_per_iteration), nullptr, nullptr, &run);
        host_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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

}  // namespace
