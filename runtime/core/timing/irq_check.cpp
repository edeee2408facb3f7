// The interrupt check: the safe point of generated code and the interpreter.
#include "runtime/diag/hooks.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/timing/irq_internal.h"
#include "runtime/core/timing/irq_quick.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/include/cpu_state.h"
#include "runtime/state/netplay.h"
#include "runtime/state/savestate.h"

// Settles at each safe point whether the guest is interrupted now. psx_check_interrupts flushes
// the batched cycles and lets irq_check_finds_nothing answer the empty case; otherwise check_body
// takes a cheap path for masked or absent lines, or services the scheduled events and ends in
// evaluate, which delivers or records why not. They share g_irq: its compiled_resume_pc, set by
// psx_check_interrupts_at for the length of one check, is where delivery resumes unless
// g_dirty_safe_resume_pc is non-zero.
static inline uint32_t resume_pc(void) {
    return g_dirty_safe_resume_pc ? g_dirty_safe_resume_pc : g_irq.compiled_resume_pc;
}

static void run_polls(CPUState* cpu, uint32_t pc) {
    savestate_poll(cpu, pc);
    psx_netplay_poll_snap(cpu, pc);
    psx_selfcheck_poll(cpu, pc);
    psx_rewind_poll(cpu, pc);
    debug_server_poll();
}

// True when the counter is a multiple of 16,384 (0x4000, 0x8000), or at once while a savestate is
// pending.
static inline bool poll_due(uint64_t counter) { return (counter & 0x3FFF) == 0 || g_psx_savestate_pending; }

static void note_last_check(uint32_t pc) {
    g_irq.last_check_pc = pc;
    g_irq.last_check_cycle = psx_cycle_count_now();
}

// Counts on its own counter, so total_checks and the last-check note stay as they were.
static void fast_path(CPUState* cpu) {
    g_irq.fast_maintenance++;
    if (poll_due(g_irq.fast_maintenance)) run_polls(cpu, g_irq.compiled_resume_pc);
}

// Whether a pending interrupt is taken now (the nesting gate, the cooldown and SR decide);
// a taken one is delivered.
static void evaluate(CPUState* cpu) {
    g_irq_stats.cp_evaluations++;
    uint32_t sr = cpu->cop0[PSX_COP0_SR];
    uint32_t pending = i_stat & i_mask;
    // Software interrupts: Cause bits 8 and 9 count only where SR enables the same bit, so Cause
    // 0x300 with SR 0x101 leaves 0x100.
    uint32_t sw = sr & cpu->cop0[PSX_COP0_CAUSE] & 0x300;
    if (!pending && !sw) {
        g_irq.last_outcome = 0;
        return;
    }
    // Within the handler another delivery needs a nesting depth below 2, no escape under way and
    // SR bit 0 set again.
    if (in_exception &&
        (exception_nest_depth >= 2 || g_rfe_escape_pending || g_exc_escape_reason != 0 || !(sr & 1))) {
        g_irq_stats.nest_gates++;
        irq_relaxed_inc(g_irq_stats.exception_reentry_blocks);
        irq_record_outcome(IRQ_OUTCOME_HELD_NESTED);
        return;
    }
    if (g_irq.cooldown_until) {
        if (psx_get_cycle_count() < g_irq.cooldown_until) {
            irq_record_outcome(IRQ_OUTCOME_HELD_COOLDOWN);
            return;
        }
        // Zero means no cooldown, so later checks skip the cycle comparison.
        irq_relaxed_set(g_irq.cooldown_until, uint64_t(0));
    }
    if (!(sr & 1)) {
        irq_record_outcome(IRQ_OUTCOME_HELD_DISABLED);
        return;
    }
    // SR bit 10 gates the controller's lines only; sw has already been masked by its own SR bits.
    if ((pending && (sr & 0x400)) || sw) {
        g_irq_stats.cp_deliveries++;
        irq_deliver(cpu, resume_pc());
        return;
    }
    irq_record_outcome(IRQ_OUTCOME_HELD_MASKED);
}

