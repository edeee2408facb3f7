// Rollback figures of a netplay session; no session ever runs here.
#include <cstdint>

extern "C" uint32_t psx_netplay_rb_confirmed_remaining(void) { return 0; }
extern "C" uint32_t psx_netplay_rb_episode_target(void) { return 0; }
extern "C" int psx_netplay_rb_resimulating(void) { return 0; }
