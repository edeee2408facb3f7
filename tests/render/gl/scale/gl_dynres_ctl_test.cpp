// The two dynamic-resolution controllers over scripted samples and clocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "render/gl/scale/gl_dynres_ctl.h"

namespace {

constexpr double kP = 1.0 / 60.0;

// Feeds one frame-load window (30 VBlanks at 60 Hz) ending at `t`; `late` of
// them arrive late. Returns the level.
int fl_window(DynresState& s, double t, double load, int late) {
    int lv = 0;
    for (int i = 0; i < 30; ++i) {
        DynresSample smp{kP, i < late ? 1.2 * kP : kP, load * kP, 0};
        lv = dynres_sample(&s, t - (29 - i) * kP, &smp);
    }
    return lv;
}

// One render-cost window of `n` VBlanks of `period`, `gpu_n` of them with a
// measured GPU frame at `load`, each with `bp` seconds of back-pressure.
int rt_window(DynrtState& s, double t, double load, double bp = 0.0, int n = 15, int gpu_n = -1,
              double period = kP, double interval = -1.0) {
    if (gpu_n < 0) gpu_n = n;
    if (interval < 0) interval = period;
    int lv = 0;
    for (int i = 0; i < n; ++i) {
        DynrtSample smp{period, interval, i < gpu_n ? 1 : 0, i < gpu_n ? load * period : 0.0, bp, 0, 0.0};
        lv = dynrt_sample(&s, t - (n - 1 - i) * period, &smp);
    }
    return lv;
}

DynrtState rt_no_descent(int floor, int ceiling, int level) {
    DynrtParams p;
    dynrt_default_params(&p);
    p.descent_arm_s = 0.0;
    DynrtState s;
    dynrt_init(&s, &p, floor, ceiling, level);
    return s;
}

}  // namespace

TEST(DynresCtl, InitClampsAndStartsAtTheGivenLevel) {
    struct Case {
        int floor, ceiling, level;
        int want_floor, want_ceiling, want_level;
    } cases[] = {
        {1, 4, 4, 1, 4, 4}, {0, 40, 50, 1, 32, 32}, {5, 4, 1, 4, 4, 4}, {2, 0, 0, 1, 1, 1}, {1, 8, -3, 1, 8, 1},
    };
    for (const Case& c : cases) {
        DynresState s;
        dynres_init(&s, nullptr, c.floor, c.ceiling, c.level);
        EXPECT_EQ(s.c.floor, c.want_floor);
        EXPECT_EQ(s.c.ceiling, c.want_ceiling);
        EXPECT_EQ(s.c.level, c.want_level);
        EXPECT_STREQ(s.c.reason, "start");
        EXPECT_DOUBLE_EQ(s.c.share, 0.6);
        EXPECT_DOUBLE_EQ(s.c.lvl_block_len[3], 10.0);
        EXPECT_DOUBLE_EQ(s.c.down_len, 30.0);
    }
}

TEST(DynresCtl, BusyWindowStepsToTheHighestLevelPredictedUnderTheTarget) {
    DynresState s;
    dynres_init(&s, nullptr, 1, 4, 4);
    EXPECT_NEAR(dynres_predict(&s, 0.95, 4, 3), 0.95 * (9.0 / 16.0 * 0.6 + 0.4), 1e-12);
    EXPECT_EQ(fl_window(s, 10.0, 0.95, 3), 3);
    EXPECT_STREQ(s.c.reason, "busy with late frames");
    EXPECT_EQ(s.c.downs, 1u);
    EXPECT_EQ(s.c.windows, 1u);

    // Two windows over 0.92 without late frames are busy too.
    dynres_init(&s, nullptr, 1, 4, 4);
    EXPECT_EQ(fl_window(s, 10.0, 0.95, 0), 4);
    EXPECT_EQ(fl_window(s, 10.5, 0.95, 0), 3);
    EXPECT_STREQ(s.c.reason, "busy for two windows");

    // A heavy load at level 4 goes straight to the floor when nothing fits.
    dynres_init(&s, nullptr, 1, 4, 4);
    EXPECT_EQ(fl_window(s, 10.0, 3.0, 3), 1);
}

