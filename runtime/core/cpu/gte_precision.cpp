// GTE precision tracking: the timeline, speculative and replayed runs, the
// geometry-correction cache with its checkpoint journal, the frame-generation
// source table and the post-effect projection record.
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "runtime/core/cpu/gte_enhance.h"
#include "runtime/diag/hooks.h"
#include "runtime/gpu/core/gpu_diag.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/pgxp/pgxp_fast.h"

namespace Kelvane::GTE {

namespace {

constexpr int k_grid = 2048;
constexpr size_t k_cells = (size_t)k_grid * k_grid;
constexpr uint32_t k_ring = 131072;
// Masking replaces a modulo, so k_ring has to stay a power of two.
constexpr uint32_t k_ring_mask = k_ring - 1;
constexpr uint32_t k_journal_first = 16384;

// A cell counts only while its generation equals g_geom_generation. Zeroed memory therefore reads
// as unrecorded, because the live generation skips 0.
struct GeomCacheCell {
    int32_t x16, y16;
    uint32_t generation;
    uint32_t ambiguous;
};
static_assert(sizeof(GeomCacheCell) == 16);

// The cell's contents from before its first write under the open checkpoint.
struct GeomJournalEntry {
    GeomCacheCell* cell;
    GeomCacheCell saved;
};

// One projected vertex: hash identifies the source vertex and its call site, x, y, z are its
// unsaturated camera-space position, and h is the scaled projection distance. A seq of 0 marks an
// empty slot.
struct FgSourceRecord {
    uint32_t seq, hash, call_site;
    int32_t x, y, z, h;
};

// latest and second are ring sequence numbers of up to two distinct depths or positions seen at
// one pixel. stamp holds the frame key shifted left by one, with bit 0 set once the pixel has more
// candidates than the cell can represent.
struct FgSourceCell {
    uint32_t latest, second, stamp;
};
static_assert(sizeof(FgSourceCell) == 12);

bool s_speculative_timeline_invalidated = false;

GeomCacheCell* s_geom_cache = nullptr;
uint32_t s_geom_lookups = 0, s_geom_hits = 0, s_geom_miss_unrec = 0, s_geom_miss_ambig = 0;

int32_t s_gck_depth = 0;
// One bit per cache cell, set while that cell has an entry in the journal.
uint8_t* s_gck_bits = nullptr;
GeomJournalEntry* s_gck_log = nullptr;
uint32_t s_gck_n = 0, s_gck_cap = 0;
uint32_t s_gck_generation = 0;
GeomCacheCell* s_gck_cache = nullptr;
int32_t s_gck_spec_depth = 0;
bool s_gck_spec_invalidated = false;
// Set when a cell changed without being journaled, which means a rollback cannot restore the cache
// exactly.
bool s_gck_lossy = false;

FgSourceCell* s_fgsrc = nullptr;
FgSourceRecord* s_fgsrc_ring = nullptr;
uint32_t s_fgsrc_seq = 0;

// state, sequence, state copy, H, OFX, OFY, then the last published four.
std::atomic<uint32_t> s_postfx_projection[10];

// Test seam: refuse the next allocations (0 = allocate normally).
int s_refuse_alloc = 0;

void* alloc_zeroed(size_t n, size_t size) {
    if (s_refuse_alloc) return nullptr;
    return std::calloc(n, size);
}

inline bool in_grid(int32_t x, int32_t y) { return x >= -1024 && x <= 1023 && y >= -1024 && y <= 1023; }
inline int32_t sx_of(uint32_t sxy) { return (int16_t)(sxy & 0xFFFF); }
inline int32_t sy_of(uint32_t sxy) { return (int16_t)(sxy >> 16); }
// Row-major with both axes biased by 1024: (-1024, -1024) is index 0 and (0, 0) is 1024 * 2048 +
// 1024 = 2098176. Callers check the range first.
inline size_t cell_index(int32_t x, int32_t y) { return (size_t)(y + 1024) * k_grid + (size_t)(x + 1024); }

// Limited to 31 bits because the cell stamp needs one bit for its flag. The added 1 gives frame 0
// the key 1, distinct from the 0 in a freshly zeroed cell.
uint32_t frame_key(void) { return (uint32_t)(g_frame_count + 1) & 0x7FFFFFFFu; }

// FNV-1a over the four bytes of w, lowest byte first.
uint32_t fnv_word(uint32_t h, uint32_t w) {
    for (int i = 0; i < 4; ++i) h = (h ^ ((w >> (8 * i)) & 0xFF)) * 0x01000193u;
    return h;
}

// (Out of line: the cache's write, once a projection, then needs no frame.)
[[gnu::noinline]] void journal_cell(GeomCacheCell* c) {
    if (s_gck_cache != s_geom_cache || !s_gck_bits) {
        s_gck_lossy = true;
        return;
    }
    const size_t i = (size_t)(c - s_geom_cache);
    const uint8_t bit = (uint8_t)(1u << (i & 7));
    if (s_gck_bits[i >> 3] & bit) return;
    if (s_gck_n == s_gck_cap) {
        const uint32_t cap = s_gck_cap ? s_gck_cap * 2 : k_journal_first;
        void* grown = s_refuse_alloc ? nullptr : std::realloc(s_gck_log, (size_t)cap * sizeof(GeomJournalEntry));
        if (!grown) {
            s_gck_lossy = true;
            return;
        }
        s_gck_log = (GeomJournalEntry*)grown;
        s_gck_cap = cap;
    }
    s_gck_log[s_gck_n++] = GeomJournalEntry{c, *c};
    s_gck_bits[i >> 3] |= bit;
}

bool fg_close(const FgSourceRecord& a, const FgSourceRecord& b) {
    // Subtracts in 64 bits, since coordinates of opposite sign near the int32 limits would
    // overflow.
    auto near = [](int32_t p, int32_t q) { return (int64_t)p - q <= 2 && (int64_t)q - p <= 2; };
    return near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z);
}

// The ring reuses slots, so a stored sequence number may point at a newer record. For example,
// 131073 lands in slot 1 and makes sequence 1 dead.
bool fg_live(uint32_t seq) { return seq != 0 && s_fgsrc_ring[seq & k_ring_mask].seq == seq; }

void fg_free(void) {
    std::free(s_fgsrc);
    std::free(s_fgsrc_ring);
    s_fgsrc = nullptr;
    s_fgsrc_ring = nullptr;
}

}  // namespace

