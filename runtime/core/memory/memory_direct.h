// Direct RAM and scratchpad access for the interpreter's decoded steps: the
// bus's own effect, store hooks included, for the plain case; anything a
// recorder, watch, isolation, render pass or store filter may claim is left to
// the bus (the functions answer false and do nothing).
#pragma once
#include <cstdint>

#include "runtime/diag/hooks.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/game_sites.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/memory/memory_internal.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/core/memory/store_pages.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/include/psx_contract.h"
#include "runtime/overlay/overlay.h"
#include "runtime/patches/pgxp.h"

// Nothing but the bus's own address decode stands between a guest access and memory.
inline bool memory_direct_plain(void) {
    return (uint32_t(g_ls_mode) | uint32_t(g_ds_recording) | uint32_t(g_psx_render_pass_active) |
            g_card_data_watch_armed | g_parity_write_watch | g_debug_watch_beyond_ram | uint32_t(g_psx_track_last_store) |
            uint32_t(g_dma_exec_depth) | uint32_t(g_host_store_depth)) == 0 &&
           !g_overlay_flush_pending_cycles && !(g_mem_bus.sr_ptr && (*g_mem_bus.sr_ptr & 0x10000u));
}

// A mod arena over the scratchpad would take the access first.
inline bool memory_direct_scratchpad_free(void) { return mod_memory_used <= 0x800000u; }
inline bool memory_direct_scratchpad(uint32_t p) {
    return (p & 0x1FFFFC00u) == 0x1F800000u && memory_direct_scratchpad_free();
}

inline uint8_t* memory_direct_scratchpad_ptr(uint32_t p) { return g_mem.scratchpad + (p & 0x3FFu); }
// Where a byte (size 1) or word (size 4) read at addr finds it in RAM or the
// scratchpad by the address alone; null where only the bus reads it. The
// caller rules out the recorders and watches that see reads.
inline const uint8_t* memory_direct_read_ptr(uint32_t addr, uint32_t size) {
    const uint32_t p = (addr & 0x1FFFFFFFu) & (size == 4 ? ~3u : ~0u);
    if (addr >= 0xC0000000u) return nullptr;
    if (p < 0x800000u) return g_psx_ram_base + (p & g_psx_ram_mask);
    return memory_direct_scratchpad(p) ? memory_direct_scratchpad_ptr(p) : nullptr;
}

// A word the interpreter ran and no store has written since (p physical,
// below the RAM size): a decoded block may cover it, so a store there takes
// its hooks. Data beside code on the same page does not.
[[gnu::always_inline]] inline bool memory_direct_word_holds_code(uint32_t p) {
    const uint32_t pg = p >> 12;
    return ((g_dirty_ram_exec_page_bitmap[pg >> 5] >> (pg & 31)) & 1u) &&
           ((g_dirty_ram_exec_pc_bitmap[p >> 7] >> ((p >> 2) & 31)) & 1u);
}

// What a direct store at address would do: 0 left to the bus, 1 a plain
// RAM or scratchpad write, 2 a RAM write that runs a store hook (kernel page,
// guarded text, executed or watched page).
enum : int { k_direct_store_bus = 0, k_direct_store_plain = 1, k_direct_store_hooked = 2 };
// The class once memory_direct_plain() has answered true.
[[gnu::always_inline]] inline int memory_direct_store_class_when_plain(uint32_t address, uint32_t size) {
    if (address >= 0xC0000000u) return k_direct_store_bus;
    uint32_t p = address & 0x1FFFFFFFu;
    if (p < PSX_RAM_MAX_BYTES) {
        p &= g_psx_ram_mask & ~(size - 1);
        // Words the store filter may drop once the game has started, and the
        // watched word, whose stores the bus notes.
        if (size == 4 && (p == Kelvane::k_watched_game_word_phys || (g_fntrace_game_started && store_filter_may_drop(p))))
            return k_direct_store_bus;
        const uint32_t pg = p >> 12;
        if ((g_debug_watch_page_bitmap[pg >> 5] >> (pg & 31)) & 1u) return k_direct_store_bus;
        if (p <= 0xFFFFu || p - g_text_guard_lo < g_text_guard_hi - g_text_guard_lo ||
            ((overlay_watch_bitmap[pg >> 5] >> (pg & 31)) & 1u) || memory_direct_word_holds_code(p))
            return k_direct_store_hooked;
        return k_direct_store_plain;
    }
    return memory_direct_scratchpad(p) ? k_direct_store_plain : k_direct_store_bus;
}

