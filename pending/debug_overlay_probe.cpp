// The native overlay loader is not built yet: no overlay function ever runs.
#include "debug/rings/event_ring.h"

extern "C" uint32_t overlay_loader_get_inprogress(void) { return 0; }
