// Interrupt lines, Cause, lifecycle, snapshot safety and diagnostics.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/core/game_sites.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/timing/irq_internal.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"
#include "runtime/include/cpu_state.h"

// Holds the interrupt state that delivery in irq_exception.cpp works on: pending lines, the
// mirrored Cause bit, the exception globals, the resume latches and the counters. A raised line is
// latched in i_stat, and IP2 in Cause is then recomputed from i_stat and i_mask, so the two only
// agree if a refresh follows each change. Power-on reset clears everything, init does the same but
// keeps the Cause pointer, and the resync after a restore drops only run-time leftovers. The rest
// decides whether a snapshot may be taken at a given pc and reports counters to diagnostic
// callers.
uint8_t in_exception = 0;
uint32_t exception_nest_depth = 0;
uint32_t g_exception_real_epc = 0;
uint32_t g_exc_escape_reason = 0;
uint32_t g_rfe_escape_pending = 0;
uint32_t g_async_rfe_resume_pc = 0;
uint64_t g_psx_bail_anomaly = 0;
jmp_buf exception_jmpbuf;
uint64_t g_exc_setjmp_epoch = 0;
void* g_exception_owner_fiber = nullptr;
uint32_t g_pending_exception_longjmp = 0;

// Slots are picked with seq & (PSX_IRQCTX_RING - 1), so the ring size must be a power of two.
// g_irqctx_seq counts the entries begun, which puts the newest one at seq - 1.
PsxIrqContext g_irqctx_ring[PSX_IRQCTX_RING];
uint64_t g_irqctx_seq = 0;

IrqState g_irq = {};
IrqStats g_irq_stats = {};

// ---------------------------------------------------------------- switches

static int s_same_thread_mode = -2;  // -2: not read yet
// Negative means not read yet. The mode above needs -2 for that, because -1 is one of its real
// settings.
static int s_defer_switch = -1;
static int s_exc_clear_latch = -1;

// Each getter hands this to env_on_reset before it caches a value. Putting back the unread markers
// makes the next getter call read the environment again.
static void forget_switches(void) {
    s_same_thread_mode = -2;
    s_defer_switch = -1;
    s_exc_clear_latch = -1;
}

// Yields -1 to 3. With -1 the choice is left to irq_deliver, which takes 3 under netplay or
// self-check and 1 otherwise.
int irq_same_thread_mode(void) {
    if (s_same_thread_mode == -2) {
        env_on_reset(forget_switches);
        s_same_thread_mode = int(env_int("PSX_SAME_THREAD_RESTORE", -1, -1, 3, ENV_WHOLE));
    }
    return s_same_thread_mode;
}

int irq_defer_switch_enabled(void) {
    if (s_defer_switch < 0) {
        env_on_reset(forget_switches);
        s_defer_switch = env_flag("PSX_DEFER_SWITCH", ENV_UNLESS_0, 1);
    }
    return s_defer_switch;
}

// Unset or empty text counts as on. Otherwise a whole number decides: 0 is off, and 5 or -1 is on.
int irq_exc_clear_resume_latch(void) {
    if (s_exc_clear_latch < 0) {
        env_on_reset(forget_switches);
        const char* s = env_text("PSX_EXC_CLEAR_RESUME_LATCH");
        if (!s || !*s) s_exc_clear_latch = 1;
        else s_exc_clear_latch = env_int("PSX_EXC_CLEAR_RESUME_LATCH", 0, INT64_MIN, INT64_MAX, ENV_WHOLE) != 0;
    }
    return s_exc_clear_latch;
}

// ---------------------------------------------------------------- thread tables

uint32_t irq_current_tcb(CPUState* cpu) {
    // Two steps: the BIOS pointer leads to a process block, and that block's first word is the
    // current thread's TCB. A null pointer yields 0, which callers treat as no known thread.
    uint32_t pcb = cpu->read_word(Kelvane::k_bios_process_table_ptr);
    return pcb ? cpu->read_word(pcb) : 0;
}

