// Vsync-query emulation.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
// 1 when the call at pc was answered natively.
int psx_vsync_query_hle_try(CPUState* cpu, uint32_t pc);
}