TEST(DynresCtl, IneffectiveDownStepIsUndoneAndBlocksDownStepsDoublingToTheLongest) {
    DynresState s;
    dynres_init(&s, nullptr, 1, 4, 4);
    // A block begun more than 300 s after the last starts short again.
    const double blocks[] = {30, 60, 120, 240, 480, 30};
    double t = 10.0;
    for (double block : blocks) {
        ASSERT_EQ(fl_window(s, t, 0.95, 3), 3) << block;
        ASSERT_EQ(fl_window(s, t + 0.5, 0.95, 3), 3);  // not judged
        ASSERT_EQ(fl_window(s, t + 1.0, 0.95, 3), 3);  // judged: nothing gained
        EXPECT_STREQ(s.c.reason, "down step did not lower the load (not resolution-bound)");
        EXPECT_DOUBLE_EQ(s.c.down_until - (t + 1.0), block);
        ASSERT_EQ(fl_window(s, t + 1.5, 0.95, 3), 3);  // the undo waits a second
        ASSERT_EQ(fl_window(s, t + 2.0, 0.95, 3), 4);
        EXPECT_STREQ(s.c.reason, "undo");
        ASSERT_EQ(fl_window(s, t + 2.5, 0.95, 3), 4) << "down steps are blocked";
        t = s.c.down_until + 0.5;
    }
    EXPECT_EQ(s.c.undos, 6u);
    // Long after the last block the length starts again.
    t += 400.0;
    fl_window(s, t, 0.95, 3);
    fl_window(s, t + 0.5, 0.95, 3);
    fl_window(s, t + 1.0, 0.95, 3);
    EXPECT_DOUBLE_EQ(s.c.down_until - (t + 1.0), 30.0);
}

TEST(DynresCtl, EffectiveDownStepLearnsTheScaledShare) {
    DynresState s;
    dynres_init(&s, nullptr, 1, 4, 4);
    fl_window(s, 10.0, 0.95, 3);
    fl_window(s, 10.5, 0.6, 0);
    fl_window(s, 11.0, 0.6, 0);
    const double est = (0.6 / 0.95 - 1.0) / (9.0 / 16.0 - 1.0);
    EXPECT_NEAR(s.c.share, 0.6 + (est - 0.6) * 0.3, 1e-9);
    EXPECT_EQ(s.c.undos, 0u);
    EXPECT_LT(s.c.down_until, 10.0);
}

TEST(DynresCtl, RelapsedLevelBlocksTheWayUpDoublingToTheLongest) {
    DynresState s;
    dynres_init(&s, nullptr, 1, 4, 3);
    const double blocks[] = {10, 20, 40, 80, 160, 160};
    double t = 100.0;
    for (double block : blocks) {
        // Quiet windows arm the step up; the next spare frame takes it.
        double tw = t;
        for (int w = 0; w < 20 && s.c.level == 3; ++w, tw += 0.5) {
            fl_window(s, tw, 0.3, 0);
            if (s.c.armed) {
                DynresSample spare{kP, kP, 0.1 * kP, 0};
                dynres_sample(&s, tw + kP, &spare);
            }
        }
        ASSERT_EQ(s.c.level, 4) << block;
        EXPECT_STREQ(s.c.reason, "headroom");
        // Busy within ten seconds: down again, and level 4 is blocked.
        double td = tw;
        for (int w = 0; w < 4 && s.c.level == 4; ++w) fl_window(s, td += 0.5, 0.95, 3);
        ASSERT_EQ(s.c.level, 3) << block;
        EXPECT_DOUBLE_EQ(s.c.lvl_block_until[4] - td, block);
        EXPECT_GT(dynres_up_blocked_s(&s, 4, td), 0.0);
        fl_window(s, td + 0.5, 0.3, 0);
        fl_window(s, td + 1.0, 0.3, 0);
        t = std::max(s.c.lvl_block_until[4], td + 6.0) + 1.0;
    }
    EXPECT_EQ(s.c.relapses, 6u);
    EXPECT_DOUBLE_EQ(dynres_up_blocked_s(&s, 40, t), 0.0);
}

