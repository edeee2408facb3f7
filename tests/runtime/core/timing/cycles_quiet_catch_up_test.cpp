// The catch-up a register access makes when no device event is due: it only
// advances the devices, and an event is never stepped over or delivered late.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "tests/runtime/core/timing/cycles_fakes.h"

using namespace cyc_test;

namespace {

struct Watch {
    uint32_t queries;       // distance measurements
    uint32_t late_steps;    // advances that went past a device's event
    uint64_t fired_at[kDevCount];
};

Watch& watch() {
    static Watch w;
    return w;
}

void checked_advance(int dev, uint32_t k) {
    const uint32_t d = fake().distance[dev];
    if (d != kNone && k > d) ++watch().late_steps;
    const uint32_t before = fake().events[dev];
    fake_advance(dev, k);
    if (fake().events[dev] != before) watch().fired_at[dev] = psx_cycle_count;
}

class QuietCatchUp : public CycleCore {
protected:
    void SetUp() override {
        CycleCore::SetUp();
        watch() = {};
        PsxDeviceOps ops = fake_ops();
        ops.sio_advance = [](uint32_t k) { checked_advance(kSio, k); };
        ops.cdrom_advance = [](uint32_t k) { checked_advance(kCdrom, k); };
        ops.dma_advance = [](uint32_t k) { checked_advance(kDma, k); };
        ops.timers_advance = [](uint32_t k) { checked_advance(kTimers, k); };
        ops.interrupts_advance_cycles = [](uint32_t k) { checked_advance(kIrq, k); };
        ops.spu_sample_event_cycles_to_next = [] {
            ++watch().queries;
            return fake().distance[kSpu];
        };
        psx_cycles_set_device_ops(&ops);
    }
    // A status poll: a few cycles of guest code, then the access's catch-up.
    void poll(uint32_t cycles) {
        psx_cyc_charge(cycles);
        psx_devices_mmio_sync();
    }
    // After an access that brought dev alone up to now and armed its event
    // at due: nothing else measured or moved until that event fires on time
    // (past it too where the event's service leaves the rest: rest_wait),
    // and the next poll brings the rest up with no late step.
    void expect_alone_then_fired(int dev, uint64_t synced, uint64_t due, uint32_t measured, bool rest_wait) {
        EXPECT_EQ(measured, watch().queries) << "no other device measured";
        EXPECT_EQ(0, g_psx_devices_deadline_stale);
        EXPECT_EQ(synced, psx_cycles_devices_synced_cycle());
        EXPECT_EQ(psx_cycle_count, fake().advanced[dev]);
        EXPECT_EQ(synced, fake().advanced[kTimers]);
        EXPECT_EQ(due, psx_next_service_cycle);
        while (psx_cycle_count < due + 20) psx_cyc_charge(3);
        EXPECT_EQ(1u, fake().events[dev]);
        EXPECT_EQ(due, watch().fired_at[dev]);
        if (rest_wait) {
            EXPECT_EQ(synced, fake().advanced[kTimers]);
        }
        poll(1);
        for (int d = 0; d < kDevCount - 1; ++d) EXPECT_EQ(psx_cycle_count, fake().advanced[d]) << d;
        EXPECT_EQ(0u, fake().events[kTimers]);
        EXPECT_EQ(0u, watch().late_steps);
    }
};

TEST_F(QuietCatchUp, AfterOneMeasurementPollsOnlyAdvanceTheDevices) {
    poll(6);  // first access after power-on measures
    EXPECT_EQ(0, g_psx_devices_deadline_stale);
    const uint32_t measured = watch().queries;
    for (int i = 0; i < 100; ++i) poll(6);
    EXPECT_EQ(measured, watch().queries);
    EXPECT_EQ(606u, psx_cycle_count);
    EXPECT_EQ(606u, psx_cycles_devices_synced_cycle());
    for (int d = 0; d < kDevCount - 1; ++d) EXPECT_EQ(606u, fake().advanced[d]) << d;
}

struct EventCase {
    int dev;
    uint32_t distance;
    uint32_t poll_every;
};

class EventOnTime : public QuietCatchUp, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventOnTime, FiresAtItsOwnCycleWhateverThePollSpacing) {
    const EventCase c = GetParam();
    poll(1);  // measured with nothing due
    fake().distance[c.dev] = c.distance;
    mmio_write32(0x1F801074u, 0);  // the register write that armed it
    EXPECT_EQ(1, g_psx_devices_deadline_stale);
    const uint64_t due = psx_cycle_count + c.distance;
    while (psx_cycle_count < due + 3 * c.poll_every) poll(c.poll_every);
    EXPECT_EQ(1u, fake().events[c.dev]);
    EXPECT_EQ(due, watch().fired_at[c.dev]);
    EXPECT_EQ(0u, watch().late_steps);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, EventOnTime,
    ::testing::Values(EventCase{kSio, 100, 6}, EventCase{kCdrom, 37, 5}, EventCase{kDma, 2, 1}, EventCase{kTimers, 64, 64},
                      EventCase{kTimers, 65, 64}, EventCase{kIrq, 0x5000, 7}, EventCase{kDma, 1000, 999},
                      EventCase{kCdrom, 3, 9}));

