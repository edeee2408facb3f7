// Frame pacer, interpolation schedule and flip tracker against an injected
// clock: microsecond ticks, sleeps that may oversleep, spins that advance.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frontend/present/present_pacer.h"
#include "render/gl/gl_host.h"

namespace {

// Time moves in three ways: a test writes now, a counter read adds read_step, or a sleep adds its
// length plus oversleep. Nothing here depends on real time, so the tests can compare exact ticks.
struct FakeClock {
    uint64_t now = 0;
    uint64_t frequency = 1000000;  // microseconds
    // At 0 a loop that spins on the counter would never end, so a test whose caller arrives before
    // its deadline sets this to 1.
    uint64_t read_step = 0;        // ticks each counter read advances
    uint64_t oversleep = 0;        // extra ticks each sleep adds
    std::vector<uint32_t> sleeps;
};
// The pacer's clock is made of plain functions with no context argument, so their state has to be
// global.
FakeClock s_fake;

// Returns the time before advancing it, so the first read after a test sets now gives exactly that
// value.
uint64_t fake_counter(void) {
    const uint64_t t = s_fake.now;
    s_fake.now += s_fake.read_step;
    return t;
}
uint64_t fake_frequency(void) { return s_fake.frequency; }
// Turns milliseconds into ticks: 9 ms at 1,000,000 ticks a second adds 9000, plus the oversleep.
// The requested length is recorded without the oversleep, since that is what the tests check.
void fake_sleep(uint32_t ms) {
    s_fake.sleeps.push_back(ms);
    s_fake.now += uint64_t(ms) * s_fake.frequency / 1000 + s_fake.oversleep;
}

class FramePacerTest : public ::testing::Test {
protected:
    // Every test gets a fresh clock at tick 0, with no step, no oversleep and an empty sleep list,
    // before the pacer is pointed at it.
    void SetUp() override {
        s_fake = FakeClock{};
        const FramePacerClock clock = {fake_counter, fake_frequency, fake_sleep};
        frame_pacer_set_clock(&clock);
    }
    // Takes the fake away again, so that tests outside this fixture do not run on it.
    void TearDown() override { frame_pacer_set_clock(nullptr); }
};

// A next_deadline of 0 means the pacer is not armed yet. Such a call does not wait; it sets the
// deadline one period after now: 16 ms are 16000 ticks, so 5000 becomes 21000.
TEST_F(FramePacerTest, TheFirstCallReturnsAtOnceAndArmsOnePeriodAhead) {
    FramePacer pacer{0};
    s_fake.now = 5000;
    frame_pacer_wait(&pacer, 16.0);
    EXPECT_EQ(pacer.next_deadline, 5000u + 16000u);
    EXPECT_TRUE(s_fake.sleeps.empty());
    EXPECT_EQ(s_fake.now, 5000u);
}

// The caller arrives this many whole periods after its deadline. If rebuilt is set, the next
// deadline is counted from now, otherwise from the old deadline.
struct LateCase {
    uint64_t periods_late;
    bool rebuilt;
};

// At 11 periods late, now is 1176000 but the next deadline is 1016000, still in the past, so the
// following calls return at once too and the lost frames are caught up. At 12, now is 1192000 and
// the debt is dropped: the next deadline is 1208000. Arriving exactly on the deadline counts as on
// time and does not sleep.
TEST_F(FramePacerTest, LateCallersRunBackToBackUntilTwelvePeriodsRebuildTheDeadline) {
    const LateCase cases[] = {{0, false}, {1, false}, {11, false}, {12, true}, {40, true}};
    for (const LateCase& c : cases) {
        SCOPED_TRACE(c.periods_late);
        s_fake.sleeps.clear();
        const uint64_t period = 16000, deadline = 1000000;
        FramePacer pacer{deadline};
        s_fake.now = deadline + c.periods_late * period;
        frame_pacer_wait(&pacer, 16.0);
        EXPECT_TRUE(s_fake.sleeps.empty());
        EXPECT_EQ(pacer.next_deadline, c.rebuilt ? s_fake.now + period : deadline + period);
    }
}

// The clock does not advance on reads here, so any spinning would hang the test instead of failing
// it. Five calls cover the ones after the first as well.
TEST_F(FramePacerTest, AZeroPeriodNeverWaits) {
    FramePacer pacer{0};
    s_fake.now = 777;
    for (int i = 0; i < 5; ++i) frame_pacer_wait(&pacer, 0.0);
    EXPECT_TRUE(s_fake.sleeps.empty());
    EXPECT_EQ(s_fake.now, 777u);
}

// The first counter read sees exactly 10000 ticks left, which gives a sleep of 9 ms. The clock is
// then about 1000 ticks short of the deadline, and the spin covers those one tick per read.
TEST_F(FramePacerTest, AnEarlyCallerSleepsWholeMillisecondsThenSpinsToTheDeadline) {
    s_fake.read_step = 1;
    const uint64_t deadline = 1000000;
    FramePacer pacer{deadline};
    s_fake.now = deadline - 10000;  // 10 ms early
    frame_pacer_wait(&pacer, 16.0);
    ASSERT_EQ(s_fake.sleeps.size(), 1u);
    EXPECT_EQ(s_fake.sleeps[0], 9u);  // the last millisecond is spun
    EXPECT_GE(s_fake.now, deadline);
    // The spin may pass the deadline by a few counter reads, but not by a further sleep.
    EXPECT_LT(s_fake.now, deadline + 10);
    // Counted from the old deadline and not from the wake-up time, so the small overshoot does not
    // enter the cadence.
    EXPECT_EQ(pacer.next_deadline, deadline + 16000);
}

// Each deadline must be the previous one plus a period, however late the wake-up was. If the 3 ms
// of oversleep leaked into the deadlines, 3000 frames could drift by up to 9 seconds.
TEST_F(FramePacerTest, OversleepingDoesNotMoveTheCadence) {
    s_fake.read_step = 1;
    s_fake.oversleep = 3000;  // every sleep wakes 3 ms late
    FramePacer pacer{0};
    s_fake.now = 50;
    frame_pacer_wait(&pacer, 16.683350016683352);
    const uint64_t first = pacer.next_deadline;
    // 16.68335 ms are 16683.35 ticks; the pacer works in whole ticks, so the fraction is dropped.
    const uint64_t period = 16683;
    for (int i = 0; i < 3000; ++i) {
        const uint64_t due = pacer.next_deadline;
        s_fake.now += 2000;  // the frame's own work
        frame_pacer_wait(&pacer, 16.683350016683352);
        // Fatal checks, so that a broken cadence stops at its first bad frame instead of reporting
        // thousands.
        ASSERT_GE(s_fake.now, due);
        ASSERT_EQ(pacer.next_deadline, due + period);
    }
    EXPECT_EQ(pacer.next_deadline, first + 3000 * period);
    // Wall time stays within one frame of the deadlines after 3000 frames.
    EXPECT_LT(s_fake.now, pacer.next_deadline);
}

// Without a frequency, ticks cannot be turned into milliseconds, so no sleep length can be worked
// out. The wait still has to reach the deadline, here by about 90 reads from tick 10 to tick 100.
TEST_F(FramePacerTest, AZeroFrequencySpinsWithoutSleeping) {
    s_fake.frequency = 0;
    FramePacer pacer{100};
    s_fake.now = 10;
    s_fake.read_step = 1;
    frame_pacer_wait(&pacer, 16.0);
    EXPECT_TRUE(s_fake.sleeps.empty());
    EXPECT_GE(s_fake.now, 100u);
}

struct SleepCase {
    uint64_t now, deadline, frequency, longest, expected;
};

// The result is the whole milliseconds left, less one. At 1000 ticks per millisecond, 1999 ticks
// hold one whole millisecond and give 0, while 2000 give 1 and 16000 give 15. The longest step is
// applied before the one is taken off, so 5000 gives 4. A deadline already passed must give 0: the
// unsigned difference 10 - 20 would otherwise wrap to an enormous sleep.
TEST(FramePacingSleep, LeavesTheLastMillisecondForSpinning) {
    const SleepCase cases[] = {
        {0, 1999, 1000000, 100000, 0},    // under 2 ms
        {0, 2000, 1000000, 100000, 1},    // exactly 2 ms
        {0, 16000, 1000000, 100000, 15},  // a frame
        {0, 16000, 1000000, 5000, 4},     // capped by the longest step
        {10, 10, 1000000, 100000, 0},     // at the deadline
        {20, 10, 1000000, 100000, 0},     // past it
        {0, 16000, 0, 100000, 0},         // no frequency
    };
    for (const SleepCase& c : cases)
        EXPECT_EQ(frame_pacing_sleep_ms(c.now, c.deadline, c.frequency, c.longest), c.expected)
            << c.now << " " << c.deadline << " " << c.frequency << " " << c.longest;
}

// The first begin must succeed, so that there is a schedule to clear. A 60 Hz source on a 50 Hz
// display leaves no room for pictures in between; the refusal also wipes the old periods and
// deadline, so a caller cannot go on presenting from them.
TEST(FrameInterpolationSchedule, ASourceFasterThanTheDisplayIsRejectedAndClearsTheSchedule) {
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1000, 1e6, 60.0, 120.0), 1);
    EXPECT_GT(s.present_period, 0.0);
    EXPECT_EQ(frame_interpolation_schedule_begin(&s, 2000, 1e6, 60.0, 50.0), 0);
    EXPECT_EQ(s.present_period, 0.0);
    EXPECT_EQ(s.source_deadline, 0.0);
    EXPECT_EQ(frame_interpolation_schedule_end(&s), 0u);
}