uint32_t g_geom_generation = 1;
int32_t g_speculative_depth = 0;
bool g_gte_replay_sandbox = false;
int g_geom_enabled = 0;
bool g_postfx_on = false;

void timeline_advance(void) {
    g_gte_nclip.last.precise_valid = false;
    g_gte_nclip.last_zero_safe = false;
    g_gte_nclip.previous.precise_valid = false;
    // Raising the generation invalidates every cache cell without touching the table. On wrap the
    // table is cleared and counting restarts at 1; otherwise cells left from an early generation
    // would match again.
    if (++g_geom_generation == 0) {
        if (s_geom_cache) std::memset((void*)s_geom_cache, 0, k_cells * sizeof(GeomCacheCell));
        g_geom_generation = 1;
    }
}

void geom_cache_write(uint32_t sxy2, int32_t x16, int32_t y16) {
    if (g_speculative_depth != 0 || g_gte_replay_sandbox || !g_geom_enabled || !s_geom_cache) return;
    const int32_t sx = sx_of(sxy2), sy = sy_of(sxy2);
    if (sx < -1023 || sx > 1022 || sy < -1023 || sy > 1022) return;
    if (!Kelvane::g_pgxp.position_fallback) return;  // (pgxp_position_fallback's, with no call)
    GeomCacheCell* c = &s_geom_cache[cell_index(sx, sy)];
    if (s_gck_depth > 0) journal_cell(c);
    if (c->generation == g_geom_generation) {
        if (c->x16 != x16 || c->y16 != y16) c->ambiguous = 1;
    } else {
        *c = GeomCacheCell{x16, y16, g_geom_generation, 0};
    }
}

