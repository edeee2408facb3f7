// GTE precision tracking: the services the command path, the interpreter and
// the GPU decoder use.
#pragma once
#include <cstdint>

#include "runtime/core/cpu/gte.h"

extern "C" {
// After an SWC2 of a GTE data register to a guest address.
void gte_precision_store_word(uint32_t address, uint32_t index);
void gte_precision_timeline_invalidate(void);
// Nonzero while a native overlay run is replayed (side effects must not land).
int gte_replay_sandbox_active(void);
// Precise value recorded for a GTE screen word stored at addr (still matching word).
int gte_precision_load_word(uint32_t addr, uint32_t word, int32_t* out_x16, int32_t* out_y, uint16_t* out_z);
int gte_geometry_correction_enabled(void);

// Frame-generation vertex sources.
struct GteFgSource {
    uint32_t seq;  // larger = newer
    uint32_t frame;
    float x, y, z, w;
};
void gte_fg_source_set(int on);
// Nonzero when the frame-generation source table exists.
int gte_fg_source_enabled(void);
// Up to two recent sources of a packed screen XY word; the number found.
int gte_fg_source_lookup(uint32_t sxy, GteFgSource* out2);
}

namespace Kelvane::GTE {
// Records a projected vertex for frame generation.
void fgsrc_note(const GTEState* s, uint32_t sxy, uint32_t call_site, const GteVertex* v);
}
