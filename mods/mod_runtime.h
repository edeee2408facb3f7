// Mod-runtime services used by the execution core.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
// Non-zero while mods have replaced guest functions.
extern int g_psx_mod_guest_functions;
int psx_mod_dispatch_guest_function(CPUState* cpu, uint32_t pc);

// Guest-function override handler (null = none); non-zero = it ran the function.
typedef int (*PsxFuncOverrideHook)(CPUState* cpu, uint32_t phys);
extern PsxFuncOverrideHook g_psx_func_override_hook;

void mod_runtime_on_dispatch(uint32_t pc);

struct PsxModFunctionEntryContext {
    void* entry;
    void* scope;
};
void mod_runtime_function_entry_context_restore(const PsxModFunctionEntryContext* record);
}
