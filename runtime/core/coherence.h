// Native-code coherence of guest RAM: dirty pages, the game text image guard,
// the kernel bless of BIOS code copied into low RAM, and the overlay page watch.
#pragma once
#include <cstdint>

extern "C" {
// Store hooks of the bus, run in this order for every RAM store.
void dirty_ram_mark_kernel_write(uint32_t phys);
void text_guard_note_write(uint32_t phys, uint32_t value, uint32_t size);
void overlay_watch_note_write(uint32_t phys, uint32_t size);
// Code written by DMA or mods: marks the pages dirty.
void dirty_ram_mark_executable_range(uint32_t address, uint32_t length);
// Boot-time clearing by memory_init: bitmaps, generations, interpreter caches,
// code generation + 1, kernel bless back to undecided.
void dirty_ram_boot_clear(void);
// The patch ranges the kernel bless cached ({start, end} pairs); count 0 before
// the first decision or when the ranges are switched off.
const uint32_t* psx_kernel_bless_patch_ranges(uint32_t* count);
}
