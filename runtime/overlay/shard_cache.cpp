// The scan of the shard cache: six folders in a fixed order, the index of
// their shard files, the ABI preflight with its marker, the manifests handed
// to the lazy table, the hash-mismatch warning and the inventory.
#include "runtime/overlay/shard_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/host/env.h"
#include "runtime/host/host_library.h"
#include "runtime/include/psx_overlay_abi.h"
#include "runtime/overlay/overlay_lazy.h"
#include "runtime/overlay/overlay_msg.h"

// Builds an in-memory index of the shard files on disk and feeds their manifests to the lazy
// table. scan_cache_dir drives it: for gcc and then tcc, the tag folder and its segment subfolders
// are listed into g_cache_idx, and each listing is followed by a preflight that may take entries
// out again. Only then are manifests read, because lazy rows refer to entries by their position in
// the index. The folder paths come from s_loc, so overlay_cache_set_location has to succeed before
// a scan finds anything. s_cache_path_hash runs parallel to g_cache_idx and has to change with it.
static_assert(PSX_OVERLAY_ABI == kOverlayAbiTag);

ShardCacheEntry g_cache_idx[kCacheIdxCap];
int g_cache_idx_count = 0;

namespace {

// Each buffer has one byte beyond its limit for the terminator. `set` turns true only after both
// strings have passed their length checks, and the path builders refuse to work without it.
struct CacheLocation {
    bool set = false;
    char root[kCacheRootMax + 1] = {};
    char game_id[kGameIdMax + 1] = {};
    uint32_t config_hash = 0;
};
CacheLocation s_loc;
// A hash of each entry's path as compared (case and separator folded), so the
// scan's duplicate test does not compare whole paths against every entry.
uint64_t s_cache_path_hash[kCacheIdxCap];

const EnvFlag s_inventory_env{"PSX_OVERLAY_CACHE_INVENTORY", ENV_NONZERO, 0};

// Subfolders of a tier's tag folder. With the tag folder itself, which counts as KSEG0, that makes
// three folders per tier and six per scan.
constexpr const char* kSegmentDirs[] = {"seg-kuseg", "seg-kseg1"};

// The cast matters: std::tolower is undefined for negative values, which a plain char gives for
// bytes above 0x7F.
char fold(char c) { return c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c))); }

// Folder part of a path (up to its last separator), or empty.
size_t folder_length(const char* path) {
    size_t cut = 0;
    for (size_t i = 0; path[i]; ++i)
        if (path[i] == '/' || path[i] == '\\') cut = i;
    return cut;
}

