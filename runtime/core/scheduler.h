// Guest scheduler loop and BIOS threads.
#pragma once
#include <csetjmp>
#include <cstdint>

struct CPUState;

extern "C" {
// Long-jump target of the scheduler loop and its command words:
// [0] command (0 run, 1 thread switch, 2 resume at PC, 3 exit, 4 lobby),
// [1] target block, [2] resume PC.
extern jmp_buf g_scheduler_jmpbuf;
extern uint32_t g_sched_escape[3];
// Why the last dispatch returned with pc 0 (3 = Enter/ExitCriticalSection, 4 = unknown code).
extern uint32_t g_pc0_reason;

int psx_scheduler_top_level_resume_active(void);
int psx_hle_scheduler_enabled(void);
void psx_sched_save_context(CPUState* cpu, uint32_t tcb, uint32_t resume_pc);
// ChangeThread outside the exception handler; 1 when the overlay loader took
// the switch over, 0 otherwise (a deterministic switch does not return).
int psx_sched_change_thread(CPUState* cpu, uint32_t target_tcb);

void* psx_fiber_current(void);
void psx_fiber_switch(void* fiber);
}
