// Guest-memory inspection shared by the command families, and the test seam
// of the function override listing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mods/plugins/func_override.h"

extern "C" {
// The word (or byte) the guest would read at the address, without the bus
// wrappers' side effects; device registers and addresses from 0xC0000000
// (but the cache control word) read as 0.
uint32_t debug_bus_peek_word(uint32_t address);
uint8_t debug_bus_peek_byte(uint32_t address);

typedef int (*FuncOverrideCountFn)(void);
typedef int (*FuncOverrideGetFn)(int index, char* name, size_t name_size, uint32_t* addr, uint64_t* calls,
                                 uint64_t* guard_misses, int* guarded, int* credit);
// Tests list a table of their own; null restores the real one.
void debug_func_override_set_source_for_test(FuncOverrideCountFn count, FuncOverrideGetFn get);
}
