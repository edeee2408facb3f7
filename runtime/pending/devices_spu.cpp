// SPU services until the SPU is built: SPUCNT reads 0.
#include "runtime/devices/spu.h"

extern "C" uint32_t spu_ctrl_read(void) { return 0; }
extern "C" void spu_cd_audio_push(const int16_t*, int) {}
extern "C" void spu_cd_audio_reset(void) {}
// SPU services until the SPU is built: read 0, writes dropped.

extern "C" uint16_t spu_read(uint32_t) { return 0; }
extern "C" void spu_write(uint32_t, uint16_t) {}
extern "C" void spu_dma_write(uint32_t) {}
extern "C" uint32_t spu_dma_read(void) { return 0; }
