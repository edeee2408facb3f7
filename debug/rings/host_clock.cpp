// Monotonic clock of the diagnostic rings.
#include "debug/rings/host_clock.h"

#include <time.h>

#include <atomic>

namespace {
uint64_t monotonic_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}
std::atomic<uint64_t (*)(void)> s_now{monotonic_ns};
std::atomic<uint64_t> s_frequency{1000000000ull};
}  // namespace

extern "C" uint64_t diag_clock_now(void) { return s_now.load(std::memory_order_relaxed)(); }
extern "C" uint64_t diag_clock_frequency(void) { return s_frequency.load(std::memory_order_relaxed); }

extern "C" void diag_clock_set_for_test(uint64_t (*now)(void), uint64_t frequency) {
    s_now.store(now ? now : monotonic_ns);
    s_frequency.store(now ? frequency : 1000000000ull);
}
