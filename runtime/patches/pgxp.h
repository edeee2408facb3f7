// Precise-geometry (PGXP) shadow.
#pragma once
#include <cstdint>

extern "C" {
// A DMA transfer or host store overwrote this RAM or scratchpad word.
void pgxp_invalidate_word(uint32_t address);
}
