// Guest time: the cycle counter every device reads.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
// count + batch + local accumulator.
uint64_t psx_get_cycle_count(void);

// GTE busy time: latency of a command word; marks the GTE busy for it.
uint32_t psx_gte_cmd_latency(uint32_t command);
void psx_gte_set(CPUState* cpu, uint32_t latency);
}
