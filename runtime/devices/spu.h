// SPU: services reached by the execution core.
#pragma once
#include <cstdint>

extern "C" {
uint32_t spu_ctrl_read(void);  // SPUCNT as stored
// One word of DMA channel 4.
void spu_dma_write(uint32_t word);
uint32_t spu_dma_read(void);
}
