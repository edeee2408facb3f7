// Dispatch entry: runs guest code at a program counter.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
extern int g_psx_dispatch_depth;  // nesting depth of the dispatch loop
extern int g_psx_call_bail;       // a nested guest call is being unwound

// Runs guest code from pc through the active BIOS backend.
void psx_dispatch(CPUState* cpu, uint32_t pc);
}
