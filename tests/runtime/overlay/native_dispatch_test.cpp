// Native dispatch from the interpreter: a guest program copies overlays into
// RAM and calls them while fixture shards stand for one of them.
#include "tests/runtime/overlay/dispatch_fixture.h"

#include "mods/session/mod_runtime.h"

namespace dispatch_test {
namespace {

// Checks when a shard runs in place of overlay code in guest RAM and when the call goes back to
// the interpreter. The first tests work through the guest program; the DirectDispatch ones call
// the loader themselves, where 1 means the shard ran and 0 leaves the call to the interpreter, and
// then look at how the counters moved. The last ones drive the interrupt checks that shard code
// makes, first those the policy stops and then those it lets through. Candidates, policy and
// counters are global, so tables rebuild everything with fresh for each row and change state only
// afterwards.
TEST_F(DispatchTest, OverlayRunsNativelyUntilOverwrittenAndAgainOnceRestored) {
    start_with("good");
    EXPECT_EQ(call(IMAGE_A, 5), shard_value(5)) << "the shard ran in place of image_a (which gives 6)";
    const uint64_t native = st().disp_native;
    EXPECT_GE(native, 1u);
    EXPECT_EQ(call(IMAGE_A, 7), shard_value(7));
    EXPECT_GT(st().gen_fastpath, 0u) << "unchanged pages: no CRC";

    EXPECT_EQ(call(IMAGE_B, 5), 4u) << "another overlay in its place is interpreted";
    EXPECT_EQ(cand().state, CAND_STALE);
    EXPECT_GE(st().invalidations, 1u);
    // The candidate itself is kept with its CRC; it merely stops counting as registered, which
    // lets it return later without another load.
    EXPECT_EQ(overlay_loader_registered_count(), 0);
    // This copies nothing, so the code left by the previous call runs: it subtracts one, giving 8
    // for 9.
    EXPECT_EQ(call(IMAGE_KEEP, 9), 8u) << "still interpreted";

    const uint64_t revalidations = st().revalidations;
    EXPECT_EQ(call(IMAGE_A, 5), shard_value(5)) << "native again once restored";
    // The restored bytes hash to the candidate's CRC again, so one revalidation brings it back.
    EXPECT_EQ(st().revalidations, revalidations + 1);
    EXPECT_EQ(cand().state, CAND_VALID);
    EXPECT_EQ(overlay_loader_registered_count(), 1);
    EXPECT_EQ(overlay_loader_get_inprogress(), 0u);
    EXPECT_EQ(overlay_loader_active_depth(), 0);
}

// The callee passed as the third argument writes to 0x00100008, inside the function that is
// calling it. The shard's compiled code is unaffected by the store, so that run finishes, and the
// candidate is barred afterwards.
TEST_F(DispatchTest, StoreIntoTheRunningFunctionBlacklistsItAfterThatRun) {
    start_with("good");
    EXPECT_EQ(call(IMAGE_A, 2, table[kPoke]), shard_value(2)) << "the run that stored completes natively";
    EXPECT_EQ(cand().state, CAND_BLACKLISTED);
    EXPECT_EQ(st().selfmod, 1u);
    EXPECT_EQ(st().last_write_addr, 0x00100008u);
    EXPECT_EQ(st().last_write_size, 4u);
    EXPECT_EQ(msg(), "blacklist self-mod entry 0x00100000 (write 0x00100008)");
    EXPECT_EQ(call(IMAGE_KEEP, 2), 3u) << "the same bytes, but never native again";
    // Copying the overlay in afresh does not lift the bar, unlike the stale state, which ends when
    // the bytes match again.
    EXPECT_EQ(call(IMAGE_A, 2), 3u);
}

// A MIPS branch executes the following word as part of itself. With a range of 4 bytes the CRC
// covers the branch but not that word, so a change to it would go unnoticed; the candidate is
// therefore refused on the first call and on later ones.
TEST_F(DispatchTest, BranchWithItsDelaySlotOutsideTheRangesNeverRunsNatively) {
    start_with("good", IMAGE_A, 4);  // "jr ra" alone; its delay slot is not covered
    EXPECT_EQ(call(IMAGE_A, 5), 6u);
    EXPECT_EQ(call(IMAGE_A, 5), 6u);
    EXPECT_EQ(st().disp_native, 0u);
    EXPECT_EQ(overlay_loader_registered_count(), 0);
}

}  // namespace
}  // namespace dispatch_test

