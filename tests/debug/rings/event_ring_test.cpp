// Event ring: posting, wrap, file dump, JSON tail and the three commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "debug/debug_server.h"
#include "debug/rings/event_ring.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "tests/debug/json_lite.h"
#include "tests/debug/run_command.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using json_lite::Value;

using rings_test::run;

// Runs fn with the working folder switched to dir.
template <class Fn>
void in_dir(const std::string& dir, Fn fn) {
    // The working folder belongs to the whole process, so it is saved here and put back after fn.
    // A fatal assertion inside fn leaves just fn, and the restore still runs; an exception would
    // skip it.
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    fn();
    std::filesystem::current_path(old);
}

class EventRing : public testing::Test {
protected:
    void SetUp() override {
        event_ring_clear();
        event_ring_record_on(1);
    }
    void TearDown() override {
        event_ring_record_on(0);
        event_ring_clear();
        event_ring_set_overlay_probe_for_test(nullptr);
        i_stat = 0;
        i_mask = 0;
    }
};

TEST_F(EventRing, EventsCarryTheirContext) {
    // Both registers have to be set before the posting, because a record keeps the values they had
    // at that moment.
    i_stat = 0x5;
    i_mask = 0x7FF;
    event_ring_record_aux(EVENT_ENQ, EVENT_SRC_VBLANK, 0x1234);
    event_ring_record(EVENT_DMA_KICK, 2);
    ASSERT_EQ(event_ring_total(), 2u);
    const EventRingRecord& a = *event_ring_slot(0);
    EXPECT_EQ(a.seq, 0u);
    EXPECT_EQ(a.kind, EVENT_ENQ);
    EXPECT_EQ(a.detail, EVENT_SRC_VBLANK);
    EXPECT_EQ(a.aux, 0x1234u);
    EXPECT_EQ(a.istat, 5u);
    EXPECT_EQ(a.imask, 0x7FFu);
    // No overlay probe is installed here, and the mode comes out as STATIC.
    EXPECT_EQ(a.mode, EVENT_MODE_STATIC);
    // The short form of posting takes no aux value, and its record reads 0 there.
    EXPECT_EQ(event_ring_slot(1)->aux, 0u);
}

// Stands in for the probe that tells which overlay is running; the nonzero address it returns must
// come back in the record's ovl field.
uint32_t overlay_running(void) { return 0x80123400u; }

// Devices post from their hot paths: with no reader to read the ring, nothing is kept.
TEST_F(EventRing, NoReaderKeepsNothing) {
    event_ring_record(EVENT_DMA_KICK, 2);
    event_ring_record_on(0);
    event_ring_record_aux(EVENT_ENQ, EVENT_SRC_VBLANK, 0x1234);
    event_ring_record(EVENT_DMA_DONE, 2);
    EXPECT_EQ(event_ring_total(), 1u);
    event_ring_record_on(1);
    event_ring_record(EVENT_DMA_DONE, 3);
    ASSERT_EQ(event_ring_total(), 2u);
    EXPECT_EQ(event_ring_slot(1)->detail, 3u);
}

TEST_F(EventRing, ANativeOverlayWinsOverTheInterpreterForTheMode) {
    event_ring_set_overlay_probe_for_test(overlay_running);
    event_ring_record(EVENT_IRQ_DELIVER, 0);
    EXPECT_EQ(event_ring_slot(0)->mode, EVENT_MODE_NATIVE_OVERLAY);
    EXPECT_EQ(event_ring_slot(0)->ovl, 0x80123400u);
}

TEST_F(EventRing, NamesOfKindsAndModes) {
    // The list runs past the last kind on purpose: 11 and 65535 have no name of their own and must
    // read NONE, the same as kind 0.
    static const struct {
        uint32_t kind;
        const char* name;
    } k_kinds[] = {{0, "NONE"},        {1, "IRQ_DELIVER"}, {2, "IRQ_GATE"}, {3, "ISTAT_RAISE"},
                   {4, "ISTAT_CHANGE"}, {5, "DMA_KICK"},   {6, "DMA_DONE"}, {7, "MODE"},
                   {8, "DMA_SCHED"},   {9, "ENQ"},        {10, "DEQ"},     {11, "NONE"},
                   {65535, "NONE"}};
    for (const auto& k : k_kinds) EXPECT_STREQ(event_ring_kind_name(k.kind), k.name) << k.kind;
    // Mode 4 is one past the last mode and falls back to UNKNOWN, which is also the name of mode
    // 0.
    static const char* const k_modes[] = {"UNKNOWN", "STATIC", "NATIVE_OVERLAY", "INTERP", "UNKNOWN"};
    for (uint32_t m = 0; m < 5; ++m) EXPECT_STREQ(event_ring_mode_name(m), k_modes[m]) << m;
}

