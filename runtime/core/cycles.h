// Guest time: the cycle counter every device reads.
#pragma once
#include <cstdint>

extern "C" {
// count + batch + local accumulator.
uint64_t psx_get_cycle_count(void);
}
