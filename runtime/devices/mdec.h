// MDEC decoder.
#pragma once
#include <cstdint>

extern "C" {
// Declares the MDEC's register access together with the word transfers of its two DMA directions,
// their readiness tests, and debug hooks for the start and end of each transfer.
uint32_t mdec_read(uint32_t address);
void mdec_write(uint32_t address, uint32_t value);

// Word interfaces for DMA channels 0 (in) and 1 (out).
int mdec_dma_write_ready(void);
int mdec_dma_read_ready(void);
void mdec_dma_write_word(uint32_t word);
uint32_t mdec_dma_write_words(const uint32_t* words, uint32_t n);
uint32_t mdec_dma_read_word(void);
void mdec_debug_dma_in_start(uint32_t address);
void mdec_debug_dma_out_start(uint32_t address);
void mdec_debug_dma_in_end(uint32_t where, uint32_t words);
void mdec_debug_dma_out_end(uint32_t where, uint32_t words);
}