// `a` is a slice with its own length because callers pass single components from the middle of a
// path, with no terminator after them.
bool name_equals_nocase(const char* a, size_t an, const char* b) {
    const size_t bn = std::strlen(b);
    if (an != bn) return false;
    for (size_t i = 0; i < an; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool companion_path(const char* dll_path, const char* ext, char* out, size_t out_size) {
    return overlay_cache_companion_path(dll_path, ext, out, out_size) != 0;
}

// Hashes the bytes as fold() gives them, so two paths that overlay_cache_path_equal accepts have
// the same hash. The reverse does not hold, which is why overlay_cache_find still compares the
// text after a hash match.
uint64_t folded_path_hash(const char* path) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (; *path; ++path) h = (h ^ uint8_t(fold(*path))) * 0x100000001B3ull;
    return h;
}

// Fills the gap with the last entry, so removal is cheap but changes that entry's position: with 5
// entries, removing 1 moves entry 4 to 1. Positions held elsewhere, such as in lazy rows, are
// stale afterwards, so the lazy table has to be rebuilt once removals are done.
void remove_index_entry(int i) {
    --g_cache_idx_count;
    if (i != g_cache_idx_count) {
        g_cache_idx[i] = g_cache_idx[g_cache_idx_count];
        s_cache_path_hash[i] = s_cache_path_hash[g_cache_idx_count];
    }
    std::memset(&g_cache_idx[g_cache_idx_count], 0, sizeof(ShardCacheEntry));
}

struct FolderScan {
    const char* folder;
    int tier;
    uint32_t segment;
};

// Directory callback. It returns 0 only when the index is full; a name that does not parse, a path
// that is too long or a duplicate is skipped with 1.
int add_one_file(void* user, const char* name) {
    FolderScan& fs = *static_cast<FolderScan*>(user);
    uint32_t region = 0, crc = 0;
    if (!psx_overlay_cache_name_parse(name, &region, &crc)) return 1;
    if (g_cache_idx_count >= kCacheIdxCap) {
        overlay_loader_msg("*** CACHE INDEX FULL (%d): further DLLs in %s are being IGNORED \xE2\x80\x94 their regions "
                           "will run interpreted. Raise CACHE_IDX_CAP.",
                           kCacheIdxCap, fs.folder);
        return 0;
    }
    char path[kCachePathMax];
    const int w = std::snprintf(path, sizeof path, "%s/%s", fs.folder, name);
    // A path cut short would name another file.
    if (w <= 0 || size_t(w) >= sizeof path) return 1;
    // A rescan meets files it already knows. Keeping the old entry preserves its load state, such
    // as load_failed and loaded_stamp, which a fresh entry would lose.
    if (overlay_cache_find(path) >= 0) return 1;
    ShardCacheEntry& e = g_cache_idx[g_cache_idx_count++];
    std::memset(&e, 0, sizeof e);
    e.region = region;
    e.image_crc = crc;
    e.segment = fs.segment;
    e.write_time = host_file_write_time(path);
    e.tier = uint8_t(fs.tier);
    e.loaded_stamp = -1;
    // w was checked against kCachePathMax, the size of e.path too, so the text and its terminator
    // fit.
    std::memcpy(e.path, path, size_t(w) + 1);
    // The count has already been raised, hence the -1. Without this hash overlay_cache_find would
    // miss the entry and the next scan would add it twice.
    s_cache_path_hash[g_cache_idx_count - 1] = folded_path_hash(path);
    e.bios_resident = cache_path_is_bios_resident(path);
    return 1;
}

struct Preflight {
    const char* folder;
    int kept = 0;
    int rejected = 0;
};

// Loads the library only to ask its ABI tag, then unloads it again.
bool carries_runtime_abi(const char* path) {
    void* lib = host_library_open(path, nullptr, 0);
    if (!lib) return false;
    // A library without an overlay_abi symbol stays false and is treated like one with a foreign
    // tag. The function has to be called before the close, since its code belongs to the loaded
    // library.
    bool ok = false;
    if (auto abi = reinterpret_cast<PsxOverlayAbiFn>(host_library_symbol(lib, "overlay_abi")))
        ok = abi() == kOverlayAbiTag;
    host_library_close(lib);
    return ok;
}

int preflight_one(void* user, const char* name) {
    Preflight& p = *static_cast<Preflight*>(user);
    if (!psx_overlay_cache_name_parse(name, nullptr, nullptr)) return 1;
    char path[kCachePathMax];
    const int w = std::snprintf(path, sizeof path, "%s/%s", p.folder, name);
    if (w > 0 && size_t(w) < sizeof path && carries_runtime_abi(path)) {
        ++p.kept;
        return 1;
    }
    // A path that does not fit also counts as rejected, which withholds the folder's marker. It
    // needs no removal, because add_one_file skipped it for the same reason.
    ++p.rejected;
    if (w > 0 && size_t(w) < sizeof path) {
        // The entry can be absent, for instance when the index filled up before this file was
        // reached. Rejection touches only the index; the file stays on disk.
        const int i = overlay_cache_find(path);
        if (i >= 0) remove_index_entry(i);
    }
    return 1;
}

// The ABI tag is part of the marker's name: tag 34 gives ".abi_00000022.ok". A runtime with
// another tag looks for another name and so sweeps the folder again.
bool abi_marker_path(const char* folder, char* out, size_t out_size) {
    const int w = std::snprintf(out, out_size, "%s/.abi_%08x.ok", folder, kOverlayAbiTag);
    return w > 0 && size_t(w) < out_size;
}

// own_tag is compared with whole folder names, so it must not be cut. The tag is 27 characters
// long with the present constants, well within 64.
struct TagSearch {
    const char* tier_dir;
    char own_tag[64];
};

// The folders whose hash mismatch was printed in full.
std::vector<std::string> s_mismatch_told;

int check_other_tag(void* user, const char* name) {
    TagSearch& t = *static_cast<TagSearch*>(user);
    if (std::strcmp(name, t.own_tag) == 0) return 1;
    char folder[1024];
    const int w = std::snprintf(folder, sizeof folder, "%s/%s", t.tier_dir, name);
    if (w <= 0 || size_t(w) >= sizeof folder) return 1;
    if (!host_dir_has_match(folder, kShardPattern)) return 1;
    // The two folder names take at most 1023 and 795 characters, which leaves ample room for the
    // fixed wording.
    char text[3 * 1024 + 512];
    std::snprintf(text, sizeof text,
                  "*** OVERLAY CACHE HASH MISMATCH: this build reads %s/%s but shards exist under %s/%s. The "
                  "autocompile is writing to a DIFFERENT codegen/config hash than this runtime reads -> ALL overlays "
                  "run INTERPRETED (slow). Fix overlay_autocompile_cmd's --codegen/--runtime-include to match THIS "
                  "build's framework.",
                  t.tier_dir, t.own_tag, t.tier_dir, name);
    overlay_loader_msg("%s", text);
    // The last message is cut before the advice and the paths; the user sees
    // it whole once, though every rescan finds the folder again.
    if (std::find(s_mismatch_told.begin(), s_mismatch_told.end(), folder) == s_mismatch_told.end()) {
        s_mismatch_told.emplace_back(folder);
        std::fprintf(stderr, "kelvane: %s\n", text);
    }
    return 1;
}

// "seg-kuseg" is KUSEG; a nine-character "seg-kseg" ending in '1' is KSEG1;
// every other folder holds KSEG0 shards.
uint32_t segment_of_folder_name(const char* name, size_t n) {
    if (name_equals_nocase(name, n, "seg-kuseg")) return kSegKuseg;
    if (n == 9 && name_equals_nocase(name, 8, "seg-kseg") && name[8] == '1') return kSegKseg1;
    return kSegKseg0;
}

// Looking for '/' alone is enough for index entries, because add_one_file joins the folder and the
// file name with it.
const char* file_name_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void print_inventory() {
    std::fprintf(stderr, "overlay cache scan: %d shared library file(s) indexed [arch=%s]\n", g_cache_idx_count,
                 kOverlayArch);
    for (int i = 0; i < g_cache_idx_count; ++i) {
        const ShardCacheEntry& e = g_cache_idx[i];
        std::fprintf(stderr, "  [%d] %s (region=0x%08X, functions=%d%s)\n", i, file_name_of(e.path), e.region,
                     e.indexed, e.bios_resident ? ", BIOS-resident" : "");
    }
    std::fflush(stderr);
}

// Once the scan has built the index: each entry's manifest into the lazy
// table. false when the table overflowed.
bool index_manifests() {
    for (int i = 0; i < g_cache_idx_count; ++i) {
        ShardCacheEntry& e = g_cache_idx[i];
        // Entries survive from one scan to the next while the lazy table is emptied, so the counts
        // of the last scan have to be cleared or `indexed` would add up.
        e.functions = 0;
        e.indexed = 0;
        e.manifest_ok = 0;
        // ".ranges" is three characters longer than ".dll", so the longest entry path still fits
        // with its new ending.
        char mpath[kCachePathMax + 8];
        if (!companion_path(e.path, kManifestExt, mpath, sizeof mpath)) continue;
        int count = 0;
        uint32_t segment = kSegKseg0;
        ShardManifestEntry* m = parse_manifest(mpath, &count, nullptr, nullptr, nullptr, &segment);
        if (!m) continue;
        // The folder decided the entry's segment. On a disagreement none of the functions are
        // registered, and the entry stays in the index with manifest_ok 0.
        if (segment != e.segment) {
            overlay_loader_msg("manifest %s names segment 0x%08X, its directory 0x%08X -- left to the interpreter",
                               mpath, segment, e.segment);
            std::free(m);
            continue;
        }
        e.manifest_ok = 1;
        e.functions = count;
        bool full = false;
        for (int k = 0; k < count && !full; ++k) {
            // Such entries still count in `functions` but not in `indexed`, so the two may differ
            // for a manifest that was read correctly.
            if (!m[k].valid || m[k].range_count < 1) continue;
            if (overlay_lazy_add(i, &m[k]) > 0) ++e.indexed;
            // Overflow is checked after each add and ends the loop instead of returning at once,
            // so that the manifest is freed first.
            full = overlay_loader_lazy_manifest_overflow() != 0;
        }
        std::free(m);
        if (full) return false;
    }
    return true;
}

}  // namespace

