// Dirty-RAM dispatch: native routes first, then interpreter runs that hand
// control back to native code at every allowed point; nested guest calls.
#include <pthread.h>

#include <cstdlib>
#include <cstring>

#include "runtime/diag/hooks.h"
#include "runtime/core/memory/store_pages.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/guest_store.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/interp_block.h"
#include "runtime/core/cpu/interp_internal.h"
#include "runtime/core/cpu/interp_watch.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/core/game_sites.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/host/env.h"
#include "runtime/overlay/overlay.h"

// Decides how guest code at an address is run: as compiled game code, through the overlay loader,
// or by the interpreter, tried in that order. A dispatch answers 0 when it declines the address
// and otherwise leaves the next guest address in cpu->pc. The helpers for nested calls read a pc
// of 0 as a normal return and a set g_psx_call_bail as an order to unwind. Dispatches can nest, so
// the phase, resume address and pump site are saved and put back around inner work. Span runs
// drive the same dispatcher over one address range.
int g_dirty_interp_active = 0;
int g_exec_phase = 0;
int g_mixed_depth = 0;
// Address at which the guest may resume after an interrupt. It is set just for the length of an
// interrupt check, then the former value returns.
uint32_t g_dirty_safe_resume_pc = 0;
int g_cosim_dirty_pump_site = 0;
// A dispatch that starts at this address skips the checksum sample in its statistics. It is
// cleared before each interpreter run, so it holds for one dispatch.
uint32_t g_dirty_interp_chain_target = 0;
// Value of g_dirty_ram_insns_run at the last pump. The difference between the two is the gap that
// decides whether a dispatch pumps at its end.
uint64_t g_last_dirty_irq_pump_insns = 0;

uint64_t g_dirty_ram_insns_run = 0;
uint64_t g_dirty_ram_blocks_run = 0;
uint64_t g_dirty_window_dispatches = 0;
uint64_t g_dirty_ram_native_handoffs = 0;
uint64_t g_dirty_ram_guard_yields = 0;
uint64_t g_dirty_ram_aborts = 0;
uint64_t g_dirty_ram_unsupported_midblock = 0;
uint64_t g_dirty_pump_count = 0;
uint64_t g_dirty_pump_max_gap_insns = 0;
uint64_t g_sentinel_reach_dirty = 0;
uint64_t g_pczero_count = 0;
uint32_t g_dirty_ram_last_unsupported_entry = 0;
uint32_t g_dirty_ram_last_unsupported_entry_ra = 0;
uint32_t g_dirty_ram_last_unsupported_entry_sp = 0;
uint64_t g_dirty_ram_last_unsupported_insns = 0;
uint32_t g_dirty_ram_last_unsupported_pc = 0;
uint32_t g_dirty_ram_last_unsupported_insn = 0;
const char* g_dirty_ram_last_unsupported_reason = nullptr;
// Set by the first dispatch that ends with pc 0. The g_pczero details then stay those of that
// first case, while g_pczero_count goes on counting.
int g_pczero_latched = 0;
uint32_t g_pczero_addr = 0;
uint32_t g_pczero_ra = 0;
int g_pczero_in_exc = 0;
uint32_t g_pczero_async_rfe = 0;
uint32_t g_pczero_dirty_safe = 0;
// How the last dispatch_nonlocal_call ended: 11 for a bail, 12 for a pc left nonzero, 13 when it
// went on to the return check.
uint32_t g_nl_exit_code = 0;

CallReturnRecord g_callret_ring[64];
uint64_t g_callret_seq = 0;
uint32_t g_callret_lo = 0, g_callret_hi = 0;

InterpState g_interp;
InterpStats g_interp_stats;

// Allocated on first entry; a power-on reset clears it in place.
static DirtyPcStats* s_pc_table = nullptr;

// ---- Switches ------------------------------------------------------------------

static int s_recursion_limit = -1;
static int s_entry_poll = -1;
static int s_mixed_owner = -1;
static int s_mixed_stack_kb = -1;

// -1 marks a switch as unread, so the next getter asks the environment again. Each getter
// registers this function before it caches its value.
static void forget_switches(void) { s_recursion_limit = s_entry_poll = s_mixed_owner = s_mixed_stack_kb = -1; }

