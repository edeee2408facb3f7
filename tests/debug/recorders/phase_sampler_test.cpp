// Phase sampler buckets and hot tables, and the PC probe table with its lists
// and built-in sets.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "debug/recorders/phase_sampler.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/host/env.h"
#include "runtime/include/psx_contract.h"

namespace {

// Drives the sampler by hand: a test sets the phase globals, passes a time in milliseconds to
// phase_sampler_sample, then reads the buckets, the lifetime totals and the hot tables. The later
// tests fill the PC probe table, first from text and then from environment variables. The globals,
// the tables and the environment are shared by the whole process, so the fixture holds the
// sampling thread during a test and clears this state on both sides of it.
class PhaseSampler : public testing::Test {
protected:
    void SetUp() override {
        // A debug-server test may have started the thread in this process.
        phase_sampler_hold_for_test(1);
        // Gives a sample that is already under way time to end before the reset, so that it cannot
        // add a count to the cleared tables.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        phase_sampler_power_on_reset();
    }
    void TearDown() override {
        phase_sampler_power_on_reset();
        g_exec_phase = 0;
        g_psx_last_fn_entry = 0;
        unsetenv("PSX_ND_INTRO_PROBE");
        unsetenv("PSX_PC_PROBE");
        env_reset_for_test();
        phase_sampler_hold_for_test(0);
    }
};

TEST_F(PhaseSampler, BucketsCountPhasesAndAreReusedAfter64Seconds) {
    g_exec_phase = 1;
    // The bucket is the second modulo 64: 5000, 5999 and 5500 ms all fall in second 5, hence in
    // bucket 5.
    phase_sampler_sample(5000);
    phase_sampler_sample(5999);
    g_exec_phase = 3;
    g_psx_last_fn_entry = 0x80012340u;
    phase_sampler_sample(5500);
    g_exec_phase = 4;
    phase_sampler_sample(5500);
    PhaseBucket b{};
    phase_sampler_bucket(5, &b);
    EXPECT_EQ(b.second, 5u);
    EXPECT_EQ(b.total, 4u);
    EXPECT_EQ(b.interp, 2u);
    EXPECT_EQ(b.compiled, 1u);
    EXPECT_EQ(b.gpu, 1u);
    // Table 1 gets one count although two samples ran with this entry set, at phases 3 and 4.
    EXPECT_EQ(phase_hot_count(1, 0x80012340u), 1u);
    EXPECT_EQ(phase_hot_total(1), 1u);
    g_exec_phase = 0;
    // 69 modulo 64 is 5, and the bucket's stored second no longer matches, so its counts start
    // again. The lifetime totals go on: 4 + 1 = 5 samples, 2 of them interpreted.
    phase_sampler_sample(69000);  // second 69 takes bucket 5 over
    phase_sampler_bucket(5, &b);
    EXPECT_EQ(b.second, 69u);
    EXPECT_EQ(b.total, 1u);
    EXPECT_EQ(b.interp, 0u);
    EXPECT_EQ(phase_sampler_samples_all(), 5u);
    EXPECT_EQ(phase_sampler_interp_all(), 2u);
}

TEST_F(PhaseSampler, HotTableDropsWhenItsSixteenSlotsAreTaken) {
    static uint32_t addr[PHOT_SLOTS];
    static uint64_t cnt[PHOT_SLOTS];
    // Static arrays keep their contents when the test is repeated in one process, so they are
    // cleared on each run.
    std::fill(addr, addr + PHOT_SLOTS, 0u);
    std::fill(cnt, cnt + PHOT_SLOTS, 0u);
    uint64_t drops = 0;
    // Addresses 4 x 4096 / 2481 apart land in one probe run: step the hash by
    // whole table turns so all map to the same start slot.
    std::vector<uint32_t> same;
    // The first match is a = 4, so same[0] is 4. Seventeen colliding addresses are one more than
    // the sixteen slots a probe run may use, so exactly one is dropped.
    for (uint32_t a = 4; same.size() < 17; a += 4)
        if (((a / 4) * 2481u) % PHOT_SLOTS == (1u * 2481u) % PHOT_SLOTS) same.push_back(a);
    for (uint32_t a : same) phot_add_to(addr, cnt, &drops, a);
    EXPECT_EQ(drops, 1u);
    // A full run still finds an address it already holds: the count goes to 2 and no drop is
    // added.
    phot_add_to(addr, cnt, &drops, same[0]);
    phot_add_to(addr, cnt, &drops, 0);  // ignored
    EXPECT_EQ(drops, 1u);
    uint64_t first = 0;
    for (uint32_t i = 0; i < PHOT_SLOTS; ++i)
        if (addr[i] == same[0]) first = cnt[i];
    EXPECT_EQ(first, 2u);
}

// Segment bits are stripped before the duplicate check, so 0x80044580 and 0x44580 make one probe.
// Zeros are skipped, commas and white space both separate, and entries after the sixteenth are
// left out.
TEST_F(PhaseSampler, ProbeListRules) {
    static const struct {
        const char* text;
        std::vector<uint32_t> pcs;
    } k_cases[] = {
        {"0x80044580,0x44580 0xA0044C80", {0x44580u, 0x44C80u}},
        {"0, 0x10\t0x20\n0x10", {0x10u, 0x20u}},
        {"", {}},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const auto& c : k_cases) {
        pc_probe_clear();
        pc_probe_parse_list(c.text);
        ASSERT_EQ(pc_probe_count(), c.pcs.size()) << c.text;
        for (size_t i = 0; i < c.pcs.size(); ++i) EXPECT_EQ(pc_probe_get(uint32_t(i))->pc, c.pcs[i]) << c.text;
    }
    EXPECT_EQ(pc_probe_get(16), nullptr);
}

// The value 9 gives the same count and first address as set 1. A built-in set also raises the
// sample limit from 32 to 48.
TEST_F(PhaseSampler, StartUpArmsABuiltInSetThenTheList) {
    static const struct {
        const char* set;
        uint32_t count, first;
    } k_sets[] = {{"1", 9, 0x44580}, {"2", 8, 0x44580}, {"3", 8, 0x6A52C}, {"4", 9, 0x6A608}, {"5", 8, 0x6AAF0},
                  {"9", 9, 0x44580}};
    for (const auto& s : k_sets) {
        phase_sampler_power_on_reset();
        setenv("PSX_ND_INTRO_PROBE", s.set, 1);
        env_reset_for_test();
        pc_probe_arm_from_env();
        EXPECT_EQ(pc_probe_count(), s.count) << s.set;
        EXPECT_EQ(pc_probe_get(0)->pc, s.first) << s.set;
        EXPECT_EQ(pc_probe_sample_max(), 48u);
    }
    phase_sampler_power_on_reset();
    EXPECT_EQ(pc_probe_sample_max(), 32u);
    setenv("PSX_ND_INTRO_PROBE", "4", 1);
    // Set 4 takes nine of the 16 places, so the list fits from 0x100 to 0x118; 0x11C and 0x44580
    // find no room.
    setenv("PSX_PC_PROBE", "0x100,0x104,0x108,0x10C,0x110,0x114,0x118,0x11C,0x44580", 1);
    env_reset_for_test();
    pc_probe_arm_from_env();
    EXPECT_EQ(pc_probe_count(), 16u);  // nine, then seven of the list
    EXPECT_EQ(pc_probe_get(9)->pc, 0x100u);
    EXPECT_TRUE(pc_probe_armed());
}

}  // namespace