// The ending is compared with case, unlike paths elsewhere here. "d/x_y.dll" with ".ranges" gives
// "d/x_y.ranges", while "d/x_y.DLL" gives 0. When the result does not fit, `out` holds a cut path,
// so callers must test the return value.
extern "C" int overlay_cache_companion_path(const char* dll_path, const char* ext, char* out, size_t out_size) {
    if (!dll_path || !ext || !out || !out_size) return 0;
    const size_t n = std::strlen(dll_path), en = std::strlen(kShardExt);
    if (n < en || std::strcmp(dll_path + n - en, kShardExt) != 0) return 0;
    const int w = std::snprintf(out, out_size, "%.*s%s", int(n - en), dll_path, ext);
    return w > 0 && size_t(w) < out_size;
}

extern "C" uint32_t overlay_loader_codegen_hash(void) { return kCodegenHash; }
extern "C" const char* overlay_loader_arch_abi(void) { return kOverlayArch; }

extern "C" int overlay_cache_set_location(const char* root, const char* game_id, uint32_t config_hash) {
    // Cleared before the checks, so a refused call also forgets the previous location. An empty
    // game id is accepted, an empty root is not.
    s_loc = CacheLocation{};
    if (!root || !game_id || !root[0] || std::strlen(root) > kCacheRootMax || std::strlen(game_id) > kGameIdMax)
        return 0;
    std::strcpy(s_loc.root, root);
    std::strcpy(s_loc.game_id, game_id);
    s_loc.config_hash = config_hash;
    s_loc.set = true;
    return 1;
}

