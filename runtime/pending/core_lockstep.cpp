// Lockstep compare until it is built: off.
#include "runtime/core/lockstep.h"

int32_t g_ls_suppress_record = 0;
extern "C" void ls_note_exception_entry(void) {}
