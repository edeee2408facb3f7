// Coherence services until the coherence tracker is built: no page is dirty, no
// text image is registered, the kernel is never blessed.
#include "runtime/core/coherence.h"

static int ranges_ok(const PsxCodeRange* ranges, uint32_t count) {
    if (!ranges || count == 0) return 0;
    for (uint32_t i = 0; i < count; ++i)
        if (ranges[i].length == 0) return 0;
    return 1;
}

extern "C" int dirty_ram_is_dirty(uint32_t) { return 0; }
extern "C" int dirty_ram_text_native_ok_ranges_from(const PsxCodeRange* r, uint32_t n) { return ranges_ok(r, n); }
extern "C" int dirty_ram_text_native_ok_ranges(const PsxCodeRange* r, uint32_t n) { return ranges_ok(r, n); }
extern "C" int dirty_ram_text_image_registered(void) { return 0; }
extern "C" void dirty_ram_clear_image_baseline(void) {}
extern "C" int psx_kernel_bless_dispatchable(uint32_t) { return 0; }
