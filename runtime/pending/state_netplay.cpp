// Netplay is not part of this build: no session ever runs.
#include "runtime/state/netplay.h"

extern "C" int psx_netplay_active(void) { return 0; }
extern "C" uint32_t psx_netplay_rb_sticky_bb_pc(void) { return 0; }
