// Native dispatch: candidate validation by page generations then CRC-32, the
// exact and range lookups, region loading on a miss, the native run with its
// nesting, and the guards and interrupt policy around shard code.
#include "runtime/overlay/native_dispatch.h"

#include <cstring>

#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/core/timing/irq.h"
#include "runtime/host/env.h"
#include "runtime/include/psx_contract.h"
#include "runtime/overlay/native_policy.h"
#include "runtime/overlay/overlay_lazy.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/shard_loader.h"

extern "C" {
// When nonzero, dispatch may also enter a candidate at an address inside its ranges, not just at
// its entry.
int g_psx_cps_mode = 0;
// Raised by one while the interpreter hook dispatches with unit deferral on.
int32_t g_call_unit_depth = 0;
// While this is 0, dispatch, native calls and the candidate test return 0 at once, and dispatch
// counts nothing.
int g_overlay_loader_live = 0;
// Flush function of the module now running. native_call_bare swaps it around each call, so nested
// modules get their own back.
PsxOverlayFlushFn g_overlay_flush_pending_cycles = nullptr;
}

namespace {

// These two masks split an address: 0xA0012340 gives segment 0xA0000000 and physical 0x12340.
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr uint32_t kSegMask = 0xE0000000u;
constexpr uint32_t kKseg0 = 0x80000000u, kKseg1 = 0xA0000000u;
// Last byte of an 8 MB window. Range lookups and the candidate test refuse physical addresses
// above it.
constexpr uint32_t kRamWindowLast = 0x7FFFFFu;

// Record of how dispatch treated one watched address. Outcome is 0 for no candidate, 1 for a
// failed recheck, 2 for a native run, 3 for device access, 4 for native execution off or blocked,
// 5 for a comparison still due, and -1 when none of these was noted.
struct CpsProbe {
    uint32_t pc;
    uint64_t count;
    uint32_t found;
    int32_t ci, nrange, matched, outcome, ncand_inrange;
};

// All dispatch state in one plain structure, so reset_state can clear it with memset. Keep it free
// of members that need a constructor.
struct DispatchState {
    NativeDispatchStats st;
    // Candidate indices of the native calls now running, innermost last; active_depth says how
    // many are in use.
    int32_t active_stack[kActiveStackCap];
    int active_depth;
    uint32_t inprogress;
    // Raised by psx_native_bad_entry during a run, then read and cleared by native_run. The fields
    // after it keep the latest details for the statistics query.
    int bad_entry;
    uint32_t bad_owner, bad_pc;
    uint64_t bad_count;
    CpsProbe probe;
    int unit_defer;      // -1: not read yet
    int unit_irq_defer;  // -1: not read yet
};
DispatchState s_dp;

// Leaves the watched address alone, so a new one can be set before or after. -2 in ci means that
// no dispatch has reached the probe yet, whereas -1 is a lookup that found nothing.
void reset_probe_results() {
    s_dp.probe.count = 0;
    s_dp.probe.found = 0;
    s_dp.probe.ci = -2;
    s_dp.probe.nrange = -1;
    s_dp.probe.matched = -1;
    s_dp.probe.outcome = -1;
    s_dp.probe.ncand_inrange = 0;
}

void reset_state() {
    std::memset(&s_dp, 0, sizeof s_dp);
    // Zero would mean "read, and off" for these two, so they need -1 after the memset.
    s_dp.unit_defer = -1;
    s_dp.unit_irq_defer = -1;
    reset_probe_results();
}

// Runs reset_state during static initialisation; without it the two switches would start at 0 and
// the environment would not be consulted.
struct ResetAtLoad {
    ResetAtLoad() { reset_state(); }
} s_reset_at_load;

// The three segments through which this CPU normally reaches the same physical memory: 0,
// 0x80000000 and 0xA0000000.
bool segment_dispatchable(uint32_t segment) { return segment == 0 || segment == kKseg0 || segment == kKseg1; }

// True for addresses from 0x10000 up to the overlay floor that have not been written over.
// Dispatch skips the miss cache and region loading for these.
bool clean_game_text(uint32_t phys) {
    return phys >= 0x10000u && phys < g_overlay_region_floor && !dirty_ram_is_dirty(phys);
}

int unit_defer_on() {
    if (s_dp.unit_defer < 0) {
        const char* v = env_text("PSX_OVERLAY_UNIT_DEFER");
        // On by default: a value starting with 0, n or N turns it off, and other text leaves it
        // on.
        s_dp.unit_defer = !(v && (v[0] == '0' || v[0] == 'n' || v[0] == 'N'));
    }
    return s_dp.unit_defer;
}

int unit_irq_defer_on() {
    if (s_dp.unit_irq_defer < 0) {
        const char* v = env_text("PSX_OVERLAY_UNIT_IRQ_DEFER");
        // Off by default, the opposite of the switch above: it takes a value starting with 1, y or
        // Y.
        s_dp.unit_irq_defer = v && (v[0] == '1' || v[0] == 'y' || v[0] == 'Y');
    }
    return s_dp.unit_irq_defer;
}

uint32_t gen_sum_of(const NativeCandidate& k) { return candidate_gen_sum(&k); }

// The CRC of the ranges' live bytes, noted as the loader's last CRC; true when
// it matches and the delay slots pass.
bool rehash_matches(NativeCandidate& k, uint32_t sum) {
    int fits = 0;
    const uint32_t crc = overlay_ranges_crc(k.range_start, k.range_length, k.range_count, &fits);
    ++s_dp.st.rehashes;
    overlay_loader_set_last_crc(fits ? crc : 0);
    // Stored on failure as well. The next validate with unchanged pages then sees an equal sum and
    // answers from the state, without hashing the same bytes again.
    k.gen_sum = sum;
    return fits && crc == k.crc && ranges_delay_slots_hashed(k.range_start, k.range_length, k.range_count);
}

// Decides whether the candidate's code still matches memory, hashing only when the page
// generations have moved. State changes keep the loader's count of valid candidates in step.
// `exact` affects the revalidation counter and nothing else.
bool validate(NativeCandidate& k, bool exact) {
    if (k.state == CAND_BLACKLISTED) return false;
    const uint32_t sum = gen_sum_of(k);
    // No covered page has changed since the last check, so the earlier verdict stands, good or
    // bad.
    if (sum == k.gen_sum) {
        if (k.state == CAND_VALID) {
            ++s_dp.st.gen_fastpath;
            return true;
        }
        return false;
    }
    if (rehash_matches(k, sum)) {
        // Becoming valid adds one to the count. A candidate that was already valid is left alone,
        // or it would be counted twice.
        if (k.state != CAND_VALID) {
            k.state = CAND_VALID;
            overlay_loader_valid_count_add(1);
            if (exact) ++s_dp.st.revalidations;
        }
        return true;
    }
    ++s_dp.st.rehash_miss;
    // The old state must be read before it is overwritten, since a candidate that was already
    // stale is not in the valid count.
    if (k.state == CAND_VALID) {
        ++s_dp.st.invalidations;
        overlay_loader_valid_count_add(-1);
    }
    // Stale is not final: when the pages change again and the bytes match, validate makes the
    // candidate valid once more.
    k.state = CAND_STALE;
    ++s_dp.st.stale_blocked;
    return false;
}

bool in_ranges(const NativeCandidate& k, uint32_t phys) {
    // The end is exclusive and computed in 64 bits, so it cannot wrap. A range at 0x10000 of
    // length 0x100 covers 0x10000 to 0x100FF.
    for (int r = 0; r < k.range_count; ++r)
        if (phys >= k.range_start[r] && uint64_t(phys) < uint64_t(k.range_start[r]) + k.range_length[r]) return true;
    return false;
}

// A range candidate checked once more at dispatch: a failure changes nothing.
bool range_recheck(NativeCandidate& k) {
    const uint32_t sum = gen_sum_of(k);
    if (k.state == CAND_VALID && sum == k.gen_sum) {
        ++s_dp.st.gen_fastpath;
        return true;
    }
    int fits = 0;
    const uint32_t crc = overlay_ranges_crc(k.range_start, k.range_length, k.range_count, &fits);
    ++s_dp.st.rehashes;
    overlay_loader_set_last_crc(fits ? crc : 0);
    k.gen_sum = sum;
    if (!(fits && crc == k.crc && ranges_delay_slots_hashed(k.range_start, k.range_length, k.range_count)))
        return false;
    if (k.state != CAND_VALID) {
        k.state = CAND_VALID;
        overlay_loader_valid_count_add(1);
    }
    return true;
}

// Common way out to the interpreter: counts the dispatch and returns 0. Addresses outside
// 0x80000000 to 0x9FFFFFFF are counted a second time as segment aliases.
int interp_exit(uint32_t address) {
    ++s_dp.st.disp_interp;
    if (address < kKseg0 || address >= kKseg1) ++s_dp.st.segment_alias_interp;
    return 0;
}

// Passes the result through; for addresses outside KSEG0 it also records whether the run was
// native.
int handled_exit(uint32_t address, int result) {
    if (address < kKseg0 || address >= kKseg1) {
        if (result) ++s_dp.st.segment_native;
        else ++s_dp.st.segment_alias_interp;
    }
    return result;
}

int exact_head(uint32_t segment, uint32_t phys) {
    // The chain is fetched by physical address, so one entry can appear under several segments.
    // The first with the wanted segment is returned, and dispatch walks on from there.
    for (int c = overlay_loader_entry_chain(phys); c >= 0; c = overlay_loader_candidate(c)->next)
        if (overlay_loader_candidate(c)->segment == segment) return c;
    return -1;
}

bool lazy_row_at(uint32_t address) {
    for (int r = overlay_lazy_entry_head(address & kPhysMask); r >= 0;) {
        const LazyManifestRow* row = overlay_lazy_row(r);
        if (!row) break;
        // Compares the whole address, segment included, unlike the lookup that leads to the chain.
        if (row->manifest.entry == address) return true;
        r = row->next_same_hash;
    }
    return false;
}

// A watched address of 0 means that the probe is off.
bool probing(uint32_t phys) { return s_dp.probe.pc != 0 && s_dp.probe.pc == phys; }

// Scans all candidates to count those covering the address. That is slow, but it happens just for
// the watched address. c may be -1, which gives outcome 0.
void probe_begin(uint32_t phys, int c) {
    CpsProbe& p = s_dp.probe;
    ++p.count;
    int n = 0;
    for (int i = 0; i < overlay_loader_candidate_count(); ++i) {
        const NativeCandidate* k = overlay_loader_candidate(i);
        if (k->state != CAND_BLACKLISTED && in_ranges(*k, phys)) ++n;
    }
    p.ncand_inrange = n;
    p.ci = c;
    const NativeCandidate* k = overlay_loader_candidate(c);
    p.found = k ? k->entry : 0;
    p.nrange = k ? k->range_count : -1;
    p.matched = -1;
    p.outcome = k ? -1 : 0;
}

void probe_outcome(uint32_t phys, int outcome) {
    if (probing(phys)) s_dp.probe.outcome = outcome;
}

// Gives interrupts a chance after a native run, if the policy asks for it. Nothing is delivered
// during a shadow comparison.
void post_dispatch_pump(CPUState* ctx) {
    OverlayIrqPolicy& irq = *overlay_irq_policy();
    if (!irq.post_dispatch_pump || g_shadow_run.in_shadow) return;
    if (irq.budget_cycles) {
        const uint64_t now = psx_get_cycle_count();
        // -1 means no check has been made yet. With a budget of 1000 and the last check at cycle
        // 5000, a call at 5600 is suppressed and one at 6000 goes through. ci_decide uses the same
        // time stamp, so both share one budget.
        if (irq.last_check_cycle != -1 && now - uint64_t(irq.last_check_cycle) < irq.budget_cycles) {
            ++irq.suppressed;
            return;
        }
        irq.last_check_cycle = int64_t(now);
    }
    if (ctx->pc) psx_check_interrupts_at(ctx, ctx->pc);
    else psx_check_interrupts(ctx);
}

// Runs a candidate whose entry is exactly the dispatched address: shadow
// comparison while it is due, else native when allowed, else the interpreter.
int run_exact(int c, CPUState* ctx, uint32_t address, uint32_t phys) {
    NativeCandidate& k = *overlay_loader_candidate(c);
    // Code marked as touching devices is left to the interpreter, before any comparison or native
    // run is considered.
    if (k.device_touch) return interp_exit(address);
    if (phys >= 0x10000u && !g_shadow_run.in_shadow && shadow_candidate_due(c)) {
        // No comparison is started inside an exception; the interpreter takes this dispatch and
        // the candidate stays due.
        if (psx_get_in_exception()) {
            ++s_dp.st.diffgate_interp;
            return interp_exit(address);
        }
        return handled_exit(address, shadow_compare_run(c, ctx, address));
    }
    if (!overlay_loader_get_native_exec() || overlay_native_blocked(k.entry)) {
        ++s_dp.st.would_run_native;
        return interp_exit(address);
    }
    return handled_exit(address, native_run(c, ctx, phys));
}

// Runs a candidate whose ranges cover the dispatched address without it
// being an entry.
int run_range(int c, CPUState* ctx, uint32_t address, uint32_t phys) {
    NativeCandidate& k = *overlay_loader_candidate(c);
    if (k.device_touch) {
        probe_outcome(phys, 3);
        return interp_exit(address);
    }
    // When the comparison itself is running this candidate, the gates below are skipped. It would
    // otherwise be turned away for still being due.
    if (!(g_shadow_run.in_shadow && g_shadow_run.shadow_cand == c)) {
        // A due candidate is not compared from the middle; the interpreter runs it until a
        // comparison through its entry has settled the matter.
        if (phys >= 0x10000u && shadow_candidate_due(c)) {
            probe_outcome(phys, 5);
            ++s_dp.st.diffgate_interp;
            return interp_exit(address);
        }
        // Both the candidate's entry and the address being entered can be blocked.
        if (!overlay_loader_get_native_exec() || overlay_native_blocked(k.entry) || overlay_native_blocked(address)) {
            probe_outcome(phys, 4);
            ++s_dp.st.would_run_native;
            return interp_exit(address);
        }
        probe_outcome(phys, 2);
    }
    // The shard function receives just the context, so pc is what tells it where inside its ranges
    // to begin.
    ctx->pc = address;
    return handled_exit(address, native_run(c, ctx, address));
}

}  // namespace