// The idle notes of a check that finds nothing pending: the check's own pc and
// cycle, then the idle note at that cycle, which a rest leaves out.
static inline void idle_notes(CPUState* cpu, uint32_t resume) {
    const uint64_t count = psx_cycle_count_now();
    g_irq.last_check_pc = resume;
    g_irq.last_check_cycle = count;
    if (count >= g_idle_rest_until) psx_idle_note_check_at(cpu, resume, count);
}

// The evaluating check (always taken inside the handler).
[[gnu::always_inline]] static inline void evaluating_tail(CPUState* cpu, bool in_exc, uint32_t resume) {
    note_last_check(resume);
    g_ls_suppress_record++;
    irq_relaxed_inc(g_irq.total_checks);
    if ((g_irq.total_checks & 0x3FFF) == 0) debug_server_poll();
    interrupts_service_scheduled_events();
    const uint32_t last = g_irq.last_check_pc;
    if (!(i_stat & i_mask)) psx_idle_note_check(cpu, last);
    if (!in_exc) {
        savestate_poll(cpu, last);
        psx_netplay_poll_snap(cpu, last);
        psx_selfcheck_poll(cpu, last);
        psx_rewind_poll(cpu, last);
    }
    if (!in_exc) {
        if (g_irq.defer_pending && irq_run_deferred_switch(cpu)) return;
        irq_relaxed_inc(g_irq_stats.dispatch_count);
        if (i_stat != g_irq.last_seen_istat) {
            g_irq.last_seen_istat = i_stat;
            event_ring_record(EVENT_ISTAT_CHANGE, 0);
        }
    }
    evaluate(cpu);
}

static void check_body(CPUState* cpu) {
    const bool in_exc = in_exception != 0;
    const uint32_t resume = resume_pc();
    if (!in_exc && g_psx_savestate_pending) savestate_poll(cpu, resume);

    uint32_t sr = cpu->cop0[PSX_COP0_SR];
    uint32_t pending = i_stat & i_mask;
    if (!in_exc && !g_irq.defer_pending && pending && (!(sr & 1) || !(sr & 0x400))) {
        g_irq_stats.cp_fast_masked++;
        fast_path(cpu);
        return;
    }

    uint32_t sw = sr & cpu->cop0[PSX_COP0_CAUSE] & 0x300;
    bool test_sr = true;
    if (!in_exc) {
        if (g_irq.defer_pending || (sw && !pending)) {
            test_sr = false;
        } else if (pending) {
            note_last_check(resume);
            g_ls_suppress_record++;
            irq_relaxed_inc(g_irq.total_checks);
            if (poll_due(g_irq.total_checks)) run_polls(cpu, resume);
            evaluate(cpu);
            return;
        } else {
            if (psx_idle_skip_on()) idle_notes(cpu, resume);
            if (!(i_stat & i_mask)) {
                g_irq_stats.cp_fast_empty++;
                fast_path(cpu);
                return;
            }
        }
    }

    // Evaluating check (always taken inside the handler).
    if (test_sr && !(cpu->cop0[PSX_COP0_SR] & 1)) return;
    evaluating_tail(cpu, in_exc, resume);
}

// check_body's end where the idle note raised an interrupt.
[[gnu::noinline]] static void idle_raised_check(CPUState* cpu, uint32_t resume) {
    if (cpu->cop0[PSX_COP0_SR] & 1) evaluating_tail(cpu, false, resume);
}