void postfx_publish(uint32_t h, int32_t ofx, int32_t ofy) {
    auto& p = s_postfx_projection;
    const uint32_t state = p[0].load(std::memory_order_relaxed);
    if (!(state & 1)) return;
    // Slots 6 to 9 remember the last publication so unchanged values cost no sequence bump.
    // Because state is compared too, switching the feature off and on forces a fresh publication.
    if (state == p[6].load(std::memory_order_relaxed) && h == p[7].load(std::memory_order_relaxed) &&
        (uint32_t)ofx == p[8].load(std::memory_order_relaxed) && (uint32_t)ofy == p[9].load(std::memory_order_relaxed))
        return;
    // Sequence lock: the count is odd while the values are being replaced and even again
    // afterwards, which lets the reader detect a torn record. The scheme relies on there being one
    // writer at a time.
    p[1].fetch_add(1, std::memory_order_acq_rel);
    p[3].store(h, std::memory_order_release);
    p[4].store((uint32_t)ofx, std::memory_order_release);
    p[5].store((uint32_t)ofy, std::memory_order_release);
    p[2].store(state, std::memory_order_release);
    p[1].fetch_add(1, std::memory_order_acq_rel);
    p[6].store(state, std::memory_order_relaxed);
    p[7].store(h, std::memory_order_relaxed);
    p[8].store((uint32_t)ofx, std::memory_order_relaxed);
    p[9].store((uint32_t)ofy, std::memory_order_relaxed);
}

void fgsrc_note(const GTEState* s, uint32_t sxy, uint32_t call_site, const GteVertex* v) {
    if (!s_fgsrc) return;
    const int32_t px = sx_of(sxy), py = sy_of(sxy);
    if (!in_grid(px, py)) return;
    uint32_t hash = 0x811C9DC5u;
    hash = fnv_word(hash, call_site);
    // Hashing the untransformed coordinates with the call site gives the same vertex the same hash
    // even when the camera moves. Each coordinate enters as its 16-bit pattern, so -1 contributes
    // 0xFFFF.
    hash = fnv_word(hash, (uint16_t)v->x);
    hash = fnv_word(hash, (uint16_t)v->y);
    hash = fnv_word(hash, (uint16_t)v->z);
    if (hash == 0) hash = 1;
    uint32_t seq = s_fgsrc_seq + 1;
    // Sequence 0 means empty in both tables, so the counter steps over it on wrap.
    if (seq == 0) seq = 1;
    s_fgsrc_seq = seq;
    auto cam = [&](int32_t tr, int16_t a, int16_t b, int16_t c) {
        // Matrix entries have 12 fraction bits, so the translation is scaled by 0x1000 before the
        // sum. With tr = 50, a = 0x1000, v->x = 100 and the rest 0, the result is (204800 +
        // 409600) >> 12 = 150.
        return (int32_t)(((int64_t)tr * 0x1000 + (int64_t)a * v->x + (int64_t)b * v->y + (int64_t)c * v->z) >> 12);
    };
    FgSourceRecord& rec = s_fgsrc_ring[seq & k_ring_mask];
    rec = FgSourceRecord{seq,
                         hash,
                         call_site,
                         cam(s->TRX, s->RT11, s->RT12, s->RT13),
                         cam(s->TRY, s->RT21, s->RT22, s->RT23),
                         cam(s->TRZ, s->RT31, s->RT32, s->RT33),
                         (int32_t)gte_h_scaled(s->H)};
    FgSourceCell& cell = s_fgsrc[cell_index(px, py)];
    const uint32_t k = frame_key();
    // The first vertex on this pixel in a new frame replaces the whole cell and clears the
    // overflow bit.
    if ((cell.stamp >> 1) != k) {
        cell = FgSourceCell{seq, 0, k * 2};
        return;
    }
    // The liveness test matters here because storing rec may just have overwritten the slot that
    // latest refers to. Among nearly coincident vertices the smaller hash wins, so the choice
    // between them does not depend on drawing order.
    if (fg_live(cell.latest) && fg_close(s_fgsrc_ring[cell.latest & k_ring_mask], rec)) {
        if (hash < s_fgsrc_ring[cell.latest & k_ring_mask].hash) cell.latest = seq;
        return;
    }
    if (cell.second == 0) {
        cell.second = seq;
        return;
    }
    if (!fg_live(cell.second) || !fg_close(s_fgsrc_ring[cell.second & k_ring_mask], rec)) {
        // A third distinct position, or a second one whose record is gone, marks the pixel as
        // unusable for the rest of the frame.
        cell.stamp |= 1;
    } else if (hash < s_fgsrc_ring[cell.second & k_ring_mask].hash) {
        cell.second = seq;
    }
}

}  // namespace Kelvane::GTE