namespace dispatch_test {
namespace {

// Start-up with the shard, the overlay in RAM, and one dispatch that region-loads it.
class DirectDispatch : public DispatchTest {
protected:
    // Rebuilds loader, cache directory and RAM for one table row. Continuation mode is switched
    // off because an earlier row may have left it on. The overlay is placed but not dispatched, so
    // nothing is loaded until the test calls load. Since forget unsets the loader's switches, a
    // switch set before this call does not survive it.
    void fresh(const char* variant = "good") {
        forget();
        overlay_set_cps_mode_for_test(0);
        std::error_code ec;
        fs::remove_all(root / kGame, ec);
        start_with(variant);
        place(IMAGE_A);
    }
    // The argument is fixed at 5, so a native run leaves shard_value(5) in register 2. A nonzero
    // pc asks the shard to begin at that point instead of its entry.
    int dispatch(uint32_t address, uint32_t pc = 0) {
        cpu.gpr[4] = 5;
        cpu.gpr[5] = 0;
        cpu.gpr[31] = 0x80010000u;
        cpu.pc = pc;
        return overlay_loader_dispatch(&cpu, address);
    }
    // The fatal assertion returns from this helper only; the calling test continues after a failed
    // load.
    void load() { ASSERT_EQ(dispatch(kOverlay), 1) << msg(); }
};

TEST_F(DirectDispatch, RefusalsSendTheCallToTheInterpreter) {
    struct Row {
        const char* name;
        const char* variant;
        uint32_t address;
        // Runs after the shard is loaded, so it can alter the live candidate. Being a plain
        // function pointer, it takes lambdas without captures.
        void (*setup)();
        int result;
        uint64_t would_run, block_hits, seg_native, seg_alias;
    };
    // Native off and blocklisted still count as would_run, since the candidate was otherwise fit
    // to run; device touch and blacklisted do not. The alias rows all reach physical 0x00100000,
    // for example 0xA0100000 & 0x1FFFFFFF, but code built for one segment must not serve another.
    const Row rows[] = {
        {"runs", "good", kOverlay, [] {}, 1, 0, 0, 0, 0},
        {"native off", "good", kOverlay, [] { overlay_loader_set_native_exec(0); }, 0, 1, 0, 0, 0},
        {"blocklisted", "good", kOverlay, [] { overlay_loader_native_block_add(kOverlay); }, 0, 1, 1, 0, 0},
        {"device touch", "good", kOverlay, [] { cand().device_touch = 1; }, 0, 0, 0, 0, 0},
        {"blacklisted", "good", kOverlay, [] { cand().state = CAND_BLACKLISTED; }, 0, 0, 0, 0, 0},
        {"another segment", "good", 0x20100000u, [] {}, 0, 0, 0, 0, 1},
        {"KSEG1 alias of KSEG0 code", "good", 0xA0100000u, [] {}, 0, 0, 0, 0, 1},
        {"KUSEG alias of KSEG0 code", "good", 0x00100000u, [] {}, 0, 0, 0, 0, 1},
        {"shard's own KSEG1 code", "kseg1", 0xA0100000u, [] {}, 1, 0, 0, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fresh(row.variant);
        // The shard fresh installed is for KSEG0, so it is thrown away and a KSEG1 one is built by
        // hand: its own directory, a segment line and an entry address in that segment.
        if (std::strcmp(row.variant, "kseg1") == 0) {
            forget();
            std::error_code ec;
            fs::remove_all(root / kGame, ec);
            ManifestSpec spec;
            spec.entries = {image_entry(IMAGE_A)};
            spec.entries[0].entry = 0xA0100000u;
            spec.segment_line = true;
            spec.segment = kSegKseg1;
            const fs::path p = add_shard(tier_dir("gcc", "seg-kseg1"), "00100000_00000000.dll", "kseg1", spec);
            init();
            place(IMAGE_A);
            ASSERT_EQ(load_one_dll(p.c_str(), nullptr), 1) << msg();
            // Runs once before the counters are copied, as load does for the other rows, so
            // loading does not disturb the differences.
            ASSERT_EQ(dispatch(0xA0100000u), 1) << msg();
        } else {
            load();
        }
        // A copy, because the statistics go on counting during the dispatch.
        const NativeDispatchStats before = st();
        row.setup();
        EXPECT_EQ(dispatch(row.address), row.result);
        EXPECT_EQ(st().would_run_native - before.would_run_native, row.would_run);
        EXPECT_EQ(overlay_loader_native_block_hits(), row.block_hits);
        EXPECT_EQ(st().segment_native - before.segment_native, row.seg_native);
        EXPECT_EQ(st().segment_alias_interp - before.segment_alias_interp, row.seg_alias);
        // A dispatch adds to exactly one of these two counters, whichever way it goes.
        EXPECT_EQ(st().disp_native - before.disp_native, uint64_t(row.result));
        EXPECT_EQ(st().disp_interp - before.disp_interp, uint64_t(1 - row.result));
        if (row.result) {
            EXPECT_EQ(cpu.gpr[2], shard_value(5));
        }
    }
}

TEST_F(DirectDispatch, ABadEntryTurnsTheNativeRunIntoAnInterpretedOne) {
    fresh("badentry");
    load();
    const NativeDispatchStats before = st();
    EXPECT_EQ(dispatch(kOverlay, 0x80100008u), 0) << "entered at a point the shard has no resume point for";
    // The attempt is not left counted as native; it appears under interpreted calls instead.
    EXPECT_EQ(st().disp_native, before.disp_native);
    EXPECT_EQ(st().disp_interp, before.disp_interp + 1);
    uint32_t owner = 0, pc = 0;
    uint64_t count = 0;
    overlay_loader_bad_entry_stats(&owner, &pc, &count);
    EXPECT_EQ(owner, kOverlay);
    EXPECT_EQ(pc, 0x80100008u);
    EXPECT_EQ(count, 1u);
    // The candidate stays usable: without a special pc the same shard runs again.
    EXPECT_EQ(dispatch(kOverlay), 1) << "the report was cleared";
}

TEST_F(DirectDispatch, RangeCandidatesRunInteriorEntriesInContinuationMode) {
    struct Row {
        const char* name;
        void (*setup)();
        int result, outcome;
    };
    // Outcome 2 is a native run, 3 a device touch, 4 native off or a blocklist hit, and 5 a
    // candidate under comparison. The blocklist is checked for both the address asked for and the
    // entry of the function that contains it.
    const Row rows[] = {
        {"runs", [] {}, 1, 2},
        {"device touch", [] { cand().device_touch = 1; }, 0, 3},
        {"native off", [] { overlay_loader_set_native_exec(0); }, 0, 4},
        {"address blocklisted", [] { overlay_loader_native_block_add(kOverlay + 8); }, 0, 4},
        {"entry blocklisted", [] { overlay_loader_native_block_add(kOverlay); }, 0, 4},
        {"under comparison", [] { overlay_loader_set_diff_mode(1); }, 0, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fresh();
        load();
        // Set after the load, because fresh turns the mode off.
        overlay_set_cps_mode_for_test(1);
        overlay_loader_cps_probe_set(kOverlay + 8);
        row.setup();
        // The load already left shard_value(5) here, so without clearing it the result check would
        // pass even if nothing ran.
        cpu.gpr[2] = 0;
        EXPECT_EQ(dispatch(kOverlay + 8), row.result);
        uint32_t pc = 0, found = 0;
        uint64_t count = 0;
        int32_t ci = 0, nrange = 0, matched = 0, outcome = 0, inrange = 0;
        overlay_loader_cps_probe_get(&pc, &count, &found, &ci, &nrange, &matched, &outcome, &inrange);
        EXPECT_EQ(pc, 0x00100008u);
        EXPECT_EQ(count, 1u);
        // The probe reports the containing function's entry, not the interior address that was
        // dispatched.
        EXPECT_EQ(found, 0x00100000u);
        EXPECT_EQ(ci, 0);
        EXPECT_EQ(nrange, 1);
        EXPECT_EQ(matched, 1);
        EXPECT_EQ(outcome, row.outcome);
        EXPECT_EQ(inrange, 1);
        if (row.result) {
            EXPECT_EQ(cpu.gpr[2], shard_value(5));
        }
    }
    // Without the mode an interior address has no candidate.
    fresh();
    load();
    EXPECT_EQ(dispatch(kOverlay + 8), 0);
    EXPECT_EQ(overlay_find_by_range(kSegKseg0, 0x00100008u), 0) << "the lookup itself still finds it";
    // The end is exclusive: 0x40 bytes from 0x00100000 reach 0x0010003F.
    EXPECT_EQ(overlay_find_by_range(kSegKseg0, 0x00100040u), -1) << "past the range";
    EXPECT_EQ(overlay_find_by_range(kSegKseg1, 0x00100008u), -1) << "another segment";
}

TEST_F(DirectDispatch, CleanGameTextNeverLoadsRegionsNorWritesTheMissCache) {
    fresh();
    const uint32_t text = 0x80020000u;  // below the overlay floor, page not dirty
    // The test depends on this page being clean.
    ASSERT_EQ(dirty_ram_is_dirty(text & 0x1FFFFFFFu), 0);
    EXPECT_EQ(dispatch(text), 0);
    // Neither a region check nor a remembered miss may result from ordinary game code, whereas the
    // address above the floor below produces both.
    EXPECT_EQ(overlay_lazy_checked_count(), 0);
    EXPECT_EQ(overlay_lazy_miss_hit(text), 0);
    const uint32_t window = 0x80180000u;  // above the floor, nothing there
    EXPECT_EQ(dispatch(window), 0);
    EXPECT_EQ(overlay_lazy_checked_count(), 1);
    EXPECT_EQ(overlay_lazy_miss_hit(window), 1) << "the miss is remembered";
    const uint64_t interp = st().disp_interp;
    EXPECT_EQ(dispatch(window), 0);
    EXPECT_EQ(st().disp_interp, interp + 1);
}

TEST_F(DirectDispatch, RestoreForcesTheNextValidationToHash) {
    fresh();
    load();
    const uint64_t rehashes = st().rehashes, fast = st().gen_fastpath;
    EXPECT_EQ(dispatch(kOverlay), 1);
    // Unchanged page generations are enough to accept the candidate, so no hash is made.
    EXPECT_EQ(st().gen_fastpath, fast + 1);
    EXPECT_EQ(st().rehashes, rehashes);
    // RAM is untouched here, yet the next dispatch must hash it: rehashes rises by one, the CRC
    // still matches and the shard runs.
    overlay_loader_resync_validation_after_restore();
    EXPECT_EQ(dispatch(kOverlay), 1);
    EXPECT_EQ(st().rehashes, rehashes + 1);
    EXPECT_EQ(overlay_loader_last_crc(), cand().crc);
    // Preset to 7 so that the 0 below shows the output was written.
    int value = 7;
    EXPECT_EQ(psx_overlay_resident_crc_at(kOverlay, &value), cand().crc);
    EXPECT_EQ(value, 0);
}

TEST_F(DirectDispatch, NestingStateIsSavedAndRestored) {
    fresh();
    int32_t depth = -1;
    uint32_t word = 1;
    overlay_loader_native_nesting(&depth, &word);
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(overlay_loader_set_native_nesting(3, 0x00100000u), 1);
    EXPECT_EQ(overlay_loader_active_depth(), 3);
    // The two values are handled separately: the depth stays 3 and the call returns 0, but the
    // in-progress word is taken.
    EXPECT_EQ(overlay_loader_set_native_nesting(65, 0x00100040u), 0) << "a depth above 64 is ignored";
    EXPECT_EQ(overlay_loader_active_depth(), 3);
    EXPECT_EQ(overlay_loader_native_inprogress(), 0x00100040u) << "in-progress is always set";
    EXPECT_EQ(overlay_loader_set_native_nesting(0, 0), 1);
}

TEST_F(DirectDispatch, IsCandidateNeedsTheLoaderAndAnExactEntry) {
    // Asked before fresh, while no loader has been started.
    EXPECT_EQ(overlay_loader_is_candidate(0x00100000u), 0) << "loader inactive";
    EXPECT_EQ(overlay_loader_dispatch(&cpu, kOverlay), 0);
    EXPECT_EQ(st().disp_interp, 0u) << "an inactive loader counts nothing";
    fresh();
    load();
    EXPECT_EQ(overlay_loader_is_candidate(0x00100000u), 1);
    EXPECT_EQ(overlay_loader_is_candidate(0x00100002u), 0) << "not word-aligned";
    EXPECT_EQ(overlay_loader_is_candidate(0x00100004u), 0);
    EXPECT_EQ(overlay_loader_is_candidate(0x00900000u), 0) << "beyond 8 MiB";
}

// The call unit as a shard's callee sees it, through the function-override seam.
int s_seen_unit_depth = -1;
// Called while the shard is running, so it records the depth its callee sees. The hook gets
// physical addresses: 0x80001100 arrives as 0x1100. Returning 1 claims the call and 0 passes it
// on.
int unit_probe(CPUState*, uint32_t phys) {
    if (phys != 0x1100u) return 0;
    s_seen_unit_depth = overlay_loader_call_unit_depth();
    return 1;
}

TEST_F(DirectDispatch, TheInterpreterHookCountsACallUnitUnlessSwitchedOff) {
    const struct {
        const char* value;
        int depth;
    } rows[] = {{nullptr, 1}, {"1", 1}, {"", 1}, {"0", 0}, {"no", 0}, {"N", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value ? row.value : "unset");
        forget();
        if (row.value) setenv("PSX_OVERLAY_UNIT_DEFER", row.value, 1);
        env_reset_for_test();
        fresh();
        // Set again because fresh resets the loader and the environment cache in between.
        if (row.value) setenv("PSX_OVERLAY_UNIT_DEFER", row.value, 1);
        env_reset_for_test();
        g_psx_func_override_hook = unit_probe;
        // Stays -1 if the shard never reaches its callee, which differs from both valid depths.
        s_seen_unit_depth = -1;
        EXPECT_EQ(call(IMAGE_A, 5, 0x80001100u), shard_value(5));
        EXPECT_EQ(s_seen_unit_depth, row.depth);
        // The hook is a global pointer and would stay in place for later tests.
        g_psx_func_override_hook = nullptr;
        EXPECT_EQ(overlay_loader_call_unit_depth(), 0);
        unsetenv("PSX_OVERLAY_UNIT_DEFER");
    }
}

TEST_F(DirectDispatch, PostDispatchPumpHonoursTheBudget) {
    // Start-up is done by hand here: fresh would call forget, which unsets both switches before
    // the loader reads them.
    setenv("PSX_OVERLAY_IRQ_POST_PUMP", "1", 1);
    setenv("PSX_OVERLAY_IRQ_BUDGET", "1000000", 1);
    env_reset_for_test();
    start_with("good");
    place(IMAGE_A);
    EXPECT_EQ(overlay_irq_policy()->post_dispatch_pump, 1);
    // This first dispatch also pumps, and its check starts the budget of 1000000 cycles.
    load();
    EXPECT_EQ(dispatch(kOverlay), 1);
    EXPECT_EQ(dispatch(kOverlay), 1);
    uint64_t suppressed = 0;
    overlay_loader_get_irq_suppress(nullptr, nullptr, &suppressed);
    EXPECT_EQ(suppressed, 2u) << "the first pump checked; the next two fall inside the budget";
    EXPECT_NE(overlay_irq_policy()->last_check_cycle, -1);
}

// The interrupt checks at a shard's safe points, with nothing pending unless a row sets it.
TEST_F(DirectDispatch, InterruptPolicyOfShardCode) {
    // Each check lands in one of the four counters, so the last four columns add up to calls in
    // every row.
    struct Row {
        const char* name;
        const char* env;
        const char* value;
        int calls;
        uint32_t pending;  // I_STAT and I_MASK
        uint32_t sr;
        int unit_depth;
        uint64_t unit, supp, none, sr_skips;
    };
    // With a limit of 4, eight checks let two through and suppress six; a limit of 0 acts as 1 and
    // suppresses none. An sr of 0x401 has both IEc and IM2 set, and the last two rows clear one
    // each. Pending 4 is the CD-ROM bit.
    const Row rows[] = {
        {"rate limit 4", "PSX_OVERLAY_IRQ_RATELIMIT", "4", 8, 0, 0x401, 0, 0, 6, 2, 0},
        {"rate limit 0 means 1", "PSX_OVERLAY_IRQ_RATELIMIT", "0", 3, 0, 0x401, 0, 0, 0, 3, 0},
        {"suppressed", "PSX_OVERLAY_IRQ_SUPPRESS", "1", 5, 0, 0x401, 0, 0, 5, 0, 0},
        {"suppress switch 0", "PSX_OVERLAY_IRQ_SUPPRESS", "0", 2, 0, 0x401, 0, 0, 0, 2, 0},
        {"budget", "PSX_OVERLAY_IRQ_BUDGET", "100000", 3, 0, 0x401, 0, 0, 2, 1, 0},
        {"CD-ROM alone", "PSX_OVERLAY_IRQ_NO_CDROM", "1", 2, 4, 0x401, 0, 0, 2, 0, 0},
        {"unit deferral", "PSX_OVERLAY_UNIT_IRQ_DEFER", "y", 2, 1, 0x401, 1, 2, 0, 0, 0},
        {"unit deferral off", "PSX_OVERLAY_UNIT_IRQ_DEFER", "0", 1, 0, 0x401, 1, 0, 0, 1, 0},
        {"IEc clear", nullptr, nullptr, 1, 1, 0x400, 0, 0, 0, 0, 1},
        {"IM2 clear", nullptr, nullptr, 1, 1, 0x001, 0, 0, 0, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        forget();
        if (row.env) setenv(row.env, row.value, 1);
        env_reset_for_test();
        fresh();
        if (row.env) setenv(row.env, row.value, 1);
        env_reset_for_test();
        // Start-up in fresh ran without the switch, so the policy and counters are reset and the
        // switches read again with it set.
        overlay_native_policy_reset();
        native_dispatch_reset();
        overlay_native_policy_read_switches();
        i_stat = i_mask = row.pending;
        cpu.cop0[PSX_COP0_SR] = row.sr;
        // Set directly, since no interpreter call is there to open a unit.
        g_call_unit_depth = row.unit_depth;
        for (int i = 0; i < row.calls; ++i) overlay_ci_wrapper(&cpu);
        g_call_unit_depth = 0;
        i_stat = i_mask = 0;
        uint64_t unit, supp, none, sr, deliv, entered;
        overlay_loader_get_ci_skip_diag(&unit, &supp, &none, &sr, &deliv, &entered);
        EXPECT_EQ(unit, row.unit);
        EXPECT_EQ(supp, row.supp);
        EXPECT_EQ(none, row.none);
        EXPECT_EQ(sr, row.sr_skips);
        // No row gets as far as an actual delivery attempt.
        EXPECT_EQ(entered, 0u);
        uint64_t suppressed = 0;
        overlay_loader_get_irq_suppress(nullptr, nullptr, &suppressed);
        EXPECT_EQ(suppressed, row.supp);
    }
}

}  // namespace
}  // namespace dispatch_test

#include "runtime/core/timing/cycles_scale.h"
#include "tests/runtime/core/timing/irq_fixture.h"

namespace dispatch_test {
namespace {

// A delivery the policy lets through, seen by a probe in place of the guest handler.
int s_handler_calls = 0;
// -1 means the handler did not run.
int s_idle_suppress_seen = -1;
// Clears the pending interrupt and returns from the exception as a guest handler would. The flag
// is sampled here because it is back to 0 once the check returns.
void handler_probe(CPUState* c, uint32_t) {
    ++s_handler_calls;
    s_idle_suppress_seen = g_idle_note_suppress;
    i_stat = 0;  // acknowledged
    irq_test::guest_rfe(c);
}

TEST_F(DirectDispatch, ChecksThePolicyLetsThroughDeliver) {
    struct Row {
        const char* name;
        bool defer_cdrom;
        bool at;
        bool pc_is_ra;
        int deliveries;
        int suppress_seen;
    };
    // The idle flag is raised only when the check's address equals register 31.
    const Row rows[] = {
        {"check", false, false, false, 1, 0},
        {"check at the return address", false, true, true, 1, 1},
        {"check at another address", false, true, false, 1, 0},
        {"CD-ROM deferred", true, false, false, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fresh();
        interrupts_init();
        irq_test::put_word(0x80000080, 0x3C1A8000);
        irq_test::put_word(0x80000084, 0x275A1234);
        psx_irq_set_handler_dispatch(handler_probe);
        // Written into the live policy after start-up, so no switch is needed.
        overlay_irq_policy()->defer_cdrom = row.defer_cdrom ? 1 : 0;
        s_handler_calls = 0;
        s_idle_suppress_seen = -1;
        cpu.cop0[PSX_COP0_SR] = 0x401;
        cpu.gpr[31] = 0x80010040u;
        i_mask = 4;
        i_stat = 4;
        if (row.at) {
            overlay_ci_at_wrapper(&cpu, row.pc_is_ra ? cpu.gpr[31] : 0x80010080u);
        } else {
            overlay_ci_wrapper(&cpu);
        }
        EXPECT_EQ(s_handler_calls, row.deliveries);
        EXPECT_EQ(s_idle_suppress_seen, row.suppress_seen);
        EXPECT_EQ(g_idle_note_suppress, 0);
        if (row.defer_cdrom) {
            // The CD-ROM bit is hidden during the check and then put back, so the interrupt is
            // postponed and not lost.
            EXPECT_EQ(i_stat, 4u) << "set again after the check";
        }
        uint64_t entered = 0;
        overlay_loader_get_ci_skip_diag(nullptr, nullptr, nullptr, nullptr, nullptr, &entered);
        // This counts checks that got past the policy, not deliveries, so the deferred row has 1
        // as well.
        EXPECT_EQ(entered, 1u);
        // The probe and the pending bits are global and must not reach the next row or test.
        psx_irq_set_handler_dispatch(nullptr);
        i_stat = i_mask = 0;
    }
}

}  // namespace
}  // namespace dispatch_test
