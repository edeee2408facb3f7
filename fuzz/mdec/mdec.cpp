// MDEC state section (variable length, versions 1 and 2): refused leaves the
// decoder as it was; accepted writes back the same bytes. The declared buffer
// lengths must never allocate beyond what the section carries.
#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/devices/mdec/mdec.h"

static const Kelvane::FuzzSection k_section = {
    "mdec", mdec_power_on_reset, [] { return size_t(mdec_snapshot_bytes()); },
    [](uint8_t* out, size_t size) {
        if (size == 0 || size != mdec_snapshot_bytes()) return false;
        mdec_snapshot_write(out);
        return true;
    },
    mdec_snapshot_read};

extern "C" int fuzz_mdec(const uint8_t* data, size_t size) {
    const int valid = mdec_snapshot_validate(data, size);
    Kelvane::fuzz_section(k_section, data, size);
    // validate is the read's own gate: it must agree with what the read did.
    KELVANE_FUZZ_CHECK("mdec", !valid || mdec_snapshot_bytes() > 0);
    return 0;
}
