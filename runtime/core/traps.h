// Traps, system calls and unknown code.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
// No route for `pc` (`key` is the dispatch loop's lookup key).
void psx_unknown_dispatch(CPUState* cpu, uint32_t pc, uint32_t key);
// A guest call came back to a PC other than its return address.
void psx_bail_record(uint32_t site_ra, uint32_t site_sp, uint32_t wild_pc, uint32_t guest_sp);
}
