// Guest scheduler loop, thread control blocks in guest RAM and ChangeThread in
// its deterministic and host-fiber modes.
#include "runtime/core/dispatch/scheduler.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "runtime/diag/hooks.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/dispatch/data_shards.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/host/env.h"
#include "runtime/include/psx_contract.h"
#include "runtime/overlay/overlay.h"
#include "runtime/state/netplay.h"

// Runs guest code by calling psx_dispatch from a loop and switches guest threads through register
// blocks kept in guest RAM. Requests reach the loop as words in g_sched_escape followed by a long
// jump to its setjmp, so the words must be written before the jump. In deterministic mode
// ChangeThread saves the caller, rewrites the guest's current-thread word and jumps; the loop then
// restores whichever block that word names. In fiber mode each guest thread keeps its own host
// stack and ChangeThread returns once its caller is switched back in. Both modes share the save,
// restore and validation helpers.
uint32_t g_sched_escape[3] = {0, 0, 0};
jmp_buf g_scheduler_jmpbuf;
uint32_t g_in_scheduler_run = 0;
// The caller of the latest deterministic switch. If the target's dispatch returns normally, the
// loop goes on with this thread.
uint32_t g_sched_return_tcb = 0;
uint32_t g_sched_top_level_resume = 0;
uint32_t g_sched_restore_edge_check = 0;
uint32_t g_return_to_lobby_req = 0;
uint32_t g_pc0_reason = 0;

// Slots are picked with seq & (PSX_SCHED_RING_SIZE - 1), so the size must stay a power of two.
// With 256 entries, seq 256 lands in slot 0 again and overwrites the oldest entry.
PsxThreadCtxEntry g_thread_ctx_ring[PSX_SCHED_RING_SIZE];
uint64_t g_thread_ctx_ring_seq = 0;
PsxSchedSwitchEntry g_sched_escape_ring[PSX_SCHED_RING_SIZE];
uint64_t g_sched_escape_seq = 0;

PsxHostThread g_host_threads[PSX_HOST_THREAD_SLOTS];
void* g_main_fiber = nullptr;

// Used only when PSX_HLE_SCHEDULER is unset or empty; a set variable wins.
static int s_hle_default = 1;
static int s_hle_mode = -1;           // PSX_HLE_SCHEDULER, -1 until read
static uint32_t s_fiber_stack = 0;    // PSX_FIBER_STACK_KB in bytes, 0 until read
// Scheduler state no other unit names; reset with `= {}`.
struct SchedulerState {
    // Reread after each setjmp, so the loop body doesn't depend on a pointer local carried across
    // the long jump.
    CPUState* cpu;                // the CPU of the running scheduler loop
    uint32_t escape_for_main;     // a scheduler escape requested on another fiber
    PsxThreadEventRecord last_event;
};
static SchedulerState s_sched;

// ---- reports ---------------------------------------------------------------

[[noreturn]] static void sched_crash(const char* fmt, ...) {
    // Longer messages are cut to 511 characters; vsnprintf still terminates them.
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    trap_crash(text);
}

static void thread_event(uint32_t kind, CPUState* cpu, uint32_t a, uint32_t b, uint32_t extra) {
    s_sched.last_event.kind = kind;
    s_sched.last_event.a = a;
    s_sched.last_event.b = b;
    s_sched.last_event.extra = extra;
    ++s_sched.last_event.count;
    debug_server_log_thread_event((int)kind, cpu, a, b, extra);
}

PsxThreadEventRecord psx_sched_last_thread_event(void) { return s_sched.last_event; }

// Runs after the registers were stored or loaded, so on a restore r29, r31 and SR are already
// those of the incoming thread.
static void ctx_ring_add(CPUState* cpu, uint32_t kind, uint32_t block, uint32_t resume_pc) {
    PsxThreadCtxEntry& e = g_thread_ctx_ring[g_thread_ctx_ring_seq & (PSX_SCHED_RING_SIZE - 1)];
    e.seq = g_thread_ctx_ring_seq++;
    e.frame = (uint32_t)g_frame_count;
    e.kind = kind;
    e.block = block;
    e.resume_pc = resume_pc;
    e.r29 = cpu->gpr[29];
    e.r31 = cpu->gpr[31];
    e.sr = cpu->cop0[PSX_COP0_SR];
    e.epc = cpu->cop0[PSX_COP0_EPC];
}

