// Mod runtime services used by the execution core.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
extern uint32_t g_psx_mod_instruction_hooks;     // non-zero while instruction hooks exist
extern uint32_t g_psx_mod_function_entry_hooks;  // non-zero while function-entry hooks exist
typedef int (*PsxFuncOverrideHook)(CPUState* cpu, uint32_t phys);
extern PsxFuncOverrideHook g_psx_func_override_hook;

int psx_mod_function_entry(CPUState* cpu, uint32_t pc);
void psx_mod_instruction(uint32_t* regs, uint32_t pc, uint32_t word);
uint32_t psx_mod_memory_address(uint32_t* regs, uint32_t pc, uint32_t word, uint32_t address);
}
