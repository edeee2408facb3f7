// Save-state flags until save states are built.
#include "runtime/state/savestate.h"

int g_boot_state_cpu_timing_restored = 0;
