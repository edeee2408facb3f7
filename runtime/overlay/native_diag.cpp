// Native call diagnostics: the fingerprint log and its file, the ring of
// recent native calls, the hot-function table, the JSON dumps of candidates
// and lazy rows, and the status and counter queries. Nothing in the loader
// depends on them. The two rings are allocated on first use.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cdrom/hash.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/diag/hooks.h"
#include "runtime/host/env.h"
#include "runtime/host/json_text.h"
#include "runtime/overlay/native_dispatch.h"
#include "runtime/overlay/native_policy.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/shard_loader.h"

namespace {

// Drops the top three address bits, so 0x80012340 and 0xA0012340 both become 0x12340.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
// Record number n goes to slot n % 65536, so a full log holds the latest 65536 calls.
constexpr uint32_t kFpRing = 65536;
constexpr uint32_t kNativeRing = 16384;
constexpr int kHotSlots = 256;

// In both register arrays, index 0 to 31 are the general registers, 32 is HI and 33 is LO. The two
// CRCs cover the same registers except r0.
struct NativeFingerprint {
    uint64_t seq;
    uint64_t cycle;
    uint32_t addr;
    uint32_t in;
    uint32_t out;
    int32_t native;
    uint32_t in_regs[34];
    uint32_t out_regs[34];
};

// `returned` stays 0 while the call is still running, so a dump taken in the middle of nested
// calls shows which ones are open. Numbering starts at 1; a seq of 0 marks a slot not used yet.
struct NativeCallRecord {
    uint32_t addr;
    uint32_t crc;
    uint32_t frame;
    uint64_t seq;
    int32_t returned;
};

// One slot serves every address with the same hash. There is no chain: a different address takes
// the slot over and starts again at 1, so the counts are approximate.
struct HotSlot {
    uint32_t addr;
    uint64_t count;
};

NativeFingerprint* s_fp = nullptr;
// Counts records written since the last reset, including those already overwritten, and also picks
// the next slot.
uint64_t s_fp_seq = 0;
int s_fp_enabled = -1;  // -1: not read yet
NativeCallRecord* s_nring = nullptr;
// Moves in step with s_nring_seq: record seq sits in slot (seq - 1) % kNativeRing.
// native_ring_returned relies on this, so change both together.
uint32_t s_nring_pos = 0;
uint64_t s_nring_seq = 0;
HotSlot s_native_hot[kHotSlots];

// A JSON text written into a caller's buffer, never past it.
struct Out {
    char* buf;
    size_t size;
    size_t n;
};

// Every dump line goes through here.
#define put(o, ...) ((o).n = json_appendf((o).buf, (o).size, (o).n, __VA_ARGS__))
// A list record goes in whole or not at all (the list then ends), so the
// closing text always fits.
#define put_record(o, reserve, ...) grew(o, json_append_whole((o).buf, (o).size, (o).n, (reserve), __VA_ARGS__))

// An unchanged length means the record did not go in, which tells the dump loop to stop.
bool grew(Out& o, size_t n) {
    const bool more = n != o.n;
    o.n = n;
    return more;
}

// Compares before subtracting, because the unsigned difference would wrap to a huge value if n
// ever reached past size.
size_t room(const Out& o) { return o.size > o.n ? o.size - o.n : 0; }

// Ends the buffer at once, so a caller reads an empty string even if nothing is appended. A null
// or zero-sized buffer is left alone.
Out out_begin(char* buffer, size_t size) {
    if (buffer && size) buffer[0] = 0;
    return Out{buffer, size, 0};
}

// r1..r31, HI, LO as little-endian bytes.
uint32_t regs_crc(const uint32_t* gpr, uint32_t hi, uint32_t lo) {
    // 33 words of 4 bytes make 132 bytes. r0 is left out because it is constantly zero on this
    // CPU.
    uint8_t bytes[33 * 4];
    uint32_t words[33];
    for (int i = 1; i < 32; ++i) words[i - 1] = gpr[i];
    words[31] = hi;
    words[32] = lo;
    // Splitting the words by shifts fixes the byte order, so the CRC does not depend on the host.
    for (int i = 0; i < 33; ++i)
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = uint8_t(words[i] >> (8 * b));
    return crc32_compute(bytes, sizeof bytes);
}

// Hashes what memory holds now and compares it with the candidate's expected CRC. It changes
// neither the candidate's state nor its stored generation sum, so a dump cannot disturb dispatch.
uint32_t live_crc(const NativeCandidate& k, int* match) {
    int fits = 0;
    const uint32_t live = overlay_ranges_crc(k.range_start, k.range_length, k.range_count, &fits);
    *match = fits && live == k.crc;
    return live;
}

// Writes the inside of a JSON array; the caller supplies the brackets.
void put_regs(FILE* f, const uint32_t* regs) {
    for (int i = 0; i < 34; ++i) std::fprintf(f, "%s\"0x%08X\"", i ? "," : "", regs[i]);
}

}  // namespace