// Both callers write the guest's current-thread word first and pass the new block as current and
// target alike; the outgoing thread is not in the entry.
static void switch_ring_add(CPUState* cpu, uint32_t current, uint32_t target) {
    PsxSchedSwitchEntry& e = g_sched_escape_ring[g_sched_escape_seq & (PSX_SCHED_RING_SIZE - 1)];
    e.seq = g_sched_escape_seq++;
    e.frame = (uint32_t)g_frame_count;
    e.one = 1;
    e.current = current;
    e.target = target;
    e.zero = 0;
    e.pc = cpu->pc;
    e.r31 = cpu->gpr[31];
    e.r29 = cpu->gpr[29];
}

// ---- thread control blocks -------------------------------------------------

int psx_tcb_valid(CPUState* cpu, uint32_t tcb) {
    // A valid block starts on a 192-byte step inside the guest's array. With base 0x1000 and size
    // 0x300 (four blocks), 0x10C0 passes, 0x10D0 fails the step and 0x1300 fails the range because
    // its offset equals the size. Testing tcb < base first keeps the unsigned subtraction from
    // wrapping.
    if (tcb == 0) return 0;
    const uint32_t base = cpu->read_word(PSX_GUEST_TCB_BASE);
    const uint32_t size = cpu->read_word(PSX_GUEST_TCB_BYTES);
    if (size == 0 || tcb < base) return 0;
    const uint32_t off = tcb - base;
    return off < size && off % PSX_TCB_SIZE == 0;
}

// The first word of the process control block is the address of the running thread's block. 0
// means that no process block is set up or that it names no thread.
uint32_t psx_sched_current_tcb(CPUState* cpu) {
    const uint32_t pcb = cpu->read_word(PSX_GUEST_PCB_PTR);
    return pcb ? cpu->read_word(pcb) : 0;
}

// Without a process control block the request is dropped silently, so later reads of the current
// thread still give 0.
void psx_sched_set_current_tcb(CPUState* cpu, uint32_t tcb) {
    const uint32_t pcb = cpu->read_word(PSX_GUEST_PCB_PTR);
    if (pcb) cpu->write_word(pcb, tcb);
}

// An invalid address gives 0, which equals neither PSX_TCB_IN_USE nor PSX_TCB_FREE, so callers can
// compare without a validity check of their own.
uint32_t psx_tcb_state(CPUState* cpu, uint32_t tcb) {
    return psx_tcb_valid(cpu, tcb) ? cpu->read_word(tcb + PSX_TCB_STATUS) : 0;
}

// Memory reader in the callback form parity_trace_record takes; the CPU is passed beside it as its
// argument.
uint32_t traps_parity_rw(CPUState* cpu, uint32_t address) { return cpu->read_word(address); }

int psx_is_dispatchable(uint32_t pc) { return pc != 0 && pc != PSX_EXC_SENTINEL; }

// r must be 1 to 31. r1 sits at 0x0C, after the r0 word at 0x08, and r31 at 0x0C + 30 * 4 = 0x84,
// directly before the EPC word.
static inline uint32_t reg_slot(uint32_t tcb, uint32_t r) { return tcb + 0x0C + (r - 1) * 4; }

static void sentinel_stop(uint32_t tcb, const char* where) {
    sched_crash("fatal: exception sentinel 0x%08X persisted in TCB 0x%08X resume PC (%s)", PSX_EXC_SENTINEL, tcb,
                where);
}

