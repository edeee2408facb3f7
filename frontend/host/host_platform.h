// Host services shared by the front end and the runtime: game-mode detection,
// text conversion, the host-frame stamp and numeric environment switches. The
// monotonic clock and the precise sleep implemented here are declared below
// the runtime, in runtime/host/host_profile.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "runtime/host/host_profile.h"  // the monotonic clock and the precise sleep

// What game-mode detection looks at; the start-up fills it from the
// environment and the command line.
struct PsxGameModeEnv {
    const char* psx_game_mode;              // PSX_GAME_MODE
    const char* xdg_current_desktop;        // XDG_CURRENT_DESKTOP
    const char* gamescope_wayland_display;  // GAMESCOPE_WAYLAND_DISPLAY
    const char* steam_gamepad_ui;           // SteamGamepadUI
    int cli_choice;                         // -1 none, 0 --no-game-mode, 1 --game-mode
};

// Reads the four variables from the process environment.
PsxGameModeEnv psx_game_mode_env_from_process(int cli_choice);
// 1 when the desktop is a console-like session; `reason` names the deciding rule.
int psx_game_mode_detect(const PsxGameModeEnv* env, const char** reason);

namespace psx_win_utf8 {
// UTF-8 is the host's own text form, so both are pass-throughs; the multi-string
// form always ends in two zero characters.
std::string from_utf8(const char* text);
std::string multi_sz_from_utf8(const char* text);
}  // namespace psx_win_utf8

// Stamps the end of the host frame's work for the runtime performance
// diagnostics when they are on.
struct RuntimePerfFrameScope {
    RuntimePerfFrameScope() = default;
    ~RuntimePerfFrameScope();
    RuntimePerfFrameScope(const RuntimePerfFrameScope&) = delete;
    RuntimePerfFrameScope& operator=(const RuntimePerfFrameScope&) = delete;
};
// Set by the present path; 0 makes the scope do nothing.
extern "C" void psx_runtime_perf_set_enabled(int enabled);
// The last stamp, in nanoseconds of the monotonic clock (0 = none yet).
extern "C" uint64_t psx_runtime_perf_frame_end_ns(void);
// Clears the host-frame stamp; the diagnostics switch stays as set.
extern "C" void host_platform_power_on_reset(void);

namespace Kelvane {
// The variable's unsigned value ("0x" hex, leading "0" octal, else decimal,
// stopping at the first character that does not fit), or `fallback` when the
// variable is unset or empty.
uint64_t host_env_number(const char* name, uint64_t fallback);
// The existing file whose name matches `path`'s last part ignoring ASCII case,
// as file names of BIOS images match on Windows ("bios/OpenBIOS.BIN" finds
// "bios/openbios.bin"); an exact match wins; empty when none exists.
std::filesystem::path host_find_file_nocase(const std::filesystem::path& path);
}  // namespace Kelvane