// Writes the same word irq_current_tcb reads. Without a process block the request is dropped, and
// address 0 is not written.
void irq_set_current_tcb(CPUState* cpu, uint32_t tcb) {
    uint32_t pcb = cpu->read_word(Kelvane::k_bios_process_table_ptr);
    if (pcb) cpu->write_word(pcb, tcb);
}

// A TCB is valid only at the start of a 192-byte entry inside the table. With a size of 0x300
// (four entries), offset 0xC0 passes, 0x10 is misaligned and 0x300 is past the end. Testing tcb <
// base first keeps the subtraction from wrapping.
int irq_tcb_valid(CPUState* cpu, uint32_t tcb) {
    uint32_t base = cpu->read_word(Kelvane::k_bios_thread_table_ptr);
    uint32_t size = cpu->read_word(Kelvane::k_bios_thread_table_size);
    if (size == 0 || tcb < base) return 0;
    uint32_t off = tcb - base;
    return off < size && off % 192 == 0;
}

// The status is the first word of the entry. Returning 0 for a bad address lets irq_deliver
// compare with 0x4000 without checking validity itself.
uint32_t irq_tcb_status(CPUState* cpu, uint32_t tcb) {
    if (tcb == 0 || !irq_tcb_valid(cpu, tcb)) return 0;
    return cpu->read_word(tcb);
}

// ---------------------------------------------------------------- lines and Cause

extern "C" void psx_irq_refresh_cause_ip2(void) {
    if (!g_irq.cause_ptr) return;
    if (i_stat & i_mask & 0x7FF) *g_irq.cause_ptr |= 0x400u;
    else *g_irq.cause_ptr &= ~0x400u;
}

extern "C" void psx_irq_set_cause_ptr(uint32_t* cause) {
    g_irq.cause_ptr = cause;
    // Lines may already be pending when the register is attached, so its bit is brought up to date
    // at once.
    psx_irq_refresh_cause_ip2();
}

extern "C" void psx_irq_raise(uint32_t line, uint32_t tag) {
    if (line > 10) return;  // the controller has eleven lines
    i_stat |= 1u << line;
    psx_irq_refresh_cause_ip2();
    device_trace_note(line, tag);
}

void irq_record_outcome(uint32_t code) {
    // Only changes reach the event ring, so a long run of equal outcomes takes one event. The
    // event itself keeps just the low 8 bits of the code.
    if (code == g_irq.last_outcome) return;
    g_irq.last_outcome = code;
    event_ring_record(EVENT_IRQ_GATE, uint8_t(code & 0xFF));
}

// ---------------------------------------------------------------- lifecycle

// The exception globals generated code and the traps read, as at power-on.
static void exception_globals_reset(void) {
    in_exception = 0;
    exception_nest_depth = 0;
    g_exception_real_epc = 0;
    g_exc_escape_reason = 0;
    g_rfe_escape_pending = 0;
    g_async_rfe_resume_pc = 0;
    g_psx_bail_anomaly = 0;
    g_exc_setjmp_epoch = 0;
    g_exception_owner_fiber = nullptr;
    g_pending_exception_longjmp = 0;
}

extern "C" void interrupts_power_on_reset(void) {
    i_stat = 0;
    i_mask = 0;
    // This also drops the Cause pointer, so a direct caller has to attach the register again. The
    // no-cycle marker is stored afterwards, since the clear would overwrite it.
    g_irq = {};
    g_irq.last_check_cycle = k_irq_no_cycle;
    g_irq_stats = {};
    interrupts_timing_state_clear();
    exception_globals_reset();
    g_irqctx_seq = 0;
    std::memset(g_irqctx_ring, 0, sizeof g_irqctx_ring);
}

extern "C" void interrupts_init(void) {
    uint32_t* cause = g_irq.cause_ptr;
    interrupts_power_on_reset();
    // Must come before the bring-up, whose Cause refresh returns early while the pointer is null.
    g_irq.cause_ptr = cause;
    interrupts_bring_up();
}