void psx_save_context_to_tcb(CPUState* cpu, uint32_t tcb, uint32_t resume_pc) {
    // Checked before anything is written, so a bad resume address stops the run with the block's
    // earlier contents intact.
    if (resume_pc == PSX_EXC_SENTINEL) sentinel_stop(tcb, "save_context_to_tcb");
    // r0 is hardwired to zero and needs no slot. r26 is left out because the restore overwrites it
    // with the resume address.
    for (uint32_t r = 1; r < 32; ++r)
        if (r != 26) cpu->write_word(reg_slot(tcb, r), cpu->gpr[r]);
    const uint32_t sr = cpu->cop0[PSX_COP0_SR];
    cpu->write_word(tcb + PSX_TCB_EPC, resume_pc);
    cpu->write_word(tcb + PSX_TCB_HI, cpu->hi);
    cpu->write_word(tcb + PSX_TCB_LO, cpu->lo);
    // SR is stored as it would look inside an exception: the low four mode bits move up by two and
    // the current pair becomes 0. An SR of 0x401 is stored as 0x404. The restore shifts back, so
    // the two expressions must change together; bits 4 and 5 do not survive the round trip.
    cpu->write_word(tcb + PSX_TCB_SR, (sr & ~0x3Fu) | ((sr & 0xFu) << 2));
    cpu->write_word(tcb + PSX_TCB_CAUSE, cpu->cop0[PSX_COP0_CAUSE]);
    ctx_ring_add(cpu, 0, tcb, resume_pc);
    thread_event(THREAD_EV_CONTEXT_SAVED, cpu, tcb, tcb, 0);
}

void psx_sched_save_context(CPUState* cpu, uint32_t tcb, uint32_t resume_pc) {
    psx_save_context_to_tcb(cpu, tcb, resume_pc);
}

// Loads a thread's registers and returns its resume address without setting cpu->pc; the caller
// decides where to dispatch. The current-thread word isn't changed either. The block is not
// validated here, so callers do that first.
uint32_t psx_restore_context_from_tcb(CPUState* cpu, uint32_t tcb) {
    for (uint32_t r = 1; r < 32; ++r)
        if (r != 26) cpu->gpr[r] = cpu->read_word(reg_slot(tcb, r));
    cpu->hi = cpu->read_word(tcb + PSX_TCB_HI);
    cpu->lo = cpu->read_word(tcb + PSX_TCB_LO);
    const uint32_t sr = cpu->read_word(tcb + PSX_TCB_SR);
    // Undoes the shift made by the save: 0x404 becomes 0x401 again, and bits 4 and 5 are cleared.
    cpu->cop0[PSX_COP0_SR] = (sr & ~0x3Fu) | ((sr >> 2) & 0xFu);
    cpu->cop0[PSX_COP0_CAUSE] = cpu->read_word(tcb + PSX_TCB_CAUSE);
    // The CAUSE just loaded dates from the moment of the save, so its interrupt bit is refreshed
    // after the load; the other order would put the old bit back.
    psx_irq_refresh_cause_ip2();
    const uint32_t resume = cpu->read_word(tcb + PSX_TCB_EPC);
    cpu->gpr[26] = resume;
    if (resume == PSX_EXC_SENTINEL) sentinel_stop(tcb, "restore_context_from_tcb");
    ctx_ring_add(cpu, 1, tcb, resume);
    thread_event(THREAD_EV_CONTEXT_RESTORED, cpu, psx_sched_current_tcb(cpu), tcb, 0);
    return resume;
}

// ---- switches --------------------------------------------------------------

void psx_hle_scheduler_set_default(int flag) { s_hle_default = flag ? 1 : 0; }

// Returns both caches to their unread markers, so the next query reads the environment again.
static void forget_switches(void) {
    s_hle_mode = -1;
    s_fiber_stack = 0;
}

int psx_hle_scheduler_enabled(void) {
    if (s_hle_mode < 0) {
        env_on_reset(forget_switches);
        // The fallback of -1 tells an unset variable apart from an explicit 0. The result is
        // cached, so a later change of the default has no effect until forget_switches runs.
        const int v = env_flag("PSX_HLE_SCHEDULER", ENV_UNLESS_0 | ENV_EMPTY_IS_UNSET, -1);
        s_hle_mode = v >= 0 ? v : s_hle_default;
    }
    return s_hle_mode;
}

