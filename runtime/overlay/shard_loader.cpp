// Start-up of the shard loader, loading one shard library with all its
// checks, the candidate table with its entry, exact-entry and range indexes,
// de-duplication of identical shard pairs and the eager load of BIOS-resident
// shards. Runs on the emulation thread; C style, since region loading reaches
// it from guest dispatch.
#include "runtime/overlay/shard_loader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/dispatch/data_shards.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/host/env.h"
#include "runtime/host/host_library.h"
#include "runtime/host/host_profile.h"
#include "runtime/include/psx_overlay_abi.h"
#include "runtime/overlay/native_dispatch.h"
#include "runtime/overlay/native_policy.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/shard_callbacks.h"

namespace {

// Strips the top three address bits, so 0x80012340 becomes 0x00012340. The entry index and the
// range index work on these physical addresses; the stripped bits survive in a candidate's segment
// field.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr uint32_t kRamWindow = 0x800000u;

// One slot of the open-addressed entry index. head is a candidate number that starts a chain
// running through NativeCandidate::next, so several candidates of one entry share a single slot.
struct EntrySlot {
    uint32_t key;  // physical entry; 0 marks an empty slot
    int32_t head;
};

// A node of a page's candidate list, drawn from one pool and joined by index. Nodes are not freed
// one by one; the pool only empties as a whole.
struct RangeLink {
    int32_t cand;
    int32_t next;
};

// A fully registered library with its manifest, kept to recognise an identical pair later. entries
// is a heap copy owned by this table and freed by the test reset.
struct LoadedPair {
    uint64_t pair_id;
    ShardManifestEntry* entries;
    int32_t count;
    int32_t tier;
    int32_t provenance;
};

// All tables refer to each other by index, so candidates, links and library numbers must keep
// their positions once handed out.
struct LoaderState {
    NativeCandidate cand[kCandCap];
    int cand_n;
    EntrySlot idx[kEntryIndexSlots];
    RangeLink links[kRangeLinkCap];
    int link_n;
    int32_t page_head[kRangePages];
    int32_t page_tail[kRangePages];
    int range_overflow;
    char loaded_paths[kLoadedPathCap][kCachePathMax];
    int nloaded;
    int ndlls;
    PsxOverlayFlushFn dll_flush[kDllCap];
    void* dll_module[kDllCap];  // kept only so a test reset can unload them
    LoadedPair pairs[kPairCap];
    int npairs;
    uint64_t cand_overflow;
    uint64_t pair_aliases;
    uint32_t no_manifest;
    int valid_count;
    uint64_t load_last_us, load_total_us, load_max_us;
    int native_hot;
    char cache_root[kCacheRootMax + 1];
    char game_id[kGameIdMax + 1];
    uint32_t config_hash;
};
LoaderState s_ld;
// Set with release order as almost the last step of start-up and read with acquire order, so a
// reader that sees 1 also sees the tables start-up filled.
std::atomic<int> s_active{0};
// Kept apart from the big record so that it stays all zero (no image space).
uint32_t s_range_generation = 1;
// Set once the full candidate table has made every warm entry give way, so that sweep runs once
// and not on each further refused load.
int s_capacity_warm_dropped = 0;
// False while the page lists still hold their static zeros. Zero is a valid link number, so
// reading them before empty_range_index would follow link 0 instead of finding an empty list.
bool s_ready = false;

void empty_range_index() {
    s_ready = true;
    s_ld.link_n = 0;
    s_ld.range_overflow = 0;
    // Filling with 0xFF bytes makes every int32_t -1, the end-of-list mark.
    std::memset(s_ld.page_head, 0xFF, sizeof s_ld.page_head);
    std::memset(s_ld.page_tail, 0xFF, sizeof s_ld.page_tail);
}

// Lets cand_register work before overlay_loader_init has run.
void ensure_ready() {
    if (!s_ready) empty_range_index();
}

// The product is taken in 64 bits so it can't wrap before the modulo. With 65,536 slots only the
// low 16 bits of the key count: 0x10004 and 0x20004 both start at slot 59076 and are told apart by
// probing.
uint32_t entry_slot(uint32_t key) { return uint32_t(uint64_t(key) * 31153u % kEntryIndexSlots); }

// The slot holding key, or with insert the first free one on its probe path;
// -1 when neither exists. Slots are probed two at a time.
int entry_index_probe(uint32_t key, bool insert) {
    // Key 0 would look like an empty slot, so physical address 0 can't be indexed.
    if (key == 0) return -1;
    const uint32_t base = entry_slot(key);
    // The slot count is even, so steps of two visit each slot once, wrapping at the end. At most
    // 32,768 candidates share 65,536 slots, so an insert of a nonzero key finds room.
    for (uint32_t n = 0; n < uint32_t(kEntryIndexSlots); n += 2) {
        for (uint32_t j = 0; j < 2; ++j) {
            EntrySlot& s = s_ld.idx[(base + n + j) % kEntryIndexSlots];
            if (s.key == key) return int((base + n + j) % kEntryIndexSlots);
            if (s.key == 0) {
                // An empty slot proves the key is absent, because keys are not removed singly.
                // Deleting one by zeroing its slot would cut off the keys that had probed past it.
                if (!insert) return -1;
                s.key = key;
                // The new chain starts empty; the caller links its candidate in.
                s.head = -1;
                return int((base + n + j) % kEntryIndexSlots);
            }
        }
    }
    return -1;
}

// Addresses past the 2048 pages (8 MiB) all fold into the last page, so they stay listed without
// indexing outside the arrays.
uint32_t clamp_page(uint32_t page) { return page > uint32_t(kRangePages - 1) ? uint32_t(kRangePages - 1) : page; }

// Puts candidate c on the list of each page its ranges touch. A range at 0x10F00 of length 0x200
// ends at 0x110FF and so links pages 16 and 17. A second range of the same candidate on page 17
// finds c at the tail and adds nothing.
void link_ranges(int c) {
    const NativeCandidate& k = s_ld.cand[c];
    for (int r = 0; r < k.range_count; ++r) {
        const uint32_t start = k.range_start[r], length = k.range_length[r];
        const uint32_t first = clamp_page(start / 4096u);
        // A zero length counts as one byte, which keeps last from falling before first, and the
        // 64-bit sum can't wrap for a range near the top of the address space.
        const uint32_t last = clamp_page(uint32_t((uint64_t(start) + (length ? length : 1) - 1) / 4096u));
        for (uint32_t page = first; page <= last; ++page) {
            const int tail = s_ld.page_tail[page];
            if (tail >= 0 && s_ld.links[tail].cand == c) continue;  // a candidate's links are appended together
            if (s_ld.link_n >= kRangeLinkCap) {
                // Links already made stay, so the index is incomplete from here on. cand_register
                // stops linking once the flag is set, and readers can ask for it through
                // overlay_loader_range_index_overflow.
                s_ld.range_overflow = 1;
                return;
            }
            const int l = s_ld.link_n++;
            s_ld.links[l] = {c, -1};
            // Appending at the tail keeps each page's list in registration order, which the
            // duplicate test above also relies on.
            if (tail >= 0) s_ld.links[tail].next = l;
            else s_ld.page_head[page] = l;
            s_ld.page_tail[page] = l;
        }
    }
}

// Compares in manifest order, so the same entries in another order don't match. The entry address
// is compared with its segment bits, the range starts without them.
bool pair_entries_equal(const ShardManifestEntry* a, const ShardManifestEntry* b, int count) {
    for (int i = 0; i < count; ++i) {
        if (a[i].entry != b[i].entry || a[i].crc != b[i].crc || a[i].valid != b[i].valid ||
            a[i].range_count != b[i].range_count)
            return false;
        // The second bound keeps the loop inside the arrays even when range_count is larger than
        // they are, since this can run before cand_register has checked the entry.
        for (int r = 0; r < a[i].range_count && r < kManifestMaxRanges; ++r)
            if ((a[i].range_start[r] & kPhysMask) != (b[i].range_start[r] & kPhysMask) ||
                a[i].range_length[r] != b[i].range_length[r])
                return false;
    }
    return true;
}

// A load that finds the candidate table full: the image-warm thread's claims
// give way so the load can go ahead.
void drop_warm_for(int entry) {
    // A queued job is claimed, so it leaves the queue; otherwise a slot that is already loaded has
    // its module released.
    if (!overlay_image_warm_claim(entry)) overlay_image_warm_release(entry);
}

// With some slots left, or after the sweep has been done once, only the entry being refused gives
// way. The first call with a completely full table drops the warm work of every cache entry.
void drop_warm_references(int entry) {
    if (s_ld.cand_n < kCandCap || overlay_loader_capacity_warm_dropped()) {
        drop_warm_for(entry);
        return;
    }
    for (int i = 0; i < g_cache_idx_count; ++i) drop_warm_for(i);
    s_capacity_warm_dropped = 1;
}

// State carried through the export enumeration: what register_export needs to match a name to its
// manifest entry, and the running count of candidates made.
struct ExportWalk {
    void* module;
    const ShardManifestEntry* m;
    int count;
    uint32_t dll;
    int tier;
    int registered;
    int hint;  // names mostly come in manifest order
};

int find_manifest_entry(ExportWalk& w, uint32_t full) {
    // hint can equal count after the last entry matched, hence the bound. Any name out of order
    // falls back to a scan from the start.
    if (w.hint < w.count && w.m[w.hint].entry == full) return w.hint;
    for (int k = 0; k < w.count; ++k)
        if (w.m[k].entry == full) return k;
    return -1;
}

// Turns one exported name into a candidate. It returns 1 on every path, where stop_at_first
// returns 0, so one unsuitable export doesn't end the walk.
int register_export(void* user, const char* name) {
    ExportWalk& w = *static_cast<ExportWalk*>(user);
    uint32_t value = 0;
    // Five letters plus eight hex digits make 13 characters: func_80012340 gives 0x80012340. Other
    // exports, such as overlay_init, are passed over without being counted.
    if (std::strncmp(name, "func_", 5) != 0 || std::strlen(name) != 13 || !parse_hex8(name + 5, &value) || !value)
        return 1;
    const int k = find_manifest_entry(w, value);
    // The function is exported but the manifest gives no range to check its code against, so it
    // can't become a candidate.
    if (k < 0 || w.m[k].range_count < 1) {
        ++s_ld.no_manifest;
        return 1;
    }
    w.hint = k + 1;
    const auto fn = reinterpret_cast<PsxNativeFn>(host_library_symbol(w.module, name));
    // The address is passed without its segment bits; cand_register takes those from the manifest
    // entry.
    if (fn) w.registered += cand_register(value & kPhysMask, fn, &w.m[k], w.dll, w.tier);
    return 1;
}

// Used only to learn whether the file's export names can be read at all; a negative result from
// the enumeration means they can't.
int stop_at_first(void*, const char*) { return 0; }

void record_loaded_path(const char* path) {
    if (s_ld.nloaded >= kLoadedPathCap) return;
    std::snprintf(s_ld.loaded_paths[s_ld.nloaded], kCachePathMax, "%s", path);
    ++s_ld.nloaded;
}

// The rest of a load once the manifest is read and the candidates fit: the
// module's checks, its exports and the registration of its candidates.
int load_checked(const char* path, void* module, const char* image_path, const ShardManifestEntry* m, int count,
                 int has_pair, uint64_t pair_id, bool pair_loaded, int provenance, int tier) {
    // A caller may hand in a module that is already open; otherwise it is opened here. Either way
    // this function now owns it and closes it on each path that doesn't keep it.
    if (!module) {
        char err[256];
        errno = 0;
        module = host_library_open(path, err, sizeof err);
        if (!module) {
            overlay_loader_msg("LoadLibrary(%s) failed: %lu", path, (unsigned long)errno);
            return 0;
        }
    }
    // The first failed check sets this and the later ones are skipped, so every refusal leaves
    // through the single close below.
    const char* refusal = nullptr;
    char missing[16] = {};
    const auto abi = reinterpret_cast<PsxOverlayAbiFn>(host_library_symbol(module, "overlay_abi"));
    const uint32_t abi_value = abi ? abi() : 0;
    // Library and manifest must agree both on having a pair id and on its value. The function is
    // called only after the ABI tag has matched.
    const auto pair_fn = reinterpret_cast<uint64_t (*)(void)>(host_library_symbol(module, "overlay_pair_id"));
    const auto init = reinterpret_cast<void (*)(const PsxOverlayCallbacks*)>(host_library_symbol(module, "overlay_init"));
    if (!abi || abi_value != kOverlayAbiTag) {
        overlay_loader_msg("ABI/flavor mismatch in %s: dll=0x%X runtime=0x%X \xE2\x80\x94 rejecting without pathname "
                           "deletion",
                           path, abi_value, kOverlayAbiTag);
        refusal = "abi";
    } else if ((pair_fn != nullptr) != (has_pair != 0) || (pair_fn && pair_fn() != pair_id)) {
        overlay_loader_msg("DLL/manifest pair mismatch in %s -- rejecting without deleting (publication may be in "
                           "progress)",
                           path);
        refusal = "pair";
    } else if (!init) {
        overlay_loader_msg("no overlay_init in %s", path);
        refusal = "init";
    }
    // Each manifest entry must be exported under its full address, so 0x80012340 needs
    // func_80012340. One missing name refuses the whole library, not just that function.
    for (int k = 0; !refusal && k < count; ++k) {
        std::snprintf(missing, sizeof missing, "func_%08X", m[k].entry);
        if (!host_library_symbol(module, missing)) {
            overlay_loader_msg("manifest/export mismatch in %s: missing %s -- rejecting whole DLL", path, missing);
            refusal = "export";
        }
    }
    const auto flush = refusal ? nullptr
                               : reinterpret_cast<PsxOverlayFlushFn>(host_library_symbol(module, "overlay_flush_cycles"));
    if (!refusal && !flush) {
        overlay_loader_msg("no ABI-v11 cycle flush export in %s", path);
        refusal = "flush";
    }
    // Tested only after the library has passed the checks above. The candidates of the earlier
    // copy serve for this one, so the module is closed, and -1 tells the caller to record the path
    // without counting a library.
    if (!refusal && has_pair && pair_loaded) {
        ++s_ld.pair_aliases;
        overlay_loader_msg("validated duplicate overlay pair in %s -- reusing canonical candidate bundle", path);
        host_library_close(module);
        return -1;
    }
    // The number of libraries kept is also the next index into dll_flush and dll_module, so a full
    // table leaves no number to give.
    if (!refusal && s_ld.ndlls >= kDllCap) {
        overlay_loader_msg("overlay DLL owner table full for %s", path);
        refusal = "owner";
    }
    // All or nothing: with 32,760 candidates registered, 8 slots remain and a manifest of 10 is
    // refused whole. This repeats the caller's test for paths that aren't in the cache index.
    if (!refusal && kCandCap - s_ld.cand_n < count) {
        s_ld.cand_overflow += uint64_t(count);
        overlay_loader_msg("*** CANDIDATE TABLE SHORTFALL (%d): rejecting complete %s pair (%d manifest candidates); "
                           "native coverage is falling back to the interpreter",
                           kCandCap, path, count);
        refusal = "shortfall";
    }
    // Done before overlay_init is called, so a library whose exports can't be listed is turned
    // away without having been initialised.
    if (!refusal && host_library_export_names(image_path, stop_at_first, nullptr) < 0) {
        overlay_loader_msg("no export dir in %s", path);
        refusal = "exports";
    }
    if (refusal) {
        host_library_close(module);
        return 0;
    }
    // The number isn't taken yet. The caller raises ndlls only when candidates were registered, so
    // a failed load leaves it to the next library.
    const uint32_t dll = uint32_t(s_ld.ndlls);
    // The library gets its callback table before any of its functions is registered and can be
    // found by dispatch.
    init(overlay_loader_callbacks());
    s_ld.dll_flush[dll] = flush;
    const uint64_t overflow_before = s_ld.cand_overflow;
    ExportWalk walk{module, m, count, dll, tier, 0, 0};
    host_library_export_names(image_path, register_export, &walk);
    // Only a complete set is remembered, because a later duplicate is closed on the strength of
    // these candidates.
    if (has_pair && walk.registered == count) loaded_pair_commit(tier, provenance, pair_id, m, count);
    if (s_ld.cand_overflow != overflow_before)
        overlay_loader_msg("*** CANDIDATE TABLE FULL (%d): loaded %s -> %d registered, %llu dropped; native coverage is "
                           "falling back to the interpreter. Raise CAND_CAP.",
                           kCandCap, path, walk.registered,
                           (unsigned long long)(s_ld.cand_overflow - overflow_before));
    else
        overlay_loader_msg("loaded %s -> %d candidates (%u no-manifest)", path, walk.registered, s_ld.no_manifest);
    // No candidate points into the module, so it can be unloaded. The flush pointer is cleared
    // first, as it would otherwise point into unloaded code.
    if (walk.registered == 0) {
        s_ld.dll_flush[dll] = nullptr;
        host_library_close(module);
        return 0;
    }
    s_ld.dll_module[dll] = module;
    return walk.registered;
}

}  // namespace