TEST(FrameInterpolationSchedule, InvalidRatesAndNullRecordsAreRefused) {
    FrameInterpolationSchedule s{};
    EXPECT_EQ(frame_interpolation_schedule_begin(nullptr, 0, 1e6, 60, 120), 0);
    EXPECT_EQ(frame_interpolation_schedule_begin(&s, 0, 0.0, 60, 120), 0);
    EXPECT_EQ(frame_interpolation_schedule_begin(&s, 0, 1e6, 0.5, 120), 0);
    // NaN compares false with everything, so a test for "too low or too high" alone would let it
    // through.
    EXPECT_EQ(frame_interpolation_schedule_begin(&s, 0, 1e6, 60, NAN), 0);
    EXPECT_EQ(frame_interpolation_schedule_begin(&s, 0, 1e6, 60, 2000), 0);
    EXPECT_EQ(frame_interpolation_schedule_begin(&s, 0, 100.0, 60, 120), 0);  // periods under one tick
    frame_interpolation_schedule_reset(nullptr);
}

// At 1200 ticks a second a source frame lasts 20 ticks and a present 10. A begin at 1021 is one
// tick late and still starts at the old deadline, 1020. A begin at 1121 is 81 ticks past 1040,
// more than four frames (80), so the schedule restarts at 1121 with its first present at 1131.
TEST(FrameInterpolationSchedule, ContinuesTheCadenceAndRestartsWhenMoreThanFourFramesLate) {
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1000, 1200.0, 60.0, 120.0), 1);  // 20 / 10 ticks
    EXPECT_EQ(s.frame_start, 1000.0);
    EXPECT_EQ(s.frame_end, 1020.0);
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1021, 1200.0, 60.0, 120.0), 1);
    EXPECT_EQ(s.frame_start, 1020.0);  // the old deadline
    EXPECT_EQ(s.frame_end, 1040.0);
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 1040 + 81, 1200.0, 60.0, 120.0), 1);
    EXPECT_EQ(s.frame_start, 1121.0);  // restarted at now
    EXPECT_EQ(s.frame_end, 1141.0);
    EXPECT_EQ(s.next_present, 1131.0);
}