uint32_t psx_fiber_stack_bytes(void) {
    if (s_fiber_stack == 0) {
        env_on_reset(forget_switches);
        const int64_t max_kb = 1024 * 1024;  // 1 GB is plenty for a guest thread
        int64_t kb = env_int("PSX_FIBER_STACK_KB", 1024, INT64_MIN, INT64_MAX, ENV_DECIMAL);
        // Read as unsigned: a minus sign wraps round to a huge size.
        if (kb < 0) kb = max_kb;
        // The result stays between 256 KB and 1 GB: 64 becomes 256 and gives 262144 bytes, while
        // the default 1024 gives 1048576. The upper limit also keeps kb * 1024 within 32 bits, and
        // the lower one keeps the cached size from being 0, the unread marker.
        if (kb < 257) kb = 256;
        if (kb > max_kb) kb = max_kb;
        s_fiber_stack = (uint32_t)(kb * 1024);
    }
    return s_fiber_stack;
}

// ---- the loop --------------------------------------------------------------

// Back into the loop's frame. From a guest-thread fiber the jump is handed to
// the main fiber, which owns the jump buffer.
void psx_scheduler_longjmp(void) {
    // Outside the loop the buffer's frame has already returned, so a jump would land in a dead
    // stack frame.
    if (!g_in_scheduler_run) trap_crash("scheduler: long jump requested outside the scheduler loop");
    if (g_main_fiber && psx_fiber_current() != g_main_fiber) {
        // The main fiber is suspended in change_thread_fibers. It wakes after its psx_fiber_switch
        // call, sees this flag and makes the jump on its own stack. The flag must be set before
        // the switch.
        s_sched.escape_for_main = 1;
        psx_fiber_switch(g_main_fiber);
        trap_crash("scheduler: fiber resumed after handing its escape to the main fiber");
    }
    longjmp(g_scheduler_jmpbuf, 1);
}

// A long jump skips the returns of all frames between the request and the loop, so nothing there
// unwinds its own bookkeeping. Depth counters, the bail flag and batched cycle counts are
// therefore put back by hand; left alone, they would describe calls that no longer exist.
static void escape_arrival_reset(void) {
    psx_snapshot_host_call_reset();
    const ModFunctionEntryContext empty = {};
    mod_runtime_function_entry_context_restore(&empty);
    overlay_loader_shadow_scheduler_escape_fixup();
    g_psx_dispatch_depth = 0;
    g_psx_call_bail = 0;
    psx_in_device_service = 0;
    g_mixed_depth = 0;
    if (g_psx_cyc_local_acc) {
        *g_psx_cyc_local_acc = 0;
        g_psx_cyc_local_acc = nullptr;
    }
    g_psx_cyc_bb_defer = 0;
    g_psx_cyc_batch = 0;
}

