// Netplay services until the interface is built: no session, never a replacement PC.
#include "runtime/state/netplay.h"

extern "C" int psx_netplay_active(void) { return 0; }
extern "C" int psx_netplay_cd_bisect_active(void) { return 0; }
extern "C" void psx_netplay_poll_snap(CPUState*, uint32_t) {}
extern "C" uint32_t psx_netplay_rb_sticky_bb_pc(void) { return 0; }
extern "C" int psx_netplay_rb_recover_null_pc(CPUState*, uint32_t*) { return 0; }
