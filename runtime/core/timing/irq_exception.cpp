// Exception delivery: runs the guest handler as a nested dispatch under
// exception_jmpbuf, then puts the interrupted context back.
//
// C-style on purpose: long jumps cross this frame, so nothing here has a destructor.
#include <csetjmp>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/core/game_sites.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/timing/irq_internal.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/include/cpu_state.h"
#include "runtime/overlay/overlay.h"
#include "runtime/state/netplay.h"
#include "runtime/state/savestate.h"

// Delivers an interrupt by building the guest's exception state, running its handler to the end on
// the host stack and then repairing what the handler disturbed. The handler finishes by returning
// or by a long jump to exception_jmpbuf, where value 1 leaves it and value 2 runs it again from
// the restored pc. irq_deliver then decides whether the interrupted registers go back, pops SR and
// sets a cooldown. If the handler changed the current thread, control jumps to the scheduler, or
// the switch is held for irq_run_deferred_switch. Deliveries can nest, so each one saves and
// restores the shared globals and the jump buffer.
static PsxHandlerDispatchFn s_handler_dispatch = nullptr;

extern "C" void psx_irq_set_handler_dispatch(PsxHandlerDispatchFn fn) { s_handler_dispatch = fn; }

extern "C" void psx_irq_dispatch_handler(CPUState* cpu, uint32_t pc) {
    if (s_handler_dispatch) s_handler_dispatch(cpu, pc);
    else psx_dispatch(cpu, pc);
}

// What a delivery replaces while the handler runs, put back afterwards.
struct ExcSaved {
    void* owner_fiber;
    uint32_t pending_longjmp;
    int interp_active;
    uint32_t safe_resume_pc;
    // Remembers the choice made at entry, so the put-back matches it even if the switch is read
    // afresh in between.
    int safe_resume_cleared;
    int exec_phase;
    int dispatch_depth;
    CPUState* cpu;
    ModFunctionEntryContext mod;
    uint32_t host_call_depth;
    // Nested deliveries share one global buffer; this holds the enclosing delivery's copy.
    jmp_buf outer;
};

// Accepts aligned addresses in RAM, or in the 512 KiB BIOS ROM if dispatchable. 0x80010000 becomes
// 0x10000 and needs only to lie below the RAM size, while 0xBFC00180 becomes 0x1FC00180 and must
// also pass irq_dispatchable.
static bool epc_candidate_ok(uint32_t pc) {
    if (pc == 0 || (pc & 3)) return false;
    uint32_t phys = pc & 0x1FFFFFFF;
    if (phys < g_psx_ram_size) return true;
    return phys >= 0x1FC00000 && phys < 0x1FC80000 && irq_dispatchable(pc);
}

// Reads host memory directly, not through the CPU's read_word. The address is wrapped to RAM and
// rounded down to a word, and the result is 0 while no RAM exists.
static uint32_t guest_ram_word(uint32_t address) {
    const uint8_t* ram = memory_get_ram_ptr();
    if (!ram) return 0;
    uint32_t off = address & 0x1FFFFFFF & g_psx_ram_mask & ~3u;
    uint32_t v;
    std::memcpy(&v, ram + off, 4);
    return v;
}

[[noreturn]] static void escape_to_scheduler(uint32_t target) {
    // The slots must be filled before the jump, as nothing after it runs. Callers have to finish
    // their own state changes first for the same reason.
    g_sched_escape[0] = 1;
    g_sched_escape[1] = target;
    g_sched_escape[2] = 0;
    psx_scheduler_longjmp();
}

// Runs the handler in a frame of its own, so that only this frame's few locals live
// across the jumps.
static __attribute__((noinline)) void run_handler_guarded(CPUState* cpu, uint32_t handler, PsxIrqContext* e,
                                                          const ExcSaved* sv) {
    // Volatile keeps the value in memory; a local held in a register may be rolled back by a long
    // jump.
    volatile uint32_t target = handler;
    for (;;) {
        int how;
        // The C standard permits setjmp only in a few contexts, such as the controlling expression
        // of a switch. Storing its result straight into a variable is not one of them.
        switch (setjmp(exception_jmpbuf)) {
            case 0: how = 0; break;
            case 2: how = 2; break;
            default: how = 1; break;
        }
        if (how == 0) {
            psx_irq_dispatch_handler(cpu, target);
            return;
        }
        // The jump skipped the frames that would have unwound these, so they are set back to their
        // values at handler entry; the dispatch depth was 0 there.
        mod_runtime_function_entry_context_restore(&sv->mod);
        g_irq.host_call_depth = sv->host_call_depth;
        g_psx_dispatch_depth = 0;
        if (how == 2) {  // a state was restored inside the handler: run from its pc
            e->restore_escapes++;
            debug_server_log_restore_event(RESTORE_EV_HANDLER_RERUN, cpu->pc, 2);
            target = cpu->pc;
            continue;
        }
        debug_server_log_restore_event(RESTORE_EV_HANDLER_LEFT, cpu->pc, 1);
        return;
    }
}

