// Guest stores: store filter, kernel patch ranges and guest TTY.
#pragma once
#include <cstdint>

extern "C" {
// ranges are {start, end} pairs. 1 when RAM differs from ROM anywhere in
// [from, to) outside the ranges; counts one skip per range overlapping [from, to).
int psx_kernel_patch_cmp(const uint32_t* ranges, uint32_t count, const uint8_t* ram, const uint8_t* rom,
                         uint32_t window_start, uint32_t rom_off, uint32_t from, uint32_t to, uint64_t* skips);
int psx_kernel_patch_ends_at(const uint32_t* ranges, uint32_t count, uint32_t address);
// Over the ranges cached by the kernel bless.
int psx_kernel_patch_range_ends_at(uint32_t address);
}
