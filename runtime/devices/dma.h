// DMA controller: services reached by the execution core.
#pragma once
#include <cstdint>

extern "C" {
extern int32_t g_dma_exec_depth;  // raised while a transfer moves words
extern int32_t g_dma_cur_ch;      // channel being moved, -1 when none
uint32_t dma_cycles_to_irq(uint32_t i_mask);
}
