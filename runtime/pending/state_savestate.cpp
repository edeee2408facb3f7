// Rewind until it is built: nothing to capture.
#include "runtime/state/savestate.h"

extern "C" void psx_rewind_poll(CPUState*, uint32_t) {}
