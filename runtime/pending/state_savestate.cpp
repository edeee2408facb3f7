// Save-state, rewind and self-check services until they are built: nothing
// pending, no boot-state capture armed.
#include "runtime/state/savestate.h"

uint32_t g_psx_savestate_pending = 0;
int g_boot_state_cpu_timing_restored = 0;

extern "C" void savestate_poll(CPUState*, uint32_t) {}
extern "C" void psx_rewind_poll(CPUState*, uint32_t) {}
extern "C" void psx_selfcheck_poll(CPUState*, uint32_t) {}
extern "C" int psx_selfcheck_enabled(void) { return 0; }
extern "C" void boot_state_trigger_capture(CPUState*) {}
