// Lockstep state until the lockstep compare is built: always off.
#include "runtime/core/lockstep.h"

int g_ls_mode = 0;
int g_ls_replay_active = 0;