void psx_scheduler_run(CPUState* cpu) {
    s_sched.cpu = cpu;
    g_in_scheduler_run = 1;
    g_sched_escape[PSX_SCHED_CMD] = PSX_SCHED_RUN;

    for (;;) {
        // Armed again on every pass. A direct return of 0 goes straight on; an arrival by long
        // jump first clears the state of the abandoned frames. Both then act on the command word.
        if (setjmp(g_scheduler_jmpbuf) != 0) escape_arrival_reset();
        CPUState* c = s_sched.cpu;

        const uint32_t cmd = g_sched_escape[PSX_SCHED_CMD];
        // The command is left in place for the caller to read, and the running flag is cleared so
        // that later jump requests are caught.
        if (cmd == PSX_SCHED_EXIT || cmd == PSX_SCHED_LOBBY) {
            g_in_scheduler_run = 0;
            return;
        }
        // Resumes with the registers as they stand in the CPU state, without loading a thread
        // block. A resume PC of 0 falls through to the branch below.
        if (cmd == PSX_SCHED_RESUME_AT && g_sched_escape[PSX_SCHED_RESUME_PC] != 0) {
            uint32_t pc = g_sched_escape[PSX_SCHED_RESUME_PC];
            c->pc = pc;
            g_sched_escape[PSX_SCHED_CMD] = PSX_SCHED_RUN;
            psx_irq_arm_compiled_resume_pc(pc);
            if (g_sched_restore_edge_check) {
                // One-shot, and cleared before the check so that an escape out of the check does
                // not repeat it.
                g_sched_restore_edge_check = 0;
                psx_check_interrupts_dispatch_entry(c, pc);
                // A handler taken at the edge left the run where its return path
                // goes on, as it does in the run that never stopped.
                if (c->pc != 0 && c->pc != pc && psx_is_dispatchable(c->pc)) pc = c->pc;
                c->pc = pc;
            }
            psx_dispatch(c, pc);
        } else {
            // Handles both RUN and THREAD_SWITCH. The guest's current-thread word picks the
            // thread, not PSX_SCHED_TARGET. With no valid current block, execution starts at c->pc
            // with the registers unchanged.
            uint32_t pc = c->pc;
            const uint32_t cur = psx_sched_current_tcb(c);
            if (cur != 0 && psx_tcb_valid(c, cur)) {
                const uint32_t resume = psx_restore_context_from_tcb(c, cur);
                if (!psx_is_dispatchable(resume))
                    sched_crash("scheduler: TCB 0x%08X has non-dispatchable resume PC 0x%08X", cur, resume);
                pc = resume;
            }
            // Reset before dispatching, because a long jump out of guest code brings the loop back
            // to whatever command stands here.
            g_sched_escape[PSX_SCHED_CMD] = PSX_SCHED_RUN;
            psx_dispatch(c, pc);
        }

        // Reached when dispatch returns instead of jumping. If A switched to B and B's code ends,
        // the current word still names B and this word names A, so A becomes current and the next
        // pass resumes it at its saved address. Clearing the word makes the hand-back happen once
        // per switch.
        const uint32_t ret = g_sched_return_tcb;
        if (ret != 0 && psx_tcb_valid(c, ret) && ret != psx_sched_current_tcb(c)) {
            psx_sched_set_current_tcb(c, ret);
            g_sched_return_tcb = 0;
            g_sched_escape[PSX_SCHED_CMD] = PSX_SCHED_THREAD_SWITCH;
            g_sched_escape[PSX_SCHED_TARGET] = ret;
            switch_ring_add(c, ret, ret);
            continue;
        }

        uint32_t recovered = 0;
        // With no thread to return to, netplay may supply an address for a lost PC; it is resumed
        // like a savestate, but without the edge check.
        if (psx_netplay_rb_recover_null_pc(c, &recovered) && psx_is_dispatchable(recovered)) {
            g_sched_escape[PSX_SCHED_CMD] = PSX_SCHED_RESUME_AT;
            g_sched_escape[PSX_SCHED_RESUME_PC] = recovered;
            continue;
        }
        // Nothing is left to run, so the loop ends as if an exit had been requested.
        g_sched_escape[PSX_SCHED_CMD] = PSX_SCHED_EXIT;
        g_in_scheduler_run = 0;
        return;
    }
}

void psx_scheduler_resume_at(uint32_t pc) {
    // Stops here, where the message can name the savestate as the source, before the loop's
    // command words are touched.
    if (!psx_is_dispatchable(pc)) sched_crash("savestate restore: non-dispatchable resume PC 0x%08X", pc);
    g_sched_escape[PSX_SCHED_RESUME_PC] = pc;
    g_sched_escape[PSX_SCHED_CMD] = PSX_SCHED_RESUME_AT;
    g_sched_top_level_resume = 1;
    g_sched_restore_edge_check = 1;
    psx_irq_arm_compiled_resume_pc(pc);
    psx_scheduler_longjmp();
}

// Raised by psx_scheduler_resume_at. The loop doesn't lower it; that takes the clear call below or
// a power-on reset.
int psx_scheduler_top_level_resume_active(void) { return (int)g_sched_top_level_resume; }
void psx_scheduler_top_level_resume_clear(void) { g_sched_top_level_resume = 0; }

void psx_request_return_to_lobby(void) {
    // The request flag outlives the loop, so the code around it can see why it returned. Outside
    // the loop the flag is all that is set, since there is no frame to jump to.
    g_return_to_lobby_req = 1;
    if (!g_in_scheduler_run) return;
    g_sched_escape[PSX_SCHED_CMD] = PSX_SCHED_LOBBY;
    g_sched_escape[PSX_SCHED_RESUME_PC] = 0;
    psx_scheduler_longjmp();
}

int psx_return_to_lobby_requested(void) { return (int)g_return_to_lobby_req; }
void psx_clear_return_to_lobby(void) { g_return_to_lobby_req = 0; }