TEST(DynresCtl, SkipsHoldsGapsAndForce) {
    DynresState s;
    dynres_init(&s, nullptr, 1, 4, 4);
    // Half a window, then a skip drops it as held.
    for (int i = 0; i < 15; ++i) {
        DynresSample smp{kP, kP, 0.95 * kP, 0};
        dynres_sample(&s, 1.0 + i * kP, &smp);
    }
    DynresSample skip{kP, kP, 0.95 * kP, 1};
    dynres_sample(&s, 2.0, &skip);
    EXPECT_EQ(s.c.held_windows, 1u);
    EXPECT_EQ(s.c.w_frames, 0);
    // A gap holds for a second.
    DynresSample gap{kP, 5 * kP, kP, 0};
    dynres_sample(&s, 3.0, &gap);
    EXPECT_STREQ(s.c.reason, "gap");
    EXPECT_DOUBLE_EQ(s.c.hold_until, 4.0);
    EXPECT_EQ(fl_window(s, 3.9, 3.0, 30), 4) << "held";
    EXPECT_EQ(s.c.windows, 0u);
    // A longer hold wins, a shorter one does not shorten it.
    dynres_hold(&s, 4.0, 2.0);
    dynres_hold(&s, 4.5, 0.1);
    EXPECT_DOUBLE_EQ(s.c.hold_until, 6.0);
    // Forced: the load no longer moves the level.
    EXPECT_EQ(dynres_force(&s, 2), 2);
    EXPECT_STREQ(s.c.reason, "forced");
    EXPECT_EQ(fl_window(s, 10.0, 0.1, 0), 2);
    EXPECT_EQ(fl_window(s, 20.0, 3.0, 30), 2);
    EXPECT_EQ(dynres_force(&s, 9), 4);
    EXPECT_EQ(dynres_force(&s, 0), 4);
    EXPECT_STREQ(s.c.reason, "force released");
    EXPECT_EQ(s.c.forced, 0);
    // Without a period nothing counts.
    DynresSample none{0.0, kP, kP, 0};
    EXPECT_EQ(dynres_sample(&s, 30.0, &none), 4);
    EXPECT_EQ(dynres_sample(&s, 30.0, nullptr), 4);
}

TEST(DynresCtl, StepCostEstimateFollowsPositiveSamples) {
    DynresState s;
    dynres_init(&s, nullptr, 1, 4, 4);
    dynres_note_step_cost(&s, 0.010);
    EXPECT_NEAR(s.step_cost, 0.003, 1e-12);
    dynres_note_step_cost(&s, 0.0);
    dynres_note_step_cost(&s, -1.0);
    EXPECT_NEAR(s.step_cost, 0.003, 1e-12);
}

TEST(DynrtCtl, ThinWindowChangesNothing) {
    DynrtState s = rt_no_descent(1, 4, 4);
    // Ten VBlanks at 40 Hz, four of them with a GPU frame: thin.
    EXPECT_EQ(rt_window(s, 5.0, 2.0, 0.0, 10, 4, 0.025), 4);
    EXPECT_EQ(s.thin_windows, 1u);
    EXPECT_EQ(s.c.windows, 1u);
    EXPECT_EQ(s.c.downs, 0u);
    EXPECT_EQ(rt_window(s, 6.0, 2.0, 0.0, 10, 0, 0.025), 4);
    EXPECT_EQ(s.thin_windows, 2u);
}

TEST(DynrtCtl, OverBudgetWindows) {
    struct Case {
        const char* name;
        int level;
        double load, bp;
        int want;
        const char* reason;
    } cases[] = {
        {"queue full", 3, 0.5, 0.06 * kP, 2, "queue full (render thread behind)"},
        {"queue full at the floor", 1, 0.5, 0.06 * kP, 1, "over budget at the floor"},
        {"over the interval", 4, 1.1, 0.0, 3, "render cost over the interval"},
        {"one window over budget waits", 4, 0.9, 0.0, 4, "start"},
    };
    for (const Case& c : cases) {
        DynrtState s = rt_no_descent(1, 4, c.level);
        EXPECT_EQ(rt_window(s, 5.0, c.load, c.bp), c.want) << c.name;
        EXPECT_STREQ(s.c.reason, c.reason) << c.name;
        EXPECT_EQ(s.over, 1) << c.name;
    }
    DynrtState s = rt_no_descent(1, 4, 4);
    rt_window(s, 5.0, 0.9);
    EXPECT_EQ(rt_window(s, 5.25, 0.9), 3);
    EXPECT_STREQ(s.c.reason, "render cost over budget");
}

