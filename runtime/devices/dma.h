// DMA controller: services reached by the execution core.
#pragma once
#include <cstdint>

extern "C" {
// A channel-3 transfer to RAM is active (CHCR bit 24, DPCR bit 15).
int dma_cdrom_transfer_active(void);
// Execution context while the controller stores into guest memory.
extern int32_t g_dma_exec_depth;  // nesting count; non-zero while a transfer executes
extern int32_t g_dma_cur_ch;      // channel being moved, -1 when none
extern uint32_t g_dma_cur_madr;
extern uint32_t g_dma_cur_bcr;
extern uint32_t g_dma_initiator_pc;

uint32_t dma_cycles_to_irq(uint32_t i_mask);
uint32_t dma_read(uint32_t address);
void dma_write(uint32_t address, uint32_t value);
// `mask` selects the bits of the aligned register word that the store covers.
void dma_write_masked(uint32_t address, uint32_t value, uint32_t mask);

void dma_advance(uint32_t cycles);
// Cycles to the next internal DMA event (completion, pacing); 0xFFFFFFFF for none.
uint32_t dma_cycles_to_internal_event(void);
// Cycles to the next DMA interrupt the guest could see; 0xFFFFFFFF when masked or none.
uint32_t dma_cycles_to_deliverable_irq(uint32_t i_mask);
}
