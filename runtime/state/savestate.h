// Save states, rewind and the determinism self-check: safe-point services.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
extern uint32_t g_psx_savestate_pending;  // a save or load request waits
// Set by the state loader after it restored the CPU timing section.
extern int g_boot_state_cpu_timing_restored;

void savestate_poll(CPUState* cpu, uint32_t pc);
void psx_rewind_poll(CPUState* cpu, uint32_t pc);
void psx_selfcheck_poll(CPUState* cpu, uint32_t pc);
int psx_selfcheck_enabled(void);
// Writes the armed boot-state capture once (nothing when none is armed).
void boot_state_trigger_capture(CPUState* cpu);
}
