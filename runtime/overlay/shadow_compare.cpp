// Shadow comparison: a call that would run a native candidate runs in the
// interpreter for real with its loads, stores and instruction fetches
// recorded, then the shard replays on a copy of the CPU record against that
// recording on a private cycle counter. 32 agreements trust a candidate; one
// divergence refuses it. Long jumps out of either run end here through the
// escape clean-up. Guest path: C style, everything a long jump may leave
// behind lives in statics.
#include <cstdio>
#include <cstring>

#include "runtime/core/cpu/gte_precision.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/icache.h"
#include "runtime/core/timing/irq.h"
#include "runtime/host/json_text.h"
#include "runtime/overlay/native_dispatch.h"
#include "runtime/overlay/native_policy.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/shard_loader.h"

extern "C" {
// Each compared call runs twice from the same starting registers: shadow_compare_run lets the
// interpreter work on the caller's record, then runs the candidate on a private copy and passes
// both results to `differ`. Agreement raises the candidate's pass count, while a difference goes
// to record_divergence, which resets it. The caller's record ends with the interpreter's result.
// s_sh holds the saved flags and notes which replay parts are open, so that shadow_escape_cleanup
// can close them when a jump skips the normal end. shadow_candidate_due chooses what to compare,
// and the dump functions turn the counters and stored records into JSON.
int32_t g_shadow_mmio_watch = 0;
}
// The candidate index is -1 except while native code is replaying. That is how the code below
// tells the replay from the recorded run, during which the in-shadow flag is set as well.
ShadowRunState g_shadow_run = {0, -1};

