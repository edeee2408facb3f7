// Profiling and run-mode commands in-process: the phase window over the
// sampler's seconds, the hot-address ordering, the shortcut switches (only 0
// or 1 act, values read back from their owners), the lockstep window rule
// and the fixed reports.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "debug/recorders/phase_sampler.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/data_shards.h"
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/core/timing/irq.h"
#include "runtime/include/psx_contract.h"
#include "tests/debug/run_command.h"
#include "tests/support/power_on.h"

namespace {

using json_lite::Value;
using rings_test::raw;
using rings_test::run;

// Drives the profiling and run-mode commands in-process against state that the tests set up by
// hand. The fixture holds the phase sampler, and the tests feed it samples with chosen times
// through sample(), which sets the globals the sampler reads. A phase test takes its second from
// settled_second(), adds its samples and queries before that second ends, because the window is
// counted back from the current one. The other tests send a switch or write a global and check
// that the reply gives the owner's value.
class ProfilingCommands : public testing::Test {
protected:
    // The sampler is held before the first power-on and let go after the last one, so it stays
    // held across both resets and the test between them.
    void SetUp() override {
        phase_sampler_hold_for_test(1);
        kelvane_test::power_on_all();
    }
    // sample() puts the phase back to 0 but leaves the last function entry set, so that global has
    // to be cleared here.
    void TearDown() override {
        g_exec_phase = 0;
        g_psx_last_fn_entry = 0;
        kelvane_test::power_on_all();
        phase_sampler_hold_for_test(0);
    }
    // The current second, waiting out the end of one so a test's samples and
    // its query fall in the same second.
    static uint64_t settled_second() {
        while (phase_sampler_now_ms() % 1000 > 800) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The loop ends with at most 800 ms of the second gone, which leaves the test about 200 ms
        // for its samples and its query.
        return phase_sampler_now_ms() / 1000;
    }
    // Adds count samples at the middle of the given second. The sampler takes the phase and the
    // function from the two globals, so they are set before the loop, and the phase is put back to
    // 0 for what runs next.
    static void sample(uint64_t second, int phase, int count, uint32_t fn = 0) {
        g_exec_phase = phase;
        g_psx_last_fn_entry = fn;
        for (int i = 0; i < count; ++i) phase_sampler_sample(second * 1000 + 500);
        g_exec_phase = 0;
    }
};

TEST_F(ProfilingCommands, PhaseProfileRightAfterStartHasNoSamples) {
    const Value v = run("{\"cmd\":\"phase_profile\",\"id\":1}");
    EXPECT_EQ(v["window_s"].num, 10);
    EXPECT_EQ(v["samples"].num, 0);
    const std::string text = raw("{\"cmd\":\"phase_profile\",\"id\":1}");
    // The shares are checked as text because a division by a sample count of zero would not print
    // as 0.0000.
    for (const char* key : {"interp", "native", "static", "gpu", "other", "exc"})
        EXPECT_NE(text.find(std::string("\"") + key + "_share\":0.0000"), std::string::npos) << text;
}

// The window is held to the range 1 to 62 seconds. 63 gives 62, and 99999999999, which does not
// fit in 32 bits, gives 62 as well instead of wrapping to some other value.
TEST_F(ProfilingCommands, PhaseProfileWindowClamps) {
    const struct {
        const char* window;
        int expected;
    } cases[] = {{"0", 1}, {"-5", 1}, {"1", 1}, {"62", 62}, {"63", 62}, {"100", 62}, {"99999999999", 62}};
    for (const auto& c : cases) {
        const Value v = run(std::string("{\"cmd\":\"phase_profile\",\"id\":2,\"window\":") + c.window + "}");
        EXPECT_EQ(v["window_s"].num, c.expected) << c.window;
    }
}

TEST_F(ProfilingCommands, PhaseProfileSumsCompleteSecondsAndOtherIsTheRemainder) {
    const uint64_t now = settled_second();
    // The last complete second: 10 interpreter, 4 native, 3 compiled, 2 GPU, 5 other (phase 0), 2 of them in exceptions.
    sample(now - 1, 1, 10);
    sample(now - 1, 2, 4);
    sample(now - 1, 3, 3, 0x80012340u);
    sample(now - 1, 4, 2);
    // The exception flag is counted beside the phase, not in place of it: these two samples go to
    // exc and also to other, and the phases still add up to 24.
    in_exception = 1;
    sample(now - 1, 0, 2);
    in_exception = 0;
    sample(now - 1, 0, 3);
    // The second before holds 5 more; the current second is never counted.
    sample(now - 2, 1, 5);
    // These 50 would outweigh everything else if the running second were counted; they must appear
    // in the totals only.
    sample(now, 1, 50);
    // A slot still holding a second 64 back is stale.
    sample(now - 3 - 64, 1, 70);

    Value v = run("{\"cmd\":\"phase_profile\",\"id\":3,\"window\":1}");
    EXPECT_EQ(v["samples"].num, 24);
    EXPECT_EQ(v["interp_samples"].num, 10);
    EXPECT_EQ(v["native_samples"].num, 4);
    EXPECT_EQ(v["static_samples"].num, 3);
    EXPECT_EQ(v["gpu_samples"].num, 2);
    EXPECT_EQ(v["other_samples"].num, 5);
    EXPECT_EQ(v["exc_samples"].num, 2);
    EXPECT_NEAR(v["interp_share"].num, 10.0 / 24.0, 0.0001);
    EXPECT_NEAR(v["other_share"].num, 5.0 / 24.0, 0.0001);
    // The totals ignore the window: the current second's 50 and the 70 from the stale second are
    // included, 149 in all.
    EXPECT_EQ(v["samples_total"].num, 24 + 5 + 50 + 70);
    EXPECT_EQ(v["interp_total"].num, 10 + 5 + 50 + 70);

    v = run("{\"cmd\":\"phase_profile\",\"id\":4,\"window\":5}");
    // The 24 samples of the last second and the 5 of the one before it; the three other seconds in
    // the window add nothing.
    EXPECT_EQ(v["samples"].num, 29);
    EXPECT_EQ(v["interp_samples"].num, 15);
}

// The hot table's slots in table order, for the expected lists.
std::vector<std::pair<uint32_t, uint64_t>> table_order(int table) {
    std::vector<std::pair<uint32_t, uint64_t>> out;
    // Slots are visited by index, which is the order the command is expected to keep among entries
    // with equal counts.
    for (uint32_t i = 0; i < PHOT_SLOTS; ++i) {
        uint32_t a = 0;
        uint64_t c = 0;
        phase_hot_slot(table, i, &a, &c);
        // Address 0 marks a slot that is not in use.
        if (a) out.emplace_back(a, c);
    }
    return out;
}

TEST_F(ProfilingCommands, PhaseHotListsLargestFirstAndEqualCountsInTableOrder) {
    const uint64_t now = settled_second();
    // Compiled code: six functions of 3 samples, one of 7, one of 1.
    const uint32_t threes[] = {0x80010000u, 0x80010040u, 0x80010100u, 0x80011000u, 0x80020000u, 0x80030004u};
    for (uint32_t a : threes) sample(now, 3, 3, a);
    sample(now, 3, 7, 0x80040000u);
    sample(now, 3, 1, 0x80050000u);
    // Where an address lands in the table is not known to the test, so the order expected among
    // the six equal counts is read from the table and not written out.
    std::vector<uint32_t> equal_order;
    for (const auto& s : table_order(1))
        if (s.second == 3) equal_order.push_back(s.first);
    // The loop below reads this list up to index 5, so a shorter list has to end the test here.
    ASSERT_EQ(equal_order.size(), 6u);

    const struct {
        const char* request;
        size_t listed;
        const char* set;
    } cases[] = {
        {"\"top\":4,\"set\":\"s\"", 4, "static"},
        {"\"top\":64,\"set\":\"static\"", 8, "static"},
        {"\"top\":0,\"set\":\"s\"", 1, "static"},
        {"\"top\":99999,\"set\":\"s\"", 8, "static"},
        {"\"set\":\"x\"", 0, "native"},
        {"\"top\":3", 0, "native"},
    };
    // top is held to at least 1 and otherwise cut to what the table has: 0 lists one entry, and 64
    // and 99999 both list eight. Sets other than "s" and "static", or no set, give the native
    // table, which is empty here.
    for (const auto& c : cases) {
        const Value v = run(std::string("{\"cmd\":\"phase_hot\",\"id\":5,") + c.request + "}");
        EXPECT_EQ(v["set"].str, c.set) << c.request;
        ASSERT_EQ(v["top"].items.size(), c.listed) << c.request;
        if (std::string(c.set) != "static") continue;
        // Six functions at 3 samples, one at 7 and one at 1 make 26, which is also the divisor of
        // the shares.
        EXPECT_EQ(v["phase_samples_total"].num, 26);
        EXPECT_EQ(v["hash_drops"].num, 0);
        EXPECT_EQ(v["top"][0]["addr"].str, "0x80040000");
        EXPECT_NEAR(v["top"][0]["share"].num, 7.0 / 26.0, 0.0001);
        // Entry 0 is the function with 7 samples, so entries 1 to 6 match equal_order 0 to 5, and
        // entry 7 is the one with a single sample.
        for (size_t i = 1; i < c.listed && i < 7; ++i) {
            char want[16];
            std::snprintf(want, sizeof want, "0x%08X", equal_order[i - 1]);
            EXPECT_EQ(v["top"][i]["addr"].str, want) << c.request << " entry " << i;
            EXPECT_EQ(v["top"][i]["samples"].num, 3);
        }
        if (c.listed == 8) {
            EXPECT_EQ(v["top"][7]["addr"].str, "0x80050000");
        }
    }
}

// Each step starts from the value the step before it left: 2 and -1 keep the 1, and 7 keeps the 0.
// The quoted "1" at the end acts like the plain number.
TEST_F(ProfilingCommands, SwitchesApplyOnlyZeroOrOneAndReportTheOwnersValues) {
    // Starting from off makes the first step a real change.
    ds_set_enabled(0);
    const struct {
        const char* enable;
        bool expected;
    } steps[] = {{"1", true}, {"2", true}, {"-1", true}, {"0", false}, {"7", false}, {"\"1\"", true}};
    for (const auto& s : steps) {
        const Value v = run(std::string("{\"cmd\":\"data_shards\",\"id\":6,\"enable\":") + s.enable + "}");
        ASSERT_TRUE(v.has("enters")) << s.enable;
        // The value is accepted either as a JSON boolean or as a number.
        EXPECT_EQ(v["enabled"].kind == Value::Bool ? v["enabled"].b : v["enabled"].num != 0, s.expected) << s.enable;
    }
    for (const auto& s : steps) {
        const Value v = run(std::string("{\"cmd\":\"idle_skip\",\"id\":7,\"enable\":") + s.enable + "}");
        EXPECT_EQ(v["enabled"].num, s.expected ? 1 : 0) << s.enable;
        EXPECT_EQ(g_idle_skip_enabled, s.expected ? 1 : 0) << s.enable;
    }
    // Four different values, so two fields exchanged in the reply would show in the exact text.
    g_idle_skip_count = 5;
    g_idle_skip_cycles = 1234;
    g_idle_skip_last_pc = 0x80012344u;
    g_idle_skip_last_quantum = 64;
    EXPECT_EQ(raw("{\"cmd\":\"idle_skip\",\"id\":8}"),
              "{\"id\":8,\"ok\":true,\"enabled\":1,\"skips\":5,\"cycles_skipped\":1234,\"last_pc\":\"0x80012344\","
              "\"last_quantum\":64}\n");

    Value v = run("{\"cmd\":\"vsync_query_hle\",\"id\":9,\"enable\":1,\"horizon\":2,\"extra\":0}");
    ASSERT_TRUE(v.has("horizon_sites"));
    const Value before = v;
    // Neither 5 nor -3 is 0 or 1, so both switches must read as they did in the reply saved
    // before.
    v = run("{\"cmd\":\"vsync_query_hle\",\"id\":9,\"enable\":5,\"horizon\":-3}");
    EXPECT_EQ(v["enabled"].num, before["enabled"].num);
    EXPECT_EQ(v["horizon_enabled"].num, before["horizon_enabled"].num);
}

TEST_F(ProfilingCommands, WarmRouteReplyIsOneLine) {
    const std::string text = raw("{\"cmd\":\"warm_cd_route\",\"id\":10,\"enable\":3}");
    // On a reply of fewer than two characters size() - 2 would wrap round and substr would throw,
    // so a short one ends the test here.
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
    EXPECT_NE(text.find("\"consumer_wait_cycles\""), std::string::npos);
    const struct {
        const char* enable;
        int expected;
    } steps[] = {{"1", 1}, {"2", 1}, {"0", 0}, {"-1", 0}};
    // As with the other switches, 2 keeps the 1 set before it and -1 keeps the 0.
    for (const auto& s : steps)
        EXPECT_EQ(run(std::string("{\"cmd\":\"warm_cd_route\",\"id\":10,\"enable\":") + s.enable + "}")["enabled"].num,
                  s.expected)
            << s.enable;
}

TEST_F(ProfilingCommands, LockstepSetsAWindowOnlyWithBothBounds) {
    // A lone lo is dropped and does not become half a window: both bounds stay at 0.
    Value v = run("{\"cmd\":\"lockstep\",\"id\":11,\"lo\":5,\"record_only\":1}");
    ASSERT_TRUE(v["lockstep"].has("window"));
    EXPECT_EQ(v["lockstep"]["window"][0].num, 0);
    EXPECT_EQ(v["lockstep"]["window"][1].num, 0);
    v = run("{\"cmd\":\"lockstep\",\"id\":12,\"lo\":5,\"hi\":9}");
    EXPECT_EQ(v["lockstep"]["window"][0].num, 5);
    EXPECT_EQ(v["lockstep"]["window"][1].num, 9);
    // A negative bound counts as not given, so the hi of 40 sent with it is dropped as well. The
    // next request shows that a lo of 0 does count as given.
    v = run("{\"cmd\":\"lockstep_func\",\"id\":13,\"lo\":-1,\"hi\":40}");
    EXPECT_EQ(v["lockstep_func"]["window"][1].num, 0);
    v = run("{\"cmd\":\"lockstep_func\",\"id\":14,\"lo\":0,\"hi\":40}");
    EXPECT_EQ(v["lockstep_func"]["window"][0].num, 0);
    EXPECT_EQ(v["lockstep_func"]["window"][1].num, 40);
}

TEST_F(ProfilingCommands, ProbeWatchListAndItsNote) {
    Value v = run("{\"cmd\":\"xprobe_watch\",\"id\":15}");
    EXPECT_EQ(v["count"].num, 0);
    EXPECT_TRUE(v["watching"].items.empty());
    EXPECT_NE(v["note"].str.find("no targets watched"), std::string::npos);
    // Watched addresses are kept without their segment bits: 0x80012340 is listed as 0x00012340
    // and 0xA0001000 as 0x00001000.
    v = run("{\"cmd\":\"xprobe_watch\",\"id\":16,\"targets\":\"0x80012340,0xA0001000\"}");
    EXPECT_EQ(v["count"].num, 2);
    ASSERT_EQ(v["watching"].items.size(), 2u);
    EXPECT_EQ(v["watching"][0].str, "0x00012340");
    EXPECT_EQ(v["watching"][1].str, "0x00001000");
    // The note belongs to the empty list and goes away once there are targets.
    EXPECT_FALSE(v.has("note"));
    // Without the key the list stays.
    EXPECT_EQ(run("{\"cmd\":\"xprobe_watch\",\"id\":17}")["count"].num, 2);
    // A setting left out of the request, stk_kb here, is still reported, as 0.
    EXPECT_EQ(raw("{\"cmd\":\"xprobe_arm\",\"id\":18,\"frame_trip\":30,\"warmup\":2}"),
              "{\"id\":18,\"ok\":true,\"frame_trip\":30,\"stk_kb\":0,\"warmup\":2}\n");
}

TEST_F(ProfilingCommands, FixedReportsAndWrappedObjects) {
    // 4294967295 is 0xFFFFFFFF, which cur_frame shows here with no entries counted. The exact text
    // depends on the power-on done in SetUp.
    EXPECT_EQ(raw("{\"cmd\":\"ce_profile\",\"id\":19}"),
              "{\"id\":19,\"ok\":true,\"ce\":{\"cur_frame\":4294967295,\"cur_entries\":0,\"cur_max_kb\":0,\"trip\":{"
              "\"frame\":0,\"kb\":0,\"base\":\"0x0\",\"dealloc\":\"0x0\",\"sp\":\"0x0\"},\"frames\":[]}}\n");
    EXPECT_EQ(raw("{\"cmd\":\"vk_perf\",\"id\":20,\"count\":5}"), "{\"id\":20,\"ok\":true,\"vk_perf\":[]}\n");
    EXPECT_EQ(run("{\"cmd\":\"xlate\",\"id\":21}")["xlate"].kind, Value::Object);
    EXPECT_TRUE(run("{\"cmd\":\"xlate\",\"id\":21}")["xlate"].has("table_entries"));
    EXPECT_EQ(run("{\"cmd\":\"xlate\",\"id\":22,\"sub\":\"todo\"}")["xlate"].kind, Value::Array);
    EXPECT_EQ(run("{\"cmd\":\"game_options\",\"id\":23}")["go"].kind, Value::Object);
    EXPECT_EQ(run("{\"cmd\":\"stack_profile\",\"id\":24}")["sp"].kind, Value::Object);
    EXPECT_EQ(run("{\"cmd\":\"xprobe\",\"id\":25}")["xprobe"].kind, Value::Object);
}

}  // namespace