// Adds up the write generations of the RAM pages under the ranges. A page shared by two ranges
// counts twice, which is harmless because sums are compared only with sums made the same way.
// Ranges outside RAM add nothing.
uint32_t candidate_gen_sum(const NativeCandidate* k) {
    uint32_t sum = 0;
    for (int r = 0; r < k->range_count; ++r)
        if (overlay_range_in_ram(k->range_start[r], k->range_length[r]))
            sum += overlay_watch_pagegen_sum(k->range_start[r], k->range_length[r]);
    return sum;
}

// Finds the best valid candidate covering an address, or -1. The highest tier wins, and within a
// tier the highest index.
extern "C" int overlay_find_by_range(uint32_t segment, uint32_t physical) {
    if (!overlay_loader_active() || physical > kRamWindowLast) return -1;
    const uint32_t key = segment | physical;
    const uint32_t gen = overlay_loader_range_candidate_generation();
    // One direct-mapped slot per hash, so the full key is stored and compared.
    RangePcCacheEntry& slot = overlay_range_pc_cache()[uint32_t(uint64_t(key) * 14769u % kRangePcCacheEntries)];
    // A hit must still pass range_candidate_matches, because memory can change without a new
    // generation of the candidate list. A stored -1 is never reused; the search is run again.
    if (slot.generation == gen && slot.candidate != -1 && slot.key == key &&
        range_candidate_matches(slot.candidate, segment, physical))
        return slot.candidate;
    int best = -1;
    int best_tier = -1;
    // Every covering candidate is validated, so each one's state is current.
    auto consider = [&](int c) {
        if (!range_candidate_matches(c, segment, physical)) return;
        const int tier = overlay_loader_candidate(c)->tier;
        if (tier > best_tier || (tier == best_tier && c > best)) {
            best = c;
            best_tier = tier;
        }
    };
    // When the page index has overflowed it may lack links, so every candidate is tried instead.
    if (overlay_loader_range_index_overflow()) {
        for (int c = 0; c < overlay_loader_candidate_count(); ++c) consider(c);
    } else {
        // Pages are 4 KB: address 0x12345 follows the list of page 0x12.
        for (int l = overlay_loader_range_page_link_head(physical >> 12); l >= 0;) {
            int c = -1;
            l = overlay_loader_range_link_next(l, &c);
            consider(c);
        }
    }
    slot = {key, gen, best};
    return best;
}

