// Dispatch targets that had no compiled body under their own address but one
// under another segment mirror: a ring of the latest misses and a table of the
// distinct targets.
#pragma once
#include <cstdint>

#include "runtime/diag/hooks.h"

extern "C" {

enum : uint32_t {
    PSX_SEGMENT_MISS_RING = 4096,
    PSX_SEGMENT_MISS_TABLE = 1024,
};

struct SegmentMissRecord {
    uint64_t seq;
    uint32_t pc, home, ra, sp, frame, kind;
};
struct SegmentMissEntry {
    uint32_t pc;  // 0: free slot
    uint32_t home, kind;
    uint64_t count;
};

void psx_segment_miss_record(uint32_t pc, uint32_t home, uint32_t ra, uint32_t sp, uint32_t frame);
// The first mirror of pc (kuseg, kseg0, kseg1) other than pc with a compiled body, else 0.
uint32_t psx_segment_miss_home(uint32_t pc, PsxIsEntryFn is_entry);
uint64_t psx_segment_miss_total(void);
uint32_t psx_segment_miss_unique(void);
void psx_segment_miss_get(SegmentMissRecord* out, uint32_t index);
const char* psx_segment_miss_kind_name(uint32_t kind);
// Distinct targets by count (highest first, ties lower pc first); any array may be null.
uint32_t psx_segment_miss_summary(uint32_t* pcs, uint32_t* homes, uint64_t* counts, uint32_t* kinds, uint32_t max);
void psx_segment_miss_reset(void);
// Power-on: the ring, the table and both counts cleared.
void psx_segment_miss_power_on_reset(void);
}
