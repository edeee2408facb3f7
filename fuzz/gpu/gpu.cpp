// GPU state section: refused leaves the GPU as it was; accepted writes back
// the same bytes.
#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/gpu/core/gpu.h"

static const Kelvane::FuzzSection k_section = {
    "gpu", gpu_power_on_reset, [] { return size_t(gpu_snapshot_bytes()); },
    [](uint8_t* out, size_t size) {
        if (size < gpu_snapshot_bytes()) return false;
        gpu_snapshot_write(out);
        return true;
    },
    [](const uint8_t* in, size_t size) { return gpu_snapshot_read(in, uint32_t(size)); }};

extern "C" int fuzz_gpu(const uint8_t* data, size_t size) { return Kelvane::fuzz_section(k_section, data, size); }
