// The lazy manifest table and its indexes, the exact-entry bitmap, the miss
// cache with its generations, the checked region list and the load freeze.
// The big tables are taken on first use, so a run without shards stays small.
#include "runtime/overlay/overlay_lazy.h"

#include <cstdlib>
#include <cstring>

#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"

namespace {

// Stores shard manifests as rows and threads each row into lists by entry address, by bundle and
// by the 4 KiB pages its ranges touch, so that a lookup need not scan the table. Lists are joined
// by array index, with -1 as their end. A bitmap answers quickly whether an address is a known
// entry. Separately, the miss cache remembers addresses noted as misses; a note counts while the
// three generation counters it was stamped with are unchanged, so raising one counter drops every
// note without touching the cache.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr uint32_t kRamWindow = 0x800000u;

// One row on one page's list, so a row touching three pages uses three links. Both fields are
// indexes, next into the link array.
struct LazyLink {
    int32_t row;
    int32_t next;
};

struct LazyMiss {
    uint32_t address;
    uint32_t dirty_gen;
    uint32_t watched_gen;
    uint32_t loader_gen;
};

struct LazyTable {
    LazyManifestRow* rows = nullptr;  // kLazyRowCap, on first use
    LazyLink* links = nullptr;        // kLazyLinkCap, on first use
    int row_count = 0;
    int link_count = 0;
    int overflow = 0;
    // These arrays start out zeroed, and 0 would name row 0, so readers test row_count first and
    // the first add fills them with -1.
    int32_t entry_head[kLazyEntryChains];
    int32_t entry_tail[kLazyEntryChains];
    int32_t bundle_head[kCacheIdxCap];
    int32_t page_head[kLazyPages];
    int32_t page_tail[kLazyPages];
};
LazyTable s_lazy;

// One bit per word of the first 8 MiB.
uint8_t s_exact_entry_bitmap[kRamWindow / 4 / 8];

struct LazyGenerations {
    LazyMiss miss[kLazyMissEntries];
    uint32_t watched_code_gen = 1;
    uint32_t loader_gen = 1;
    uint32_t checked[kLazyCheckedCap];
    int checked_count = 0;
    int load_freeze = 0;
};
LazyGenerations s_gen;

// The product needs 64 bits: 0x100000 times 31153 already exceeds 32. Different entries can share
// a chain, so whoever walks it has to compare the address.
uint32_t entry_hash(uint32_t phys) { return uint32_t(uint64_t(phys) * 31153u % kLazyEntryChains); }

// Filling with 0xFF bytes makes each int32_t read -1, the end of a list.
void empty_chains() {
    std::memset(s_lazy.entry_head, 0xFF, sizeof s_lazy.entry_head);
    std::memset(s_lazy.entry_tail, 0xFF, sizeof s_lazy.entry_tail);
    std::memset(s_lazy.bundle_head, 0xFF, sizeof s_lazy.bundle_head);
    std::memset(s_lazy.page_head, 0xFF, sizeof s_lazy.page_head);
    std::memset(s_lazy.page_tail, 0xFF, sizeof s_lazy.page_tail);
}

bool ensure_tables() {
    if (!s_lazy.rows) s_lazy.rows = static_cast<LazyManifestRow*>(std::calloc(kLazyRowCap, sizeof(LazyManifestRow)));
    if (!s_lazy.links) s_lazy.links = static_cast<LazyLink*>(std::calloc(kLazyLinkCap, sizeof(LazyLink)));
    return s_lazy.rows && s_lazy.links;
}

// A range fits the RAM window: nonzero, and no longer than RAM from its start.
bool fits_ram(uint32_t phys, uint32_t length) {
    // Comparing with the room left avoids a sum that could wrap. With size 0x200000 and mask
    // 0x1FFFFF, a start of 0x1FF000 leaves room for 0x1000 bytes.
    return length != 0 && length <= g_psx_ram_size - (phys & g_psx_ram_mask);
}

uint32_t clamp_page(uint32_t page) { return page > uint32_t(kLazyPages - 1) ? uint32_t(kLazyPages - 1) : page; }

// A row's links are appended one after another, so a page it already touches
// has that row's link at its tail.
bool row_linked_to(int row, uint32_t page) {
    const int tail = s_lazy.page_tail[page];
    return tail >= 0 && s_lazy.links[tail].row == row;
}

// Links the row to every page its ranges touch; false when the links ran out.
bool link_pages(int row, const ShardManifestEntry& m) {
    for (int r = 0; r < m.range_count; ++r) {
        const uint32_t start = m.range_start[r] & kPhysMask, length = m.range_length[r];
        // Ranges starting beyond the 8 MiB window get no page link; one that merely runs past it
        // is cut at the last page below.
        if (start > kRamWindow - 1) continue;
        if (fits_ram(start, length)) overlay_watch_set_range(start, length);
        const uint32_t first = clamp_page(start / 4096u);
        // A zero length counts as one byte. Start 0x10FF0 with length 0x20 ends at 0x1100F and so
        // touches pages 16 and 17; the 64-bit sum keeps a long range from wrapping.
        const uint32_t last = clamp_page(uint32_t((uint64_t(start) + (length ? length : 1) - 1) / 4096u));
        for (uint32_t page = first; page <= last; ++page) {
            if (row_linked_to(row, page)) continue;
            if (s_lazy.link_count >= kLazyLinkCap) return false;
            const int l = s_lazy.link_count++;
            s_lazy.links[l] = {row, -1};
            // Appending keeps a page's rows in the order they were added, which row_linked_to
            // relies on to spot a second link for the same row.
            if (s_lazy.page_tail[page] >= 0) s_lazy.links[s_lazy.page_tail[page]].next = l;
            else s_lazy.page_head[page] = l;
            s_lazy.page_tail[page] = l;
        }
    }
    return true;
}

void clear_miss_cache() { std::memset(s_gen.miss, 0, sizeof s_gen.miss); }

// Neither counter may read 0: the miss cache's empty entries hold 0.
uint32_t next_generation(uint32_t g) {
    if (g + 1 != 0) return g + 1;
    // After a wrap the counter repeats old values, so a note stamped long ago with 1 would look
    // current again unless the cache is emptied.
    clear_miss_cache();
    return 1;
}

}  // namespace

