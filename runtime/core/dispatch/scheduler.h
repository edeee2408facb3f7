// Guest scheduler loop, BIOS thread control blocks and host fibers.
#pragma once
#include <csetjmp>
#include <cstdint>

#include "runtime/include/cpu_state.h"

extern "C" {

// BiosThreadControlBlock field offsets (the block lives in guest RAM).
enum : uint32_t {
    PSX_TCB_STATUS = 0x00,
    PSX_TCB_MODE = 0x04,
    PSX_TCB_R0 = 0x08,
    PSX_TCB_EPC = 0x88,
    PSX_TCB_HI = 0x8C,
    PSX_TCB_LO = 0x90,
    PSX_TCB_SR = 0x94,
    PSX_TCB_CAUSE = 0x98,
    PSX_TCB_SIZE = 192,
    PSX_TCB_IN_USE = 0x4000,
    PSX_TCB_FREE = 0x1000,
    PSX_GUEST_PCB_PTR = 0x108,    // guest word: process control block address
    PSX_GUEST_TCB_BASE = 0x110,   // guest word: block array base
    PSX_GUEST_TCB_BYTES = 0x114,  // guest word: block array size in bytes
    PSX_EXC_SENTINEL = 0x80000048,
};

struct BiosThreadControlBlock {
    uint32_t status;
    uint32_t mode;
    uint32_t regs[32];
    uint32_t epc;
    uint32_t hi;
    uint32_t lo;
    uint32_t sr;
    uint32_t cause;
    uint32_t reserved[9];
};
static_assert(sizeof(BiosThreadControlBlock) == 192, "TCB layout");

enum : uint32_t {
    PSX_SCHED_RUN = 0,
    PSX_SCHED_THREAD_SWITCH = 1,
    PSX_SCHED_RESUME_AT = 2,
    PSX_SCHED_EXIT = 3,
    PSX_SCHED_LOBBY = 4,
};

// g_sched_escape words: the command, the target block of a thread switch
// (informational) and the resume PC.
enum : uint32_t { PSX_SCHED_CMD = 0, PSX_SCHED_TARGET = 1, PSX_SCHED_RESUME_PC = 2 };
extern uint32_t g_sched_escape[3];
extern jmp_buf g_scheduler_jmpbuf;
extern uint32_t g_in_scheduler_run;
extern uint32_t g_sched_return_tcb;
extern uint32_t g_sched_top_level_resume;
extern uint32_t g_sched_restore_edge_check;
extern uint32_t g_return_to_lobby_req;
extern uint32_t g_pc0_reason;

struct PsxThreadCtxEntry {
    uint64_t seq;
    uint32_t frame;
    uint32_t kind;  // 0 save, 1 restore
    uint32_t block;
    uint32_t resume_pc;
    uint32_t r29;
    uint32_t r31;
    uint32_t sr;
    uint32_t epc;
};
struct PsxSchedSwitchEntry {
    uint64_t seq;
    uint32_t frame;
    uint32_t one;
    uint32_t current;
    uint32_t target;
    uint32_t zero;
    uint32_t pc;
    uint32_t r31;
    uint32_t r29;
};
enum : uint32_t { PSX_SCHED_RING_SIZE = 256 };
extern PsxThreadCtxEntry g_thread_ctx_ring[PSX_SCHED_RING_SIZE];
extern uint64_t g_thread_ctx_ring_seq;
extern PsxSchedSwitchEntry g_sched_escape_ring[PSX_SCHED_RING_SIZE];
extern uint64_t g_sched_escape_seq;

void psx_scheduler_run(CPUState* cpu);
// Back into the running loop once g_sched_escape is set. From a guest-thread
// fiber the jump is handed to the main fiber; outside the loop it stops with
// "scheduler: long jump requested outside the scheduler loop".
[[noreturn]] void psx_scheduler_longjmp(void);
[[noreturn]] void psx_scheduler_resume_at(uint32_t pc);
int psx_scheduler_top_level_resume_active(void);
void psx_scheduler_top_level_resume_clear(void);
void psx_request_return_to_lobby(void);
int psx_return_to_lobby_requested(void);
void psx_clear_return_to_lobby(void);
int psx_is_dispatchable(uint32_t pc);

void psx_hle_scheduler_set_default(int flag);
int psx_hle_scheduler_enabled(void);

void psx_save_context_to_tcb(CPUState* cpu, uint32_t tcb, uint32_t resume_pc);
void psx_sched_save_context(CPUState* cpu, uint32_t tcb, uint32_t resume_pc);
uint32_t psx_restore_context_from_tcb(CPUState* cpu, uint32_t tcb);
uint32_t psx_sched_current_tcb(CPUState* cpu);
void psx_sched_set_current_tcb(CPUState* cpu, uint32_t tcb);
uint32_t psx_tcb_state(CPUState* cpu, uint32_t tcb);
int psx_tcb_valid(CPUState* cpu, uint32_t tcb);
uint32_t traps_parity_rw(CPUState* cpu, uint32_t address);

// ChangeThread system call outside the exception handler (the caller has
// reported event 20): the deterministic or the host-fiber switch. 1 when the
// overlay loader took the switch over, else 0 (a deterministic switch that
// happens does not return).
int psx_sched_change_thread(CPUState* cpu, uint32_t target);

// Host fibers (ucontext). Handles are opaque.
void* psx_fiber_convert_thread(void);
void* psx_fiber_current(void);
void* psx_fiber_create(uint32_t stack_bytes, void (*entry)(void*), void* parameter);
void psx_fiber_switch(void* fiber);
void psx_fiber_destroy(void* fiber);

struct PsxHostThread {
    uint32_t block;
    void* fiber;
    void* return_fiber;
    uint32_t return_block;
    CPUState* cpu;
    uint32_t in_use;
    uint32_t not_main;
    uint32_t finished;
};
enum : uint32_t { PSX_HOST_THREAD_SLOTS = 32 };
extern PsxHostThread g_host_threads[PSX_HOST_THREAD_SLOTS];
extern void* g_main_fiber;
PsxHostThread* psx_find_host_thread(uint32_t tcb);
PsxHostThread* psx_alloc_host_thread(void);
void psx_thread_fiber_entry(void* slot);
// Fiber stack size from PSX_FIBER_STACK_KB (read once).
uint32_t psx_fiber_stack_bytes(void);

// Scheduler command, flags, rings and the host-fiber table back to power-on (the
// emulation thread's own fiber stays). Cached switches and the default mode stay.
void psx_scheduler_power_on_reset(void);
// The configured default mode back to on (the game configuration sets it).
void psx_scheduler_settings_reset_for_test(void);
// Test seams: both of the above; the last thread event.
void psx_scheduler_reset_for_test(void);
struct PsxThreadEventRecord {
    uint32_t kind, a, b, extra;
    uint64_t count;
};
PsxThreadEventRecord psx_sched_last_thread_event(void);
}