// Reads the manifest beside path, tests it and the free capacity, then hands over to load_checked.
// Export names are read from image_path, which may differ from path. A module passed in belongs to
// this function from the start, whether or not the load succeeds.
int overlay_loader_load_image(const char* path, void* module, const char* image_path) {
    const uint64_t span = host_span_begin();
    // Tested first, since a load that succeeds must be able to record its path;
    // overlay_loader_path_loaded would otherwise not recognise it.
    if (s_ld.nloaded >= kLoadedPathCap) {
        overlay_loader_msg("*** LOADED-DLL TABLE FULL (%d): refusing %s -- its region stays interpreted. Raise "
                           "MAX_LOADED_DLLS.",
                           kLoadedPathCap, path);
        host_library_close(module);
        host_span_end(HOST_SPAN_DLL_REGISTER, span, 0);
        return 0;
    }
    const int ci = overlay_cache_find(path);
    const int tier = overlay_cache_tier_of_path(path);
    const uint64_t t0 = host_clock_us();
    int result = 0;
    bool timed = false;
    char mpath[kCachePathMax + 8];
    int count = 0, has_pair = 0, provenance = 0;
    uint64_t pair_id = 0;
    uint32_t segment = kSegKseg0;
    ShardManifestEntry* m = nullptr;
    if (overlay_cache_companion_path(path, kManifestExt, mpath, sizeof mpath))
        m = parse_manifest(mpath, &count, &pair_id, &has_pair, &provenance, &segment);
    else
        std::snprintf(mpath, sizeof mpath, "%s", path);
    const uint32_t folder_segment = overlay_cache_segment_of_path(path);
    // Declared ahead of the first goto, because C++ doesn't allow a jump past an initialisation
    // into its scope.
    bool pair_loaded = false;
    if (!m || count <= 0) {
        overlay_loader_msg("no/empty manifest %s \xE2\x80\x94 DLL left to interpreter", mpath);
        goto refused;
    }
    // Candidates take their segment from the manifest, so a shard filed under another segment's
    // directory is refused.
    if (segment != folder_segment) {
        overlay_loader_msg("manifest %s names segment 0x%08X, not its directory's 0x%08X -- DLL left to interpreter",
                           mpath, segment, folder_segment);
        goto refused;
    }
    // An identical pair needs no new candidate slots, so it skips the capacity test below.
    pair_loaded = has_pair && loaded_pair_find(tier, provenance, pair_id, m, count) >= 0;
    // Refuses for lack of space before the library is opened. A path outside the index has no
    // entry to suppress and is left to the test in load_checked.
    if (ci >= 0 && !pair_loaded) {
        ShardCacheEntry& e = g_cache_idx[ci];
        int need = count;
        // With no slot left, the need is taken from the index: its indexed count, else its
        // function count, else 1. It is therefore at least 1 and the load is always refused here.
        if (s_ld.cand_n >= kCandCap) {
            if (e.suppressed) goto refused;
            need = e.indexed >= 1 ? e.indexed : (e.functions > 1 ? e.functions : 1);
        }
        if (need > 0) {
            if (e.suppressed) goto refused;
            const int free_slots = kCandCap - s_ld.cand_n;
            if (need > free_slots) {
                drop_warm_references(ci);
                // Later attempts on this entry stop at the suppressed tests above, so its
                // shortfall is counted and reported once.
                e.suppressed = 1;
                s_ld.cand_overflow += uint64_t(need);
                overlay_loader_msg("*** CANDIDATE TABLE SHORTFALL (%d): suppressing %s (%d manifest candidates, %d "
                                   "slots remain); native coverage is falling back to the interpreter",
                                   kCandCap, path, need, free_slots);
                goto refused;
            }
        }
    }
    // Only loads that get as far as load_checked enter the statistics, though the time includes
    // reading the manifest.
    timed = true;
    result = load_checked(path, module, image_path, m, count, has_pair, pair_id, pair_loaded, provenance, tier);
    module = nullptr;  // owned by the checks from here on
refused:
    // A module handed in is ours to unload whenever nothing keeps it.
    if (module) host_library_close(module);
    // The pair table keeps its own copy, so the manifest can be freed after a successful load too.
    std::free(m);
    if (timed) {
        const uint64_t us = host_clock_us() - t0;
        s_ld.load_last_us = us;
        s_ld.load_total_us += us;
        if (us > s_ld.load_max_us) s_ld.load_max_us = us;
    }
    // Covers new candidates and the duplicate result of -1: both paths count as loaded and aren't
    // tried again by the preload. Only a positive result uses up a library number.
    if (result != 0) {
        overlay_lazy_raise_loader_gen();
        record_loaded_path(path);
        if (result > 0) ++s_ld.ndlls;
    }
    host_span_end(HOST_SPAN_DLL_REGISTER, span, uint32_t(result));
    return result;
}

