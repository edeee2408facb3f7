// Building the one CPU record of a run.
#pragma once
#include "runtime/include/cpu_state.h"

extern "C" {
// Zeroes the record, empties the load-delay slot, resets the instruction cache
// and installs the six bus callbacks, in that order.
void psx_cpu_state_construct(CPUState* cpu);
}
