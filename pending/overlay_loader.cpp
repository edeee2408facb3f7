// Shard loading and the lazy manifest table until they are built: nothing is
// entered, no candidate is registered.
#include "runtime/overlay/overlay_lazy.h"

extern "C" void overlay_lazy_reset(void) {}
extern "C" int overlay_lazy_add(int, const ShardManifestEntry*) { return 0; }
extern "C" void overlay_exact_mark_registered(void) {}
