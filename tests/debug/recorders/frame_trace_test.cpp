// Per-frame trace: switches and capacity, the record hooks, commit rules, the
// three exports and the frame_trace command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "debug/recorders/frame_trace.h"
#include "debug/server/debug_server_core.h"
#include "runtime/host/env.h"
#include "tests/debug/json_lite.h"
#include "tests/debug/run_command.h"

namespace {

using json_lite::Value;
using rings_test::run;

// The time the fake clock returns, in milliseconds: a record opened at 7 has its Chrome events
// start at 7000 us.
uint64_t s_now = 0;
uint64_t fake_clock() { return s_now; }

// Starts each test from the same state: both variables unset, the environment layer reset, the
// recorder as at power-on and the clock at 0. Tests that set variables themselves call
// env_reset_for_test again, so that values from an earlier case do not linger.
class FrameTrace : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("PSX_FRAME_TRACE");
        unsetenv("PSX_FRAME_TRACE_CAP");
        env_reset_for_test();
        psx_frame_trace_power_on_reset();
        s_now = 0;
    }
    // The same clean-up afterwards keeps a test's variables and records away from later tests in
    // this process.
    void TearDown() override { SetUp(); }
    // Enabled with the fake clock.
    void on() {
        // Switches the trace on by call, so PSX_FRAME_TRACE need not be set.
        psx_frame_trace_set_enabled(1);
        psx_frame_trace_set_clock(fake_clock);
    }
};

// Exports in two passes. A null buffer with size 0 only measures and returns the length without
// the terminator; the second call gets one byte more, which falls on the string's own terminating
// null. A max of 0 selects all records the ring still holds.
std::string json(int max = 0) {
    std::string text(size_t(psx_frame_trace_to_json(nullptr, 0, max)), '\0');
    psx_frame_trace_to_json(text.data(), int(text.size()) + 1, max);
    return text;
}

TEST_F(FrameTrace, OffMeansNoRecordAndNoChange) {
    // Unset, "0", empty and "0yes" all leave the trace off. With no record open, add and commit
    // must do nothing, so the committed count stays 0.
    for (const char* value : {static_cast<const char*>(nullptr), "0", "", "0yes"}) {
        env_reset_for_test();
        if (value)
            setenv("PSX_FRAME_TRACE", value, 1);
        else
            unsetenv("PSX_FRAME_TRACE");
        EXPECT_EQ(0, psx_frame_trace_open()) << (value ? value : "unset");
        psx_frame_trace_add(0, 5);
        psx_frame_trace_commit();
        EXPECT_EQ(0u, psx_frame_trace_committed());
    }
    env_reset_for_test();
    setenv("PSX_FRAME_TRACE", "1", 1);
    EXPECT_EQ(1, psx_frame_trace_enabled());
    // Switching off by call wins over the variable that is still set to 1.
    EXPECT_EQ(0, psx_frame_trace_set_enabled(0));
    EXPECT_EQ(0, psx_frame_trace_open());
}

TEST_F(FrameTrace, CapacityRoundsUpToAPowerOfTwo) {
    // Values are rounded up and limited: 100 becomes 128 and 65 becomes 128, while 64 stays. 5000
    // would round to 8192 but is held at 4096. A value below 64, such as 50, and text that is no
    // number fall back to 2048 instead of being raised to the minimum. Hex is read as well: 0x200
    // is 512.
    const struct {
        const char* value;
        uint32_t want;
    } cases[] = {{"100", 128}, {"5000", 4096}, {"50", 2048}, {"64", 64}, {"0x200", 512},
                 {"4096", 4096}, {"65", 128}, {"", 2048}, {"abc", 2048}};
    for (const auto& c : cases) {
        env_reset_for_test();
        setenv("PSX_FRAME_TRACE_CAP", c.value, 1);
        psx_frame_trace_configure_from_env();
        EXPECT_EQ(c.want, psx_frame_trace_capacity()) << c.value;
    }
}

