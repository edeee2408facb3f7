// Native-code coherence: dirty RAM, text image guard and kernel bless.
#pragma once
#include <cstdint>

#include "runtime/include/psx_dispatch_tables.h"

extern "C" {
int dirty_ram_is_dirty(uint32_t address);
int dirty_ram_text_native_ok_ranges_from(const PsxCodeRange* ranges, uint32_t count);
int dirty_ram_text_native_ok_ranges(const PsxCodeRange* ranges, uint32_t count);
int dirty_ram_text_image_registered(void);
void dirty_ram_clear_image_baseline(void);
int psx_kernel_bless_dispatchable(uint32_t address);
}
