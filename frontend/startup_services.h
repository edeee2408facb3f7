// Services of other subsystems that the program's start-up calls: the
// regional edition router, boot-timing marks, crash handlers, runtime-path resolution, the host-pause probe and the phases
// after the game configuration.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/host/host_hooks.h"
#include "frontend/regional.h"
#include "launcher/platform/host_calls.h"  // launcher_boot_timing_mark

// An existing file for `name` beside the executable or in the working folder;
// "" when none.
std::string resolve_existing_runtime_path(const char* name, const char* argv0);

extern "C" {
// Forgets the trace's on/off decision (tests only; env_reset_for_test does too).
void launcher_boot_timing_reset_for_test(void);
void psx_crash_trace_install_handlers(void);
}

namespace Kelvane {
struct GameConfig;
}

namespace Kelvane {
struct CommandLine;
struct LaunchValues;
struct StartupValues;
// Start-up wiring once the CD-ROM drive holds its roster: a clean present
// session, the mounted-disc resolver for the mod runtime (two or more discs),
// the disc tray's session, host hook (bound to `launch`'s disc number and
// path, `disc_text`, the settings file and the game id the disc is remembered
// for) and fallback menu, and the guest-cycle-scale RAM reader.
void frontend_services_on_boot(LaunchValues& launch, std::string& disc_text,
                               const std::filesystem::path& settings_path, const std::string& game_id);
// Copies the game configuration into the runtime; false when this build
// cannot apply it yet. Throws what the configuration's values make it throw.
bool frontend_apply_game_config(const Kelvane::GameConfig& config, StartupValues& values);
// Everything from the user settings to shutdown; returns the exit code, or -1
// when this build cannot boot a game yet.
int frontend_run_after_config(int argc, char** argv, CommandLine& cli, StartupValues& values);
}  // namespace Kelvane
