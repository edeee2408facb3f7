// SPU services until the SPU is built: SPUCNT reads 0.
#include "runtime/devices/spu.h"

extern "C" uint32_t spu_ctrl_read(void) { return 0; }