TEST_F(FrameTrace, HooksFillTheOpenRecord) {
    on();
    s_now = 1000;
    ASSERT_EQ(1, psx_frame_trace_open());
    EXPECT_EQ(0, psx_frame_trace_open()) << "one record at a time";
    psx_frame_trace_ids(42, 123456);
    psx_frame_trace_attempt(7, 0, 0);
    // Stage times add up and saturate: 4294967290 + 10 would wrap to 4, but the field must stop at
    // 4294967295.
    psx_frame_trace_add(FRAME_STAGE_EYE_BEGIN_L, 4294967290u);
    psx_frame_trace_add(FRAME_STAGE_EYE_BEGIN_L, 10);
    // Stage numbers run from 0 to 28, so 29 is ignored.
    psx_frame_trace_add(29, 10);
    // Eye 0 goes to the left fields and eye 1 to the right ones; eye 2 must leave no trace. The
    // common count ends at 20, not at the sum 10 + 20 = 30.
    psx_frame_trace_draw(0, 10, 4);
    psx_frame_trace_draw(1, 20, 8);
    psx_frame_trace_draw(2, 99, 99);
    psx_frame_trace_eye_cycles(1, 5000);
    // An eye of -1 is ignored, so the left cycles stay 0.
    psx_frame_trace_eye_cycles(-1, 1);
    // Both values accumulate over the calls: 100 + 28 = 128 bytes, while the leak count is already
    // at its limit and must not wrap when 3 is added.
    psx_frame_trace_gpu(100, 4294967295u);
    psx_frame_trace_gpu(28, 3);
    psx_frame_trace_xr_cadence(11111, 0);
    // Source 3 is taken and 4 is refused, so the record keeps 3.
    psx_frame_trace_source(3);
    psx_frame_trace_source(4);
    // Not published, with a bad eye number and a long reason: the eye is stored as -1 and the
    // reason is cut to 23 characters.
    psx_frame_trace_result(0, 9, -7, "a failure reason that is forty characters");
    psx_frame_trace_note(nullptr);
    psx_frame_trace_io("note \"quoted\"");
    psx_frame_trace_commit();
    FrameTraceRecord r{};
    // Room for four is claimed, but only one record is committed, so a single one is written to r.
    ASSERT_EQ(1u, psx_frame_trace_read(&r, 4));
    EXPECT_EQ(1u, r.seq);
    EXPECT_EQ(1000u, r.open_ms);
    EXPECT_EQ(42u, r.guest_frame);
    EXPECT_EQ(4294967295u, r.stages_us[FRAME_STAGE_EYE_BEGIN_L]);
    EXPECT_EQ(20u, r.prims);
    EXPECT_EQ(10u, r.prims_l);
    EXPECT_EQ(8u, r.tex_prims_r);
    EXPECT_EQ(5000u, r.cycles_r);
    EXPECT_EQ(0u, r.cycles_l);
    EXPECT_EQ(4294967295u, r.vram_leaks);
    EXPECT_EQ(128u, r.tex_bytes);
    EXPECT_EQ(3u, r.source);
    EXPECT_EQ(-1, r.eye_failed);
    EXPECT_EQ(23u, std::string(r.failure).size());
    EXPECT_EQ(uint32_t(FRAME_FLAG_STALE | FRAME_FLAG_FAILED | FRAME_FLAG_IO | FRAME_FLAG_XR_REPEAT), r.flags);
    char names[64];
    EXPECT_STREQ("stale|failed|io|xr_repeat", psx_frame_trace_flag_names(r.flags, names, sizeof names));
    // A size of 9 leaves 8 characters and the terminator, so a name may be cut in the middle. With
    // size 0 the result is still an empty string that can be read.
    EXPECT_STREQ("stale|fa", psx_frame_trace_flag_names(r.flags, names, 9));
    EXPECT_STREQ("", psx_frame_trace_flag_names(r.flags, names, 0));
    EXPECT_STREQ("", psx_frame_trace_flag_names(0, names, sizeof names));
    EXPECT_STREQ("?", psx_frame_trace_stage_name(29));
    EXPECT_STREQ("game_select", psx_frame_trace_stage_name(28));
    Value v;
    ASSERT_TRUE(json_lite::parse(json(), &v)) << json();
    EXPECT_EQ("note \"quoted\"", v["records"].items[0]["note"].str);
    EXPECT_EQ(4294967295.0, v["records"].items[0]["stages_us"]["eye_begin_l"].num);
    // Each of the 29 stages appears in the JSON, also those that stayed at 0.
    EXPECT_EQ(29u, v["records"].items[0]["stages_us"].members.size());
}