extern "C" void interrupts_bring_up(void) {
    g_dirty_safe_resume_pc = 0;
    interrupts_set_cycles_since_vblank(0);
    video_timing_note_sio_progress_now();
    psx_irq_refresh_cause_ip2();
}

// Leaves i_stat, i_mask, the Cause pointer and most statistics as they are. What it clears
// describes the host-side run that the restore ended: nesting, pending escapes, latches and check
// markers.
extern "C" void interrupts_resync_after_restore(void) {
    irq_timing_take_restored();
    irq_relaxed_set(g_irq_stats.dispatch_count, uint32_t(0));
    // Stored with relaxed access because psx_get_freeze_diag may read it from the watchdog thread.
    // The nesting depth goes to 0 with it, as the escape code tests both.
    irq_relaxed_set(in_exception, uint8_t(0));
    exception_nest_depth = 0;
    video_timing_note_sio_progress_now();
    g_exc_escape_reason = 0;
    g_rfe_escape_pending = 0;
    g_pending_exception_longjmp = 0;
    // irq_deliver and irq_run_deferred_switch take resume addresses from these two latches, so
    // values from before the restore would send the guest to a stale pc.
    g_irq.compiled_resume_pc = 0;
    g_irq.last_check_pc = 0;
    g_irq.last_check_cycle = k_irq_no_cycle;
    g_irq.fast_maintenance = 0;
    irq_relaxed_set(g_irq.total_checks, uint64_t(0));
    g_dirty_safe_resume_pc = 0;
    g_ls_suppress_record = 0;
    gpu_vblank_clear_deferred_present();
}

extern "C" void interrupts_reset_dispatch_count(void) { irq_relaxed_set(g_irq_stats.dispatch_count, uint32_t(0)); }

// ---------------------------------------------------------------- resume latches, snapshot safety

extern "C" void psx_irq_arm_compiled_resume_pc(uint32_t pc) {
    // A null or misaligned pc is ignored and the latches keep their earlier values.
    if (pc == 0 || (pc & 3)) return;
    g_irq.compiled_resume_pc = pc;
    // The check pc moves too: it is the fallback in irq_deliver and the address at which
    // irq_run_deferred_switch saves the old thread.
    g_irq.last_check_pc = pc;
}

extern "C" void psx_irq_clear_resume_latches(void) {
    g_irq.compiled_resume_pc = 0;
    // With a check pc of 0, irq_run_deferred_switch cannot run a held switch; it waits until a new
    // pc is latched.
    g_irq.last_check_pc = 0;
    g_irq.last_check_cycle = k_irq_no_cycle;
}

extern "C" void psx_snapshot_host_call_begin(void) { g_irq.host_call_depth++; }
extern "C" uint32_t psx_snapshot_host_call_end(void) {
    // An end without a begin stays at 0; wrapping to 0xFFFFFFFF would block snapshots from then
    // on.
    if (g_irq.host_call_depth > 0) g_irq.host_call_depth--;
    return g_irq.host_call_depth;
}
extern "C" void psx_snapshot_host_call_reset(void) { g_irq.host_call_depth = 0; }
extern "C" uint32_t psx_snapshot_host_call_depth(void) { return g_irq.host_call_depth; }
extern "C" void psx_snapshot_host_call_restore(uint32_t depth) { g_irq.host_call_depth = depth; }

