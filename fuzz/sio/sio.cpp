// SIO state section (553 bytes; older 549, 547, 545 and 537 accepted): refused
// leaves port, pad and cards as they were; accepted writes back the same bytes.
#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "runtime/devices/sio/sio.h"

static int read_section(const uint8_t* in, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    const int valid = sio_snapshot_validate(in, uint32_t(size));
    const int read = sio_snapshot_read(in, uint32_t(size));
    KELVANE_FUZZ_CHECK("sio", valid == read);
    return read;
}

static const Kelvane::FuzzSection k_section = {
    "sio", sio_power_on_reset, [] { return size_t(sio_snapshot_bytes()); },
    [](uint8_t* out, size_t size) { return sio_snapshot_write(out, uint32_t(size)) == 1; }, read_section};

extern "C" int fuzz_sio(const uint8_t* data, size_t size) { return Kelvane::fuzz_section(k_section, data, size); }