// The cheap tests come first, since validate may have to hash all the ranges.
extern "C" int range_candidate_matches(int candidate, uint32_t segment, uint32_t physical) {
    NativeCandidate* k = overlay_loader_candidate(candidate);
    if (!k || k->state == CAND_BLACKLISTED || k->segment != segment || k->range_count <= 0 || !in_ranges(*k, physical))
        return 0;
    // The entry must be the lowest address: a candidate with a range starting below it is not
    // entered by range.
    for (int r = 0; r < k->range_count; ++r)
        if (k->range_start[r] < k->entry) return 0;
    return validate(*k, false) ? 1 : 0;
}

// Returns 1 when native code handled the address and 0 when the interpreter must run it. It tries
// exact entries first, then ranges in CPS mode, and may load the region's shards and search again.
extern "C" int overlay_loader_dispatch(CPUState* ctx, uint32_t address) {
    if (!g_overlay_loader_live) return 0;
    const uint32_t segment = address & kSegMask, phys = address & kPhysMask;
    if (!segment_dispatchable(segment)) return interp_exit(address);
    const bool clean = clean_game_text(phys);
    // An address that already came up empty is refused early, which saves the lookups and the load
    // attempt.
    if (!clean && overlay_lazy_miss_hit(address)) return interp_exit(address);
    bool load_allowed = true;
    // Runs at most twice: a successful load clears load_allowed before starting over.
    for (;;) {
        const int head = exact_head(segment, phys);
        int range_c = -2;  // -2: not looked up
        bool tried = false;
        if (head >= 0) {
            for (int c = head; c >= 0; c = overlay_loader_candidate(c)->next) {
                NativeCandidate& k = *overlay_loader_candidate(c);
                if (k.segment != segment || k.state == CAND_BLACKLISTED) continue;
                // The first valid candidate decides the dispatch; if it is refused inside
                // run_exact, later ones in the chain are not tried.
                if (validate(k, true)) return run_exact(c, ctx, address, phys);
            }
        } else {
            if (!clean) {
                const bool lazy = lazy_row_at(address);
                if (g_psx_cps_mode) range_c = overlay_find_by_range(segment, phys);
                // A range candidate normally makes loading unnecessary. If it touches devices,
                // though, it could not run natively, so a manifest row for this exact address is
                // worth loading.
                const bool usable = range_c >= 0 && !(lazy && overlay_loader_candidate(range_c)->device_touch);
                if (load_allowed && !usable) {
                    tried = true;
                    if (try_load_region(segment, phys)) {
                        load_allowed = false;
                        continue;
                    }
                }
            }
            if (g_psx_cps_mode) {
                // Reached with -2 for clean game text, where the lookup above was skipped.
                if (range_c == -2) range_c = overlay_find_by_range(segment, phys);
                const bool probe = probing(phys);
                if (probe) probe_begin(phys, range_c);
                if (range_c >= 0) {
                    // The load attempt above may have run since the lookup, so the candidate is
                    // checked again just before use.
                    const bool pass = range_recheck(*overlay_loader_candidate(range_c));
                    if (probe) {
                        s_dp.probe.matched = pass ? 1 : 0;
                        if (!pass) s_dp.probe.outcome = 1;
                    }
                    if (pass) return run_range(range_c, ctx, address, phys);
                }
            }
        }
        // An attempt that loaded nothing would find nothing again in this dispatch.
        if (load_allowed && !tried && !clean && overlay_loader_active() && try_load_region(segment, phys)) {
            load_allowed = false;
            continue;
        }
        // Remembered so that the next dispatch of this address leaves early. Clean text is not
        // noted, as it does not consult the miss cache.
        if (!clean) overlay_lazy_miss_note(address);
        return interp_exit(address);
    }
}

