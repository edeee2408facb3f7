// Native overlay loader services reached by the execution core.
// Native overlay shards: what the core reads while shard code runs.
#pragma once
#include <cstdint>

extern "C" {
// 1 when a shadow overlay run must abandon a guest thread switch (it then sets the call bail).
int overlay_loader_shadow_native_thread_switch_bail(void);
// Before every long jump out of the exception handler.
void overlay_loader_shadow_escape_fixup(uint64_t epoch);
typedef void (*PsxOverlayFlushFn)(void);
// Charges the cycles a running shard batched; null when no shard runs.
extern PsxOverlayFlushFn g_overlay_flush_pending_cycles;
// 1 while device accesses of a shadow run are watched.
extern int32_t g_shadow_mmio_watch;
// Overlay capture around CD data landing in RAM.
void overlay_capture_before_dma(uint32_t address, uint32_t length);
void overlay_capture_on_dma(uint32_t address, uint32_t length, const uint8_t* data);
}
