// Video telemetry: present counting, the cadence figures, reset through perf
// and the guarded composition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/rings/video_telemetry.h"
#include "debug/server/debug_server_core.h"
#include "tests/debug/json_lite.h"

namespace {

using json_lite::Value;

// The telemetry state is shared by the whole process, so it is cleared before and after a test.
class VideoTelemetry : public testing::Test {
protected:
    void SetUp() override { psx_video_telemetry_power_on_reset(); }
    void TearDown() override { psx_video_telemetry_power_on_reset(); }
};

// Presents at the given gaps (microseconds), starting at t = 1,000,000.
void presents(const std::vector<uint64_t>& gaps) {
    // N gaps make N + 1 presents, since the first one merely sets the starting time. The intervals
    // recorded are then exactly the gaps given.
    uint64_t t = 1000000;
    psx_video_telemetry_present_at(1, t);
    for (uint64_t g : gaps) psx_video_telemetry_present_at(1, t += g);
}

TEST_F(VideoTelemetry, OnlySuccessfulPresentsAfterTheFirstGiveIntervals) {
    PsxVideoCadence c;
    // A single present has nothing to be measured from, so the cadence is valid but holds no
    // intervals. The window of 0 used here sets no time limit.
    psx_video_telemetry_present_at(1, 100);
    psx_video_telemetry_cadence(0, 0, &c);
    EXPECT_EQ(c.valid, 1u);
    EXPECT_EQ(c.swaps, 0u);
    psx_video_telemetry_present_at(0, 150);  // failed: counted, nothing recorded
    psx_video_telemetry_present_at(1, 300);
    psx_video_telemetry_cadence(0, 0, &c);
    EXPECT_EQ(c.swaps, 1u);
    EXPECT_EQ(c.max_us, 200u);  // measured from the last successful present
    PsxVideoTelemetrySnapshot s;
    psx_video_telemetry_snapshot(&s);
    // The failed call raises errors and leaves presents alone, so the two successes count as 2.
    EXPECT_EQ(s.presents, 2u);
    EXPECT_EQ(s.errors, 1u);
    EXPECT_EQ(s.composition_valid, 0u);
    // A negative status means the outcome is unknown, and the snapshot then reports the status as
    // unavailable.
    psx_video_telemetry_present_at(-1, 400);
    psx_video_telemetry_snapshot(&s);
    EXPECT_EQ(s.status_available, 0u);
    // Both readers must accept a null destination; returning at all is the check.
    psx_video_telemetry_cadence(0, 0, nullptr);
    psx_video_telemetry_snapshot(nullptr);
}

TEST_F(VideoTelemetry, CadenceExamples) {
    // Percentiles pick a recorded interval and do not interpolate. With 10, 20 and 30, rank 2 *
    // 0.95 = 1.9 drops to index 1, so p95 is 20 while the maximum is 30. A window counts whole
    // intervals: 1,000,000 / 16,667 gives 59, spanning 983.353 ms. A 10 ms window holds none, and
    // the figures are zero though still valid.
    static const struct {
        const char* name;
        std::vector<uint64_t> gaps;
        int window_ms;
        uint32_t swaps, mean, p50, p95, p99, max, hitches;
        double span_ms, fps;
    } k_cases[] = {
        {"three samples", {10, 20, 30}, 0, 3, 20, 20, 20, 20, 30, 0, 0.06, 3.0 * 1e6 / 60.0},
        {"steady 60 Hz over one second", std::vector<uint64_t>(100, 16667), 1000, 59, 16667, 16667, 16667, 16667,
         16667, 0, 983.353, 59.0 * 1e6 / (59.0 * 16667.0)},
        {"window shorter than one frame", std::vector<uint64_t>(5, 16667), 10, 0, 0, 0, 0, 0, 0, 0, 0.0, 0.0},
    };
    for (const auto& c : k_cases) {
        // SetUp runs once per test and not per table row, so the intervals of the previous row are
        // dropped here.
        psx_video_telemetry_power_on_reset();
        presents(c.gaps);
        PsxVideoCadence r;
        psx_video_telemetry_cadence(c.window_ms, 0, &r);
        EXPECT_EQ(r.valid, 1u) << c.name;
        EXPECT_EQ(r.swaps, c.swaps) << c.name;
        EXPECT_EQ(r.mean_us, c.mean) << c.name;
        EXPECT_EQ(r.p50_us, c.p50) << c.name;
        EXPECT_EQ(r.p95_us, c.p95) << c.name;
        EXPECT_EQ(r.p99_us, c.p99) << c.name;
        EXPECT_EQ(r.max_us, c.max) << c.name;
        EXPECT_EQ(r.hitches, c.hitches) << c.name;
        EXPECT_NEAR(r.span_ms, c.span_ms, 1e-9) << c.name;
        EXPECT_NEAR(r.fps, c.fps, 1e-9) << c.name;
    }
    psx_video_telemetry_power_on_reset();
    presents(std::vector<uint64_t>(59, 16667));
    char frag[512];
    // The function writes members without the enclosing braces, so that they can be placed inside
    // a larger reply; the test adds the braces to parse them.
    psx_video_telemetry_cadence_json(1000, 0, frag, sizeof frag);
    Value v;
    ASSERT_TRUE(json_lite::parse("{" + std::string(frag) + "}", &v)) << frag;
    // The text is rounded: 59.9988 fps becomes 60.00 with two decimals, and 983.353 ms becomes
    // 983.4 with one.
    EXPECT_EQ(v["fps"].num, 60.00);
    EXPECT_EQ(v["span_ms"].num, 983.4);
    EXPECT_EQ(v["measurement"].str, "host_api_completion");
}

TEST_F(VideoTelemetry, HitchesAreIntervalsAboveOneAndAHalfMedians) {
    std::vector<uint64_t> gaps(9, 16667);
    // The median of these eleven intervals is 16,667, so the limit is 25,000.5. An interval of
    // 25,001 lies above it and 25,000 does not, which pins the edge to one microsecond.
    gaps.push_back(25001);
    gaps.push_back(25000);
    presents(gaps);
    PsxVideoCadence c;
    psx_video_telemetry_cadence(0, 0, &c);
    EXPECT_EQ(c.p50_us, 16667u);
    EXPECT_EQ(c.hitches, 1u);
}

TEST_F(VideoTelemetry, PerfResetRestartsTheRingAtTheNextPresent) {
    presents({1000, 1000, 1000});
    debug_server_execute_for_test("{\"cmd\":\"perf\",\"id\":9,\"reset\":1}");
    size_t len = 0;
    Value v;
    ASSERT_TRUE(json_lite::parse(debug_server_last_reply(&len), &v));
    EXPECT_EQ(v["id"].num, 9);
    // The reply to a reset still carries the figures gathered before it.
    EXPECT_EQ(v["swaps"].num, 3);
    EXPECT_TRUE(v["valid"].b);
    PsxVideoCadence c;
    psx_video_telemetry_cadence(0, 0, &c);
    EXPECT_EQ(c.valid, 1u);
    EXPECT_EQ(c.swaps, 0u);  // a reset is pending
    // The first present after a reset is a new starting point. Measured from the old one at
    // 1,003,000 it would have added a false interval of almost eight seconds.
    psx_video_telemetry_present_at(1, 9000000);
    psx_video_telemetry_cadence(0, 0, &c);
    EXPECT_EQ(c.swaps, 0u);
    psx_video_telemetry_present_at(1, 9000500);
    psx_video_telemetry_cadence(0, 0, &c);
    EXPECT_EQ(c.swaps, 1u);
    EXPECT_EQ(c.max_us, 500u);
}

TEST_F(VideoTelemetry, CompositionIsReadWhole) {
    // The arguments are path, scale, source size, output size and view size. Until this call the
    // snapshot reports the composition as not valid.
    psx_video_telemetry_compose(2, 3, 320, 240, 1920, 1080, 1440, 1080);
    PsxVideoTelemetrySnapshot s;
    psx_video_telemetry_snapshot(&s);
    EXPECT_EQ(s.composition_valid, 1u);
    EXPECT_EQ(s.path, 2);
    EXPECT_EQ(s.scale, 3);
    EXPECT_EQ(s.src_w, 320);
    EXPECT_EQ(s.view_w, 1440);
    EXPECT_EQ(s.view_h, 1080);
}

}  // namespace
