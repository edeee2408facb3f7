// The RAM pages a plain guest store may write straight through (see
// memory_direct_plain_target). Whatever can make a page need the store hooks
// (an executed or watched page, the text guard, function tracing's word
// watch, the RAM size) bumps g_store_pages_gen, and the table is rebuilt the
// next time a store path asks for it.
#pragma once
#include <cstdint>

extern uint32_t g_store_pages_gen;

inline void memory_store_pages_changed(void) { ++g_store_pages_gen; }
// The same for one page (physical address >> 12) alone, as when a page is
// first executed or a store clears its executed marks.
void memory_store_pages_refresh(uint32_t page);
// The same for one 128-byte line (physical address >> 7) of a page already
// executed, as when its first word is executed or a store clears its last mark.
void memory_store_lines_refresh(uint32_t line);

// The pages of the debug watch points' addresses (RAM: their stores take the
// bus, where the watch sees them; the rest of RAM keeps its direct stores),
// and whether one is on the scratchpad (then every store takes the bus).
extern uint32_t g_debug_watch_page_bitmap[64];
extern uint32_t g_debug_watch_beyond_ram;
void memory_debug_watch_pages(const uint32_t* addresses, uint32_t count);