extern "C" int psx_irq_resume_context_snapshot_safe_at(uint32_t pc) {
    // Indexed by pump site. Among sites 1 to 6 only 5 is refused, and site 0 is answered before
    // the table is consulted.
    static const int k_site_safe[7] = {0, 1, 1, 1, 1, 0, 1};
    if (psx_mod_function_entry_active() || g_irq.host_call_depth != 0) return 0;
    int site = g_cosim_dirty_pump_site;
    // Outside a pump site the exception, nesting and pc tests below do not apply; only the mod
    // entry and host call tests above do.
    if (site == 0) return 1;
    if (in_exception || g_mixed_depth > 0 || g_psx_dispatch_depth > 1) return 0;
    if (pc == 0 || (pc & 3)) return 0;
    // The top three address bits are ignored, so 0x80010000 and 0xA0010000 count as the same
    // place.
    if (g_dirty_safe_resume_pc == 0 || ((g_dirty_safe_resume_pc ^ pc) & 0x1FFFFFFF) != 0) return 0;
    // Keeps the table index in range.
    if (site < 0 || site > 6) return 0;
    return k_site_safe[site];
}

extern "C" int psx_irq_resume_context_snapshot_safe(void) {
    // Passing the latch itself makes the address comparison hold, so at a pump site the latch need
    // only be nonzero and aligned.
    return psx_irq_resume_context_snapshot_safe_at(g_dirty_safe_resume_pc);
}

// ---------------------------------------------------------------- diagnostics

extern "C" uint64_t psx_exception_setjmp_epoch(void) { return g_exc_setjmp_epoch; }
extern "C" uint32_t psx_last_irq_check_pc(void) { return g_irq.last_check_pc; }
extern "C" uint64_t psx_last_irq_check_cycle(void) { return g_irq.last_check_cycle; }
extern "C" uint32_t psx_compiled_irq_resume_pc(void) { return g_irq.compiled_resume_pc; }
extern "C" uint64_t psx_interrupt_total_checks(void) { return g_irq.total_checks; }
extern "C" uint32_t psx_interrupt_fast_maintenance(void) { return g_irq.fast_maintenance; }
extern "C" int psx_irq_resume_context_snapshot_site(void) { return g_cosim_dirty_pump_site; }
extern "C" uint32_t psx_irq_resume_context_snapshot_pc(void) { return g_dirty_safe_resume_pc; }
extern "C" int psx_get_in_exception(void) { return in_exception; }

// Callers may pass null for values they do not want. T is deduced from both arguments, so the
// value must have exactly the pointed-to type, hence the casts at the call sites.
template <class T>
static void put(T* out, T v) {
    if (out) *out = v;
}

extern "C" void psx_get_freeze_diag(uint64_t* total_checks, uint32_t* dispatch_count, uint32_t* in_exc,
                                    uint64_t* cooldown_left, uint64_t* exception_entries,
                                    uint64_t* reentry_blocks) {
    // May run on the watchdog thread: only relaxed reads of the watched counters.
    uint64_t until = irq_relaxed_get(g_irq.cooldown_until);
    uint64_t now = irq_relaxed_get(psx_cycle_count);
    put(total_checks, irq_relaxed_get(g_irq.total_checks));
    put(dispatch_count, irq_relaxed_get(g_irq_stats.dispatch_count));
    put(in_exc, uint32_t(irq_relaxed_get(in_exception)));
    // A limit of 0 means no cooldown. With until 1128 and now 1000 the result is 128; a limit
    // already passed gives 0, where a plain subtraction would wrap.
    put(cooldown_left, (until && until > now) ? until - now : uint64_t(0));
    put(exception_entries, irq_relaxed_get(g_irq_stats.exception_entries));
    put(reentry_blocks, irq_relaxed_get(g_irq_stats.exception_reentry_blocks));
}

extern "C" void psx_interrupt_delivery_diag(uint64_t* deferred, uint64_t* needed, uint64_t* nothing_pending,
                                            uint64_t* masked_by_sr, uint64_t* cooldown, uint64_t* nested) {
    put(deferred, g_irq_stats.dn_deferred);
    put(needed, g_irq_stats.dn_needed);
    put(nothing_pending, g_irq_stats.dn_nothing);
    put(masked_by_sr, g_irq_stats.dn_masked);
    put(cooldown, g_irq_stats.dn_cooldown);
    put(nested, g_irq_stats.dn_nested);
}

