// Interpreter services until the interpreter is built: never active, nothing
// can be interpreted, so every instruction reports itself as unsupported.
#include "runtime/core/interp.h"

uint32_t g_dirty_safe_resume_pc = 0;
int g_cosim_dirty_pump_site = 0;
int g_dirty_interp_active = 0;
int g_exec_phase = 0;
int g_mixed_depth = 0;
uint8_t g_unsupported_seen = 0;

extern "C" int dirty_ram_dispatch(CPUState*, uint32_t, uint32_t) { return 0; }
extern "C" int exec_one_fetched(CPUState*, uint32_t, uint32_t, uint32_t*) {
    g_unsupported_seen = 1;
    return 0;
}

extern "C" void dirty_ram_ld_delay_discard(void) {}
extern "C" void dirty_ram_irq_ambient_resync_after_restore(void) {}