extern "C" int load_one_dll(const char* path, void* module) {
    if (!path) {
        host_library_close(module);
        return 0;
    }
    return overlay_loader_load_image(path, module, path);
}

// Takes the next candidate slot, copies the manifest data, checks the code now in memory against
// the manifest's CRC, then links the candidate into the entry chain and the page lists. It returns
// 1 for a stale candidate too, since that one is registered just the same.
extern "C" int cand_register(uint32_t entry, PsxNativeFn fn, const ShardManifestEntry* me, uint32_t dll, int tier) {
    if (s_ld.cand_n >= kCandCap) {
        ++s_ld.cand_overflow;
        return 0;
    }
    // Must come before range_count is used as a loop bound, and before a slot is taken, so a
    // malformed entry uses no space and isn't counted as overflow.
    if (!man_structurally_valid(me)) return 0;
    ensure_ready();
    const int c = s_ld.cand_n++;
    NativeCandidate& k = s_ld.cand[c];
    std::memset(&k, 0, sizeof k);
    k.entry = entry & kPhysMask;
    // Manifest entry 0x80012340 is split into segment 0x80000000 and physical entry 0x00012340.
    k.segment = me->entry & ~kPhysMask;
    k.fn = fn;
    k.dll = dll;
    k.tier = uint8_t(tier);
    k.state = CAND_VALID;
    k.range_count = me->range_count;
    for (int r = 0; r < me->range_count; ++r) {
        k.range_start[r] = me->range_start[r] & kPhysMask;
        k.range_length[r] = me->range_length[r];
    }
    k.crc = me->crc;
    k.next = -1;
    uint32_t sum = 0;
    for (int r = 0; r < k.range_count; ++r) {
        // Ranges outside RAM get no watch and add nothing to the generation sum, but they still
        // take part in the CRC below.
        if (!overlay_range_in_ram(k.range_start[r], k.range_length[r])) continue;
        overlay_watch_set_range(k.range_start[r], k.range_length[r]);
        sum += overlay_watch_pagegen_sum(k.range_start[r], k.range_length[r]);
    }
    // Kept with the result of the CRC check that follows, as the page state that result belongs
    // to.
    k.gen_sum = sum;
    int fits = 0;
    const uint32_t crc = overlay_ranges_crc(k.range_start, k.range_length, k.range_count, &fits);
    // Three conditions: the ranges fit, the bytes match the manifest, and the delay slots are
    // covered by the hashed ranges. Failing any of them makes the candidate stale, not rejected.
    const bool valid = fits && crc == k.crc && ranges_delay_slots_hashed(k.range_start, k.range_length, k.range_count);
    k.state = valid ? CAND_VALID : CAND_STALE;
    // A physical entry of 0 gets no slot, so that candidate joins no chain, though its ranges are
    // still linked to their pages.
    const int slot = entry_index_probe(k.entry, true);
    if (slot >= 0) {
        // Walks past higher tiers only, so the new candidate goes ahead of older ones of its own
        // tier. In a chain of tiers 2, 2, 1 a new tier 1 lands third, and a new tier 2 becomes the
        // head.
        int32_t* link = &s_ld.idx[slot].head;
        while (*link >= 0 && s_ld.cand[*link].tier > k.tier) link = &s_ld.cand[*link].next;
        k.next = *link;
        *link = c;
    }
    overlay_exact_entry_set(k.entry);
    if (!s_ld.range_overflow) link_ranges(c);
    // Raised for each registration so that results derived from the range index can be seen to be
    // out of date. Wrapping skips 0, which is thus not a live generation.
    if (++s_range_generation == 0) s_range_generation = 1;
    if (valid) ++s_ld.valid_count;
    return 1;
}

