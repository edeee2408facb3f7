// Cycle count section: refused leaves the count as it was; accepted writes
// back the same bytes.
#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/core/timing/cycles.h"

static const Kelvane::FuzzSection k_section = {
    "cycles", psx_cycles_power_on_reset, [] { return size_t(PSX_CYCLES_STATE_BYTES); },
    [](uint8_t* out, size_t size) { return psx_cycles_state_write(out, size) == 1; }, psx_cycles_state_read};

extern "C" int fuzz_cycles(const uint8_t* data, size_t size) { return Kelvane::fuzz_section(k_section, data, size); }
