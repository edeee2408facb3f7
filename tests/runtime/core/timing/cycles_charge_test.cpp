/*
 * Drives the guest cycle counter with fake devices. Charges gather in a batch, or in a running
 * function's local accumulator, until a limit or a flush adds them to `psx_cycle_count`; reaching
 * the deadline then advances the devices from their last synced cycle to the count and sets a new
 * deadline. Later tests freeze time in windows, replay from another cycle, and save, restore or
 * reset the count. All of this lives in globals, so a test sets the deadline and mode flags before
 * it charges, and the order of those lines matters.
 */
#include <gtest/gtest.h>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/host/env.h"
#include "runtime/state/savestate.h"
#include "runtime/core/timing/video_timing.h"
#include "tests/runtime/core/timing/cycles_fakes.h"

using namespace cyc_test;

namespace {

class Charges : public CycleCore {};

TEST_F(Charges, SmallChargesWaitInTheBatchUntilTheDeadlineLimit) {
    // The first charge turns this into a batch limit of 10 - 0 = 10. Three charges of 3 stay at 9,
    // and the fourth makes 12, so the whole batch is added, not just the part up to the deadline.
    psx_next_service_cycle = 10;
    psx_cyc_charge(3);
    psx_cyc_charge(3);
    psx_cyc_charge(3);
    EXPECT_EQ(0u, psx_cycle_count);
    EXPECT_EQ(9u, g_psx_cyc_batch);
    EXPECT_EQ(10u, g_psx_cyc_batch_limit);
    // The getter includes the waiting 9 cycles without folding them in.
    EXPECT_EQ(9u, psx_get_cycle_count());
    EXPECT_EQ(0u, fake().sched_calls);
    psx_cyc_charge(3);
    EXPECT_EQ(12u, psx_cycle_count);
    EXPECT_EQ(0u, g_psx_cyc_batch);
    // A limit of 0 marks it as not worked out, so the next charge derives it from the new
    // deadline.
    EXPECT_EQ(0u, g_psx_cyc_batch_limit);
    EXPECT_GT(fake().sched_calls, 0u);
    EXPECT_EQ(12u, fake().advanced[kTimers]);
    EXPECT_EQ(12u, psx_cycles_devices_synced_cycle());
}

TEST_F(Charges, BatchLimitIsAtMost64) {
    psx_next_service_cycle = 1000;
    psx_cyc_charge(1);
    EXPECT_EQ(64u, g_psx_cyc_batch_limit);
    // One charge before the loop and 62 in it make 63, one short of the cap.
    for (int i = 0; i < 62; ++i) psx_cyc_charge(1);
    EXPECT_EQ(63u, g_psx_cyc_batch);
    psx_cyc_charge(1);
    EXPECT_EQ(64u, psx_cycle_count);
    EXPECT_EQ(0u, g_psx_cyc_batch);
}

TEST_F(Charges, WithDeadlineZeroEveryChargeIsAddedAndServices) {
    for (uint32_t i = 1; i <= 3; ++i) {
        // Set again in every round, since servicing the devices moves the deadline ahead.
        psx_next_service_cycle = 0;
        uint32_t before = fake().sched_calls;
        psx_cyc_charge(2);
        EXPECT_EQ(2u * i, psx_cycle_count);
        EXPECT_EQ(0u, g_psx_cyc_batch);
        EXPECT_GT(fake().sched_calls, before);
    }
}

TEST_F(Charges, DeadlineBehindTheCountGivesLimitOne) {
    psx_cycle_count = 500;
    // The distance 400 - 500 would wrap to a huge unsigned number and hold charges back; the limit
    // falls to 1 instead.
    psx_next_service_cycle = 400;
    psx_cyc_charge(1);
    EXPECT_EQ(501u, psx_cycle_count);
}

TEST_F(Charges, InsideGeneratedFunctionsTheBatchHasNoLimitUntilTheOutermostExit) {
    psx_next_service_cycle = 10;
    // Stands for two nested generated functions. The deadline of 10 is ignored while the depth is
    // above zero, so 100 charges of 7 pile up to 700; the inner exit only lowers the depth and the
    // outer one flushes.
    g_psx_cyc_bb_defer = 2;
    for (int i = 0; i < 100; ++i) psx_cyc_charge(7);
    EXPECT_EQ(0u, psx_cycle_count);
    EXPECT_EQ(700u, g_psx_cyc_batch);
    psx_cyc_bb_defer_cleanup();
    EXPECT_EQ(1, g_psx_cyc_bb_defer);
    EXPECT_EQ(700u, g_psx_cyc_batch);
    psx_cyc_bb_defer_cleanup();
    EXPECT_EQ(0, g_psx_cyc_bb_defer);
    EXPECT_EQ(700u, psx_cycle_count);
    EXPECT_EQ(0u, g_psx_cyc_batch);
    psx_cyc_bb_defer_cleanup();  // never below zero
    EXPECT_EQ(0, g_psx_cyc_bb_defer);
}

TEST_F(Charges, BatchOverflowIsFoldedInPiecewise) {
    g_psx_cyc_bb_defer = 1;
    psx_next_service_cycle = 1ull << 40;
    // Adding 0x20 would overflow the 32-bit batch. Both parts go into the 64-bit count instead, so
    // no cycles are lost, even with the depth set.
    g_psx_cyc_batch = 0xFFFFFFF0u;
    psx_cyc_charge(0x20);
    EXPECT_EQ(0xFFFFFFF0ull + 0x20, psx_cycle_count);
    EXPECT_EQ(0u, g_psx_cyc_batch);

    g_psx_cyc_batch = 0xFFFFFFFFu;
    psx_advance_cycles(2);
    // The same for a direct advance: the full batch of 0xFFFFFFFF and the 2 are summed in 64 bits.
    EXPECT_EQ(0xFFFFFFF0ull + 0x20 + 0xFFFFFFFFull + 2, psx_cycle_count);
}

TEST_F(Charges, AdvanceFoldsTheBatchFirst) {
    psx_next_service_cycle = 1000;
    psx_cyc_charge(5);
    ASSERT_EQ(5u, g_psx_cyc_batch);
    psx_advance_cycles(10);
    EXPECT_EQ(15u, psx_cycle_count);
    EXPECT_EQ(0u, g_psx_cyc_batch);
    // The old limit was measured from the count before the advance, so it is dropped together with
    // the batch.
    EXPECT_EQ(0u, g_psx_cyc_batch_limit);
}

// While the post-load probe measures, every advance is counted with its size
// (the batch folded in); otherwise none is.
TEST_F(Charges, AdvancesAreCountedOnlyWhileTheProbeMeasures) {
    // Far enough away that no device service mixes into the numbers.
    psx_next_service_cycle = 1u << 30;
    psx_advance_cycles(50);
    EXPECT_EQ(0u, g_plp_adv_calls);
    g_plp_cycle_diag = 1;
    psx_cyc_charge(5);
    psx_advance_cycles(10);
    psx_advance_cycles(300);
    psx_advance_cycles(20);
    g_plp_cycle_diag = 0;
    psx_advance_cycles(900);
    EXPECT_EQ(3u, g_plp_adv_calls);
    // The waiting 5 joins the advance of 10, so the three advances are 15, 300 and 20. The 50
    // before and the 900 after fall outside the measurement.
    EXPECT_EQ(335u, g_plp_adv_sum);
    EXPECT_EQ(300u, g_plp_adv_max_chunk);
}

TEST_F(Charges, BatchFlushAddsTheBatchAndServicesWhenDue) {
    psx_next_service_cycle = 1000;
    psx_cyc_charge(5);
    psx_cyc_batch_flush();
    EXPECT_EQ(5u, psx_cycle_count);
    EXPECT_EQ(0u, fake().sched_calls);
    // 5 + 1 equals the deadline, and equal already counts as due.
    psx_next_service_cycle = 6;
    psx_cyc_charge(1);
    psx_cyc_batch_flush();
    EXPECT_EQ(6u, psx_cycle_count);
    EXPECT_GT(fake().sched_calls, 0u);
}

TEST_F(Charges, LocalAccumulatorTakesChargesAndFlushesFoldIt) {
    uint32_t acc = 0;
    psx_next_service_cycle = 1ull << 40;
    // While this pointer is set, charges go to the caller's variable and neither the batch nor the
    // count moves, though the getter still adds them in.
    g_psx_cyc_local_acc = &acc;
    psx_cyc_charge(4);
    psx_cyc_charge(6);
    EXPECT_EQ(10u, acc);
    EXPECT_EQ(0u, psx_cycle_count);
    EXPECT_EQ(10u, psx_get_cycle_count());
    psx_cyc_batch_flush();  // inside the function: pointer stays
    EXPECT_EQ(10u, psx_cycle_count);
    EXPECT_EQ(0u, acc);
    EXPECT_EQ(&acc, g_psx_cyc_local_acc);

    psx_cyc_charge(3);
    psx_cyc_bb_defer_flush();  // leaving: pointer cleared
    EXPECT_EQ(13u, psx_cycle_count);
    EXPECT_EQ(nullptr, g_psx_cyc_local_acc);
}

TEST_F(Charges, LocalAccumulatorAboveItsCapRestartsWithTheNewCharge) {
    // With 0x20 more this would be 0x10000010, above the accumulator's cap. The old value moves to
    // the count and the new charge starts the accumulator afresh, with the pointer kept.
    uint32_t acc = 0x0FFFFFF0u;
    psx_next_service_cycle = 1ull << 40;
    g_psx_cyc_local_acc = &acc;
    psx_cyc_charge(0x20);
    EXPECT_EQ(0x0FFFFFF0u, psx_cycle_count);
    EXPECT_EQ(0x20u, acc);
    EXPECT_EQ(&acc, g_psx_cyc_local_acc);
}

TEST_F(Charges, ChargesDuringDeviceServiceGoStraightToTheCount) {
    // A device that charges cycles while it is being serviced must not start another service. The
    // deadline of 0 is overdue here, and still only the count moves.
    psx_in_device_service = 1;
    psx_next_service_cycle = 0;
    psx_cyc_charge(9);
    EXPECT_EQ(9u, psx_cycle_count);
    EXPECT_EQ(0u, g_psx_cyc_batch);
    EXPECT_EQ(0u, fake().sched_calls);
    psx_in_device_service = 0;
}

TEST_F(Charges, CpuChargeAppliesTheScaleWithItsCarry) {
    // The scale is a 16.16 reciprocal. 3 * 0x8000 = 0x18000 gives 1 whole cycle and a carry of
    // 0x8000; the next 3 make 0x20000 with that carry, so 2 cycles and none left over. Without the
    // carry, two charges of 3 would give 2 cycles, not 3.
    g_psx_gcs_recip_q16 = 32768;  // scale 2
    psx_next_service_cycle = 1ull << 40;
    psx_cpu_charge(3);
    EXPECT_EQ(1u, psx_cycle_count);
    EXPECT_EQ(0x8000u, g_psx_gcs_frac);
    psx_cpu_charge(3);
    EXPECT_EQ(3u, psx_cycle_count);
    EXPECT_EQ(0u, g_psx_gcs_frac);
    psx_cpu_charge(1);  // scales to 0: nothing charged
    EXPECT_EQ(3u, psx_cycle_count);
}

TEST_F(Charges, ScaledChargesWithoutBatchingGoStraightToTheCount) {
    g_psx_gcs_recip_q16 = 16384;  // scale 4
    // Deferral would normally hold the charge in the batch; with scaling on and scaled batching
    // off it does not. 8 / 4 = 2 goes straight to the count.
    g_psx_cyc_bb_defer = 1;
    psx_next_service_cycle = 1ull << 40;
    psx_cyc_charge(8);
    EXPECT_EQ(2u, psx_cycle_count);
    EXPECT_EQ(0u, g_psx_cyc_batch);
}

TEST_F(Charges, ScaledChargesWithBatchingUseTheLimitRuleWithoutDeferExemption) {
    g_psx_gcs_recip_q16 = 16384;
    // Each 16 scales to 4, so the batch goes 4, 8, 12. The limit of 10 applies although the defer
    // depth is 1, unlike for unscaled charges.
    g_psx_gcs_batch = 1;
    g_psx_cyc_bb_defer = 1;
    psx_next_service_cycle = 10;
    psx_cyc_charge(16);  // 4
    psx_cyc_charge(16);  // 8
    EXPECT_EQ(8u, g_psx_cyc_batch);
    psx_cyc_charge(16);  // 12 >= limit 10
    EXPECT_EQ(12u, psx_cycle_count);
    EXPECT_EQ(0u, g_psx_cyc_batch);
}

// ---- catch-up ----------------------------------------------------------------

class CatchUp : public CycleCore {};

TEST_F(CatchUp, StepsUpToTheEventThenOverItThenOn) {
    // The timers' event lies 100 cycles ahead in an advance of 1000. Devices are stepped 99 to
    // stop just short of it, 1 to cross it, then the remaining 900, so that the event fires on its
    // own cycle.
    fake().distance[kTimers] = 100;
    fake().logging = true;
    psx_advance_cycles(1000);
    EXPECT_EQ(1000u, psx_cycle_count);
    // In a step the SPU entry comes after the other devices have advanced. An 's' entry stands at
    // the start, after the event and at the end.
    std::vector<Op> want = {
        {'s', kIrq, 0},
        {'a', kSio, 99}, {'a', kCdrom, 99}, {'a', kDma, 99}, {'a', kTimers, 99}, {'a', kIrq, 99}, {'p', kSpu, 0},
        {'a', kSio, 1}, {'a', kCdrom, 1}, {'a', kDma, 1}, {'a', kTimers, 1}, {'a', kIrq, 1}, {'p', kSpu, 0},
        {'s', kIrq, 0},
        {'a', kSio, 900}, {'a', kCdrom, 900}, {'a', kDma, 900}, {'a', kTimers, 900}, {'a', kIrq, 900}, {'p', kSpu, 0},
        {'s', kIrq, 0},
    };
    EXPECT_EQ(want, fake().log);
    EXPECT_EQ(1u, fake().events[kTimers]);
}

struct DistanceCase {
    int dev;
    uint32_t distance;
};

// Names the test instance. The table is indexed by the device constant, so its order has to follow
// those constants.
std::string device_case_name(const ::testing::TestParamInfo<DistanceCase>& info) {
    static const char* const names[] = {"Sio", "Cdrom", "Dma", "Timers", "VBlank", "Spu"};
    return names[info.param.dev];
}

class SmallestDistance : public CatchUp, public ::testing::WithParamInterface<DistanceCase> {};

TEST_P(SmallestDistance, TheNearestEventOfAnyDeviceBoundsTheStep) {
    const DistanceCase c = GetParam();
    // Other devices sit at 500, beyond the advance of 400, so only the chosen one can shorten the
    // first step.
    for (int d = 0; d < kDevCount; ++d) fake().distance[d] = 500;
    fake().distance[c.dev] = c.distance;
    fake().logging = true;
    psx_advance_cycles(400);
    ASSERT_GE(fake().log.size(), 2u);
    // Entry 0 is the 's' entry, so entry 1 is the first step. With SIO at 30 it is 29 cycles, one
    // short of the event. The SIO advance leads the step whichever device set its length.
    EXPECT_EQ((Op{'a', kSio, c.distance - 1}), fake().log[1]);
    EXPECT_EQ(400u, fake().advanced[kTimers]);
}

INSTANTIATE_TEST_SUITE_P(EachDevice, SmallestDistance,
                         ::testing::Values(DistanceCase{kSio, 30}, DistanceCase{kCdrom, 31}, DistanceCase{kDma, 32},
                                           DistanceCase{kTimers, 33}, DistanceCase{kIrq, 34},
                                           DistanceCase{kSpu, 35}),
                         device_case_name);

TEST_F(CatchUp, ADistanceOfZeroOrOneStepsByOne) {
    // A distance of 0 would give steps of no length and never finish; the step is held to at least
    // 1, so 3 cycles take three steps.
    fake().distance[kDma] = 0;
    fake().period[kDma] = 0;  // stays due
    fake().logging = true;
    psx_advance_cycles(3);
    EXPECT_EQ(3u, fake().advanced[kDma]);
    int steps = 0;
    for (const Op& o : fake().log)
        if (o.kind == 'a' && o.dev == kSio) {
            EXPECT_EQ(1u, o.cycles);
            ++steps;
        }
    EXPECT_EQ(3, steps);
}

TEST_F(CatchUp, ANullOperationKeepsTheDevicesOwn) {
    PsxDeviceOps ops = fake_ops();
    // A null entry leaves that one operation as it was, so the fake timers see nothing while the
    // fake SIO gets its 10 cycles.
    ops.timers_advance = nullptr;
    ops.timers_cycles_to_irq = nullptr;
    psx_cycles_set_device_ops(&ops);
    psx_advance_cycles(10);  // reaches the timers' stand-in without crashing
    EXPECT_EQ(0u, fake().advanced[kTimers]);
    EXPECT_EQ(10u, fake().advanced[kSio]);
}

TEST_F(CatchUp, DeadlineIsTheNearestEventCappedAt0x4000) {
    fake().distance[kCdrom] = 100;
    psx_advance_cycles(1);
    // One of the 100 cycles has passed and 99 remain, so the deadline is the event's own cycle,
    // 100.
    EXPECT_EQ(1u + 99, psx_next_service_cycle);
    reset_cycle_core();
    psx_advance_cycles(1);
    EXPECT_EQ(1u + 0x4000, psx_next_service_cycle);
    // Returns a distance from now, while `psx_next_service_cycle` is an absolute cycle.
    EXPECT_EQ(0x4000u, psx_devices_recalculate_deadline());
}

TEST_F(CatchUp, DevicesAlreadySyncedAreNotAdvancedAgain) {
    psx_advance_cycles(50);
    uint64_t adv = fake().advanced[kSio];
    // Makes a service due again. No time has passed since the last sync, so there is nothing to
    // hand to the devices.
    psx_next_service_cycle = 0;
    psx_devices_service_to_now();
    EXPECT_EQ(adv, fake().advanced[kSio]);
}

TEST_F(CatchUp, MmioSyncFlushesAndCatchesUpOrOnlyRecalculates) {
    psx_next_service_cycle = 1000;
    // Below the limit of 64, so the 20 cycles are still in the batch when the sync comes. A device
    // register read must see them, so the sync folds them in and advances the devices.
    psx_cyc_charge(20);
    psx_devices_mmio_sync();
    EXPECT_EQ(20u, psx_cycle_count);
    EXPECT_EQ(20u, fake().advanced[kTimers]);
    // A register write can change when a device is next due. The second sync picks that up without
    // advancing: 20 + 7 = 27.
    fake().distance[kTimers] = 7;
    psx_devices_mmio_sync();  // synced: deadline only
    EXPECT_EQ(20u, fake().advanced[kTimers]);
    EXPECT_EQ(27u, psx_next_service_cycle);
}

TEST_F(CatchUp, ConservativeSteppingAdvancesEveryDeviceOneCycleAtATime) {
    // One charge of 5 becomes five single-cycle steps. The deadline stays at 0, so the next charge
    // is serviced at once too.
    g_event_step_conservative = 1;
    fake().logging = true;
    psx_cyc_charge(5);
    EXPECT_EQ(5u, psx_cycle_count);
    int ones[kDevCount] = {};
    for (const Op& o : fake().log)
        if (o.kind == 'a') {
            EXPECT_EQ(1u, o.cycles);
            ones[o.dev]++;
        }
    // The loop stops before the last device, the SPU, which is pumped rather than advanced and so
    // has no 'a' entries.
    for (int d = 0; d < kDevCount - 1; ++d) EXPECT_EQ(5, ones[d]) << d;
    EXPECT_EQ(6u, fake().sched_calls);
    EXPECT_EQ(5u, psx_cycles_devices_synced_cycle());
    EXPECT_EQ(0u, psx_next_service_cycle);
}

// Only the first character counts, so "1x" turns the mode on. The environment reader is reset
// after each change so that the initialiser sees it, and the last step leaves the mode off for the
// tests that follow.
TEST(ConservativeEnv, OnlyAValueStartingWithOneTurnsItOn) {
    setenv("PSX_EVENT_STEP_CONSERVATIVE", "1x", 1);
    env_reset_for_test();
    psx_event_step_conservative_env_init();
    EXPECT_EQ(1, g_event_step_conservative);
    setenv("PSX_EVENT_STEP_CONSERVATIVE", "0", 1);
    env_reset_for_test();
    psx_event_step_conservative_env_init();
    EXPECT_EQ(0, g_event_step_conservative);
    unsetenv("PSX_EVENT_STEP_CONSERVATIVE");
    env_reset_for_test();
    psx_event_step_conservative_env_init();
    EXPECT_EQ(0, g_event_step_conservative);
}

TEST_F(CatchUp, LockstepReplayHoldsDevicesAndTheCount) {
    // During a replay neither charging nor advancing may move time, or the devices would run twice
    // for the same guest code.
    g_ls_replay_active = 1;
    psx_cyc_charge(10);
    psx_advance_cycles(10);
    EXPECT_EQ(0u, psx_cycle_count);
    EXPECT_EQ(0u, fake().advanced[kSio]);
    g_ls_replay_active = 0;
}

TEST_F(CatchUp, IdleDistanceUsesTheCurrentMaskAndSpuOnlyWithBit9) {
    fake().distance[kSpu] = 5;
    fake().distance[kTimers] = 50;
    // Bit 4 unmasks the first root counter. Bit 9, added below, is the SPU's, and only then does
    // its nearer event at 5 count.
    fake().i_mask = 0x10;
    EXPECT_EQ(50u, devices_cycles_to_next_idle_event());
    fake().i_mask = 0x210;
    EXPECT_EQ(5u, devices_cycles_to_next_idle_event());
    // With nothing unmasked the vertical blank still bounds the idle time.
    fake().i_mask = 0;
    fake().distance[kIrq] = 700;
    EXPECT_EQ(700u, devices_cycles_to_next_idle_event());
    fake().deliverable_dma = 9;
    fake().i_mask = 0x8;
    EXPECT_EQ(9u, psx_idle_cycles_to_next_observable_event());
    // An event already due answers 1, never 0, so an idle skip always makes progress.
    fake().distance[kIrq] = 0;
    EXPECT_EQ(1u, devices_cycles_to_next_idle_event());
}

// One question to the event search: which kind, under which interrupt mask, and the distance
// expected.
struct NextEventCase {
    const char* name;
    PsxNextEventKind kind;
    uint32_t i_mask;
    uint32_t expected;
};

class NextEvent : public CatchUp, public ::testing::WithParamInterface<NextEventCase> {};

// VBlank 900, root counters 500, CD-ROM 600, DMA 30 internal / 400 deliverable /
// 300 unmasked, SIO 700, SPU sample event 20.
TEST_P(NextEvent, EachKindAsksTheDevicesItsOwnWay) {
    const NextEventCase c = GetParam();
    fake().distance[kIrq] = 900;
    fake().distance[kTimers] = 500;
    fake().distance[kCdrom] = 600;
    fake().distance[kDma] = 30;
    fake().deliverable_dma = 400;
    fake().unmasked_dma = 300;
    fake().distance[kSio] = 700;
    fake().distance[kSpu] = 20;
    fake().i_mask = c.i_mask;
    EXPECT_EQ(c.expected, psx_devices_cycles_to_next_event(c.kind));
}

// The distances differ from device to device, so the answer tells which one was used. Mask 0x84
// has bits 2 and 7, CD-ROM at 600 and SIO at 700, and gives 600. Mask 0x210 has bits 4 and 9; the
// SPU at 20 is left out for interrupts, which leaves the root counters' 500. 0xFFFFFFFF stands for
// no event at all.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NextEvent,
    ::testing::Values(NextEventCase{"AnyIgnoresTheMask", PSX_NEXT_EVENT_ANY, 0, 20},
                      NextEventCase{"IdleAlwaysCountsVBlank", PSX_NEXT_EVENT_IDLE, 0, 900},
                      NextEventCase{"IdleSpuOnlyWithBit9", PSX_NEXT_EVENT_IDLE, 0x200, 20},
                      NextEventCase{"IdleUsesDeliverableDma", PSX_NEXT_EVENT_IDLE, 0x8, 400},
                      NextEventCase{"IrqNothingUnmasked", PSX_NEXT_EVENT_UNMASKED_IRQ, 0, 0xFFFFFFFFu},
                      NextEventCase{"IrqVBlankWithBit0", PSX_NEXT_EVENT_UNMASKED_IRQ, 1, 900},
                      NextEventCase{"IrqUsesUnmaskedDma", PSX_NEXT_EVENT_UNMASKED_IRQ, 0x8, 300},
                      NextEventCase{"IrqNeverCountsTheSpu", PSX_NEXT_EVENT_UNMASKED_IRQ, 0x210, 500},
                      NextEventCase{"IrqCdromAndSio", PSX_NEXT_EVENT_UNMASKED_IRQ, 0x84, 600}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CatchUp, InterruptFacingDistanceIsTheUnmaskedIrqKind) {
    fake().i_mask = 0x1;
    fake().distance[kIrq] = 77;
    EXPECT_EQ(77u, cycles_to_next_event());
}

// At file level because the hook below is a lambda without captures.
std::vector<std::pair<uint64_t, uint32_t>> g_samples;

TEST_F(CatchUp, CycleSampleHookFiresWithElapsedPeriods) {
    g_samples.clear();
    psx_cycle_sample_period = 100;
    psx_cycle_sample_hook = [](uint64_t now, uint32_t k) { g_samples.push_back({now, k}); };
    fake().distance[kTimers] = 1000;
    psx_advance_cycles(50);  // arms the next sample at 150
    EXPECT_TRUE(g_samples.empty());
    // Neither the deadline nor the quiet stretch stops at the sample.
    EXPECT_EQ(1000u, psx_next_service_cycle);
    EXPECT_EQ(1000u, g_psx_devices_quiet_until);
    psx_advance_cycles(350);
    EXPECT_TRUE(g_samples.empty());
    psx_advance_cycles(600);  // the event's service records the periods since 150
    ASSERT_EQ(1u, g_samples.size());
    EXPECT_EQ(1000u, g_samples[0].first);
    // Samples fall due at 150, 250 and so on up to 950, which makes nine by cycle 1000. They are
    // reported in one call with the count instead of nine calls.
    EXPECT_EQ(9u, g_samples[0].second);
    psx_advance_cycles(250);  // a service short of the next sample records none
    EXPECT_EQ(1u, g_samples.size());
}

TEST_F(CatchUp, WatchdogAndPcSampleRunOnTheirCadence) {
    psx_advance_cycles(1);
    EXPECT_EQ(1u, fake().watchdog_calls);
    EXPECT_EQ(1u, fake().pc_sample_calls);
    // Eight times 0x2000 is 0x10000, taking the count from 1 to 0x10001. That is long enough for
    // the watchdog's second turn but not for a second PC sample.
    for (int i = 0; i < 8; ++i) psx_advance_cycles(0x2000);  // up to 0x10001
    EXPECT_EQ(2u, fake().watchdog_calls);
    EXPECT_EQ(1u, fake().pc_sample_calls);
}

TEST_F(CatchUp, PostLoadProbeCountsServiceCalls) {
    g_plp_cycle_diag = 1;
    g_plp_svc_calls = 0;
    psx_advance_cycles(1);
    // Forces the second advance to service; after the first one the deadline lies further off than
    // a single cycle.
    psx_next_service_cycle = 0;
    psx_advance_cycles(1);
    EXPECT_EQ(2u, g_plp_svc_calls);
    g_plp_cycle_diag = 0;
}

// ---- windows ---------------------------------------------------------------------

class Windows : public CycleCore {};

TEST_F(Windows, UnchargedWindowWithinBudgetGivesTheTimeBack) {
    psx_advance_cycles(100);
    CycleFreezeState rec{};
    ASSERT_EQ(1, psx_cycle_uncharged_begin(&rec, 1000));
    EXPECT_EQ(1u, g_psx_guest_time_frozen);
    // 100 charges of 8 make 800, inside the budget of 1000, so the end returns 1 and the count
    // goes back to 100.
    for (int i = 0; i < 100; ++i) psx_cyc_charge(8);
    EXPECT_EQ(800u, psx_cycle_uncharged_counted());
    psx_devices_mmio_sync();
    EXPECT_EQ(100u, fake().advanced[kTimers]);  // devices hold still while frozen
    EXPECT_EQ(1, psx_cycle_uncharged_end(&rec));
    EXPECT_EQ(100u, psx_cycle_count);
    EXPECT_EQ(0u, g_psx_guest_time_frozen);
    EXPECT_EQ(0u, psx_cycle_uncharged_counted());
}

TEST_F(Windows, UnchargedWindowOverBudgetThawsAtTheNextDeviceAccess) {
    CycleFreezeState rec{};
    ASSERT_EQ(1, psx_cycle_uncharged_begin(&rec, 1000));
    // 5000 cycles against a budget of 1000. Charging does not test the budget; the device access
    // does, and it ends the freeze.
    for (int i = 0; i < 100; ++i) psx_cyc_charge(50);
    EXPECT_EQ(1u, g_psx_guest_time_frozen);  // not yet tested
    psx_devices_mmio_sync();
    EXPECT_EQ(0u, g_psx_guest_time_frozen);
    // The overspent time is kept, so a service is made due at once to let the devices catch up.
    EXPECT_EQ(0u, psx_next_service_cycle);
    EXPECT_EQ(0, psx_cycle_uncharged_end(&rec));
    EXPECT_EQ(5000u, psx_cycle_count);
}

TEST_F(Windows, UnchargedWindowWithoutDeviceAccessThawsOnlyAtTheFrozenDeadline) {
    CycleFreezeState rec{};
    ASSERT_EQ(1, psx_cycle_uncharged_begin(&rec, 1000));
    EXPECT_EQ(0x4000u, psx_next_service_cycle);
    // Already over the budget of 1000, but nothing tests it until the count reaches the deadline
    // the window set, 0x4000.
    psx_advance_cycles(5000);
    EXPECT_EQ(1u, g_psx_guest_time_frozen);
    psx_advance_cycles(0x4000 - 5000);
    EXPECT_EQ(0u, g_psx_guest_time_frozen);
    EXPECT_EQ(0, psx_cycle_uncharged_end(&rec));
    EXPECT_EQ(0x4000u, psx_cycle_count);
}

TEST_F(Windows, WindowsAreRefusedWithoutRecordOrWhenAlreadyFrozen) {
    CycleFreezeState a{}, b{};
    EXPECT_EQ(0, psx_cycle_uncharged_begin(nullptr, 0));
    EXPECT_EQ(0, psx_cycle_freeze_begin(nullptr, 0, nullptr));
    ASSERT_EQ(1, psx_cycle_freeze_begin(&a, 0, nullptr));
    EXPECT_EQ(0, psx_cycle_freeze_begin(&b, 0, nullptr));
    EXPECT_EQ(0, psx_cycle_uncharged_begin(&b, 0));
    // Only the record whose begin succeeded is ended; the refused calls opened no window for `b`.
    psx_cycle_freeze_end(&a);
    EXPECT_EQ(0, psx_cycle_uncharged_end(nullptr));
}

// Written by the overrun callback, which has no captures and so cannot reach the test's locals.
uint64_t g_overrun_budget;
int g_overrun_calls;

TEST_F(Windows, RenderPassFreezeReportsOverrunOnceAndRestoresEverything) {
    g_overrun_budget = 0;
    g_overrun_calls = 0;
    uint32_t acc = 3;
    psx_next_service_cycle = 1000;
    // Charged before the local accumulator is attached, so the 4 go to the batch. The window then
    // has a batch of 4 and an accumulator of 3 to save, each in its own field.
    psx_cyc_charge(4);
    g_psx_cyc_local_acc = &acc;
    g_psx_cyc_bb_defer = 2;
    CycleFreezeState rec{};
    ASSERT_EQ(1, psx_cycle_freeze_begin(&rec, 500, [](uint64_t b) {
                  g_overrun_budget = b;
                  g_overrun_calls++;
              }));
    EXPECT_EQ(1, g_psx_render_pass_active);
    EXPECT_EQ(0u, g_psx_cyc_batch);
    EXPECT_EQ(nullptr, g_psx_cyc_local_acc);
    EXPECT_EQ(4u, rec.batch);
    EXPECT_EQ(3u, rec.local_acc_value);
    acc = 99;  // the pass may scribble on it
    // 600 cycles exceed the budget of 500. The device sync notices and calls back, and the second
    // sync must stay silent.
    psx_advance_cycles(600);
    psx_devices_mmio_sync();
    psx_devices_mmio_sync();
    EXPECT_EQ(1, g_overrun_calls);
    EXPECT_EQ(500u, g_overrun_budget);
    EXPECT_EQ(1u, g_psx_guest_time_frozen);  // a render pass is never thawed
    psx_cycle_freeze_end(&rec);
    EXPECT_EQ(0, g_psx_render_pass_active);
    EXPECT_EQ(0u, g_psx_guest_time_frozen);
    // The 600 cycles of the pass are dropped, and the deadline, batch and defer depth return to
    // their values from before it.
    EXPECT_EQ(0u, psx_cycle_count);
    EXPECT_EQ(1000u, psx_next_service_cycle);
    EXPECT_EQ(4u, g_psx_cyc_batch);
    EXPECT_EQ(&acc, g_psx_cyc_local_acc);
    // The record keeps the accumulator's value as well as its address, so the 99 written during
    // the pass is undone.
    EXPECT_EQ(3u, acc);
    EXPECT_EQ(2, g_psx_cyc_bb_defer);
    EXPECT_EQ(0u, fake().advanced[kTimers]);
    // Detached because `acc` is about to go out of scope.
    g_psx_cyc_local_acc = nullptr;
}

TEST_F(Windows, FreezeEndClearsTheCarryAtScaleOne) {
    g_psx_gcs_frac = 0x1234;
    CycleFreezeState rec{};
    ASSERT_EQ(1, psx_cycle_freeze_begin(&rec, 0, nullptr));
    EXPECT_EQ(0x1234u, rec.scale_frac);
    psx_cycle_freeze_end(&rec);
    // The record saved 0x1234, but at scale one there is no fraction to carry, so the end clears
    // it instead of putting it back.
    EXPECT_EQ(0u, g_psx_gcs_frac);
}

TEST_F(Windows, CycleReplayOutsideLockstepReplayAnswersZeroAndChangesNothing) {
    psx_advance_cycles(77);
    EXPECT_EQ(0, psx_cycle_replay_begin(5));
    EXPECT_EQ(77u, psx_cycle_count);
    // With no window open the end just answers the live count.
    EXPECT_EQ(77u, psx_cycle_replay_end());
    EXPECT_EQ(77u, psx_cycle_count);
}

TEST_F(Windows, CycleReplayRunsFromTheGivenCycleAndRestoresTheLiveCount) {
    psx_advance_cycles(77);
    g_ls_replay_active = 1;
    ASSERT_EQ(1, psx_cycle_replay_begin(1000));
    EXPECT_EQ(0, psx_cycle_replay_begin(5));  // one window at a time
    EXPECT_EQ(1000u, psx_cycle_count);
    psx_cyc_charge(10);
    // Inside the window time does move although a replay is active: 1000 + 10 + 5 = 1015. The end
    // hands that back and returns the live count to 77.
    psx_advance_cycles(5);
    EXPECT_EQ(1015u, psx_cycle_replay_end());
    EXPECT_EQ(77u, psx_cycle_count);
    EXPECT_EQ(77u, fake().advanced[kTimers]);  // devices never moved during the replay
    g_ls_replay_active = 0;
}

// ---- lifecycle and state -------------------------------------------------------

class Lifecycle : public CycleCore {};

// Fills the CPU's timing fields with values that differ from the reset ones, 0 and 32, so a field
// the resync missed would show.
static void scribble_timing(CPUState& c) {
    c.gte_ready_cycle = 123;
    c.muldiv_ready_cycle = 456;
    for (int i = 0; i < 33; ++i) c.load_credit[i] = uint8_t(i + 1);
    c.credit_slot = 7;
    c.retired_slot = 8;
    c.delay_reg = 9;
    c.delay_credit = 5;
}

TEST_F(Lifecycle, ResyncAfterRestoreResetsBookkeepingAndCpuTiming) {
    // Attached without its value being counted: the restored 5000 is authoritative, and leftovers
    // in the batch or the accumulator are discarded, not added.
    uint32_t acc = 4;
    psx_cycle_count = 5000;
    g_psx_cyc_batch = 10;
    g_psx_cyc_batch_limit = 20;
    g_psx_cyc_bb_defer = 3;
    g_psx_cyc_local_acc = &acc;
    psx_next_service_cycle = 9999;
    scribble_timing(cpu);
    psx_cycles_resync_after_restore(&cpu);
    EXPECT_EQ(5000u, psx_cycle_count);
    EXPECT_EQ(0u, g_psx_cyc_batch);
    EXPECT_EQ(0u, g_psx_cyc_batch_limit);
    EXPECT_EQ(0, g_psx_cyc_bb_defer);
    EXPECT_EQ(nullptr, g_psx_cyc_local_acc);
    EXPECT_EQ(0u, psx_next_service_cycle);
    EXPECT_EQ(5000u, psx_cycles_devices_synced_cycle());
    // Both units are ready as of the restored cycle, so the first instruction after a load does
    // not stall on a time from the old run.
    EXPECT_EQ(5000u, cpu.gte_ready_cycle);
    EXPECT_EQ(5000u, cpu.muldiv_ready_cycle);
    for (int i = 0; i < 33; ++i) EXPECT_EQ(0, cpu.load_credit[i]);
    EXPECT_EQ(0, cpu.credit_slot);
    // Registers are numbered 0 to 31, so 32 refers to none of them; `load_credit` has 33 entries
    // to make room for that slot.
    EXPECT_EQ(32, cpu.retired_slot);
    EXPECT_EQ(32, cpu.delay_reg);
    EXPECT_EQ(0u, cpu.delay_credit);
    psx_advance_cycles(1);  // devices resume from the restored count
    EXPECT_EQ(1u, fake().advanced[kTimers]);
}

TEST_F(Lifecycle, ResyncLeavesTimingRestoredByTheStateLoader) {
    scribble_timing(cpu);
    g_boot_state_cpu_timing_restored = 1;
    psx_cycles_resync_after_restore(&cpu);
    // The flag holds for one resync and is cleared by it, so a later restore without CPU timing
    // gets the normal reset.
    EXPECT_EQ(0, g_boot_state_cpu_timing_restored);
    EXPECT_EQ(123u, cpu.gte_ready_cycle);
    EXPECT_EQ(7, cpu.credit_slot);
    EXPECT_EQ(9, cpu.delay_reg);
}

TEST_F(Lifecycle, CountSectionRoundTripsAndRefusesWrongSizes) {
    psx_next_service_cycle = 1ull << 40;
    psx_advance_cycles(0x12345678);
    // Left in the batch on purpose: the write must flush it first, giving 0x12345688.
    // Little-endian order puts 0x88 in byte 0 and 0x12 in byte 3.
    psx_cyc_charge(0x10);
    uint8_t buf[9] = {};
    EXPECT_EQ(0, psx_cycles_state_write(buf, 7));
    ASSERT_EQ(1, psx_cycles_state_write(buf, 8));
    EXPECT_EQ(0u, g_psx_cyc_batch);  // taken after a flush
    EXPECT_EQ(0x88u, buf[0]);
    EXPECT_EQ(0x12u, buf[3]);
    // A value no refused read may change, which the check after the two wrong sizes relies on.
    psx_cycle_count = 1;
    EXPECT_EQ(0, psx_cycles_state_read(buf, 9));
    EXPECT_EQ(0, psx_cycles_state_read(buf, 0));
    EXPECT_EQ(1u, psx_cycle_count);
    ASSERT_EQ(1, psx_cycles_state_read(buf, 8));
    EXPECT_EQ(0x12345688u, psx_cycle_count);
    // The largest count a run reaches loads; one above it, or near 2^64, is
    // refused and changes nothing.
    uint8_t top[8];
    for (int i = 0; i < 8; ++i) top[i] = uint8_t(PSX_CYCLES_STATE_MAX_COUNT >> (8 * i));
    ASSERT_EQ(1, psx_cycles_state_read(top, 8));
    EXPECT_EQ(uint64_t(PSX_CYCLES_STATE_MAX_COUNT), psx_cycle_count);
    psx_cycle_count = 1;
    top[0] = 1;
    EXPECT_EQ(0, psx_cycles_state_valid(top, 8));
    EXPECT_EQ(0, psx_cycles_state_read(top, 8));
    const uint8_t big[8] = {1, 2, 3, 4, 5, 6, 7, 0x80};
    EXPECT_EQ(0, psx_cycles_state_read(big, 8));
    // The 2 in byte 6 is shifted by 48 bits, which makes 2 to the power 49.
    const uint8_t two_to_49[8] = {0, 0, 0, 0, 0, 0, 2, 0};
    EXPECT_EQ(0, psx_cycles_state_read(two_to_49, 8));
    EXPECT_EQ(1u, psx_cycle_count);
}

TEST_F(Lifecycle, CountSectionWritesReadsAndWritesAgainByteIdentically) {
    psx_cycle_count = 0x00006789ABCDEF01ull;  // within the largest count a state carries
    uint8_t first[8], second[8];
    ASSERT_EQ(1, psx_cycles_state_write(first, 8));
    // Replaced so that the second write can match the first only if the read really brought the
    // count back.
    psx_cycle_count = 5;
    ASSERT_EQ(1, psx_cycles_state_read(first, 8));
    ASSERT_EQ(1, psx_cycles_state_write(second, 8));
    EXPECT_EQ(0, std::memcmp(first, second, 8));
    EXPECT_EQ(0x00006789ABCDEF01ull, psx_cycle_count);
}

TEST_F(Lifecycle, ResetForBootClearsTheCount) {
    psx_advance_cycles(1000);
    psx_cyc_charge(3);
    psx_cycles_reset_for_boot();
    // The getter adds the waiting batch, so 0 shows that the 3 uncounted cycles are gone along
    // with the 1000.
    EXPECT_EQ(0u, psx_get_cycle_count());
    EXPECT_EQ(0u, psx_next_service_cycle);
    EXPECT_EQ(0u, psx_cycles_devices_synced_cycle());
}

}  // namespace