// The pair id alone isn't enough: tier, provenance, count and each manifest entry must agree as
// well. A provenance of -1 matches nothing.
extern "C" int loaded_pair_find(int tier, int provenance, uint64_t pair_id, const ShardManifestEntry* entries,
                                int count) {
    if (provenance == -1 || !entries) return -1;
    for (int i = 0; i < s_ld.npairs; ++i) {
        const LoadedPair& p = s_ld.pairs[i];
        if (p.tier == tier && p.provenance == provenance && p.pair_id == pair_id && p.count == count &&
            pair_entries_equal(p.entries, entries, count))
            return i;
    }
    return -1;
}

extern "C" void loaded_pair_commit(int tier, int provenance, uint64_t pair_id, const ShardManifestEntry* entries,
                                   int count) {
    // A full table or a failed allocation only means the pair isn't remembered. Its candidates
    // stay, and a later identical library is registered as a library of its own.
    if (provenance == -1 || count <= 0 || !entries || s_ld.npairs >= kPairCap) return;
    if (loaded_pair_find(tier, provenance, pair_id, entries, count) >= 0) return;
    // The caller frees its manifest after the load, so the table needs its own copy.
    auto* copy = static_cast<ShardManifestEntry*>(std::malloc(sizeof(ShardManifestEntry) * size_t(count)));
    if (!copy) return;
    std::memcpy(copy, entries, sizeof(ShardManifestEntry) * size_t(count));
    s_ld.pairs[s_ld.npairs++] = {pair_id, copy, count, tier, provenance};
}