namespace {

// Drops the top three address bits, so 0x80012340 and 0xA0012340 both become 0x00012340.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr int kDivCap = 512;
// One function that keeps diverging can take only 16 of the 512 records, so a full table covers at
// least 32 functions.
constexpr int kDivPerFunction = 16;
constexpr uint32_t kTrustPasses = 32;
// Limits how many further targets one replay may follow, so native code that keeps handing on new
// addresses cannot hold the run forever.
constexpr int kFollowUpCap = 8192;

// One stored difference. `kind` tells which comparison failed and `index` counts within it, with
// -1 where there is no position. The trace fields come from the load and store replay, not from
// the register comparison.
struct ShadowDivergence {
    uint64_t seq;
    uint32_t addr;
    int32_t kind;
    int32_t index;
    uint64_t cycle_native;
    uint64_t cycle_interp;
    uint32_t trace_ops;
    uint32_t replay_ops;
    int32_t trace_kind;
    uint32_t trace_pc;
    uint32_t trace_addr;
    uint32_t trace_expected;
    uint32_t trace_actual;
    int32_t reg;
    uint32_t reg_native;
    uint32_t reg_interp;
    int32_t hi;
    int32_t lo;
    int64_t ram_off;
    uint32_t ram_native;
    uint32_t ram_interp;
};

// Values from before the reference run. The normal end puts back only some of them; the escape
// clean-up restores them all, counters included.
struct ShadowSaved {
    int supp;
    int native_exec;
    int32_t mmio_watch;
    int exec_phase;
    int call_bail;
    uint32_t debug_func;
    uint64_t irq_calls;
    uint64_t irq_supp;
};

// Cleared with memset in shadow_compare_reset, so a new member must be valid as all zero bytes and
// must not own anything.
struct ShadowState {
    uint64_t epoch;
    int scheduler_bail;
    ShadowSaved saved;
    uint64_t calls, divs, skipped_dev;
    uint32_t escapes, escapes_native;
    int gte_guard, cycle_replay;  // running, for the escape clean-up
    int detail_captured;
    uint32_t detail_addr;
    uint32_t detail_nat_gpr[32], detail_int_gpr[32];
    uint32_t detail_nat_hi, detail_nat_lo, detail_int_hi, detail_int_lo;
    ShadowDivergence sdiv[kDivCap];
    int sdiv_n;
    // The run's records: statics, so a long jump leaves nothing on the stack.
    CPUState before, reference, native;
};
ShadowState s_sh;

const char* const kRegNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                   "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                   "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

// Ranges are half-open: 0x1000 with length 0x100 and a range starting at 0x1100 touch but do not
// overlap. The sums are 64-bit, so a range ending at the top of the 32-bit space does not wrap to
// 0.
bool ranges_overlap(const NativeCandidate& a, const NativeCandidate& b) {
    for (int i = 0; i < a.range_count; ++i)
        for (int j = 0; j < b.range_count; ++j)
            if (a.range_start[i] < uint64_t(b.range_start[j]) + b.range_length[j] &&
                b.range_start[j] < uint64_t(a.range_start[i]) + a.range_length[i])
                return true;
    return false;
}

// Start is inside and end is outside, with the same 64-bit sum. The address must already be
// masked, since no masking happens here.
bool contains(const NativeCandidate& k, uint32_t phys) {
    for (int r = 0; r < k.range_count; ++r)
        if (phys >= k.range_start[r] && uint64_t(phys) < uint64_t(k.range_start[r]) + k.range_length[r]) return true;
    return false;
}

// The first difference in the order of the kinds table; 0 when none.
struct Difference {
    int kind, index, reg;
    uint32_t native, interp;
    int hi, lo;
};

// Stops at the first mismatch, so a given kind also says that everything compared before it was
// equal. Kind 15, the cycles used, comes last and thus means equal state but different timing.
Difference differ(const CPUState& n, const CPUState& r, uint64_t native_used, uint64_t interp_used) {
    Difference d = {0, -1, -1, 0, 0, 0, 0};
    // Values are cut to 32 bits for the report although the comparison uses their full width, so
    // two large cycle values can differ and still be shown as the same number.
    auto set = [&d](int kind, int index, int reg, uint64_t a, uint64_t b) {
        d = {kind, index, reg, uint32_t(a), uint32_t(b), 0, 0};
    };
    if (n.pc != r.pc) {
        set(1, -1, -1, n.pc, r.pc);
        return d;
    }
    for (int i = 0; i < 32; ++i)
        if (n.gpr[i] != r.gpr[i]) {
            set(2, i, i, n.gpr[i], r.gpr[i]);
            return d;
        }
    if (n.hi != r.hi) {
        set(3, -1, -1, n.hi, r.hi);
        d.hi = 1;
        return d;
    }
    if (n.lo != r.lo) {
        set(4, -1, -1, n.lo, r.lo);
        d.lo = 1;
        return d;
    }
    for (int i = 0; i < 32; ++i)
        if (n.cop0[i] != r.cop0[i]) {
            set(5, i, -1, n.cop0[i], r.cop0[i]);
            return d;
        }
    // The 64 GTE registers are reported as two banks of 32: a mismatch at 40 becomes kind 7, index
    // 8.
    for (int i = 0; i < 64; ++i)
        if (n.gte[i] != r.gte[i]) {
            set(i < 32 ? 6 : 7, i < 32 ? i : i - 32, -1, n.gte[i], r.gte[i]);
            return d;
        }
    if (n.muldiv_ready_cycle != r.muldiv_ready_cycle) {
        set(8, -1, -1, n.muldiv_ready_cycle, r.muldiv_ready_cycle);
        return d;
    }
    if (n.gte_ready_cycle != r.gte_ready_cycle) {
        set(9, -1, -1, n.gte_ready_cycle, r.gte_ready_cycle);
        return d;
    }
    for (int i = 0; i < 33; ++i)
        if (n.load_credit[i] != r.load_credit[i]) {
            set(10, i, -1, n.load_credit[i], r.load_credit[i]);
            return d;
        }
    // Four single fields share one loop, and the position gives the kind: delay_reg is at 2 and so
    // reports as 13. Both arrays must keep the same order.
    const uint32_t nb[4] = {n.credit_slot, n.retired_slot, n.delay_reg, n.delay_credit};
    const uint32_t rb[4] = {r.credit_slot, r.retired_slot, r.delay_reg, r.delay_credit};
    for (int i = 0; i < 4; ++i)
        if (nb[i] != rb[i]) {
            set(11 + i, -1, -1, nb[i], rb[i]);
            return d;
        }
    if (native_used != interp_used) set(15, -1, -1, native_used, interp_used);
    return d;
}

// Shared by the early exit, the normal end and the escape, each of which must undo the two
// settings made at the start of the run.
void restore_flags() {
    overlay_irq_policy()->suppress = s_sh.saved.supp;
    overlay_loader_set_native_exec(s_sh.saved.native_exec);
}

// The pass count and totals are updated first, so they stay right even when the table below is
// full and no record is added.
void record_divergence(int c, const Difference& d, uint64_t native_used, uint64_t interp_used, uint32_t trace_ops,
                       uint32_t replay_ops, const uint32_t* trace) {
    NativeCandidate& k = *overlay_loader_candidate(c);
    k.diff_passes = 0;
    k.device_touch = 1;
    ++s_sh.divs;
    // Only a scheduler bail blacklists the candidate. The valid count drops only if the candidate
    // was counted as valid, and the outer test keeps a repeat from lowering it twice.
    if (s_sh.scheduler_bail && k.state != CAND_BLACKLISTED) {
        if (k.state == CAND_VALID) overlay_loader_valid_count_add(-1);
        k.state = CAND_BLACKLISTED;
        overlay_loader_msg("blacklist shadow scheduler divergence 0x%08X", k.entry);
    }
    // Full register sets are kept for the first divergence since the last reset only; later ones
    // leave them alone.
    if (!s_sh.detail_captured) {
        s_sh.detail_captured = 1;
        s_sh.detail_addr = k.entry;
        std::memcpy(s_sh.detail_nat_gpr, s_sh.native.gpr, sizeof s_sh.detail_nat_gpr);
        std::memcpy(s_sh.detail_int_gpr, s_sh.reference.gpr, sizeof s_sh.detail_int_gpr);
        s_sh.detail_nat_hi = s_sh.native.hi;
        s_sh.detail_nat_lo = s_sh.native.lo;
        s_sh.detail_int_hi = s_sh.reference.hi;
        s_sh.detail_int_lo = s_sh.reference.lo;
    }
    if (s_sh.sdiv_n >= kDivCap) return;
    int mine = 0;
    // Counts the records this entry already has. Both limits are tested before sdiv_n grows, so it
    // never passes the table size.
    for (int i = 0; i < s_sh.sdiv_n; ++i) mine += s_sh.sdiv[i].addr == k.entry;
    if (mine >= kDivPerFunction) return;
    ShadowDivergence& v = s_sh.sdiv[s_sh.sdiv_n++];
    v = {};
    v.seq = s_sh.calls;
    v.addr = k.entry;
    v.kind = d.kind;
    v.index = d.index;
    v.cycle_native = native_used;
    v.cycle_interp = interp_used;
    v.trace_ops = trace_ops;
    v.replay_ops = replay_ops;
    // The five trace words arrive in the order kind, pc, address, expected, actual, which has to
    // match the call to ls_shadow_replay_end.
    v.trace_kind = int32_t(trace[0]);
    v.trace_pc = trace[1];
    v.trace_addr = trace[2];
    v.trace_expected = trace[3];
    v.trace_actual = trace[4];
    v.reg = d.reg;
    v.reg_native = d.native;
    v.reg_interp = d.interp;
    v.hi = d.hi;
    v.lo = d.lo;
    v.ram_off = -1;
}

}  // namespace