// Calls the shard function with its module's flush hook installed. It does no counting and no
// nesting.
void native_call_bare(const NativeCandidate* k, CPUState* ctx) {
    const PsxOverlayFlushFn saved_hook = g_overlay_flush_pending_cycles;
    const int saved_phase = g_exec_phase;
    // The caller's pending cycles must be flushed through its own hook before that hook is
    // replaced, or the called code would start with a clock that is behind.
    if (saved_hook) saved_hook();
    g_overlay_flush_pending_cycles = overlay_loader_dll_flush(k->dll);
    g_exec_phase = 2;
    k->fn(ctx);
    // The called module's cycles are flushed before the outer hook returns, for the same reason.
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    g_exec_phase = saved_phase;
    g_overlay_flush_pending_cycles = saved_hook;
}

// Wraps native_call_bare with the ring, the counters and the active stack. Returns 0 if the shard
// reported a bad entry, so that the caller falls back to the interpreter. ring_address is physical
// for exact runs and the full address for range runs.
int native_run(int c, CPUState* ctx, uint32_t ring_address) {
    const NativeCandidate* k = overlay_loader_candidate(c);
    const uint64_t seq = native_ring_push(ring_address, k->crc);
    ++s_dp.st.native_calls_total;
    // Kept in a local so that a nested run restores the outer entry when it ends.
    const uint32_t saved_inprogress = s_dp.inprogress;
    s_dp.inprogress = k->entry;
    native_hot_count(k->entry);
    // Calls nested deeper than the stack still run; only those pushed are popped.
    const bool pushed = s_dp.active_depth < kActiveStackCap;
    // The stack lets overlay_loader_active_write_check see which running code a store hits, so the
    // push must come before the call.
    if (pushed) s_dp.active_stack[s_dp.active_depth++] = c;
    ++s_dp.st.disp_native;
    native_call_bare(k, ctx);
    post_dispatch_pump(ctx);
    if (pushed && s_dp.active_depth > 0) --s_dp.active_depth;
    native_ring_returned(seq);
    s_dp.inprogress = saved_inprogress;
    if (s_dp.bad_entry) {
        // Cleared here so that an enclosing native_run does not take the failure for its own. The
        // dispatch moves from the native count to the interpreted one.
        s_dp.bad_entry = 0;
        --s_dp.st.disp_native;
        ++s_dp.st.disp_interp;
        return 0;
    }
    return 1;
}

