// Contract routines of generated code.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
// Per-instruction credit protocol; touched_mask has one bit per register.
void psx_cyc_step(CPUState* cpu, uint32_t touched_mask);
}
