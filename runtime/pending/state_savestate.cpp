// Rewind and self-check services until they are built: nothing pending.
#include "runtime/state/savestate.h"

extern "C" void psx_rewind_poll(CPUState*, uint32_t) {}
extern "C" void psx_selfcheck_poll(CPUState*, uint32_t) {}
extern "C" int psx_selfcheck_enabled(void) { return 0; }
