// The lazy manifest table: every manifest entry of the cache, indexed by
// entry address, by DLL and by page, so region loading can find a DLL for
// guest code without loading any at start-up; the generations that keep a
// dispatch miss cheap; and the load freeze. Emulation thread only.
#pragma once
#include "runtime/overlay/shard_cache.h"

inline constexpr int kLazyRowCap = 65536;
inline constexpr int kLazyLinkCap = 524288;
inline constexpr int kLazyEntryChains = 65536;
inline constexpr int kLazyPages = 2048;
inline constexpr int kLazyMissEntries = 16384;
inline constexpr int kLazyCheckedCap = 256;

struct LazyManifestRow {
    int32_t cache_entry;  // index entry of the DLL the manifest belongs to
    ShardManifestEntry manifest;
    uint32_t gen_sum;     // page generation sum at the last comparison
    uint8_t match_state;  // 255 not compared yet, 0 RAM matches, 1 differs
    int32_t next_same_hash;
    int32_t next_in_dll;
};

extern "C" {
// Empties the table, its indexes and the exact-entry bitmap.
void overlay_lazy_reset(void);
// Enters one F entry of the index entry's manifest: 1 entered, 0 not (when the
// table or its page links are full the overflow flag is set and the scan stops).
int overlay_lazy_add(int cache_index, const ShardManifestEntry* entry);
// Marks the entry of every registered native candidate in the bitmap.
void overlay_exact_mark_registered(void);

int overlay_loader_lazy_manifest_count(void);
int overlay_loader_lazy_manifest_overflow(void);
// Row i, or null.
const LazyManifestRow* overlay_lazy_row(int i);
// First row of the entry-hash chain of a physical address (-1: none); rows of
// other addresses that share the hash follow in the same chain.
int overlay_lazy_entry_head(uint32_t phys);
// First row of an index entry's DLL chain (-1: none).
int overlay_lazy_bundle_head(int cache_entry);
// Rows linked to a 4 KiB page, in link order; returns how many there are
// (at most `max` are written).
int overlay_lazy_page_rows(uint32_t page, int* rows, int max);
// The same walked link by link: the page's first link (-1: none), and from a
// link its row and the next link.
int overlay_lazy_page_link_head(uint32_t page);
int overlay_lazy_link_next(int link, int* row);
// Row i for region loading, which keeps each row's comparison state.
LazyManifestRow* overlay_lazy_row_edit(int i);
// 1 when the word-aligned physical address below 8 MiB has its bit set.
int overlay_exact_entry_test(uint32_t phys);
void overlay_exact_entry_set(uint32_t phys);
void overlay_exact_entry_clear_all(void);

// 1 when the manifest entry's top three bits equal `segment` and `address`
// (physical) is its entry or lies in one of its ranges.
int lazy_man_contains(const ShardManifestEntry* manifest, uint32_t segment, uint32_t address);

// The generations of the miss cache (neither is ever 0).
uint32_t overlay_lazy_watched_code_gen(void);
uint32_t overlay_lazy_loader_gen(void);
// Raised whenever a DLL load returns nonzero, at every rescan and at every
// clear of the miss cache.
void overlay_lazy_raise_loader_gen(void);
// 1 while the miss cache holds a miss for the address at today's generations.
int overlay_lazy_miss_hit(uint32_t address);
// Records a miss for the address at today's generations.
void overlay_lazy_miss_note(uint32_t address);
// Region bases tried by region loading (up to 256 distinct ones).
int overlay_lazy_checked_count(void);
void overlay_lazy_note_checked(uint32_t region);
uint32_t overlay_lazy_checked_at(int i);

void overlay_loader_note_code_write(void);
void overlay_loader_clear_lazy_miss(void);
int overlay_loader_set_load_freeze(int freeze);
int overlay_loader_load_frozen(void);

// Back to nothing indexed, generations 1, no freeze. Tests may set a
// generation to see it wrap.
void overlay_lazy_power_on_reset(void);
void overlay_lazy_set_generations_for_test(uint32_t watched, uint32_t loader);
}
