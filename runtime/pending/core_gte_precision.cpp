// GTE precision tracking until it is built: nothing recorded, no source table.
#include "runtime/core/gte_precision.h"

extern "C" {
int gte_precision_load_word(uint32_t, uint32_t, int32_t*, int32_t*, uint16_t*) { return 0; }
int gte_geometry_correction_enabled(void) { return 0; }
void gte_fg_source_set(int) {}
int gte_fg_source_enabled(void) { return 0; }
int gte_fg_source_lookup(uint32_t, GteFgSource*) { return 0; }
void gte_precision_store_word(uint32_t, uint32_t) {}
}