extern "C" void psx_interrupt_check_path_diag(uint64_t* entries, uint64_t* fast_masked, uint64_t* fast_empty,
                                              uint64_t* total_checks, uint64_t* evaluations,
                                              uint64_t* deliveries) {
    put(entries, g_irq_stats.cp_entries);
    put(fast_masked, g_irq_stats.cp_fast_masked);
    put(fast_empty, g_irq_stats.cp_fast_empty);
    put(total_checks, g_irq.total_checks);
    put(evaluations, g_irq_stats.cp_evaluations);
    put(deliveries, g_irq_stats.cp_deliveries);
}

extern "C" uint64_t psx_irq_cdrom_deliveries(void) { return g_irq_stats.cdrom_deliveries; }

extern "C" void psx_irq_source_stats(uint32_t line, uint64_t* deliveries, uint64_t* cycles) {
    // Slot 11 collects deliveries made with no enabled line pending, and larger line numbers are
    // clamped to it.
    uint32_t i = line > 11 ? 11 : line;
    put(deliveries, g_irq_stats.source_deliveries[i]);
    put(cycles, g_irq_stats.source_cycles[i]);
}

// Counts each delivery once. The per-source cycles can add up to more, because a delivery with
// several lines pending charges its full time to each.
extern "C" void psx_irq_exception_totals(uint64_t* exits, uint64_t* cycles) {
    put(exits, g_irq_stats.handler_exits);
    put(cycles, g_irq_stats.handler_cycles);
}

// FNV-1a over the low n bytes, lowest byte first, so host byte order does not matter: 0x01020304
// with n = 4 feeds 04, 03, 02, 01. n must not exceed 8, or the shift would be undefined.
static uint64_t fnv_bytes(uint64_t h, uint64_t v, int n) {
    for (int i = 0; i < n; i++) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 0x100000001B3ull;
    }
    return h;
}

// Field order and byte widths are part of the result, so two runs compare equal only if both hash
// the same way. The seed lets a caller chain this onto another hash.
extern "C" uint64_t interrupts_cosim_hash(uint64_t seed) {
    uint64_t h = seed;
    h = fnv_bytes(h, interrupts_get_cycles_since_vblank(), 4);
    h = fnv_bytes(h, video_timing_last_sio_progress_cycle(), 8);
    h = fnv_bytes(h, in_exception, 1);
    return h;
}

extern "C" void interrupts_cosim_dump(uint32_t* out_since_vblank, uint32_t* out_in_exception) {
    put(out_since_vblank, interrupts_get_cycles_since_vblank());
    put(out_in_exception, uint32_t(in_exception));
}

extern "C" void interrupts_log_last_vblank_irqctx(const char* label) {
    // Before the ring has filled, only the entries written so far are visited: with seq at 3,
    // slots 2, 1 and 0.
    uint64_t n = g_irqctx_seq < uint64_t(PSX_IRQCTX_RING) ? g_irqctx_seq : uint64_t(PSX_IRQCTX_RING);
    for (uint64_t k = 0; k < n; k++) {
        const PsxIrqContext& e = g_irqctx_ring[(g_irqctx_seq - 1 - k) & (PSX_IRQCTX_RING - 1)];
        // Searches from newest to oldest and prints just the first entry whose vblank bit was
        // pending at entry; if there is none, nothing is printed.
        if (!e.vblank_pending) continue;
        std::fprintf(stderr,
                     "kelvane: rb irqctx %s vb seq=%llu cyc=%llu restored=%u same_thr=%u reason=%u exit_pc=%08x "
                     "epc=%08x v0_exit=%08x v0_saved=%08x v1_exit=%08x v1_saved=%08x\n",
                     label ? label : "?", (unsigned long long)e.seq, (unsigned long long)e.cycle_entry, e.restored,
                     e.same_thread, e.reason, e.exit_pc, e.epc, e.v0_exit, e.v0_saved, e.v1_exit, e.v1_saved);
        return;
    }
}
