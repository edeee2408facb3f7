// Region loading: for a guest address with no native candidate, the shard of
// the lazy table whose code matches guest RAM now, chosen by tier, whole-DLL
// match, file time and path; the comparison of a manifest entry with RAM;
// and the rescan. Emulation thread only; C style, since dispatch calls it on
// the guest path.
#include <cstring>

#include "runtime/core/memory/coherence.h"
#include "runtime/host/host_profile.h"
#include "runtime/overlay/native_policy.h"
#include "runtime/overlay/shard_loader.h"
#include "runtime/state/netplay.h"

namespace {

// Drops the top three address bits: 0x80012340 becomes 0x00012340.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr uint32_t kRamWindow = 0x800000u;
// A region floor below this value refuses no address in region_load.
constexpr uint32_t kFloorLimit = 0x90000u;
constexpr uint32_t kLowRegionTop = 0x10000u;

// Set once a DLL has been chosen for loading, whether or not the load works, and kept until
// overlay_region_reset.
int s_last_file_found = 0;

ShardCacheEntry* entry_of(const LazyManifestRow* row) {
    if (!row || row->cache_entry < 0 || row->cache_entry >= g_cache_idx_count) return nullptr;
    return &g_cache_idx[row->cache_entry];
}

// A cheap stamp for the RAM under an entry: while the sum is unchanged, lazy_man_matches reuses
// its last verdict. Ranges outside RAM add nothing.
uint32_t ram_gen_sum(const ShardManifestEntry& m) {
    uint32_t sum = 0;
    for (int r = 0; r < m.range_count && r < kManifestMaxRanges; ++r)
        if (overlay_range_in_ram(m.range_start[r], m.range_length[r]))
            sum += overlay_watch_pagegen_sum(m.range_start[r] & kPhysMask, m.range_length[r]);
    return sum;
}

// One word holds 32 pages: page 70 is bit 6 of word 2.
bool page_dirty(uint32_t page) { return (dirty_ram_get_bitmap_word(page >> 5) >> (page & 31)) & 1u; }

// Whether DLL a beats DLL b: higher tier, then the later file, then the
// greater path.
bool dll_beats(const ShardCacheEntry& a, const ShardCacheEntry& b) {
    if (a.tier != b.tier) return a.tier > b.tier;
    if (a.write_time != b.write_time) return a.write_time > b.write_time;
    return std::strcmp(a.path, b.path) > 0;
}

// A tie, or a second row of the same DLL, keeps the earlier choice.
void consider(int* best, int row) {
    if (*best < 0) {
        *best = row;
        return;
    }
    const ShardCacheEntry* a = entry_of(overlay_lazy_row(row));
    const ShardCacheEntry* b = entry_of(overlay_lazy_row(*best));
    if (a && b && a != b && dll_beats(*a, *b)) *best = row;
}

// Every row of the DLL matches RAM, and every function of its manifest is indexed.
bool dll_complete(int cache_entry) {
    const ShardCacheEntry& e = g_cache_idx[cache_entry];
    // A function missing from the table cannot be compared, so a partly indexed DLL does not count
    // as complete.
    if (e.functions <= 0 || e.functions != e.indexed) return false;
    for (int r = overlay_lazy_bundle_head(cache_entry); r >= 0; r = overlay_lazy_row(r)->next_in_dll)
        if (!lazy_man_matches(r)) return false;
    return true;
}

}  // namespace

// Walks back from the address's page over an unbroken run of dirty pages, stopping at a lower
// bound; the address's own page is not tested. With the floor at 0x98000, address 0x9A123 and
// pages 0x99 and 0x98 dirty, the result is 0x98000, even if page 0x97 is dirty too. If page 0x99
// is not dirty it is 0x9A000.
extern "C" uint32_t overlay_region_base(uint32_t address) {
    const uint32_t floor = g_overlay_region_floor;
    uint32_t page = address / 4096u;
    const uint32_t lower = address < kLowRegionTop ? 0 : (page < floor / 4096u ? 16u : floor / 4096u);
    uint32_t region = address & ~0xFFFu;
    while (page > lower && page_dirty(page - 1)) {
        --page;
        region -= 4096u;
    }
    return region;
}

