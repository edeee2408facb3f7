// Dirty-page bitmap and overlay page watch over physical RAM (4 KiB pages).
#include <cstdlib>
#include <cstring>

#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/coherence_internal.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/store_pages.h"
#include "runtime/host/env.h"
#include "runtime/machine/power_on.h"
#include "runtime/overlay/overlay.h"

// Keeps per-page records that tell whether RAM may still run as native code and whether watched
// code has been written. The dirty query combines the bitmap with address windows and two
// environment switches, and changes to the bitmap by marking or loading move the code generation
// on. Writes reported to the overlay watch drop the interpreter's marks for the words hit and
// advance the page's generation, which callers read as a sum over a range. The reset functions are
// layered, from clearing the bitmaps up to restoring the text window and the kernel bless.
uint32_t dirty_ram_bitmap[64];
uint32_t g_dirty_ram_code_gen = 0;
static constexpr uint32_t k_power_on_overlay_floor = 0x98000;
static constexpr uint32_t k_power_on_text_lo = 0x10000;
uint32_t g_overlay_region_floor = k_power_on_overlay_floor;
uint32_t g_text_image_lo = k_power_on_text_lo;
uint32_t overlay_watch_bitmap[64];
uint32_t overlay_page_gen[2048];

// -1 means not read yet; the first query that needs the switch stores 0 or 1 here.
static int s_force_interp = -1;
static int s_shellwin_interp = -1;

static void forget_switches(void) {
    s_force_interp = -1;
    s_shellwin_interp = -1;
}

static int env_on_nonempty(const char* name) {
    // Hands over the callback that puts both cached switches back to -1, so the next query reads
    // the environment again.
    env_on_reset(forget_switches);
    return env_flag(name, ENV_NONZERO, 0);
}

// Folds RAM mirrors together: with 2 MB, 0x80201000 becomes 0x1000. Addresses from 8 MB up stay
// unmasked and fail the callers' size test.
static inline uint32_t ram_phys(uint32_t address) {
    uint32_t p = address & 0x1FFFFFFF;
    return p < 0x800000 ? (p & g_psx_ram_mask) : p;
}

int coherence_force_interp(void) {
    if (s_force_interp < 0) s_force_interp = env_on_nonempty("PSX_FORCE_INTERP");
    return s_force_interp;
}

