// Code-coherence services until coherence tracking is built: nothing is
// tracked, no page is dirty, no text image is registered, the kernel bless
// holds no patch ranges and never blesses.
#include "runtime/core/coherence.h"

extern "C" void dirty_ram_mark_kernel_write(uint32_t) {}
extern "C" void text_guard_note_write(uint32_t, uint32_t, uint32_t) {}
extern "C" void overlay_watch_note_write(uint32_t, uint32_t) {}
extern "C" void dirty_ram_boot_clear(void) {}
extern "C" const uint32_t* psx_kernel_bless_patch_ranges(uint32_t* count) {
    if (count) *count = 0;
    return nullptr;
}
extern "C" void dirty_ram_mark_executable_range(uint32_t, uint32_t) {}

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
