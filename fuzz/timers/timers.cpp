// Timers state section: refused leaves the counters as they were; accepted
// writes back the same bytes.
#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/devices/timers/timers.h"

static const Kelvane::FuzzSection k_section = {
    "timers", timers_power_on_reset, [] { return size_t(timers_snapshot_bytes()); },
    [](uint8_t* out, size_t size) { return timers_snapshot_write(out, size) == 1; }, timers_snapshot_read};

extern "C" int fuzz_timers(const uint8_t* data, size_t size) { return Kelvane::fuzz_section(k_section, data, size); }