TEST_F(QuietCatchUp, PeriodicEventsKeepFiringOnTimeAcrossManyPolls) {
    fake().distance[kIrq] = 500;
    fake().period[kIrq] = 500;
    mmio_write32(0x1F801074u, 0);
    for (int i = 0; i < 1000; ++i) poll(7);
    EXPECT_EQ(7000u / 500, fake().events[kIrq]);
    EXPECT_EQ(0u, watch().late_steps);
}

TEST_F(QuietCatchUp, AnEventMovedWithoutAnAccessWaitsForTheStaleMark) {
    poll(1);
    fake().distance[kTimers] = 10;  // moved behind the catch-up's back
    g_psx_devices_deadline_stale = 1;
    poll(20);
    EXPECT_EQ(1u, fake().events[kTimers]);
    EXPECT_EQ(11u, watch().fired_at[kTimers]);
    EXPECT_EQ(0u, watch().late_steps);
}

struct AccessCase {
    const char* name;
    uint32_t address;
    bool write;
    int stale_after;
};

class AccessMarks : public QuietCatchUp, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(AccessMarks, OnlyPureReadsLeaveTheMeasurementStanding) {
    const AccessCase c = GetParam();
    poll(1);
    ASSERT_EQ(0, g_psx_devices_deadline_stale);
    if (c.write)
        mmio_write32(c.address, 0);
    else
        (void)mmio_read32(c.address);
    EXPECT_EQ(c.stale_after, g_psx_devices_deadline_stale);
}

INSTANTIATE_TEST_SUITE_P(Registers, AccessMarks,
                         ::testing::Values(AccessCase{"GpuStat", 0x1F801814u, false, 0},
                                           AccessCase{"IMask", 0x1F801074u, false, 0},
                                           AccessCase{"MemCtrl", 0x1F801010u, false, 0},
                                           AccessCase{"RamSize", 0x1F801060u, false, 0},
                                           AccessCase{"IStatRead", 0x1F801070u, false, 0},
                                           AccessCase{"TimerRead", 0x1F801100u, false, 0},
                                           AccessCase{"TimerModeRead", 0x1F801104u, false, 0},
                                           AccessCase{"DmaRead", 0x1F8010F0u, false, 0},
                                           AccessCase{"CdResponseRead", 0x1F801801u, false, 0},
                                           AccessCase{"CdDataRead", 0x1F801802u, false, 1},
                                           AccessCase{"CdIndexWrite", 0x1F801800u, true, 0},
                                           AccessCase{"IMaskWrite", 0x1F801074u, true, 1},
                                           AccessCase{"SioModeWrite", 0x1F801048u, true, 0},
                                           AccessCase{"MemCtrlWrite", 0x1F801010u, true, 1}),
                         [](const ::testing::TestParamInfo<AccessCase>& i) { return std::string(i.param.name); });