// ---- ChangeThread ----------------------------------------------------------

// Refusals shared by both modes; returns 1 when the call was refused.
static int change_thread_refused(CPUState* cpu, uint32_t cur, uint32_t target) {
    const uint32_t pcb = cpu->read_word(PSX_GUEST_PCB_PTR);
    // A refusal changes no guest state: ChangeThread returns 0 and the caller goes on running.
    if (pcb == 0 || cur == 0 || !psx_tcb_valid(cpu, cur) || !psx_tcb_valid(cpu, target) || target == 0) {
        thread_event(THREAD_EV_CHANGE_REFUSED, cpu, cur, target, 0);
        return 1;
    }
    return 0;
}

// Returns only when no switch takes place: 0 for a refused, self or unusable target, 1 when the
// overlay loader takes over. A real switch leaves through the long jump, so everything the loop
// needs must be stored before the last line.
static int change_thread_deterministic(CPUState* cpu, uint32_t target) {
    const uint32_t cur = psx_sched_current_tcb(cpu);
    thread_event(THREAD_EV_CHANGE_REQUEST, cpu, cur, target, 0);
    if (change_thread_refused(cpu, cur, target)) return 0;
    if (cur == target) {
        thread_event(THREAD_EV_CHANGE_TO_SELF, cpu, target, target, cpu->gpr[31]);
        return 0;
    }
    if (psx_tcb_state(cpu, target) != PSX_TCB_IN_USE) {
        thread_event(THREAD_EV_TARGET_NOT_IN_USE, cpu, cur, target, 0);
        return 0;
    }
    if (overlay_loader_shadow_native_thread_switch_bail()) return 1;
    const uint32_t st = psx_tcb_state(cpu, cur);
    // The resume address is r31, so the thread later continues as if its ChangeThread call had
    // just returned. A FREE caller is saved too, because g_sched_return_tcb can bring it back and
    // the loop would then load its block.
    if (st == PSX_TCB_IN_USE || st == PSX_TCB_FREE) psx_save_context_to_tcb(cpu, cur, cpu->gpr[31]);
    // The loop finds the next thread through this word, so it has to name the target before the
    // jump.
    psx_sched_set_current_tcb(cpu, target);
    g_sched_return_tcb = cur;
    g_sched_escape[PSX_SCHED_CMD] = PSX_SCHED_THREAD_SWITCH;
    g_sched_escape[PSX_SCHED_TARGET] = target;
    switch_ring_add(cpu, target, target);
    thread_event(THREAD_EV_SWITCH, cpu, cur, target, 0);
    if (parity_trace_is_armed())
        parity_trace_record(PARITY_YIELD, cpu->pc, cpu->gpr[31], cpu->gpr[29], target, traps_parity_rw, cpu);
    psx_scheduler_longjmp();
}

// Finds the host slot bound to a guest block, finished or not; callers check the finished flag
// themselves.
PsxHostThread* psx_find_host_thread(uint32_t tcb) {
    for (auto& s : g_host_threads)
        if (s.in_use && s.block == tcb) return &s;
    return nullptr;
}

// Never returns null: a full table of 32 slots stops the run. The slot comes back cleared and
// marked in use, and the caller must fill in block before psx_find_host_thread can match it.
PsxHostThread* psx_alloc_host_thread(void) {
    for (auto& s : g_host_threads) {
        if (!s.in_use) {
            s = PsxHostThread{};
            s.in_use = 1;
            return &s;
        }
    }
    trap_crash("BIOS thread fiber table full");
}

