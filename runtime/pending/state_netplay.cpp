// Netplay interface until it is built: never supplies a PC.
#include "runtime/state/netplay.h"

extern "C" int psx_netplay_rb_recover_null_pc(CPUState*, uint32_t*) { return 0; }
