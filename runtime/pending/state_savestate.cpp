// Save states until they are built: no capture is ever armed.
#include "runtime/state/savestate.h"

extern "C" void boot_state_trigger_capture(CPUState*) {}
