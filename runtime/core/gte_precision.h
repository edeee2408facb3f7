// GTE precision tracking: the services the command path and the interpreter use.
#pragma once
#include <cstdint>

#include "runtime/core/gte.h"

extern "C" {
// After an SWC2 of a GTE data register to a guest address.
void gte_precision_store_word(uint32_t address, uint32_t index);
void gte_precision_timeline_invalidate(void);
// Nonzero while a native overlay run is replayed (side effects must not land).
int gte_replay_sandbox_active(void);
// Nonzero when the frame-generation source table exists.
int gte_fg_source_enabled(void);
}

namespace Kelvane::GTE {
// Records a projected vertex for frame generation.
void fgsrc_note(const GTEState* s, uint32_t sxy, uint32_t call_site, const GteVertex* v);
}
