// Mod runtime until it is built: no hooks, no overrides.
#include "mods/mod_runtime.h"

uint32_t g_psx_mod_instruction_hooks = 0;
uint32_t g_psx_mod_function_entry_hooks = 0;
PsxFuncOverrideHook g_psx_func_override_hook = nullptr;

extern "C" {
int psx_mod_function_entry(CPUState*, uint32_t) { return 0; }
void psx_mod_instruction(uint32_t*, uint32_t, uint32_t) {}
uint32_t psx_mod_memory_address(uint32_t*, uint32_t, uint32_t, uint32_t address) { return address; }
}
