// Phase sampler: a 1 ms thread that counts what the emulation thread executes,
// per wall-clock second and per hot guest address; and the 16-slot PC probe table.
#pragma once
#include <cstdint>

extern "C" {

enum : uint32_t { PHASE_BUCKETS = 64, PHOT_SLOTS = 4096, PC_PROBE_SLOTS = 16 };

struct PhaseBucket {
    uint64_t second;
    uint32_t total, interp, native, compiled, gpu, exc;
};

struct PcProbe {
    uint32_t pc;
    uint64_t count;
    uint32_t t0_zero, t0_nonzero, last_t0, last_fp, last_v0, last_mode, last_depth, last_ot_base, last_ot_index,
        last_frame;
};

// Starts the sampler thread once per process (the debug server's start-up does).
void phase_sampler_start(void);
void* phase_sampler_main(void* param);
// One sample as the thread takes it, at the given wall-clock millisecond.
void phase_sampler_sample(uint64_t ms);
void phase_sampler_bucket(uint32_t index, PhaseBucket* out);
uint64_t phase_sampler_samples_all(void);
uint64_t phase_sampler_interp_all(void);
// The hot tables: 0 the native shard functions, 1 the compiled game functions.
void phot_add_to(uint32_t* addresses, uint64_t* counts, uint64_t* drops, uint32_t address);
uint64_t phase_hot_count(int table, uint32_t address);
uint64_t phase_hot_total(int table);
uint64_t phase_hot_drops(int table);
// Slot index of a hot table in table order; 0 and nothing written past the end.
int phase_hot_slot(int table, uint32_t index, uint32_t* address, uint64_t* count);
// The sampler's clock: the system tick count in milliseconds.
uint64_t phase_sampler_now_ms(void);

void pc_probe_parse_list(const char* text);
void pc_probe_arm_nd_intro_defaults(void);
void pc_probe_arm_nd_intro_ot_defaults(void);
void pc_probe_arm_nd_intro_depth_defaults(void);
void pc_probe_arm_nd_intro_wood_defaults(void);
void pc_probe_arm_nd_intro_wood_dl_defaults(void);
// Start-up: PSX_ND_INTRO_PROBE picks a built-in set, PSX_PC_PROBE appends a list.
void pc_probe_arm_from_env(void);
uint32_t pc_probe_count(void);
int pc_probe_armed(void);
uint32_t pc_probe_sample_max(void);
const PcProbe* pc_probe_get(uint32_t index);
void pc_probe_clear(void);
// The per-probe sample limit, kept as given.
void pc_probe_set_sample_max(uint32_t n);
// Arms probing when the table holds a probe; 0 disarms.
void pc_probe_set_armed(int armed);

// Counters, hot tables and the probe table back to power-on (the thread runs on).
void phase_sampler_power_on_reset(void);
// Test seam: a held sampler thread takes no samples.
void phase_sampler_hold_for_test(int hold);
}
