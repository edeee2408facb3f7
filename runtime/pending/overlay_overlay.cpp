// Overlay-loader state until native overlays are built: no shard ever runs.
#include "runtime/overlay/overlay.h"

PsxOverlayFlushFn g_overlay_flush_pending_cycles = nullptr;
int32_t g_shadow_mmio_watch = 0;
