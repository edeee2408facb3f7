// Scheduler services until the scheduler loop is built: one thread, no switch.
#include "runtime/core/scheduler.h"

jmp_buf g_scheduler_jmpbuf;
uint32_t g_sched_escape[3] = {0, 0, 0};
uint32_t g_pc0_reason = 0;

extern "C" int psx_scheduler_top_level_resume_active(void) { return 0; }
extern "C" int psx_hle_scheduler_enabled(void) { return 1; }
extern "C" void psx_sched_save_context(CPUState*, uint32_t, uint32_t) {}
extern "C" int psx_sched_change_thread(CPUState*, uint32_t) { return 0; }
extern "C" void* psx_fiber_current(void) { return nullptr; }
extern "C" void psx_fiber_switch(void*) {}