// ---- Fingerprints ------------------------------------------------------------------

int overlay_fp_on(void) {
    // The environment is read on the first call and the answer kept until native_diag_reset puts
    // -1 back.
    if (s_fp_enabled < 0) s_fp_enabled = env_flag("PSX_OVERLAY_FP_LOG", ENV_NONZERO, 0);
    return s_fp_enabled;
}

extern "C" int overlay_fp_enabled(void) { return overlay_fp_on(); }

// Taken before a native call so that overlay_fp_log can later pair the old registers with the new
// ones. With a null argument the snapshot is left unfilled.
extern "C" void overlay_regs_snap(OverlayRegsSnapshot* s, const CPUState* cpu) {
    if (!s || !cpu) return;
    std::memcpy(s->gpr, cpu->gpr, sizeof s->gpr);
    s->hi = cpu->hi;
    s->lo = cpu->lo;
}

extern "C" uint32_t overlay_regs_crc(const CPUState* ctx) { return ctx ? regs_crc(ctx->gpr, ctx->hi, ctx->lo) : 0; }

// Stores one before/after pair and returns the CRC of the registers after the call. It does not
// test the enable flag itself: overlay_loader_call_native does that before it takes the snapshot.
// A return of 0 can mean null input or a failed allocation.
extern "C" uint32_t overlay_fp_log(uint32_t address, const OverlayRegsSnapshot* before, const CPUState* ctx,
                                   int native) {
    if (!before || !ctx) return 0;
    if (!s_fp) {
        s_fp = static_cast<NativeFingerprint*>(std::calloc(kFpRing, sizeof(NativeFingerprint)));
        // The sequence has not moved yet, so a failed allocation leaves the count right and the
        // next call tries again.
        if (!s_fp) return 0;
    }
    // The slot is chosen from the old sequence value; the next line stores that value and then
    // advances it.
    NativeFingerprint& r = s_fp[s_fp_seq % kFpRing];
    r.seq = s_fp_seq++;
    r.cycle = psx_get_cycle_count();
    r.addr = address & kPhysMask;
    r.native = native ? 1 : 0;
    std::memcpy(r.in_regs, before->gpr, sizeof before->gpr);
    r.in_regs[32] = before->hi;
    r.in_regs[33] = before->lo;
    std::memcpy(r.out_regs, ctx->gpr, sizeof ctx->gpr);
    r.out_regs[32] = ctx->hi;
    r.out_regs[33] = ctx->lo;
    r.in = regs_crc(before->gpr, before->hi, before->lo);
    r.out = regs_crc(ctx->gpr, ctx->hi, ctx->lo);
    return r.out;
}

extern "C" uint64_t overlay_loader_fp_count(void) { return s_fp_seq; }

