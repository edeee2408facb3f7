// The shard loader: shard libraries of the cache turned into native
// candidates (guest functions whose native code may run in place of the
// interpreter), the indexes dispatch reads, the image-warm thread, shards
// published by the background compiler, and region loading. A library that
// registered a candidate stays loaded for the life of the process.
//
// Threads: everything runs on the emulation thread except the image-warm
// thread (its job list, the warm slots and two counters) and the compiler's
// prepare thread (overlay_loader_prepare_published).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/overlay/overlay.h"
#include "runtime/overlay/overlay_lazy.h"
#include "runtime/overlay/shard_cache.h"

inline constexpr int kCandCap = 32768;
inline constexpr int kEntryIndexSlots = 65536;
inline constexpr int kRangeLinkCap = 262144;
inline constexpr int kRangePages = 2048;
inline constexpr int kLoadedPathCap = 4096;
inline constexpr int kDllCap = 4096;
inline constexpr int kPairCap = 4096;

typedef void (*PsxNativeFn)(CPUState* ctx);

enum : int32_t { CAND_VALID = 0, CAND_STALE = 1, CAND_BLACKLISTED = 2 };

struct NativeCandidate {
    uint32_t entry;    // physical
    uint32_t segment;  // top three bits of the manifest's entry
    PsxNativeFn fn;
    uint32_t range_start[kManifestMaxRanges];  // physical
    uint32_t range_length[kManifestMaxRanges];
    int32_t range_count;
    uint32_t crc;
    uint32_t gen_sum;  // page generation sum at the last validation
    int32_t state;     // CAND_*
    uint32_t dll;      // owner DLL number
    uint8_t tier;      // 2 gcc, 1 tcc, 0 unknown
    int32_t next;      // next candidate of the same entry, -1 at the end
    uint32_t diff_passes;
    uint32_t device_touch;
};

// Warm slot states.
enum : int32_t { WARM_IDLE = 0, WARM_QUEUED = 1, WARM_LOADED = 2, WARM_CLAIMED = 3, WARM_FAILED = -1 };

// A freshly compiled shard loaded off the emulation thread. The file stays
// open until commit or discard, so the image whose export names are read is
// the one that was loaded.
struct PublishedShard {
    void* module;
    char path[kCachePathMax];  // canonical
    int fd;
};

extern "C" {
// ---- Start-up and loading --------------------------------------------------
void overlay_loader_init(const char* cache_root, const char* game_id, uint32_t config_hash);
int overlay_loader_active(void);
// Candidates registered (> 0), 0 (nothing registered: the module is
// unloaded) or -1 (an identical pair is loaded: unloaded, the path recorded).
int load_one_dll(const char* path, void* module);
int cand_register(uint32_t entry, PsxNativeFn fn, const ShardManifestEntry* manifest_entry, uint32_t dll, int tier);
int loaded_pair_find(int tier, int provenance, uint64_t pair_id, const ShardManifestEntry* entries, int count);
void loaded_pair_commit(int tier, int provenance, uint64_t pair_id, const ShardManifestEntry* entries, int count);
void load_bios_resident_shards(void);

// ---- What dispatch and diagnostics read -------------------------------------
int overlay_loader_candidate_count(void);
NativeCandidate* overlay_loader_candidate(int i);
// First candidate of the physical entry's chain (tier order), or -1.
int overlay_loader_entry_chain(uint32_t phys);
// Candidates linked to a 4 KiB page, in link order; returns how many.
int overlay_loader_range_page_candidates(uint32_t page, int* out, int max);
// The same walked link by link: the page's first link (-1: none), and from a
// link its candidate and the next link.
int overlay_loader_range_page_link_head(uint32_t page);
int overlay_loader_range_link_next(int link, int* candidate);
uint32_t overlay_loader_range_candidate_generation(void);
int overlay_loader_range_link_count(void);
int overlay_loader_range_index_overflow(void);
uint64_t overlay_loader_candidate_overflow(void);
uint64_t overlay_loader_pair_aliases(void);
uint32_t overlay_loader_no_manifest(void);
int overlay_loader_pair_count(void);
// Candidates in the valid state.
int overlay_loader_registered_count(void);
void overlay_loader_valid_count_add(int delta);
int overlay_loader_loaded_path_count(void);
const char* overlay_loader_loaded_path(int i);
int overlay_loader_path_loaded(const char* path);
int overlay_loader_dll_count(void);
PsxOverlayFlushFn overlay_loader_dll_flush(uint32_t dll);
void overlay_loader_load_times(uint64_t* last_us, uint64_t* total_us, uint64_t* max_us);
int overlay_loader_native_hot_enabled(void);
const char* overlay_loader_cache_root(void);
const char* overlay_loader_game_id(void);

// ---- Image warm ---------------------------------------------------------------
extern std::atomic<int> g_overlay_image_warm_pending;
extern std::atomic<int> g_overlay_image_warm_loaded;
struct ImageWarmJobs;
void overlay_image_warm_main(ImageWarmJobs* jobs);
int overlay_image_warm_state(int entry);
// Queued (1) becomes claimed (3); 1 when it did.
int overlay_image_warm_claim(int entry);
// A loaded slot: its module unloaded, the slot idle. Entries above 4,095 are ignored.
void overlay_image_warm_release(int entry);
int overlay_loader_capacity_warm_dropped(void);
// Queues the warm jobs for the shards of the cache index and starts the
// image-warm thread; the loader's start-up calls it.
void overlay_image_warm_start(void);

// ---- Publication ----------------------------------------------------------------
int published_path_valid(const char* path, char* canonical);
int overlay_path_canonicalize(const char* path, char* out, size_t size);
int overlay_path_canonicalize_handle(int fd, char* out, size_t size);
PublishedShard* overlay_loader_prepare_published(const char* path);
// Null only hands the prepare thread's last message on.
int overlay_loader_commit_published(PublishedShard* shard);
void overlay_loader_discard_prepared(PublishedShard* shard);

// ---- Region loading ---------------------------------------------------------------
int try_load_region(uint32_t segment, uint32_t address);
int lazy_is_loadable(int row, uint32_t region, uint32_t segment, uint32_t address, int region_required);
int lazy_man_matches(int row);
int overlay_loader_has_cached_crc(uint32_t region, uint32_t image_crc);
void overlay_loader_rescan(void);
int overlay_loader_last_file_found(void);
// The base of the region a physical address belongs to, as region loading finds it.
uint32_t overlay_region_base(uint32_t address);

// ---- Tests ------------------------------------------------------------------------
// Stops the warm thread, unloads every module and forgets everything.
void overlay_loader_reset_for_test(void);
void overlay_image_warm_set_delay_for_test(uint32_t ms);
// Runs on the warm thread after each load, before the slot moves.
void overlay_image_warm_set_after_load_hook_for_test(void (*hook)(int entry));
}

// Internal seams between the loader's files.
int overlay_loader_load_image(const char* path, void* module, const char* image_path);
void overlay_image_warm_stop(void);
void overlay_image_warm_reset(void);
void overlay_publish_reset(void);
void overlay_publish_init_root(const char* cache_root);
void overlay_region_reset(void);
