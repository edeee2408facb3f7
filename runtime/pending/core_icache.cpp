// Instruction cache until it is built: model off.
#include "runtime/core/icache.h"

int g_psx_icache_active = 0;
uint32_t g_psx_icache_tv[1024];

extern "C" {
void psx_icache_fetch(CPUState*, uint32_t) {}
void psx_icache_fetch_miss(CPUState*, uint32_t) {}
}