// First code on a new guest thread's stack. It loads the thread's context, dispatches it and, when
// the guest code ends, hands control to the fiber that last switched here. It must not return,
// since a host fiber has no frame below its entry.
void psx_thread_fiber_entry(void* param) {
    PsxHostThread* slot = static_cast<PsxHostThread*>(param);
    CPUState* cpu = slot->cpu;
    thread_event(THREAD_EV_FIBER_ENTRY, cpu, psx_sched_current_tcb(cpu), slot->block, 0);
    psx_sched_set_current_tcb(cpu, slot->block);
    if (cpu->read_word(slot->block + PSX_TCB_EPC) == PSX_EXC_SENTINEL)
        sentinel_stop(slot->block, "thread_fiber_entry dispatch");
    const uint32_t resume = psx_restore_context_from_tcb(cpu, slot->block);
    g_pc0_reason = 0;
    // A resume address of 0 means there is nothing to run, and the thread ends at once.
    if (resume) psx_dispatch(cpu, resume);
    thread_event(psx_get_in_exception() ? THREAD_EV_FIBER_DISPATCH_END_IN_HANDLER : THREAD_EV_FIBER_DISPATCH_END, cpu, psx_sched_current_tcb(cpu), slot->block, g_pc0_reason);
    thread_event(THREAD_EV_FIBER_EXIT, cpu, psx_sched_current_tcb(cpu), slot->block, resume);
    // Set before switching away, as this fiber doesn't run again. The next ChangeThread to the
    // same block sees it, frees the stack and builds a new fiber; a fiber cannot free the stack it
    // stands on.
    slot->finished = 1;
    if (slot->return_fiber) {
        if (psx_tcb_valid(cpu, slot->return_block)) {
            psx_sched_set_current_tcb(cpu, slot->return_block);
            // Matters for a caller whose block was FREE: change_thread_fibers restores only an
            // IN_USE caller after the switch, so the registers loaded here are the ones it
            // continues with.
            psx_restore_context_from_tcb(cpu, slot->return_block);
        }
        thread_event(THREAD_EV_FIBER_RETURN, cpu, slot->block, slot->return_block, 0);
        psx_fiber_switch(slot->return_fiber);
    }
    trap_crash("BIOS thread fiber returned with no scheduler target");
}

