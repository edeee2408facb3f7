// CD-ROM state section: refused leaves the drive as it was; accepted writes
// back the same bytes.
#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/cdrom/drive/cdrom.h"

static const Kelvane::FuzzSection k_section = {
    "cdrom", cdrom_power_on_reset, [] { return size_t(cdrom_snapshot_bytes()); },
    [](uint8_t* out, size_t size) { return size == cdrom_snapshot_bytes() && cdrom_snapshot_write(out) == 1; },
    [](const uint8_t* in, size_t size) { return size > 0xFFFFFFFFu ? 0 : cdrom_snapshot_read(in, uint32_t(size)); }};

extern "C" int fuzz_cdrom(const uint8_t* data, size_t size) { return Kelvane::fuzz_section(k_section, data, size); }
