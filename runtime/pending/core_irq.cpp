// Interrupt-controller services until the controller is built: raises are
// dropped, checks deliver nothing.
#include "runtime/core/irq.h"

uint32_t g_pending_exception_longjmp = 0;
void* g_exception_owner_fiber = nullptr;
jmp_buf exception_jmpbuf;
uint64_t g_exc_setjmp_epoch = 0;

extern "C" void psx_irq_raise(uint32_t, uint32_t) {}
extern "C" void psx_check_interrupts(CPUState*) {}
extern "C" void psx_check_interrupts_at(CPUState*, uint32_t) {}
extern "C" void psx_check_interrupts_dispatch_entry(CPUState*, uint32_t) {}
extern "C" void psx_rfe_escape_check(CPUState*) {}
extern "C" void psx_irq_arm_compiled_resume_pc(uint32_t) {}
extern "C" void psx_irq_refresh_cause_ip2(void) {}
extern "C" void psx_snapshot_host_call_reset(void) {}
extern "C" int psx_get_in_exception(void) { return 0; }
