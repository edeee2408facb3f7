// The table of RAM pages plain guest stores may write directly.
#include <cstring>

#include "runtime/core/memory/memory_direct.h"
#include "runtime/core/memory/store_pages.h"

uint32_t g_store_pages_gen = 1;
StorePagesBasis g_store_pages_built = {0, 0, 0};
uintptr_t g_store_page_at[2][PSX_RAM_MAX_BYTES >> 12];
uintptr_t g_store_page_host[PSX_RAM_MAX_BYTES >> 12];
uintptr_t g_store_line_at[2][PSX_RAM_MAX_BYTES >> 7];
uint32_t g_debug_watch_page_bitmap[64];
uint32_t g_debug_watch_beyond_ram = 0;

namespace {

constexpr uint32_t k_pages = PSX_RAM_MAX_BYTES >> 12;
constexpr uint32_t k_lines = PSX_RAM_MAX_BYTES >> 7;

// What a marked page's code word reads where every word takes the hooks.
const uint32_t k_all_code[32] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u,
                                 ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
static_assert(alignof(MemoryStorage) > 1 && alignof(uint32_t) > 1, "bit 0 of an entry's at marks its page");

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

// What makes page i (a physical page number below PSX_RAM_MAX_BYTES >> 12)
// take the hooks: [0] for bytes and halves, [1] for words; code: it holds
// executed words.
struct PageHooks {
    bool hooked[2], code;
};

PageHooks page_hooks(uint32_t i, const StorePageRules& k) {
    const uint32_t q = (i << 12) & k.mask, pg = q >> 12;
    const uint32_t w = pg >> 5, bit = 1u << (pg & 31);
    const bool hooked = q <= 0xFFFFu || (k.lo < k.hi && q < k.hi && q + 4096u > k.lo) ||
                        ((overlay_watch_bitmap[w] | g_debug_watch_page_bitmap[w]) & bit);
    return {{hooked, hooked || k.filtered || pg == k.watched_page}, (g_dirty_ram_exec_page_bitmap[w] & bit) != 0};
}

// Line j's entries (a physical line number below k_lines) on a page of hooks h.
void store_line_set(uint32_t j, const PageHooks& h, uint32_t mask) {
    const uint32_t q = (j << 7) & mask;
    const bool code = h.code && g_dirty_ram_exec_pc_bitmap[q >> 7] != 0;
    const uintptr_t host = reinterpret_cast<uintptr_t>(g_mem.ram + (q & ~0xFFFu)) - (uintptr_t(j >> 5) << 12);
    // at less its mark plus (p >> 7) * 4 reads the line's bitmap word.
    const uintptr_t own = reinterpret_cast<uintptr_t>(g_dirty_ram_exec_pc_bitmap + (q >> 7)) - (uintptr_t(j) << 2);
    const uintptr_t all = reinterpret_cast<uintptr_t>(k_all_code) - (uintptr_t(j) << 2);
    for (uint32_t s = 0; s < 2; ++s) g_store_line_at[s][j] = h.hooked[s] ? all | 1u : code ? own | 1u : host;
}

// Table entry i (a physical page number below PSX_RAM_MAX_BYTES >> 12), its lines with it.
void store_page_set(uint32_t i, const StorePageRules& k) {
    const uint32_t q = (i << 12) & k.mask;
    const PageHooks h = page_hooks(i, k);
    // host + p, and the bitmaps' words at + (p >> 7) * 4, for p on page i.
    const uintptr_t host = reinterpret_cast<uintptr_t>(g_mem.ram + q) - (uintptr_t(i) << 12);
    const uintptr_t own = reinterpret_cast<uintptr_t>(g_dirty_ram_exec_pc_bitmap + (q >> 7)) - (uintptr_t(i) << 7);
    const uintptr_t all = reinterpret_cast<uintptr_t>(k_all_code) - (uintptr_t(i) << 7);
    g_store_page_at[0][i] = h.hooked[0] ? all | 1u : h.code ? own | 1u : host;
    g_store_page_at[1][i] = h.hooked[1] ? all | 1u : h.code ? own | 1u : host;
    g_store_page_host[i] = host;
    if (!h.code && !h.hooked[1]) {
        for (uint32_t j = i << 5; j < (i + 1) << 5; ++j) g_store_line_at[0][j] = g_store_line_at[1][j] = host;
        return;
    }
    for (uint32_t j = i << 5; j < (i + 1) << 5; ++j) store_line_set(j, h, k.mask);
}

}  // namespace

void memory_store_pages_rebuild(void) {
    // The card guard's switch moves only where tests set the environment afresh.
    env_on_reset(memory_store_pages_changed);
    g_store_pages_built = {g_store_pages_gen, g_psx_ram_mask, g_fntrace_game_started};
    const StorePageRules k = store_page_rules();
    // A mirror's entries are set as its page's (they read the same bitmaps).
    for (uint32_t i = 0; i < k_pages; ++i) store_page_set(i, k);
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

void memory_store_lines_refresh(uint32_t line) {
    const StorePagesBasis& b = g_store_pages_built;
    if (b.gen != g_store_pages_gen || b.mask != g_psx_ram_mask || b.started != g_fntrace_game_started) return;
    const uint32_t lines = ram_span() << 5;
    const StorePageRules k = store_page_rules();
    const PageHooks h = page_hooks((line % lines) >> 5, k);
    for (uint32_t j = line % lines; j < k_lines; j += lines) store_line_set(j, h, k.mask);
}
