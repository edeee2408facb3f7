// Linux forms of the host services: CLOCK_MONOTONIC for the clock and
// clock_nanosleep plus a short spin for the precise sleep.
#include "frontend/host/host_platform.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "runtime/host/env.h"

namespace {

// Not moved by changes to the wall clock. The seconds are widened before the multiplication so the
// product is formed in 64 bits.
uint64_t mono_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// The kernel's timer slack and wake-up latency: the sleep stops this early and
// spins the rest, which keeps the overshoot well under a tenth of a millisecond.
constexpr uint64_t k_spin_ns = 80000;

std::once_flag s_clock_once;
std::atomic<int> s_perf_enabled{0};
std::atomic<uint64_t> s_perf_frame_end_ns{0};

bool set_and_not_empty(const char* v) { return v && v[0]; }

}  // namespace

extern "C" uint64_t psx_host_mono_ms(void) {
    // Nothing to set up on Linux; the call keeps the one-time order of the host layer.
    std::call_once(s_clock_once, [] {});
    return mono_ns() / 1000000ull;
}

// Works towards one absolute deadline, so time lost between the steps does not add up. A request
// of 500 µs sleeps until 420 µs after the start and spins the last 80; one of 80 µs or less only
// spins.
extern "C" void psx_host_sleep_micros(uint32_t micros) {
    if (micros == 0) return;
    const uint64_t start = mono_ns();
    // Widened first: in 32 bits the product would overflow above 4,294,967 µs.
    const uint64_t deadline = start + uint64_t(micros) * 1000ull;
    if (uint64_t(micros) * 1000ull > k_spin_ns) {
        const uint64_t wake = deadline - k_spin_ns;
        timespec ts{time_t(wake / 1000000000ull), long(wake % 1000000000ull)};
        // clock_nanosleep returns the error itself instead of setting errno. The wake time is
        // absolute, so a retry after a signal does not lengthen the sleep.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
    while (mono_ns() < deadline) {
    }
}

extern "C" void psx_host_sleep_ms(uint32_t ms) {
    if (ms == 0) return;
    // Caps one call at 1,000 seconds, a little under 17 minutes.
    if (ms > 1000000u) ms = 1000000u;
    // Whole seconds first: the microsecond form holds little more than an hour.
    uint32_t left = ms;
    // 2500 ms becomes two sleeps of a second and one of 500 ms. The loop ends with 1 to 1000 ms
    // left, so the last call is never empty.
    while (left > 1000u) {
        psx_host_sleep_micros(1000000u);
        left -= 1000u;
    }
    psx_host_sleep_micros(left * 1000u);
}

// The getenv results point into the process environment, so a later change to it can leave them
// stale.
PsxGameModeEnv psx_game_mode_env_from_process(int cli_choice) {
    PsxGameModeEnv env;
    env.psx_game_mode = env_text("PSX_GAME_MODE");
    env.xdg_current_desktop = std::getenv("XDG_CURRENT_DESKTOP");
    env.gamescope_wayland_display = std::getenv("GAMESCOPE_WAYLAND_DISPLAY");
    env.steam_gamepad_ui = std::getenv("SteamGamepadUI");
    env.cli_choice = cli_choice;
    return env;
}

// The first rule that applies decides: command line, PSX_GAME_MODE, gamescope, then Steam. A
// cli_choice other than 0 or 1 leaves the decision to the environment.
int psx_game_mode_detect(const PsxGameModeEnv* env, const char** reason) {
    const char* why = "desktop";
    int result = 0;
    if (!env) {
        why = "no environment";
    } else if (env->cli_choice == 0 || env->cli_choice == 1) {
        result = env->cli_choice;
        why = result ? "--game-mode" : "--no-game-mode";
    } else if (set_and_not_empty(env->psx_game_mode)) {
        // Only the exact text "0" turns the mode off; "00" or "no" turns it on. Since this rule
        // comes first, "0" also wins inside a gamescope session.
        result = std::strcmp(env->psx_game_mode, "0") != 0 ? 1 : 0;
        why = "PSX_GAME_MODE";
    } else if ((env->xdg_current_desktop && std::strstr(env->xdg_current_desktop, "gamescope")) ||
               set_and_not_empty(env->gamescope_wayland_display)) {
        result = 1;
        why = "gamescope session";
    } else if (env->steam_gamepad_ui && std::strcmp(env->steam_gamepad_ui, "1") == 0) {
        result = 1;
        why = "Steam gamepad session";
    }
    // The reasons are string literals, so the caller may keep the pointer and must not free it.
    if (reason) *reason = why;
    return result;
}

namespace psx_win_utf8 {
std::string from_utf8(const char* text) { return text ? std::string(text) : std::string(); }
// The input is a run of zero-terminated strings closed by an empty one; without that closing zero
// the scan would run past the end.
std::string multi_sz_from_utf8(const char* text) {
    if (!text) return std::string(2, '\0');
    const char* p = text;
    while (*p) p += std::strlen(p) + 1;
    // For "a\0b\0\0" the scan stops at offset 4 and five characters are copied, the closing zero
    // included. An empty list copies one zero, and the next line adds the second.
    std::string out(text, size_t(p - text) + 1);
    while (out.size() < 2 || out[out.size() - 1] != '\0' || out[out.size() - 2] != '\0') out.push_back('\0');
    return out;
}
}  // namespace psx_win_utf8

// Being a destructor, it stamps on each way out of the scope. While the switch is off the previous
// stamp stays.
RuntimePerfFrameScope::~RuntimePerfFrameScope() {
    if (s_perf_enabled.load(std::memory_order_relaxed)) s_perf_frame_end_ns.store(mono_ns(), std::memory_order_relaxed);
}

extern "C" void psx_runtime_perf_set_enabled(int enabled) { s_perf_enabled.store(enabled ? 1 : 0); }
extern "C" uint64_t psx_runtime_perf_frame_end_ns(void) { return s_perf_frame_end_ns.load(); }
extern "C" void host_platform_power_on_reset(void) { s_perf_frame_end_ns.store(0); }

namespace Kelvane {
uint64_t host_env_number(const char* name, uint64_t fallback) {
    // The fallback crosses a signed type: UINT64_MAX goes in as -1 and the outer cast turns that
    // back.
    return uint64_t(env_int(name, int64_t(fallback), INT64_MIN, INT64_MAX, ENV_BASE_PREFIX));
}

std::filesystem::path host_find_file_nocase(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code forms keep a missing or unreadable path from throwing.
    if (std::filesystem::is_regular_file(path, ec)) return path;
    const std::string want = path.filename().string();
    if (want.empty()) return {};
    std::filesystem::path dir = path.parent_path();
    // A bare file name has no parent, so the current directory is listed, but the result is built
    // from the empty `dir` and gains no "./" in front.
    const std::filesystem::path listed = dir.empty() ? std::filesystem::path(".") : dir;
    std::filesystem::directory_iterator it(listed, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // If several names differ only in case, the first one the directory listing yields wins,
        // and that order is not defined.
        if (name.size() == want.size() && ::strcasecmp(name.c_str(), want.c_str()) == 0 &&
            std::filesystem::is_regular_file(it->path(), ec))
            return dir / name;
    }
    return {};
}
}  // namespace Kelvane
