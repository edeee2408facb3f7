// Instruction cache model.
#pragma once
#include <cstdint>

extern "C" {
// A guest store while SR's isolate-cache bit is set.
void psx_icache_isc_store(uint32_t cache_ctrl, uint32_t address, uint32_t value);
}