extern "C" void psx_check_interrupts(CPUState* cpu) {
    if (g_psx_guest_time_frozen) return;
    psx_cyc_batch_flush();
    // check_body's own answer when it has nothing to do.
    if (g_idle_skip_enabled == 0 && irq_check_finds_nothing_but_idle(cpu)) {
        irq_count_empty_check();
    } else if (g_idle_skip_enabled > 0 && !g_idle_skip_held && psx_cycle_count + g_psx_cyc_batch < g_idle_rest_until &&
               irq_check_finds_nothing_but_idle(cpu)) {
        // The notes rest: nothing is noted, nothing raised; the check's pc
        // and cycle as check_body's course notes them (the flush folded the
        // local accumulator: the count is the global one and the batch).
        g_irq.last_check_pc = resume_pc();
        g_irq.last_check_cycle = psx_cycle_count + g_psx_cyc_batch;
        irq_count_empty_check();
    } else if (irq_check_finds_nothing_but_idle(cpu) && psx_idle_skip_on()) {
        // check_body's course here, without its tests.
        const uint32_t resume = resume_pc();
        const uint64_t count = psx_cycle_count_now();
        g_irq.last_check_pc = resume;
        g_irq.last_check_cycle = count;
        if (count < g_idle_rest_until) {
            // The notes rest (the switch was read just now).
            irq_count_empty_check();
            if (g_ls_suppress_record > 0) g_ls_suppress_record--;
            return;
        }
        g_irq_stats.cp_entries++;
        psx_idle_note_check_at(cpu, resume, count);
        if (!(i_stat & i_mask)) [[likely]] {
            g_irq_stats.cp_fast_empty++;
            fast_path(cpu);
        } else {
            idle_raised_check(cpu, resume);
        }
    } else {
        g_irq_stats.cp_entries++;
        check_body(cpu);
    }
    if (g_ls_suppress_record > 0) g_ls_suppress_record--;
}

extern "C" void psx_check_interrupts_at(CPUState* cpu, uint32_t pc) {
    uint32_t saved = g_irq.compiled_resume_pc;
    // Put back afterwards, so a check made inside another leaves the outer one its resume pc.
    g_irq.compiled_resume_pc = pc;
    psx_check_interrupts(cpu);
    g_irq.compiled_resume_pc = saved;
}

extern "C" int psx_interrupts_checked_at_current_cycle(uint32_t pc) {
    // The top three address bits are ignored: 0x80010000 and 0xA0010000 are the same place.
    if (((g_irq.last_check_pc ^ pc) & 0x1FFFFFFF) != 0) return 0;
    // Adds the cycles not yet flushed: 1000 counted, 20 batched and 5 local give 1025.
    uint64_t now = psx_cycle_count + g_psx_cyc_batch;
    if (g_psx_cyc_local_acc) now += *g_psx_cyc_local_acc;
    return g_irq.last_check_cycle == now;
}

extern "C" void psx_check_interrupts_dispatch_entry(CPUState* cpu, uint32_t pc) {
    // Only checks that noted their pc and cycle count here, so one that left by the masked path is
    // repeated.
    if (psx_interrupts_checked_at_current_cycle(pc)) return;
    psx_check_interrupts_at(cpu, pc);
}

// A query that delivers nothing: it counts the reason for its answer and leaves an expired
// cooldown set.
extern "C" int psx_interrupt_delivery_needed(CPUState* cpu) {
    if (g_psx_guest_time_frozen) return 0;
    // Comes before the SR tests, since check_body runs a deferred switch whatever SR holds.
    if (g_irq.defer_pending) {
        g_irq_stats.dn_deferred++;
        return 1;
    }
    uint32_t sr = cpu->cop0[PSX_COP0_SR];
    if (!(i_stat & i_mask)) {
        g_irq_stats.dn_nothing++;
        return 0;
    }
    if (!(sr & 1) || !(sr & 0x400)) {
        g_irq_stats.dn_masked++;
        return 0;
    }
    if (g_irq.cooldown_until && psx_get_cycle_count() < g_irq.cooldown_until) {
        g_irq_stats.dn_cooldown++;
        return 0;
    }
    if (in_exception && (exception_nest_depth > 1 || g_rfe_escape_pending || g_pending_exception_longjmp)) {
        g_irq_stats.dn_nested++;
        return 0;
    }
    g_irq_stats.dn_needed++;
    return 1;
}
