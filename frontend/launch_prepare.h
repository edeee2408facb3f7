// The stretch of start-up between the game configuration and the launcher:
// the broken-settings set-aside, the launcher disc check, game mode and the
// launcher decision.
#pragma once
#include <filesystem>
#include <string>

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

// The launcher decision. The launcher window is not part of this build, so a
// run that would show it says so in one line and goes on as with --no-launcher.
void launch_decide_launcher(const CommandLine& cli, bool no_launcher);
}  // namespace Kelvane
