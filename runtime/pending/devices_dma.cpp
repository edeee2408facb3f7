// DMA services until the controller is built: no transfers, no events.
#include "runtime/devices/dma.h"

int32_t g_dma_exec_depth = 0;
int32_t g_dma_cur_ch = -1;

extern "C" uint32_t dma_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
