#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/effects/framegen/fg_capture.h"
#include "render/effects/framegen/fg_control.h"
#include "render/effects/framegen/fg_state.h"
#include "render/effects/framegen/fg_tick.h"
#include "render/gl/gl_state.h"
#include "render/gl/thread/rt_ring.h"
#include "tests/render/effects/framegen/fg_scene.h"

namespace {

struct PlanCase {
    const char* what;
    int older_valid, newer_valid;
    int newer_x;      // where the newer list was drawn (the present shows x 0)
    int older_w;      // display width of the older list
    uint64_t held;    // a dynamic-resolution hold in force
    const char* why;  // the no-plan text
    uint64_t np_held;
};

// Refusals are silent: a reason text or count, no plan, and the present runs
// as usual (0).
TEST(FgPlan, RefusalsSayWhyAndCount) {
    const PlanCase cases[] = {
        {"first present after enabling", 0, 0, 0, 320, 0, "older list invalid", 0},
        {"only the older list", 1, 0, 0, 320, 0, "newer list invalid", 0},
        {"newer drawn elsewhere", 1, 1, 320, 320, 0, "newer list is another buffer", 0},
        {"display size changed", 1, 1, 0, 256, 0, "display size changed 256x240@0,0 -> 320x240@0,0", 0},
        {"held by dynamic resolution", 1, 1, 0, 320, 1, "", 1},
    };
    for (const PlanCase& c : cases) {
        fg_power_on_reset();
        g_gl_scale.high_res_window = 1;  // no frame-generation surfaces are made without a context
        FgFrameSlot& older = g_fg.capture.slot[g_fg.capture.older];
        FgFrameSlot& newer = g_fg.capture.slot[g_fg.capture.newer];
        older.valid = c.older_valid;
        newer.valid = c.newer_valid;
        const int32_t od[4] = {0, 0, c.older_w, 240}, nd[4] = {c.newer_x, 0, 320, 240};
        std::memcpy(older.display, od, sizeof od);
        std::memcpy(newer.display, nd, sizeof nd);
        older.out_scale = newer.out_scale = 1;
        g_fg.ctl.hold_until.store(c.held ? rt_now_ns() + 1000000000ull : 0);
        EXPECT_EQ(fg_plan_vram_present(), 0) << c.what;
        EXPECT_EQ(std::string(g_fg.plan.noplan_why), c.why) << c.what;
        EXPECT_EQ(g_fg_stats.np_held.load(), c.np_held) << c.what;
        EXPECT_EQ(g_fg_stats.skipped_plan.load(), c.np_held) << c.what;
        EXPECT_EQ(g_fg.plan.pending, 0) << c.what;
        EXPECT_EQ(g_fg.plan.last_n.load(), 0) << c.what;
    }
    g_gl_scale.high_res_window = 0;
    g_fg.ctl.hold_until.store(0);
    fg_power_on_reset();
}

}  // namespace