// Both phases are kept between 0 and 1, and the end is raised to the start if it lies below it:
// 0.7 and 0.2 become 0.7 and 0.7. A NaN start becomes 0, and an end of 3.0 becomes 1.
TEST(FrameInterpolationSchedule, TheEndPhaseNeverFallsBelowTheStart) {
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, 10, 1e6, 60, 120, 0.7, 0.2), 1);
    EXPECT_DOUBLE_EQ(s.phase_start, 0.7);
    EXPECT_DOUBLE_EQ(s.phase_end, 0.7);
    ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, 10, 1e6, 60, 120, NAN, 3.0), 1);
    EXPECT_EQ(s.phase_start, 0.0);
    EXPECT_EQ(s.phase_end, 1.0);
}

// A source frame of 40 ticks holds four presents, at ticks 10, 20, 30 and 40 with phases 0.25,
// 0.5, 0.75 and 1. The last slot falls on the end of the frame, and the call that ends the loop
// leaves t at 40.
TEST(FrameInterpolationSchedule, SlotsOfOneSourceFrameCarryRisingPhases) {
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 0, 1200.0, 30.0, 120.0), 1);  // 40 / 10 ticks
    std::vector<float> phases;
    uint64_t t = 0;
    float phase = 0;
    while (frame_interpolation_schedule_next(&s, 0, &t, &phase)) phases.push_back(phase);
    ASSERT_EQ(phases.size(), 4u);
    EXPECT_FLOAT_EQ(phases[0], 0.25f);
    EXPECT_FLOAT_EQ(phases[3], 1.0f);
    EXPECT_EQ(t, 40u);
}

// At tick 5 the first slot, 10, is not due yet. By tick 35 the slots 10, 20 and 30 have passed,
// but a single present is offered, for 30; consuming it makes 40 the next, so a second query at
// tick 35 finds nothing. A late caller therefore does not present a burst of outdated pictures.
TEST(FrameInterpolationSchedule, OnlyOnePresentIsDueAfterMissedSlots) {
    FrameInterpolationSchedule s{};
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, 0, 1200.0, 30.0, 120.0), 1);
    uint64_t t = 0;
    EXPECT_EQ(frame_interpolation_schedule_due(&s, 5, 100.0, &t), 0);
    ASSERT_EQ(frame_interpolation_schedule_due(&s, 35, 100.0, &t), 1);
    EXPECT_EQ(t, 30u);  // the latest slot not after now
    frame_interpolation_schedule_consume(&s);
    EXPECT_EQ(frame_interpolation_schedule_due(&s, 35, 100.0, &t), 0);
}