TEST(DynrtCtl, GuestBoundWindowIsNeverOverBudget) {
    for (double load : {0.9, 1.2, 1.7}) {
        DynrtState s = rt_no_descent(1, 4, 4);
        // The guest runs at half speed: intervals twice the period.
        rt_window(s, 5.0, load, 0.0, 15, -1, kP, 2 * kP);
        EXPECT_EQ(rt_window(s, 5.5, load, 0.0, 15, -1, kP, 2 * kP), 4) << load;
        EXPECT_EQ(s.guest_bound, 1) << load;
        EXPECT_EQ(s.over, 0) << load;
        EXPECT_STREQ(s.c.reason, "guest-bound (no step)") << load;
        EXPECT_GE(s.guest_bound_windows, 2u);
    }
}

TEST(DynrtCtl, TwoStrikesUndoAndBlockDownStepsDoublingToTheLongest) {
    DynrtState s = rt_no_descent(1, 4, 4);
    const double blocks[] = {20, 40, 80, 160, 320, 20};
    double t = 10.0;
    for (double block : blocks) {
        rt_window(s, t, 0.9);
        ASSERT_EQ(rt_window(s, t + 0.25, 0.9), 3) << block;
        ASSERT_EQ(rt_window(s, t + 0.5, 0.9), 3);
        ASSERT_EQ(rt_window(s, t + 0.75, 0.9), 2);  // strike one, and down again
        EXPECT_EQ(s.strike_on, 1);
        ASSERT_EQ(rt_window(s, t + 1.0, 0.9), 2);
        ASSERT_EQ(rt_window(s, t + 1.25, 0.9), 4);
        EXPECT_STREQ(s.c.reason, "two down steps did not lower the cost: undone, down steps blocked");
        EXPECT_DOUBLE_EQ(s.c.down_until - (t + 1.25), block);
        EXPECT_EQ(rt_window(s, t + 1.5, 1.5), 4) << "down steps are blocked";
        rt_window(s, t + 1.75, 0.2);
        t = s.c.down_until + 1.0;
    }
    EXPECT_EQ(s.c.undos, 6u);
}

TEST(DynrtCtl, FastDescentAndHeadroom) {
    DynrtState s;
    dynrt_init(&s, nullptr, 1, 8, 8);
    EXPECT_EQ(s.descent_armed, 1);
    // Load 2.0 at 8: 0.78 allows n with 2 n^2/64 <= 0.78, n = 4.
    EXPECT_EQ(dynrt_descent_target(&s, 2.0, 8), 4);
    EXPECT_EQ(dynrt_descent_target(&s, 90.0, 8), 1);
    EXPECT_EQ(rt_window(s, 1.0, 2.0), 4);
    EXPECT_STREQ(s.c.reason, "fast descent (predicted from area)");
    EXPECT_EQ(s.fast_downs, 1u);
    EXPECT_EQ(s.descent_used, 1);
    // A quiet window after a used descent disarms it; headroom then climbs.
    double t = 1.25;
    for (int w = 0; w < 13; ++w) rt_window(s, t += 0.25, 0.2);
    EXPECT_EQ(s.descent_armed, 0);
    EXPECT_EQ(s.c.level, 5);
    EXPECT_STREQ(s.c.reason, "headroom");
    // Armed again, the deadline runs from its first window.
    dynrt_arm_descent(&s);
    rt_window(s, 20.0, 0.2);
    EXPECT_DOUBLE_EQ(s.descent_deadline, 26.0);
    rt_window(s, 26.5, 0.2);
    EXPECT_EQ(s.descent_armed, 0);
}

