// What the cache scan hands the loader's lazy manifest table and its
// exact-entry bitmap.
#pragma once
#include "runtime/overlay/shard_cache.h"

extern "C" {
// Empties the lazy table and the exact-entry bitmap.
void overlay_lazy_reset(void);
// Enters one F entry of the index entry's manifest: 1 entered, 0 left out,
// -1 when the table is full (the scan then stops).
int overlay_lazy_add(int cache_index, const ShardManifestEntry* entry);
// Marks the entry of every registered native candidate in the bitmap.
void overlay_exact_mark_registered(void);
}
