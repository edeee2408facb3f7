// BIOS call emulation.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
// Hook the BIOS dispatcher calls with the physical address (null = none).
typedef int (*PsxBiosHleHook)(CPUState* cpu, uint32_t phys);
extern PsxBiosHleHook g_psx_bios_hle_hook;

void psx_bios_hle_configure(int call, int skip);
}
