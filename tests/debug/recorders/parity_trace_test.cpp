// Parity trace: thread filter, watched-word writers, the trigger freeze, the
// commands, start-up arming, and a guest run that reaches its trigger.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "debug/recorders/parity_trace.h"
#include "debug/rings/device_trace.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/memory/memory.h"
#include "runtime/host/env.h"
#include "tests/debug/json_lite.h"
#include "tests/debug/run_command.h"
#include "tests/runtime/state/state_machine_support.h"

namespace {

using json_lite::Value;
using rings_test::run;

// Guest words the fake reader answers; the current thread block lives behind 0x108.
std::map<uint32_t, uint32_t> s_words;
// Stands in for guest memory. The CPU is not used, so dispatch can pass null; an address with no
// entry reads as 0. Addresses are compared exactly, without folding the segments.
uint32_t fake_read(CPUState*, uint32_t address) {
    auto it = s_words.find(address);
    return it == s_words.end() ? 0 : it->second;
}
// Builds the two steps to the current thread: the word at 0x108 points to 0x1000, and the word
// there is the thread block's address.
void set_thread(uint32_t tcb) {
    s_words[0x108] = 0x1000;
    s_words[0x1000] = tcb;
}
// Records one dispatch with fixed values apart from the target, so that entries differ only by
// target, thread and watched words.
void dispatch(uint32_t target) { parity_trace_record(PARITY_DISPATCH, target, 0x80010000, 0x801FFF00, target, fake_read, nullptr); }

const char* const k_env[] = {"PSX_PARITY_TRACE", "PSX_PARITY_TCB", "PSX_PARITY_TRIGGER", "PSX_PARITY_WATCH",
                             "PSX_DEVTRACE"};

// Clears the variables, both traces and the fake memory before each test. TearDown repeats it for
// the traces, because they are global and an armed one would record into later tests.
class ParityTrace : public testing::Test {
protected:
    void SetUp() override {
        for (const char* v : k_env) unsetenv(v);
        env_reset_for_test();
        parity_trace_power_on_reset();
        device_trace_power_on_reset();
        s_words.clear();
    }
    void TearDown() override {
        for (const char* v : k_env) unsetenv(v);
        env_reset_for_test();
        parity_trace_power_on_reset();
        device_trace_power_on_reset();
    }
};

TEST_F(ParityTrace, FilteredDispatchIsSkippedButItsThreadStillOwnsLaterWrites) {
    const uint32_t watch[] = {0x80050000};
    // Only thread 0xA000E35C is recorded and there is no trigger. The 136 is the offset in the
    // thread block at which the saved EPC is read, so the word placed there below must come back
    // in r.epc.
    parity_trace_config(0xA000E35C, 0, 136, 0, watch, 1);
    parity_trace_arm(1);
    s_words[0xA000E35C + 136] = 0x80012340;
    s_words[0x80050000] = 7;
    // A dispatch of another thread adds no record, but it must still update who is current; the
    // write that follows is credited to that thread.
    set_thread(0xA000F000);
    dispatch(0x80020000);
    EXPECT_EQ(0u, parity_trace_total());
    // The write names 0x00050000 and the watch 0x80050000: the segment bits do not count in the
    // comparison.
    parity_trace_note_write(0x00050000, 4, 0x80030010);
    set_thread(0xA000E35C);
    dispatch(0x80020004);
    ASSERT_EQ(1u, parity_trace_total());
    ParityTraceRecord r{};
    ASSERT_EQ(1u, parity_trace_get(&r, 1));
    EXPECT_EQ(0xA000E35Cu, r.cur_tcb);
    EXPECT_EQ(0x80012340u, r.epc);
    EXPECT_EQ(7u, r.w[0]);
    EXPECT_EQ(0x80030010u, r.wwpc[0]);
    EXPECT_EQ(0xA000F000u, r.wwt[0]) << "the writer is the thread current at the write";
    // Slots beyond the configured watches stay 0.
    EXPECT_EQ(0u, r.w[1]);
}

TEST_F(ParityTrace, WritesUpdateEveryOverlappingWatch) {
    // Watch 0 on the word at 0x100, watch 1 on the overlapping word at 0x102.
    const uint32_t watch[] = {0x80000100, 0x80000102, 0};
    // Watch 0 covers bytes 0x100 to 0x103 and watch 1 covers 0x102 to 0x105. The third has address
    // 0, which marks an unused slot.
    parity_trace_config(0, 0, 136, 0, watch, 3);
    parity_trace_arm(1);
    // Each row is a write and the watches it must touch. A write of 4 at 0xFE reaches 0x101 and so
    // touches only watch 0, while a size of 2 there ends at 0xFF. Size 0 counts as one byte, so at
    // 0x105 it still touches watch 1 and at 0x106 neither.
    const struct {
        uint32_t address, size;
        bool w0, w1;
    } cases[] = {
        {0x80000103, 1, true, true},    // the last byte of watch 0
        {0x80000104, 1, false, true},   // the byte after watch 0
        {0xA0000106, 0, false, false},  // size 0 counts as 1: after both
        {0x00000105, 0, false, true},
        {0x800000FE, 2, false, false},  // ends just before watch 0
        {0x800000FE, 4, true, false},
        {0x80000100, 4, true, true},
    };
    for (const auto& c : cases) {
        // Also forgets the last writers; otherwise a row that expects no hit would see the PC of
        // the row before. The watches and the armed state stay.
        parity_trace_reset();
        parity_trace_note_write(c.address, c.size, 0x80001234);
        set_thread(0xA0001000);
        dispatch(0x80020000);
        ParityTraceRecord r{};
        ASSERT_EQ(1u, parity_trace_get(&r, 1));
        EXPECT_EQ(c.w0 ? 0x80001234u : 0u, r.wwpc[0]) << std::hex << c.address << " size " << c.size;
        EXPECT_EQ(c.w1 ? 0x80001234u : 0u, r.wwpc[1]) << std::hex << c.address << " size " << c.size;
        EXPECT_EQ(0u, r.wwpc[2]) << "a watch with address 0 is never written";
    }
}

TEST_F(ParityTrace, TheTriggerFreezesUntilAResetCommand) {
    const uint32_t watch[] = {0x80000100};
    // No thread filter; the second argument is the dispatch target that freezes the trace.
    parity_trace_config(0, 0x800CD3F8, 136, 0, watch, 1);
    Value v = run("{\"cmd\":\"parity_ctl\",\"id\":1,\"arm\":1}");
    EXPECT_TRUE(v["armed"].b);
    dispatch(0x80020000);
    // The dispatch that triggers is still recorded, with its own kind, before the trace freezes.
    // That makes two records.
    dispatch(0x800CD3F8);
    EXPECT_TRUE(parity_trace_is_frozen());
    EXPECT_EQ(2u, parity_trace_total());
    // While frozen, neither dispatches nor writes get in, and disarming and arming again does not
    // thaw the trace.
    dispatch(0x80020000);
    parity_trace_note_write(0x80000100, 4, 0x80009999);
    parity_trace_arm(0);
    parity_trace_arm(1);
    EXPECT_EQ(2u, parity_trace_total());
    ParityTraceRecord r[2] = {};
    ASSERT_EQ(2u, parity_trace_get(r, 2));
    EXPECT_STREQ("trigger", parity_kind_str(r[1].kind));
    EXPECT_EQ(0u, r[1].wwpc[0]);
    // Arming by command keeps the freeze and the records as well.
    v = run("{\"cmd\":\"parity_ctl\",\"id\":2,\"arm\":2}");
    EXPECT_TRUE(v["armed"].b);
    EXPECT_TRUE(v["frozen"].b);
    EXPECT_EQ(2, v["total"].num);
    v = run("{\"cmd\":\"parity_dump\",\"id\":3}");
    ASSERT_EQ(2u, v["entries"].items.size());
    EXPECT_EQ("trigger", v["entries"].items[1]["kind"].str);
    EXPECT_EQ("0x800CD3F8", v["entries"].items[1]["target"].str);
    // Reset empties the ring and lifts the freeze but leaves the trace armed, so the next dispatch
    // is recorded without another arm.
    v = run("{\"cmd\":\"parity_ctl\",\"id\":4,\"reset\":1}");
    EXPECT_FALSE(v["frozen"].b);
    EXPECT_EQ(0, v["total"].num);
    dispatch(0x80020000);
    EXPECT_EQ(1u, parity_trace_total());
}

TEST_F(ParityTrace, DumpFoldsRunsOfUnchangedDispatches) {
    const uint32_t watch[] = {0x80000100};
    parity_trace_config(0, 0, 136, 0, watch, 1);
    parity_trace_arm(1);
    // Five different targets with the same watched word form one run: the target alone does not
    // start a new entry. The sixth dispatch sees the word changed to 1 and does.
    for (int i = 0; i < 5; ++i) dispatch(0x80020000 + 4 * i);
    s_words[0x80000100] = 1;
    dispatch(0x80020100);
    Value v = run("{\"cmd\":\"parity_dump\",\"id\":5,\"transitions\":1}");
    ASSERT_EQ(2u, v["entries"].items.size());
    EXPECT_EQ(2, v["emitted"].num);
    // count is what was fetched, 6 records; emitted is what is left after folding, 2 entries.
    EXPECT_EQ(6, v["count"].num);
    EXPECT_EQ(5, v["entries"].items[0]["reps"].num);
    // A folded entry shows the last record of its run. Numbers start at 0, so five records end at
    // 4.
    EXPECT_EQ(4, v["entries"].items[0]["seq"].num);
    EXPECT_EQ(1, v["entries"].items[1]["reps"].num);
    EXPECT_EQ("0x00000001", v["entries"].items[1]["w"].items[0].str);
    // The arrays have all 6 slots even though only one watch is set.
    EXPECT_EQ(6u, v["entries"].items[1]["wwcy"].items.size());
    // Without folding, the newest three of the records 0 to 5 are listed, starting at 3.
    v = run("{\"cmd\":\"parity_dump\",\"id\":6,\"count\":3}");
    ASSERT_EQ(3u, v["entries"].items.size());
    EXPECT_EQ(3, v["entries"].items[0]["seq"].num);
    // A negative count is raised to 1.
    v = run("{\"cmd\":\"parity_dump\",\"id\":7,\"count\":-4}");
    EXPECT_EQ(1u, v["entries"].items.size());
}

TEST_F(ParityTrace, ReadsRingTakesOnlyWatchedWords) {
    // The unused first slot shows that a hit is stored under the index of its watch, here 1.
    const uint32_t watch[] = {0, 0x80000200};
    parity_trace_config(0, 0, 136, 0, watch, 2);
    parity_trace_note_read(0x80000200, 5, 0x80001000);
    EXPECT_EQ(0u, parity_trace_reads_total()) << "disarmed";
    parity_trace_arm(1);
    parity_trace_note_read(0x80000300, 5, 0x80001000);
    // 0x202 lies inside the watched word at 0x200 once the segment is ignored. The record holds
    // the value read in both w[1] and target, the address in epc exactly as passed, and the
    // reader's PC in pc.
    parity_trace_note_read(0x00000202, 9, 0x80001004);
    ASSERT_EQ(1u, parity_trace_reads_total());
    ParityTraceRecord r{};
    ASSERT_EQ(1u, parity_trace_reads_get(&r, 4));
    EXPECT_EQ(9u, r.w[1]);
    EXPECT_EQ(9u, r.target);
    EXPECT_EQ(0x00000202u, r.epc);
    EXPECT_EQ(0x80001004u, r.pc);
    parity_trace_config(0, 0, 136, 0, watch, 2);
    EXPECT_EQ(0u, parity_trace_reads_total()) << "configuring empties the reads count";
}

TEST_F(ParityTrace, StartUpArmingReadsTheWatchList) {
    // An unset list and an empty one both give the 6 default watches. Empty items between commas
    // are skipped, so the fourth list has 2 watches. Of eight addresses only the first 6 are kept.
    const struct {
        const char* list;  // null: unset
        int count;
        uint32_t first;
    } cases[] = {
        {nullptr, 6, 0x801FEB78}, {"", 6, 0x801FEB78},         {"0x80001000", 1, 0x80001000},
        {",,0x10,,020,", 2, 0x10}, {"1,2,3,4,5,6,7,8", 6, 1},
    };
    for (const auto& c : cases) {
        parity_trace_power_on_reset();
        setenv("PSX_PARITY_TRACE", "1", 1);
        if (c.list)
            setenv("PSX_PARITY_WATCH", c.list, 1);
        else
            unsetenv("PSX_PARITY_WATCH");
        env_reset_for_test();
        testing::internal::CaptureStdout();
        // PSX_PARITY_TRACE alone arms the device-event trace too, and each trace announces itself
        // on stdout, so the exact text also shows the number of watches taken.
        psx_armed_traces_from_env();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string want = "kelvane: parity trace ARMED tcb=0xA000E35C trigger=0x800CD3F8 (" +
                                 std::to_string(c.count) + " watch)\nkelvane: device-event trace ARMED\n";
        EXPECT_EQ(want, out) << (c.list ? c.list : "unset");
        EXPECT_TRUE(parity_trace_is_armed());
        EXPECT_TRUE(device_trace_is_armed());
        // The first watch answers writes; the count bounds the rest.
        parity_trace_note_write(c.first, 4, 0x80004444);
        // The default filter takes only this thread, so the dispatch has to come from it to be
        // recorded.
        set_thread(0xA000E35C);
        dispatch(0x80020000);
        ParityTraceRecord r{};
        ASSERT_EQ(1u, parity_trace_get(&r, 1));
        EXPECT_EQ(0x80004444u, r.wwpc[0]);
    }
    parity_trace_power_on_reset();
    device_trace_power_on_reset();
    // "0" keeps the parity trace off even though a thread is set, while PSX_DEVTRACE arms the
    // device-event trace on its own; only its line is printed.
    setenv("PSX_PARITY_TRACE", "0", 1);
    setenv("PSX_PARITY_TCB", "0x1234", 1);
    setenv("PSX_DEVTRACE", "1", 1);
    env_reset_for_test();
    testing::internal::CaptureStdout();
    psx_armed_traces_from_env();
    EXPECT_EQ("kelvane: device-event trace ARMED\n", testing::internal::GetCapturedStdout());
    EXPECT_FALSE(parity_trace_is_armed());
    EXPECT_TRUE(device_trace_is_armed());
}

TEST_F(ParityTrace, GuestStoresAreSeenByTheWriteHookOnlyWhileArmed) {
    const uint32_t watch[] = {0x80000100};
    parity_trace_config(0, 0, 136, 0, watch, 1);
    // These writes go through the guest memory functions, not through a direct call of the
    // recorder. The global is 0 while disarmed and nonzero once armed.
    psx_write_word(0x80000100, 1);
    EXPECT_EQ(0u, g_parity_write_watch);
    parity_trace_arm(1);
    EXPECT_NE(0u, g_parity_write_watch);
    // One byte inside the watched word is enough for a hit.
    psx_write_byte(0x80000102, 1);
    dispatch(0x80020000);
    ParityTraceRecord r{};
    ASSERT_EQ(1u, parity_trace_get(&r, 1));
    // Adding 1 would turn an all-ones cycle into 0, so this asks that the write's cycle is not
    // that value.
    EXPECT_NE(0u, r.wwcy[0] + 1);
    EXPECT_EQ(uint32_t(parity_host_frame()), r.wwf[0]);
}

// A guest program under the real scheduler: the dispatches of its VBlank
// handler are recorded and folded by the dump, and a second run armed with
// that handler as trigger freezes at its first dispatch there.
TEST_F(ParityTrace, GuestRunFreezesOnItsTriggerAndFoldsRepeats) {
    CPUState cpu{};
    ASSERT_NE(0u, state_test::boot_guest(&cpu, "vblank_irq"));
    // No filter, no trigger and no watches: every dispatch is recorded.
    parity_trace_config(0, 0, 136, 0, nullptr, 0);
    parity_trace_arm(1);
    state_test::run_frames(&cpu, 6);
    ASSERT_GT(parity_trace_total(), 4u);
    ParityTraceRecord last{};
    ASSERT_EQ(1u, parity_trace_get(&last, 1));
    // The handler's address is taken from the newest record rather than written down, so the test
    // does not depend on where the guest was linked.
    const uint32_t handler = last.target;
    Value v = run("{\"cmd\":\"parity_dump\",\"id\":8,\"transitions\":1}");
    ASSERT_FALSE(v["entries"].items.empty());
    const Value& folded = v["entries"].items.back();
    EXPECT_GE(folded["reps"].num, 3) << "the handler's repeated dispatches fold into one entry";
    // Folding must lose nothing: the repeats of all entries add up to the number of records
    // fetched.
    double reps = 0;
    for (const Value& e : v["entries"].items) reps += e["reps"].num;
    EXPECT_EQ(v["count"].num, reps) << "every fetched entry is counted once";

    // The trace is still armed from the first part. The reset empties it, and the new
    // configuration makes the handler the trigger for the same guest as it runs on.
    parity_trace_reset();
    parity_trace_config(0, handler, 136, 0, nullptr, 0);
    state_test::run_frames(&cpu, 3);
    EXPECT_TRUE(parity_trace_is_frozen());
    const uint64_t total = parity_trace_total();
    ASSERT_GE(total, 1u);
    // The guest goes on dispatching for two more frames, but the total must not move.
    state_test::run_frames(&cpu, 2);
    EXPECT_EQ(total, parity_trace_total()) << "frozen";
    v = run("{\"cmd\":\"parity_dump\",\"id\":9}");
    ASSERT_EQ(total, v["entries"].items.size());
    EXPECT_EQ("trigger", v["entries"].items.back()["kind"].str);
    char want[16];
    std::snprintf(want, sizeof want, "0x%08X", handler);
    EXPECT_EQ(want, v["entries"].items.back()["target"].str);
    // No entry before the last may have the handler as its target; one would mean that the trace
    // ran past its trigger.
    for (size_t i = 0; i + 1 < v["entries"].items.size(); ++i)
        EXPECT_NE(want, v["entries"].items[i]["target"].str) << "frozen at the first dispatch there";
}

}  // namespace
