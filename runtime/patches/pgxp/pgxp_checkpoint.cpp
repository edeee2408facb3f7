// PGXP checkpoints around extra render passes, word-shadow records and the store ring.
#include <cstdlib>
#include <cstring>

#include "runtime/core/memory/memory.h"
#include "runtime/core/memory/mod_memory.h"
#include "runtime/patches/pgxp/pgxp_internal.h"

namespace Kelvane {

namespace {
// Lets PGXP shadow state be put back after a stretch of emulation has changed it. The outermost
// begin copies the register shadows and counters; until its rollback, memory entries passed to
// pgxp_checkpoint_log have their old contents saved before they are overwritten. Rollback replays
// that log, and where the log is incomplete it invalidates all shadows instead. Restoring a
// captured word needs an open checkpoint, while the store ring works independently of checkpoints.
const uint32_t k_no_trace_pc = 0;
const int32_t k_no_trace_frame = 0;
}  // namespace

int32_t g_pgxp_ck_depth;
int32_t g_pgxp_inline_ok;
int32_t g_pgxp_inline_store_ok;
PgxpStoreRing g_pgxp_ring = {nullptr, 0, &k_no_trace_pc, &k_no_trace_frame, 0, 0};

namespace {

// One bit per entry: RAM entries come first and scratchpad entries follow, the numbering bit_of
// produces.
constexpr uint64_t k_bits = uint64_t(k_pgxp_ram_entries) + k_pgxp_scratch_entries;
constexpr uint32_t k_first_log_cap = 0x10000;

struct LogEntry {
    PGXPValue* entry;
    uint64_t bit;
    PGXPValue saved;
};

struct Checkpoint {
    uint64_t* bits;
    LogEntry* log;
    uint32_t cap, n;
    // RAM shadow base at begin; bit numbers of RAM entries are offsets from it, so a changed base
    // makes the checkpoint lossy.
    PGXPValue* ram;
    // Set once some change may be missing from the log; rollback then has to invalidate
    // everything.
    uint8_t lossy;
    PGXPValue gpr[k_pgxp_gpr_count], gte[32], gtc[32];
    PGXPScalar gpr_s[k_pgxp_gpr_count], gte_s[32], gtc_s[32];
    uint32_t gen;
    int32_t suppress, deferred;
} s_ck;

uint64_t bit_of(const PGXPValue* e) {
    if (e >= g_scratch && e < g_scratch + k_pgxp_scratch_entries) return k_pgxp_ram_entries + uint64_t(e - g_scratch);
    return uint64_t(e - g_ram);
}

// When realloc fails the old block and cap stay as they were, so the records already logged can
// still be rolled back.
bool grow_log(void) {
    const uint32_t cap = s_ck.cap ? s_ck.cap * 2 : k_first_log_cap;
    void* p = realloc(s_ck.log, sizeof(LogEntry) * cap);
    if (!p) return false;
    s_ck.log = (LogEntry*)p;
    s_ck.cap = cap;
    return true;
}

// Drops the segment and the low two bits, then folds RAM mirrors with the mask: 0x80001234 and
// 0xA0001234 give the same address.
uint32_t canonical(uint32_t address) {
    const uint32_t p = address & 0x1FFFFFFC;
    return p <= 0x7FFFFF ? (p & g_psx_ram_mask) : p;
}

bool word_in_range(uint32_t address) {
    if ((address & 3) || address > 0xBFFFFFFF) return false;
    const uint32_t p = address & 0x1FFFFFFF;
    return p <= 0x7FFFFF || (address & 0x1FFFFC00) == 0x1F800000 || psx_mod_gpu_dma_memory_contains(address, 4);
}

}  // namespace

void pgxp_inline_gate_update(void) {
    g_pgxp_inline_ok = g_pgxp_active && g_pgxp_ck_depth == 0;
    g_pgxp_inline_store_ok = g_pgxp_inline_ok && !g_pgxp_ring.kept;
}

void pgxp_checkpoint_mark_lossy(void) {
    if (g_pgxp_ck_depth > 0) s_ck.lossy = 1;
}
int pgxp_checkpoint_open(void) { return g_pgxp_ck_depth > 0; }

// Must be called before the entry is modified, since it saves what the entry holds now.
void pgxp_checkpoint_log(PGXPValue* e, uint64_t bit) {
    if (!s_ck.bits || s_ck.lossy || s_ck.ram != g_ram) {
        s_ck.lossy = 1;
        return;
    }
    uint64_t& w = s_ck.bits[bit >> 6];
    const uint64_t m = uint64_t(1) << (bit & 63);
    // Already saved in this checkpoint; a second record would hold a value written since begin.
    if (w & m) return;
    if (s_ck.n == s_ck.cap && !grow_log()) {
        s_ck.lossy = 1;
        return;
    }
    // Set only once the log has room, so a set bit has a record through which rollback clears it.
    w |= m;
    s_ck.log[s_ck.n++] = {e, bit, *e};
}

void pgxp_checkpoint_log_entry(PGXPValue* e) { pgxp_checkpoint_log(e, bit_of(e)); }

void pgxp_checkpoint_power_on(void) {
    // The log count is dropped below, so no rollback would clear these bits; left set, they would
    // keep the next checkpoint from saving those entries.
    if (s_ck.bits) memset(s_ck.bits, 0, sizeof(uint64_t) * ((k_bits + 63) / 64));
    uint64_t* bits = s_ck.bits;
    LogEntry* log = s_ck.log;
    const uint32_t cap = s_ck.cap;
    s_ck = {};
    s_ck.bits = bits;
    s_ck.log = log;
    s_ck.cap = cap;
    g_pgxp_ck_depth = 0;
    pgxp_inline_gate_update();
    pgxp_set_trace_sources(nullptr, nullptr);
}

void pgxp_store_ring_append(uint32_t address, uint32_t value, uint8_t op, uint8_t reg, uint8_t src_live,
                            uint16_t src_flags, uint16_t dst_flags, int32_t x16, int32_t y16) {
    PgxpStoreRingEntry* const ring = g_pgxp_ring.entries;
    if (!ring || !g_pgxp_ring.kept) return;
    const uint64_t seq = g_pgxp_ring.seq;
    g_pgxp_ring.seq = seq + 1;
    PgxpStoreRingEntry& r = ring[seq & (k_pgxp_store_ring_cap - 1)];
    r.sequence = seq;
    r.frame = uint32_t(*g_pgxp_ring.trace_frame);
    r.pc = *g_pgxp_ring.trace_pc;
    r.address = address;
    r.value = value;
    r.opcode = op;
    r.reg = reg;
    r.source_live = src_live;
    r.pad = 0;
    r.source_flags = src_flags;
    r.dest_flags = dst_flags;
    r.x16 = x16;
    r.y16 = y16;
}

void pgxp_store_ring_gate(void) {
    g_pgxp_ring.kept = g_pgxp_ring.entries && g_pgxp_ring.reader;
    pgxp_inline_gate_update();
}

}  // namespace Kelvane