// resume is the address where the interrupted code continues, or 0 if the caller has none. The
// call may end in a long jump to the scheduler, so code after it in the caller is not sure to run.
void irq_deliver(CPUState* cpu, uint32_t resume) {
    // 1. Outcome and the context entry.
    irq_record_outcome(IRQ_OUTCOME_DELIVERED);
    event_ring_record_aux(EVENT_IRQ_DELIVER, 0, resume);
    // The handler changes i_stat, so both entry values are kept: this one for the cooldown test,
    // the masked one for the per-source counters.
    const uint32_t istat_entry = i_stat;
    const uint32_t pending_entry = i_stat & i_mask;
    if (pending_entry & 1) {
        g_irq_stats.vblank_deliveries++;
        g_vblank_deliver_count++;
    }
    if (pending_entry & 4) g_irq_stats.cdrom_deliveries++;
    const uint64_t cycle_entry = psx_get_cycle_count();
    PsxIrqContext* e = &g_irqctx_ring[g_irqctx_seq & (PSX_IRQCTX_RING - 1)];
    std::memset(e, 0, sizeof *e);
    // The number is taken before the handler runs, so a nested delivery gets the next slot.
    e->seq = g_irqctx_seq++;
    e->cycle_entry = cycle_entry;
    e->frame = uint32_t(g_frame_count);
    e->i_stat = i_stat;
    e->i_mask = i_mask;
    e->sr_entry = cpu->cop0[PSX_COP0_SR];
    e->watched_word = guest_ram_word(Kelvane::k_watched_game_word);
    e->cdrom_dma_active = (g_dma_exec_depth > 0 && g_dma_cur_ch == 3) ? 1 : 0;
    e->vblank_pending = i_stat & 1;
    e->dma_exec_depth = uint32_t(g_dma_exec_depth);
    e->resume_pc = resume;
    e->sp_entry = cpu->gpr[29];
    e->pump_site = uint32_t(g_cosim_dirty_pump_site);
    ls_note_exception_entry();

    // 2. Enter the handler state.
    const uint8_t was_in = in_exception;
    exception_nest_depth++;
    irq_relaxed_set(in_exception, uint8_t(1));
    irq_relaxed_inc(g_irq_stats.exception_entries);

    // 3. Cause and SR.
    const uint32_t sr_before = cpu->cop0[PSX_COP0_SR];
    // Clears the exception code in bits 2 to 6; code 0 stands for an interrupt.
    uint32_t cause = cpu->cop0[PSX_COP0_CAUSE] & 0xFFFFFF83u;
    if (i_stat & i_mask & 0x7FF) cause |= 0x400u;
    else cause &= ~0x400u;
    cpu->cop0[PSX_COP0_CAUSE] = cause;
    cpu->cop0[PSX_COP0_SR] = irq_sr_push(sr_before);
    g_rfe_escape_pending = 0;

    // 4. EPC.
    uint32_t epc;
    // An acceptable resume address wins. With resume 0 at top level cpu->pc is tried instead. A
    // nonzero but bad address such as 0x80010002 goes straight to the sentinel.
    if (epc_candidate_ok(resume)) epc = resume;
    else if (resume == 0 && psx_scheduler_top_level_resume_active() && epc_candidate_ok(cpu->pc)) epc = cpu->pc;
    else epc = PSX_EXCEPTION_SENTINEL;
    if (epc == PSX_EXCEPTION_SENTINEL) {
        psx_host_write_word(PSX_EXCEPTION_SENTINEL, 0);
        // Reason 3 marks a delivery without a real return address. psx_rfe_mark_escape leaves it
        // alone, and psx_rfe_escape_check turns it into 1 once the guest pc is something other
        // than the sentinel.
        g_exc_escape_reason = 3;
    } else {
        g_exc_escape_reason = 0;
    }
    cpu->cop0[PSX_COP0_EPC] = epc;
    g_exception_real_epc = epc;
    e->epc = epc;

    // 5. Snapshot.
    uint32_t snap_gpr[32];
    // Must precede the handler address step, which may overwrite a register.
    std::memcpy(snap_gpr, cpu->gpr, sizeof snap_gpr);
    const uint32_t snap_hi = cpu->hi, snap_lo = cpu->lo;
    const uint32_t tcb_before = irq_current_tcb(cpu);
    e->v0_saved = snap_gpr[2];
    e->v1_saved = snap_gpr[3];
    e->r31_saved = snap_gpr[31];

    // 6. Handler address.
    uint32_t handler;
    // SR bit 22 (BEV) selects the ROM exception vector.
    if (cpu->cop0[PSX_COP0_SR] & (1u << 22)) {
        handler = 0xBFC00180u;
    } else {
        uint32_t w0 = cpu->read_word(0x80000080u);
        uint32_t w1 = cpu->read_word(0x80000084u);
        // Computes what the load-upper and add-immediate pair at the vector would produce. The low
        // half is signed: halves 0x8001 and 0xFFF0 give 0x80010000 - 0x10 = 0x8000FFF0.
        handler = ((w0 & 0xFFFF) << 16) + uint32_t(int32_t(int16_t(w1 & 0xFFFF)));
        uint32_t rt = (w1 >> 16) & 31;
        // The pair is skipped, so the register it would have loaded is set here. With 0x275A in
        // the upper half of w1, rt is 26 (k0). Register 0 must stay zero.
        if (rt) cpu->gpr[rt] = handler;
    }

    // 7. Save and replace.
    ExcSaved sv;
    sv.owner_fiber = g_exception_owner_fiber;
    sv.pending_longjmp = g_pending_exception_longjmp;
    // Escapes compare their fiber with this one, since the jump buffer is valid only on the stack
    // that filled it.
    g_exception_owner_fiber = psx_fiber_current();
    g_pending_exception_longjmp = 0;
    // A bail still pending from the interrupted code must not carry over into the handler's own
    // calls.
    if (g_psx_call_bail) {
        g_psx_call_bail = 0;
        g_psx_bail_anomaly++;
    }
    sv.interp_active = g_dirty_interp_active;
    g_dirty_interp_active = 0;
    sv.safe_resume_pc = g_dirty_safe_resume_pc;
    sv.safe_resume_cleared = irq_exc_clear_resume_latch();
    if (sv.safe_resume_cleared) g_dirty_safe_resume_pc = 0;
    sv.exec_phase = g_exec_phase;
    g_exec_phase = 3;
    sv.dispatch_depth = g_psx_dispatch_depth;
    g_psx_dispatch_depth = 0;
    sv.cpu = g_irq.cpu;
    g_irq.cpu = cpu;
    std::memcpy(sv.outer, exception_jmpbuf, sizeof(jmp_buf));
    mod_runtime_function_entry_context_save(&sv.mod);
    sv.host_call_depth = g_irq.host_call_depth;
    // Numbers this use of the jump buffer; escapes pass it to the overlay loader before jumping.
    g_exc_setjmp_epoch++;

    // 8. Run the handler; escapes land here.
    run_handler_guarded(cpu, handler, e, &sv);

    // 9. Put back.
    g_exception_owner_fiber = sv.owner_fiber;
    g_pending_exception_longjmp = sv.pending_longjmp;
    g_dirty_interp_active = sv.interp_active;
    if (sv.safe_resume_cleared) g_dirty_safe_resume_pc = sv.safe_resume_pc;
    g_exec_phase = sv.exec_phase;
    g_psx_dispatch_depth = sv.dispatch_depth;
    g_irq.cpu = sv.cpu;
    // Without this, an escape from the enclosing handler would jump into a frame that has already
    // returned.
    std::memcpy(exception_jmpbuf, sv.outer, sizeof(jmp_buf));

    // 10. Same-thread rule.
    int mode = irq_same_thread_mode();
    if (mode == -1) mode = (psx_netplay_active() || psx_selfcheck_enabled()) ? 3 : 1;
    const uint32_t reason = g_exc_escape_reason;
    const uint32_t real_epc = g_exception_real_epc;
    const uint32_t tcb_now = irq_current_tcb(cpu);
    const bool same_tcb = tcb_now != 0 && tcb_now == tcb_before;
    const bool pc_at_epc = real_epc != 0 && ((cpu->pc ^ real_epc) & 0x1FFFFFFF) == 0;
    bool in_place = false;
    // Decides whether the interrupted registers go back. Mode 1 needs only the pc to match the
    // EPC, mode 2 also the same thread, and mode 3 looks at the escape reason and thread but not
    // the pc. With reason 1, matching pc and a changed thread, only mode 1 says yes.
    switch (mode) {
        case 1: in_place = reason != 3 && pc_at_epc; break;
        case 2: in_place = reason != 3 && pc_at_epc && same_tcb; break;
        case 3: in_place = (reason == 1 || reason == 2) && same_tcb; break;
        default: break;
    }
    // The sentinel is no place to continue from, so the pc is replaced: at top level by the
    // compiled latch, then the last check pc, otherwise by 0.
    if (same_tcb && real_epc == PSX_EXCEPTION_SENTINEL && (reason == 1 || reason == 2)) {
        in_place = true;
        if (psx_scheduler_top_level_resume_active()) {
            if (g_irq.compiled_resume_pc) cpu->pc = g_irq.compiled_resume_pc;
            else if (g_irq.last_check_pc) cpu->pc = g_irq.last_check_pc;
        } else {
            cpu->pc = 0;
        }
    }

    // 11. Complete the entry and the per-source counters.
    e->exit_pc = cpu->pc;
    e->reason = reason;
    e->same_thread = in_place ? 1 : 0;
    e->v0_exit = cpu->gpr[2];
    e->v1_exit = cpu->gpr[3];
    e->r31_exit = cpu->gpr[31];
    const uint64_t cycle_exit = psx_get_cycle_count();
    e->cycle_exit = cycle_exit;
    const uint64_t spent = cycle_exit - cycle_entry;
    g_irq_stats.handler_cycles += spent;
    g_irq_stats.handler_exits++;
    if (pending_entry & 0x7FF) {
        for (uint32_t line = 0; line <= 10; line++) {
            if (!(pending_entry & (1u << line))) continue;
            g_irq_stats.source_deliveries[line]++;
            g_irq_stats.source_cycles[line] += spent;
        }
    } else {
        g_irq_stats.source_deliveries[11]++;
        g_irq_stats.source_cycles[11] += spent;
    }

    // 12. Put the interrupted registers back.
    if (in_place || reason == 3) {
        const uint32_t handler_k0 = cpu->gpr[26];
        std::memcpy(cpu->gpr, snap_gpr, sizeof snap_gpr);
        cpu->hi = snap_hi;
        cpu->lo = snap_lo;
        // In this one case, an outermost mode 1 return to the unchanged EPC on the same thread,
        // the handler's k0 stays visible. MIPS convention reserves k0 for the kernel, so
        // interrupted code does not count on it.
        if (mode == 1 && reason == 1 && !was_in && same_tcb && cpu->pc == epc && epc == real_epc)
            cpu->gpr[26] = handler_k0;
        e->restored = 1;
    }

    // 13. Leave the handler state.
    g_rfe_escape_pending = 0;
    g_exc_escape_reason = 0;
    // A set enable bit is taken as a sign that the handler's own return already popped SR; a
    // second pop would shift the stack twice.
    if (!(cpu->cop0[PSX_COP0_SR] & 1)) cpu->cop0[PSX_COP0_SR] = irq_sr_pop(cpu->cop0[PSX_COP0_SR]);
    irq_relaxed_set(in_exception, was_in);
    if (exception_nest_depth > 0) exception_nest_depth--;

    // 14. Cooldown.
    const uint64_t now = psx_get_cycle_count();
    uint64_t until;
    if ((i_stat & i_mask) && i_stat == istat_entry) until = now + 8192;
    else if ((i_stat & 0x80) || ((istat_entry & 0x80) && !(i_stat & 0x80))) until = 0;
    else until = now + 128;
    irq_relaxed_set(g_irq.cooldown_until, until);

    // 15.
    if (g_ls_suppress_record > 0) g_ls_suppress_record--;
    if (was_in) return;

    // 16. A thread switch the handler made.
    if (!psx_hle_scheduler_enabled()) return;
    const uint32_t tcb_after = irq_current_tcb(cpu);
    if (tcb_before == 0 || tcb_after == tcb_before || tcb_after == 0) return;
    // Also rejects an address outside the thread table, for which irq_tcb_status returns 0.
    if (irq_tcb_status(cpu, tcb_after) != 0x4000) return;
    if (overlay_loader_shadow_native_thread_switch_bail()) return;
    // Deferral needs native frames still on the host stack and a dispatchable return address at
    // physical 0x10000 or above: 0x80012340 qualifies, 0x80000C80 does not.
    if (irq_defer_switch_enabled() && (real_epc & 0x1FFF0000) && (g_mixed_depth > 0 || g_psx_dispatch_depth > 0) &&
        !(real_epc & 3) && irq_dispatchable(real_epc)) {
        std::memcpy(cpu->gpr, snap_gpr, sizeof snap_gpr);
        cpu->hi = snap_hi;
        cpu->lo = snap_lo;
        cpu->cop0[PSX_COP0_SR] = sr_before;
        cpu->pc = real_epc;
        // The old thread carries on for now, so it must be current again; irq_run_deferred_switch
        // drops the request if it finds another thread there.
        irq_set_current_tcb(cpu, tcb_before);
        g_irq.defer_from = tcb_before;
        g_irq.defer_target = tcb_after;
        g_irq.defer_pending = 1;
        g_irq.compiled_resume_pc = 0;
        debug_server_log_thread_event(THREAD_EV_HANDLER_SWITCH_DEFERRED, cpu, tcb_before, tcb_after, cpu->pc);
        return;
    }
    debug_server_log_thread_event(THREAD_EV_HANDLER_SWITCH, cpu, tcb_before, tcb_after, cpu->pc);
    g_irq.compiled_resume_pc = 0;
    g_dirty_interp_active = 0;
    escape_to_scheduler(tcb_after);
}