extern "C" void load_bios_resident_shards(void) {
    int shards = 0, candidates = 0;
    for (int i = 0; i < g_cache_idx_count; ++i) {
        const ShardCacheEntry& e = g_cache_idx[i];
        // Skips shards whose function count is zero or differs from the indexed count, and those
        // suppressed for lack of candidate slots.
        if (!e.bios_resident || e.functions <= 0 || e.functions != e.indexed || e.suppressed) continue;
        if (overlay_loader_path_loaded(e.path)) continue;
        char path[kCachePathMax];
        std::memcpy(path, e.path, sizeof path);  // a load may not move the index, but keep our own copy
        const int n = load_one_dll(path, nullptr);
        // A duplicate returns -1 and is left out, so the totals count only newly registered
        // candidates.
        if (n > 0) {
            ++shards;
            candidates += n;
        }
    }
    if (shards > 0)
        overlay_loader_msg("preloaded %d exact-guarded BIOS resident shard(s), %d candidates", shards, candidates);
}

// Marks every registered entry again from the candidate table, stale ones included, for use when
// the exact-entry marks have to be rebuilt.
extern "C" void overlay_exact_mark_registered(void) {
    for (int c = 0; c < s_ld.cand_n; ++c) overlay_exact_entry_set(s_ld.cand[c].entry);
}

