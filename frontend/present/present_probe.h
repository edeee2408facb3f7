// Post-load probe: after a save state is loaded, measures what moved at every
// VBlank, tells stalled VBlanks (no GPU command) from live ones, keeps small
// program-counter histograms and prints one line per VBlank of interest on
// standard error.
#pragma once
#include <cstdint>

extern "C" {
// Arms the probe for `vblanks` host frames, taking the starting counters.
void post_load_probe_arm(int vblanks);
// VBlanks still to probe (0 = off).
int post_load_probe_left(void);
// The end of the host frame's probe scope: one test when the probe is off.
void post_load_probe_frame_end(int load_accel, int presented);
void post_load_probe_stall_pc_dump(const char* label);
void post_load_probe_live_pc_dump(const char* label);
// Probe state and histograms back to off and empty.
void post_load_probe_power_on_reset(void);

// Sources the probe reads from pieces not built yet (the VBlank delivery and
// advance counters live with the interrupt check and the cycle core).
void gl_renderer_present_probe_take(uint64_t* skipped, uint64_t* swaps, uint64_t* dirty_marks, int* force);
void overlay_loader_get_ci_skip_diag(uint64_t* unit, uint64_t* suppressed, uint64_t* none, uint64_t* status,
                                     uint64_t* delivered, uint64_t* entered);
int overlay_loader_call_unit_depth(void);
}
