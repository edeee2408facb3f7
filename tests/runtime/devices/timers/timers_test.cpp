// Root counters: clocks, target and overflow events, interrupt modes,
// distances and the state section.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "runtime/core/timing/irq.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/video_timing.h"
#include "runtime/devices/timers/timers.h"

namespace {

// Drives three counters through their registers, moves time with timers_advance or timers_tick,
// and checks counts, mode bits and the interrupt bits in i_stat. The fixture resets interrupts and
// timers before each test, and the loop over distance cases calls SetUp again so that one case
// cannot leak into the next. A mode write restarts the count, so a test that needs a starting
// count writes it after the mode. Tests clear i_stat by hand between events, so that a raised bit
// belongs to the latest one.
constexpr uint32_t kMode = 4, kTarget = 8;
// Each counter has a 16-byte block, so the target of counter 2 is at TIMERS_BASE + 40.
uint32_t reg(uint32_t counter, uint32_t r) { return TIMERS_BASE + 16 * counter + r; }
// Counters 0, 1 and 2 use bits 4, 5 and 6 of i_stat.
bool line_raised(uint32_t counter) { return (i_stat >> (4 + counter)) & 1u; }

class TimersTest : public ::testing::Test {
protected:
    void SetUp() override {
        interrupts_init();
        timers_init();
        g_psx_hblank_cycles = 2146;
        g_psx_lines_per_frame = 263;
    }
    // Some tests change this global line length, so it is put back for whatever runs next in the
    // same process.
    void TearDown() override { g_psx_hblank_cycles = 2146; }
    static uint16_t value(uint32_t c) { return uint16_t(timers_read(reg(c, 0))); }
    // Returns the cycles that do not yet make a whole tick. The index must be 0 to 2, as it
    // selects from a three-entry array.
    static uint32_t remainder(uint32_t c) {
        uint32_t rem[3];
        timers_get_snapshot(nullptr, nullptr, nullptr, nullptr, rem);
        return rem[c];
    }
    // Goes through the debug call because a timers_read of the mode register clears the reached
    // bits, which later checks may still need.
    static uint32_t peek_mode(uint32_t c) {
        uint32_t m = 0;
        timers_get_debug(c, nullptr, nullptr, &m, nullptr);
        return m;
    }
};

// All ones come back as 0x7FF: guest bits 0 to 9 plus bit 10, the line level. Reached bits 11
// (target) and 12 (overflow) start clear.
TEST_F(TimersTest, ModeWriteKeepsGuestBitsSetsLineHighAndRestartsTheCount) {
    timers_write(reg(0, 0), 0x1234);
    EXPECT_EQ(value(0), 0x1234);
    timers_write(reg(0, kMode), 0xFFFFFFFFu);
    EXPECT_EQ(value(0), 0);
    EXPECT_EQ(peek_mode(0), 0x7FFu);
    timers_write(reg(0, kTarget), 0x12345);
    EXPECT_EQ(timers_read(reg(0, kTarget)), 0x2345u);
    // Offset 0xC within a block, and the block that would follow counter 2, read as 0.
    EXPECT_EQ(timers_read(reg(0, 0xC)), 0u);
    EXPECT_EQ(timers_read(TIMERS_BASE + 0x30), 0u);
}

TEST_F(TimersTest, ReadingTheModeClearsReachedBitsOnlyOnce) {
    timers_write(reg(0, kTarget), 10);
    timers_write(reg(0, kMode), 0);
    timers_advance(10);
    EXPECT_EQ(timers_read(reg(0, kMode)) & 0x1800u, 0x800u);
    EXPECT_EQ(timers_read(reg(0, kMode)) & 0x1800u, 0u);
}

// A count that starts at 0 meets target 0 again only after 65536 ticks. That tick is also the
// wrap, so both reached bits appear together.
TEST_F(TimersTest, TargetZeroWithResetRunsFullPeriodsPassingTheWrapEachTime) {
    timers_write(reg(0, kTarget), 0);
    timers_write(reg(0, kMode), 0x58);  // reset and interrupt at target, repeat
    timers_advance(65535);
    EXPECT_FALSE(line_raised(0));
    EXPECT_EQ(value(0), 0xFFFF);
    EXPECT_EQ(peek_mode(0) & 0x1800u, 0u);
    timers_advance(1);
    EXPECT_TRUE(line_raised(0));
    EXPECT_EQ(value(0), 0);
    // This register read also clears both bits, so the last check can only pass if the second
    // period sets the overflow bit again.
    EXPECT_EQ(timers_read(reg(0, kMode)) & 0x1800u, 0x1800u);
    i_stat = 0;
    timers_advance(65535);
    EXPECT_FALSE(line_raised(0));
    timers_advance(1);
    EXPECT_TRUE(line_raised(0));
    EXPECT_EQ(peek_mode(0) & 0x1000u, 0x1000u);
}

// A poll's foretelling of a counter (timers_ahead_step) answers what the
// counter reads after the same advances: short of the target, onto it with
// and without a reset there, onto and past the wrap, on a divided clock.
struct AheadCase {
    const char* name;
    uint32_t counter, mode, target, start;
    std::vector<uint32_t> steps;
};

void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.name; }

