// SPU services until the SPU is built: read 0, writes dropped.
#include "runtime/devices/spu.h"

extern "C" uint16_t spu_read(uint32_t) { return 0; }
extern "C" void spu_write(uint32_t, uint16_t) {}
