// Image patches: the first two bytes give the source length (big-endian, cut
// to what follows), then the source, then the patch. A patched image is whole
// and within the output limit; a refusal leaves the outputs alone.
#include <cstdlib>

#include "fuzz/common/fuzz_common.h"
#include "fuzz/common/fuzz_targets.h"
#include "launcher/services/rom_patch.h"

extern "C" int fuzz_rom_patch(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t source_size = size_t(data[0]) << 8 | data[1];
    if (source_size > size - 2) source_size = size - 2;
    const uint8_t* source = data + 2;
    const uint8_t* patch = source + source_size;
    const size_t patch_size = size - 2 - source_size;
    uint8_t* out = nullptr;
    size_t out_size = 0;
    const bool ok = rom_patch_apply(source_size ? source : nullptr, source_size, patch, patch_size, &out, &out_size);
    KELVANE_FUZZ_CHECK("rom_patch", ok == (out != nullptr));
    KELVANE_FUZZ_CHECK("rom_patch", out_size <= ROM_PATCH_OUTPUT_LIMIT);
    if (ok && out_size) {
        volatile uint8_t touch = out[0] ^ out[out_size - 1];  // the whole block is there
        (void)touch;
    }
    std::free(out);
    const int format = ips_detect_format(patch, patch_size);
    KELVANE_FUZZ_CHECK("rom_patch", format >= 0 && format <= 3);
    return 0;
}