// One VBlank: whether the guest flipped, then the expected return value (VBlanks since the last
// flip), the phases of this VBlank and the next, and the cadence.
struct FlipStep {
    int flipped;
    uint32_t index;
    double phase, next;
    uint32_t cadence;
};

// The phase is the index divided by the cadence, and next is the index plus one divided by it,
// both limited to 1. After the first flip the cadence is still 1, so the phase reaches 1 straight
// away. The second flip comes three VBlanks later and sets the cadence to 3, which gives 0, 1/3
// and 2/3.
TEST(FrameFlipTracker, TheSecondFlipSetsTheCadence) {
    FrameFlipTracker t;
    frame_flip_tracker_reset(&t);
    const FlipStep steps[] = {
        {1, 0, 0.0, 1.0, 1},     {0, 1, 1.0, 1.0, 1},         {0, 2, 1.0, 1.0, 1},
        {1, 0, 0.0, 1.0 / 3, 3}, {0, 1, 1.0 / 3, 2.0 / 3, 3}, {0, 2, 2.0 / 3, 1.0, 3},
    };
    int n = 0;
    for (const FlipStep& s : steps) {
        SCOPED_TRACE(n++);
        double phase = -1, next = -1;
        EXPECT_EQ(frame_flip_tracker_vblank(&t, s.flipped, &phase, &next), s.index);
        EXPECT_DOUBLE_EQ(phase, s.phase);
        EXPECT_DOUBLE_EQ(next, s.next);
        EXPECT_EQ(t.cadence, s.cadence);
    }
    EXPECT_EQ(t.flips, 2u);
}

// A cadence of 0 would mean dividing by zero; it is treated as 1 and stored back as 1. A null
// pointer for the next phase is accepted.
TEST(FrameFlipTracker, ATrackerThatNeverFlipsReportsZeroThenOne) {
    FrameFlipTracker t{0, 0, 0};  // cadence 0 reads as 1
    double phase = -1;
    frame_flip_tracker_vblank(&t, 0, &phase, nullptr);
    EXPECT_EQ(phase, 0.0);
    for (int i = 0; i < 5; ++i) {
        frame_flip_tracker_vblank(&t, 0, &phase, nullptr);
        EXPECT_EQ(phase, 1.0);
    }
    EXPECT_EQ(t.cadence, 1u);
}

// The count stays at 65535 instead of wrapping to 0, which would look like a fresh flip. The flip
// after such a gap gives a cadence of 4, not the length of the gap. The flip counter stops at its
// maximum too, and a null tracker still writes phases of 0 and 1.
TEST(FrameFlipTracker, LongGapsSaturateTheCountAndCapTheCadenceAtFour) {
    FrameFlipTracker t{65535, 1, 1};
    EXPECT_EQ(frame_flip_tracker_vblank(&t, 0, nullptr, nullptr), 65535u);
    EXPECT_EQ(t.vblanks_since_flip, 65535u);
    frame_flip_tracker_vblank(&t, 1, nullptr, nullptr);
    EXPECT_EQ(t.cadence, 4u);
    t.flips = UINT32_MAX;
    frame_flip_tracker_vblank(&t, 1, nullptr, nullptr);
    EXPECT_EQ(t.flips, UINT32_MAX);
    double phase = -1, next = -1;
    EXPECT_EQ(frame_flip_tracker_vblank(nullptr, 1, &phase, &next), 0u);
    EXPECT_EQ(phase, 0.0);
    EXPECT_EQ(next, 1.0);
}

// The last four arguments are two pairs that are compared with each other: equal pairs and clear
// flags mean no new frame, while one raised flag or one differing member is enough. Any non-zero
// result counts as yes.
TEST(FrameFlip, ANewFrameIsAnyFlagOrChangedIdentity) {
    EXPECT_EQ(frame_flip_is_new_frame(0, 0, 0, 1, 2, 1, 2), 0);
    EXPECT_NE(frame_flip_is_new_frame(0, 0, 1, 1, 2, 1, 2), 0);
    EXPECT_NE(frame_flip_is_new_frame(0, 0, 0, 1, 3, 1, 2), 0);
    EXPECT_NE(frame_flip_is_new_frame(0, 0, 0, 0, 2, 1, 2), 0);
}

}  // namespace
