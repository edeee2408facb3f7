// Vsync-query emulation: one call of the game's video-sync routine in its
// query mode answered natively with the routine's own registers, stores and
// cycle charges, and, while the CD-ROM loads, a jump of guest time to the next
// device event for the callers that only wait.
#pragma once
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {
enum : uint32_t {
    PSX_VSYNC_HORIZON_SITES_MAX = 48
};
// Longest wait the horizon replaces; a longer one is polled as usual.
enum : uint32_t {
    PSX_VSYNC_HORIZON_MIN = 65,
    PSX_VSYNC_HORIZON_MAX = 1200000
};

struct PsxVsyncQueryStats {
    uint64_t calls;
    uint64_t handled;
    uint64_t fallback_mode;    // a0 was not -1
    uint64_t fallback_slice;   // a precise slice was running
    uint64_t fallback_layout;  // the routine's pointers no longer name GPUSTAT / timer 1
    uint64_t horizon_hits;
    uint64_t horizon_cycles;
    uint64_t extra_horizon_hits;
    uint64_t extra_horizon_cycles;
};

// Ties the emulation to the routine at `entry` (0 = none) and its four guest
// variables. Returns the last argument.
uint32_t psx_vsync_query_hle_configure(uint32_t entry, uint32_t counter_var, uint32_t gpustat_ptr_var,
                                       uint32_t timer1_ptr_var, uint32_t timer1_cache_var);
// 1 when the call at pc was answered natively (cpu->pc then holds r31).
int psx_vsync_query_hle_try(CPUState* cpu, uint32_t pc);
// 1 handled, 0 fall back to the compiled routine (counted).
int psx_vsync_query_hle_enter(CPUState* cpu, uint32_t entry, uint32_t counter_var, uint32_t gpustat_ptr_var,
                              uint32_t timer1_ptr_var, uint32_t timer1_cache_var);
// Switches; each returns the new value (0 or 1).
int psx_vsync_query_hle_set_enabled(int on);
int psx_vsync_query_hle_set_horizon_enabled(int on);
int psx_vsync_query_hle_set_extra_horizon_enabled(int on);
int psx_vsync_query_hle_set_horizon_any(int on);
// Caller return addresses allowed to jump; 0, repeats and additions past 48 are ignored.
void psx_vsync_query_hle_add_event_horizon_site(uint32_t ret);
void psx_vsync_query_hle_add_extra_event_horizon_site(uint32_t ret);
// JSON members without braces; characters written.
int psx_vsync_query_hle_stats_json(char* buf, int size);
// Sums of both horizon kinds; either pointer may be null.
void psx_vsync_query_hle_horizon_totals(uint64_t* hits, uint64_t* cycles);
void psx_vsync_query_hle_stats(PsxVsyncQueryStats* out);

// No routine, no sites, switches at their initial values, statistics cleared.
void psx_vsync_query_hle_power_on_reset(void);
}