namespace {

// One attempt's choice: the index entry to load, or -1.
int choose_dll(uint32_t segment, uint32_t address, uint32_t region) {
    // Two contests run side by side: exact takes the best single matching row, complete the best
    // DLL whose rows all match. An entry at the address may belong to another region and still
    // compete for complete, but not for exact.
    int exact = -1, complete = -1;
    for (int r = overlay_lazy_entry_head(address); r >= 0; r = overlay_lazy_row(r)->next_same_hash) {
        const LazyManifestRow* row = overlay_lazy_row(r);
        if ((row->manifest.entry & kPhysMask) != address || !lazy_is_loadable(r, region, segment, address, 0)) continue;
        if (g_cache_idx[row->cache_entry].region == region) consider(&exact, r);
        if (dll_complete(row->cache_entry)) consider(&complete, r);
    }
    // Only when no entry at the address won for this region are rows that merely cover it tried.
    // The page index has 2048 pages of 4 KiB, which is the 8 MiB limit.
    if (exact < 0 && address < kRamWindow) {
        int r = -1;
        for (int l = overlay_lazy_page_link_head(address / 4096u); l >= 0;) {
            // Moves on before any test, so each continue below still makes progress.
            l = overlay_lazy_link_next(l, &r);
            const LazyManifestRow* row = overlay_lazy_row(r);
            // Rows that start at the address were already judged in the first loop.
            if (!row || (row->manifest.entry & kPhysMask) == address) continue;
            if (!lazy_is_loadable(r, region, segment, address, 1)) continue;
            consider(&exact, r);
            if (dll_complete(row->cache_entry)) consider(&complete, r);
        }
    }
    const int ex = exact >= 0 ? overlay_lazy_row(exact)->cache_entry : -1;
    const int co = complete >= 0 ? overlay_lazy_row(complete)->cache_entry : -1;
    if (co < 0) return ex;
    // A whole-DLL match wins unless the single row's DLL has a strictly higher tier: 2 against 1
    // picks the single row, 1 against 1 the whole DLL.
    if (ex >= 0 && g_cache_idx[ex].tier > g_cache_idx[co].tier) return ex;
    return co;
}

int region_load(uint32_t segment, uint32_t address) {
    const uint32_t floor = g_overlay_region_floor;
    if (overlay_loader_load_frozen() || psx_netplay_is_resimulating()) return 0;
    if (floor >= kFloorLimit && address < floor) return 0;
    const uint32_t region = overlay_region_base(address);
    overlay_lazy_note_checked(region);
    // Each failed load marks its DLL, which lazy_is_loadable then skips, so the next attempt picks
    // another. The index size therefore bounds the attempts.
    const int attempts = g_cache_idx_count > 1 ? g_cache_idx_count : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const int ce = choose_dll(segment, address, region);
        if (ce < 0) return 0;
        ShardCacheEntry& e = g_cache_idx[ce];
        // Every later attempt would arrive at this same choice.
        if (e.load_failed || e.suppressed || e.functions <= 0 || overlay_loader_path_loaded(e.path)) return 0;
        // Claim and release must stay paired around the load, on success and failure alike.
        overlay_image_warm_claim(ce);
        s_last_file_found = 1;
        char path[kCachePathMax];
        // Copies the full array size whatever the string's length, so e.path must be at least
        // kCachePathMax bytes.
        std::memcpy(path, e.path, sizeof path);
        const int n = load_one_dll(path, nullptr);
        overlay_image_warm_release(ce);
        if (n > 0) return 1;
        e.load_failed = 1;
    }
    return 0;
}

}  // namespace

