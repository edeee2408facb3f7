// In-game text translation hooks.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
void text_xlate_on_dispatch(CPUState* cpu, uint32_t pc);
}