// 256 unless set, and never below 32, since smaller settings are clamped. The value is cached
// after the first read.
extern "C" int dirty_ram_recursion_limit(void) {
    if (s_recursion_limit < 0) {
        env_on_reset(forget_switches);
        s_recursion_limit = int(env_int("PSX_RECURSION_LIMIT", 256, 32, INT32_MAX, ENV_DECIMAL | ENV_CLAMP));
    }
    return s_recursion_limit;
}

// Host stack use, in KiB, above which interp_enter_compiled stops nesting. 700 unless set, and at
// least 64.
extern "C" int interp_mixed_stack_kb(void) {
    if (s_mixed_stack_kb < 0) {
        env_on_reset(forget_switches);
        s_mixed_stack_kb = int(env_int("PSX_MIXED_STACK_KB", 700, 64, INT32_MAX, ENV_DECIMAL | ENV_CLAMP));
    }
    return s_mixed_stack_kb;
}

extern "C" void dirty_ram_latches_reset_for_test(void) {
    g_interp.recursion_tripped = 0;
    interp_block_cache_set_enabled(1);
}

bool interp_entry_poll_on(void) {
    if (s_entry_poll < 0) {
        env_on_reset(forget_switches);
        s_entry_poll = env_flag("PSX_DIRTY_ENTRY_POLL", ENV_UNLESS_0, 1);
    }
    return s_entry_poll;
}

// When this is off, interp_enter_compiled nests compiled calls without looking at the host stack.
static bool mixed_owner_on(void) {
    if (s_mixed_owner < 0) {
        env_on_reset(forget_switches);
        s_mixed_owner = env_flag("PSX_MIXED_OWNER", ENV_UNLESS_0, 1);
    }
    return s_mixed_owner;
}

// Bytes of host stack in use on this thread.
uintptr_t interp_host_stack_used(void) {
    // Top of this thread's stack, looked up once per thread. pthread_attr_getstack reports the
    // lowest address, and the stack grows down, so the top is that address plus the size.
    static thread_local uintptr_t base = 0;
    if (!base) {
        pthread_attr_t attr;
        void* addr = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &addr, &size);
            pthread_attr_destroy(&attr);
        }
        // If the query failed, this stays 0. The function then reports 0 bytes in use, and the
        // next call tries again.
        base = reinterpret_cast<uintptr_t>(addr) + size;
    }
    // The address of a local variable serves as the current stack position.
    char here;
    uintptr_t cur = reinterpret_cast<uintptr_t>(&here);
    return base > cur ? base - cur : 0;
}

// ---- Helpers --------------------------------------------------------------------

static inline uint32_t ram_masked(uint32_t phys) { return phys < 0x800000 ? (phys & g_psx_ram_mask) : phys; }

// Counts hits per frame. A frame's total goes into the ring at the first hit of another frame,
// with the cycle of that moment, so frames without hits leave no entry and the running count is
// not yet part of max_per_frame.
static void site_count(DispatchSiteCounter* c) {
    uint32_t frame = uint32_t(g_frame_count);
    if (c->cur_frame == frame) {
        ++c->cur_count;
        return;
    }
    // 0xFFFFFFFF marks a counter that has not seen a frame, so there is no total to push.
    if (c->cur_frame != 0xFFFFFFFFu) {
        c->ring[c->pushes % 32] = {c->cur_frame, c->cur_count, psx_get_cycle_count()};
        ++c->pushes;
        if (c->cur_count > c->max_per_frame) c->max_per_frame = c->cur_count;
    }
    c->cur_frame = frame;
    c->cur_count = 1;
}

// Finds the slot of an address or claims a free one. It looks at up to 256 consecutive slots from
// the hash position and gives null when other addresses hold them all, so callers have to allow
// for null. dirty_ram_pc_stats_find relies on the same hash and steps.
static DirtyPcStats* stats_entry(uint32_t phys) {
    if (!s_pc_table) {
        s_pc_table = static_cast<DirtyPcStats*>(std::calloc(DIRTY_PC_TABLE_SIZE, sizeof(DirtyPcStats)));
        if (!s_pc_table) return nullptr;
    }
    if (phys == 0) return nullptr;  // 0 marks a free slot
    // Multiplied in 64 bits, because the product of a 29-bit address and this factor does not fit
    // in 32.
    uint32_t h = uint32_t((uint64_t(phys) * 227761u) % DIRTY_PC_TABLE_SIZE);
    for (int probe = 0; probe < 128; ++probe) {
        for (uint32_t k = 0; k < 2; ++k) {
            DirtyPcStats& e = s_pc_table[(h + k) % DIRTY_PC_TABLE_SIZE];
            if (e.pc == phys) return &e;
            if (e.pc == 0) {
                e.pc = phys;
                return &e;
            }
        }
        h = (h + 2) % DIRTY_PC_TABLE_SIZE;
    }
    return nullptr;
}