// Reads whose answer does not depend on the devices' progress, made while no
// event is due, leave the devices where they are; the first timed read brings
// the device it reads up to now alone, and the next catch-up advances the
// rest the whole way and that one by what it had left.
TEST_F(QuietCatchUp, UntimedReadsWhileNothingIsDueOnlyCompareTheDeadline) {
    fake().distance[kTimers] = 5000;
    poll(1);
    const uint32_t measured = watch().queries;
    const uint64_t synced = psx_cycles_devices_synced_cycle();
    for (int i = 0; i < 100; ++i) {
        psx_cyc_charge(6);
        (void)mmio_read32(0x1F801070u);  // I_STAT
        (void)mmio_read32(0x1F801814u);  // GPUSTAT
        (void)mmio_read16(0x1F801074u);  // I_MASK
    }
    EXPECT_EQ(measured, watch().queries);
    EXPECT_EQ(synced, psx_cycles_devices_synced_cycle());
    EXPECT_EQ(synced, fake().advanced[kTimers]);
    (void)mmio_read16(0x1F801100u);  // a root counter's value depends on the root counters' progress
    EXPECT_EQ(synced, psx_cycles_devices_synced_cycle());
    EXPECT_EQ(601u, fake().advanced[kTimers]);
    EXPECT_EQ(synced, fake().advanced[kSio]);
    EXPECT_EQ(0, g_psx_devices_deadline_stale);
    EXPECT_EQ(4999u, psx_devices_cycles_to_next_event(PSX_NEXT_EVENT_ANY)) << "from the synced cycle";
    psx_cyc_charge(9);
    (void)mmio_read32(0x1F8010A8u);  // a DMA channel's control, which DMA alone answers
    EXPECT_EQ(610u, fake().advanced[kDma]);
    EXPECT_EQ(601u, fake().advanced[kTimers]);
    poll(10);
    for (int d = 0; d < kDevCount - 1; ++d) EXPECT_EQ(620u, fake().advanced[d]) << d;
    EXPECT_EQ(620u, psx_cycles_devices_synced_cycle());
    EXPECT_EQ(0u, fake().events[kTimers]);
    EXPECT_EQ(0u, watch().late_steps);
}

// The deadline comparison of an untimed read never skips a catch-up that is
// due: the event has fired, at its own cycle, before any read at or after it
// answers.
TEST_F(QuietCatchUp, UntimedReadsSeeAnEventFromItsCycleOn) {
    poll(1);
    fake().distance[kCdrom] = 50;
    mmio_write32(0x1F801074u, 0);
    const uint64_t due = psx_cycle_count + 50;
    while (psx_cycle_count < due + 30) {
        psx_cyc_charge(7);
        (void)mmio_read32(0x1F801070u);
        EXPECT_EQ(psx_cycle_count >= due ? 1u : 0u, fake().events[kCdrom]) << psx_cycle_count;
    }
    EXPECT_EQ(due, watch().fired_at[kCdrom]);
    EXPECT_EQ(0u, watch().late_steps);
}

// A write may have armed an event nearer than the deadline measured before it
// (the root-counter and VBlank cases with the real devices are in
// cycles_reschedule_test.cpp): the deadline is measured again as soon as the
// write is done, from the write's cycle; the next access measures once more.
TEST_F(QuietCatchUp, AWriteMeasuresTheDeadlineAgainAtOnce) {
    poll(1);  // nothing due: the deadline lies 0x4000 cycles ahead
    ASSERT_EQ(1u + 0x4000u, psx_next_service_cycle);
    psx_cyc_charge(10);
    const uint32_t measured = watch().queries;
    mmio_write16(0x1F801108u, 0x1234);
    EXPECT_EQ(measured + 1, watch().queries);
    EXPECT_EQ(11u, psx_cycles_devices_synced_cycle());
    EXPECT_EQ(11u + 0x4000u, psx_next_service_cycle);
    EXPECT_EQ(1, g_psx_devices_deadline_stale);
}

