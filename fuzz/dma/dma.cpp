// DMA state section: refused leaves the controller as it was; accepted writes
// back the same bytes.
#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/devices/dma/dma.h"

static const Kelvane::FuzzSection k_section = {
    "dma", dma_power_on_reset, [] { return size_t(dma_snapshot_bytes()); },
    [](uint8_t* out, size_t size) {
        if (size != dma_snapshot_bytes()) return false;
        dma_snapshot_write(out);
        return true;
    },
    dma_snapshot_read};

extern "C" int fuzz_dma(const uint8_t* data, size_t size) { return Kelvane::fuzz_section(k_section, data, size); }