extern "C" void overlay_cache_reset(void) {
    s_loc = CacheLocation{};
    // Clearing the used rows is enough, since remove_index_entry zeroes the row it frees. Old path
    // hashes may remain, because overlay_cache_find looks only below the count.
    std::memset(g_cache_idx, 0, sizeof(ShardCacheEntry) * size_t(g_cache_idx_count));
    g_cache_idx_count = 0;
    overlay_lazy_reset();  // its rows name index entries
    s_mismatch_told.clear();
}

// Must produce the same text as the last component in overlay_cache_shard_dir. If the two formats
// drifted apart, check_other_tag would take this build's own folder for a foreign one. A config
// hash of 0x1234 gives "cg18_1bf58ed4_gc00001234_f0".
extern "C" void overlay_cache_tag(char* out, size_t out_size) {
    std::snprintf(out, out_size, "cg%d_%08x_gc%08x_f%u", kCodegenVersion, kCodegenHash, s_loc.config_hash,
                  kShardFlavour);
}

extern "C" int overlay_cache_shard_dir(const char* tier_name, char* out, size_t out_size) {
    if (!s_loc.set || !tier_name || !out || !out_size) return 0;
    const int w = std::snprintf(out, out_size, "%s/%s/%s/%s/cg%d_%08x_gc%08x_f%u", s_loc.root, s_loc.game_id,
                                tier_name, kOverlayArch, kCodegenVersion, kCodegenHash, s_loc.config_hash,
                                kShardFlavour);
    return w > 0 && size_t(w) < out_size;
}