// Forgets the rows but keeps the allocated tables for reuse. The miss cache and the generations
// are left as they are.
extern "C" void overlay_lazy_reset(void) {
    s_lazy.row_count = 0;
    s_lazy.link_count = 0;
    s_lazy.overflow = 0;
    empty_chains();
    overlay_exact_entry_clear_all();
}

// Returns 1 once the row is stored, even if the links ran out on the way; that row may then be
// absent from some page lists, and the overflow flag tells. Overflow refuses further rows until a
// reset.
extern "C" int overlay_lazy_add(int cache_index, const ShardManifestEntry* e) {
    if (!e || !e->valid || e->range_count < 1 || s_lazy.overflow) return 0;
    const uint32_t phys = e->entry & kPhysMask;
    // Set ahead of the capacity check, so the entry that finds the table full is still known to
    // the bitmap.
    overlay_exact_entry_set(phys);
    if (s_lazy.row_count >= kLazyRowCap || !ensure_tables()) {
        s_lazy.overflow = 1;
        return 0;
    }
    if (s_lazy.row_count == 0 && s_lazy.link_count == 0) empty_chains();
    const int row = s_lazy.row_count++;
    LazyManifestRow& r = s_lazy.rows[row];
    r.cache_entry = cache_index;
    r.manifest = *e;
    r.gen_sum = 0;
    r.match_state = 255;
    r.next_in_dll = -1;
    // A row whose index lies outside the bundle lists is still kept and can be reached by entry
    // and by page.
    if (cache_index >= 0 && cache_index < kCacheIdxCap) {
        r.next_in_dll = s_lazy.bundle_head[cache_index];
        s_lazy.bundle_head[cache_index] = row;
    }
    // New rows go to the front, so a walk along the chain meets the latest manifest first.
    const uint32_t h = entry_hash(phys);
    r.next_same_hash = s_lazy.entry_head[h];
    s_lazy.entry_head[h] = row;
    if (s_lazy.entry_tail[h] < 0) s_lazy.entry_tail[h] = row;
    if (!link_pages(row, r.manifest)) s_lazy.overflow = 1;
    return 1;
}

extern "C" int overlay_loader_lazy_manifest_count(void) { return s_lazy.row_count; }
extern "C" int overlay_loader_lazy_manifest_overflow(void) { return s_lazy.overflow; }

extern "C" const LazyManifestRow* overlay_lazy_row(int i) {
    return i >= 0 && i < s_lazy.row_count ? &s_lazy.rows[i] : nullptr;
}

extern "C" int overlay_lazy_entry_head(uint32_t phys) {
    return s_lazy.row_count ? s_lazy.entry_head[entry_hash(phys & kPhysMask)] : -1;
}

extern "C" int overlay_lazy_bundle_head(int cache_entry) {
    if (!s_lazy.row_count || cache_entry < 0 || cache_entry >= kCacheIdxCap) return -1;
    return s_lazy.bundle_head[cache_entry];
}

// Returns the full number of rows on the page even when it exceeds max or rows is null, so a
// caller can see that its array was too small.
extern "C" int overlay_lazy_page_rows(uint32_t page, int* rows, int max) {
    if (!s_lazy.row_count || page >= uint32_t(kLazyPages)) return 0;
    int n = 0;
    for (int l = s_lazy.page_head[page]; l >= 0; l = s_lazy.links[l].next, ++n)
        if (rows && n < max) rows[n] = s_lazy.links[l].row;
    return n;
}

extern "C" int overlay_lazy_page_link_head(uint32_t page) {
    return s_lazy.row_count && page < uint32_t(kLazyPages) ? s_lazy.page_head[page] : -1;
}

// The result -1 stands for the end of the list as well as for a bad link; row is left untouched
// for a bad link.
extern "C" int overlay_lazy_link_next(int link, int* row) {
    if (link < 0 || link >= s_lazy.link_count) return -1;
    if (row) *row = s_lazy.links[link].row;
    return s_lazy.links[link].next;
}