// Returns 0 when the switch was dropped or must wait, and 1 when the overlay loader asks to bail
// with the request still pending. When the switch does happen it does not return.
int irq_run_deferred_switch(CPUState* cpu) {
    if (!psx_hle_scheduler_enabled()) return 0;  // host fibers: left pending
    const uint32_t from = g_irq.defer_from, target = g_irq.defer_target;
    const uint32_t pc = g_irq.last_check_pc;
    if (from == 0 || target == 0 || irq_current_tcb(cpu) != from) {
        g_irq.defer_pending = 0;
        g_irq.defer_from = g_irq.defer_target = 0;
        debug_server_log_thread_event(THREAD_EV_DEFERRED_SWITCH_DROPPED, cpu, from, target, pc);
        return 0;
    }
    // The request stays pending here, so a later call can retry from a usable pc outside a pump
    // site.
    if (g_cosim_dirty_pump_site != 0 || pc == 0 || (pc & 3) || !irq_dispatchable(pc)) return 0;
    if (overlay_loader_shadow_native_thread_switch_bail()) return 1;
    g_irq.defer_pending = 0;
    g_irq.defer_from = g_irq.defer_target = 0;
    // The old thread's registers are still in cpu and have to be stored under its TCB before the
    // scheduler loads the target.
    psx_sched_save_context(cpu, from, pc);
    irq_set_current_tcb(cpu, target);
    debug_server_log_thread_event(THREAD_EV_DEFERRED_SWITCH_RUN, cpu, from, target, pc);
    g_dirty_interp_active = 0;
    g_irq.compiled_resume_pc = 0;
    escape_to_scheduler(target);
}

