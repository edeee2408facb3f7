// Code coherence until it is built: nothing is tracked.
#include "runtime/core/coherence.h"

extern "C" void dirty_ram_mark_executable_range(uint32_t, uint32_t) {}
