// Netplay interface: no session exists in this build.
#pragma once
#include <cstdint>

struct CPUState;

extern "C" {
int psx_netplay_active(void);
// CD command bisect logging wanted.
int psx_netplay_cd_bisect_active(void);
void psx_netplay_poll_snap(CPUState* cpu, uint32_t pc);
uint32_t psx_netplay_rb_sticky_bb_pc(void);
// 1 with *out_pc set when the rollback layer supplies a replacement PC.
int psx_netplay_rb_recover_null_pc(CPUState* cpu, uint32_t* out_pc);
}