// Makes the comparison available outside the file, without a run or any change to s_sh. Null
// output pointers are skipped, and 0 means the records and cycle counts agree.
int shadow_first_difference(const CPUState* native, const CPUState* interp, uint64_t native_used, uint64_t interp_used,
                            int* index, int* reg, uint32_t* native_value, uint32_t* interp_value) {
    const Difference d = differ(*native, *interp, native_used, interp_used);
    if (index) *index = d.index;
    if (reg) *reg = d.reg;
    if (native_value) *native_value = d.native;
    if (interp_value) *interp_value = d.interp;
    return d.kind;
}

int shadow_candidate_due(int c) {
    const OverlayShadowSettings& set = *overlay_shadow_settings();
    const NativeCandidate* k = overlay_loader_candidate(c);
    if (!set.diff_mode || !k) return 0;
    // Without a chosen address, a candidate stays due until it has 32 passes; a divergence sets
    // the count to 0 and makes it due again.
    if (!set.diff_addr) return k->diff_passes < kTrustPasses;
    const uint32_t d = set.diff_addr & kPhysMask;
    // With a chosen address the pass count is ignored, so the candidate is compared on each call.
    // It qualifies by starting there or by covering that address.
    if (k->entry == d || contains(*k, d)) return 1;
    // Also due when it shares bytes with a candidate that starts at the chosen address. The chain
    // can hold other entries, hence the test on the entry.
    for (int o = overlay_loader_entry_chain(d); o >= 0; o = overlay_loader_candidate(o)->next)
        if (overlay_loader_candidate(o)->entry == d && ranges_overlap(*overlay_loader_candidate(o), *k)) return 1;
    return 0;
}

