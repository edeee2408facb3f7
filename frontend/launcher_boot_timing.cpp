// Start-up timing marks on stderr, switched on by PSX_LAUNCHER_BOOT_TIMING (or
// the older QVL_BOOT_TIMING when that is unset or empty).
#include <time.h>

#include <cstdint>
#include <cstdio>

#include "frontend/startup_services.h"
#include "runtime/host/env.h"

namespace {

int s_on = -1;  // -1 undecided
int64_t s_freq = 0;
int64_t s_t0 = 0;
int64_t s_prev = 0;

// The monotonic clock in nanoseconds; false when it cannot be read.
bool counter(int64_t* out) {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
    *out = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return true;
}

void forget() { s_on = -1; }

bool decide() {
    env_on_reset(forget);
    const char* value = env_text("PSX_LAUNCHER_BOOT_TIMING");
    if (!value || !value[0]) value = env_text("QVL_BOOT_TIMING");
    if (!value || !value[0] || value[0] == '0') return false;
    timespec res{};
    if (clock_getres(CLOCK_MONOTONIC, &res) != 0) return false;
    s_freq = 1000000000;
    int64_t now = 0;
    if (!counter(&now)) return false;
    s_t0 = s_prev = now;
    return true;
}

}  // namespace

extern "C" void launcher_boot_timing_mark(const char* label) {
    if (s_on < 0) s_on = decide() ? 1 : 0;
    if (s_on == 0) return;
    int64_t now = 0;
    if (!counter(&now)) now = s_prev;
    const double delta = double(now - s_prev) * 1000.0 / double(s_freq);
    const double total = double(now - s_t0) * 1000.0 / double(s_freq);
    s_prev = now;
    std::fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", delta, total,
                 label && label[0] ? label : "?");
    std::fflush(stderr);
}

extern "C" void launcher_boot_timing_reset_for_test(void) { s_on = -1; }
