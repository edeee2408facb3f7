// Dirty-RAM interpreter and its instruction executor.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
// 1 when the code was run (next address in pc), 0 when the interpreter may not run it.
int dirty_ram_dispatch(CPUState* cpu, uint32_t pc, uint32_t stop_pc);
// 0 = continue at *next; 1 = control left through cpu->pc.
int exec_one_fetched(CPUState* cpu, uint32_t pc, uint32_t word, uint32_t* next);
// Set by exec_one_fetched for an instruction it does not implement.
extern uint8_t g_unsupported_seen;
// Compiled-code entries made from the interpreter that have not returned.
extern int g_mixed_depth;
}
