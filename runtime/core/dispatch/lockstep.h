// Lockstep compare: recording and replay of bus accesses.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
extern int g_ls_mode;             // 0 off, 1 recording, 2 replaying
extern int g_ls_replay_active;    // a replay runs: devices hold still
extern int g_ls_suppress_record;  // non-zero: accesses are not recorded
uint32_t ls_read_hook(uint32_t address, uint32_t size, uint32_t value);
void ls_write_hook(uint32_t address, uint32_t size, uint32_t value);
void ls_shadow_record_unreplayable(void);
void ls_note_exception_entry(void);
// Arm / close the function compare around a call of compiled game code.
void ls_func_enter(uint32_t entry, int enable);
void ls_func_exit(uint32_t pc, CPUState* cpu, int ran);
}
