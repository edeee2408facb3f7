// Native overlay loader services reached by the execution core.
#pragma once
#include <cstdint>

extern "C" {
// 1 when a shadow overlay run must abandon a guest thread switch (it then sets the call bail).
int overlay_loader_shadow_native_thread_switch_bail(void);
// Before every long jump out of the exception handler.
void overlay_loader_shadow_escape_fixup(uint64_t epoch);
// Overlay capture around CD data landing in RAM.
void overlay_capture_before_dma(uint32_t address, uint32_t length);
void overlay_capture_on_dma(uint32_t address, uint32_t length, const uint8_t* data);
}
