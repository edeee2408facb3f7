// Guest cycle profile: where guest time goes, sampled every fixed number of
// guest cycles into a ring of weighted samples. The starvation ring beside it
// keeps nothing in this system.
#pragma once
#include <cstdint>

#include "runtime/diag/hooks.h"

extern "C" {

enum : uint32_t { GCP_CAPACITY = 524288, GCP_DEFAULT_PERIOD = 4096, GCP_FLAG_IN_EXCEPTION = 1 };

struct GuestCycleSample {
    uint64_t cycle;
    uint32_t frame, block, fn, ra, native, disp, weight;
    uint8_t phase, flags;
};

// Reads PSX_GCP_PERIOD (4,096 when unset or empty), installs the sample hook
// and returns the period; 0 leaves sampling off.
uint32_t guest_cycle_profile_install(void);
void gcp_record(uint64_t cycle, uint32_t weight);
uint32_t guest_cycle_profile_period(void);
uint64_t guest_cycle_profile_total(void);
uint32_t guest_cycle_profile_capacity(void);
uint64_t guest_cycle_profile_oldest(void);
int guest_cycle_profile_get(uint64_t index, GuestCycleSample* out);
// CSV of the retained samples with frame_lo <= frame <= frame_hi into a new file; 0 when the path
// exists or the file cannot be written whole (nothing is left then).
int guest_cycle_profile_write_csv(const char* path, uint32_t frame_lo, uint32_t frame_hi, uint64_t* rows,
                                  uint64_t* weight);
// Empties the ring (kept allocated); the core's period and hook are its own.
void guest_cycle_profile_power_on_reset(void);

// The rest of the starvation ring: empty operations.
void starvation_ring_dump(void);
void starvation_ring_reset(void);
uint64_t starvation_ring_total(void);
int starvation_ring_get(uint64_t index, void* out);
}