extern "C" uint32_t overlay_cache_segment_of_path(const char* path) {
    if (!path) return kSegKseg0;
    // For "c/seg-kseg1/a.dll" the last separator is at 11 and the walk back stops at 2, leaving
    // "seg-kseg1" and so KSEG1. A bare file name leaves an empty slice, which means KSEG0.
    const size_t end = folder_length(path);
    size_t start = end;
    while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') --start;
    return segment_of_folder_name(path + start, end - start);
}

extern "C" int overlay_cache_path_equal(const char* a, const char* b) {
    if (!a || !b) return 0;
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b)) return 0;
    // At least one string has ended here; they are equal only if both have, so a mere prefix does
    // not match.
    return *a == *b;
}

extern "C" int overlay_cache_find(const char* path) {
    if (!path) return -1;
    const uint64_t h = folded_path_hash(path);
    for (int i = 0; i < g_cache_idx_count; ++i)
        if (s_cache_path_hash[i] == h && overlay_cache_path_equal(g_cache_idx[i].path, path)) return i;
    return -1;
}

extern "C" int overlay_cache_tier_of_path(const char* path) {
    if (!path) return 0;
    const int i = overlay_cache_find(path);
    if (i >= 0) return g_cache_idx[i].tier;
    // For a path not in the index, whole components are compared: "x/gcc-old/tcc/a.dll" gives 1,
    // because "gcc-old" is not "gcc".
    const char* p = path;
    while (*p) {
        while (*p == '/' || *p == '\\') ++p;
        const char* start = p;
        while (*p && *p != '/' && *p != '\\') ++p;
        const size_t n = size_t(p - start);
        if (name_equals_nocase(start, n, "gcc")) return 2;
        if (name_equals_nocase(start, n, "tcc")) return 1;
    }
    return 0;
}

extern "C" int cache_path_is_bios_resident(const char* path) {
    char rpath[kCachePathMax + 16];
    if (!path || !companion_path(path, kResidentExt, rpath, sizeof rpath)) return 0;
    FILE* f = std::fopen(rpath, "rb");
    if (!f) return 0;
    char head[256];
    const size_t n = std::fread(head, 1, 255, f);
    std::fclose(f);
    const size_t mn = std::strlen(kResidentMarkerText);
    // Written as i + mn <= n because n - mn would wrap around for a file shorter than the marker.
    // The 30-character marker may start at offset 225 at the latest to lie within the 255 bytes
    // read.
    for (size_t i = 0; i + mn <= n; ++i)
        if (std::memcmp(head + i, kResidentMarkerText, mn) == 0) return 1;
    return 0;
}

extern "C" void scan_one_cache_dir(const char* folder, int tier) {
    if (!folder) return;
    size_t end = std::strlen(folder);
    while (end > 0 && (folder[end - 1] == '/' || folder[end - 1] == '\\')) --end;
    size_t start = end;
    while (start > 0 && folder[start - 1] != '/' && folder[start - 1] != '\\') --start;
    // The segment depends on the folder alone, so it is worked out once and copied into each
    // entry.
    FolderScan fs{folder, tier, segment_of_folder_name(folder + start, end - start)};
    host_dir_each(folder, kShardPattern, 0, add_one_file, &fs);
}

