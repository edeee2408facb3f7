// DMA controller: services reached by the execution core.
// DMA controller.
#pragma once
#include <cstdint>

extern "C" {
extern int32_t g_dma_exec_depth;  // raised while a transfer moves words
extern int32_t g_dma_cur_ch;      // channel being moved, -1 when none
uint32_t dma_cycles_to_irq(uint32_t i_mask);
// A channel-3 transfer to RAM is active (CHCR bit 24, DPCR bit 15).
int dma_cdrom_transfer_active(void);
// Execution context while the controller stores into guest memory.
extern int32_t g_dma_exec_depth;  // nesting count; non-zero while a transfer executes
extern int32_t g_dma_cur_ch;
extern uint32_t g_dma_cur_madr;
extern uint32_t g_dma_cur_bcr;
extern uint32_t g_dma_initiator_pc;

uint32_t dma_read(uint32_t address);
void dma_write(uint32_t address, uint32_t value);
// `mask` selects the bits of the aligned register word that the store covers.
void dma_write_masked(uint32_t address, uint32_t value, uint32_t mask);
}
