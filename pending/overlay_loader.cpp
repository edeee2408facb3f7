// Shard loading until it is built: no native candidate is ever registered,
// so there is none to mark.
#include "runtime/overlay/overlay_lazy.h"

extern "C" void overlay_exact_mark_registered(void) {}
