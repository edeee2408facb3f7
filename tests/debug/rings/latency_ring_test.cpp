// Latency ring with a clock the test drives: interval metrics, percentiles by
// sorted index, unstamped swaps, the raw list and the latency command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/rings/host_clock.h"
#include "debug/rings/latency_ring.h"
#include "debug/server/debug_server_core.h"
#include "tests/debug/json_lite.h"

namespace {

using json_lite::Value;

// Time stands still unless a test or frame() moves it, which is why the figures below can be
// compared exactly.
uint64_t s_now_us = 1000;
uint64_t fake_now(void) { return s_now_us; }

class LatencyRing : public testing::Test {
protected:
    void SetUp() override {
        latency_ring_power_on_reset();
        s_now_us = 1000;
        // The second argument is the clock's rate in ticks per second. At a million, one step of
        // s_now_us is one microsecond in the reports.
        diag_clock_set_for_test(fake_now, 1000000);  // ticks are microseconds
    }
    void TearDown() override {
        latency_ring_power_on_reset();
        diag_clock_set_for_test(nullptr, 0);
    }
};

// Parses the summary as JSON, so a malformed or cut report fails here with its text. The tests
// that leave the window at 0 record just a few frames and expect all of them to count.
Value summary(int window = 0) {
    char buf[2048];
    latency_ring_summary_json(buf, sizeof buf, window);
    Value v;
    EXPECT_TRUE(json_lite::parse(buf, &v)) << buf;
    return v;
}

// One frame: input at now, paced after `paced` us, swap after `to_swap` us
// lasting `block` us (0: not stamped); the next frame starts `period` us later.
void frame(uint64_t paced, uint64_t to_swap, uint64_t block, uint64_t period) {
    // Both offsets count from here, not from each other: paced 500 and to_swap 2000 put the swap
    // 2000 us after the input. The period also counts from here and should be no shorter than the
    // stamps, or the clock would run backwards.
    const uint64_t t0 = s_now_us;
    latency_ring_frame_begin();
    if (paced) {
        s_now_us = t0 + paced;
        latency_ring_mark(LATENCY_PACED);
    }
    if (to_swap) {
        s_now_us = t0 + to_swap;
        latency_ring_mark(LATENCY_SWAP_BEGIN);
        s_now_us = t0 + to_swap + block;
        latency_ring_mark(LATENCY_SWAP_END);
    }
    s_now_us = t0 + period;
}

TEST_F(LatencyRing, EmptyRingReportsZeros) {
    const Value v = summary();
    EXPECT_EQ(v["backend"].str, "?");
    EXPECT_EQ(v["present_mode"].num, 1);
    EXPECT_EQ(v["frames"].num, 0);
    // With no samples the mean is a plain 0, so a reader needs n to tell it from a measured zero.
    for (const char* m : {"frame_period", "input_to_swap", "swap_block", "input_to_paced"}) {
        EXPECT_EQ(v[m]["n"].num, 0) << m;
        EXPECT_EQ(v[m]["mean_us"].num, 0) << m;
    }
    char raw[64];
    latency_ring_dump_json(raw, sizeof raw, 0);
    EXPECT_STREQ(raw, "[]");
    EXPECT_EQ(latency_ring_mark(LATENCY_PACED), 0u);  // no frame yet: nothing stamped
}

TEST_F(LatencyRing, PercentilesAreTakenBySortedIndex) {
    static const struct {
        std::vector<uint64_t> samples;
        // A percentile is one of the samples, never a value between two. Sorted, the first list is
        // 100, 200, 300, 400, 1000: p50 is index 2, 300, and p95 is index 4, 1000. For 10 and 20
        // the p50 is the upper one, 20, while the mean is 15.
        double mean, min, max, p50, p95;
    } k_cases[] = {
        {{300, 100, 1000, 200, 400}, 400.0, 100.0, 1000.0, 300.0, 1000.0},
        {{250}, 250.0, 250.0, 250.0, 250.0, 250.0},
        {{10, 20}, 15.0, 10.0, 20.0, 20.0, 20.0},
    };
    for (const auto& c : k_cases) {
        // Each case starts from an empty ring, or the samples of the one before would be counted
        // too.
        latency_ring_power_on_reset();
        for (uint64_t s : c.samples) frame(s, 0, 0, 16000);
        const Value m = summary()["input_to_paced"];
        EXPECT_EQ(m["n"].num, double(c.samples.size()));
        EXPECT_EQ(m["mean_us"].num, c.mean);
        EXPECT_EQ(m["min_us"].num, c.min);
        EXPECT_EQ(m["max_us"].num, c.max);
        EXPECT_EQ(m["p50_us"].num, c.p50);
        EXPECT_EQ(m["p95_us"].num, c.p95);
    }
}

TEST_F(LatencyRing, AFrameWithoutASwapCountsOnlyWhereItCan) {
    latency_ring_set_backend("opengl");
    latency_ring_set_present_mode(0);
    // A null name is ignored: the summary below still says opengl.
    latency_ring_set_backend(nullptr);
    frame(500, 2000, 300, 16000);
    frame(600, 0, 0, 16000);  // swap never stamped
    frame(700, 2500, 400, 16000);
    const Value v = summary();
    EXPECT_EQ(v["backend"].str, "opengl");
    EXPECT_EQ(v["present_mode"].num, 0);
    // Three frames have two gaps between their starts, so the period has one sample fewer than
    // input_to_paced. The second frame drops out of both swap figures, and the mean block is (300
    // + 400) / 2 = 350.
    EXPECT_EQ(v["frame_period"]["n"].num, 2);
    EXPECT_EQ(v["frame_period"]["mean_us"].num, 16000.0);
    EXPECT_EQ(v["input_to_paced"]["n"].num, 3);
    EXPECT_EQ(v["input_to_swap"]["n"].num, 2);
    EXPECT_EQ(v["swap_block"]["n"].num, 2);
    EXPECT_EQ(v["swap_block"]["mean_us"].num, 350.0);
    char raw[2048];
    latency_ring_dump_json(raw, sizeof raw, 0);
    Value r;
    ASSERT_TRUE(json_lite::parse(raw, &r)) << raw;
    ASSERT_EQ(r.items.size(), 3u);
    // A stamp that was never made is listed as -1, which keeps it apart from a real time of 0.
    EXPECT_EQ(r[1]["swap_begin"].num, -1.0);
    EXPECT_EQ(r[1]["swap_end"].num, -1.0);
    // Raw times count from the input of the first frame listed. The second frame starts 16000 us
    // later and was paced 600 us after that.
    EXPECT_EQ(r[1]["input"].num, 16000.0);
    EXPECT_EQ(r[1]["paced"].num, 16600.0);
}

TEST_F(LatencyRing, RawListsTheNewestFramesFromTheirOwnBase) {
    for (int i = 0; i < 10; ++i) frame(100, 0, 0, 1000);
    char raw[2048];
    // Of frames 0 to 9 the last three are 7, 8 and 9. Frame 7 becomes the base at 0, so frame 9,
    // two periods later, is at 2000.
    latency_ring_dump_json(raw, sizeof raw, 3);
    Value r;
    ASSERT_TRUE(json_lite::parse(raw, &r)) << raw;
    ASSERT_EQ(r.items.size(), 3u);
    EXPECT_EQ(r[0]["f"].num, 7);
    EXPECT_EQ(r[0]["input"].num, 0.0);
    EXPECT_EQ(r[2]["f"].num, 9);
    EXPECT_EQ(r[2]["input"].num, 2000.0);
    latency_ring_restamp_input();  // the newest frame's input moves to now
    latency_ring_dump_json(raw, sizeof raw, 1);
    ASSERT_TRUE(json_lite::parse(raw, &r));
    // The clock stands 1000 us after the last frame's old input, and pacing was stamped at 100.
    // Measured from the new input that is 100 - 1000 = -900, so times before the base must print
    // as negative numbers.
    EXPECT_EQ(r[0]["paced"].num, -900.0);
}

TEST_F(LatencyRing, LongWindowsSkipFramesTheRingNoLongerHolds) {
    for (int i = 0; i < 5000; ++i) frame(100, 0, 0, 1000);
    const Value v = summary(10000);
    // The frame count is the total ever recorded, while the metrics below use the 4096 frames
    // still held. The oldest of these has no earlier frame left to measure from, hence 4095
    // periods.
    EXPECT_EQ(v["frames"].num, 5000);
    EXPECT_EQ(v["input_to_paced"]["n"].num, 4096);
    EXPECT_EQ(v["frame_period"]["n"].num, 4095);
    static char raw[16384];
    latency_ring_dump_json(raw, sizeof raw, 5000);
    Value r;
    // The buffer is far too small for the whole list, but what is written must still be complete
    // JSON.
    ASSERT_TRUE(json_lite::parse(raw, &r));
    EXPECT_EQ(r[0]["f"].num, 904);  // the oldest frame still held
    EXPECT_LT(r.items.size(), 4096u);  // the list stops before the buffer ends
}

TEST_F(LatencyRing, LatencyCommandWithAndWithoutRawFrames) {
    frame(100, 200, 50, 1000);
    frame(100, 200, 50, 1000);
    debug_server_execute_for_test("{\"cmd\":\"latency\",\"id\":3,\"window\":0}");
    size_t len = 0;
    Value v;
    ASSERT_TRUE(json_lite::parse(debug_server_last_reply(&len), &v));
    EXPECT_EQ(v["summary"]["frames"].num, 2);
    // The frame list is left out unless raw is asked for; count then limits it, here to one of the
    // two frames.
    EXPECT_FALSE(v.has("frames"));
    debug_server_execute_for_test("{\"cmd\":\"latency\",\"id\":4,\"raw\":1,\"count\":1}");
    ASSERT_TRUE(json_lite::parse(debug_server_last_reply(&len), &v));
    EXPECT_EQ(v["frames"].items.size(), 1u);
}

}  // namespace