// Writes the held records as a JSON array, oldest first, and returns how many there were.
// 0xFFFFFFFF reports a null file or a stream error; with no records the output is an empty array.
extern "C" uint32_t overlay_loader_write_fp(FILE* f) {
    if (!f) return 0xFFFFFFFFu;
    std::fputs("[", f);
    // After 70000 records n is 65536, so the walk starts at sequence 4464 in slot 4464 and wraps
    // round to the newest.
    const uint64_t n = s_fp_seq < kFpRing ? s_fp_seq : kFpRing;
    for (uint64_t i = 0; s_fp && i < n; ++i) {
        const NativeFingerprint& r = s_fp[(s_fp_seq - n + i) % kFpRing];
        std::fprintf(f,
                     "%s{\"seq\":%llu,\"cycle\":%llu,\"addr\":\"0x%08X\",\"in\":\"0x%08X\",\"out\":\"0x%08X\","
                     "\"native\":%d,\"in_regs\":[",
                     i ? ",\n" : "", (unsigned long long)r.seq, (unsigned long long)r.cycle, r.addr, r.in, r.out,
                     r.native);
        put_regs(f, r.in_regs);
        std::fputs("],\"out_regs\":[", f);
        put_regs(f, r.out_regs);
        std::fputs("]}", f);
    }
    std::fputs("]\n", f);
    return std::ferror(f) ? 0xFFFFFFFFu : uint32_t(n);
}

// ---- Native call ring and hot table --------------------------------------------

uint64_t native_ring_push(uint32_t address, uint32_t crc) {
    // Called from native_run before the shard function starts. The returned number is the ticket
    // for native_ring_returned; 0 means the ring could not be allocated and nothing was recorded.
    if (!s_nring) {
        s_nring = static_cast<NativeCallRecord*>(std::calloc(kNativeRing, sizeof(NativeCallRecord)));
        if (!s_nring) return 0;
    }
    NativeCallRecord& r = s_nring[s_nring_pos];
    // The sequence is raised before it is stored, which keeps 0 free as the mark of an empty slot.
    r = {address, crc, uint32_t(g_frame_count), ++s_nring_seq, 0};
    s_nring_pos = (s_nring_pos + 1) % kNativeRing;
    return r.seq;
}

// Marks the call as finished, unless later calls have already reused its slot.
void native_ring_returned(uint64_t seq) {
    if (!s_nring || seq == 0) return;
    // Number 16385 lands in slot 0, where number 1 was. If call 1 returns after that, the
    // comparison below fails and the newer record keeps its own flag.
    NativeCallRecord& r = s_nring[(seq - 1) % kNativeRing];
    if (r.seq == seq) r.returned = 1;
}

void native_hot_count(uint32_t entry) {
    if (!overlay_loader_native_hot_enabled()) return;
    // Entries are counted in words. 177 is odd, so 256 neighbouring words fill 256 different
    // slots: 0x10000 goes to slot 0 and 0x10004 to slot 177. Entries 0x400 bytes apart collide, so
    // 0x10400 shares slot 0 with 0x10000.
    HotSlot& s = s_native_hot[(entry / 4u) * 177u % kHotSlots];
    if (s.addr != entry) s = {entry, 1};
    else ++s.count;
}

// Reports the busiest entry since the previous call and starts a new counting period. With
// counting off, or nothing counted, it returns 0 and sets the address to 0.
extern "C" uint64_t overlay_loader_take_hot_native(uint32_t* address) {
    if (address) *address = 0;
    if (!overlay_loader_native_hot_enabled()) return 0;
    int best = 0;
    for (int i = 1; i < kHotSlots; ++i)
        if (s_native_hot[i].count > s_native_hot[best].count) best = i;
    const uint64_t count = s_native_hot[best].count;
    if (address && count) *address = s_native_hot[best].addr;
    // The addresses stay in place with a count of 0, so the same entry goes on to 1 at its next
    // call.
    for (HotSlot& s : s_native_hot) s.count = 0;
    return count;
}