TEST_F(FrameTrace, CommitMarksMissingTelemetryAndAgesUnpublishedPairs) {
    on();
    // One row per record. Row 2 has neither stage time nor shed work and counts as missing
    // telemetry. Row 3 is not published, so its pair age is the time since the last published
    // record: 165 - 140 = 25. In row 4 the clock falls back to 160, but the open time stays at 165
    // and the age at 25.
    const struct {
        uint64_t at;
        int published;
        uint32_t stage_us, shed;
        uint64_t age;
        bool no_telemetry;
    } steps[] = {
        {100, 1, 5, 0, 0, false},
        {140, 1, 0, 0, 0, true},
        {165, 0, 0, 2, 25, false},  // shed: not missing
        {160, 0, 1, 0, 25, false},  // the clock went back: open stays at the high-water mark
    };
    for (const auto& s : steps) {
        s_now = s.at;
        ASSERT_EQ(1, psx_frame_trace_open());
        psx_frame_trace_add(FRAME_STAGE_GUEST_SIM, s.stage_us);
        psx_frame_trace_attempt(1, s.shed, 0);
        psx_frame_trace_result(s.published, 1, -1, nullptr);
        psx_frame_trace_commit();
    }
    FrameTraceRecord r[4] = {};
    ASSERT_EQ(4u, psx_frame_trace_read(r, 4));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(steps[i].age, r[i].pair_age_ms) << i;
        EXPECT_EQ(steps[i].no_telemetry, (r[i].flags & FRAME_FLAG_NO_TELEMETRY) != 0) << i;
    }
    EXPECT_EQ(165u, r[3].open_ms);
    EXPECT_EQ(1u, psx_frame_trace_missing());
    // With no explicit source, a published record gets 1 and an unpublished one 0.
    EXPECT_EQ(1u, r[0].source);
    EXPECT_EQ(0u, r[2].source);
}

TEST_F(FrameTrace, RingKeepsTheNewestAndExportsSelectThem) {
    on();
    // The ring holds 2048 by default, so 3000 commits push out 3000 - 2048 = 952. Sequence numbers
    // start at 1 and are not reused, which leaves 953 to 3000 in the ring.
    for (int i = 0; i < 3000; ++i) {
        s_now = uint64_t(i);
        psx_frame_trace_open();
        psx_frame_trace_add(FRAME_STAGE_PAIR_TOTAL, 1);
        psx_frame_trace_commit();
    }
    EXPECT_EQ(952u, psx_frame_trace_dropped());
    Value v;
    ASSERT_TRUE(json_lite::parse(json(), &v));
    EXPECT_EQ(3000, v["count"].num);
    EXPECT_EQ(952, v["dropped"].num);
    ASSERT_EQ(2048u, v["records"].items.size());
    EXPECT_EQ(953, v["records"].items.front()["seq"].num);
    EXPECT_EQ(3000, v["records"].items.back()["seq"].num);
    // A positive max picks the newest records but still lists them oldest first: 2999, then 3000.
    ASSERT_TRUE(json_lite::parse(json(2), &v));
    ASSERT_EQ(2u, v["records"].items.size());
    EXPECT_EQ(2999, v["records"].items[0]["seq"].num);
    // The measuring writer: a short buffer gets a cut, terminated text.
    const int len = psx_frame_trace_to_json(nullptr, 0, 2);
    std::vector<char> small(40, 'x');
    // The return value is the full length even when the text is cut, so a caller can tell that 40
    // bytes were too few.
    EXPECT_EQ(len, psx_frame_trace_to_json(small.data(), 40, 2));
    EXPECT_EQ(39u, std::string(small.data()).size());
    // Only a null buffer with size 0 measures. A real buffer of size 0, or a negative size, gives
    // 0.
    EXPECT_EQ(0, psx_frame_trace_to_json(small.data(), 0, 2));
    EXPECT_EQ(0, psx_frame_trace_to_csv(nullptr, -1, 2));
}

