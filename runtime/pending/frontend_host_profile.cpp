// Host profile clock until the front end's profiler exists: spans are timed
// but not recorded.
#include <time.h>

#include "runtime/host/host_profile.h"

extern "C" uint64_t host_span_begin(void) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}
extern "C" void host_span_end(uint32_t, uint64_t, uint32_t) {}
