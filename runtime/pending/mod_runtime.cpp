// Mod-runtime services until the mod runtime is built: no mod is active.
#include "mods/mod_runtime.h"

extern "C" void mod_runtime_function_entry_context_save(ModFunctionEntryContext* record) {
    if (record) *record = ModFunctionEntryContext{nullptr, nullptr};
}
extern "C" void mod_runtime_function_entry_context_restore(const ModFunctionEntryContext*) {}
extern "C" int psx_mod_function_entry_active(void) { return 0; }