extern "C" {

int dirty_ram_is_dirty(uint32_t address) {
    uint32_t p = ram_phys(address);
    if (p >= g_psx_ram_size) return 0;
    // The lowest 64 KB are exempt from the forced setting and still go by their page bits.
    if (p > 0xFFFF && coherence_force_interp()) return 1;
    if (s_shellwin_interp < 0) s_shellwin_interp = env_on_nonempty("PSX_SHELLWIN_INTERP");
    if (s_shellwin_interp && p >= 0x30000 && p < 0x5B000) return 1;
    // The bitmap only decides below this floor. At power-on values 0x80098000 is dirty at once,
    // while 0x80097FFC depends on the bit of page 0x97.
    if (p >= g_overlay_region_floor) return 1;
    if (p >= 0x10000 && p < g_text_image_lo) return 1;
    return page_bit(dirty_ram_bitmap, p >> 12);
}

void dirty_ram_mark_executable_range(uint32_t address, uint32_t length) {
    // The address must be physical, as no segment bits are removed; a kseg0 address ends here.
    if (length == 0 || address >= g_psx_ram_size) return;
    // A range that wraps past 32 bits is cut at the top. The last byte is inclusive: address
    // 0x1FFF with length 2 marks pages 1 and 2.
    uint32_t end = address + length < address ? 0xFFFFFFFFu : address + length;
    kbless_invalidate_overlap(address, end);
    uint32_t last = end - 1 < g_psx_ram_size - 1 ? end - 1 : g_psx_ram_size - 1;
    for (uint32_t pg = address >> 12; pg <= last >> 12; ++pg) page_set(dirty_ram_bitmap, pg);
    ++g_dirty_ram_code_gen;
}

void dirty_ram_mark_kernel_write(uint32_t p) {
    if (p > 0xFFFF) return;
    // Only the first write to a clean page moves the generation on, but the bless is invalidated
    // for every write below 64 KB.
    if (p < g_psx_ram_size && !page_bit(dirty_ram_bitmap, p >> 12)) {
        page_set(dirty_ram_bitmap, p >> 12);
        ++g_dirty_ram_code_gen;
    }
    kbless_invalidate_containing(p);
}

uint32_t dirty_ram_get_bitmap(void) { return dirty_ram_bitmap[0]; }

uint32_t dirty_ram_get_bitmap_word(uint32_t index) { return index < 64 ? dirty_ram_bitmap[index] : 0; }

// 2 MB is 512 pages or 16 words, 8 MB is 2048 pages or 64 words.
uint32_t dirty_ram_get_bitmap_word_count(void) { return ((g_psx_ram_size / 4096) + 31) / 32; }

void dirty_ram_set_bitmap_words(const uint32_t* words, uint32_t count) {
    std::memset(dirty_ram_bitmap, 0, sizeof dirty_ram_bitmap);
    uint32_t n = dirty_ram_get_bitmap_word_count();
    // Words the caller does not supply stay clear, and a null pointer leaves the whole bitmap
    // clear.
    if (count < n) n = count;
    if (words) std::memcpy(dirty_ram_bitmap, words, n * sizeof(uint32_t));
    ++g_dirty_ram_code_gen;
    interp_block_forget_page_spans();
}

static void clear_interp_caches(void) {
    std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
    std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_seg_bitmap, 0, sizeof g_dirty_ram_dispatch_seg_bitmap);
    memory_store_pages_changed();
}

static void reset_code_state(bool interp_caches) {
    power_on_note_clear(POWER_ON_TABLE_CODE_BITMAPS);
    std::memset(dirty_ram_bitmap, 0, sizeof dirty_ram_bitmap);
    text_guard_clear_bitmaps();
    std::memset(overlay_watch_bitmap, 0, sizeof overlay_watch_bitmap);
    std::memset(overlay_page_gen, 0, sizeof overlay_page_gen);
    // Comes after the watch bitmap is cleared, so the store-page update at its end runs with both
    // bitmaps empty.
    if (interp_caches) clear_interp_caches();
    ++g_dirty_ram_code_gen;
}

void dirty_ram_reset_for_boot(void) { reset_code_state(true); }

void dirty_ram_boot_clear(void) {
    // The text window bounds keep their values here; only the power-on reset restores them.
    dirty_ram_reset_for_boot();
    psx_kernel_bless_reset_for_boot();
}

static void power_on_reset(bool interp_caches) {
    reset_code_state(interp_caches);
    g_overlay_region_floor = k_power_on_overlay_floor;
    g_text_image_lo = k_power_on_text_lo;
    text_guard_power_on_reset();
    kbless_power_on_reset();
}

void dirty_ram_power_on_reset(void) { power_on_reset(true); }

// The interpreter's caches (1.25 MB) are cleared by its own entry later on the list.
void dirty_ram_power_on_list_entry(void) { power_on_reset(false); }

void dirty_ram_clear_image_baseline(void) {
    if (g_overlay_region_floor <= 0x10000) return;
    uint32_t end = g_overlay_region_floor < g_psx_ram_size ? g_overlay_region_floor : g_psx_ram_size;
    // Pages below 0x10000 keep their bits. At power-on values pages 0x10 to 0x97 are cleared.
    uint32_t start = g_text_image_lo > 0x10000 ? g_text_image_lo : 0x10000;
    if (start >= end) return;
    for (uint32_t pg = start >> 12; pg <= (end - 1) >> 12; ++pg) page_clear(dirty_ram_bitmap, pg);
    interp_block_forget_page_spans();
}

// ---- Overlay watch ---------------------------------------------------------