// Tries to run a called address natively, and returns 0 if the interpreter should take it.
extern "C" int overlay_loader_call_native(CPUState* ctx, uint32_t address) {
    if (!g_overlay_loader_live || !overlay_loader_get_native_exec()) return 0;
    const uint32_t segment = address & kSegMask, phys = address & kPhysMask;
    if (!segment_dispatchable(segment)) return 0;
    // Leaves before dispatch when neither a candidate nor a manifest row starts here, so ordinary
    // calls do not reach the dispatch counters.
    if (exact_head(segment, phys) < 0 && !lazy_row_at(address)) return 0;
    const bool fp = overlay_fp_on() != 0;
    OverlayRegsSnapshot snap;
    if (fp) overlay_regs_snap(&snap, ctx);
    const int32_t saved_depth = g_call_unit_depth;
    if (unit_defer_on()) ++g_call_unit_depth;
    int result = overlay_loader_dispatch(ctx, address);
    // Restores the saved value rather than subtracting one, so the depth is right whatever
    // happened inside.
    g_call_unit_depth = saved_depth;
    if (fp && result) {
        overlay_fp_log(phys, &snap, ctx, 1);
        result = 1;
    }
    return result;
}

// Accepts word-aligned addresses only, as instructions are four bytes long.
extern "C" int overlay_loader_is_candidate(uint32_t address) {
    return g_overlay_loader_live && !(address & 3u) && (address & kPhysMask) <= kRamWindowLast &&
           overlay_exact_entry_test(address & kPhysMask);
}

