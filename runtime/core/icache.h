// Instruction cache model.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
// <0: every fetch goes through psx_icache_fetch; >0: model on; 0: off.
extern int g_psx_icache_active;
// Tag-valid words, one per cached instruction word, indexed by (address & 0xFFC) / 4.
extern uint32_t g_psx_icache_tv[1024];
void psx_icache_fetch(CPUState* cpu, uint32_t pc);
void psx_icache_fetch_miss(CPUState* cpu, uint32_t pc);
}
