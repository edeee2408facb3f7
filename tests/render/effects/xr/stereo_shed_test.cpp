// The stereo shed policy with a clock the test steps: streaks, probes,
// hysteresis and the clamped settings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "render/effects/xr/stereo_shed.h"
#include "runtime/host/env.h"

namespace {

// Init comes first because it fills in the defaults; the budget is then set on top. The policy is
// returned by value, so a test can change its fields without touching another's.
StereoShedPolicy fresh(double budget) {
    StereoShedPolicy p;
    stereo_shed_policy_init(&p);
    stereo_shed_policy_set_budget(&p, budget);
    return p;
}

TEST(StereoShed, DefaultsAndNullPolicy) {
    StereoShedPolicy p = fresh(10.0);
    EXPECT_EQ(p.enabled, 1);
    EXPECT_DOUBLE_EQ(p.probe_ms, 250.0);
    EXPECT_EQ(p.max_streak, 8u);
    EXPECT_DOUBLE_EQ(p.hysteresis, 0.9);
    // A negative budget is stored as 0, not kept or ignored.
    stereo_shed_policy_set_budget(&p, -3.0);
    EXPECT_DOUBLE_EQ(p.budget_ms, 0.0);
    EXPECT_EQ(stereo_shed_policy_should_shed(nullptr, 5), 0);
    stereo_shed_policy_note_pair(nullptr, 1.0, 1, 1);
    EXPECT_EQ(stereo_shed_policy_streak_ms(nullptr, 9), 0u);
    EXPECT_EQ(stereo_shed_policy_pair_age_ms(nullptr, 9), 0u);
}

// With a streak limit of one, each shed is followed by a probe. The probe again measures 20 ms
// against a budget of 10, so the next step sheds, giving S and R in turn and three sheds in six
// steps.
TEST(StereoShed, MaxStreakOneAlternatesShedAndProbe) {
    StereoShedPolicy p = fresh(10.0);
    p.max_streak = 1;
    stereo_shed_policy_note_pair(&p, 20.0, 0, 1);
    std::string seen;
    for (uint64_t t = 1; t <= 6; ++t) {
        const int shed = stereo_shed_policy_should_shed(&p, t);
        seen += shed ? 'S' : 'R';
        if (!shed) stereo_shed_policy_note_pair(&p, 20.0, t, 1);
    }
    EXPECT_EQ(seen, "SRSRSR");
    EXPECT_EQ(p.total_sheds, 3u);
}

TEST(StereoShed, StreakEndsAtProbeTimeAndCount) {
    StereoShedPolicy p = fresh(10.0);
    p.max_streak = 3;
    stereo_shed_policy_note_pair(&p, 30.0, 0, 1);
    EXPECT_EQ(stereo_shed_policy_should_shed(&p, 100), 1);
    EXPECT_EQ(stereo_shed_policy_should_shed(&p, 110), 1);
    EXPECT_EQ(stereo_shed_policy_streak_sheds(&p), 2u);
    // The duration runs from the first shed at 100, so at 130 it is 30. Asking does not count as a
    // step, which is why an earlier time can follow.
    EXPECT_EQ(stereo_shed_policy_streak_ms(&p, 130), 30u);
    EXPECT_EQ(stereo_shed_policy_should_shed(&p, 120), 1);
    EXPECT_EQ(stereo_shed_policy_should_shed(&p, 121), 0) << "count limit: a probe";
    EXPECT_EQ(p.probe, 1);
    // A probe at or below the budget ends the streak whatever the average was.
    stereo_shed_policy_note_pair(&p, 10.0, 121, 1);
    EXPECT_EQ(p.streaking, 0);
    // The probe's time replaces the average outright. Blending it in at one tenth would have given
    // 28 and kept the policy over budget.
    EXPECT_DOUBLE_EQ(stereo_shed_policy_avg_ms(&p), 10.0);

    StereoShedPolicy q = fresh(10.0);
    // The fraction is dropped, leaving 50. From the first shed at 1000, 49 ms have passed at 1049
    // and exactly 50 at 1050, where an unrounded 50.9 would still shed.
    q.probe_ms = 50.9;  // whole milliseconds
    stereo_shed_policy_note_pair(&q, 30.0, 0, 1);
    EXPECT_EQ(stereo_shed_policy_should_shed(&q, 1000), 1);
    EXPECT_EQ(stereo_shed_policy_should_shed(&q, 1049), 1);
    EXPECT_EQ(stereo_shed_policy_should_shed(&q, 1050), 0) << "time limit: a probe";
}

// Two thresholds are at work: a streak starts above the budget of 10 and goes on until the average
// falls below 10 x 0.9 = 9. The average is written directly to place it on either side of them.
TEST(StereoShed, HysteresisKeepsButNeverStartsAStreak) {
    StereoShedPolicy p = fresh(10.0);
    stereo_shed_policy_note_pair(&p, 9.5, 0, 1);  // between 9 and 10
    EXPECT_EQ(stereo_shed_policy_should_shed(&p, 1), 0);
    EXPECT_EQ(p.streaking, 0);
    p.avg_ms = 11.0;
    EXPECT_EQ(stereo_shed_policy_should_shed(&p, 2), 1);
    p.avg_ms = 9.5;
    EXPECT_EQ(stereo_shed_policy_should_shed(&p, 3), 1) << "a running streak goes on";
    p.avg_ms = 8.9;
    EXPECT_EQ(stereo_shed_policy_should_shed(&p, 4), 0);
    EXPECT_EQ(p.streaking, 0);
}

TEST(StereoShed, AverageAgeAndBackwardClock) {
    StereoShedPolicy p = fresh(100.0);
    stereo_shed_policy_note_pair(&p, 10.0, 50, 1);
    stereo_shed_policy_note_pair(&p, 20.0, 60, 0);
    // A new time counts for one tenth: 0.9 x 10 + 0.1 x 20 = 11. The negative time after it counts
    // as 0, giving 0.9 x 11 = 9.9.
    EXPECT_DOUBLE_EQ(stereo_shed_policy_avg_ms(&p), 11.0);
    stereo_shed_policy_note_pair(&p, -5.0, 70, 0);
    EXPECT_DOUBLE_EQ(stereo_shed_policy_avg_ms(&p), 9.9);
    // Only the pair noted with a last argument of 1 sets the time, so the age is 80 - 50 = 30
    // despite the later notes at 60 and 70. A clock before 50 gives 0 and does not wrap.
    EXPECT_EQ(stereo_shed_policy_pair_age_ms(&p, 80), 30u);
    EXPECT_EQ(stereo_shed_policy_pair_age_ms(&p, 10), 0u);

    StereoShedPolicy q = fresh(1.0);
    q.max_streak = 240;
    stereo_shed_policy_note_pair(&q, 5.0, 0, 1);
    EXPECT_EQ(stereo_shed_policy_should_shed(&q, 1000), 1);
    // An unsigned 10 - 1000 would wrap to a huge elapsed time and force a probe at once.
    EXPECT_EQ(stereo_shed_policy_should_shed(&q, 10), 1) << "backwards: no time elapsed";
    EXPECT_EQ(stereo_shed_policy_streak_ms(&q, 10), 0u);

    // Reset clears the running streak and the pair count but keeps the total of sheds and the fact
    // that a pair was seen.
    stereo_shed_policy_reset(&q);
    EXPECT_EQ(q.streaking, 0);
    EXPECT_EQ(q.pairs, 0u);
    EXPECT_EQ(q.total_sheds, 2u);
    EXPECT_EQ(q.has_pair, 1);
}

// One variable is set per case, and the row lists all four resulting settings, so a variable that
// disturbs another setting shows up too.
struct EnvCase {
    const char* name;
    const char* value;
    double probe_ms;
    uint32_t max_streak;
    double hysteresis;
    int enabled;
};

TEST(StereoShed, SettingsAreClamped) {
    // Streak limits accept C-style prefixes, so 0x10 is 16 and 010 is octal 8. Text that is no
    // number ends at the lower limit, not at the default: 10 ms for the probe time and 0.5 for the
    // hysteresis.
    const EnvCase cases[] = {
        {"PSX_STEREO_SHED_MAX_STREAK", "0", 250.0, 1, 0.9, 1},
        {"PSX_STEREO_SHED_MAX_STREAK", "0x10", 250.0, 16, 0.9, 1},
        {"PSX_STEREO_SHED_MAX_STREAK", "010", 250.0, 8, 0.9, 1},
        {"PSX_STEREO_SHED_MAX_STREAK", "999", 250.0, 240, 0.9, 1},
        {"PSX_STEREO_SHED_PROBE_MS", "5", 10.0, 8, 0.9, 1},
        {"PSX_STEREO_SHED_PROBE_MS", "x", 10.0, 8, 0.9, 1},
        {"PSX_STEREO_SHED_PROBE_MS", "37.5", 37.5, 8, 0.9, 1},
        {"PSX_STEREO_SHED_PROBE_MS", "9000", 5000.0, 8, 0.9, 1},
        {"PSX_STEREO_SHED_HYSTERESIS", "2", 250.0, 8, 1.0, 1},
        {"PSX_STEREO_SHED_HYSTERESIS", "0.1", 250.0, 8, 0.5, 1},
        {"PSX_STEREO_SHED_HYSTERESIS", "nope", 250.0, 8, 0.5, 1},
        {"PSX_STEREO_SHED", "0", 250.0, 8, 0.9, 0},
        {"PSX_STEREO_SHED", "", 250.0, 8, 0.9, 0},
        {"PSX_STEREO_SHED", "1", 250.0, 8, 0.9, 1},
    };
    for (const EnvCase& c : cases) {
        setenv(c.name, c.value, 1);
        // The settings have to be read anew after each change of the environment, or a case could
        // see the values of the one before.
        env_reset_for_test();
        StereoShedPolicy p;
        stereo_shed_policy_init(&p);
        stereo_shed_policy_configure_from_env(&p);
        EXPECT_DOUBLE_EQ(p.probe_ms, c.probe_ms) << c.name << "=" << c.value;
        EXPECT_EQ(p.max_streak, c.max_streak) << c.name << "=" << c.value;
        EXPECT_DOUBLE_EQ(p.hysteresis, c.hysteresis) << c.name << "=" << c.value;
        EXPECT_EQ(p.enabled, c.enabled) << c.name << "=" << c.value;
        unsetenv(c.name);
    }
    env_reset_for_test();
    StereoShedPolicy p = fresh(1.0);
    // The average of 50 is far over the budget of 1, so only the switch can be holding the shed
    // back.
    p.enabled = 0;
    stereo_shed_policy_note_pair(&p, 50.0, 0, 1);
    EXPECT_EQ(stereo_shed_policy_should_shed(&p, 1), 0);
}

}  // namespace