// Each RAM page's entry for a plain store ([0] bytes and halves, [1] words),
// indexed by physical address >> 12 with the mirrors folded in. host + p is
// where the store at physical address p lands. Where the store may need its
// hooks at is marked (bit 0 set): the kernel area, guarded text, a watched
// page, a page a debug watch point is on, and for words the watched game
// word's page and, once the game has started, every page the store filter
// may drop words in (all of RAM only while the card event guard is on). Such
// a store takes the bus, where its hooks (and any debug check on stores) run.
// Pages the interpreter ran code on are marked too, but only because of their
// code: a marked at less its mark, plus (p >> 7) * 4, is the executed-word
// bitmap's word of p, and a store into a word without the mark is plain (for
// the other marked pages the words read all ones). Unmarked, at is host: the
// plain store reads one word. Both are integers: entries of mirrors point
// before their page. The hosts apart, so a store's lookup indexes by the
// page number as it stands.
extern uintptr_t g_store_page_at[2][PSX_RAM_MAX_BYTES >> 12];
extern uintptr_t g_store_page_host[PSX_RAM_MAX_BYTES >> 12];
// The same entries by 128-byte line (physical address >> 7, the executed-word
// bitmap's word): a line of a code page is marked only while a word on it
// holds code, so data beside code reads one entry and stores, as elsewhere.
extern uintptr_t g_store_line_at[2][PSX_RAM_MAX_BYTES >> 7];
extern uint32_t g_store_pages_gen;  // store_pages.h
// What the table was built from: the generation, the RAM mask and the tracing flag.
struct StorePagesBasis {
    uint32_t gen, mask, started;
};
extern StorePagesBasis g_store_pages_built;
void memory_store_pages_rebuild(void);
// Brings the table up to date; a store path asks before it reads the table.
inline void memory_store_pages_current(void) {
    const StorePagesBasis& b = g_store_pages_built;
    if (((b.gen ^ g_store_pages_gen) | (b.mask ^ g_psx_ram_mask) | (b.started ^ g_fntrace_game_started)) != 0)
        [[unlikely]] memory_store_pages_rebuild();
}

// A table entry's host address: never null (the callers' tests drop away).
[[gnu::always_inline]] inline uint8_t* memory_direct_page_at(uintptr_t at) {
    if (!at) __builtin_unreachable();
    return reinterpret_cast<uint8_t*>(at);
}

// Where a plain store of Size bytes at the physical RAM address p (below
// PSX_RAM_MAX_BYTES, aligned) lands, as memory_direct_plain_target below.
template <uint32_t Size> [[gnu::always_inline]] inline uint8_t* memory_direct_ram_target(uint32_t p) {
    const uintptr_t at = g_store_line_at[Size == 4][p >> 7];
    if (!(at & 1u)) [[likely]]
        return memory_direct_page_at(at + p);
    // A marked line: plain still where the word holds no code. (The empty
    // statement orders the work so that it needs two registers.)
    const uint32_t code = *reinterpret_cast<const uint32_t*>(at - 1u + uintptr_t(p >> 7) * 4u);
    uint32_t bit = p;
    asm("" : "+r"(bit) : "r"(code));
    if ((code >> ((bit >> 2) & 31)) & 1u) [[unlikely]]
        return nullptr;
    return memory_direct_page_at(g_store_page_host[p >> 12] + p);
}
// Where a store of class k_direct_store_plain lands (after memory_direct_plain()
// answered true and memory_store_pages_current() ran, address aligned to
// size); null for any other class, and for a page the table leaves to the bus.
// scratch_ok: memory_direct_scratchpad's arena test, read by the caller.
template <uint32_t Size>
[[gnu::always_inline]] inline uint8_t* memory_direct_plain_target(uint32_t address, bool scratch_ok) {
    if (address >= 0xC0000000u) return nullptr;
    const uint32_t p = address & 0x1FFFFFFFu;
    if (p < PSX_RAM_MAX_BYTES) return memory_direct_ram_target<Size>(p);
    return (p & 0x1FFFFC00u) == 0x1F800000u && scratch_ok ? memory_direct_scratchpad_ptr(p) : nullptr;
}
// The addresses memory_direct_ram_target takes as they stand: aligned to
// Size, under PSX_RAM_MAX_BYTES and outside KSEG2 where none of these bits is
// set (the offset is then the address's low 23 bits).
template <uint32_t Size> constexpr uint32_t k_memory_direct_ram_bits = 0x5F800000u | (Size - 1u);
static_assert(PSX_RAM_MAX_BYTES == 0x800000u);