// The order matters: the cache location is set before the scan, the callback table is filled
// before a library can be loaded, and the scan precedes the preload and the warm jobs, which work
// from the cache index. The loader is reported active only after all of that.
extern "C" void overlay_loader_init(const char* cache_root, const char* game_id, uint32_t config_hash) {
    s_ld.native_hot = env_flag("PSX_RUNTIME_PERF_DIAG", ENV_NONZERO, 0);
    empty_range_index();
    overlay_range_pc_cache_clear();
    // The roots are kept as bounded copies, with null stored as an empty string, so the caller's
    // strings needn't outlive the call.
    std::snprintf(s_ld.cache_root, sizeof s_ld.cache_root, "%s", cache_root ? cache_root : "");
    std::snprintf(s_ld.game_id, sizeof s_ld.game_id, "%s", game_id ? game_id : "");
    s_ld.config_hash = config_hash;
    overlay_cache_set_location(cache_root, game_id, config_hash);
    ds_init(cache_root, game_id);  // makes the folders, so the root usually canonicalises now
    overlay_publish_init_root(cache_root);
    init_callbacks();
    scan_cache_dir();
    load_bios_resident_shards();
    overlay_image_warm_start();
    overlay_native_policy_read_switches();
    s_active.store(1, std::memory_order_release);
    g_overlay_loader_live = 1;
}