TEST(DynrtCtl, HoldsGapsAndForce) {
    DynrtState s = rt_no_descent(1, 4, 4);
    for (int i = 0; i < 5; ++i) {
        DynrtSample smp{kP, kP, 1, kP, 0.0, 0, 0.0};
        dynrt_sample(&s, 1.0 + i * kP, &smp);
    }
    s.over_count = 1;
    dynrt_hold(&s, 2.0, 1.5);
    EXPECT_EQ(s.c.held_windows, 1u);
    EXPECT_EQ(s.over_count, 0);
    EXPECT_DOUBLE_EQ(s.c.hold_until, 3.5);
    EXPECT_EQ(rt_window(s, 3.4, 3.0), 4);
    EXPECT_EQ(s.c.windows, 0u);
    // Back-pressure is not a gap; idle time beyond it is.
    DynrtSample waited{kP, 6 * kP, 1, kP, 5 * kP, 0, 0.0};
    dynrt_sample(&s, 4.0, &waited);
    EXPECT_STREQ(s.c.reason, "start");
    DynrtSample gap{kP, 6 * kP, 1, kP, 0.0, 0, 0.0};
    dynrt_sample(&s, 4.1, &gap);
    EXPECT_STREQ(s.c.reason, "gap");
    EXPECT_EQ(dynrt_force(&s, 2), 2);
    EXPECT_EQ(rt_window(s, 10.0, 3.0), 2);
    EXPECT_EQ(dynrt_force(&s, -1), 2);
    EXPECT_STREQ(s.c.reason, "force released");
    // Frame-generation time never exceeds the sample's GPU time.
    DynrtState f = rt_no_descent(1, 4, 4);
    for (int i = 0; i < 15; ++i) {
        DynrtSample smp{kP, kP, 1, 0.5 * kP, 0.0, 0, kP};
        dynrt_sample(&f, 20.0 + i * kP, &smp);
    }
    EXPECT_NEAR(f.load_nofg, 0.0, 1e-9);
    EXPECT_NEAR(f.c.load, 0.5, 1e-9);
}

// A machine that cannot keep up: every VBlank takes six periods, all of it
// work (frame-load) or GPU time (render-cost), on a clock that advances by
// the measured interval. The steady slowness is load, not a run of gaps, and
// the level steps down within the first windows.
TEST(DynCtl, SteadySixfoldOverloadStepsDownWithinTheFirstWindows) {
    DynresState fl;
    dynres_init(&fl, nullptr, 1, 4, 4);
    double t = 10.0;
    int samples = 0;
    while (fl.c.downs == 0 && samples < 600) {
        t += 6 * kP;
        DynresSample smp{kP, 6 * kP, 5.9 * kP, 0};
        dynres_sample(&fl, t, &smp);
        ++samples;
    }
    EXPECT_EQ(fl.c.downs, 1u) << "reason " << fl.c.reason << ", windows " << fl.c.windows;
    EXPECT_LT(fl.c.level, 4);
    EXPECT_LE(fl.c.windows, 2u);
    EXPECT_LT(t - 10.0, 3.0) << "seconds of wall time before the step";

    DynrtState rt = rt_no_descent(1, 4, 4);
    t = 10.0;
    samples = 0;
    while (rt.c.downs == 0 && samples < 600) {
        t += 6 * kP;
        DynrtSample smp{kP, 6 * kP, 1, 5.9 * kP, 0.0, 0, 0.0};
        dynrt_sample(&rt, t, &smp);
        ++samples;
    }
    EXPECT_EQ(rt.c.downs, 1u) << "reason " << rt.c.reason << ", windows " << rt.c.windows;
    EXPECT_EQ(rt.c.level, 3);
    EXPECT_LE(rt.c.windows, 2u);
    EXPECT_LT(t - 10.0, 3.0);

    // A lone stall among ordinary frames is still a gap, and so is time
    // outside the work however slow the frames around it.
    struct Stall {
        double interval, work;
        bool gap;
    } stalls[] = {{9 * kP, 0.9 * kP, true}, {9 * kP, 8.9 * kP, true}, {2 * kP, 0.9 * kP, false}};
    for (const Stall& st : stalls) {
        DynresState s;
        dynres_init(&s, nullptr, 1, 4, 4);
        for (int i = 0; i < 10; ++i) {
            DynresSample smp{kP, kP, 0.5 * kP, 0};
            dynres_sample(&s, 1.0 + i * kP, &smp);
        }
        DynresSample smp{kP, st.interval, st.work, 0};
        dynres_sample(&s, 2.0, &smp);
        EXPECT_EQ(std::string(s.c.reason) == "gap", st.gap) << st.interval / kP << " " << st.work / kP;
    }
    DynresState slow;
    dynres_init(&slow, nullptr, 1, 4, 4);
    dynres_force(&slow, 1);
    dynres_force(&slow, 0);
    for (int i = 0; i < 10; ++i) {
        DynresSample smp{kP, 6 * kP, 5.9 * kP, 0};
        dynres_sample(&slow, 1.0 + i * 6 * kP, &smp);
    }
    const uint64_t held = slow.c.held_windows;
    DynresSample idle{kP, 6 * kP, kP, 0};
    dynres_sample(&slow, 2.0, &idle);
    EXPECT_STREQ(slow.c.reason, "gap");
    EXPECT_GE(slow.c.held_windows, held);
}