// When the write itself left the devices behind the count (a transfer that
// took guest time), they are served, and measured, at the next charge.
TEST_F(QuietCatchUp, AWriteLeavingTheDevicesBehindIsServedAtTheNextCharge) {
    poll(1);
    psx_cycle_count += 5;  // time the write's transfer took
    psx_devices_rescheduled();
    EXPECT_EQ(0u, psx_next_service_cycle);
    psx_cyc_charge(1);
    EXPECT_EQ(7u, psx_cycles_devices_synced_cycle());
    EXPECT_EQ(7u + 0x4000u, psx_next_service_cycle);
}

// A serial-port write with nothing due brings the port alone up to now and
// measures its distance alone: the deadline comes in to the event the write
// armed, which the port alone steps to at its own cycle; the rest keep their
// lag until an access brings them up.
TEST_F(QuietCatchUp, ASerialPortWriteAndItsEventMoveThePortAlone) {
    fake().distance[kTimers] = 5000;
    poll(1);
    const uint64_t synced = psx_cycles_devices_synced_cycle();
    fake().distance[kSio] = 40;  // the byte the write starts, from where the port is
    psx_cyc_charge(10);
    const uint32_t measured = watch().queries;
    mmio_write16(0x1F801048u, 0x000D);
    expect_alone_then_fired(kSio, synced, synced + 40, measured, true);
}

// A drive register write with nothing due brings the drive alone up to now
// and measures its distance alone: the deadline comes in to the event the
// write armed; the rest keep their lag. The index register's write, which
// nothing the drive does in time reads, moves no device at all.
TEST_F(QuietCatchUp, ADriveWriteAndItsEventMoveTheDriveAlone) {
    fake().distance[kTimers] = 5000;
    poll(1);
    const uint64_t synced = psx_cycles_devices_synced_cycle();
    fake().distance[kCdrom] = 40;  // what the write arms, from where the drive is
    psx_cyc_charge(10);
    const uint32_t measured = watch().queries;
    const uint64_t deadline = psx_next_service_cycle;
    mmio_write8(0x1F801800u, 0);
    EXPECT_EQ(synced, fake().advanced[kCdrom]);
    EXPECT_EQ(deadline, psx_next_service_cycle);
    mmio_write8(0x1F801802u, 0);  // a parameter byte
    expect_alone_then_fired(kCdrom, synced, synced + 40, measured, false);
}

// Another device's event due by the same deadline: every device is caught
// up, each event at its own cycle.
TEST_F(QuietCatchUp, ADeadlineWithAnotherEventDueCatchesEveryDeviceUp) {
    fake().distance[kCdrom] = 56;
    poll(1);
    fake().distance[kSio] = 40;
    psx_cyc_charge(10);
    mmio_write16(0x1F801048u, 0x000D);
    const uint64_t sio_due = 1 + 40, cd_due = 56;
    psx_cyc_charge(50);  // one charge past both
    EXPECT_EQ(sio_due, watch().fired_at[kSio]);
    EXPECT_EQ(cd_due, watch().fired_at[kCdrom]);
    EXPECT_EQ(psx_cycle_count, psx_cycles_devices_synced_cycle());
    for (int d = 0; d < kDevCount - 1; ++d) EXPECT_EQ(psx_cycle_count, fake().advanced[d]) << d;
    EXPECT_EQ(0u, watch().late_steps);
}

