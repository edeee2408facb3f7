// Helpers shared by the coherence and interpreter sources.
#pragma once
#include <cstdint>

inline bool page_bit(const uint32_t* bm, uint32_t page) { return (bm[page >> 5] >> (page & 31)) & 1; }
inline void page_set(uint32_t* bm, uint32_t page) { bm[page >> 5] |= 1u << (page & 31); }
inline void page_clear(uint32_t* bm, uint32_t page) { bm[page >> 5] &= ~(1u << (page & 31)); }

int coherence_force_interp(void);
void text_guard_clear_bitmaps(void);
// Kernel-bless verdict invalidation for writes and executable marks.
void kbless_invalidate_overlap(uint32_t start, uint32_t end);
void kbless_invalidate_containing(uint32_t phys);
// Parts of dirty_ram_power_on_reset.
void kbless_power_on_reset(void);
void text_guard_power_on_reset(void);
