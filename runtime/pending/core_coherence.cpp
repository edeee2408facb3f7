// Code-coherence services until coherence tracking is built: nothing is
// tracked and the kernel bless holds no patch ranges.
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