// Called for a store to find native code that is being overwritten while it runs. Matching
// candidates are blacklisted, which validate never undoes; the current call is not stopped.
// Returns the nesting depth, not the number of hits.
extern "C" int overlay_loader_active_write_check(uint32_t address, uint32_t size) {
    if (s_dp.active_depth == 0) return 0;
    const uint64_t lo = address & kPhysMask, hi = lo + size;
    for (int d = 0; d < s_dp.active_depth; ++d) {
        NativeCandidate& k = *overlay_loader_candidate(s_dp.active_stack[d]);
        bool overlap = false;
        for (int r = 0; r < k.range_count && !overlap; ++r)
            overlap = lo < uint64_t(k.range_start[r]) + k.range_length[r] && k.range_start[r] < hi;
        if (!overlap || k.state == CAND_BLACKLISTED) continue;
        ++s_dp.st.selfmod;
        // Must come before the state changes, because only valid candidates are in the count.
        if (k.state == CAND_VALID) overlay_loader_valid_count_add(-1);
        k.state = CAND_BLACKLISTED;
        s_dp.st.last_write_pc = g_debug_last_store_pc;
        s_dp.st.last_write_addr = address;
        s_dp.st.last_write_size = size;
        overlay_loader_msg("blacklist self-mod entry 0x%08X (write 0x%08X)", k.entry, address);
    }
    return s_dp.active_depth;
}

