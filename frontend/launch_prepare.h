// The stretch of start-up between the game configuration and the launcher:
// the broken-settings set-aside, the launcher disc check, game mode and the
// launcher decision.
#pragma once
#include <filesystem>
#include <string>

#include "launcher/launcher_bridge.h"
#include "runtime/overlay/overlay_worker.h"

namespace Kelvane {
struct CommandLine;
struct StartupValues;

// Moves a settings file with a syntax error aside as "<name>.bad" in one
// rename (an older copy is replaced whole) and returns the user's message,
// which names the copy, or the file left in place when the move failed.
std::string settings_set_aside(const std::filesystem::path& settings_path);

// --launcher-disc-check: prints its line; returns the exit code.
int launcher_disc_check(const CommandLine& cli, const StartupValues& values, const char* argv0);

// Game mode: prints its line when it applies to a windowed run; sets
// `no_launcher` in the no-launcher case.
void launch_game_mode(const CommandLine& cli, const StartupValues& values, bool& no_launcher);

// The launcher library and the services its results lead to; tests put a
// scripted launcher in its place.
struct LauncherHost {
    int (*run_window)(const char* title, VivovaLauncherCSettings* settings, VivovaLauncherCGameInfo* info,
                      const char* exe_dir, const char* disc_path, char* result, size_t result_size);
    // Returns only when no rebuilt program could be started.
    void (*relaunch)(const char* disc_path);
    // The regional hand-over's exit code.
    int (*handoff)(void);
};
const LauncherHost& launcher_host_default();

// The launcher decision, the launcher exchange when it runs, then the first
// steps of the launch commit (the overlay worker joined, the chosen language
// handed to the translator). -1: start-up goes on with the disc choice;
// otherwise the exit code.
int launch_decide_launcher(const CommandLine& cli, StartupValues& values, const char* argv0, bool no_launcher,
                           const LauncherHost& host = launcher_host_default());
// The exchange alone: -1 when start-up goes on (results 0 and 2), else the
// exit code (results 1, 3 and 4).
int launcher_exchange(const CommandLine& cli, StartupValues& values, const char* argv0, const LauncherHost& host);

// The overlay worker thread, when the game configuration enables the overlay
// cache; it runs while the launcher is open.
void launch_start_overlay_worker(const StartupValues& values);
// Joins the worker when it runs: 0, or 1 after its failure line.
int launch_join_overlay_worker();
// The worker body the thread runs (tests replace it); null restores the
// overlay code's own.
void launch_set_overlay_worker_body_for_test(void (*body)(const Kelvane::OverlayWorkerArgs&));
}  // namespace Kelvane
