// The native shard cache on disk: its folders and file names, the `.ranges`
// manifests, the ABI preflight, the index of cache files the scan builds, and
// the choice of compiler backend. The scan only reads the cache; the one file
// it ever creates is a folder's ABI marker. Emulation thread only.
#pragma once
#include <cstddef>
#include <cstdint>

// The cache is shared with a Windows build of the same game: the architecture
// tag keeps the two apart, while the shard name grammar keeps ".dll" (a stored
// format; the host loader does not care about the ending).
inline constexpr const char* kOverlayArch = "linux-x64";
inline constexpr const char* kShardExt = ".dll";
inline constexpr const char* kShardPattern = "*_*.dll";
inline constexpr const char* kManifestExt = ".ranges";
inline constexpr const char* kResidentExt = ".resident";
inline constexpr const char* kResidentMarkerText = "kelvane bios resident shard v1";
inline constexpr int kCodegenVersion = 18;
inline constexpr uint32_t kCodegenHash = 0x1BF58ED4u;
inline constexpr uint32_t kOverlayAbiTag = 34;
inline constexpr uint32_t kShardFlavour = 0;
inline constexpr int kCacheIdxCap = 4096;
inline constexpr int kManifestMaxRanges = 16;
// More F entries than the lazy table has rows can never be indexed whole; a
// longer manifest is refused before it can take unbounded memory.
inline constexpr int kManifestMaxEntries = 65536;
inline constexpr size_t kCacheRootMax = 511;
inline constexpr size_t kGameIdMax = 63;
inline constexpr size_t kCachePathMax = 768;

inline constexpr uint32_t kSegKuseg = 0x00000000u;
inline constexpr uint32_t kSegKseg0 = 0x80000000u;
inline constexpr uint32_t kSegKseg1 = 0xA0000000u;

// Backend codes.
enum : int { OVERLAY_BACKEND_GCC = 1, OVERLAY_BACKEND_AUTO = 2, OVERLAY_BACKEND_TCC = 3, OVERLAY_BACKEND_AUTO_NO_GCC = 4 };

struct ShardCacheEntry {
    uint32_t region;     // first name field: physical base of the overlay image
    uint32_t image_crc;  // second name field
    uint32_t segment;    // of the containing folder
    uint64_t write_time; // last-write time, Windows file-time units
    int32_t functions;   // F entries of its manifest; 0 until a valid one with the folder's segment was read
    int32_t indexed;     // F entries entered into the lazy manifest table
    uint8_t tier;        // 2 gcc, 1 tcc
    uint8_t manifest_ok;
    uint8_t load_failed;  // a region load of it failed; never cleared
    int32_t bios_resident;
    int32_t suppressed;    // refused for lack of candidate slots
    int32_t loaded_stamp;  // loaded-path count when `loaded` was computed; -1 when new
    int32_t loaded;
    char path[kCachePathMax];  // folder and file name joined by '/'
};

struct ShardManifestEntry {
    uint32_t entry;
    uint32_t crc;
    int32_t valid;
    uint32_t range_start[kManifestMaxRanges];
    uint32_t range_length[kManifestMaxRanges];
    int32_t range_count;
};

extern "C" {
// The index of cache files.
extern ShardCacheEntry g_cache_idx[kCacheIdxCap];
extern int g_cache_idx_count;

uint32_t overlay_loader_codegen_hash(void);
const char* overlay_loader_arch_abi(void);

// Where the cache lives, as the loader's start-up receives it. A root longer
// than 511 characters or a game id longer than 63 would name another folder
// once cut, so either leaves the cache unset (nothing is scanned): returns 0.
int overlay_cache_set_location(const char* root, const char* game_id, uint32_t config_hash);
// Forgets the location and empties the index and the lazy table.
void overlay_cache_reset(void);

// The shard folder of a tier ("gcc" or "tcc"); 0 when unset or it does not fit.
int overlay_cache_shard_dir(const char* tier_name, char* out, size_t out_size);
// The folder's own tag "cg18_1bf58ed4_gc<hash>_f0".
void overlay_cache_tag(char* out, size_t out_size);

int psx_overlay_cache_name_parse(const char* name, uint32_t* region, uint32_t* image_crc);
int parse_hex8(const char* text, uint32_t* value);
// Segment of a file from the name of the folder that directly holds it.
uint32_t overlay_cache_segment_of_path(const char* path);
// Tier of a path: its index entry's, else the first component "gcc" (2) or
// "tcc" (1) ignoring case, else 0.
int overlay_cache_tier_of_path(const char* path);
// Paths compare ignoring case, with '/' and '\' equal.
int overlay_cache_path_equal(const char* a, const char* b);
// Index of the entry with that path, or -1.
int overlay_cache_find(const char* path);
int cache_path_is_bios_resident(const char* path);
// The companion file of a shard: ".dll" at the end replaced by `ext`; 0 when
// the path does not end so or the result does not fit.
int overlay_cache_companion_path(const char* dll_path, const char* ext, char* out, size_t out_size);

// The manifest at path; the caller frees the array. Null when it cannot be
// read or is invalid (count 0 then). pair_id, has_pair, provenance and
// segment may be null.
ShardManifestEntry* parse_manifest(const char* path, int* count, uint64_t* pair_id, int* has_pair, int* provenance,
                                   uint32_t* segment);
// The same over text in memory (the file reader feeds this).
ShardManifestEntry* parse_manifest_text(const char* text, size_t size, int* count, uint64_t* pair_id, int* has_pair,
                                        int* provenance, uint32_t* segment);
int man_structurally_valid(const ShardManifestEntry* entry);

void scan_cache_dir(void);
void scan_tier_cache_dirs(const char* tier_name, int tier);
void scan_one_cache_dir(const char* folder, int tier);
void abi_preflight_sweep(const char* folder);
void warn_on_cgtag_mismatch(const char* tier_name);

int overlay_backend_resolve(const char* wanted, int gcc_available);
int overlay_backend_active(void);
const char* overlay_backend_name(int code);

// Called by overlay capture after each DMA into RAM; the cache needs nothing then.
void overlay_loader_check_cache(uint32_t address, uint32_t length);

// Placeholders of the other host build's seam; nothing calls them.
int psx_overlay_posix_scan_cache_dir(const char* folder, int tier);
int psx_overlay_posix_find_other_cache_tag(const char* tier_dir, const char* own_tag, char* out, size_t out_size);
void* psx_overlay_posix_library_open(const char* path);
void* psx_overlay_posix_library_symbol(void* library, const char* name);
void* psx_overlay_posix_library_entry(void* library, uint32_t entry);
void psx_overlay_posix_library_close(void* library);
}

#include <string>
#include <vector>

namespace Kelvane {
// A manifest: what the parse returns, written back in the grammar the parse
// reads (the fuzz target's seeds and round trip).
struct ShardManifest {
    int provenance = 0;  // 0 none, 1 hosted, 2 orphan
    bool has_segment_line = false;
    uint32_t segment = kSegKseg0;
    bool has_pair = false;
    uint64_t pair_id = 0;
    std::vector<ShardManifestEntry> entries;
};
std::string shard_manifest_write(const ShardManifest& manifest);
}  // namespace Kelvane
