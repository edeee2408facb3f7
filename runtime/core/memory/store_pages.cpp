// The table of RAM pages plain guest stores may write directly.
#include "runtime/core/memory/memory_direct.h"
#include "runtime/core/memory/store_pages.h"

uint32_t g_store_pages_gen = 1;
StorePagesBasis g_store_pages_built = {0, 0, 0};
uint8_t* g_store_pages[2][PSX_RAM_MAX_BYTES >> 12];

namespace {

constexpr uint32_t k_pages = PSX_RAM_MAX_BYTES >> 12;

// Table entry i (a physical page number below PSX_RAM_MAX_BYTES >> 12).
void store_page_set(uint32_t i) {
    const uint32_t mask = g_psx_ram_mask, lo = g_text_guard_lo, hi = g_text_guard_hi;
    const uint32_t q = (i << 12) & mask, pg = q >> 12;
    const bool hooked = q <= 0xFFFFu || (lo < hi && q < hi && q + 4096u > lo) ||
                        (((g_dirty_ram_exec_page_bitmap[pg >> 5] | overlay_watch_bitmap[pg >> 5]) >> (pg & 31)) & 1u);
    uint8_t* const at = hooked ? nullptr : g_mem.ram + q;
    g_store_pages[0][i] = at;
    // The filter's rules for words after game start: the low scratch words
    // are in the kernel area, already left to the bus; the card guard may drop
    // a word anywhere.
    const bool filtered = g_fntrace_game_started && store_filter_card_guard_on();
    g_store_pages[1][i] = filtered || pg == ((Kelvane::k_watched_game_word_phys & mask) >> 12) ? nullptr : at;
}

}  // namespace

void memory_store_pages_rebuild(void) {
    // The card guard's switch moves only where tests set the environment afresh.
    env_on_reset(memory_store_pages_changed);
    g_store_pages_built = {g_store_pages_gen, g_psx_ram_mask, g_fntrace_game_started};
    for (uint32_t i = 0; i < k_pages; ++i) store_page_set(i);
}

void memory_store_pages_refresh(uint32_t page) {
    const StorePagesBasis& b = g_store_pages_built;
    // A table out of date is rebuilt whole before it is read.
    if (b.gen != g_store_pages_gen || b.mask != g_psx_ram_mask || b.started != g_fntrace_game_started) return;
    const uint32_t span = (g_psx_ram_mask >> 12) + 1;  // pages before RAM mirrors
    for (uint32_t i = page % span; i < k_pages; i += span) store_page_set(i);
}
