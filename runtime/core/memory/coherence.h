// Native-code coherence of guest RAM: dirty pages, the game text image guard,
// the kernel bless of BIOS code copied into low RAM, and the overlay page watch.
#pragma once
#include <cstdint>

extern "C" {

// ---- Dirty pages ------------------------------------------------------------
int dirty_ram_is_dirty(uint32_t address);
void dirty_ram_mark_executable_range(uint32_t address, uint32_t length);
void dirty_ram_mark_kernel_write(uint32_t phys);
uint32_t dirty_ram_get_bitmap(void);
uint32_t dirty_ram_get_bitmap_word(uint32_t index);
uint32_t dirty_ram_get_bitmap_word_count(void);
void dirty_ram_set_bitmap_words(const uint32_t* words, uint32_t count);
void dirty_ram_reset_for_boot(void);
void dirty_ram_clear_image_baseline(void);
// Boot-time clearing by memory_init: bitmaps, generations, interpreter caches,
// code generation + 1, kernel bless back to undecided.
void dirty_ram_boot_clear(void);
// All coherence state back to power-on: what the boot clearing does, the game
// text window bounds at their defaults, no text image registered, the kernel
// bless undecided and every counter 0. The code generation still moves on, so
// no cache keyed by it can match across the reset.
void dirty_ram_power_on_reset(void);
// The power-on list's entry: the same without the interpreter's caches, which
// the interpreter's own entry clears later on the list.
void dirty_ram_power_on_list_entry(void);

extern uint32_t dirty_ram_bitmap[64];
extern uint32_t g_dirty_ram_code_gen;
extern uint32_t g_overlay_region_floor;  // game text is [g_text_image_lo, g_overlay_region_floor)
extern uint32_t g_text_image_lo;

// ---- Text image guard -----------------------------------------------------
struct TextExactMismatch {
    uint32_t range_start;
    uint32_t range_len;
    uint32_t first_diff;  // range_start + range_len when no single byte differs
    uint8_t ram_byte;
    uint8_t image_byte;
};
void dirty_ram_register_text_image(uint32_t phys, const uint8_t* image, uint32_t size);
int dirty_ram_text_image_registered(void);
int dirty_ram_text_native_ok(uint32_t phys);
// Ranges are pairs {guest start, length in bytes}.
int dirty_ram_text_native_ok_ranges_from(const uint32_t* ranges, uint32_t count);
int dirty_ram_text_native_ok_ranges(const uint32_t* ranges, uint32_t count);
void dirty_ram_text_bless(uint32_t phys, const uint8_t* source, uint32_t length);
void text_guard_note_write(uint32_t phys, uint32_t value, uint32_t size);
// The range text_guard_note_write acts on (both 0 while no image is registered).
extern uint32_t g_text_guard_lo, g_text_guard_hi;
uint64_t dirty_ram_text_native_blocked(void);
uint32_t dirty_ram_text_diverged_pages(void);
uint32_t dirty_ram_text_modified_bitmap_word(uint32_t index);
uint32_t dirty_ram_text_diverged_bitmap_word(uint32_t index);
void dirty_ram_text_exact_mismatch_stats(uint64_t* count, TextExactMismatch* last);
void dirty_ram_text_guard_resync_after_restore(void);
void arm_text_image_guard(const char* exe_path, uint32_t load_address, const char* disc_path);

// ---- Kernel bless -----------------------------------------------------------
struct KernelBlessStats {
    uint64_t bodies, verified_equal, verified_different, native_hits;
    uint64_t verifies, invalidations, patch_ranges, patch_skips;
};
int psx_kernel_bless_dispatchable(uint32_t address);
void psx_kernel_bless_note_range(uint32_t phys, uint32_t length);
void psx_kernel_bless_stats(KernelBlessStats* out);
void psx_kernel_bless_resync_after_restore(void);
void psx_kernel_bless_reset_for_boot(void);
// The patch ranges the kernel bless cached ({start, end} pairs); count 0 before
// the first decision or when the ranges are switched off.
const uint32_t* psx_kernel_bless_patch_ranges(uint32_t* count);

// ---- Overlay watch ----------------------------------------------------------
void overlay_watch_set_range(uint32_t phys, uint32_t length);
void overlay_watch_clear_range(uint32_t phys, uint32_t length);
uint32_t overlay_watch_pagegen_sum(uint32_t phys, uint32_t length);
void overlay_watch_note_write(uint32_t phys, uint32_t size);
void overlay_watch_invalidate_after_ram_restore(void);
extern uint32_t overlay_watch_bitmap[64];
extern uint32_t overlay_page_gen[2048];

}  // extern "C"