TEST_F(FrameTrace, ChromeAndCsvExportsLayStagesEndToEnd) {
    on();
    s_now = 7;
    psx_frame_trace_open();
    psx_frame_trace_attempt(3, 0, 0);
    psx_frame_trace_add(FRAME_STAGE_GUEST_SIM, 100);
    psx_frame_trace_add(FRAME_STAGE_EYE_GUEST_L, 50);
    psx_frame_trace_result(1, 11, -1, nullptr);
    psx_frame_trace_note("n");
    psx_frame_trace_commit();
    std::string text(size_t(psx_frame_trace_to_chrome_json(nullptr, 0, 0)), '\0');
    psx_frame_trace_to_chrome_json(text.data(), int(text.size()) + 1, 0);
    Value v;
    ASSERT_TRUE(json_lite::parse(text, &v)) << text;
    const Value& ev = v["traceEvents"];
    // Two events for two timed stages: stages without time are left out.
    ASSERT_EQ(2u, ev.items.size());
    EXPECT_EQ("guest_sim", ev.items[0]["name"].str);
    EXPECT_EQ("X", ev.items[0]["ph"].str);
    // Events start at the open time in microseconds, 7 ms being 7000. Each further stage begins
    // where the one before it ended: 7000 + 100 = 7100.
    EXPECT_EQ(7000, ev.items[0]["ts"].num);
    EXPECT_EQ(7100, ev.items[1]["ts"].num);
    EXPECT_EQ(50, ev.items[1]["dur"].num);
    EXPECT_EQ("published", ev.items[1]["args"]["flags"].str);
    EXPECT_EQ(11, ev.items[1]["args"]["pair_id"].num);
    std::string csv(size_t(psx_frame_trace_to_csv(nullptr, 0, 0)), '\0');
    psx_frame_trace_to_csv(csv.data(), int(csv.size()) + 1, 0);
    const size_t nl = csv.find('\n');
    const std::string header = csv.substr(0, nl);
    EXPECT_EQ(0u, header.find("seq,open_ms,guest_frame,guest_cycle,attempt,pair_id,pair_age_ms,source,eye_failed,flags,"
                              "shed,streak_ms,"));
    EXPECT_NE(std::string::npos, header.find(",xr_submit_fresh,guest_sim,pair_total,"));
    // ",failure,note" has 13 characters, so this checks that these are the last two columns.
    EXPECT_EQ(header.size() - 13, header.rfind(",failure,note"));
    // The first 32 characters of the row, in header order: sequence 1, opened at 7, frame and
    // cycle 0, attempt 3, pair 11, age 0, source 1, no failed eye, then the flags in quotes.
    EXPECT_EQ("1,7,0,0,3,11,0,1,-1,\"published\",", csv.substr(nl + 1, 32));
    EXPECT_NE(std::string::npos, csv.find(",\"\",\"n\"\n"));
}

TEST_F(FrameTrace, CommandEchoesItsFormatAndClampsMax) {
    on();
    for (int i = 0; i < 3; ++i) {
        psx_frame_trace_open();
        psx_frame_trace_add(FRAME_STAGE_GUEST_SIM, 10);
        psx_frame_trace_commit();
    }
    // An unknown format is echoed but exported as plain JSON records. The max of -5 is clamped to
    // 0, which selects all three records.
    Value v = run("{\"cmd\":\"frame_trace\",\"id\":2,\"format\":\"chromex\\\"\",\"max\":-5}");
    EXPECT_TRUE(v["ok"].b);
    // The key reader stops at the quote; the backslash before it is escaped in the echo.
    EXPECT_EQ("chromex\\", v["format"].str);
    EXPECT_EQ(0, v["max"].num);
    EXPECT_EQ(3u, v["trace"]["records"].items.size());
    v = run("{\"cmd\":\"frame_trace\",\"id\":3,\"format\":\"chrome\",\"max\":2}");
    EXPECT_EQ(2u, v["trace"]["traceEvents"].items.size());
    EXPECT_EQ(2, v["max"].num);
    EXPECT_EQ(3, v["count"].num);
    EXPECT_TRUE(v["enabled"].b);
    // Without the two keys, the command takes "json" and 240.
    v = run("{\"cmd\":\"frame_trace\",\"id\":4}");
    EXPECT_EQ("json", v["format"].str);
    EXPECT_EQ(240, v["max"].num);
}

TEST_F(FrameTrace, SessionAndResetRules) {
    psx_frame_trace_session("gl", 16683);
    on();
    psx_frame_trace_session("software \"x\"", 16683);
    psx_frame_trace_open();
    // Reset while a record is open: the commit that follows finds nothing to close and must not
    // count.
    psx_frame_trace_reset();
    psx_frame_trace_commit();
    EXPECT_EQ(0u, psx_frame_trace_committed()) << "a reset closes the open record";
    // The same runtime name with a new period: the period must be taken over, and the quotes in
    // the name must survive the JSON export.
    psx_frame_trace_session("software \"x\"", 20000);
    Value v;
    ASSERT_TRUE(json_lite::parse(json(), &v));
    EXPECT_EQ("software \"x\"", v["runtime"].str);
    EXPECT_EQ(20000, v["target_period_us"].num);
    EXPECT_TRUE(v["records"].items.empty());
}

}  // namespace
