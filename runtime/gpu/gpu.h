// GPU services reached by the execution core.
#pragma once

extern "C" {
// Once per VBlank: the GPU's per-frame work (presentation).
void gpu_vblank_tick(void);
// Drops a deferred present (after a state load).
void gpu_vblank_clear_deferred_present(void);
}
