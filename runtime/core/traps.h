// Traps: system calls, BREAK, overflow, misaligned accesses and unknown code.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
// 1 when the guest exception handler ran (or a switch was handed off); 0 leaves pc 0.
int psx_syscall(CPUState* cpu, uint32_t code);
// Fatal stop "BREAK @ PC=..., code=...".
void psx_break(CPUState* cpu, uint32_t code, uint32_t pc);
// A guest call came back to a PC other than its return address.
void psx_bail_record(uint32_t site_ra, uint32_t site_sp, uint32_t wild_pc, uint32_t guest_sp);

extern uint64_t g_sentinel_reach_traps;
extern uint64_t g_async_rfe_fire_count;
extern uint32_t g_sentinel_reach_async;
}
