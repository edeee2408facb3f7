// Netplay interface (no session code in this build).
#pragma once
#include <cstdint>

extern "C" {
int psx_netplay_active(void);
uint32_t psx_netplay_rb_sticky_bb_pc(void);
}