using namespace Kelvane::GTE;

extern "C" void gte_precision_timeline_invalidate(void) {
    pgxp_invalidate_all();
    // Speculative work may be thrown away, so the generation change waits until the outermost
    // speculation ends. The PGXP invalidation above is not deferred.
    if (g_speculative_depth != 0) {
        s_speculative_timeline_invalidated = true;
        return;
    }
    timeline_advance();
}

extern "C" int gte_precision_speculative_begin(void) {
    // Only the outermost begin clears the pending flag; a nested one must keep an invalidation
    // already requested.
    if (g_speculative_depth++ == 0) s_speculative_timeline_invalidated = false;
    return pgxp_suppress_begin();
}

extern "C" void gte_precision_speculative_end(void) {
    // An end without a matching begin is ignored, which keeps the depth from going negative.
    if (g_speculative_depth == 0) return;
    pgxp_suppress_end();
    // The depth has to reach 0 before a pending invalidation is carried out, and several requests
    // collapse into one advance.
    if (--g_speculative_depth == 0 && s_speculative_timeline_invalidated) {
        timeline_advance();
        s_speculative_timeline_invalidated = false;
    }
}

extern "C" int gte_precision_tracking_set(int on) {
    pgxp_set_enabled(on);
    return pgxp_enabled();
}

extern "C" void gte_precision_store_word(uint32_t address, uint32_t index) {
    // Registers 12 to 15 are the screen-coordinate FIFO, SXY0 to SXY2 and SXYP; other registers
    // carry no projected position to track.
    if (index < 12 || index > 15 || g_gte_replay_sandbox) return;
    pgxp_store_gte_reg(address, index);
}

extern "C" void gte_precision_invalidate_word(void) {}

extern "C" int gte_precision_load_word(uint32_t addr, uint32_t word, int32_t* out_x16, int32_t* out_y,
                                       uint16_t* out_z) {
    if (g_speculative_depth != 0) return 0;
    return pgxp_load_precise_word(addr, word, out_x16, out_y, out_z);
}

extern "C" int gte_replay_sandbox_active(void) { return g_gte_replay_sandbox ? 1 : 0; }

// Returns true only to the caller that opened the sandbox. A caller that gets false must not call
// the matching end, since there is no depth count and it would close the outer sandbox.
extern "C" bool gte_replay_side_effects_begin(void) {
    if (g_gte_replay_sandbox) return false;
    g_gte_replay_sandbox = true;
    pgxp_suppress_begin();
    return true;
}

extern "C" void gte_replay_side_effects_end(void) {
    if (!g_gte_replay_sandbox) return;
    pgxp_suppress_end();
    g_gte_replay_sandbox = false;
}

