// Interpreter services until the interpreter is built: it keeps no pending load.
#include "runtime/core/interp.h"

extern "C" void dirty_ram_ld_delay_discard(void) {}
extern "C" void dirty_ram_irq_ambient_resync_after_restore(void) {}
