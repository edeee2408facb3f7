// Instruction-cache services until the cache model is built: isolated stores
// leave no trace in the cache.
#include "runtime/core/icache.h"

extern "C" void psx_icache_isc_store(uint32_t, uint32_t, uint32_t) {}