// Both exits return 1, because by then the interpreter has carried out the call on `ctx` and it
// must not be run again.
int shadow_compare_run(int c, CPUState* ctx, uint32_t address) {
    NativeCandidate* k = overlay_loader_candidate(c);
    OverlayIrqPolicy& irq = *overlay_irq_policy();
    // 1: the run's flags, saved for the end and for an escape.
    g_shadow_run.in_shadow = 1;
    s_sh.epoch = g_exc_setjmp_epoch;
    s_sh.saved = {irq.suppress,     overlay_loader_get_native_exec(), g_shadow_mmio_watch,
                  g_exec_phase,     g_psx_call_bail,                  g_debug_current_func_addr,
                  irq.callcount,    irq.suppressed};
    // Both settings stay in force until restore_flags, so they cover the replay as well as the
    // reference run.
    irq.suppress = 1;
    overlay_loader_set_native_exec(0);
    s_sh.scheduler_bail = 0;
    // 2, 3: the reference run, recorded.
    s_sh.before = *ctx;
    // Both runs are measured from this count, which lets their cycle totals be compared directly.
    const uint64_t start = psx_get_cycle_count();
    bool skipped = true;
    uint32_t trace_ops = 0, saw_exception = 0;
    uint64_t device = 0;
    const int icache_rec = psx_icache_shadow_record_begin();
    // If the second recorder does not open, the call still runs in the branch below, and the early
    // exit closes the instruction cache recording that did.
    if (icache_rec && ls_shadow_record_begin()) {
        const uint64_t hits = g_shadow_mmio_hits;
        g_shadow_mmio_watch = 1;
        dirty_ram_dispatch(ctx, address, ctx->gpr[31]);
        g_shadow_mmio_watch = s_sh.saved.mmio_watch;
        // The hit counter keeps running across calls, so only its growth during this run shows
        // whether a device was touched.
        device = g_shadow_mmio_hits - hits;
        skipped = !ls_shadow_record_end(&trace_ops, &saw_exception);
    } else {
        dirty_ram_dispatch(ctx, address, ctx->gpr[31]);
    }
    // 4, 5.
    ++s_sh.calls;
    s_sh.reference = *ctx;
    const uint64_t ref_end = psx_get_cycle_count();
    // With a device access or an incomplete recording there is no comparison. The result in `ctx`
    // stands, and the pass count is neither raised nor reset.
    if (skipped || device) {
        ++s_sh.skipped_dev;
        psx_icache_shadow_abort();
        g_shadow_run.in_shadow = 0;
        restore_flags();
        return 1;
    }
    // 6: the native replay on a copy of the before record.
    s_sh.native = s_sh.before;
    bool ran = false;
    // Stays equal to `start` if the replay never opens, which makes the native cycle total 0
    // rather than a stray value.
    uint64_t native_end = start;
    // Each part opens only if the one before it did, and each result is kept so that only what was
    // opened gets closed.
    const int ls_rep = ls_shadow_replay_begin();
    const int ic_rep = ls_rep && psx_icache_shadow_replay_begin();
    s_sh.cycle_replay = ic_rep && psx_cycle_replay_begin(start);
    if (s_sh.cycle_replay) {
        // Kept in s_sh and not in a local, because the escape clean-up has to know whether this
        // guard is still open.
        s_sh.gte_guard = gte_replay_side_effects_begin() ? 1 : 0;
        if (s_sh.gte_guard) {
            // These are the values after the reference run, unlike those in s_sh.saved. Putting
            // them back after the replay keeps the effects of the real run and drops those of the
            // second one.
            const uint32_t func = g_debug_current_func_addr;
            const uint64_t calls = irq.callcount, supp = irq.suppressed;
            const int bail = g_psx_call_bail;
            g_shadow_run.shadow_cand = c;
            native_call_bare(k, &s_sh.native);
            // Native code may stop with a further target in pc. The loop follows such targets
            // until pc is 0, a bail is set or pc equals the return address held on entry. If that
            // was 0x80010008, a pc of 0x80020000 is dispatched and 0x80010008 ends the loop.
            for (int n = 0; s_sh.native.pc != 0 && !g_psx_call_bail && n < kFollowUpCap &&
                            s_sh.native.pc != s_sh.before.gpr[31];
                 ++n) {
                const uint32_t target = s_sh.native.pc;
                // Cleared before the dispatch, so that a nonzero pc afterwards is a new target and
                // not the old one.
                s_sh.native.pc = 0;
                const int phase = g_exec_phase;
                g_exec_phase = 3;
                psx_dispatch_call(&s_sh.native, target, s_sh.native.gpr[31]);
                g_exec_phase = phase;
                if (s_sh.native.pc == 0 || g_psx_call_bail) break;
            }
            // Reset as soon as native code is done, so that a later escape is not charged to this
            // candidate.
            g_shadow_run.shadow_cand = -1;
            g_exec_phase = s_sh.saved.exec_phase;
            gte_replay_side_effects_end();
            s_sh.gte_guard = 0;
            ran = true;
            g_debug_current_func_addr = func;
            irq.callcount = calls;
            irq.suppressed = supp;
            g_psx_call_bail = bail;
        }
        native_end = psx_cycle_replay_end();
        // Cleared right after the counter is closed, so the escape clean-up cannot end it a second
        // time.
        s_sh.cycle_replay = 0;
    }
    // 7.
    if (ic_rep) psx_icache_shadow_replay_end();
    uint32_t replay_ops = 0, trace[5] = {0, 0, 0, 0, 0};
    // When the replay was never opened, the short circuit leaves the trace words at zero. A false
    // result counts as a divergence even if the registers would agree.
    const bool good = ls_rep && ls_shadow_replay_end(&replay_ops, &trace[0], &trace[1], &trace[2], &trace[3], &trace[4]);
    psx_icache_shadow_abort();
    // The recording is still held if its replay did not open, so it is dropped here.
    if (!ls_rep) ls_shadow_abort();
    // 8, 9.
    const uint64_t native_used = native_end - start, interp_used = ref_end - start;
    // Kind 16 is the starting value and stands when the replay did not run or did not follow the
    // recording; only a completed one is passed to `differ`.
    Difference d = {16, -1, -1, 0, 0, 0, 0};
    if (ran && good) d = differ(s_sh.native, s_sh.reference, native_used, interp_used);
    // Equal registers are not enough if the scheduler cut the replay short, so that case gets its
    // own kind and is recorded as well.
    if (d.kind == 0 && s_sh.scheduler_bail) d.kind = 18;
    if (d.kind == 0) {
        // The count stops at 32, the value at which shadow_candidate_due no longer asks for a
        // comparison when no address is chosen.
        if (k->diff_passes < kTrustPasses) ++k->diff_passes;
    } else {
        record_divergence(c, d, native_used, interp_used, trace_ops, replay_ops, trace);
    }
    // 10.
    restore_flags();
    g_shadow_run.in_shadow = 0;
    return 1;
}

