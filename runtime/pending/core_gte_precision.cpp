// GTE precision tracking until it is built: no sandbox, no source table,
// nothing recorded. Invalidation still reaches the PGXP shadow.
#include "runtime/core/cpu/gte_precision.h"
#include "runtime/patches/pgxp.h"

extern "C" void gte_precision_store_word(uint32_t, uint32_t) {}
extern "C" void gte_precision_timeline_invalidate(void) { pgxp_invalidate_all(); }
extern "C" int gte_replay_sandbox_active(void) { return 0; }
extern "C" int gte_precision_load_word(uint32_t, uint32_t, int32_t*, int32_t*, uint16_t*) { return 0; }
extern "C" int gte_geometry_correction_enabled(void) { return 0; }
extern "C" void gte_fg_source_set(int) {}
extern "C" int gte_fg_source_enabled(void) { return 0; }
extern "C" int gte_fg_source_lookup(uint32_t, GteFgSource*) { return 0; }

namespace Kelvane::GTE {
void fgsrc_note(const GTEState*, uint32_t, uint32_t, const GteVertex*) {}
}
