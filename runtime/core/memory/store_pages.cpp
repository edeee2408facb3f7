// The table of RAM pages plain guest stores may write directly.
#include <cstring>

#include "runtime/core/memory/memory_direct.h"
#include "runtime/core/memory/store_pages.h"

uint32_t g_store_pages_gen = 1;
StorePagesBasis g_store_pages_built = {0, 0, 0};
uint8_t* g_store_pages[2][PSX_RAM_MAX_BYTES >> 12];
uint8_t* g_store_code_pages[2][PSX_RAM_MAX_BYTES >> 12];
uint32_t g_debug_watch_page_bitmap[64];
uint32_t g_debug_watch_beyond_ram = 0;

namespace {

constexpr uint32_t k_pages = PSX_RAM_MAX_BYTES >> 12;

// Pages before RAM mirrors: an entry depends only on its page within them.
uint32_t ram_span(void) { return (g_psx_ram_mask >> 12) + 1; }

// What every entry of the table reads, taken once for a whole rebuild.
struct StorePageRules {
    uint32_t mask, lo, hi, watched_page;
    // The filter's rules for words after game start: the low scratch words
    // are in the kernel area, already left to the bus; the card guard may drop
    // a word anywhere.
    bool filtered;
};

StorePageRules store_page_rules(void) {
    const uint32_t mask = g_psx_ram_mask;
    return {mask, g_text_guard_lo, g_text_guard_hi, (Kelvane::k_watched_game_word_phys & mask) >> 12,
            g_fntrace_game_started && store_filter_card_guard_on()};
}

// Table entry i (a physical page number below PSX_RAM_MAX_BYTES >> 12).
void store_page_set(uint32_t i, const StorePageRules& k) {
    const uint32_t q = (i << 12) & k.mask, pg = q >> 12;
    const uint32_t w = pg >> 5, bit = 1u << (pg & 31);
    const bool hooked = q <= 0xFFFFu || (k.lo < k.hi && q < k.hi && q + 4096u > k.lo) ||
                        ((overlay_watch_bitmap[w] | g_debug_watch_page_bitmap[w]) & bit);
    // Code pages keep their address aside: their words without code are plain.
    uint8_t* const page = hooked ? nullptr : g_mem.ram + q;
    uint8_t* const at = g_dirty_ram_exec_page_bitmap[w] & bit ? nullptr : page;
    const bool word_hooked = k.filtered || pg == k.watched_page;
    g_store_pages[0][i] = at;
    g_store_pages[1][i] = word_hooked ? nullptr : at;
    g_store_code_pages[0][i] = at ? nullptr : page;
    g_store_code_pages[1][i] = at || word_hooked ? nullptr : page;
}

}  // namespace

void memory_store_pages_rebuild(void) {
    // The card guard's switch moves only where tests set the environment afresh.
    env_on_reset(memory_store_pages_changed);
    g_store_pages_built = {g_store_pages_gen, g_psx_ram_mask, g_fntrace_game_started};
    const StorePageRules k = store_page_rules();
    // The mirrors copy the first span.
    const uint32_t span = ram_span();
    for (uint32_t i = 0; i < span; ++i) store_page_set(i, k);
    for (uint32_t i = span; i < k_pages; i += span) {
        for (uint8_t** t : g_store_pages) std::memcpy(t + i, t, span * sizeof *t);
        for (uint8_t** t : g_store_code_pages) std::memcpy(t + i, t, span * sizeof *t);
    }
}

void memory_debug_watch_pages(const uint32_t* addresses, uint32_t count) {
    std::memset(g_debug_watch_page_bitmap, 0, sizeof g_debug_watch_page_bitmap);
    g_debug_watch_beyond_ram = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t p = addresses[i] & 0x1FFFFFFFu;
        if (p < PSX_RAM_MAX_BYTES) {
            // Its page in either RAM size, so a later size change finds it too.
            for (const uint32_t pg : {p >> 12, (p & 0x1FFFFFu) >> 12})
                g_debug_watch_page_bitmap[pg >> 5] |= 1u << (pg & 31);
        } else if ((p & 0x1FFFFC00u) == 0x1F800000u) {
            g_debug_watch_beyond_ram = 1;  // the scratchpad's direct stores have no page table
        }
    }
    memory_store_pages_changed();
}

void memory_store_pages_refresh(uint32_t page) {
    const StorePagesBasis& b = g_store_pages_built;
    // A table out of date is rebuilt whole before it is read.
    if (b.gen != g_store_pages_gen || b.mask != g_psx_ram_mask || b.started != g_fntrace_game_started) return;
    const uint32_t span = ram_span();
    const StorePageRules k = store_page_rules();
    for (uint32_t i = page % span; i < k_pages; i += span) store_page_set(i, k);
}
