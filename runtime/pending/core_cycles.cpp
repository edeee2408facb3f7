// Cycle-core services until the cycle core is built: a plain counter that
// charges advance, untimed loads through the bus, no execution-unit latencies.
#include "runtime/core/cycles.h"

#include "runtime/core/memory.h"

uint64_t psx_cycle_count = 0;
uint64_t g_psx_cycle_fast_limit = 0;
uint32_t g_event_step_conservative = 0;
uint32_t g_psx_gcs_recip_q16 = 65536;

extern "C" {
uint64_t psx_get_cycle_count(void) { return psx_cycle_count; }
void psx_cpu_charge(uint32_t cycles) { psx_cycle_count += cycles; }
uint32_t psx_cyc_load_word(CPUState*, uint32_t address, uint32_t, uint32_t) { return psx_read_word(address); }
uint32_t psx_cyc_load_half(CPUState*, uint32_t address, uint32_t, uint32_t) { return psx_read_half(address); }
uint32_t psx_cyc_load_byte(CPUState*, uint32_t address, uint32_t, uint32_t) { return psx_read_byte(address); }
uint32_t psx_cyc_lwc2_read(CPUState*, uint32_t address) { return psx_read_word(address); }
uint32_t psx_mult_latency_s(uint32_t) { return 0; }
uint32_t psx_mult_latency_u(uint32_t) { return 0; }
void psx_muldiv_set(CPUState*, uint32_t) {}
void psx_muldiv_stall(CPUState*) {}
void psx_gte_stall(CPUState*) {}
void psx_gte_read(CPUState*, uint32_t) {}
}
