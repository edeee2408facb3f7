// SPU: services reached by the execution core.
// Sound processing unit.
#pragma once
#include <cstdint>

extern "C" {
uint32_t spu_ctrl_read(void);  // SPUCNT as stored
// CD audio ring: interleaved left/right 16-bit frames.
void spu_cd_audio_push(const int16_t* frames, int n);
void spu_cd_audio_reset(void);
// 16 bits at a time.
uint16_t spu_read(uint32_t address);
void spu_write(uint32_t address, uint16_t value);
// One word of DMA channel 4.
void spu_dma_write(uint32_t word);
uint32_t spu_dma_read(void);
}