extern "C" void abi_preflight_sweep(const char* folder) {
    if (!folder) return;
    char marker[kCachePathMax + 32];
    if (!abi_marker_path(folder, marker, sizeof marker)) return;
    // The marker vouches for the whole folder: while it exists, no library in it is opened by the
    // sweep.
    if (access(marker, F_OK) == 0) return;
    Preflight p{folder};
    // A failed listing leaves no marker, so the next scan tries again.
    if (host_dir_each(folder, kShardPattern, 0, preflight_one, &p) < 0) return;
    // One rejection is enough to withhold the marker. The next scan indexes the rejected files
    // again, and only another sweep takes them out.
    if (p.rejected > 0) {
        overlay_loader_msg("abi preflight: rejected %d stale DLL(s), kept %d in %s", p.rejected, p.kept, folder);
        return;
    }
    // Only the marker's existence is tested, so it stays empty. If it cannot be created, the cost
    // is a repeated sweep at the next scan.
    const int fd = open(marker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}

extern "C" void scan_tier_cache_dirs(const char* tier_name, int tier) {
    char dir[kCachePathMax];
    if (!overlay_cache_shard_dir(tier_name, dir, sizeof dir)) return;
    // The listing has to come before the sweep, which removes rejected files from the index.
    scan_one_cache_dir(dir, tier);
    abi_preflight_sweep(dir);
    for (const char* seg : kSegmentDirs) {
        char sub[kCachePathMax];
        const int w = std::snprintf(sub, sizeof sub, "%s/%s", dir, seg);
        if (w <= 0 || size_t(w) >= sizeof sub) continue;
        scan_one_cache_dir(sub, tier);
        abi_preflight_sweep(sub);
    }
}

extern "C" void warn_on_cgtag_mismatch(const char* tier_name) {
    if (!s_loc.set || !tier_name) return;
    char tier_dir[kCachePathMax];
    const int w = std::snprintf(tier_dir, sizeof tier_dir, "%s/%s/%s/%s", s_loc.root, s_loc.game_id, tier_name,
                                kOverlayArch);
    if (w <= 0 || size_t(w) >= sizeof tier_dir) return;
    TagSearch t{tier_dir, {}};
    overlay_cache_tag(t.own_tag, sizeof t.own_tag);
    host_dir_each(tier_dir, "cg*", 1, check_other_tag, &t);
}

// gcc goes first, so its entries get the index space first if the cap is reached.
extern "C" void scan_cache_dir(void) {
    scan_tier_cache_dirs("gcc", 2);
    scan_tier_cache_dirs("tcc", 1);
    // Entries kept from an earlier scan did not pass through add_one_file again, so this picks up
    // a resident companion that has appeared or gone since.
    for (int i = 0; i < g_cache_idx_count; ++i)
        g_cache_idx[i].bios_resident = cache_path_is_bios_resident(g_cache_idx[i].path);
    // Comes after both sweeps, whose removals may have moved entries, and before the manifests are
    // added under their final positions.
    overlay_lazy_reset();
    // An overflow skips everything below, including overlay_exact_mark_registered and the
    // inventory.
    if (!index_manifests()) return;
    overlay_exact_mark_registered();
    if (g_cache_idx_count == 0) {
        warn_on_cgtag_mismatch("gcc");
        warn_on_cgtag_mismatch("tcc");
    }
    if (s_inventory_env.get()) print_inventory();
}

extern "C" void overlay_loader_check_cache(uint32_t, uint32_t) {}

extern "C" int psx_overlay_posix_scan_cache_dir(const char*, int) { return 0; }
extern "C" int psx_overlay_posix_find_other_cache_tag(const char*, const char*, char*, size_t) { return 0; }
extern "C" void* psx_overlay_posix_library_open(const char*) { return nullptr; }
extern "C" void* psx_overlay_posix_library_symbol(void*, const char*) { return nullptr; }
extern "C" void* psx_overlay_posix_library_entry(void*, uint32_t) { return nullptr; }
extern "C" void psx_overlay_posix_library_close(void*) {}