extern "C" int psx_overlay_shadow_diff_active(void) { return g_shadow_run.in_shadow; }

extern "C" int overlay_loader_set_diff_mode(int on) {
    overlay_shadow_settings()->diff_mode = on ? 1 : 0;
    return overlay_shadow_settings()->diff_mode;
}

// Acts only while native code is replaying. It sets the bail that ends the follow-up loop and
// returns 1; during the recorded run it returns 0 and changes nothing.
extern "C" int overlay_loader_shadow_native_thread_switch_bail(void) {
    if (!g_shadow_run.in_shadow || g_shadow_run.shadow_cand < 0) return 0;
    s_sh.scheduler_bail = 1;
    g_psx_call_bail = 1;
    return 1;
}

// Does the closing work of shadow_compare_run for a run that was left by a jump. The flags in s_sh
// tell which parts are open, and the candidate index is read before it is reset, since it decides
// whether native code was running.
extern "C" void shadow_escape_cleanup(void) {
    const int c = g_shadow_run.shadow_cand;
    // An escape out of the replay costs the candidate its passes, just as a divergence does; one
    // from the recorded run leaves it as it was.
    if (NativeCandidate* k = c >= 0 ? overlay_loader_candidate(c) : nullptr) {
        k->diff_passes = 0;
        k->device_touch = 1;
    }
    if (s_sh.gte_guard) gte_replay_side_effects_end();
    s_sh.gte_guard = 0;
    if (s_sh.cycle_replay) psx_cycle_replay_end();
    s_sh.cycle_replay = 0;
    psx_icache_shadow_abort();
    ls_shadow_abort();
    ++s_sh.escapes;
    if (c >= 0) {
        ++s_sh.escapes_native;
        gte_precision_speculative_end();
    }
    g_shadow_mmio_watch = s_sh.saved.mmio_watch;
    g_shadow_run.in_shadow = 0;
    g_shadow_run.shadow_cand = -1;
    OverlayIrqPolicy& irq = *overlay_irq_policy();
    restore_flags();
    g_exec_phase = s_sh.saved.exec_phase;
    // Unlike the normal end, this returns the bail flag, the current function and both interrupt
    // counters to their values from before the reference run.
    g_psx_call_bail = s_sh.saved.call_bail;
    g_debug_current_func_addr = s_sh.saved.debug_func;
    irq.callcount = s_sh.saved.irq_calls;
    irq.suppressed = s_sh.saved.irq_supp;
}