// ---------------------------------------------------------------- escapes

static void escape_to_delivery(int value, int event_kind) {
    if (exception_nest_depth == 0) return;  // no delivery to leave
    debug_server_log_restore_event(event_kind, g_irq.cpu ? g_irq.cpu->pc : 0, uint32_t(value));
    overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
    if (psx_fiber_current() != g_exception_owner_fiber) {
        // Never long-jump across fibers: the owner performs it when its switch returns.
        g_pending_exception_longjmp = uint32_t(value);
        psx_fiber_switch(g_exception_owner_fiber);
        return;
    }
    // The value reaches run_handler_guarded, where 1 ends the handler and 2 reruns it from
    // cpu->pc.
    longjmp(exception_jmpbuf, value);
}

// Only marks the return. The jump is left to psx_rfe_escape_check, which first looks at the pc and
// the fiber.
extern "C" void psx_rfe_mark_escape(void) {
    if (!in_exception) return;
    g_rfe_escape_pending = 1;
    if (g_exc_escape_reason != 3) g_exc_escape_reason = 1;
}

extern "C" void psx_rfe_escape_check(CPUState* cpu) {
    if (!g_rfe_escape_pending || !in_exception || exception_nest_depth == 0) return;
    // The mark stays set on this path, so a later check can still act on it.
    if (cpu->pc == PSX_EXCEPTION_SENTINEL || psx_fiber_current() != g_exception_owner_fiber) return;
    g_rfe_escape_pending = 0;
    if (g_exc_escape_reason == 3) g_exc_escape_reason = 1;
    overlay_loader_shadow_escape_fixup(g_exc_setjmp_epoch);
    longjmp(exception_jmpbuf, 1);
}

extern "C" void psx_exception_longjmp(void) { escape_to_delivery(1, RESTORE_EV_EXCEPTION_ESCAPE); }

// The restored state must already be in cpu, since the handler loop continues from cpu->pc.
// Outside an exception this does nothing and the caller simply goes on.
extern "C" void psx_restore_state_escape(void) {
    if (!in_exception) return;
    escape_to_delivery(2, RESTORE_EV_STATE_ESCAPE);
}