// Checks for interrupts with a as the resume address. The mark is moved before the check, so the
// gap starts again whether or not an interrupt is taken, and the former resume address and site
// return for the sake of an outer pump.
static void pump_check(CPUState* cpu, uint32_t a, int site) {
    uint32_t old_safe = g_dirty_safe_resume_pc;
    int old_site = g_cosim_dirty_pump_site;
    g_dirty_safe_resume_pc = a;
    g_cosim_dirty_pump_site = site;
    g_last_dirty_irq_pump_insns = g_dirty_ram_insns_run;
    psx_check_interrupts(cpu);
    g_dirty_safe_resume_pc = old_safe;
    g_cosim_dirty_pump_site = old_site;
}


// After an MTC0 to SR that unmasked a pending software interrupt: take it
// before the next instruction. Returns the (possibly updated) result code.
int interp_take_sw_interrupt(CPUState* cpu, int r, uint32_t next) {
    // A nonzero r means the instruction already moved control, so pc holds the place to go on
    // from; otherwise it is the following address.
    uint32_t nx = r ? cpu->pc : next;
    cpu->pc = nx;
    uint32_t old_safe = g_dirty_safe_resume_pc;
    g_dirty_safe_resume_pc = nx;
    // A load still waiting in its delay slot is settled first, so the interrupt check works with
    // final register values.
    interp_ld_flush(cpu->gpr);
    psx_check_interrupts(cpu);
    g_dirty_safe_resume_pc = old_safe;
    // A pc of 0 after the check names no other place to go, so execution resumes at nx.
    if (cpu->pc == 0) cpu->pc = nx;
    // Nonzero tells the caller to continue from cpu->pc instead of falling through to next.
    return (r || cpu->pc != nx) ? 1 : 0;
}

// Copies the details out of the g_unsupported variables, whose seen flag the next interpreter run
// clears. The copies last until another such run or a power-on reset.
void interp_record_unsupported_run(CPUState* cpu, uint32_t entry, uint64_t insns) {
    g_dirty_ram_last_unsupported_entry = entry;
    g_dirty_ram_last_unsupported_entry_ra = cpu->gpr[31];
    g_dirty_ram_last_unsupported_entry_sp = cpu->gpr[29];
    g_dirty_ram_last_unsupported_insns = insns;
    g_dirty_ram_last_unsupported_pc = g_unsupported_pc;
    g_dirty_ram_last_unsupported_insn = g_unsupported_insn;
    g_dirty_ram_last_unsupported_reason = g_unsupported_reason;
}

// ---- Dispatch ---------------------------------------------------------------------

