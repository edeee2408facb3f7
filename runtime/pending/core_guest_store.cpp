// Kernel patch-range helpers until the guest-store module is built.
#include "runtime/core/guest_store.h"

#include "runtime/core/coherence.h"

extern "C" {
int psx_kernel_patch_cmp(const uint32_t* ranges, uint32_t count, const uint8_t* ram, const uint8_t* rom,
                         uint32_t window_start, uint32_t rom_off, uint32_t from, uint32_t to, uint64_t* skips) {
    if (!ram || !rom || from >= to || from < window_start) return from < to;
    for (uint32_t i = 0; ranges && i < count; ++i)
        if (ranges[2 * i] < to && ranges[2 * i + 1] > from && skips) ++*skips;
    for (uint32_t a = from; a < to; ++a) {
        bool patched = false;
        for (uint32_t i = 0; ranges && i < count && !patched; ++i)
            patched = a >= ranges[2 * i] && a < ranges[2 * i + 1];
        uint32_t rom_at = rom_off + (a - window_start);
        if (rom_at >= 0x80000) return 1;
        if (!patched && ram[a] != rom[rom_at]) return 1;
    }
    return 0;
}
int psx_kernel_patch_ends_at(const uint32_t* ranges, uint32_t count, uint32_t address) {
    for (uint32_t i = 0; ranges && i < count; ++i)
        if (ranges[2 * i + 1] == address) return 1;
    return 0;
}
int psx_kernel_patch_range_ends_at(uint32_t address) {
    uint32_t n = 0;
    const uint32_t* r = psx_kernel_bless_patch_ranges(&n);
    return psx_kernel_patch_ends_at(r, n, address);
}
}
