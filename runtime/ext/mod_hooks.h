// What the runtime and the renderer ask of the mod runtime. mods/ implements
// every function here; nothing below mods/ includes mods/.
#pragma once
#include <cstddef>
#include <cstdint>

struct CPUState;

// ---- asked by the renderer
extern "C" {
// Guest memory for the motion sets. Inside a host-output scope of a netplay
// view session reads peek without device action (0 where nothing answers)
// and writes are dropped.
uint16_t psx_mod_read_half(uint32_t address);
uint32_t psx_mod_read_word(uint32_t address);
void psx_mod_write_half(uint32_t address, uint16_t value);
void psx_mod_write_word(uint32_t address, uint32_t value);

// The live override, else the committed selection's value or the default.
// 0 with `out` empty when absent, empty or too long for `capacity`.
int psx_mod_option_value(const char* package, const char* feature, const char* option, char* out, size_t capacity);

// The plug-in hook context, saved by whoever re-enters guest code from inside a
// hook or may leave it by a long jump, and restored afterwards.
struct ModFunctionEntryContext {
    int depth;           // function-entry and filter callbacks in progress
    const void* plugin;  // the plan plug-in whose callback runs, or null
    CPUState* cpu;       // the CPU state that callback may act on, or null
    int finished;        // 1 once the callback called psx_mod_finish_function
};
void mod_runtime_function_entry_context_save(ModFunctionEntryContext* record);
void mod_runtime_function_entry_context_restore(const ModFunctionEntryContext* record);
}
