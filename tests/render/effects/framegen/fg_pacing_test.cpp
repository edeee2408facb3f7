// Frame-generation pacing: refreshes per guest frame, the plan and its limits,
// the due grid and phase, the breaker's back-offs, the ceiling and the cost
// estimator's probes.
#include <gtest/gtest.h>

#include <cstdint>

#include "render/effects/framegen/fg_control.h"
#include "render/effects/framegen/fg_pacing.h"
#include "render/effects/framegen/fg_state.h"

namespace {

// Checks the arithmetic that decides how many frames to generate between two guest frames, when
// each is due, and when to hold back. Most functions take the time as an argument, so back-offs,
// recovery and probes are stepped through with chosen numbers and no waiting. The breaker, the
// ceiling, the cost estimator and the pace clock carry state from call to call, so the order of
// calls within their tests matters. The last test joins breaker and ceiling through the shared
// state, with a clock it sets by hand.
TEST(FgPacing, RefreshesPerGuestFrame) {
    struct Case {
        double period, rate;
        int slots;
    };
    // The count is rounded up: 61 Hz over a thirtieth of a second is 2.03 refreshes and gives 3,
    // while 59.94 Hz gives 1.998 and so 2. It stops at 64, and a period or rate that is not
    // positive gives 0.
    const Case cases[] = {
        {1.0 / 30, 60.0, 2}, {1.0 / 30, 59.94, 2}, {1.0 / 30, 61.0, 3}, {1.0 / 60, 60.0, 1},
        {1.0, 1000.0, 64},   {0.0, 60.0, 0},       {1.0 / 30, 0.0, 0},  {-1.0, 60.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << " s at " << c.rate << " Hz");
        EXPECT_EQ(fg_slots(c.period, c.rate), c.slots);
    }
    // Three slots in a thirtieth of a second make 90 Hz, the rate that the rounded count really
    // fills.
    EXPECT_DOUBLE_EQ(fg_plan_hz(1.0 / 30, 61.0), 90.0);
    EXPECT_DOUBLE_EQ(fg_plan_hz(0.0, 61.0), 61.0) << "the rate unchanged without a period";
    EXPECT_DOUBLE_EQ(fg_step_s(1.0 / 30, 120.0, 3), 1.0 / 120);
    // Without a rate the period is shared among the generated frames and the real one: 0.1 / (4 +
    // 1) = 0.02. With none generated the step is the whole period, and a negative period gives 0.
    EXPECT_DOUBLE_EQ(fg_step_s(0.1, 0.0, 4), 0.02);
    EXPECT_DOUBLE_EQ(fg_step_s(0.1, 0.0, 0), 0.1);
    EXPECT_DOUBLE_EQ(fg_step_s(-0.1, 0.0, 0), 0.0);
}

TEST(FgPacing, PlanLimits) {
    struct Case {
        const char* what;
        double period, rate, real, gen, share;
        int ceiling, n;
    };
    const double p = 1.0 / 30;
    // The budget is share x period, about 28.3 ms here, and the real frame's cost comes off first.
    // With no estimate, one frame is allowed if a third of the budget is free. Otherwise the
    // smallest limit wins: 144 Hz has 5 slots and so at most 4 frames, and a cost of budget / 2.5
    // fits twice.
    const Case cases[] = {
        {"no rate", p, 0.0, 0.0, 0.001, 0.85, 15, 0},
        {"no period", 0.0, 60.0, 0.0, 0.001, 0.85, 15, 0},
        {"no ceiling", p, 60.0, 0.0, 0.001, 0.85, 0, 0},
        {"one slot", 1.0 / 60, 60.0, 0.0, 0.001, 0.85, 15, 0},
        {"real frame fills the budget", p, 60.0, 0.85 * p, 0.001, 0.85, 15, 0},
        {"no estimate, a third free", p, 60.0, 0.85 * p * 2 / 3 - 1e-6, 0.0, 0.85, 15, 1},
        {"no estimate, under a third free", p, 60.0, 0.85 * p * 2 / 3 + 1e-6, 0.0, 0.85, 15, 0},
        {"slots - 1 at 60 Hz", p, 60.0, 0.001, 0.0001, 0.85, 15, 1},
        {"slots - 1 at 144 Hz", p, 144.0, 0.001, 0.0001, 0.85, 15, 4},
        {"ceiling", p, 240.0, 0.001, 0.0001, 0.85, 3, 3},
        {"cost divides the room", p, 240.0, 0.0, 0.85 * p / 2.5, 0.85, 15, 2},
        {"too dear", p, 240.0, 0.0, p, 0.85, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fg_plan(c.period, c.rate, c.real, c.gen, c.share, c.ceiling), c.n);
    }
}

TEST(FgPacing, DueGridAndPhase) {
    struct Due {
        uint64_t prev, now, step, next;
    };
    // Late by 40 of 100, the next due time stays on the old grid at 1100, so small delays do not
    // add up. Late by 50, the grid starts again from now and gives 1150.
    const Due dues[] = {
        {0, 500, 100, 600},     // no previous due: restart
        {1000, 1040, 100, 1100},  // within half a step: the grid continues
        {1000, 1050, 100, 1150},  // half a step late: restart
        {1000, 990, 100, 1090},   // due in the future: restart
        {1000, 1000, 100, 1100},
    };
    for (const Due& d : dues) EXPECT_EQ(fg_next_due(d.prev, d.now, d.step), d.next) << d.prev << " " << d.now;
    // The phase is the sum of the first two values over the period, (100 + 100) / 1000. A period
    // of 0 gives 0 rather than a division.
    EXPECT_DOUBLE_EQ(fg_clock_phase(100, 100, 1000), 0.2);
    EXPECT_EQ(fg_clock_phase(885, 100, 1000), 0.0) << "a phase of exactly 0.985 comes too late";
    EXPECT_DOUBLE_EQ(fg_clock_phase(884, 100, 1000), 0.984);
    EXPECT_EQ(fg_clock_phase(5, 5, 0), 0.0);
}

TEST(FgPacing, BreakerBacksOffAndResets) {
    FgBreaker b;
    fg_breaker_init(&b, k_fg_brk_redraw[0], k_fg_brk_redraw[1], k_fg_brk_redraw[2]);
    EXPECT_EQ(fg_breaker_open(&b, 0.0), 1);
    // Each trip lands within 2 s of the previous back-off's end.
    struct Step {
        double at, backoff;
    };
    // The first trip blocks until 10.5, and the one at 11.0 comes soon after, so the back-off
    // doubles; the same holds at 13 and 15. The fourth ends at 19, and by 30 the quiet time is
    // long enough to begin again at 0.5.
    const Step steps[] = {{10.0, 0.5}, {11.0, 1.0}, {13.0, 2.0}, {15.0, 4.0}, {30.0, 0.5}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        EXPECT_DOUBLE_EQ(fg_breaker_trip(&b, s.at, "queue backed up"), s.backoff);
        EXPECT_EQ(fg_breaker_open(&b, s.at), 0);
        // The breaker is open again at the very instant its back-off ends, not just after it.
        EXPECT_EQ(fg_breaker_open(&b, s.at + s.backoff), 1);
    }
    // A trip while blocked only counts and keeps its reason.
    const double until = b.open_until;
    fg_breaker_trip(&b, 30.1, "guest late");
    EXPECT_EQ(b.open_until, until);
    EXPECT_EQ(b.trips, 6);
    EXPECT_STREQ(b.reason, "guest late");
    // The doubling stops at the maximum.
    fg_breaker_init(&b, 0.1, 1.0, 1.0);
    double t = 0.0, last = 0.0;
    for (int i = 0; i < 6; ++i) {
        last = fg_breaker_trip(&b, t, "x");
        // Half a second after each end keeps every trip in the doubling range: 0.1, 0.2, 0.4, 0.8,
        // and then 1.0 twice instead of 1.6 and more.
        t = b.open_until + 0.5;
    }
    EXPECT_DOUBLE_EQ(last, 1.0);
}

TEST(FgPacing, CeilingTripsAndRecovers) {
    struct Case {
        const char* what;
        int start, n, after;
    };
    // A trip lowers the ceiling to one below the count in use, but not under 1, and it never
    // raises a ceiling that is already lower.
    const Case cases[] = {
        {"one lowers 15 to 1", 15, 1, 1}, {"two lowers to 1", 15, 2, 1}, {"five lowers to 4", 15, 5, 4},
        {"five on 3 leaves 3", 3, 5, 3},  {"zero is ignored", 15, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FgCeiling ce;
        fg_ceiling_init(&ce, 15, 2.0);
        ce.current = c.start;
        fg_ceiling_trip(&ce, c.n, 100.0);
        EXPECT_EQ(ce.current, c.after);
        EXPECT_EQ(ce.last_step, c.n > 0 ? 100.0 : -1e30) << "the recovery timer restarts on any trip";
    }
    FgCeiling ce;
    fg_ceiling_init(&ce, 15, 2.0);
    fg_ceiling_trip(&ce, 1, 100.0);
    EXPECT_EQ(fg_ceiling_get(&ce, 101.9), 1);
    EXPECT_EQ(fg_ceiling_get(&ce, 102.0), 2);
    // Steps fall due at 102, 104 and 106, so a late call catches up on all that have passed.
    EXPECT_EQ(fg_ceiling_get(&ce, 106.5), 4) << "one step per period since the trip";
    EXPECT_EQ(fg_ceiling_get(&ce, 1000.0), 15);
}

TEST(FgPacing, EstimatorProbesWhileOverBudget) {
    FgCostEstimator e;
    fg_cost_init(&e, 2.0, 16.0);
    EXPECT_EQ(fg_cost_estimate(&e, 0.0, 0.01), 0.0) << "no estimate yet";
    // The next two samples are counted as cold and dropped, so their cost of 0.05 never reaches
    // the estimate.
    fg_cost_cold(&e, 2);
    fg_cost_add(&e, 0.05, 0.01);
    fg_cost_add(&e, 0.05, 0.01);
    EXPECT_EQ(e.cold_skipped, 2);
    fg_cost_add(&e, 0.0, 0.01);
    EXPECT_EQ(e.samples, 0) << "a cost of 0 is ignored";
    fg_cost_add(&e, 0.02, 0.01);
    fg_cost_add(&e, 0.03, 0.01);
    // The first sample is taken as it is; later ones enter with a weight of one fifth, here 0.022.
    EXPECT_DOUBLE_EQ(e.estimate, 0.2 * 0.03 + 0.8 * 0.02);
    // Over budget: the estimate, until a probe interval passed; then one 0.
    EXPECT_GT(fg_cost_estimate(&e, 10.0, 0.01), 0.0);
    EXPECT_GT(fg_cost_estimate(&e, 11.9, 0.01), 0.0);
    EXPECT_EQ(fg_cost_estimate(&e, 12.0, 0.01), 0.0);
    EXPECT_EQ(e.probes, 1);
    EXPECT_GT(fg_cost_estimate(&e, 12.5, 0.01), 0.0) << "the estimate while the probe is out";
    // The probe's sample replaces the estimate; over budget doubles the interval.
    fg_cost_add(&e, 0.04, 0.01);
    EXPECT_DOUBLE_EQ(e.estimate, 0.04);
    EXPECT_DOUBLE_EQ(e.probe_interval, 4.0);
    // An unanswered probe ends after its interval and the wait starts again.
    EXPECT_GT(fg_cost_estimate(&e, 13.0, 0.01), 0.0);
    EXPECT_EQ(fg_cost_estimate(&e, 17.0, 0.01), 0.0);
    EXPECT_GT(fg_cost_estimate(&e, 21.0, 0.01), 0.0) << "unanswered: probing ends";
    EXPECT_EQ(e.probing, 0);
    EXPECT_EQ(e.over_since, 21.0);
    // A probe that fits returns the interval to its start; within budget, over_since clears.
    e.probing = 1;
    e.probe_started = 21.0;
    fg_cost_add(&e, 0.005, 0.01);
    EXPECT_DOUBLE_EQ(e.probe_interval, 2.0);
    EXPECT_EQ(e.over_since, -1.0);
    // The outlier cap.
    e.cap_outliers = 1;
    fg_cost_add(&e, 1.0, 0.0);
    // The sample of 1.0 is cut to four times the estimate, 0.02, before it is blended in, so one
    // spike moves the estimate only to 0.008.
    EXPECT_DOUBLE_EQ(e.estimate, 0.2 * 0.02 + 0.8 * 0.005);
}

TEST(FgPacing, PaceClockSnapsJitterAndFlagsLateBoundaries) {
    FgPaceClock c = {};
    const double p = 1.0 / 30, tol = 2.0 / 30;
    // A period of 0 is ignored and does not start the clock; the next call, with a real period,
    // does.
    EXPECT_EQ(fg_pace_note(&c, 1.0, 0.0, tol), 0);
    EXPECT_EQ(c.started, 0u);
    EXPECT_EQ(fg_pace_note(&c, 1.0, p, tol), 0);
    EXPECT_DOUBLE_EQ(c.expected, 1.0 + p);
    EXPECT_EQ(fg_pace_note(&c, 1.0 + p + 0.002, p, tol), 0);
    EXPECT_DOUBLE_EQ(c.expected, 1.0 + 2 * p) << "jitter snaps to the schedule";
    EXPECT_EQ(fg_pace_note(&c, 1.0 + 2 * p + tol + 0.01, p, tol), 1);
    // Past the tolerance the schedule is given up and restarts from the actual time, so one long
    // delay is not reported again at the following boundary.
    EXPECT_DOUBLE_EQ(c.expected, 1.0 + 3 * p + tol + 0.01);
}

uint64_t s_clock_ns = 0;
uint64_t clock_ns() { return s_clock_ns; }

TEST(FgPacing, CompositeTripCountsAndUsesTheMethodsBreaker) {
    // The pacing state and counters are global, so they are reset before the test and again after
    // it.
    fg_power_on_reset();
    fg_set_clock_for_test(clock_ns);
    s_clock_ns = 5'000'000'000ull;
    g_fg.plan.last_n.store(4);
    EXPECT_DOUBLE_EQ(fg_trip("guest late"), 0.5);
    EXPECT_EQ(g_fg.pacing.brk_init, 1);
    EXPECT_EQ(g_fg_stats.trip_late.load(), 1u);
    EXPECT_EQ(g_fg.pacing.ceil.current, 3) << "the ceiling falls below the count in use";
    // The other method has its own, shorter back-off of 0.1. Because the breaker is set up anew,
    // its trip count is 1 afterwards and not 2.
    g_fg.ctl.reproject.store(1);
    s_clock_ns = 9'000'000'000ull;
    EXPECT_DOUBLE_EQ(fg_trip("queue backed up"), 0.1) << "a method change sets the breaker up anew";
    EXPECT_EQ(g_fg.pacing.brk_init, 2);
    EXPECT_EQ(g_fg_stats.trip_bp.load(), 1u);
    EXPECT_EQ(g_fg.pacing.brk.trips, 1);
    fg_set_clock_for_test(nullptr);
    fg_power_on_reset();
}

}  // namespace