using namespace Kelvane;

extern "C" int pgxp_checkpoint_begin(void) {
    const bool nested = g_pgxp_ck_depth++ > 0;
    pgxp_inline_gate_update();
    // Inner levels only count: an inner rollback restores nothing, and the state returns to the
    // outermost begin.
    if (nested) return g_pgxp_ck_depth;
    if (!s_ck.bits) {
        s_ck.bits = (uint64_t*)calloc((k_bits + 63) / 64, sizeof(uint64_t));
        if (!s_ck.bits) s_ck.lossy = 1;
    }
    s_ck.ram = g_ram;
    s_ck.n = 0;
    memcpy(s_ck.gpr, g_gpr, sizeof g_gpr);
    memcpy(s_ck.gte, g_gte, sizeof g_gte);
    memcpy(s_ck.gtc, g_gtc, sizeof g_gtc);
    memcpy(s_ck.gpr_s, g_gpr_s, sizeof g_gpr_s);
    memcpy(s_ck.gte_s, g_gte_s, sizeof g_gte_s);
    memcpy(s_ck.gtc_s, g_gtc_s, sizeof g_gtc_s);
    s_ck.gen = g_pgxp.gen;
    s_ck.suppress = g_pgxp.suppress;
    s_ck.deferred = g_pgxp.deferred_invalidate;
    return g_pgxp_ck_depth;
}

