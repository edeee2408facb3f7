// Function-entry trace arming and dump, segment misses and dispatch statistics.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "debug/debug_server.h"
#include "debug/rings/segment_miss.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/dispatch/fntrace.h"
#include "tests/debug/json_lite.h"
#include "tests/debug/run_command.h"

namespace {

using json_lite::Value;

using rings_test::run;

// Covers three neighbours on the dispatch path: the function-entry trace with its arming list, the
// search for a segment mirror of a missed PC, and the counters of those misses. Tests fill the
// rings by direct calls and mostly read them back through JSON commands, so the reply format is
// checked as well. The arming list, the trace and the miss table are process-wide, so the fixture
// resets them on both sides of a test. The trace has its own reset beside that of the debug
// server.
class DispatchRings : public testing::Test {
protected:
    void SetUp() override {
        fntrace_reset_for_test();
        debug_server_power_on_reset();
    }
    void TearDown() override {
        fntrace_reset_for_test();
        debug_server_power_on_reset();
        unsetenv("PSX_FNTRACE_ARM");
    }
};

// ---- arming ---------------------------------------------------------------------

TEST_F(DispatchRings, ArmingListTexts) {
    // Targets keep their segment bits, and a repeated value is listed once. The word all, in any
    // case, and the value 0xFFFFFFFF set a flag and take no place in the list. A number ends at
    // its first invalid character, so 12zz arms 12.
    static const struct {
        const char* text;
        int all;
        std::vector<uint32_t> targets;
    } k_cases[] = {
        {"0x80010000, 0x80020000;ALL", 1, {0x80010000u, 0x80020000u}},
        {"all", 1, {}},
        {"All,0x10", 1, {0x10u}},
        {"allx 0x20", 0, {0x20u}},          // "allx" has no digits: skipped
        {"zz 0x30\t0x30\n0x40", 0, {0x30u, 0x40u}},
        {"0x50 0 0x60", 0, {0x60u}},        // 0 clears what came before
        {"0xFFFFFFFF", 1, {}},
        {"16 021 0x10", 0, {16u, 17u}},     // base prefixes; 0x10 is 16 again
        {"", 0, {}},
        {";;, ,", 0, {}},
        {"12zz,0x70", 0, {12u, 0x70u}},
    };
    for (const auto& c : k_cases) {
        // Parsing adds to what is already armed, so the list must be emptied before each case.
        fntrace_arm_clear();
        fntrace_arm_from_text(c.text);
        EXPECT_EQ(fntrace_armed_all(), c.all) << c.text;
        ASSERT_EQ(fntrace_arm_count(), c.targets.size()) << c.text;
        for (size_t i = 0; i < c.targets.size(); ++i) EXPECT_EQ(fntrace_arm_get(uint32_t(i)), c.targets[i]) << c.text;
    }
    fntrace_arm_clear();
    setenv("PSX_FNTRACE_ARM", "0x80011111", 1);
    // The variable adds its single target to the empty list; the unset name that follows leaves
    // the list as it is.
    fntrace_arm_from_env("PSX_FNTRACE_ARM");
    EXPECT_EQ(fntrace_arm_count(), 1u);
    fntrace_arm_from_env("PSX_NOT_SET_ANYWHERE");
    EXPECT_EQ(fntrace_arm_count(), 1u);
}

TEST_F(DispatchRings, ArmCommandsAndTheirReplies) {
    EXPECT_EQ(run("{\"cmd\":\"fntrace_arm\",\"id\":1}")["error"].str, "missing target");
    // The command reads its target as hex with or without the 0x prefix, so this and the next
    // request name the same address.
    Value v = run("{\"cmd\":\"fntrace_arm\",\"id\":2,\"target\":\"80010000\"}");
    EXPECT_EQ(v["target"].str, "0x80010000");
    EXPECT_EQ(v["armed"].num, 1);
    v = run("{\"cmd\":\"fntrace_arm\",\"id\":3,\"target\":\"0x80010000\"}");
    EXPECT_EQ(v["armed"].num, 1);  // already listed
    v = run("{\"cmd\":\"fntrace_arm\",\"id\":4,\"target\":\"ffffffff\"}");
    EXPECT_EQ(v["armed"].num, 1);  // the all flag, count unchanged
    EXPECT_EQ(fntrace_armed_all(), 1);
    v = run("{\"cmd\":\"fntrace_armed\",\"id\":5}");
    EXPECT_EQ(v["count"].num, 1);
    EXPECT_EQ(v["targets"][0].str, "0x80010000");
    // A target of 0 empties the list and drops the all flag. The reply then has no armed field.
    v = run("{\"cmd\":\"fntrace_arm\",\"id\":6,\"target\":\"0x0\"}");
    EXPECT_TRUE(v["ok"].b);
    EXPECT_FALSE(v.has("armed"));
    EXPECT_EQ(fntrace_arm_count(), 0u);
    EXPECT_EQ(fntrace_armed_all(), 0);
    // The list holds 32 targets, and a further one is refused without replacing an older one.
    for (uint32_t i = 1; i <= 33; ++i) fntrace_arm(0x80000000u + 4 * i);
    EXPECT_EQ(fntrace_arm_count(), 32u);  // the 33rd is refused
    EXPECT_TRUE(run("{\"cmd\":\"fntrace_arm_clear\",\"id\":7}")["ok"].b);
    EXPECT_EQ(fntrace_arm_count(), 0u);
}

// Arms the all flag so that no target is filtered out, then records n entries over four targets in
// turn. The index goes into register 4, which the dump shows as a0, so a0 equals the sequence
// number in a fresh trace.
void record_n(uint32_t n) {
    CPUState cpu{};
    fntrace_arm(0xFFFFFFFFu);
    for (uint32_t i = 0; i < n; ++i) {
        cpu.gpr[4] = i;
        fntrace_record(&cpu, 0x80010000u + 0x100u * (i % 4));
    }
}

TEST_F(DispatchRings, DumpWalksNewestFirstOrBySequence) {
    record_n(20);
    Value v = run("{\"cmd\":\"fntrace_dump\",\"id\":1,\"count\":3}");
    EXPECT_EQ(v["total"].num, 20);
    EXPECT_EQ(v["available"].num, 20);
    ASSERT_EQ(v["entries"].items.size(), 3u);
    // With no sequence range the dump starts at the newest record: 19, 18, 17. The a0 value 0x13
    // is 19, which ties the record to its sequence.
    EXPECT_EQ(v["entries"][0]["seq"].num, 19);
    EXPECT_EQ(v["entries"][2]["seq"].num, 17);
    EXPECT_EQ(v["entries"][0]["a0"].str, "0x00000013");
    EXPECT_EQ(v["emitted"].num, 3);

    v = run("{\"cmd\":\"fntrace_dump\",\"id\":2,\"seq_lo\":10,\"seq_hi\":0}");
    // A seq_hi of 0 stands for the current total, so the range is 10 up to but not including 20.
    // The order also changes: a sequence range is listed oldest first.
    EXPECT_EQ(v["seq_lo"].num, 10);
    EXPECT_EQ(v["seq_hi"].num, 20);
    ASSERT_EQ(v["entries"].items.size(), 10u);
    EXPECT_EQ(v["entries"][0]["seq"].num, 10);

    // Only the target 0x80010100 (every fourth record) passes.
    v = run("{\"cmd\":\"fntrace_dump\",\"id\":3,\"target_lo\":\"80010100\",\"target_hi\":\"80010200\"}");
    // The upper target is exclusive. Five of the 20 records went to 0x80010200, and they would
    // make ten entries if it were included.
    ASSERT_EQ(v["entries"].items.size(), 5u);
    EXPECT_EQ(v["entries"][0]["target"].str, "0x80010100");
    EXPECT_EQ(v["target_lo"].str, "0x80010100");

    EXPECT_TRUE(run("{\"cmd\":\"fntrace_clear\",\"id\":4}")["ok"].b);
    v = run("{\"cmd\":\"fntrace_dump\",\"id\":5}");
    EXPECT_EQ(v["total"].num, 0);
    EXPECT_TRUE(v["entries"].items.empty());
}

// ---- segment misses -------------------------------------------------------------

uint32_t s_entry = 0;
// The search takes a plain function pointer with no context argument, so the one address that
// counts as compiled is passed through s_entry. Set it before each search.
int is_entry(uint32_t pc) { return pc == s_entry; }

// The mirrors share the low 29 bits: for 0xA0010000 they are 0x00010000 and 0x80010000. A result
// of 0 means that no other segment holds an entry, and a null callback gives the same result.
TEST_F(DispatchRings, HomeSearchTriesTheMirrorsInOrder) {
    static const struct {
        uint32_t pc, entry, home;
    } k_cases[] = {
        {0x80010000u, 0x00010000u, 0x00010000u},  // kuseg first
        {0xA0010000u, 0x80010000u, 0x80010000u},
        {0x00010000u, 0xA0010000u, 0xA0010000u},
        {0x80010000u, 0x80010000u, 0},            // its own address is not a mirror
        {0x00010000u, 0x00010000u, 0},
        {0x80010000u, 0x12345678u, 0},
    };
    for (const auto& c : k_cases) {
        s_entry = c.entry;
        EXPECT_EQ(psx_segment_miss_home(c.pc, is_entry), c.home) << std::hex << c.pc;
    }
    EXPECT_EQ(psx_segment_miss_home(0x80010000u, nullptr), 0u);

    s_entry = 0x80010000u;
    EXPECT_EQ(psx_segment_miss_note(0x80010000u, is_entry, 1, 2, 3), 0u);  // compiled under its own address
    // Only this call is counted as a miss: the PC is not an entry itself, but its KSEG0 mirror is.
    // The call before it found the PC compiled under its own address and recorded nothing.
    EXPECT_EQ(psx_segment_miss_note(0xA0010000u, is_entry, 1, 2, 3), 0x80010000u);
    EXPECT_EQ(psx_segment_miss_total(), 1u);
    s_entry = 0;  // a kuseg home of 0 is none
    EXPECT_EQ(psx_segment_miss_note(0x80000000u, is_entry, 1, 2, 3), 0u);
    EXPECT_EQ(psx_segment_miss_total(), 1u);
}

TEST_F(DispatchRings, MissesAreCountedAndSummarisedByCount) {
    // The summary table leaves PC 0 out, so the total can be higher than the sum of the table's
    // counts.
    psx_segment_miss_record(0, 0x80000000u, 1, 2, 3);  // pc 0: ring and total only
    EXPECT_EQ(psx_segment_miss_total(), 1u);
    EXPECT_EQ(psx_segment_miss_unique(), 0u);
    for (int i = 0; i < 3; ++i) psx_segment_miss_record_kind(0xA0020000u, 0x80020000u, 0, 0, 0, 1);
    for (int i = 0; i < 2; ++i) psx_segment_miss_record(0xA0030000u, 0x80030000u, 0, 0, 0);
    // Recorded after 0xA0030000 with the same count of 2, so its earlier place in the summary
    // comes from the PC and not from the order of arrival.
    for (int i = 0; i < 2; ++i) psx_segment_miss_record(0xA0010000u, 0x80010000u, 0, 0, 0);
    uint32_t pcs[8], kinds[8];
    uint64_t counts[8];
    // Output arrays may be null, here the one for the homes.
    ASSERT_EQ(psx_segment_miss_summary(pcs, nullptr, counts, kinds, 8), 3u);
    EXPECT_EQ(pcs[0], 0xA0020000u);
    EXPECT_EQ(counts[0], 3u);
    EXPECT_STREQ(psx_segment_miss_kind_name(kinds[0]), "bios");
    EXPECT_EQ(pcs[1], 0xA0010000u);  // equal counts: lower pc first
    EXPECT_EQ(pcs[2], 0xA0030000u);
    EXPECT_STREQ(psx_segment_miss_kind_name(kinds[2]), "game");
    // The result is limited by the capacity: 2 of the 3 targets, even with no output arrays at
    // all.
    EXPECT_EQ(psx_segment_miss_summary(nullptr, nullptr, nullptr, nullptr, 2), 2u);

    Value v = run("{\"cmd\":\"segment_misses\",\"id\":1}");
    // The total is 1 + 3 + 2 + 2 = 8, with the PC 0 record included; the three unique targets
    // leave it out.
    EXPECT_EQ(v["total"].num, 8);
    EXPECT_EQ(v["unique"].num, 3);
    ASSERT_EQ(v["summary"].items.size(), 3u);
    EXPECT_EQ(v["summary"][0]["kind"].str, "bios");
    v = run("{\"cmd\":\"dispatch_stats\",\"id\":2}");
    EXPECT_EQ(v["segment_miss_total"].num, 8);
    EXPECT_EQ(v["segment_miss_unique"].num, 3);
    EXPECT_TRUE(v.has("static_hits"));
}

TEST_F(DispatchRings, TailListsTheLatestMissesOldestFirst) {
    for (uint32_t i = 0; i < 3; ++i) psx_segment_miss_record(0xA0010000u + 4 * i, 0x80010000u, i, 0, 7);
    Value v = run("{\"cmd\":\"segment_misses\",\"id\":1,\"tail\":5}");
    // A tail longer than the history is cut to what exists, 3 here.
    EXPECT_EQ(v["tail"].num, 3);
    ASSERT_EQ(v["entries"].items.size(), 3u);
    EXPECT_EQ(v["entries"][0]["seq"].num, 0);
    EXPECT_EQ(v["entries"][2]["pc"].str, "0xA0010008");
    EXPECT_EQ(v["entries"][2]["frame"].num, 7);
    // The ring wraps at 4,096 while the total keeps counting.
    for (uint32_t i = 0; i < PSX_SEGMENT_MISS_RING; ++i) psx_segment_miss_record(0xA0100000u, 0x80100000u, 0, 0, 0);
    SegmentMissRecord r{};
    // The argument is a slot. After 3 + 4096 records slot 2 has been overwritten once, so it holds
    // sequence 4098 and no longer 2.
    psx_segment_miss_get(&r, 2);
    EXPECT_EQ(r.seq, uint64_t(PSX_SEGMENT_MISS_RING) + 2);
    psx_segment_miss_reset();
    EXPECT_EQ(psx_segment_miss_total(), 0u);
    EXPECT_EQ(psx_segment_miss_unique(), 0u);
}

TEST_F(DispatchRings, TheTableStopsCountingNewTargetsWhenFull) {
    // Starts at 1 because PC 0 never enters the table. The last five targets find it full: they
    // still reach the total, but not the unique count.
    for (uint32_t i = 1; i <= PSX_SEGMENT_MISS_TABLE + 5; ++i) psx_segment_miss_record(i * 4, 0, 0, 0, 0);
    EXPECT_EQ(psx_segment_miss_unique(), uint32_t(PSX_SEGMENT_MISS_TABLE));
    EXPECT_EQ(psx_segment_miss_total(), uint64_t(PSX_SEGMENT_MISS_TABLE) + 5);
}

}  // namespace
