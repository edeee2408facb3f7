// SPU services until the SPU is built: SPUCNT reads 0.
#include "runtime/devices/spu.h"

extern "C" uint32_t spu_ctrl_read(void) { return 0; }
extern "C" void spu_dma_write(uint32_t) {}
extern "C" uint32_t spu_dma_read(void) { return 0; }
