// SPU CD-audio ring section: refused leaves the ring as it was; accepted
// writes back the same bytes.
#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/devices/spu/spu.h"

static const Kelvane::FuzzSection k_section = {
    "spu_cd", spu_power_on_reset, [] { return size_t(spu_cd_snapshot_bytes()); },
    [](uint8_t* out, size_t size) {
        if (size != spu_cd_snapshot_bytes()) return false;
        spu_cd_snapshot_write(out);
        return true;
    },
    [](const uint8_t* in, size_t size) { return size > 0xFFFFFFFFu ? 0 : spu_cd_snapshot_read(in, uint32_t(size)); }};

extern "C" int fuzz_spu_cd(const uint8_t* data, size_t size) { return Kelvane::fuzz_section(k_section, data, size); }