static bool clip_pages(uint32_t phys, uint32_t length, uint32_t* first, uint32_t* last) {
    // Gives inclusive page numbers and cuts the range at the end of RAM, also when the sum wraps.
    // With 2 MB, 0x1FF800 and length 0x1000 give page 0x1FF alone.
    if (length == 0 || phys >= g_psx_ram_size) return false;
    uint32_t end = phys + length < phys || phys + length > g_psx_ram_size ? g_psx_ram_size : phys + length;
    *first = phys >> 12;
    *last = (end - 1) >> 12;
    return true;
}

void overlay_watch_set_range(uint32_t phys, uint32_t length) {
    uint32_t a, b;
    if (!clip_pages(phys, length, &a, &b)) return;
    for (uint32_t pg = a; pg <= b; ++pg) page_set(overlay_watch_bitmap, pg);
    memory_store_pages_changed();
}

void overlay_watch_clear_range(uint32_t phys, uint32_t length) {
    uint32_t a, b;
    if (!clip_pages(phys, length, &a, &b)) return;
    for (uint32_t pg = a; pg <= b; ++pg) page_clear(overlay_watch_bitmap, pg);
    memory_store_pages_changed();
}

uint32_t overlay_watch_pagegen_sum(uint32_t phys, uint32_t length) {
    uint32_t a, b, sum = 0;
    if (!clip_pages(phys, length, &a, &b)) return 0;
    // Pages at 3 and 5 give 8, and one more write to either, while watched, gives 9, so a changed
    // sum reveals the write.
    for (uint32_t pg = a; pg <= b; ++pg) sum += overlay_page_gen[pg];
    return sum;
}

void overlay_watch_note_write(uint32_t p, uint32_t size) {
    uint32_t pg = p >> 12;
    if (pg >= g_psx_ram_size / 4096) return;
    if (page_bit(g_dirty_ram_exec_page_bitmap, pg)) {
        // Only the words written lose their marks: data beside code on the
        // page leaves the code's marks (and its blocks' fast entry) alone.
        // The page stays executed while any word on it is marked.
        const uint32_t first = p >> 2, last = (p + (size ? size : 1) - 1) >> 2;
        bool cleared = false;
        for (uint32_t k = first; k <= last; ++k) {
            const uint32_t w = k >> 5, bit = 1u << (k & 31);
            cleared |= (g_dirty_ram_exec_pc_bitmap[w] & bit) != 0;
            g_dirty_ram_exec_pc_bitmap[w] &= ~bit;
            g_dirty_ram_dispatch_pc_bitmap[w] &= ~bit;
            for (auto& plane : g_dirty_ram_dispatch_seg_bitmap) plane[w] &= ~bit;
        }
        if (cleared) {
            uint32_t any = 0;
            for (uint32_t w = pg * 32; w < pg * 32 + 32; ++w) any |= g_dirty_ram_exec_pc_bitmap[w];
            if (!any) {
                page_clear(g_dirty_ram_exec_page_bitmap, pg);
                memory_store_pages_refresh(pg);
            } else {
                // A line left without code takes plain stores again.
                for (uint32_t w = first >> 5; w <= last >> 5; ++w)
                    if (!g_dirty_ram_exec_pc_bitmap[w]) memory_store_lines_refresh(w);
            }
        }
    }
    if (page_bit(overlay_watch_bitmap, pg)) {
        ++overlay_page_gen[pg];
        overlay_loader_note_code_write();
        overlay_loader_active_write_check(p, size);
    }
}

void overlay_watch_invalidate_after_ram_restore(void) {
    // A restore counts as a write to every page, watched or not, so a sum over n pages rises by n
    // and no longer equals the earlier one.
    for (auto& g : overlay_page_gen) ++g;
    overlay_loader_note_code_write();
    dirty_ram_text_guard_resync_after_restore();
    psx_kernel_bless_resync_after_restore();
    overlay_loader_resync_validation_after_restore();
}

}  // extern "C"