// Returns 1 for a match although the stored state is 0 for one. The checksum is computed only for
// a row not compared yet or whose generation sum has moved; otherwise the stored verdict is
// returned.
extern "C" int lazy_man_matches(int row_index) {
    LazyManifestRow* row = overlay_lazy_row_edit(row_index);
    if (!row) return 0;
    const ShardManifestEntry& m = row->manifest;
    if (!man_structurally_valid(&m)) {
        row->match_state = 1;
        return 0;
    }
    const uint32_t sum = ram_gen_sum(m);
    if (row->match_state == 1 && sum == row->gen_sum) return 0;
    if (row->match_state == 0 && sum == row->gen_sum) return 1;
    int fits = 0;
    const uint32_t crc = overlay_ranges_crc(m.range_start, m.range_length, m.range_count, &fits);
    // Stored before the verdict, so a mismatch is remembered too and is not checksummed again
    // until the pages change.
    row->gen_sum = sum;
    overlay_loader_set_last_crc(fits ? crc : 0);
    if (!fits || crc != m.crc) {
        row->match_state = 1;
        return 0;
    }
    // An equal checksum is not enough: the delay-slot check on the ranges must pass as well, and
    // its failure is stored as a mismatch.
    const int ok = ranges_delay_slots_hashed(m.range_start, m.range_length, m.range_count);
    row->match_state = ok ? 0 : 1;
    return ok;
}

// Tests run from cheap to costly, with the comparison against RAM last. The entry's loaded flag is
// refreshed on the way, so the call is not purely a query.
extern "C" int lazy_is_loadable(int row_index, uint32_t region, uint32_t segment, uint32_t address,
                                int region_required) {
    const LazyManifestRow* row = overlay_lazy_row(row_index);
    ShardCacheEntry* e = entry_of(row);
    if (!e) return 0;
    if (region_required && e->region != region) return 0;
    if (e->load_failed || e->suppressed) return 0;
    const int loaded_count = overlay_loader_loaded_path_count();
    // The flag holds for one count of loaded paths: stamped at 3, it is looked up again when the
    // count is 4.
    if (e->loaded_stamp != loaded_count) {
        e->loaded = overlay_loader_path_loaded(e->path);
        e->loaded_stamp = loaded_count;
    }
    if (e->loaded) return 0;
    if (!lazy_man_contains(&row->manifest, segment, address)) return 0;
    return lazy_man_matches(row_index);
}

extern "C" int try_load_region(uint32_t segment, uint32_t address) {
    const uint64_t span = host_span_begin();
    const int loaded = region_load(segment, address);
    host_span_end(HOST_SPAN_LAZY_LOAD, span, address);
    return loaded;
}

// Checks RAM directly instead of through lazy_man_matches, which leaves the rows' stored states
// and the loader's last checksum alone. DLLs already loaded or suppressed are not excluded.
extern "C" int overlay_loader_has_cached_crc(uint32_t region, uint32_t image_crc) {
    for (int i = 0; i < g_cache_idx_count; ++i) {
        const ShardCacheEntry& e = g_cache_idx[i];
        if (e.region != region || e.image_crc != image_crc || !e.manifest_ok || e.load_failed) continue;
        if (e.functions <= 0 || e.functions != e.indexed) continue;
        // One failing row ends the walk; the search then goes on with the next DLL.
        bool all = true;
        for (int r = overlay_lazy_bundle_head(i); all && r >= 0; r = overlay_lazy_row(r)->next_in_dll) {
            const ShardManifestEntry& m = overlay_lazy_row(r)->manifest;
            int fits = 0;
            const uint32_t crc = overlay_ranges_crc(m.range_start, m.range_length, m.range_count, &fits);
            all = fits && crc == m.crc && ranges_delay_slots_hashed(m.range_start, m.range_length, m.range_count);
        }
        if (all) return 1;
    }
    return 0;
}

// The misses are cleared after the scan, since one noted against the old index could hide a DLL
// the scan has just added. When loading is frozen or netplay is resimulating, nothing is scanned
// or cleared.
extern "C" void overlay_loader_rescan(void) {
    if (!overlay_loader_active() || overlay_loader_load_frozen() || psx_netplay_is_resimulating()) return;
    const uint64_t span = host_span_begin();
    scan_cache_dir();
    load_bios_resident_shards();
    overlay_loader_clear_lazy_miss();  // the checked list and the loader generation
    host_span_end(HOST_SPAN_LOADER_RESCAN, span, uint32_t(g_cache_idx_count));
}

extern "C" int overlay_loader_last_file_found(void) { return s_last_file_found; }

// Resets only this flag; the cache index and the lazy table are untouched.
void overlay_region_reset(void) { s_last_file_found = 0; }