extern "C" int overlay_loader_active(void) { return s_active.load(std::memory_order_acquire); }

extern "C" int overlay_loader_candidate_count(void) { return s_ld.cand_n; }
// The pointer leads into the table itself, so changes made through it are seen by all readers.
extern "C" NativeCandidate* overlay_loader_candidate(int i) {
    return i >= 0 && i < s_ld.cand_n ? &s_ld.cand[i] : nullptr;
}

// Segment bits are masked off, so 0x80012340 and 0x00012340 find the same chain. A caller to whom
// the segment matters must compare it for each candidate.
extern "C" int overlay_loader_entry_chain(uint32_t phys) {
    const int slot = entry_index_probe(phys & kPhysMask, false);
    return slot >= 0 ? s_ld.idx[slot].head : -1;
}

// Returns the full count even when it exceeds max: five links with max 3 store three numbers and
// return 5. A null out just counts.
extern "C" int overlay_loader_range_page_candidates(uint32_t page, int* out, int max) {
    if (page >= uint32_t(kRangePages) || !s_ready) return 0;
    int n = 0;
    for (int l = s_ld.page_head[page]; l >= 0; l = s_ld.links[l].next, ++n)
        if (out && n < max) out[n] = s_ld.links[l].cand;
    return n;
}

extern "C" int overlay_loader_range_page_link_head(uint32_t page) {
    return page < uint32_t(kRangePages) && s_ready ? s_ld.page_head[page] : -1;
}

extern "C" int overlay_loader_range_link_next(int link, int* candidate) {
    // A link outside the pool gives -1, the same as the end of a list, and leaves *candidate
    // untouched.
    if (link < 0 || link >= s_ld.link_n) return -1;
    if (candidate) *candidate = s_ld.links[link].cand;
    return s_ld.links[link].next;
}

