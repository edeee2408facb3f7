// The guest function override table: native replacements of guest functions,
// keyed by physical address, with optional guard words and a cycle charge.
// Main (emulation) thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/include/cpu_state.h"

extern "C" {
typedef int (*FuncOverrideFn)(CPUState* cpu);
typedef int (*FuncOverrideInvoker)(CPUState* cpu, FuncOverrideFn replacement, void* context);

enum { FUNC_OVERRIDE_MAX = 128, FUNC_OVERRIDE_NAME_SIZE = 64 };

typedef struct FuncOverrideEntry {
    char name[FUNC_OVERRIDE_NAME_SIZE];
    uint32_t address;  // physical, never 0
    FuncOverrideFn replacement;
    FuncOverrideInvoker invoker;
    void* invoker_context;
    uint64_t hits;
    uint64_t guard_misses;
    uint32_t guards[4];
    uint32_t guard_count;
    uint32_t package;  // 1: armed from a plug-in's declaration
    int32_t cycles;    // >0 charged after a handled call; 0 none; -1 the replacement charges its own
} FuncOverrideEntry;

// The add calls answer 0 (added), 1 (table full), 2 (bad argument) or 3 (the
// physical address is taken).
int func_override_add(const char* name, uint32_t address, FuncOverrideFn replacement, int32_t cycles);
int func_override_add_guarded(const char* name, uint32_t address, FuncOverrideFn replacement,
                              const uint32_t* guards, uint32_t guard_count, int32_t cycles);
int func_override_add_package(const char* name, uint32_t address, FuncOverrideFn replacement,
                              const uint32_t* guards, uint32_t guard_count, int32_t cycles);
int func_override_add_package_scoped(const char* name, uint32_t address, FuncOverrideFn replacement,
                                     const uint32_t* guards, uint32_t guard_count, int32_t cycles,
                                     FuncOverrideInvoker invoker, void* invoker_context);

// Publishes the dispatcher in g_psx_func_override_hook while the table holds
// an entry, else null.
void func_override_install(void);
// Removes the package entries, keeping the others in order; returns how many went.
int func_override_reset_package_armed(void);

// Entries in the table (0..128).
int func_override_count(void);
// For an index in 0..count-1: copies the entry's name (cut to name_size - 1,
// terminated), guest address and hit count into the outputs that are not null,
// and returns 1; else 0.
int func_override_get(int index, char* name, size_t name_size, uint32_t* addr, uint64_t* calls);
// As func_override_get, and the guard-miss count, guard word count and cycle
// charge per call (-1: the override charges its own cycles).
int func_override_get_ex(int index, char* name, size_t name_size, uint32_t* addr, uint64_t* calls,
                         uint64_t* guard_misses, int* guarded, int* credit);
// Nonzero while a replacement runs.
int func_override_active(void);
// The dispatcher: 1 when the call at this physical address was handled natively.
int func_override_dispatch(CPUState* cpu, uint32_t phys);

// For replacements: runs guest code from target until it returns to
// return_address, with ra set to it; ra is put back afterwards.
void func_override_guest_call(CPUState* cpu, uint32_t target, uint32_t return_address);
// For a replacement: runs the guest function it replaces, once.
void func_override_call_original(CPUState* cpu);

// Declares an override for plug-in "<id>" or "<id>:<function>"; 1 or 0.
int psx_mod_register_function_override(const char* id, uint32_t address, FuncOverrideFn replacement,
                                       const uint32_t* guards, uint32_t guard_count, int32_t cycles);

// Test only: an empty table, nothing running, no hook published.
void func_override_reset_for_test(void);
}

namespace Kelvane {

struct FunctionOverridePlugin {
    std::string name;    // the declaration's full name
    std::string plugin;  // name up to its first ':'
    uint32_t address = 0;
    FuncOverrideFn replacement = nullptr;
    uint32_t guards[4] = {};
    uint32_t guard_count = 0;
    int32_t cycles = 0;
    bool armed = false;
};

// The declarations in registration order; never shrinks (tests put back a copy).
std::vector<FunctionOverridePlugin>& function_override_plugins();

}  // namespace Kelvane