extern "C" {

int dirty_ram_dispatch(CPUState* cpu, uint32_t pc, uint32_t stop) {
    if (g_psx_dispatch_depth > dirty_ram_recursion_limit() && !g_interp.recursion_tripped) {
        g_interp.recursion_tripped = 1;
        psx_fatal_halt(
            "dispatch recursion guard tripped — runaway self-call (see dispatch_depth + dirty_block cycle for the "
            "recursing PC)");
    }
    if (!interp_code_segment(pc)) return 0;
    fntrace_maybe_mark_game_started(cpu, pc);
    if (pc == k_game_probe_dispatch_fn) site_count(&g_interp_stats.site_dispatch_probe);
    else if (pc == k_game_probe_reentry_fn) site_count(&g_interp_stats.site_dispatch_reentry);

    const int saved_active = g_dirty_interp_active, saved_phase = g_exec_phase;
    g_dirty_interp_active = 1;
    g_exec_phase = 1;
    const uint32_t phys = pc & 0x1FFFFFFF;
    const uint32_t mask = phys < 0x800000 ? g_psx_ram_mask : 0x1FFFFFFFu;
    const bool out_of_span = !(phys >= g_span_lo && phys < g_span_hi);
    bool ran_interp = false, fp_pending = false, in_text = false;
    OverlayRegsSnapshot snap;

    if (pc == PSX_EXC_SENTINEL) {
        ++g_sentinel_reach_dirty;
        cpu->pc = 0;
        if (psx_get_in_exception()) {
            g_dirty_interp_active = saved_active;
            g_exec_phase = saved_phase;
            psx_exception_longjmp();
        }
        if (g_async_rfe_resume_pc) {
            ++g_async_rfe_fire_count;
            g_sentinel_reach_async = g_async_rfe_resume_pc;
            cpu->pc = g_async_rfe_resume_pc;
        }
        goto exit;
    }

    if (out_of_span) {
        if (psx_game_text_native_ok(pc)) {
            ++g_mixed_depth;
            ls_func_enter(pc, 1);
            g_exec_phase = 3;
            int ran = psx_dispatch_game_compiled(cpu, pc);
            g_exec_phase = 1;
            ls_func_exit(pc, cpu, ran);
            --g_mixed_depth;
            if (ran) goto exit;
        }
        in_text = psx_game_address_in_text(pc) != 0;
        if (in_text)
            psx_segment_miss_note(pc, psx_game_is_function_entry, cpu->gpr[31], cpu->gpr[29], uint32_t(g_frame_count));
        const bool window = phys < 0x10000 || phys >= g_overlay_region_floor || dirty_ram_is_dirty(phys);
        if (g_overlay_loader_live && overlay_fp_enabled() && window && overlay_loader_is_candidate(phys)) {
            overlay_regs_snap(&snap, cpu);
            interp_freeze_trigger_note(phys);
            if (overlay_loader_dispatch(cpu, pc)) {
                overlay_fp_log(phys, &snap, cpu, 1);
                goto exit;
            }
            fp_pending = true;
        } else if (g_overlay_loader_live && overlay_loader_dispatch(cpu, pc)) {
            goto exit;
        }
    }

    {
        const uint32_t m = phys & mask;
        const bool page_dirty = dirty_ram_is_dirty(phys) != 0;
        if (!(page_dirty || !out_of_span || in_text)) {
            bool refuse = m >= g_psx_ram_size || (m < g_overlay_region_floor && (m < 0x10000 || m >= g_text_image_lo));
            if (!refuse && !dirty_ram_word_looks_decodable(interp_fetch(m))) refuse = true;
            if (refuse) {
                g_dirty_interp_active = saved_active;
                g_exec_phase = saved_phase;
                return 0;
            }
            dirty_ram_mark_executable_range(m, 4);
        }

        g_unsupported_seen = 0;
        bool low_entry = false;
        DirtyPcStats* st = nullptr;
        if (out_of_span) {
            if (phys < 0x10000 || phys >= g_overlay_region_floor || page_dirty) ++g_dirty_window_dispatches;
            low_entry = m < 0x10000;
            if (g_psx_mod_function_entry_hooks && psx_mod_function_entry(cpu, pc)) goto exit;
            st = stats_entry(phys);
            if (st) ++st->entries;
            if (m < 0x800000) {
                const uint32_t bit = 1u << ((m >> 2) & 31);
                g_dirty_ram_dispatch_pc_bitmap[m >> 7] |= bit;
                const uint32_t seg = pc >> 29;  // 0-3 kuseg, 4 kseg0, 5 kseg1
                const int plane = seg < 4 ? 0 : seg == 4 ? 1 : seg == 5 ? 2 : -1;
                if (plane >= 0) g_dirty_ram_dispatch_seg_bitmap[plane][m >> 7] |= bit;
            }
            if (st && pc != g_dirty_interp_chain_target) {
                int valid = 0;
                st->resident_crc = psx_overlay_resident_crc_at(phys, &valid);
                st->crc_valid = uint8_t(valid != 0);
                ++st->samples;
                st->last_r31 = cpu->gpr[31];
            }
        }
        g_dirty_interp_chain_target = 0;

        ran_interp = true;
        InterpRunResult rr = interp_run_loop(cpu, {pc, stop, out_of_span, in_text, low_entry, page_dirty, st, false});
        if (rr.refused) {
            if (fp_pending) overlay_fp_log(phys, &snap, cpu, 0);
            g_dirty_interp_active = saved_active;
            g_exec_phase = saved_phase;
            return 0;
        }
        if (st) st->insns += rr.insns;
    }

exit:
    if (ran_interp) interp_ld_flush(cpu->gpr);
    if (fp_pending) overlay_fp_log(phys, &snap, cpu, 0);
    if (cpu->pc == 0) {
        ++g_pczero_count;
        if (!g_pczero_latched) {
            g_pczero_latched = 1;
            g_pczero_addr = pc;
            g_pczero_ra = cpu->gpr[31];
            g_pczero_in_exc = psx_get_in_exception();
            g_pczero_async_rfe = g_async_rfe_resume_pc;
            g_pczero_dirty_safe = g_dirty_safe_resume_pc;
        }
    }
    {
        const uint64_t gap = g_dirty_ram_insns_run - g_last_dirty_irq_pump_insns;
        if (gap > g_dirty_pump_max_gap_insns) g_dirty_pump_max_gap_insns = gap;
        // A guard's yield goes on unchecked, as the run that never yielded.
        if (gap >= 4096 && !interp_guard_resumes_at(cpu->pc)) {
            ++g_dirty_pump_count;
            const uint32_t keep = cpu->pc;
            pump_check(cpu, keep, DIRTY_SITE_RUN_END);
            if (cpu->pc == 0) cpu->pc = keep;
        }
    }
    g_dirty_interp_active = saved_active;
    g_exec_phase = saved_phase;
    return 1;
}

// ---- Nested calls -----------------------------------------------------------------

int interp_enter_compiled(CPUState* cpu, uint32_t pc) {
    if (pc == k_game_probe_reentry_fn) site_count(&g_interp_stats.site_reentry_interp);
    // 0 tells the caller that no compiled code ran and that pc was not touched here.
    if (!psx_game_text_native_ok(pc)) return 0;
    // With the default limit this applies above 716800 bytes. Nothing is run then: pc names the
    // target and the bail flag asks the outer frames to return, so the host stack shrinks before
    // the target is entered. The result is 1 all the same, because the caller must stop.
    if (mixed_owner_on() && interp_host_stack_used() > uintptr_t(interp_mixed_stack_kb()) * 1024) {
        cpu->pc = pc;
        g_psx_call_bail = 1;
        return 1;
    }
    ++g_mixed_depth;
    ls_func_enter(pc, 1);
    const int phase = g_exec_phase;
    g_exec_phase = 3;
    int ran = psx_dispatch_game_compiled(cpu, pc);
    g_exec_phase = phase;
    ls_func_exit(pc, cpu, ran);
    --g_mixed_depth;
    return ran;
}

// Addresses up to 0xFFFF after mirroring are not local even on a dirty page, so 0x8000FFFC gives
// 0.
int is_local_dirty_target(uint32_t address) {
    uint32_t m = ram_masked(address & 0x1FFFFFFF);
    return m > 0xFFFF && dirty_ram_is_dirty(m);
}

// Checks after a call that the stack pointer is back at sp_before and that r31 holds the expected
// return address. 0 lets the caller go on behind the call; 1 means it has to return at once.
int psx_call_contract(CPUState* cpu, uint32_t expected_ret, uint32_t sp_before) {
    if (g_psx_call_bail) {
        // An unwind that has reached this caller's own return address at the same stack level is
        // over. The flag is cleared, and pc goes to 0 to read as a normal return.
        if (cpu->pc == expected_ret && cpu->gpr[29] == sp_before) {
            ++g_psx_bail_resolved;
            g_psx_call_bail = 0;
            cpu->pc = 0;
            return 0;
        }
        return 1;
    }
    if (cpu->gpr[29] == sp_before && cpu->gpr[31] == expected_ret) return 0;
    // The first mismatch starts the unwind. It is recorded, and pc takes r31 so that the outer
    // frames know where the guest wants to go.
    g_psx_call_bail = 1;
    ++g_psx_bail_first;
    psx_bail_record(expected_ret, sp_before, cpu->gpr[31], cpu->gpr[29]);
    cpu->pc = cpu->gpr[31];
    return 1;
}

// Sets pc to the return address before the interrupt check, so an interrupt taken here resumes
// behind the call. The check is left out if one was already made for this address at the current
// cycle.
int dirty_ram_finish_call_return(CPUState* cpu, uint32_t ret, uint32_t* next) {
    cpu->pc = ret;
    if (!psx_interrupts_checked_at_current_cycle(ret)) interp_pump_check_at(cpu, ret, DIRTY_SITE_CALL_RETURN);
    if (g_psx_call_bail) return 1;
    // 0 or ret means the check ended where it began. Any other value is a change of course that
    // the caller has to follow.
    if (cpu->pc != 0 && cpu->pc != ret) return 1;
    cpu->pc = 0;
    if (next) *next = ret;
    return 0;
}

int dispatch_nonlocal_call(CPUState* cpu, uint32_t target, uint32_t ret, uint32_t* next) {
    // Zeroed first, so a nonzero pc after the call can only come from the call itself.
    cpu->pc = 0;
    const int phase = g_exec_phase;
    g_exec_phase = 3;
    psx_dispatch_call(cpu, target, ret);
    g_exec_phase = phase;
    if (g_psx_call_bail) {
        g_nl_exit_code = 11;
        return 1;
    }
    if (cpu->pc != 0) {
        g_nl_exit_code = 12;
        return 1;
    }
    g_nl_exit_code = 13;
    return dirty_ram_finish_call_return(cpu, ret, next);
}

// Returns 0 when the caller may go on at a, and 1 when it has to leave and follow cpu->pc or the
// bail flag.
int dirty_ram_pump_boundary(CPUState* cpu, uint32_t a, int site) {
    // The gap starts again even when the check below is skipped as already done at this cycle.
    g_last_dirty_irq_pump_insns = g_dirty_ram_insns_run;
    if (!psx_interrupts_checked_at_current_cycle(a)) {
        uint32_t old_safe = g_dirty_safe_resume_pc;
        int old_site = g_cosim_dirty_pump_site;
        g_dirty_safe_resume_pc = a;
        g_cosim_dirty_pump_site = site;
        psx_check_interrupts(cpu);
        g_dirty_safe_resume_pc = old_safe;
        g_cosim_dirty_pump_site = old_site;
    }
    if (g_psx_call_bail) return 1;
    if (cpu->pc == 0) {
        cpu->pc = a;
        ++g_async_rfe_fire_count;
    }
    if (!interp_same_address(cpu->pc, a)) return 1;
    // The caller goes on with exactly the address it passed in, in case the two differ in form.
    cpu->pc = a;
    return 0;
}

// ---- Spans --------------------------------------------------------------------------

static int span_fail(CPUState* cpu, uint32_t reason, uint32_t lo, uint32_t hi, uint32_t after, uint64_t insns) {
    // The result is 0 so that callers can record and fail in one statement. A later successful
    // span does not clear this record.
    g_interp.span_failure = {reason, cpu ? cpu->pc : 0, lo, hi, cpu ? cpu->gpr[31] : 0, after, insns};
    return 0;
}

// Interprets from lo until pc reaches hi, letting the code call out of the range as long as it
// comes back. Spans do not nest: a bound that is already nonzero counts as a bad argument.
int dirty_ram_run_span(CPUState* cpu, uint32_t lo, uint32_t hi, uint64_t budget) {
    // Both bounds need the same segment bits, word alignment and lo below hi. 0x80010000 with
    // 0xA0010100 fails, because the segments differ.
    if (!cpu || g_span_lo || g_span_hi || ((lo ^ hi) & 0xE0000000u) || ((lo | hi) & 3) || lo >= hi)
        return span_fail(cpu, SPAN_FAIL_BAD_ARGS, lo, hi, 0, 0);
    g_span_lo = lo & 0x1FFFFFFF;
    g_span_hi = hi & 0x1FFFFFFF;
    cpu->pc = lo;
    const uint64_t start = g_dirty_ram_insns_run;
    int ok = 0;
    uint32_t reason = SPAN_FAIL_NONE, after = 0;
    for (;;) {
        const uint32_t e = cpu->pc;
        if (e == 0) {
            reason = SPAN_FAIL_PC_ZERO;
            break;
        }
        if (interp_same_address(e, hi)) {
            ok = 1;
            break;
        }
        if (g_psx_call_bail) {
            reason = SPAN_FAIL_CALL_BAIL;
            break;
        }
        if (interp_in_span(e)) {
            // Looked at only between dispatches, so a single long dispatch can run past the budget
            // before the span stops.
            if (g_dirty_ram_insns_run - start > budget) {
                reason = SPAN_FAIL_BUDGET;
                break;
            }
            if (!dirty_ram_dispatch(cpu, e, hi)) {
                reason = SPAN_FAIL_REFUSED;
                break;
            }
            continue;
        }
        const uint32_t ra = cpu->gpr[31];
        // The link register points behind the delay slot, 8 bytes after the call: a call at
        // 0x80010000 returns to 0x80010008.
        const uint32_t call_pc = ra - 8;
        bool from_inside = interp_in_span(call_pc) && (interp_same_address(ra, hi) || interp_in_span(ra));
        if (from_inside) {
            const uint32_t w = interp_fetch(call_pc);
            // Opcode 3 is JAL; opcode 0 with function 9 is JALR. This tells a real call from a
            // jump out of the range with an old r31.
            from_inside = (w >> 26) == 3 || ((w >> 26) == 0 && (w & 63) == 9);
        }
        if (!from_inside) {
            reason = SPAN_FAIL_LEFT_SPAN;
            break;
        }
        cpu->pc = 0;
        psx_dispatch_call(cpu, e, ra);
        if (g_psx_call_bail) {
            reason = SPAN_FAIL_CALL_BAIL;
            break;
        }
        if (cpu->pc != 0 && cpu->pc != ra) {
            reason = SPAN_FAIL_CALL_RETURNED_ELSEWHERE;
            after = cpu->pc;
            break;
        }
        // The return address was checked to lie in the span or at hi, so the loop either goes on
        // interpreting or finishes.
        cpu->pc = ra;
    }
    // Each way out of the loop passes here. A bound left set would make the next span fail and
    // keep later dispatches inside it off the native routes.
    g_span_lo = g_span_hi = 0;
    interp_ld_flush(cpu->gpr);
    if (!ok) span_fail(cpu, reason, lo, hi, after, g_dirty_ram_insns_run - start);
    return ok;
}

void dirty_ram_span_get(uint32_t* lo, uint32_t* hi) {
    if (lo) *lo = g_span_lo;
    if (hi) *hi = g_span_hi;
}

// Takes the bounds as they are, without masks or checks. They have to be physical addresses, the
// form that dirty_ram_run_span stores and dirty_ram_span_get returns.
void dirty_ram_span_set(uint32_t lo, uint32_t hi) {
    g_span_lo = lo;
    g_span_hi = hi;
}

void dirty_ram_span_last_failure(SpanRunFailure* out) {
    if (out) *out = g_interp.span_failure;
}

// ---- Load-delay slot and markers ---------------------------------------------

void dirty_ram_ld_delay_save(LoadDelaySlotState* out) {
    if (out) *out = {g_ld_pend_rt, g_ld_pend_val, g_ld_pend_age, g_ld_pend_armed};
}

void dirty_ram_ld_delay_restore(const LoadDelaySlotState* in) {
    if (!in) return;
    // A checkpoint image is outside input: keep the register index in range.
    g_ld_pend_rt = in->reg & 31;
    g_ld_pend_val = in->value;
    g_ld_pend_age = in->age ? 1 : 0;
    g_ld_pend_armed = in->armed ? 1 : 0;
}

// Drops a pending load without writing its register. The register number and value stay behind,
// but the slot is no longer armed.
void dirty_ram_ld_delay_discard(void) {
    g_ld_pend_armed = 0;
    g_ld_pend_age = 0;
}

void dirty_ram_ld_delay_flush(uint32_t* gpr) {
    if (gpr) interp_ld_flush(gpr);
}

void dirty_ram_irq_ambient_resync_after_restore(void) {
    g_last_dirty_irq_pump_insns = g_dirty_ram_insns_run;
    g_interp.entry_poll_counter = 0;
    g_interp.guard_held = false;
}

int dirty_ram_interp_is_active(void) { return g_dirty_interp_active; }
int psx_exec_phase(void) { return g_exec_phase; }

uint32_t fetch_word(uint32_t address) { return interp_fetch(address); }

DirtyPcStats* dirty_ram_pc_table(void) { return s_pc_table; }

// Looks up an address without claiming a slot. An empty slot ends the search, because stats_entry
// would have used it for this address.
const DirtyPcStats* dirty_ram_pc_stats_find(uint32_t phys) {
    if (!s_pc_table || phys == 0) return nullptr;
    uint32_t h = uint32_t((uint64_t(phys) * 227761u) % DIRTY_PC_TABLE_SIZE);
    for (int probe = 0; probe < 128; ++probe) {
        for (uint32_t k = 0; k < 2; ++k) {
            const DirtyPcStats& e = s_pc_table[(h + k) % DIRTY_PC_TABLE_SIZE];
            if (e.pc == phys) return &e;
            if (e.pc == 0) return nullptr;
        }
        h = (h + 2) % DIRTY_PC_TABLE_SIZE;
    }
    return nullptr;
}

// ---- Bus executor ------------------------------------------------------

// The bus route exists for the BIOS: its ROM, and RAM where nothing is
// translated (the kernel area always, the rest only without game code).
// Device registers, unmapped space and KSEG2 are never code.
int interp_bus_route_allowed(uint32_t pc) {
    if (!interp_code_segment(pc)) return 0;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    if (interp_in_rom(phys)) return 1;
    if (phys >= 0x800000u) return 0;
    return (phys & g_psx_ram_mask) < 0x10000u || psx_game_tables()->row_count == 0;
}

// The run loop in its bus mode (run_steps): steps fetched over the bus while
// the code stays in ROM, no cached block, no nested host call.
int interp_exec_bus(CPUState* cpu, uint32_t pc, uint32_t stop_pc) {
    if (!interp_bus_route_allowed(pc)) return 0;
    const int saved_active = g_dirty_interp_active, saved_phase = g_exec_phase, saved_bus = g_interp.bus_mode;
    g_dirty_interp_active = 1;
    g_exec_phase = 1;
    g_interp.bus_mode = 1;
    const InterpRunResult rr = interp_run_loop(cpu, {pc, stop_pc, false, false, false, false, nullptr, true});
    // After a refusal the pending load is left as it was, for whatever route the caller takes
    // next.
    if (!rr.refused) interp_ld_flush(cpu->gpr);
    g_dirty_interp_active = saved_active;
    g_exec_phase = saved_phase;
    g_interp.bus_mode = saved_bus;
    return !rr.refused;
}

}  // extern "C"

