// Lockstep compare until it is built: off.
#include "runtime/core/lockstep.h"

int g_ls_mode = 0;
int g_ls_replay_active = 0;

extern "C" {
void ls_func_enter(uint32_t, int) {}
void ls_func_exit(uint32_t, CPUState*, int) {}
}
