// GTE precision tracking.
#pragma once
#include <cstdint>

extern "C" {
// SWC2 stored GTE data register reg at address.
void gte_precision_store_word(uint32_t address, uint32_t reg);
}