extern "C" void interp_power_on_reset(void) {
    g_dirty_interp_active = 0;
    g_exec_phase = 0;
    g_mixed_depth = 0;
    g_dirty_safe_resume_pc = 0;
    g_cosim_dirty_pump_site = 0;
    g_dirty_interp_chain_target = 0;
    g_last_dirty_irq_pump_insns = 0;
    g_dirty_ram_insns_run = g_dirty_ram_blocks_run = g_dirty_window_dispatches = 0;
    g_dirty_ram_native_handoffs = g_dirty_ram_guard_yields = g_dirty_ram_aborts = 0;
    g_dirty_ram_unsupported_midblock = g_dirty_pump_count = g_dirty_pump_max_gap_insns = 0;
    g_sentinel_reach_dirty = g_pczero_count = 0;
    g_dirty_ram_last_unsupported_entry = g_dirty_ram_last_unsupported_entry_ra = 0;
    g_dirty_ram_last_unsupported_entry_sp = 0;
    g_dirty_ram_last_unsupported_insns = 0;
    g_dirty_ram_last_unsupported_pc = g_dirty_ram_last_unsupported_insn = 0;
    g_dirty_ram_last_unsupported_reason = nullptr;
    g_pczero_latched = g_pczero_in_exc = 0;
    g_pczero_addr = g_pczero_ra = g_pczero_async_rfe = g_pczero_dirty_safe = 0;
    g_nl_exit_code = 0;
    g_ld_pend_armed = g_ld_pend_age = g_ld_pend_rt = g_ld_pend_val = 0;
    g_span_lo = g_span_hi = 0;
    g_unsupported_seen = 0;
    g_unsupported_pc = g_unsupported_insn = 0;
    g_unsupported_reason = nullptr;
    std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof(g_dirty_ram_dispatch_pc_bitmap));
    std::memset(g_dirty_ram_dispatch_seg_bitmap, 0, sizeof(g_dirty_ram_dispatch_seg_bitmap));
    std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof(g_dirty_ram_exec_pc_bitmap));
    std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof(g_dirty_ram_exec_page_bitmap));
    memory_store_pages_changed();
    if (s_pc_table) std::memset(s_pc_table, 0, sizeof(DirtyPcStats) * DIRTY_PC_TABLE_SIZE);
    // Blocks keep the chain marks of earlier epochs: the epoch goes on.
    const uint32_t lean_epoch = g_interp.lean_epoch;
    g_interp = {};
    g_interp.lean_epoch = lean_epoch;
    g_interp_stats = {};
    interp_diag_power_on_reset();
    interp_watch_power_on_reset();
    interp_ws_sites_power_on_reset();
    interp_block_power_on_reset();
    interp_lean_power_on_reset();
}
