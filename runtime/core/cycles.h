// Guest time: the cycle counter every device reads.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
// count + batch + local accumulator.
uint64_t psx_get_cycle_count(void);

extern uint64_t psx_cycle_count;           // the guest cycle count
extern uint64_t g_psx_cycle_fast_limit;    // plain-increment bound (0 = none)
extern uint32_t g_event_step_conservative; // devices step one cycle at a time
extern uint32_t g_psx_gcs_recip_q16;       // guest cycle scale, 65,536 = 1.0

// Scaled charge: applies the guest cycle scale, then advances time.
void psx_cpu_charge(uint32_t cycles);

// Timed loads: dest is the destination register (32 = none), mask the touched registers.
uint32_t psx_cyc_load_word(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask);
uint32_t psx_cyc_load_half(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask);
uint32_t psx_cyc_load_byte(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t mask);
uint32_t psx_cyc_lwc2_read(CPUState* cpu, uint32_t address);

// Multiply/divide and GTE result timing.
uint32_t psx_mult_latency_s(uint32_t x);
uint32_t psx_mult_latency_u(uint32_t x);
void psx_muldiv_set(CPUState* cpu, uint32_t latency);
void psx_muldiv_stall(CPUState* cpu);
void psx_gte_stall(CPUState* cpu);
void psx_gte_read(CPUState* cpu, uint32_t dest);
}