extern "C" void overlay_loader_resync_validation_after_restore(void) {
    // Shifts each stored sum by half the 32-bit range. One that equalled the live sum no longer
    // does, so the next validate hashes the restored memory instead of trusting the old verdict.
    for (int c = 0; c < overlay_loader_candidate_count(); ++c) overlay_loader_candidate(c)->gen_sum += 0x80000000u;
}

extern "C" void overlay_loader_native_nesting(int32_t* depth, uint32_t* in_progress) {
    if (depth) *depth = s_dp.active_depth;
    if (in_progress) *in_progress = s_dp.inprogress;
}

extern "C" int overlay_loader_set_native_nesting(int32_t depth, uint32_t in_progress) {
    s_dp.inprogress = in_progress;
    if (depth < 0 || depth > kActiveStackCap) return 0;
    // Sets the depth alone; the stack entries keep what they held.
    s_dp.active_depth = depth;
    return 1;
}

extern "C" uint32_t overlay_loader_native_inprogress(void) { return s_dp.inprogress; }
extern "C" uint32_t overlay_loader_get_inprogress(void) { return s_dp.inprogress; }
extern "C" int overlay_loader_call_unit_depth(void) { return g_call_unit_depth; }
extern "C" int overlay_loader_active_depth(void) { return s_dp.active_depth; }
extern "C" int overlay_loader_active_at(int depth) {
    return depth >= 0 && depth < s_dp.active_depth ? s_dp.active_stack[depth] : -1;
}

// Called by shard code that was entered at a pc it cannot start from. It just leaves a note, which
// native_run acts on once the function has returned.
extern "C" void psx_native_bad_entry(CPUState*, uint32_t owner, uint32_t pc) {
    s_dp.bad_entry = 1;
    s_dp.bad_owner = owner;
    s_dp.bad_pc = pc;
    ++s_dp.bad_count;
}

extern "C" void overlay_loader_bad_entry_stats(uint32_t* owner, uint32_t* pc, uint64_t* count) {
    if (owner) *owner = s_dp.bad_owner;
    if (pc) *pc = s_dp.bad_pc;
    if (count) *count = s_dp.bad_count;
}

extern "C" uint32_t psx_overlay_resident_crc_at(uint32_t, int* value) {
    if (value) *value = 0;
    return overlay_loader_last_crc();
}

// Starts watching an address in any segment and clears the earlier results; 0 turns the probe off.
extern "C" void overlay_loader_cps_probe_set(uint32_t pc) {
    s_dp.probe.pc = pc & kPhysMask;
    reset_probe_results();
}

extern "C" void overlay_loader_cps_probe_get(uint32_t* pc, uint64_t* count, uint32_t* found, int32_t* candidate,
                                             int32_t* ranges, int32_t* matched, int32_t* outcome,
                                             int32_t* candidates_in_range) {
    const CpsProbe& p = s_dp.probe;
    if (pc) *pc = p.pc;
    if (count) *count = p.count;
    if (found) *found = p.found;
    if (candidate) *candidate = p.ci;
    if (ranges) *ranges = p.nrange;
    if (matched) *matched = p.matched;
    if (outcome) *outcome = p.outcome;
    if (candidates_in_range) *candidates_in_range = p.ncand_inrange;
}

// ---- Interrupt policy of shard code ---------------------------------------------