extern "C" int gte_geometry_correction_set(int on) {
    g_geom_enabled = on != 0;
    s_geom_lookups = s_geom_hits = s_geom_miss_unrec = s_geom_miss_ambig = 0;
    // The 64 MiB table is allocated on first use and kept when correction is switched off. If
    // allocation fails, correction goes back to off.
    if (g_geom_enabled && !s_geom_cache) {
        s_geom_cache = (GeomCacheCell*)alloc_zeroed(k_cells, sizeof(GeomCacheCell));
        if (!s_geom_cache) g_geom_enabled = 0;
    }
    // Retires cells recorded before the switch, so turning correction on again cannot return old
    // positions.
    timeline_advance();
    gpu_pgxp_rederive_enable();
    // Reports the PGXP tracking state. Whether correction itself is on shows in
    // gte_geometry_correction_enabled.
    return pgxp_enabled();
}

extern "C" int gte_geometry_correction_enabled(void) { return g_geom_enabled; }

extern "C" uint32_t gte_geometry_correction_hits(void) { return s_geom_hits; }

extern "C" void gte_geometry_correction_stats(uint32_t* lookups, uint32_t* hits, uint32_t* miss_unrecorded,
                                              uint32_t* miss_ambiguous) {
    if (lookups) *lookups = s_geom_lookups;
    if (hits) *hits = s_geom_hits;
    if (miss_unrecorded) *miss_unrecorded = s_geom_miss_unrec;
    if (miss_ambiguous) *miss_ambiguous = s_geom_miss_ambig;
}

// Each counted lookup ends as exactly one hit, unrecorded miss or ambiguous miss. Calls turned
// away by the first two tests are not counted, and on failure the outputs keep their old values.
static bool geom_lookup(uint32_t sxy, int32_t* out_x16, int32_t* out_y16, bool count) {
    if (!s_geom_cache || !g_geom_enabled || g_speculative_depth != 0) return false;
    const int32_t x = (int16_t)(sxy & 0xFFFF), y = (int16_t)(sxy >> 16);
    if (x < -1024 || x > 1023 || y < -1024 || y > 1023) return false;
    if (count) ++s_geom_lookups;
    const auto& c = s_geom_cache[(size_t)(y + 1024) * 2048 + (size_t)(x + 1024)];
    if (c.generation != g_geom_generation) {
        if (count) ++s_geom_miss_unrec;
        return false;
    }
    if (c.ambiguous) {
        if (count) ++s_geom_miss_ambig;
        return false;
    }
    if (count) ++s_geom_hits;
    if (out_x16) *out_x16 = c.x16;
    if (out_y16) *out_y16 = c.y16;
    return true;
}

extern "C" bool gte_geometry_correction_lookup(uint32_t sxy, int32_t* out_x16, int32_t* out_y16) {
    return geom_lookup(sxy, out_x16, out_y16, true);
}

// Same answer as the normal lookup but leaves the statistics alone.
extern "C" bool gte_geometry_correction_lookup_probe(uint32_t sxy, int32_t* out_x16, int32_t* out_y16) {
    return geom_lookup(sxy, out_x16, out_y16, false);
}

extern "C" void gte_precision_checkpoint_begin(void) {
    pgxp_checkpoint_begin();
    // Only the outermost checkpoint records the GTE state; nested ones affect just the PGXP side.
    if (s_gck_depth++ != 0) return;
    // If this allocation fails the checkpoint still opens, and the first cache write under it sets
    // the lossy flag.
    if (s_geom_cache && !s_gck_bits) s_gck_bits = (uint8_t*)alloc_zeroed(k_cells / 8, 1);
    s_gck_n = 0;
    s_gck_generation = g_geom_generation;
    s_gck_cache = s_geom_cache;
    s_gck_spec_depth = g_speculative_depth;
    s_gck_spec_invalidated = s_speculative_timeline_invalidated;
}

