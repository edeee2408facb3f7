// Precise-geometry (PGXP) shadow.
#pragma once
#include <cstdint>

extern "C" {
// A DMA transfer or host store overwrote this RAM or scratchpad word.
void pgxp_invalidate_word(uint32_t address);
// Shadow-value updates after each interpreted instruction.
void psx_pgxp_alu(const uint32_t* regs, uint32_t word, uint32_t result, uint32_t a, uint32_t b);
void psx_pgxp_muldiv(const uint32_t* regs, uint32_t word, uint32_t hi, uint32_t lo, uint32_t a, uint32_t b);
void psx_pgxp_load(const uint32_t* regs, uint32_t word, uint32_t address, uint32_t value);
void psx_pgxp_store(const uint32_t* regs, uint32_t word, uint32_t address, uint32_t value);
void psx_pgxp_cop2(const uint32_t* regs, uint32_t word, uint32_t value, uint32_t address);
}