// Lists the calls newest first, so a small buffer loses the oldest ones.
extern "C" size_t overlay_loader_dump_native_ring(char* buffer, size_t size) {
    Out o = out_begin(buffer, size);
    const NativeDispatchStats& st = *overlay_dispatch_stats();
    put(o, "{\"native_exec\":%d,\"calls_total\":%llu,\"would_run\":%llu,\"in_progress\":\"0x%08X\",\"recent\":[",
        overlay_loader_get_native_exec(), (unsigned long long)st.native_calls_total,
        (unsigned long long)st.would_run_native, overlay_loader_native_inprogress());
    // The room test ends the list early; put_record still has the final say on whether a record
    // fits.
    for (uint32_t i = 0, n = 0; s_nring && i < kNativeRing && room(o) >= 140; ++i) {
        // s_nring_pos is the slot to be written next, so the newest record is one before it.
        // Adding kNativeRing first keeps the unsigned sum from going below zero.
        const NativeCallRecord& r = s_nring[(s_nring_pos + kNativeRing - 1 - i) % kNativeRing];
        // Slots fill in order, so the first empty one met going backwards means there is nothing
        // older.
        if (r.seq == 0) break;
        // The reserve of 2 keeps space for the closing "]}".
        if (!put_record(o, 2, "%s{\"addr\":\"0x%08X\",\"crc\":\"0x%08X\",\"frame\":%u,\"seq\":%llu,\"returned\":%d}", n++ ? "," : "",
            r.addr, r.crc, r.frame, (unsigned long long)r.seq, r.returned)) break;
    }
    put(o, "]}");
    return o.n;
}

// ---- Candidate and lazy-row dumps -------------------------------------------------

extern "C" size_t overlay_loader_dump_candidates(char* buffer, size_t size) {
    Out o = out_begin(buffer, size);
    put(o, "[");
    // n counts the records separately from c because it decides whether a comma goes in front.
    for (int c = 0, n = 0; c < overlay_loader_candidate_count() && room(o) >= 160; ++c) {
        const NativeCandidate& k = *overlay_loader_candidate(c);
        int match = 0;
        // Every listed candidate is hashed again here, so the cost grows with the bytes the
        // candidates cover.
        const uint32_t live = live_crc(k, &match);
        // val_gen is the page generation sum at the last validation and gen is the sum now. When
        // they differ, a watched page has changed since, even if match still reads 1.
        if (!put_record(o, 1,
            "%s{\"addr\":\"0x%08X\",\"state\":%d,\"nranges\":%d,\"crc\":\"0x%08X\",\"live\":\"0x%08X\",\"match\":%d,"
            "\"val_gen\":%u,\"gen\":%u,\"dll\":%d,\"diff_passes\":%u}",
            n++ ? "," : "", k.entry, k.state, k.range_count, k.crc, live, match, k.gen_sum, candidate_gen_sum(&k),
            int(k.dll), k.diff_passes)) break;
    }
    put(o, "]");
    return o.n;
}

// Takes an address in any segment and lists the candidates that share its physical entry, with
// their segment and index added.
extern "C" size_t overlay_loader_dump_candidates_at(uint32_t address, char* buffer, size_t size) {
    Out o = out_begin(buffer, size);
    const uint32_t phys = address & kPhysMask;
    put(o, "[");
    for (int c = 0, n = 0; c < overlay_loader_candidate_count() && room(o) >= 180; ++c) {
        const NativeCandidate& k = *overlay_loader_candidate(c);
        if (k.entry != phys) continue;
        int match = 0;
        const uint32_t live = live_crc(k, &match);
        if (!put_record(o, 1,
            "%s{\"index\":%d,\"addr\":\"0x%08X\",\"seg\":\"0x%08X\",\"state\":%d,\"nranges\":%d,\"crc\":\"0x%08X\","
            "\"live\":\"0x%08X\",\"match\":%d,\"val_gen\":%u,\"gen\":%u,\"dll\":%d,\"diff_passes\":%u,"
            "\"device_touch\":%d}",
            n++ ? "," : "", c, k.entry, k.segment, k.state, k.range_count, k.crc, live, match, k.gen_sum,
            candidate_gen_sum(&k), int(k.dll), k.diff_passes, int(k.device_touch))) break;
    }
    put(o, "]");
    return o.n;
}

