// Mod runtime services reached by the execution core.
#pragma once

extern "C" {
// The mod runtime's function-entry context, saved around exception delivery.
struct ModFunctionEntryContext {
    void* entry;
    void* override_fn;
};
void mod_runtime_function_entry_context_save(ModFunctionEntryContext* record);
void mod_runtime_function_entry_context_restore(const ModFunctionEntryContext* record);
int psx_mod_function_entry_active(void);
}