inline int memory_direct_store_class(uint32_t address, uint32_t size) {
    return memory_direct_plain() ? memory_direct_store_class_when_plain(address, size) : k_direct_store_bus;
}

[[gnu::always_inline]] inline void memory_direct_put(uint8_t* at, uint32_t value, uint32_t size) {
    if (size == 4) memory_store32(at, value);
    else if (size == 2) memory_store16(at, value);
    else *at = uint8_t(value);
}

// The store of class k_direct_store_plain.
[[gnu::always_inline]] inline void memory_direct_store_plain(uint32_t address, uint32_t value, uint32_t size) {
    ++g_guest_store_count;
    const uint32_t p = address & 0x1FFFFFFFu;
    if (p < PSX_RAM_MAX_BYTES) memory_direct_put(g_mem.ram + (p & g_psx_ram_mask & ~(size - 1)), value, size);
    else memory_direct_put(memory_direct_scratchpad_ptr(p & ~(size - 1)), value, size);
}

// memory_direct_store with a plain store's target found in the store-page
// table (one lookup); the table's null pages take the classes.
template <uint32_t Size> [[gnu::always_inline]] inline bool memory_direct_store_paged(uint32_t address, uint32_t value);

// psx_write_word/half/byte (value already cut to size) when it answers true.
inline bool memory_direct_store(uint32_t address, uint32_t value, uint32_t size) {
    const int k = memory_direct_store_class(address, size);
    if (k == k_direct_store_bus) return false;
    if (k == k_direct_store_plain) {
        memory_direct_store_plain(address, value, size);
        return true;
    }
    const uint32_t p = address & 0x1FFFFFFFu & g_psx_ram_mask & ~(size - 1);
    ++g_guest_store_count;
    if (p <= 0xFFFFu) dirty_ram_mark_kernel_write(p);
    if (p - g_text_guard_lo < g_text_guard_hi - g_text_guard_lo) text_guard_note_write(p, value, size);
    const uint32_t pg = p >> 12;
    if ((overlay_watch_bitmap[pg >> 5] >> (pg & 31)) & 1u || memory_direct_word_holds_code(p))
        overlay_watch_note_write(p, size);
    memory_direct_put(g_mem.ram + p, value, size);
    return true;
}

// Of g_guest_store_count, the stores memory_direct_store_paged made
// straight to a target the store-page table names: where no store but those
// was made, no word was written that anything but RAM sees (no decoded code).
inline uint64_t g_guest_plain_store_count;

template <uint32_t Size> [[gnu::always_inline]] inline bool memory_direct_store_paged(uint32_t address, uint32_t value) {
    if (!memory_direct_plain()) return false;
    memory_store_pages_current();
    if ((address & (Size - 1)) == 0)
        if (uint8_t* const at = memory_direct_plain_target<Size>(address, memory_direct_scratchpad_free())) {
            ++g_guest_store_count;
            ++g_guest_plain_store_count;
            memory_direct_put(at, value, Size);
            return true;
        }
    return memory_direct_store(address, value, Size);
}

// A DMA's word stores, while nothing but RAM sees a store (no recorder,
// watch, render pass, pending overlay flush or last-store tracking): true
// after bringing the store-page table up to date.
inline bool memory_direct_dma_plain(void) {
    if ((uint32_t(g_ls_mode) | uint32_t(g_ds_recording) | uint32_t(g_psx_render_pass_active) | g_card_data_watch_armed |
         g_parity_write_watch | g_debug_write_watch | g_debug_watch_beyond_ram | uint32_t(g_psx_track_last_store)) != 0 ||
        g_overlay_flush_pending_cycles)
        return false;
    memory_store_pages_current();
    return true;
}

// Where those stores of words on the page of physical RAM address p (below
// the RAM size) go: the page's host address when the table writes plain
// stores straight through it, else null (the bus takes them).
inline uint8_t* memory_direct_dma_page(uint32_t p) {
    const uintptr_t at = g_store_page_at[1][p >> 12];
    return at & 1u ? nullptr : reinterpret_cast<uint8_t*>(at + (p & ~0xFFFu));
}

// What the bus notes of n such word stores downward from p, beside the
// words themselves: the store count and the PGXP shadows a DMA drops.
inline void memory_direct_dma_note_words_down(uint32_t p, uint32_t n) {
    g_guest_store_count += n;
    if (g_pgxp_active)
        for (uint32_t k = 0; k < n; ++k) pgxp_invalidate_word(p - 4 * k);
}