extern "C" int pgxp_checkpoint_rollback(void) {
    if (g_pgxp_ck_depth == 0) return 0;
    --g_pgxp_ck_depth;
    pgxp_inline_gate_update();
    if (g_pgxp_ck_depth > 0) return g_pgxp_ck_depth;
    // Clearing just the logged bits leaves the bitmap empty for the next begin without sweeping
    // all of it.
    for (uint32_t i = s_ck.n; i-- > 0;) {
        const LogEntry& l = s_ck.log[i];
        *l.entry = l.saved;
        s_ck.bits[l.bit >> 6] &= ~(uint64_t(1) << (l.bit & 63));
    }
    s_ck.n = 0;
    memcpy(g_gpr, s_ck.gpr, sizeof g_gpr);
    memcpy(g_gte, s_ck.gte, sizeof g_gte);
    memcpy(g_gtc, s_ck.gtc, sizeof g_gtc);
    memcpy(g_gpr_s, s_ck.gpr_s, sizeof g_gpr_s);
    memcpy(g_gte_s, s_ck.gte_s, sizeof g_gte_s);
    memcpy(g_gtc_s, s_ck.gtc_s, sizeof g_gtc_s);
    g_pgxp.gen = s_ck.gen;
    g_pgxp.suppress = s_ck.suppress;
    g_pgxp.deferred_invalidate = s_ck.deferred;
    // Depends on the suppress count restored above.
    pgxp_set_active(g_pgxp.enabled && g_pgxp.suppress == 0);
    // Comes after the restores, which would otherwise bring back register shadows and the
    // generation over the invalidation.
    if (s_ck.lossy || s_ck.ram != g_ram) {
        s_ck.lossy = 0;
        pgxp_invalidate_all();
    }
    return 0;
}

extern "C" int pgxp_checkpoint_depth(void) { return g_pgxp_ck_depth; }

extern "C" void pgxp_set_trace_sources(const uint32_t* pc, const int32_t* frame) {
    g_pgxp_ring.trace_pc = pc ? pc : &k_no_trace_pc;
    g_pgxp_ring.trace_frame = frame ? frame : &k_no_trace_frame;
}

extern "C" void pgxp_store_ring_record(int on) {
    g_pgxp_ring.reader = on != 0;
    pgxp_store_ring_gate();
}
extern "C" int pgxp_store_ring_recording(void) { return g_pgxp_ring.reader; }

// Returns the running count, not the number held: at 5 the newest entry is at index 4, and past
// the capacity indexes wrap.
extern "C" uint64_t pgxp_store_ring(const PgxpStoreRingEntry** ring, uint32_t* capacity) {
    if (ring) *ring = g_pgxp_ring.entries;
    if (capacity) *capacity = g_pgxp_ring.entries ? k_pgxp_store_ring_cap : 0;
    return g_pgxp_ring.entries ? g_pgxp_ring.seq : 0;
}

extern "C" int pgxp_capture_word_shadow(uint32_t address, uint32_t value, PGXPWordShadow* out) {
    if (!out || !word_in_range(address)) return 0;
    *out = {};
    out->address = canonical(address);
    out->value = value;
    out->generation = g_pgxp.gen;
    const PGXPValue* e = pgxp_ptr(address);
    // A shadow whose value differs from the caller's word is out of date, so the record stays not
    // live, yet the capture still succeeds.
    if (g_pgxp.enabled && e && pgxp_live(*e) && e->value == value) {
        out->live = 1;
        out->x16 = e->x16;
        out->y16 = e->y16;
        out->z = e->z;
        out->flags = e->flags;
        memcpy(out->projection, e->projection, sizeof out->projection);
    }
    return 1;
}

// Returns 1 when the word's shadow now agrees with the record, 0 when the record is refused.
static int restore_word(uint32_t address, uint32_t value, const PGXPWordShadow* rec, bool relocated) {
    if (g_pgxp_ck_depth == 0 || s_ck.lossy || !rec || !word_in_range(address)) return 0;
    if (canonical(rec->address) != rec->address || (rec->address & 3)) return 0;
    if (!relocated && rec->address != canonical(address)) return 0;
    // Compared with the generation at begin, not the current one, which may have moved on; the
    // entry written below gets the current one so that it counts as live.
    if (rec->value != value || rec->live > 1 || rec->generation != s_ck.gen) return 0;
    if (rec->live && !g_pgxp.enabled) return 0;
    // With no entry to write, an empty record is already satisfied, but a live one cannot be
    // honoured.
    if (!pgxp_ptr(address)) return rec->live ? 0 : 1;
    PGXPValue* e = pgxp_ptr_w(address);
    // If the checkpoint is lossy by now, the old entry may not be in the log, so it is left
    // unwritten.
    if (s_ck.lossy) return 0;
    if (!rec->live) {
        *e = {};
        return 1;
    }
    *e = {rec->x16, rec->y16, rec->z, rec->flags, rec->value, g_pgxp.gen, {}};
    memcpy(e->projection, rec->projection, sizeof e->projection);
    return 1;
}

extern "C" int pgxp_restore_word_shadow(uint32_t address, uint32_t value, const PGXPWordShadow* rec) {
    return restore_word(address, value, rec, false);
}

extern "C" int pgxp_restore_relocated_word_shadow(uint32_t address, uint32_t value, const PGXPWordShadow* rec) {
    return restore_word(address, value, rec, true);
}