extern "C" uint32_t overlay_loader_range_candidate_generation(void) { return s_range_generation; }
extern "C" int overlay_loader_range_link_count(void) { return s_ld.link_n; }
extern "C" int overlay_loader_range_index_overflow(void) { return s_ld.range_overflow; }
extern "C" uint64_t overlay_loader_candidate_overflow(void) { return s_ld.cand_overflow; }
extern "C" uint64_t overlay_loader_pair_aliases(void) { return s_ld.pair_aliases; }
extern "C" uint32_t overlay_loader_no_manifest(void) { return s_ld.no_manifest; }
extern "C" int overlay_loader_pair_count(void) { return s_ld.npairs; }
extern "C" int overlay_loader_registered_count(void) { return s_ld.valid_count; }
// Lets code that changes a candidate's state keep the count in step. The count is held at zero or
// above.
extern "C" void overlay_loader_valid_count_add(int delta) {
    s_ld.valid_count += delta;
    if (s_ld.valid_count < 0) s_ld.valid_count = 0;
}
extern "C" int overlay_loader_loaded_path_count(void) { return s_ld.nloaded; }
extern "C" const char* overlay_loader_loaded_path(int i) {
    return i >= 0 && i < s_ld.nloaded ? s_ld.loaded_paths[i] : nullptr;
}
extern "C" int overlay_loader_path_loaded(const char* path) {
    for (int i = 0; i < s_ld.nloaded; ++i)
        if (overlay_cache_path_equal(s_ld.loaded_paths[i], path)) return 1;
    return 0;
}
extern "C" int overlay_loader_dll_count(void) { return s_ld.ndlls; }
extern "C" PsxOverlayFlushFn overlay_loader_dll_flush(uint32_t dll) {
    // The bound is the table size, not the number of libraries in use; a number with no library
    // yields null.
    return dll < uint32_t(kDllCap) ? s_ld.dll_flush[dll] : nullptr;
}
extern "C" void overlay_loader_load_times(uint64_t* last_us, uint64_t* total_us, uint64_t* max_us) {
    if (last_us) *last_us = s_ld.load_last_us;
    if (total_us) *total_us = s_ld.load_total_us;
    if (max_us) *max_us = s_ld.load_max_us;
}
extern "C" int overlay_loader_native_hot_enabled(void) { return s_ld.native_hot; }
extern "C" const char* overlay_loader_cache_root(void) { return s_ld.cache_root; }
extern "C" const char* overlay_loader_game_id(void) { return s_ld.game_id; }
extern "C" int overlay_loader_capacity_warm_dropped(void) { return s_capacity_warm_dropped; }

// The loader is marked inactive and the warm thread stopped before modules are closed, so neither
// works on tables being torn down. The tables are then cleared, and the other parts of the overlay
// code are reset last.
extern "C" void overlay_loader_reset_for_test(void) {
    s_active.store(0, std::memory_order_release);
    g_overlay_loader_live = 0;
    overlay_image_warm_stop();
    overlay_image_warm_reset();
    for (int d = 0; d < s_ld.ndlls; ++d) host_library_close(s_ld.dll_module[d]);
    overlay_publish_reset();
    for (int i = 0; i < s_ld.npairs; ++i) std::free(s_ld.pairs[i].entries);
    // Candidates, paths and pairs are cleared only as far as they were used, so this must happen
    // before the counts are set to zero below.
    std::memset(s_ld.cand, 0, sizeof(NativeCandidate) * size_t(s_ld.cand_n));
    std::memset(s_ld.loaded_paths, 0, kCachePathMax * size_t(s_ld.nloaded));
    // Hashing scatters the keys over the whole index, so it has to be cleared in full.
    std::memset(s_ld.idx, 0, sizeof s_ld.idx);
    std::memset(s_ld.dll_flush, 0, sizeof s_ld.dll_flush);
    std::memset(s_ld.dll_module, 0, sizeof s_ld.dll_module);
    std::memset(s_ld.pairs, 0, sizeof(LoadedPair) * size_t(s_ld.npairs));
    s_ld.cand_n = s_ld.nloaded = s_ld.ndlls = s_ld.npairs = s_ld.valid_count = 0;
    s_ld.cand_overflow = s_ld.pair_aliases = 0;
    s_ld.no_manifest = 0;
    s_ld.load_last_us = s_ld.load_total_us = s_ld.load_max_us = 0;
    s_ld.native_hot = 0;
    s_range_generation = 1;
    s_ld.cache_root[0] = s_ld.game_id[0] = 0;
    s_ld.config_hash = 0;
    s_capacity_warm_dropped = 0;
    // Page lists need -1 rather than zero as their empty mark, so they are rebuilt here and not
    // cleared with the rest.
    empty_range_index();
    overlay_region_reset();
    overlay_native_policy_reset();
    native_dispatch_reset();
    shadow_compare_reset();
    native_diag_reset();
    overlay_cache_reset();
    overlay_lazy_power_on_reset();
    overlay_loader_msg_clear();
}