namespace {

// Counts the skip in both the policy and the statistics, and returns 0 so that ci_decide can
// return it directly.
int ci_skip_suppressed() {
    ++overlay_irq_policy()->suppressed;
    ++s_dp.st.ci_skip_supp;
    return 0;
}

// 1 when the interrupt check at a shard's safe point runs.
int ci_decide(const CPUState* ctx) {
    // Comes before the policy tests, so a check deferred by call depth neither advances the rate
    // limit nor uses up the cycle budget.
    if (g_call_unit_depth > 0 && unit_irq_defer_on()) {
        ++s_dp.st.ci_skip_unit;
        return 0;
    }
    OverlayIrqPolicy& irq = *overlay_irq_policy();
    if (g_shadow_run.in_shadow) return ci_skip_suppressed();
    // A ratelimit of 0 suppresses every check; a ratelimit of 4 lets each fourth one go on to the
    // tests below.
    if (irq.suppress && (irq.ratelimit == 0 || ++irq.callcount % irq.ratelimit != 0)) return ci_skip_suppressed();
    // Bit 2 is the CD-ROM interrupt. Equality means it is the sole enabled source pending; with
    // any other beside it, the check goes on.
    if (irq.suppress_cdrom_only && (i_stat & i_mask) == 4u) return ci_skip_suppressed();
    if (irq.budget_cycles) {
        const uint64_t now = psx_get_cycle_count();
        if (irq.last_check_cycle != -1 && now - uint64_t(irq.last_check_cycle) < irq.budget_cycles)
            return ci_skip_suppressed();
        // Stamped before the pending bits are looked at, so a check that finds nothing still
        // starts a new budget period.
        irq.last_check_cycle = int64_t(now);
    }
    if (!(i_stat & i_mask)) {
        ++s_dp.st.ci_skip_none;
        return 0;
    }
    const uint32_t sr = ctx->cop0[PSX_COP0_SR];
    // Bit 0 of the status register enables interrupts globally, and 0x400 unmasks the line that
    // carries the hardware interrupts. Both must be set.
    if (!(sr & 1u) || !(sr & 0x400u)) {
        ++s_dp.st.ci_skip_sr;
        return 0;
    }
    if (!psx_interrupt_delivery_needed(const_cast<CPUState*>(ctx))) {
        ++s_dp.st.ci_skip_deliv;
        return 0;
    }
    ++s_dp.st.ci_enter;
    return 1;
}

// Looks at the innermost running candidate alone, and requires the same segment as well as a
// covered address.
bool in_top_candidate(uint32_t pc) {
    if (s_dp.active_depth == 0) return false;
    const NativeCandidate* k = overlay_loader_candidate(s_dp.active_stack[s_dp.active_depth - 1]);
    return k && k->segment == (pc & kSegMask) && in_ranges(*k, pc & kPhysMask);
}

void ci_check(CPUState* ctx, bool at, uint32_t pc) {
    // With deferral on, a pending CD-ROM bit is hidden during the check and put back afterwards,
    // so other sources can be delivered while it stays pending.
    const bool defer = overlay_irq_policy()->defer_cdrom && (i_stat & 4u);
    if (defer) i_stat &= ~4u;
    if (at) psx_check_interrupts_at(ctx, pc);
    else psx_check_interrupts(ctx);
    if (defer) i_stat |= 4u;
}

}  // namespace

extern "C" void overlay_ci_wrapper(CPUState* ctx) {
    if (ci_decide(ctx)) ci_check(ctx, false, 0);
}

extern "C" void overlay_ci_at_wrapper(CPUState* ctx, uint32_t pc) {
    if (!ci_decide(ctx)) return;
    // Idle notes are held back when pc is the return address in r31 or lies in the running
    // candidate. The counter is raised and lowered around the check, so nested uses balance.
    const bool quiet = pc == ctx->gpr[31] || in_top_candidate(pc);
    if (quiet) ++g_idle_note_suppress;
    ci_check(ctx, true, pc);
    if (quiet) --g_idle_note_suppress;
}

extern "C" void overlay_loader_get_ci_skip_diag(uint64_t* unit, uint64_t* suppressed, uint64_t* none, uint64_t* sr,
                                                uint64_t* delivery, uint64_t* entered) {
    if (unit) *unit = s_dp.st.ci_skip_unit;
    if (suppressed) *suppressed = s_dp.st.ci_skip_supp;
    if (none) *none = s_dp.st.ci_skip_none;
    if (sr) *sr = s_dp.st.ci_skip_sr;
    if (delivery) *delivery = s_dp.st.ci_skip_deliv;
    if (entered) *entered = s_dp.st.ci_enter;
}

extern "C" const NativeDispatchStats* overlay_dispatch_stats(void) { return &s_dp.st; }

extern "C" void overlay_set_cps_mode_for_test(int on) { g_psx_cps_mode = on ? 1 : 0; }

// Clears the dispatch state and the globals tied to a run. g_overlay_loader_live is not touched
// here.
void native_dispatch_reset() {
    reset_state();
    g_call_unit_depth = 0;
    g_overlay_flush_pending_cycles = nullptr;
    g_psx_cps_mode = 0;
}