extern "C" void gte_precision_checkpoint_rollback(void) {
    if (s_gck_depth == 0) {
        pgxp_checkpoint_rollback();
        return;
    }
    // Inner rollbacks leave the cache and timeline as they are. The outermost one undoes all
    // writes since the first begin.
    if (--s_gck_depth != 0) {
        pgxp_checkpoint_rollback();
        return;
    }
    for (uint32_t i = s_gck_n; i-- > 0;) {
        GeomJournalEntry& e = s_gck_log[i];
        *e.cell = e.saved;
        if (s_gck_bits) {
            const size_t k = (size_t)(e.cell - s_gck_cache);
            // Clearing just the journaled bits empties the bitmap for the next checkpoint without
            // sweeping all 512 KiB.
            s_gck_bits[k >> 3] &= (uint8_t) ~(1u << (k & 7));
        }
    }
    s_gck_n = 0;
    g_speculative_depth = s_gck_spec_depth;
    s_speculative_timeline_invalidated = s_gck_spec_invalidated;
    // The old generation may return only if every changed cell was restored. If it was 7 at begin
    // and 9 now, going back to 7 makes the earlier cells valid again. A smaller current value
    // means the counter wrapped and the table was cleared, so then, as after a lossy journal or a
    // new cache, everything is invalidated instead.
    if (!s_gck_lossy && s_gck_cache == s_geom_cache && g_geom_generation >= s_gck_generation) {
        g_geom_generation = s_gck_generation;
    } else {
        s_gck_lossy = false;
        timeline_advance();
    }
    pgxp_checkpoint_rollback();
}

extern "C" void gte_fg_source_set(int on) {
    if (!on) {
        fg_free();
        return;
    }
    if (s_fgsrc) return;
    s_fgsrc = (FgSourceCell*)alloc_zeroed(k_cells, sizeof(FgSourceCell));
    s_fgsrc_ring = (FgSourceRecord*)alloc_zeroed(k_ring, sizeof(FgSourceRecord));
    // Both tables exist or neither does, so the rest of the code can test s_fgsrc alone before
    // using the ring.
    if (!s_fgsrc || !s_fgsrc_ring) fg_free();
}

extern "C" int gte_fg_source_enabled(void) { return s_fgsrc ? 1 : 0; }

// out2 needs room for two entries. Returns how many were filled; if the latest record has been
// overwritten, the second one moves to index 0.
extern "C" int gte_fg_source_lookup(uint32_t sxy, GteFgSource* out2) {
    if (!s_fgsrc || !out2) return 0;
    const int32_t x = (int16_t)(sxy & 0xFFFF), y = (int16_t)(sxy >> 16);
    if (x < -1024 || x > 1023 || y < -1024 || y > 1023) return 0;
    const FgSourceCell& c = s_fgsrc[(size_t)(y + 1024) * 2048 + (size_t)(x + 1024)];
    if (c.latest == 0 || (c.stamp & 1)) return 0;
    const uint32_t key = c.stamp >> 1;
    // The key is the recording frame plus 1, so this expression is the age in frames, and ages 0
    // to 4 pass. A cell written in frame 10 has key 11: frame 14 gives 4 and is accepted, frame 15
    // gives 5 and is refused.
    if ((((uint32_t)g_frame_count - key + 1) & 0x7FFFFFFFu) > 4) return 0;
    int n = 0;
    for (uint32_t seq : {c.latest, c.second}) {
        if (!fg_live(seq)) continue;
        const FgSourceRecord& r = s_fgsrc_ring[seq & k_ring_mask];
        out2[n++] = GteFgSource{r.seq, r.hash, r.call_site, r.x, r.y, r.z, r.h};
    }
    return n;
}

extern "C" void gte_postfx_projection_enable(int on) {
    auto& state = s_postfx_projection[0];
    uint32_t cur = state.load(std::memory_order_relaxed);
    const uint32_t bit = on ? 1u : 0u;
    if ((cur & 1) == bit) return;
    // Adding 2 on each switch gives every enabled period its own state value: 0 becomes 3 when
    // turned on, 4 when turned off, then 7. Values published under 3 cannot pass as current under
    // 7.
    state.store(((cur & ~1u) | bit) + 2, std::memory_order_release);
    g_postfx_on = bit != 0;
}