class TimerAheadTest : public TimersTest, public ::testing::WithParamInterface<AheadCase> {};

TEST_P(TimerAheadTest, StepsReadAsTheAdvancedCounter) {
    const AheadCase& c = GetParam();
    timers_write(reg(c.counter, kMode), c.mode);
    timers_write(reg(c.counter, kTarget), c.target);
    timers_write(reg(c.counter, 0), c.start);
    TimerAhead a;
    timers_ahead_begin(reg(c.counter, 0), &a);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const uint32_t foretold = timers_ahead_step(&a, c.steps[i]);
        timers_advance(c.steps[i]);
        EXPECT_EQ(foretold, value(c.counter)) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Ahead, TimerAheadTest,
                         ::testing::Values(AheadCase{"short_of_the_target", 0, 0x000, 0x100, 0x10, {5, 5, 0, 200}},
                                           AheadCase{"onto_the_target_reset", 0, 0x008, 0x100, 0xF0, {15, 1, 1}},
                                           AheadCase{"one_before_the_target_reset", 0, 0x008, 0x100, 0xF0, {15, 2}},
                                           AheadCase{"onto_the_target_kept", 0, 0x000, 0x100, 0xF0, {16, 1}},
                                           AheadCase{"past_the_target_reset", 0, 0x008, 0x100, 0xF0, {20, 300}},
                                           AheadCase{"onto_the_wrap", 0, 0x000, 0x100, 0xFFF0, {15, 1, 1}},
                                           AheadCase{"past_the_wrap", 0, 0x000, 0x100, 0xFFF0, {40, 0x1FFFF}},
                                           AheadCase{"target_zero_reset", 0, 0x008, 0x000, 0xFFFE, {1, 1, 1}},
                                           AheadCase{"divided_clock", 2, 0x200, 0x100, 0xFE, {7, 9, 16, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ClockCase {
    const char* name;
    uint32_t counter, mode, hblank;
    std::vector<uint32_t> steps;
    uint16_t ticks;
    uint32_t remainder;
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter, since TimersTest already brings the ::testing::Test
// base.
class TimerClockTest : public TimersTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(TimerClockTest, TicksAndRemainder) {
    const ClockCase& c = GetParam();
    g_psx_hblank_cycles = c.hblank;
    timers_write(reg(c.counter, kMode), c.mode);
    // Steps are applied one by one to show that leftovers carry over: dot-clock steps 12 and 3
    // give 2 ticks with 2 left, then 2 + 3 = 5 makes the third.
    for (uint32_t s : c.steps) timers_advance(s);
    EXPECT_EQ(value(c.counter), c.ticks);
    EXPECT_EQ(remainder(c.counter), c.remainder);
}

// Expected values are the quotient and rest of the total cycles: 21 = 2 * 8 + 5 for the divider,
// and 10000 = 4 * 2146 + 1416 for scanlines.
INSTANTIATE_TEST_SUITE_P(
    Clocks, TimerClockTest,
    ::testing::Values(ClockCase{"div8_three_sevens", 2, 0x200, 2146, {7, 7, 7}, 2, 5},
                      ClockCase{"hblank_2146", 1, 0x100, 2146, {10000}, 4, 1416},
                      ClockCase{"hblank_zero_counts_as_one", 1, 0x100, 0, {9}, 9, 0},
                      ClockCase{"dot_clock", 0, 0x100, 2146, {12, 3}, 3, 0},
                      ClockCase{"cpu_clock_counter2_bit8_ignored", 2, 0x100, 2146, {12}, 12, 0},
                      ClockCase{"cpu_clock", 1, 0x000, 2146, {1000}, 1000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The mode write leaves bit 10 high. Event 1 pulls it low and raises the interrupt, event 2
// returns it high without one, and so on.
TEST_F(TimersTest, ToggleModeRaisesOnEveryOtherTargetEvent) {
    timers_write(reg(1, kTarget), 100);
    timers_write(reg(1, kMode), 0x80 | 0x40 | 0x10 | 0x08);  // toggle, repeat, at target, reset
    uint64_t fired0 = 0;
    timers_get_debug(1, nullptr, nullptr, nullptr, &fired0);
    for (int event = 1; event <= 6; ++event) {
        i_stat = 0;
        timers_advance(100);
        const bool odd = event % 2 == 1;
        EXPECT_EQ(line_raised(1), odd) << "event " << event;
        EXPECT_EQ((peek_mode(1) >> 10) & 1u, odd ? 0u : 1u) << "event " << event;
    }
    uint64_t fired = 0;
    timers_get_debug(1, nullptr, nullptr, nullptr, &fired);
    // The fired count grows on all six target events, though only three of them raise the line.
    EXPECT_EQ(fired - fired0, 6u);
}

TEST_F(TimersTest, OneShotPulseFiresOnceAndKeepsNotingTargetHits) {
    timers_write(reg(2, kTarget), 50);
    timers_write(reg(2, kMode), 0x10 | 0x08);  // pulse, one-shot, at target, reset
    timers_advance(50);
    EXPECT_TRUE(line_raised(2));
    EXPECT_EQ(peek_mode(2) & 0x470u, 0x400u);  // line high again, interrupt bits gone
    i_stat = 0;
    // Clears the target bit left by the first hit, so the final check proves that the second hit
    // set it anew.
    timers_read(reg(2, kMode));
    timers_advance(50);
    EXPECT_FALSE(line_raised(2));
    EXPECT_EQ(peek_mode(2) & 0x800u, 0x800u);
}

TEST_F(TimersTest, OverflowInterruptAtWrap) {
    timers_write(reg(0, kTarget), 0x8000);
    timers_write(reg(0, kMode), 0x20 | 0x40);
    // Must follow the mode write, which would zero it. From 0xFFF0 the wrap is 16 ticks away and
    // the target 0x8000 is not crossed.
    timers_write(reg(0, 0), 0xFFF0);
    timers_advance(0x10);
    EXPECT_TRUE(line_raised(0));
    EXPECT_EQ(value(0), 0);
}

TEST_F(TimersTest, InterruptLandsOnTheCycleTheDistanceNames) {
    struct Case {
        uint32_t counter, mode, target, pre;
    };
    // The cycles already advanced shorten the distance: the dot clock needs 300 * 5 - 3 = 1497,
    // the scanline clock 3 * 2146 - 100 = 6338 and the divider 77 * 8 - 5 = 611.
    const Case cases[] = {
        {0, 0x58, 1000, 0},          // CPU clock
        {0, 0x158, 300, 3},          // dot clock with a remainder of 3
        {1, 0x158, 3, 100},          // scanline clock
        {2, 0x258, 77, 5},           // divide by 8
        {2, 0x260, 0x9000, 1},       // overflow only
        {0, 0x070, 0x9000, 0x20},    // overflow and target: the nearer wins
    };
    for (const Case& c : cases) {
        SetUp();
        timers_write(reg(c.counter, kTarget), c.target);
        timers_write(reg(c.counter, kMode), c.mode);
        timers_advance(c.pre);
        i_stat = 0;
        const uint32_t d = timers_cycles_to_irq(0x70);
        ASSERT_NE(d, 0xFFFFFFFFu);
        // Stopping one cycle short catches a distance that is too long; the single cycle after it
        // catches one that is too short.
        timers_advance(d - 1);
        EXPECT_FALSE(line_raised(c.counter)) << c.counter << " mode " << std::hex << c.mode;
        timers_advance(1);
        EXPECT_TRUE(line_raised(c.counter)) << c.counter << " mode " << std::hex << c.mode;
    }
}

// The argument is an interrupt mask with the same bits as i_stat, and 0xFFFFFFFF means that no
// unmasked counter has an interrupt coming.
TEST_F(TimersTest, DistanceIgnoresMaskedCountersAndCountersWithoutInterrupts) {
    timers_write(reg(0, kTarget), 5);
    timers_write(reg(0, kMode), 0x50);
    timers_write(reg(2, kTarget), 500);
    timers_write(reg(2, kMode), 0x50);
    EXPECT_EQ(timers_cycles_to_irq(0x70), 5u);
    EXPECT_EQ(timers_cycles_to_irq(0x60), 500u);  // I_MASK bit 4 clear
    EXPECT_EQ(timers_cycles_to_irq(0x20), 0xFFFFFFFFu);
    timers_write(reg(1, kMode), 0x08);  // no interrupt bits
    EXPECT_EQ(timers_cycles_to_irq(0x20), 0xFFFFFFFFu);
}

// Target 0 is 65536 lines away, and 65536 * 0x100000 is 2^36 cycles. Cut to 32 bits, that product
// would be 0, an interrupt due at once.
TEST_F(TimersTest, ScanlineDistanceIsCappedAt32Bits) {
    g_psx_hblank_cycles = 0x100000;
    timers_write(reg(1, kTarget), 0);
    timers_write(reg(1, kMode), 0x150);
    EXPECT_EQ(timers_cycles_to_irq(0x20), 0xFFFFFFFFu);
}

// 800 cycles are less than one 2146-cycle line, yet counter 1 gains all 263 lines of the frame.
// The other two follow the cycles: 800 / 8 = 100, and 800.
TEST_F(TimersTest, WholeFrameTickStepsScanlinesOncePerLine) {
    timers_write(reg(1, kMode), 0x100);
    timers_write(reg(2, kMode), 0x200);
    timers_write(reg(0, kMode), 0);
    timers_tick(800);
    EXPECT_EQ(value(1), 263);
    EXPECT_EQ(value(2), 100);
    EXPECT_EQ(value(0), 800);
}

TEST_F(TimersTest, StateSectionRoundTripsAndRefusesDamage) {
    timers_write(reg(0, kTarget), 0x1111);
    timers_write(reg(1, kMode), 0x1D8);
    timers_write(reg(2, kMode), 0x200);
    timers_advance(1234);
    uint8_t saved[TIMERS_STATE_BYTES];
    ASSERT_EQ(timers_snapshot_bytes(), 48u);
    ASSERT_EQ(timers_snapshot_write(saved, sizeof saved), 1);
    EXPECT_EQ(timers_snapshot_write(saved, 47), 0);
    // Wipes the counters so that the matching bytes below must come from the restored section.
    timers_init();
    ASSERT_EQ(timers_snapshot_read(saved, sizeof saved), 1);
    uint8_t again[TIMERS_STATE_BYTES];
    timers_snapshot_write(again, sizeof again);
    EXPECT_EQ(std::memcmp(saved, again, sizeof saved), 0);
    EXPECT_EQ(remainder(2), 1234u % 8);

    struct Damage {
        size_t offset;
        uint8_t byte;
    };
    // Each entry breaks one field of a valid section: remainders must stay below their divisor, so
    // 5 and 8 are the first refused values, and a latch may only be 0 or 1.
    const Damage damage[] = {
        {6 + 1, 0x20},   // counter 0 mode bit 13
        {24, 2},         // latch 2
        {36, 5},         // dot-clock remainder 5
        {44, 8},         // divide-by-8 remainder 8
        {40 + 2, 1},     // scanline remainder 0x10000
    };
    for (const Damage& d : damage) {
        uint8_t bad[TIMERS_STATE_BYTES];
        std::memcpy(bad, saved, sizeof bad);
        bad[d.offset] = d.byte;
        timers_init();
        EXPECT_EQ(timers_snapshot_read(bad, sizeof bad), 0) << d.offset;
        // The saved mode of counter 1 is nonzero, so a section loaded in part before the refusal
        // would show here.
        EXPECT_EQ(peek_mode(1), 0u) << "a refused section changed the counters";
    }
    EXPECT_EQ(timers_snapshot_read(saved, 47), 0);
    EXPECT_EQ(timers_snapshot_read(nullptr, 48), 0);
}

TEST_F(TimersTest, StateSectionWritesReadsAndWritesAgainByteIdentically) {
    const uint16_t values[3] = {0x1234, 0x0042, 0xBEEF};
    const uint32_t modes[3] = {0x0D58, 0x1F7F, 0x0A80};
    const uint16_t targets[3] = {0x2000, 0x0007, 0xFFFF};
    const uint32_t latches[3] = {1, 0, 1};
    // The largest remainders accepted for divisors 5, 2146 and 8.
    const uint32_t remainders[3] = {4, 2145, 7};
    ASSERT_EQ(timers_set_snapshot(values, modes, targets, latches, remainders), 1);
    uint8_t first[TIMERS_STATE_BYTES];
    ASSERT_EQ(timers_snapshot_write(first, sizeof first), 1);
    // Fixed offsets: values 0, modes 6, targets 18, latches 24, remainders 36.
    EXPECT_EQ(first[2], 0x42);
    EXPECT_EQ(first[6 + 4 + 1], 0x1F);
    EXPECT_EQ(first[18 + 4], 0xFF);
    EXPECT_EQ(first[24 + 8], 1);
    // Low byte first: 2145 is 0x0861, stored as 0x61 and then 0x08.
    EXPECT_EQ(first[36 + 4] | (first[36 + 5] << 8), 2145);
    timers_power_on_reset();
    ASSERT_EQ(timers_snapshot_read(first, sizeof first), 1);
    uint8_t second[TIMERS_STATE_BYTES];
    ASSERT_EQ(timers_snapshot_write(second, sizeof second), 1);
    EXPECT_EQ(std::memcmp(first, second, sizeof first), 0);
}

TEST_F(TimersTest, PowerOnResetClearsCountersRemaindersAndFiredCounts) {
    timers_write(reg(2, kTarget), 3);
    timers_write(reg(2, kMode), 0x258);
    // 101 cycles are 12 ticks with 5 left over, and 12 ticks hit target 3 four times, so both the
    // fired count and the remainder are nonzero before the reset.
    timers_advance(101);
    uint64_t fired = 0;
    timers_get_debug(2, nullptr, nullptr, nullptr, &fired);
    ASSERT_GT(fired, 0u);
    ASSERT_NE(remainder(2), 0u);
    timers_power_on_reset();
    // Nonzero starting values make the test fail if the debug call leaves an output unwritten.
    uint16_t v = 1, t = 1;
    uint32_t m = 1;
    timers_get_debug(2, &v, &t, &m, &fired);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(m, 0u);
    EXPECT_EQ(fired, 0u);
    EXPECT_EQ(remainder(2), 0u);
}

TEST_F(TimersTest, WatchdogReadsFromAnotherThread) {
    timers_write(reg(1, kTarget), 10);
    timers_write(reg(1, kMode), 0x58);
    uint64_t fired0 = 0;
    timers_get_debug(1, nullptr, nullptr, nullptr, &fired0);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        uint16_t v, t;
        uint32_t m;
        uint64_t f;
        while (!stop.load()) timers_get_debug(1, &v, &t, &m, &f);
        timers_get_debug(3, &v, nullptr, nullptr, nullptr);  // ignored
    });
    // 2000 * 7 = 14000 cycles with a period of 10 give 1400 events, and steps of 7 often end
    // between two of them.
    for (int i = 0; i < 2000; ++i) timers_advance(7);
    stop = true;
    // The thread must be joined before its object is destroyed, or std::thread ends the process.
    reader.join();
    uint64_t fired = 0;
    timers_get_debug(1, nullptr, nullptr, nullptr, &fired);
    EXPECT_EQ(fired - fired0, 1400u);
}

}  // namespace