extern "C" void overlay_loader_shadow_escape_fixup(uint64_t epoch) {
    if (g_overlay_flush_pending_cycles) {
        const PsxOverlayFlushFn hook = g_overlay_flush_pending_cycles;
        // The hook is cleared before it is called, so an escape from inside it cannot run it
        // again.
        g_overlay_flush_pending_cycles = nullptr;
        hook();
    }
    // A run started at epoch 7 is cleaned up for an argument of 7 or lower; for 8 it is left open.
    if (g_shadow_run.in_shadow && s_sh.epoch >= epoch) shadow_escape_cleanup();
}

// Has no epoch to compare, so it ends whichever run is open.
extern "C" void overlay_loader_shadow_scheduler_escape_fixup(void) {
    if (g_overlay_flush_pending_cycles) {
        const PsxOverlayFlushFn hook = g_overlay_flush_pending_cycles;
        g_overlay_flush_pending_cycles = nullptr;
        hook();
    }
    if (g_shadow_run.in_shadow) shadow_escape_cleanup();
}

// Null pointers are skipped. The address is 0 until a first divergence has been captured.
extern "C" void overlay_loader_get_shadow_summary(uint64_t* calls, uint64_t* divergences, uint32_t* detail_addr) {
    if (calls) *calls = s_sh.calls;
    if (divergences) *divergences = s_sh.divs;
    if (detail_addr) *detail_addr = s_sh.detail_captured ? s_sh.detail_addr : 0;
}


