// State shared by the interrupt controller's own files (not an interface).
#pragma once
#include <cstdint>

#include "runtime/core/timing/irq.h"

struct CPUState;

// The controller's machine state. Power-on is IrqState{} with last_check_cycle
// = k_irq_no_cycle; the Cause pointer is wiring the front end hands over.
struct IrqState {
    uint32_t* cause_ptr;
    CPUState* cpu;            // the record of the delivery in progress
    uint64_t cooldown_until;  // post_exception_cooldown_until; 0 = none
    uint32_t compiled_resume_pc;
    uint32_t last_check_pc;
    uint64_t last_check_cycle;  // k_irq_no_cycle after reset
    uint64_t total_checks;      // evaluating checks; paces the host polls
    uint32_t fast_maintenance;  // fast-path checks; paces the host polls
    uint8_t defer_pending;
    uint32_t defer_from;
    uint32_t defer_target;
    uint32_t host_call_depth;
    uint32_t last_outcome;
    uint32_t last_seen_istat;
};
extern IrqState g_irq;

// Counters only diagnostics read.
struct IrqStats {
    uint32_t dispatch_count;  // checks since the last VBlank
    // delivery test counters
    uint64_t dn_deferred, dn_needed, dn_nothing, dn_masked, dn_cooldown, dn_nested;
    // check path counters
    uint64_t cp_entries, cp_fast_masked, cp_fast_empty, cp_evaluations, cp_deliveries;
    uint64_t exception_entries, exception_reentry_blocks, nest_gates;
    uint64_t vblank_deliveries, cdrom_deliveries, handler_cycles, handler_exits;
    uint64_t source_deliveries[12], source_cycles[12];
};
extern IrqStats g_irq_stats;

static constexpr uint64_t k_irq_no_cycle = ~uint64_t(0);

// The freeze watchdog reads some counters from its own thread: the emulation
// thread is their only writer and stores them relaxed.
template <class T>
inline void irq_relaxed_set(T& field, T value) {
    __atomic_store_n(&field, value, __ATOMIC_RELAXED);
}
template <class T>
inline void irq_relaxed_inc(T& field) {
    __atomic_store_n(&field, T(field + 1), __ATOMIC_RELAXED);
}
template <class T>
inline T irq_relaxed_get(const T& field) {
    return __atomic_load_n(&field, __ATOMIC_RELAXED);
}

// Cached switches.
int irq_same_thread_mode(void);     // -1..3
int irq_defer_switch_enabled(void);
int irq_exc_clear_resume_latch(void);

// Guest thread tables, read through the CPU's bus callbacks.
uint32_t irq_current_tcb(CPUState* cpu);
void irq_set_current_tcb(CPUState* cpu, uint32_t tcb);
int irq_tcb_valid(CPUState* cpu, uint32_t tcb);
uint32_t irq_tcb_status(CPUState* cpu, uint32_t tcb);

inline int irq_dispatchable(uint32_t pc) { return pc != 0 && pc != PSX_EXCEPTION_SENTINEL; }
inline uint32_t irq_sr_push(uint32_t sr) { return (sr & ~0x3Fu) | ((sr << 2) & 0x3Cu); }
inline uint32_t irq_sr_pop(uint32_t sr) { return (sr & ~0x3Fu) | ((sr >> 2) & 0x0Fu); }

void irq_deliver(CPUState* cpu, uint32_t resume_pc);
// The interrupt timing of the state just loaded (none for a state without it)
// into the controller, once the whole state is applied.
void irq_timing_take_restored(void);
void irq_record_outcome(uint32_t code);
int irq_run_deferred_switch(CPUState* cpu);  // may long-jump to the scheduler; 1 ends the check
