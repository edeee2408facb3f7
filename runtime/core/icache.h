// Instruction cache model.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
void psx_icache_fetch(CPUState* cpu, uint32_t pc);
}
