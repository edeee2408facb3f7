// The guest function override table as its readers see it.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {
// Entries in the table (0..128).
int func_override_count(void);
// For an index in 0..count-1: copies the entry's name (cut to name_size - 1,
// terminated), guest address, run count, guard-miss count, guard word count
// and cycle charge per call (negative: the override charges its own cycles)
// into the outputs that are not null, and returns 1; else 0.
int func_override_get_ex(int index, char* name, size_t name_size, uint32_t* addr, uint64_t* calls,
                         uint64_t* guard_misses, int* guarded, int* credit);
}
