// Shared between the cycle-core files only.
#pragma once
#include <cstdint>

#include "runtime/core/timing/cycles.h"

// The device operations in force (psx_cycles_set_device_ops).
extern PsxDeviceOps g_timing_device_ops;

// Guest cycle scale gates, saved and restored by the freeze windows.
uint32_t psx_gcs_mod_gate_open(void);
uint32_t psx_gcs_ram_gate_open(void);
// Restores both gate flags and recalculates the live scale.
void psx_gcs_restore_gates(uint32_t mod_open, uint32_t ram_open);
// Forgets the idle-skip loop tracking (after a state load).
void psx_idle_skip_reset_tracking(uint64_t count);
// Parts of psx_cycles_power_on_reset: the guest cycle scale with the idle-skip
// tracking, and the load timing.
void psx_gcs_power_on_reset(void);
void psx_load_timing_power_on_reset(void);

// The count is written only on the emulation thread; stores are relaxed
// atomics so a watchdog thread may read it with a relaxed load.
static inline void psx_count_store(uint64_t v) { __atomic_store_n(&psx_cycle_count, v, __ATOMIC_RELAXED); }

// Scales n by the guest cycle scale with its carry; n unchanged at scale 1.
static inline uint32_t psx_gcs_scale(uint32_t n) {
    if (g_psx_gcs_recip_q16 == 65536u) return n;
    uint64_t t = uint64_t(g_psx_gcs_frac) + uint64_t(n) * g_psx_gcs_recip_q16;
    g_psx_gcs_frac = uint32_t(t & 0xFFFFu);
    return uint32_t(t >> 16);
}
