// Lockstep services until lockstep compare is built: always off.
#include "runtime/core/dispatch/lockstep.h"

// Stands in for lockstep compare with fixed answers: the mode flags start at zero, the read hook
// returns its value argument unchanged, and the other hooks ignore their arguments.
int g_ls_mode = 0;
int g_ls_replay_active = 0;
int g_ls_suppress_record = 0;

extern "C" uint32_t ls_read_hook(uint32_t, uint32_t, uint32_t value) { return value; }
extern "C" void ls_write_hook(uint32_t, uint32_t, uint32_t) {}
extern "C" void ls_shadow_record_unreplayable(void) {}
extern "C" void ls_note_exception_entry(void) {}
extern "C" void ls_func_enter(uint32_t, int) {}
extern "C" void ls_func_exit(uint32_t, CPUState*, int) {}
