// Guest cycle profile: the period switch, the ring, its CSV and the
// aggregation of gcp_ring; the starvation ring answers empty.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "debug/debug_server.h"
#include "debug/rings/guest_cycle_profile.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/host/env.h"
#include "runtime/include/psx_contract.h"
#include "tests/debug/json_lite.h"
#include "tests/debug/run_command.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using json_lite::Value;

using rings_test::run;

// Tests here change the environment, the sampling hook and the CPU pointer, all of them global.
// TearDown removes the variable first and resets the environment reader after it, so that the next
// read doesn't find the old period.
class CycleProfile : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        reset();
        unsetenv("PSX_GCP_PERIOD");
        env_reset_for_test();
    }
    // Runs on both sides of a test. The hook and period are cleared as a pair, and the CPU pointer
    // is dropped so the server no longer refers to the registers a test handed it.
    static void reset() {
        debug_server_power_on_reset();
        psx_cycle_sample_hook = nullptr;
        psx_cycle_sample_period = 0;
        debug_server_set_cpu(nullptr);
    }
};

// Unset and empty both give the default of 4096. Hex and decimal are accepted, and an explicit 0
// is kept as 0, not replaced by the default.
TEST_F(CycleProfile, PeriodSwitch) {
    static const struct {
        const char* value;  // null: unset
        uint32_t period;
    } k_cases[] = {{nullptr, 4096}, {"", 4096}, {"0x2000", 8192}, {"100", 100}, {"0", 0}};
    for (const auto& c : k_cases) {
        if (c.value) setenv("PSX_GCP_PERIOD", c.value, 1);
        else unsetenv("PSX_GCP_PERIOD");
        // Has to follow the change of the variable, or the install below could still see the value
        // of the case before.
        env_reset_for_test();
        // Cleared so that the period checked below comes from this install and not from the last
        // one.
        psx_cycle_sample_period = 0;
        EXPECT_EQ(guest_cycle_profile_install(), c.period) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(guest_cycle_profile_period(), c.period);
    }
    // Installing alone takes no samples.
    EXPECT_EQ(guest_cycle_profile_total(), 0u);
}

// Samples with frame f, fn and ra as given, weight w.
void add(uint32_t frame, uint32_t fn, uint32_t ra, uint32_t w) {
    // The frame and the function are read from these globals when the sample is recorded, so they
    // must be set before gcp_record.
    g_frame_count = frame;
    g_psx_last_fn_entry = fn;
    // Static because the server keeps the pointer after this function returns; a local would leave
    // it dangling until the next reset.
    static CPUState cpu{};
    // Register 31 is the MIPS return address, the source of a sample's ra.
    cpu.gpr[31] = ra;
    debug_server_set_cpu(&cpu);
    // The cycle is 1000 times the frame, so a sample of frame 4 must report cycle 4000.
    gcp_record(1000ull * frame, w);
}

TEST_F(CycleProfile, RingKeepsTheNewestAndReportsItsSpan) {
    guest_cycle_profile_install();
    Value v = run("{\"cmd\":\"gcp_ring\",\"id\":1}");
    EXPECT_EQ(v["total"].num, 0);
    EXPECT_EQ(v["oldest_frame"].num, 0);
    // With neither a key nor a path there is nothing to aggregate or export, and the reply has no
    // rows field.
    EXPECT_FALSE(v.has("rows"));
    add(3, 0x80010000u, 0x80020000u, 1);
    add(4, 0x80010000u, 0x80020000u, 2);
    GuestCycleSample s{};
    ASSERT_TRUE(guest_cycle_profile_get(1, &s));
    EXPECT_EQ(s.weight, 2u);
    EXPECT_EQ(s.fn, 0x80010000u);
    EXPECT_EQ(s.block, 0u);
    // Samples are numbered from 0, so with two recorded, number 2 doesn't exist yet.
    EXPECT_FALSE(guest_cycle_profile_get(2, &s));
    v = run("{\"cmd\":\"gcp_ring\",\"id\":2}");
    EXPECT_EQ(v["period"].num, 4096);
    EXPECT_EQ(v["capacity"].num, GCP_CAPACITY);
    EXPECT_EQ(v["oldest_frame"].num, 3);
    EXPECT_EQ(v["newest_frame"].num, 4);
    EXPECT_EQ(v["newest_cycle"].num, 4000);
    EXPECT_TRUE(run("{\"cmd\":\"starv_ring\",\"id\":3,\"count\":9,\"kind\":1}")["entries"].items.empty());
    EXPECT_EQ(starvation_ring_total(), 0u);
}

