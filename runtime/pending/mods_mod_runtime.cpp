// Mod-runtime services until the mod runtime is built: no mods, no overrides.
#include "mods/mod_runtime.h"

int g_psx_mod_guest_functions = 0;
PsxFuncOverrideHook g_psx_func_override_hook = nullptr;

extern "C" int psx_mod_dispatch_guest_function(CPUState*, uint32_t) { return 0; }
extern "C" void mod_runtime_on_dispatch(uint32_t) {}
extern "C" void mod_runtime_function_entry_context_restore(const PsxModFunctionEntryContext*) {}