// A drive the guest polls command after command: each command arms its
// answer's presentation, each acknowledge withdraws it. The deadline the
// first command drew in stays behind once withdrawn; the refresh moves the
// horizon and the deadline up to the nearest event still due (the drive's
// own or the rest's, no later than the last measurement allowed), and only
// where the rest's events are known apart and nothing reads the devices at
// each service. Every event still fires at its own cycle.
struct Withdrawn {
    const char* name;
    uint32_t timer;     // the cycle of the rest's next event (kNone: none)
    uint32_t then;      // the drive's distance the acknowledge at cycle 1 leaves (kNone: withdrawn)
    void (*before)();   // made before the refresh
    int moved;          // the refresh's answer
    uint64_t deadline;  // the deadline after it (0: not asked)
    uint64_t horizon;   // the quiet horizon after it (0: not asked)
};
void nothing() {}
void sampler() {
    psx_cycle_sample_period = 100;
    psx_cycle_sample_hook = [](uint64_t, uint32_t) {};
}
const Withdrawn k_withdrawn[] = {
    {"AcknowledgedUpToTheRest", 5000, kNone, nothing, 1, 5000, 5000},
    {"AcknowledgedUpToTheMeasurementsLimit", kNone, kNone, nothing, 1, 1 + 0x4000, 1 + uint64_t(kNone)},
    {"AnsweredLaterUpToTheAnswer", 5000, 3000, nothing, 1, 1 + 3000, 1 + 3000},
    {"StillDueStays", 5000, 40, nothing, 0, 41, 41},
    {"NotWithASampler", 5000, kNone, sampler, 0, 41, 41},
};
class HorizonRefresh : public QuietCatchUp, public ::testing::WithParamInterface<Withdrawn> {
protected:
    void TearDown() override {
        psx_cycle_sample_period = 0;
        psx_cycle_sample_hook = nullptr;
        QuietCatchUp::TearDown();
    }
};
TEST_P(HorizonRefresh, MovesTheDeadlineAWithdrawnAnswerLeftBehind) {
    const Withdrawn& w = GetParam();
    fake().distance[kTimers] = w.timer;
    poll(1);  // measured at cycle 1
    mmio_write8(0x1F801800u, 1);
    fake().distance[kCdrom] = 40;  // a command's answer, presented 40 cycles on
    mmio_write8(0x1F801802u, 0);
    ASSERT_EQ(1u + 40u, psx_next_service_cycle);
    fake().distance[kCdrom] = w.then;
    mmio_write8(0x1F801803u, 0x1F);
    w.before();
    EXPECT_EQ(w.moved, psx_devices_horizon_refresh());
    if (w.deadline) {
        EXPECT_EQ(w.deadline, psx_next_service_cycle);
    }
    if (w.horizon) {
        EXPECT_EQ(w.horizon, g_psx_devices_quiet_until);
    }
    // On past the rest's event, a poll a cycle: each event at its own cycle.
    for (uint32_t i = 0; i < 5100; ++i) poll(1);
    EXPECT_EQ(0u, watch().late_steps);
    if (w.timer != kNone) {
        EXPECT_EQ(w.timer, watch().fired_at[kTimers]);
    }
    if (w.then != kNone) {
        EXPECT_EQ(1u + w.then, watch().fired_at[kCdrom]);
    }
}
INSTANTIATE_TEST_SUITE_P(Drive, HorizonRefresh, ::testing::ValuesIn(k_withdrawn),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(QuietCatchUp, NewDeviceOperationsARestoreAndPowerOnMarkStale) {
    poll(1);
    psx_cycles_set_device_ops(nullptr);
    EXPECT_EQ(1, g_psx_devices_deadline_stale);
    poll(1);
    psx_cycles_resync_after_restore(&cpu);
    EXPECT_EQ(1, g_psx_devices_deadline_stale);
    poll(1);
    psx_cycles_power_on_reset();
    EXPECT_EQ(1, g_psx_devices_deadline_stale);
}

}  // namespace
