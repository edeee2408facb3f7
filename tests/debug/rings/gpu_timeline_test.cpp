// GPU timeline: retention, freezing, names and the gpu_timeline command.
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_server.h"
#include "debug/recorders/recorders.h"
#include "debug/rings/gpu_timeline.h"
#include "debug/server/debug_server_core.h"
#include "tests/debug/json_lite.h"
#include "tests/debug/run_command.h"

namespace {

using json_lite::Value;

using rings_test::run;

// The timeline, its freeze and the frame counter are shared by the whole process. The reset before
// each test matters most after the freezing test, which ends with the timeline still frozen: later
// notes would otherwise be dropped.
class GpuTimeline : public testing::Test {
protected:
    void SetUp() override { debug_server_power_on_reset(); }
    void TearDown() override { debug_server_power_on_reset(); }
};

TEST_F(GpuTimeline, EmptyTimelineAndBadRanges) {
    Value v = run("{\"cmd\":\"gpu_timeline\",\"id\":1}");
    EXPECT_EQ(v["total"].num, 0);
    // Even with no events the reply carries a pair of frame numbers, first and last, so a client
    // can read both without a special case.
    ASSERT_EQ(v["frames"].items.size(), 2u);
    EXPECT_EQ(v["frames"][0].num, 0);
    EXPECT_TRUE(v["events"].items.empty());
    EXPECT_FALSE(v["truncated"].b);
    // A range that ends before it starts is answered with an error, not with an empty list.
    v = run("{\"cmd\":\"gpu_timeline\",\"id\":2,\"to\":3,\"from\":5}");
    EXPECT_EQ(v["error"].str, "to < from");
}

TEST_F(GpuTimeline, RetainsTheNewest32768) {
    // Each event carries its own number in a, so a match shows that the right slot was read. After
    // 40000 notes the oldest one kept is 40000 - 32768 = 7232; 7000 is overwritten and 40000 isn't
    // written yet.
    for (uint32_t i = 0; i < 40000; ++i) gpu_timeline_note(GPU_TL_FILL, i, 0);
    GpuTimelineEvent e{};
    EXPECT_FALSE(gpu_timeline_get(7000, &e));
    EXPECT_TRUE(gpu_timeline_get(7232, &e));
    EXPECT_EQ(e.a, 7232u);
    EXPECT_FALSE(gpu_timeline_get(40000, &e));
}

TEST_F(GpuTimeline, FrozenTimelineKeepsItsTotal) {
    gpu_timeline_note(GPU_TL_VBLANK, 1, 0);
    gpu_timeline_set_frozen(1);
    // A note made while frozen is dropped and not counted either, so the total stays at 1.
    gpu_timeline_note(GPU_TL_VBLANK, 0, 0);
    EXPECT_EQ(gpu_timeline_total(), 1u);
    gpu_timeline_set_frozen(0);
    debug_server_capture_mark();  // a capture mark freezes it too
    EXPECT_TRUE(gpu_timeline_frozen());
}

TEST_F(GpuTimeline, KindNames) {
    // Kinds 0 and 10 lie on either side of the named ones and read as a question mark, as does 255
    // below.
    static const char* const k_names[] = {"?",       "vblank",       "disp_start",   "draw_area", "ll_start", "ll_end",
                                          "present", "present_skip", "disp_capture", "fill",      "?"};
    for (uint32_t k = 0; k < 11; ++k) EXPECT_STREQ(gpu_timeline_kind_name(k), k_names[k]) << k;
    EXPECT_STREQ(gpu_timeline_kind_name(255), "?");
}

TEST_F(GpuTimeline, CommandListsTheFramesAskedFor) {
    // Two events a frame for frames 0 to 19 make 40. With no range given, the reply covers frames
    // 12 to 19, which is 16 events.
    for (uint32_t f = 0; f < 20; ++f) {
        g_frame_count = f;
        gpu_timeline_note(GPU_TL_VBLANK, f & 1, 0);
        gpu_timeline_note(GPU_TL_LL_START, 0x1000 + f, 0);
    }
    Value v = run("{\"cmd\":\"gpu_timeline\",\"id\":1}");  // the newest eight frames
    EXPECT_EQ(v["total"].num, 40);
    EXPECT_EQ(v["frames"][1].num, 19);
    ASSERT_EQ(v["events"].items.size(), 16u);
    EXPECT_EQ(v["events"][0][2].num, 12);
    EXPECT_EQ(v["events"][0][3].str, "vblank");
    v = run("{\"cmd\":\"gpu_timeline\",\"id\":2,\"from\":3,\"to\":3}");
    ASSERT_EQ(v["events"].items.size(), 2u);
    // Frame 3 holds events 6 and 7, so the second one listed is number 7. In each row, element 0
    // is that number, 2 the frame, 3 the kind's name and 4 the value a.
    EXPECT_EQ(v["events"][1][0].num, 7);
    EXPECT_EQ(v["events"][1][3].str, "ll_start");
    EXPECT_EQ(v["events"][1][4].num, 0x1003);
    // The frame counter still stands at 19, so these land inside the range asked for. That makes
    // 5040 matching events, all still in the ring; the reply stops at 4096 and says so in
    // truncated.
    for (uint32_t i = 0; i < 5000; ++i) gpu_timeline_note(GPU_TL_FILL, i, 0);
    v = run("{\"cmd\":\"gpu_timeline\",\"id\":3,\"from\":0,\"to\":100}");
    EXPECT_EQ(v["events"].items.size(), 4096u);
    EXPECT_TRUE(v["truncated"].b);
}

}  // namespace