// Lists the manifest rows for one entry address, with the cache file behind each and whether
// memory matches its CRC now.
extern "C" size_t overlay_loader_dump_lazy_at(uint32_t address, char* buffer, size_t size) {
    Out o = out_begin(buffer, size);
    const uint32_t phys = address & kPhysMask;
    put(o, "{\"recovered_region\":\"0x%08X\",\"entries\":[", overlay_region_base(phys));
    int n = 0;
    for (int r = overlay_lazy_entry_head(phys); r >= 0 && room(o) >= 320;) {
        const LazyManifestRow* row = overlay_lazy_row(r);
        if (!row) break;
        // The row number is saved and r moved on before the filter below, because `continue` would
        // otherwise visit the same row for ever.
        const int li = r;
        r = row->next_same_hash;
        const ShardManifestEntry& m = row->manifest;
        // The chain links rows with equal hashes, so rows for other addresses can turn up in it.
        if ((m.entry & kPhysMask) != phys) continue;
        // A row may have no cache entry, or an index outside the table. e is then null and the
        // record shows an empty file name and zeros.
        const ShardCacheEntry* e =
            row->cache_entry >= 0 && row->cache_entry < g_cache_idx_count ? &g_cache_idx[row->cache_entry] : nullptr;
        // Just the file name is shown, cut after the last slash; a path without one is used whole.
        const char* slash = e ? std::strrchr(e->path, '/') : nullptr;
        // Escaping can lengthen the text, hence a buffer twice the longest path.
        char file[kCachePathMax * 2];
        json_escape_text(e ? (slash ? slash + 1 : e->path) : "", file, sizeof file);
        int fits = 0;
        const uint32_t live = overlay_ranges_crc(m.range_start, m.range_length, m.range_count, &fits);
        if (!put_record(o, 2,
            "%s{\"li\":%d,\"ci\":%d,\"region\":\"0x%08X\",\"entry\":\"0x%08X\",\"file\":\"%s\",\"funcs\":%d,"
            "\"indexed\":%d,\"loaded\":%d,\"crc\":\"0x%08X\",\"live\":\"0x%08X\",\"match\":%d,\"contains\":%d}",
            n++ ? "," : "", li, row->cache_entry, e ? e->region : 0, m.entry, file, e ? e->functions : 0,
            e ? e->indexed : 0, e ? overlay_loader_path_loaded(e->path) : 0, m.crc, live, fits && live == m.crc,
            lazy_man_contains(&m, m.entry & ~kPhysMask, phys))) break;
    }
    put(o, "]}");
    return o.n;
}

// ---- Queries -------------------------------------------------------------------------

extern "C" void overlay_loader_get_status(int* active, int* registered, int* checked_count, char* cache_dir,
                                          size_t cache_dir_size, char* game_id, size_t game_id_size,
                                          uint32_t* checked_list, int checked_max, int* checked_written,
                                          uint32_t* last_crc, int* last_file_found) {
    // Every output is optional: a null pointer skips that value.
    if (active) *active = overlay_loader_active();
    if (registered) *registered = overlay_loader_registered_count();
    if (checked_count) *checked_count = overlay_lazy_checked_count();
    if (cache_dir && cache_dir_size) std::snprintf(cache_dir, cache_dir_size, "%s", overlay_loader_cache_root());
    if (game_id && game_id_size) std::snprintf(game_id, game_id_size, "%s", overlay_loader_game_id());
    // The list needs both pointers. It stops at the smaller of the rows available and checked_max,
    // and checked_written tells how many were copied.
    if (checked_list && checked_written) {
        int n = 0;
        for (; n < overlay_lazy_checked_count() && n < checked_max; ++n) checked_list[n] = overlay_lazy_checked_at(n);
        *checked_written = n;
    }
    if (last_crc) *last_crc = overlay_loader_last_crc();
    if (last_file_found) *last_file_found = overlay_loader_last_file_found();
}

