// Instruction-cache services until the cache model is built: fetches cost nothing.
#include "runtime/core/icache.h"

extern "C" void psx_icache_fetch(CPUState*, uint32_t) {}
