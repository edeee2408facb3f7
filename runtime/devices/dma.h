// DMA controller.
#pragma once
#include <cstdint>

extern "C" {
// Nesting depth of DMA transfers storing into guest RAM (0 = none).
extern int32_t g_dma_exec_depth;

void dma_advance(uint32_t cycles);
// Cycles to the next internal DMA event (completion, pacing); 0xFFFFFFFF for none.
uint32_t dma_cycles_to_internal_event(void);
// Cycles to the next DMA interrupt the guest could see; 0xFFFFFFFF when masked or none.
uint32_t dma_cycles_to_deliverable_irq(uint32_t i_mask);
}