extern "C" bool gte_postfx_projection_read(int32_t* out3) {
    auto& p = s_postfx_projection;
    if (!out3) return false;
    const uint32_t state = p[0].load(std::memory_order_acquire);
    if (!(state & 1)) return false;
    // Gives up after three tries instead of waiting for the writer. The caller then gets false and
    // out3 is untouched.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const uint32_t seq1 = p[1].load(std::memory_order_acquire);
        if (seq1 & 1) continue;
        const uint32_t copy = p[2].load(std::memory_order_acquire);
        const uint32_t h = p[3].load(std::memory_order_acquire);
        const uint32_t ofx = p[4].load(std::memory_order_acquire);
        const uint32_t ofy = p[5].load(std::memory_order_acquire);
        const uint32_t seq2 = p[1].load(std::memory_order_acquire);
        // Accepts the values only if no write overlapped the reads and they belong to the enabled
        // period seen at the start.
        if (seq1 != seq2 || copy != state || p[0].load(std::memory_order_acquire) != state) continue;
        out3[0] = (int32_t)h;
        out3[1] = (int32_t)ofx;
        out3[2] = (int32_t)ofy;
        return true;
    }
    return false;
}

extern "C" uint64_t gte_rtp_ring_total(void) { return 0; }
extern "C" uint64_t gte_latch_total(void) { return 0; }
extern "C" uint64_t gte_intpl_ring_total(void) { return 0; }

// Yields an empty string and length 0, and tolerates a null or zero-sized buffer. The extra
// arguments of the dump functions are ignored.
static int empty_json(char* buf, int capacity) {
    if (buf && capacity > 0) buf[0] = '\0';
    return 0;
}
extern "C" int gte_rtp_ring_dump_json(char* buf, int capacity, ...) { return empty_json(buf, capacity); }
extern "C" int gte_latch_dump_json(char* buf, int capacity, ...) { return empty_json(buf, capacity); }
extern "C" int gte_intpl_ring_dump_json(char* buf, int capacity, ...) { return empty_json(buf, capacity); }
extern "C" int gte_fstat_dump_json(char* buf, int capacity, ...) { return empty_json(buf, capacity); }

// Power-on: nothing allocated, the timeline at 1, no sandbox, no speculation,
// counters and the post-effect record cleared.
extern "C" void gte_precision_power_on_reset(void) {
    g_geom_generation = 1;
    g_speculative_depth = 0;
    s_speculative_timeline_invalidated = false;
    g_gte_replay_sandbox = false;
    g_geom_enabled = 0;
    std::free(s_geom_cache);
    s_geom_cache = nullptr;
    s_geom_lookups = s_geom_hits = s_geom_miss_unrec = s_geom_miss_ambig = 0;
    s_gck_depth = 0;
    std::free(s_gck_bits);
    s_gck_bits = nullptr;
    std::free(s_gck_log);
    s_gck_log = nullptr;
    // The capacity must drop to 0 together with the log pointer, or the next journal write would
    // store through null.
    s_gck_cap = 0;
    s_gck_n = 0;
    s_gck_generation = 0;
    s_gck_cache = nullptr;
    s_gck_spec_depth = 0;
    s_gck_spec_invalidated = false;
    s_gck_lossy = false;
    fg_free();
    s_fgsrc_seq = 0;
    for (auto& w : s_postfx_projection) w.store(0, std::memory_order_relaxed);
    g_postfx_on = false;
    s_refuse_alloc = 0;
}

// Test seams: refused allocations, the generation, and whether the large
// tables exist.
extern "C" void gte_precision_refuse_alloc_for_test(int on) { s_refuse_alloc = on; }
// Setting 0xFFFFFFFF makes the next timeline advance take the wrap path.
extern "C" void gte_precision_set_generation_for_test(uint32_t g) { g_geom_generation = g; }
extern "C" uint32_t gte_precision_generation(void) { return g_geom_generation; }
// Bit mask: 1 for the geometry cache, 2 for the source cells, 4 for the source ring, so 6 means
// only the source tables exist.
extern "C" int gte_precision_tables_allocated(void) {
    return (s_geom_cache ? 1 : 0) | (s_fgsrc ? 2 : 0) | (s_fgsrc_ring ? 4 : 0);
}