extern "C" LazyManifestRow* overlay_lazy_row_edit(int i) {
    return i >= 0 && i < s_lazy.row_count ? &s_lazy.rows[i] : nullptr;
}

extern "C" int overlay_exact_entry_test(uint32_t phys) {
    if ((phys & 3u) != 0 || phys >= kRamWindow) return 0;
    const uint32_t word = phys >> 2;
    // Address 0x10014 is word 0x4005, which is bit 5 of byte 0x800.
    return (s_exact_entry_bitmap[word >> 3] >> (word & 7)) & 1;
}

extern "C" void overlay_exact_entry_set(uint32_t phys) {
    if ((phys & 3u) != 0 || phys >= kRamWindow) return;
    const uint32_t word = phys >> 2;
    s_exact_entry_bitmap[word >> 3] = uint8_t(s_exact_entry_bitmap[word >> 3] | (1u << (word & 7)));
}

extern "C" void overlay_exact_entry_clear_all(void) { std::memset(s_exact_entry_bitmap, 0, sizeof s_exact_entry_bitmap); }

// The segment is the entry's top three bits and the address must already be physical. Entry
// 0x80010000 with a range of 0x40 bytes there holds 0x10020 for segment 0x80000000, but not for
// segment 0. The entry itself matches even if no range covers it.
extern "C" int lazy_man_contains(const ShardManifestEntry* m, uint32_t segment, uint32_t address) {
    if (!m || (m->entry & ~kPhysMask) != segment) return 0;
    if ((m->entry & kPhysMask) == address) return 1;
    for (int r = 0; r < m->range_count && r < kManifestMaxRanges; ++r) {
        const uint32_t start = m->range_start[r] & kPhysMask;
        if (start <= address && uint64_t(address) < uint64_t(start) + m->range_length[r]) return 1;
    }
    return 0;
}

extern "C" uint32_t overlay_lazy_watched_code_gen(void) { return s_gen.watched_code_gen; }
extern "C" uint32_t overlay_lazy_loader_gen(void) { return s_gen.loader_gen; }
extern "C" void overlay_lazy_raise_loader_gen(void) { s_gen.loader_gen = next_generation(s_gen.loader_gen); }

extern "C" int overlay_lazy_miss_hit(uint32_t address) {
    // The slot comes from the low 16 address bits, so 0x80010040 and 0x80020040 share slot 16 and
    // replace each other. Comparing the full address keeps one from answering for the other.
    const LazyMiss& m = s_gen.miss[(address & 0xFFFCu) / 4u];
    return m.address == address && m.dirty_gen == g_dirty_ram_code_gen &&
           m.watched_gen == s_gen.watched_code_gen && m.loader_gen == s_gen.loader_gen;
}

extern "C" void overlay_lazy_miss_note(uint32_t address) {
    s_gen.miss[(address & 0xFFFCu) / 4u] = {address, g_dirty_ram_code_gen, s_gen.watched_code_gen, s_gen.loader_gen};
}

extern "C" int overlay_lazy_checked_count(void) { return s_gen.checked_count; }

extern "C" uint32_t overlay_lazy_checked_at(int i) {
    return i >= 0 && i < s_gen.checked_count ? s_gen.checked[i] : 0;
}

// Each region is listed once. A full list drops new regions silently, so absence from it does not
// prove that a region was not checked.
extern "C" void overlay_lazy_note_checked(uint32_t region) {
    for (int i = 0; i < s_gen.checked_count; ++i)
        if (s_gen.checked[i] == region) return;
    if (s_gen.checked_count < kLazyCheckedCap) s_gen.checked[s_gen.checked_count++] = region;
}

extern "C" void overlay_loader_note_code_write(void) {
    s_gen.watched_code_gen = next_generation(s_gen.watched_code_gen);
}

// Raising the loader generation makes the noted misses stale at once; the checked regions have no
// stamp and must be emptied by count.
extern "C" void overlay_loader_clear_lazy_miss(void) {
    overlay_lazy_raise_loader_gen();
    s_gen.checked_count = 0;
}

// Just records the flag for its readers; adding rows here does not test it.
extern "C" int overlay_loader_set_load_freeze(int freeze) {
    s_gen.load_freeze = freeze ? 1 : 0;
    return s_gen.load_freeze;
}

extern "C" int overlay_loader_load_frozen(void) { return s_gen.load_freeze; }

extern "C" void overlay_lazy_power_on_reset(void) {
    overlay_lazy_reset();
    s_gen = LazyGenerations{};
    // The generations are back at 1, so a miss noted under an earlier 1 must not survive.
    clear_miss_cache();
}

// Zero leaves a counter alone, which also keeps the reserved value 0 out of both.
extern "C" void overlay_lazy_set_generations_for_test(uint32_t watched, uint32_t loader) {
    if (watched) s_gen.watched_code_gen = watched;
    if (loader) s_gen.loader_gen = loader;
}
