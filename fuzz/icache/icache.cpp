// Instruction cache tag section: refused leaves the tags as they were;
// accepted writes back the same bytes.
#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/core/timing/icache.h"

static const Kelvane::FuzzSection k_section = {
    "icache", psx_icache_power_on_reset, [] { return size_t(PSX_ICACHE_STATE_BYTES); },
    [](uint8_t* out, size_t size) { return psx_icache_state_write(out, size) == 1; }, psx_icache_state_read};

extern "C" int fuzz_icache(const uint8_t* data, size_t size) { return Kelvane::fuzz_section(k_section, data, size); }
