// Segment-miss ring and distinct-target table.
#include "debug/rings/segment_miss.h"

#include <cstring>

namespace {
// Logs dispatch targets that were found under another segment mirror of their address. A note
// checks the target, searches its mirrors through the caller's callback, and records the miss in a
// ring of recent events and in a hash table that counts distinct targets. The summary reads the
// table in ranked order without changing it.
SegmentMissRecord s_ring[PSX_SEGMENT_MISS_RING];
SegmentMissEntry s_table[PSX_SEGMENT_MISS_TABLE];
uint64_t s_total = 0;
uint32_t s_unique = 0;

// The order of the summary: count descending, then pc ascending.
bool before(const SegmentMissEntry& a, const SegmentMissEntry& b) {
    return a.count != b.count ? a.count > b.count : a.pc < b.pc;
}
}  // namespace

// The running total serves as both sequence number and ring position. A pc of 0 goes into the ring
// but not the table, where 0 marks a free slot.
extern "C" void psx_segment_miss_record_kind(uint32_t pc, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame,
                                             uint32_t kind) {
    s_ring[s_total % PSX_SEGMENT_MISS_RING] = {s_total, pc, home, ra, sp, frame, kind};
    ++s_total;
    if (pc == 0) return;
    // Bounded probe: pairs of neighbouring slots, at most the whole table.
    for (uint32_t r = 0; r < 512; ++r) {
        // The low two bits are dropped so that neighbouring instructions get neighbouring slots:
        // 0x80010000 starts at slot 0, 0x80010004 at slot 1. When the table is full, a new target
        // is left out of it, though the ring has it.
        const uint32_t h = (pc >> 2) + 2 * r;
        for (uint32_t k = 0; k < 2; ++k) {
            SegmentMissEntry& e = s_table[(h + k) % PSX_SEGMENT_MISS_TABLE];
            if (e.pc == pc) {
                ++e.count;
                return;
            }
            if (e.pc == 0) {
                // Home and kind stay those of the first miss; later ones raise just the count.
                e = {pc, home, kind, 1};
                ++s_unique;
                return;
            }
        }
    }
}

extern "C" void psx_segment_miss_record(uint32_t pc, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame) {
    psx_segment_miss_record_kind(pc, home, ra, sp, frame, PSX_SEGMENT_MISS_KIND_GAME);
}

// The low 29 bits are shared by the mirrors. For 0x80010000 it tries 0x00010000, skips the address
// itself, then tries 0xA0010000.
extern "C" uint32_t psx_segment_miss_home(uint32_t pc, PsxIsEntryFn is_entry) {
    if (!is_entry) return 0;
    const uint32_t kuseg = pc & 0x1FFFFFFFu;
    if (pc >= 0x20000000u && is_entry(kuseg)) return kuseg;
    const uint32_t k0 = kuseg | 0x80000000u, k1 = kuseg | 0xA0000000u;
    if (k0 != pc && is_entry(k0)) return k0;
    if (k1 != pc && is_entry(k1)) return k1;
    return 0;
}

extern "C" uint32_t psx_segment_miss_note(uint32_t pc, PsxIsEntryFn is_entry, uint32_t ra, uint32_t sp,
                                          uint32_t frame) {
    if (!is_entry || is_entry(pc)) return 0;
    const uint32_t home = psx_segment_miss_home(pc, is_entry);
    if (!home) return 0;  // a kuseg home of 0 is no home either
    psx_segment_miss_record_kind(pc, home, ra, sp, frame, PSX_SEGMENT_MISS_KIND_GAME);
    return home;
}

extern "C" uint64_t psx_segment_miss_total(void) { return s_total; }
extern "C" uint32_t psx_segment_miss_unique(void) { return s_unique; }

// The index is a ring position, not an age; slots not yet written read as zeros.
extern "C" void psx_segment_miss_get(SegmentMissRecord* out, uint32_t index) {
    if (out) *out = s_ring[index % PSX_SEGMENT_MISS_RING];
}

extern "C" const char* psx_segment_miss_kind_name(uint32_t kind) {
    return kind == PSX_SEGMENT_MISS_KIND_BIOS ? "bios" : "game";
}

// Each pass picks the best entry that ranks after the previous one, so no sorting or scratch copy
// is needed. Ties are broken by pc, which is unique in the table, so no entry is repeated or
// skipped.
extern "C" uint32_t psx_segment_miss_summary(uint32_t* pcs, uint32_t* homes, uint64_t* counts, uint32_t* kinds,
                                             uint32_t max) {
    const SegmentMissEntry* prev = nullptr;
    uint32_t n = 0;
    while (n < max) {
        const SegmentMissEntry* best = nullptr;
        for (const SegmentMissEntry& e : s_table) {
            if (e.pc == 0 || (prev && !before(*prev, e))) continue;
            if (!best || before(e, *best)) best = &e;
        }
        if (!best) break;
        if (pcs) pcs[n] = best->pc;
        if (homes) homes[n] = best->home;
        if (counts) counts[n] = best->count;
        if (kinds) kinds[n] = best->kind;
        ++n;
        prev = best;
    }
    return n;
}

extern "C" void psx_segment_miss_reset(void) {
    std::memset(s_ring, 0, sizeof s_ring);
    std::memset(s_table, 0, sizeof s_table);
    s_total = 0;
    s_unique = 0;
}

extern "C" void psx_segment_miss_power_on_reset(void) { psx_segment_miss_reset(); }