static int change_thread_fibers(CPUState* cpu, uint32_t target) {
    const uint32_t cur = psx_sched_current_tcb(cpu);
    ds_note_thread_switch();
    thread_event(THREAD_EV_CHANGE_REQUEST, cpu, cur, target, 0);
    if (change_thread_refused(cpu, cur, target)) return 0;
    if (cur == target) {
        thread_event(THREAD_EV_CHANGE_TO_SELF, cpu, target, target, cpu->gpr[31]);
        g_pc0_reason = 1;
        return 0;
    }
    if (overlay_loader_shadow_native_thread_switch_bail()) return 1;
    if (!g_main_fiber) {
        // Done on the first real switch, which runs on the loop's own stack; that is why the main
        // fiber is the one that may use the scheduler's jump buffer.
        g_main_fiber = psx_fiber_convert_thread();
        if (!g_main_fiber) trap_crash("psx_fiber_convert_thread failed");
    }

    // The slot is refreshed on every switch, so the block stays tied to the host stack it is
    // running on now.
    PsxHostThread* caller = psx_find_host_thread(cur);
    if (!caller) caller = psx_alloc_host_thread();
    void* const self = psx_fiber_current();
    caller->block = cur;
    caller->fiber = self;
    caller->cpu = cpu;
    caller->in_use = 1;
    caller->not_main = self != g_main_fiber;
    caller->finished = 0;

    int caller_live = 0;
    const uint32_t st = psx_tcb_state(cpu, cur);
    if (st == PSX_TCB_IN_USE) {
        psx_save_context_to_tcb(cpu, cur, cpu->gpr[31]);
        caller_live = 1;
    } else if (st == PSX_TCB_FREE) {
        psx_save_context_to_tcb(cpu, cur, cpu->gpr[31]);
        // Marked finished so that a later switch to this block starts a new fiber from the saved
        // context and does not wake this stack.
        caller->finished = 1;
        thread_event(THREAD_EV_CALLER_NOT_IN_USE, cpu, cur, target, 0);
    } else {
        thread_event(THREAD_EV_CALLER_NOT_IN_USE, cpu, cur, target, 0);
    }

    // Comes after the caller was saved. The current-thread word is still unchanged, so returning 0
    // lets the caller run on.
    if (!psx_tcb_valid(cpu, target) || psx_tcb_state(cpu, target) != PSX_TCB_IN_USE) {
        thread_event(THREAD_EV_TARGET_NOT_IN_USE, cpu, cur, target, 0);
        return 0;
    }

    PsxHostThread* ts = psx_find_host_thread(target);
    if (!(ts && ts->fiber && !ts->finished)) {
        if (!ts) ts = psx_alloc_host_thread();
        // The main fiber and the running one are spared, because their stacks are still needed.
        if (ts->finished && ts->fiber && ts->fiber != g_main_fiber && ts->fiber != self) psx_fiber_destroy(ts->fiber);
        ts->block = target;
        ts->cpu = cpu;
        ts->return_fiber = nullptr;
        ts->not_main = 1;
        ts->finished = 0;
        // The slot pointer is the fiber's parameter, so slots must not move; the table is a static
        // array.
        ts->fiber = psx_fiber_create(psx_fiber_stack_bytes(), psx_thread_fiber_entry, ts);
        if (!ts->fiber) trap_crash("psx_fiber_create failed for BIOS thread");
    }
    // Updated for reused fibers too, so a thread that ends returns to its latest switcher, not to
    // the one that created it.
    ts->return_fiber = self;
    ts->return_block = cur;
    psx_sched_set_current_tcb(cpu, target);
    // A reused fiber wakes in the middle of its own ChangeThread call and needs the target's
    // registers in place. A new one loads them again in its entry.
    psx_restore_context_from_tcb(cpu, target);
    thread_event(THREAD_EV_SWITCH, cpu, cur, target, 0);
    psx_fiber_switch(ts->fiber);

    // Back on the switching thread. An escape handed over by another fiber
    // runs with the registers and thread words its requester left, so it is
    // taken before the caller's own context comes back.
    if (g_pending_exception_longjmp && g_exception_owner_fiber == psx_fiber_current()) {
        // Copied before the flag is cleared, because longjmp needs the original value. The owner
        // test matters since the jump buffer lies on the owner's stack.
        const int value = (int)g_pending_exception_longjmp;
        g_pending_exception_longjmp = 0;
        overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
        longjmp(exception_jmpbuf, value);
    }
    if (s_sched.escape_for_main && psx_fiber_current() == g_main_fiber) {
        s_sched.escape_for_main = 0;
        longjmp(g_scheduler_jmpbuf, 1);
    }
    // Other threads have used the shared CPU state in the meantime, so an IN_USE caller reloads
    // its own registers. A caller in another state keeps what the returning side left.
    if (caller_live) {
        psx_sched_set_current_tcb(cpu, cur);
        psx_restore_context_from_tcb(cpu, cur);
    }
    thread_event(THREAD_EV_SWITCH_BACK, cpu, target, cur, 0);
    g_pc0_reason = 2;
    return 0;
}

int psx_sched_change_thread(CPUState* cpu, uint32_t target) {
    return psx_hle_scheduler_enabled() ? change_thread_deterministic(cpu, target) : change_thread_fibers(cpu, target);
}

void psx_scheduler_power_on_reset(void) {
    s_sched = {};
    for (auto& w : g_sched_escape) w = 0;
    g_in_scheduler_run = 0;
    g_sched_return_tcb = 0;
    g_sched_top_level_resume = 0;
    g_sched_restore_edge_check = 0;
    g_return_to_lobby_req = 0;
    g_pc0_reason = 0;
    for (auto& e : g_thread_ctx_ring) e = PsxThreadCtxEntry{};
    for (auto& e : g_sched_escape_ring) e = PsxSchedSwitchEntry{};
    g_thread_ctx_ring_seq = 0;
    g_sched_escape_seq = 0;
    // Guest-thread fibers of an earlier run are freed; the fiber running this
    // reset (and the thread's own main fiber) stay.
    void* const self = g_main_fiber ? psx_fiber_current() : nullptr;
    for (auto& t : g_host_threads) {
        // Fibers are destroyed before their slots are cleared, as the slot holds the handle needed
        // to free the stack.
        if (t.fiber && t.fiber != g_main_fiber && t.fiber != self) psx_fiber_destroy(t.fiber);
        t = PsxHostThread{};
    }
}

void psx_scheduler_settings_reset_for_test(void) { s_hle_default = 1; }

void psx_scheduler_reset_for_test(void) {
    psx_scheduler_settings_reset_for_test();
    psx_scheduler_power_on_reset();
}
