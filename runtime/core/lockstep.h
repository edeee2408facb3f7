// Lockstep compare of native code against the interpreter.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
extern int g_ls_mode;           // 0 off, 1 recording, 2 replaying
extern int g_ls_replay_active;  // a replay runs: no cycles, no icache, no nested host calls
// Arm / close the function compare around a call of compiled game code.
void ls_func_enter(uint32_t entry, int enable);
void ls_func_exit(uint32_t pc, CPUState* cpu, int ran);
}