extern "C" void overlay_loader_get_counters(int* dlls, uint64_t* invalidations, uint32_t* no_manifest,
                                            uint64_t* native_dispatches, uint64_t* interpreted_dispatches,
                                            uint64_t* stale_blocked, uint32_t* last_write_pc,
                                            uint32_t* last_write_addr, uint32_t* last_write_size, int* dlls_again,
                                            uint64_t* revalidations) {
    // The counts come from two places: the loader's own queries and the dispatch statistics, which
    // are read without being cleared.
    const NativeDispatchStats& st = *overlay_dispatch_stats();
    if (dlls) *dlls = overlay_loader_dll_count();
    if (invalidations) *invalidations = st.invalidations;
    if (no_manifest) *no_manifest = overlay_loader_no_manifest();
    if (native_dispatches) *native_dispatches = st.disp_native;
    if (interpreted_dispatches) *interpreted_dispatches = st.disp_interp;
    if (stale_blocked) *stale_blocked = st.stale_blocked;
    if (last_write_pc) *last_write_pc = st.last_write_pc;
    if (last_write_addr) *last_write_addr = st.last_write_addr;
    if (last_write_size) *last_write_size = st.last_write_size;
    if (dlls_again) *dlls_again = overlay_loader_dll_count();
    if (revalidations) *revalidations = st.revalidations;
}

extern "C" void overlay_loader_get_load_timing(uint64_t* total_us, uint64_t* max_us, uint64_t* last_us) {
    // The loader takes the last time first, so the arguments are passed in another order than they
    // arrive here.
    overlay_loader_load_times(last_us, total_us, max_us);
}

extern "C" void overlay_loader_get_reload_debug(int* registered, uint64_t* self_modified, int* candidates, int* dlls,
                                                uint32_t* last_crc, uint64_t* rehashes, uint64_t* rehash_misses,
                                                uint32_t* last_crc_again) {
    const NativeDispatchStats& st = *overlay_dispatch_stats();
    if (registered) *registered = overlay_loader_registered_count();
    if (self_modified) *self_modified = st.selfmod;
    if (candidates) *candidates = overlay_loader_candidate_count();
    if (dlls) *dlls = overlay_loader_dll_count();
    if (last_crc) *last_crc = overlay_loader_last_crc();
    if (rehashes) *rehashes = st.rehashes;
    if (rehash_misses) *rehash_misses = st.rehash_miss;
    if (last_crc_again) *last_crc_again = overlay_loader_last_crc();
}

extern "C" uint64_t overlay_loader_gen_fastpath(void) { return overlay_dispatch_stats()->gen_fastpath; }
extern "C" uint64_t overlay_loader_segment_alias_interp(void) { return overlay_dispatch_stats()->segment_alias_interp; }
extern "C" uint64_t overlay_loader_segment_native(void) { return overlay_dispatch_stats()->segment_native; }

// Returns the file to its state at program start. Pointers are cleared after the free so that the
// next record allocates again, and the fingerprint switch is read afresh.
void native_diag_reset() {
    std::free(s_fp);
    s_fp = nullptr;
    s_fp_seq = 0;
    s_fp_enabled = -1;
    std::free(s_nring);
    s_nring = nullptr;
    s_nring_pos = 0;
    s_nring_seq = 0;
    std::memset(s_native_hot, 0, sizeof s_native_hot);
}
