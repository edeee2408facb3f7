// Save-state services used by the execution core.
#pragma once

#include "runtime/include/cpu_state.h"

extern "C" {
// Writes the armed boot-state capture once (nothing when none is armed).
void boot_state_trigger_capture(CPUState* cpu);
}
