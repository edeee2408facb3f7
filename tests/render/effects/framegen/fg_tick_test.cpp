#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "render/effects/framegen/fg_control.h"
#include "render/effects/framegen/fg_state.h"
#include "render/effects/framegen/fg_tick.h"
#include "render/gl/present/gl_swap.h"
#include "render/gl/thread/rt_ring.h"
#include "runtime/host/env.h"

namespace {

constexpr uint64_t k_flip = 33366700, k_step = 16683350;  // 30 fps on 60 Hz

class FgTick : public ::testing::Test {
protected:
    void SetUp() override {
        fg_power_on_reset();
        g_fg.ctl.force.store(1);  // the way is clear whatever the ring says
        g_fg.plan.pending = 1;
        g_fg.plan.n = 1;
        g_fg.plan.k = 1;
        g_fg.tick.t0 = 1000000000ull;
        g_fg.tick.flip_ns = k_flip;
        g_fg.tick.step_ns = k_step;
        g_fg.tick.due = g_fg.tick.t0 + 5000;
        g_fg.tick.bp_seen = rt_backpressure_events();
    }
    void TearDown() override {
        g_fg.ctl.force.store(0);
        fg_power_on_reset();
    }
};

TEST_F(FgTick, BeforeItsDueTimeNothingHappens) {
    EXPECT_EQ(fg_tick(nullptr, g_fg.tick.due - 1), g_fg.tick.t0 + 5000);
    EXPECT_EQ(g_fg.plan.k, 1);
    EXPECT_EQ(g_fg.plan.pending, 1);
    EXPECT_EQ(g_fg_stats.generated.load(), 0u);
}

// Slots that are not valid skip the frame, yet the step is taken: k and the
// due time move on and the display keeps its image.
TEST_F(FgTick, ASkippedFrameStillAdvancesTheGrid) {
    const uint64_t due = g_fg.tick.due;
    EXPECT_EQ(fg_tick(nullptr, due), due + k_step);
    EXPECT_EQ(g_fg.plan.k, 2);
    EXPECT_EQ(g_fg_stats.generated.load(), 0u);
    // Plan used up: the held frame is shown and nothing more is due.
    EXPECT_EQ(fg_tick(nullptr, due + k_step), 0u);
    EXPECT_EQ(g_fg.plan.pending, 0);
    EXPECT_EQ(fg_tick(nullptr, due + 2 * k_step), 0u) << "no plan";
}

struct EndCase {
    const char* what;
    int force;
    uint64_t bp_offset;  // seen = events - offset: a producer wait since planning
    uint64_t late_ns;    // past t0 when ticking
    uint64_t end_bp, end_phase, flushed;
};

// Every early end shows the held frame (nothing was kept here, so the plan
// only ends) and counts why.
TEST_F(FgTick, EarlyEndsAreCounted) {
    const EndCase cases[] = {
        {"producer wait since planning", 0, 1, 5000, 1, 0, 1},
        {"next frame would come with the real one", 1, 0, k_flip, 0, 1, 1},
    };
    for (const EndCase& c : cases) {
        SetUp();
        g_fg.ctl.force.store(c.force);
        g_fg.tick.bp_seen = rt_backpressure_events() - c.bp_offset;
        g_fg.tick.due = g_fg.tick.t0;
        EXPECT_EQ(fg_tick(nullptr, g_fg.tick.t0 + c.late_ns), 0u) << c.what;
        EXPECT_EQ(g_fg.plan.pending, 0) << c.what;
        EXPECT_EQ(g_fg_stats.end_bp.load(), c.end_bp) << c.what;
        EXPECT_EQ(g_fg_stats.end_phase.load(), c.end_phase) << c.what;
        EXPECT_EQ(g_fg_stats.flushed.load(), c.flushed) << c.what;
        EXPECT_EQ(g_fg_stats.real_presents.load(), 0u) << c.what << ": no frame was kept";
    }
}

std::atomic<int> s_exec_open{0};

// The render thread stays in its first record until the test lets it go, so
// the guest frames recorded after it are ahead.
void held_exec(void*, const RtRecordHeader*, const uint8_t*) {
    while (!s_exec_open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
void no_context(void*, int) {}

// A guest frame ahead drops the rest of the plan and shows the real frame;
// two ahead soon after a generated frame also lowers the ceiling.
TEST_F(FgTick, AGuestFrameAheadEndsThePlan) {
    s_exec_open.store(0);
    const RtConfig cfg = {k_rt_min_ring_bytes, 4, held_exec, no_context, nullptr, nullptr};
    ASSERT_EQ(rt_start(&cfg), 1);
    rt_cmd_begin(RT_OP_SET_DITHER, 0, 4);
    rt_cmd_commit();
    for (int i = 0; i < 3; ++i) rt_frame_end();
    EXPECT_EQ(rt_frames_ahead(), 2);
    g_fg.ctl.force.store(0);
    g_fg.tick.bp_seen = rt_backpressure_events();
    g_fg.plan.last_gen_ns = rt_now_ns();
    EXPECT_EQ(fg_tick(nullptr, g_fg.tick.due), 0u);
    s_exec_open.store(1);
    rt_stop();
    EXPECT_EQ(g_fg.plan.pending, 0);
    EXPECT_EQ(g_fg.plan.k, 1) << "nothing more was drawn";
    EXPECT_EQ(g_fg_stats.generated.load(), 0u);
    EXPECT_EQ(g_fg_stats.end_ahead.load(), 1u);
    EXPECT_EQ(g_fg_stats.end_bp.load(), 0u);
    EXPECT_EQ(g_fg_stats.flushed.load(), 1u);
    EXPECT_EQ(g_fg_stats.trip_behind.load(), 1u);
}

TEST(FgTickSetting, MaxUnplacedIsReadOnce) {
    struct Case {
        const char* value;  // null: unset
        double limit;
    } cases[] = {{nullptr, 0.02}, {"", 0.02}, {"0", 0.0}, {"0.25", 0.25}};
    for (const Case& c : cases) {
        if (c.value)
            setenv("PSX_FG_MAX_UNPLACED", c.value, 1);
        else
            unsetenv("PSX_FG_MAX_UNPLACED");
        env_reset_for_test();
        EXPECT_DOUBLE_EQ(fg_max_unplaced(), c.limit) << (c.value ? c.value : "unset");
        setenv("PSX_FG_MAX_UNPLACED", "0.9", 1);
        EXPECT_DOUBLE_EQ(fg_max_unplaced(), c.limit) << "cached";
    }
    unsetenv("PSX_FG_MAX_UNPLACED");
    env_reset_for_test();
}

}  // namespace
