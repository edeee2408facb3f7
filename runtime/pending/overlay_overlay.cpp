// Overlay-loader services until the loader is built: no shadow runs.
#include "runtime/overlay/overlay.h"

extern "C" int overlay_loader_shadow_native_thread_switch_bail(void) { return 0; }
extern "C" void overlay_loader_shadow_escape_fixup(uint64_t) {}
// Overlay-loader state until native overlays are built: no shard ever runs.

PsxOverlayFlushFn g_overlay_flush_pending_cycles = nullptr;
int32_t g_shadow_mmio_watch = 0;
extern "C" void overlay_capture_before_dma(uint32_t, uint32_t) {}
extern "C" void overlay_capture_on_dma(uint32_t, uint32_t, const uint8_t*) {}
