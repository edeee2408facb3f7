// Interrupt controller and exception delivery.
//
// Devices raise lines into I_STAT; generated code and the interpreter call the
// check at every safe point. The check catches devices up, runs the periodic
// host polls and, when the guest allows it, runs the guest exception handler to
// completion as a nested dispatch guarded by exception_jmpbuf.
#pragma once
#include <csetjmp>
#include <cstddef>
#include <cstdint>

struct CPUState;

#define PSX_EXCEPTION_SENTINEL 0x80000048u

extern "C" {

// ---- lines and Cause ----
// Sets bit `line` of I_STAT, refreshes Cause bit 10 and notes the raise for the
// device trace. Devices raise their lines only through this.
void psx_irq_raise(uint32_t line, uint32_t tag);
void psx_irq_refresh_cause_ip2(void);
void psx_irq_set_cause_ptr(uint32_t* cause);

// ---- the check ----
void psx_check_interrupts(CPUState* cpu);
void psx_check_interrupts_at(CPUState* cpu, uint32_t pc);
void psx_check_interrupts_dispatch_entry(CPUState* cpu, uint32_t pc);
int psx_interrupts_checked_at_current_cycle(uint32_t pc);
int psx_interrupt_delivery_needed(CPUState* cpu);

// ---- escapes out of the guest exception handler ----
void psx_rfe_mark_escape(void);
void psx_rfe_escape_check(CPUState* cpu);
void psx_exception_longjmp(void);
void psx_restore_state_escape(void);

// Runs guest exception-handler code at pc (the dispatcher, or the test seam).
void psx_irq_dispatch_handler(CPUState* cpu, uint32_t pc);

// ---- resume latches and snapshot safety ----
void psx_irq_arm_compiled_resume_pc(uint32_t pc);
void psx_irq_clear_resume_latches(void);
void psx_snapshot_host_call_begin(void);
uint32_t psx_snapshot_host_call_end(void);
void psx_snapshot_host_call_reset(void);
uint32_t psx_snapshot_host_call_depth(void);
void psx_snapshot_host_call_restore(uint32_t depth);
int psx_irq_resume_context_snapshot_safe_at(uint32_t pc);
int psx_irq_resume_context_snapshot_safe(void);

// ---- lifecycle ----
// Controller, exception state, statistics and the context ring back to
// power-on; the Cause pointer is dropped too.
void interrupts_power_on_reset(void);
// Bring-up: the power-on reset keeping the Cause pointer, then interrupts_bring_up.
void interrupts_init(void);
// The VBlank count and the SIO progress watch start afresh, on a controller the
// power-on pass has just reset.
void interrupts_bring_up(void);
// After a machine state was applied: exception and host bookkeeping start
// afresh; the interrupt timing the state carried (below) stays.
void interrupts_resync_after_restore(void);

// ---- machine state: the hold after a handler's return and a deferred thread switch ----
enum : uint32_t { PSX_IRQ_TIMING_STATE_BYTES = 16 };
int interrupts_timing_state_write(uint8_t* out, size_t size);
// 1 when the payload is sound (the hold at most 8,192 cycles, the flag 0 or 1).
int interrupts_timing_state_valid(const uint8_t* in, size_t size);
// 1 when taken; interrupts_resync_after_restore then applies it, the hold
// counted from the restored cycle count. 0 changes nothing.
int interrupts_timing_state_read(const uint8_t* in, size_t size);
// No hold and no deferred switch: what a state without this section carries.
// Applying the controller's section calls it, so a state without this section
// never takes up what an earlier one left.
void interrupts_timing_state_clear(void);

// ---- exception state (read by the dispatcher, the interpreter and traps) ----
extern uint8_t in_exception;
extern uint32_t exception_nest_depth;
extern uint32_t g_exception_real_epc;
extern uint32_t g_exc_escape_reason;   // 0 none, 1 RFE, 2 syscall escape, 3 sentinel EPC
extern uint32_t g_rfe_escape_pending;
extern uint32_t g_async_rfe_resume_pc;
extern uint64_t g_psx_bail_anomaly;    // call bails found pending at exception entry
extern jmp_buf exception_jmpbuf;
extern uint64_t g_exc_setjmp_epoch;          // incremented before every setjmp of a delivery
extern void* g_exception_owner_fiber;        // the fiber performing the delivery
extern uint32_t g_pending_exception_longjmp; // 1 or 2: jump to perform when the owner fiber regains control

// ---- diagnostics ----
uint64_t psx_exception_setjmp_epoch(void);
uint32_t psx_last_irq_check_pc(void);
uint64_t psx_last_irq_check_cycle(void);
uint32_t psx_compiled_irq_resume_pc(void);
uint64_t psx_interrupt_total_checks(void);
uint32_t psx_interrupt_fast_maintenance(void);
int psx_irq_resume_context_snapshot_site(void);
uint32_t psx_irq_resume_context_snapshot_pc(void);
int psx_get_in_exception(void);
void psx_get_freeze_diag(uint64_t* total_checks, uint32_t* dispatch_count, uint32_t* in_exc,
                         uint64_t* cooldown_left, uint64_t* exception_entries, uint64_t* reentry_blocks);
void psx_interrupt_delivery_diag(uint64_t* deferred, uint64_t* needed, uint64_t* nothing_pending,
                                 uint64_t* masked_by_sr, uint64_t* cooldown, uint64_t* nested);
void psx_interrupt_check_path_diag(uint64_t* entries, uint64_t* fast_masked, uint64_t* fast_empty,
                                   uint64_t* total_checks, uint64_t* evaluations, uint64_t* deliveries);
uint64_t interrupts_cosim_hash(uint64_t seed);
void interrupts_cosim_dump(uint32_t* out_since_vblank, uint32_t* out_in_exception);
void interrupts_log_last_vblank_irqctx(const char* label);

// One delivery, in the interrupt-context ring (4,096 entries).
struct PsxIrqContext {
    uint64_t seq;
    uint64_t cycle_entry;
    uint32_t frame;
    uint32_t i_stat;
    uint32_t i_mask;
    uint32_t sr_entry;
    uint32_t watched_word;  // the watched game variable (game_sites.h)
    uint32_t cdrom_dma_active;
    uint32_t vblank_pending;
    uint32_t dma_exec_depth;
    uint32_t resume_pc;
    uint32_t epc;
    uint32_t exit_pc;
    uint32_t reason;
    uint32_t same_thread;
    uint32_t restored;
    uint32_t v0_exit, v0_saved;
    uint32_t v1_exit, v1_saved;
    uint32_t r31_exit, r31_saved;
    uint32_t restore_escapes;
    uint32_t sp_entry;
    uint32_t pump_site;
    uint64_t cycle_exit;
};
enum { PSX_IRQCTX_RING = 4096 };
extern PsxIrqContext g_irqctx_ring[PSX_IRQCTX_RING];
extern uint64_t g_irqctx_seq;
// Per-line delivery counters (lines 0-10, then "none").
void psx_irq_source_stats(uint32_t line, uint64_t* deliveries, uint64_t* cycles);
// Deliveries entered with the CD-ROM line pending (counted at entry).
uint64_t psx_irq_cdrom_deliveries(void);
// Handler runs that came back to the interrupted code, and the guest cycles spent in them.
void psx_irq_exception_totals(uint64_t* exits, uint64_t* cycles);

// Resets the check counter kept since the last VBlank.
void interrupts_reset_dispatch_count(void);

// ---- test seams ----
// Replaces the dispatch used to run the guest exception handler (null = psx_dispatch).
typedef void (*PsxHandlerDispatchFn)(CPUState* cpu, uint32_t pc);
void psx_irq_set_handler_dispatch(PsxHandlerDispatchFn fn);
// Cause bit 10 from I_STAT AND I_MASK; no effect before a Cause pointer is set.
// Non-zero while the guest exception handler runs.
// Safe point of generated code before a jump to `target`.
void psx_check_interrupts_at(CPUState* cpu, uint32_t target);
}