TEST_F(EventRing, FileDumpOfAnEmptyAndAWrappedRing) {
    const std::string dir = kelvane_test::test_out_dir();
    // A null path selects the default name event_ring.json in the working folder, hence the switch
    // of folder. The return value is the number of entries written, 0 here, and the file still
    // holds a valid empty list.
    in_dir(dir, [] { EXPECT_EQ(event_ring_dump_file(nullptr), 0); });
    EXPECT_EQ(kelvane_test::slurp(dir + "/event_ring.json"), "[]\n");
    // The ring holds 65536 events, so 70000 postings push out the oldest 70000 - 65536 = 4464. The
    // first entry left is number 4464, whose aux is the same number in hex, 0x1170, and the last
    // is 69999.
    for (uint32_t i = 0; i < 70000; ++i) event_ring_record_aux(EVENT_DEQ, 1, i);
    const std::string path = dir + "/wrapped.json";
    EXPECT_EQ(event_ring_dump_file(path.c_str()), 65536);
    Value v;
    ASSERT_TRUE(json_lite::parse(kelvane_test::slurp(path), &v));
    ASSERT_EQ(v.items.size(), 65536u);
    EXPECT_EQ(v[0]["seq"].num, 4464);
    EXPECT_EQ(v[0]["aux"].str, "0x00001170");
    EXPECT_EQ(v[65535]["seq"].num, 69999);
    EXPECT_EQ(v[65535]["kind"].str, "DEQ");
    // A folder that doesn't exist gives -1, which keeps a failed dump apart from an empty one that
    // returns 0.
    EXPECT_EQ(event_ring_dump_file((dir + "/no/such/file.json").c_str()), -1);
}

TEST_F(EventRing, TailCommandClampsItsCount) {
    Value v = run("{\"cmd\":\"event_ring_tail\",\"id\":1}");
    EXPECT_EQ(v["ring"]["total"].num, 0);
    EXPECT_TRUE(v["ring"]["events"].items.empty());
    // 5000 events are more than the largest reply, so the 4000 seen below comes from the clamp and
    // not from a ring that ran out.
    for (uint32_t i = 0; i < 5000; ++i) event_ring_record(EVENT_ISTAT_RAISE, 0);
    static const struct {
        const char* n;
        size_t count;
    } k_cases[] = {{"0", 1}, {"-5", 1}, {"3", 3}, {"10000", 4000}};
    for (const auto& c : k_cases) {
        v = run(std::string("{\"cmd\":\"event_ring_tail\",\"id\":2,\"n\":") + c.n + "}");
        ASSERT_EQ(v["ring"]["events"].items.size(), c.count) << c.n;
        EXPECT_EQ(v["ring"]["events"].items.back()["seq"].num, 4999) << c.n;
    }
    // Without n the reply holds 64 events.
    v = run("{\"cmd\":\"event_ring_tail\",\"id\":3}");
    EXPECT_EQ(v["ring"]["events"].items.size(), 64u);
}

TEST_F(EventRing, DumpCommandWritesABareNameAndRefusesOthers) {
    event_ring_record(EVENT_DMA_DONE, 4);
    const std::string dir = kelvane_test::test_out_dir();
    in_dir(dir, [] {
        Value v = run("{\"cmd\":\"event_ring_dump\",\"id\":1,\"path\":\"ev.json\"}");
        EXPECT_TRUE(v["ok"].b);
        EXPECT_EQ(v["file"].str, "ev.json");
        EXPECT_EQ(v["entries"].num, 1);
        v = run("{\"cmd\":\"event_ring_dump\",\"id\":2}");
        EXPECT_EQ(v["file"].str, "event_ring.json");
        // One name climbs out of the folder, one is absolute and one lies in a subfolder; each
        // gets the same reply as a file that can't be opened.
        for (const char* bad : {"../x.json", "/tmp/x.json", "sub/x.json"}) {
            v = run(std::string("{\"cmd\":\"event_ring_dump\",\"id\":3,\"path\":\"") + bad + "\"}");
            EXPECT_FALSE(v["ok"].b) << bad;
            EXPECT_EQ(v["error"].str, "event_ring file open failed");
        }
    });
    EXPECT_TRUE(std::filesystem::exists(dir + "/ev.json"));
    EXPECT_EQ(event_ring_total(), 1u);  // the refusals leave the ring alone
    Value v = run("{\"cmd\":\"event_ring_clear\",\"id\":4}");
    EXPECT_TRUE(v["cleared"].b);
    EXPECT_EQ(event_ring_total(), 0u);
}

}  // namespace