extern "C" size_t overlay_loader_dump_shadow(char* buffer, size_t size) {
    if (buffer && size) buffer[0] = 0;
    const NativeDispatchStats& st = *overlay_dispatch_stats();
    size_t n = json_appendf(buffer, size, 0,
                   "{\"diff_mode\":%d,\"shadow_calls\":%llu,\"divergences\":%llu,\"skipped_device\":%llu,"
                   "\"interior_gated\":%llu,\"in_shadow\":%d,\"native_exec\":%d,\"escapes\":%u,\"escapes_native\":%u,"
                   "\"records\":[",
                   overlay_shadow_settings()->diff_mode, (unsigned long long)s_sh.calls, (unsigned long long)s_sh.divs,
                   (unsigned long long)s_sh.skipped_dev, (unsigned long long)st.diffgate_interp,
                   g_shadow_run.in_shadow, overlay_loader_get_native_exec(), s_sh.escapes, s_sh.escapes_native);
    // `size > n` is tested before the subtraction because both are unsigned and the difference
    // would wrap. Fewer than 200 free bytes end the list early.
    for (int i = 0; i < s_sh.sdiv_n && size > n && size - n >= 200; ++i) {
        const ShadowDivergence& v = s_sh.sdiv[i];
        const size_t was = n;
        n = json_append_whole(buffer, size, n, 2,
                "%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"kind\":%d,\"index\":%d,\"reg\":%d,\"reg_native\":\"0x%08X\","
                "\"reg_interp\":\"0x%08X\",\"hi\":%d,\"lo\":%d,\"ram_off\":%lld,\"ram_native\":\"0x%08X\","
                "\"ram_interp\":\"0x%08X\",\"cycle_native\":%llu,\"cycle_interp\":%llu,\"trace_ops\":%u,"
                "\"replay_ops\":%u,\"trace_kind\":%d,\"trace_pc\":\"0x%08X\",\"trace_addr\":\"0x%08X\","
                "\"trace_expected\":\"0x%08X\",\"trace_actual\":\"0x%08X\"}",
                i ? "," : "", (unsigned long long)v.seq, v.addr, v.kind, v.index, v.reg, v.reg_native, v.reg_interp,
                v.hi, v.lo, (long long)v.ram_off, v.ram_native, v.ram_interp, (unsigned long long)v.cycle_native,
                (unsigned long long)v.cycle_interp, v.trace_ops, v.replay_ops, v.trace_kind, v.trace_pc, v.trace_addr,
                v.trace_expected, v.trace_actual);
        // An unchanged length means the record was not added, so the list stops there and no half
        // record is left in the text.
        if (n == was) break;
    }
    return json_appendf(buffer, size, n, "]}");
}

extern "C" size_t overlay_loader_dump_shadow_detail(char* buffer, size_t size) {
    if (buffer && size) buffer[0] = 0;
    size_t n = json_appendf(buffer, size, 0, "{\"captured\":%d,\"addr\":\"0x%08X\",\"regs\":[", s_sh.detail_captured,
                   s_sh.detail_addr);
    // `w` counts printed entries, not registers: if only 4 and 9 differ, the first gets no comma
    // and the second does. Equal registers are left out, while hi and lo are printed either way.
    for (int r = 0, w = 0; r < 32; ++r) {
        if (s_sh.detail_nat_gpr[r] == s_sh.detail_int_gpr[r]) continue;
        n = json_appendf(buffer, size, n, "%s{\"r\":%d,\"name\":\"%s\",\"native\":\"0x%08X\",\"interp\":\"0x%08X\"}",
                w++ ? "," : "", r, kRegNames[r], s_sh.detail_nat_gpr[r], s_sh.detail_int_gpr[r]);
    }
    return json_appendf(buffer, size, n,
               "],\"hi\":{\"native\":\"0x%08X\",\"interp\":\"0x%08X\"},\"lo\":{\"native\":\"0x%08X\",\"interp\":"
               "\"0x%08X\"}}",
               s_sh.detail_nat_hi, s_sh.detail_int_hi, s_sh.detail_nat_lo, s_sh.detail_int_lo);
}

// The candidate index must go back to -1, because 0 is a valid index. Calling this during a run
// would wipe the saved flags that restore_flags needs.
void shadow_compare_reset() {
    std::memset(&s_sh, 0, sizeof s_sh);
    g_shadow_run = {0, -1};
    g_shadow_mmio_watch = 0;
}
