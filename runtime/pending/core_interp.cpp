// Interpreter markers until the interpreter is built: never active, no pending load.
#include "runtime/core/interp.h"

uint32_t g_dirty_safe_resume_pc = 0;
int g_cosim_dirty_pump_site = 0;
int g_dirty_interp_active = 0;
int g_exec_phase = 0;
int g_mixed_depth = 0;

extern "C" void dirty_ram_ld_delay_discard(void) {}
extern "C" void dirty_ram_irq_ambient_resync_after_restore(void) {}
