// Netplay interface (no netplay session in this build).
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
// 1 with *out_pc set when the rollback layer supplies a replacement PC.
int psx_netplay_rb_recover_null_pc(CPUState* cpu, uint32_t* out_pc);
}
