// Native overlay shards: what the core reads while shard code runs.
#pragma once
#include <cstdint>

extern "C" {
typedef void (*PsxOverlayFlushFn)(void);
// Charges the cycles a running shard batched; null when no shard runs.
extern PsxOverlayFlushFn g_overlay_flush_pending_cycles;
// 1 while device accesses of a shadow run are watched.
extern int32_t g_shadow_mmio_watch;
}