TEST_F(CycleProfile, AggregationByKeyWithTiesInSlotOrder) {
    guest_cycle_profile_install();
    add(1, 0x80010000u, 0x80030000u, 2);
    add(2, 0x80010000u, 0x80040000u, 1);
    add(3, 0x80020000u, 0x80030000u, 4);
    add(4, 0x80020004u, 0x80050000u, 4);
    // By return address, 0x80030000 collects 2 + 4 = 6 of the total weight 11 and comes first.
    Value v = run("{\"cmd\":\"gcp_ring\",\"id\":1,\"key\":\"ra\",\"top\":0}");  // top clamps to 1
    EXPECT_EQ(v["key"].str, "ra");
    EXPECT_EQ(v["rows"].num, 4);
    EXPECT_EQ(v["weight"].num, 11);
    ASSERT_EQ(v["top"].items.size(), 1u);
    EXPECT_EQ(v["top"][0]["addr"].str, "0x80030000");
    EXPECT_EQ(v["top"][0]["weight"].num, 6);

    v = run("{\"cmd\":\"gcp_ring\",\"id\":2,\"key\":\"fn\",\"top\":8}");
    ASSERT_EQ(v["top"].items.size(), 3u);
    // 0x80020000 and 0x80020004 both weigh 4: the lower slot comes first.
    EXPECT_EQ(v["top"][0]["weight"].num, 4);
    EXPECT_EQ(v["top"][1]["weight"].num, 4);
    // The same slot computation as the aggregation's table, repeated to predict the order of the
    // tie. Here h0 is 0 and h1 is 14769, so 0x80020000 leads. The product may wrap at 32 bits
    // without changing the slot, because 16384 divides 2^32. A change to the table's hash or size
    // has to be made here too.
    const uint32_t h0 = (0x80020000u >> 2) * 14769u % 16384u, h1 = (0x80020004u >> 2) * 14769u % 16384u;
    EXPECT_EQ(v["top"][0]["addr"].str, h0 < h1 ? "0x80020000" : "0x80020004");
    // Function 0x80010000 weighs 2 + 1 = 3, and 3 / 11 is 0.2727 when rounded to four places.
    EXPECT_EQ(v["top"][2]["share"].num, 0.2727);

    // Unlike gpu_timeline, an upside-down range is no error: the reply is ok with nothing in it.
    v = run("{\"cmd\":\"gcp_ring\",\"id\":3,\"key\":\"fn\",\"frame_lo\":10,\"frame_hi\":5}");
    EXPECT_TRUE(v["ok"].b);
    EXPECT_EQ(v["rows"].num, 0);
    EXPECT_TRUE(v["top"].items.empty());
    // The key is no known one and contains a quote, yet the reply must still parse. Both ends of
    // the frame range are included, so frames 2 and 3 give two rows.
    v = run("{\"cmd\":\"gcp_ring\",\"id\":4,\"key\":\"x\\\"y\",\"frame_lo\":2,\"frame_hi\":3}");
    EXPECT_EQ(v["rows"].num, 2);
}

TEST_F(CycleProfile, CsvExportOfAFrameRange) {
    guest_cycle_profile_install();
    add(1, 0x80010000u, 0x80030000u, 3);
    add(2, 0x80010000u, 0x80040000u, 1);
    add(3, 0x80020000u, 0x80030000u, 4);
    const std::string dir = kelvane_test::test_out_dir();
    const std::string path = dir + "/gcp.csv";
    const auto old = std::filesystem::current_path();
    // The command takes a bare name and writes to the working folder, so the folder is switched
    // just for this call.
    std::filesystem::current_path(dir);
    // With no frame_hi the range is open at the top: frames 2 and 3 remain, with weights 1 + 4 =
    // 5.
    Value v = run("{\"cmd\":\"gcp_ring\",\"id\":1,\"path\":\"gcp.csv\",\"frame_lo\":2}");
    std::filesystem::current_path(old);
    EXPECT_EQ(v["rows"].num, 2);
    EXPECT_EQ(v["weight"].num, 5);
    std::istringstream csv(kelvane_test::slurp(path));
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line, "seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp");
    std::getline(csv, line);
    // The row keeps its number from the ring, 1, although it is the first one exported. Searching
    // back from position 0 makes this a test of how the line starts.
    EXPECT_EQ(line.rfind("1,2000,2,1,", 0), 0u) << line;
    EXPECT_NE(line.find(",00000000,80010000,80040000,00000000,"), std::string::npos) << line;
    // An absolute path, a parent folder and a subfolder are all refused, even though the first
    // names the folder just written to.
    for (const std::string& bad : {dir + "/gcp.csv", std::string("../gcp.csv"), std::string("a/b.csv")}) {
        v = run("{\"cmd\":\"gcp_ring\",\"id\":2,\"path\":\"" + bad + "\"}");
        EXPECT_FALSE(v["ok"].b) << bad;
        EXPECT_EQ(v["error"].str, "cannot open path") << bad;
    }
}

TEST_F(CycleProfile, PeriodsOfTheSumAddUpInTheWeights) {
    // Weights sum to the periods covered: every sample stands for its periods.
    guest_cycle_profile_install();
    uint64_t sum = 0;
    // Uneven weights, so counting rows would not pass for summing weights: 4 rows, but 1 + 4 + 2 +
    // 7 = 14 periods.
    for (uint32_t w : {1u, 4u, 2u, 7u}) {
        add(1, 0x80010000u, 0, w);
        sum += w;
    }
    uint64_t rows = 0, weight = 0;
    const std::string dir = kelvane_test::test_out_dir();
    // The function itself accepts a path with folders; the limit to bare names applies to the
    // command. The range given covers every possible frame number.
    ASSERT_TRUE(guest_cycle_profile_write_csv((dir + "/w.csv").c_str(), 0, 0xFFFFFFFFu, &rows, &weight));
    EXPECT_EQ(rows, 4u);
    EXPECT_EQ(weight, sum);
}

}  // namespace
