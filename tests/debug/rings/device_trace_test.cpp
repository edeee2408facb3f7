// Device interrupt trace, its commands and the range-list parser.
#include <gtest/gtest.h>

#include <string>

#include "debug/rings/device_trace.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/timing/cycles.h"
#include "tests/debug/json_lite.h"
#include "tests/debug/run_command.h"

namespace {

using json_lite::Value;

using rings_test::run;

// Records device interrupts as source, detail and cycle, then checks what the control and dump
// commands report about them. Notes count only while the trace is armed, and the cycle of a note
// comes from the global psx_cycle_count, which the dump test sets before each one. A separate
// group of cases covers the parser that turns text into physical address ranges; it needs no trace
// state and so no fixture.
class DeviceTrace : public testing::Test {
protected:
    void SetUp() override { device_trace_power_on_reset(); }
    void TearDown() override { device_trace_power_on_reset(); }
};

TEST_F(DeviceTrace, RecordsOnlyWhileArmed) {
    device_trace_note(2, 5);
    EXPECT_EQ(device_trace_total(), 0u);
    Value v = run("{\"cmd\":\"devtrace_ctl\",\"id\":1,\"arm\":1}");
    EXPECT_TRUE(v["armed"].b);
    device_trace_note(0, 0);
    device_trace_note(2, 7);
    EXPECT_EQ(device_trace_total(), 2u);
    v = run("{\"cmd\":\"devtrace_ctl\",\"id\":2,\"arm\":2}");  // ignored
    EXPECT_TRUE(v["armed"].b);
    EXPECT_EQ(v["total"].num, 2);
    // One command may carry both keys: the total is cleared and the trace is left disarmed.
    v = run("{\"cmd\":\"devtrace_ctl\",\"id\":3,\"reset\":1,\"arm\":0}");
    EXPECT_FALSE(v["armed"].b);
    EXPECT_EQ(v["total"].num, 0);
}

TEST_F(DeviceTrace, DumpFiltersBySourceAndCycle) {
    device_trace_arm(1);
    // Event i has source i modulo 4 and cycle 100 * i, so source 2 occurs at i = 2, 6 and 10.
    for (uint32_t i = 0; i < 12; ++i) {
        psx_cycle_count = 100 * i;
        device_trace_note(i % 4, i);
    }
    Value v = run("{\"cmd\":\"devtrace_dump\",\"id\":1,\"src\":2}");
    ASSERT_EQ(v["events"].items.size(), 3u);
    EXPECT_EQ(v["events"][0]["src"].str, "cdrom");
    EXPECT_EQ(v["events"][0]["detail"].num, 2);
    // The upper cycle is exclusive: event 3 lies at exactly 300, yet the range from 300 to 300 is
    // empty.
    v = run("{\"cmd\":\"devtrace_dump\",\"id\":2,\"cyc_lo\":300,\"cyc_hi\":300}");
    EXPECT_TRUE(v["events"].items.empty());
    // Bounds may be hex strings or numbers. 0x12C is 300, so the events at 300, 400 and 500 pass
    // and the one at 600 does not.
    v = run("{\"cmd\":\"devtrace_dump\",\"id\":3,\"cyc_lo\":\"0x12C\",\"cyc_hi\":600}");
    EXPECT_EQ(v["emitted"].num, 3);
    v = run("{\"cmd\":\"devtrace_dump\",\"id\":4,\"count\":2}");
    EXPECT_EQ(v["count"].num, 2);
    size_t len = 0;
    const std::string reply = debug_server_last_reply(&len);
    // The first newline found is also the last character, so the reply holds only one.
    EXPECT_EQ(reply.find('\n'), reply.size() - 1) << "one line, no empty line after it";
    EXPECT_EQ(v["events"][1]["seq"].num, 11);
    psx_cycle_count = 0;
    static const char* const k_names[] = {"vblank", "gpu",  "cdrom", "dma", "timer0", "timer1",
                                          "timer2", "sio0", "sio1",  "spu", "pio",    "?"};
    for (uint32_t s = 0; s < 12; ++s) EXPECT_STREQ(device_source_str(s), k_names[s]);
}

// The result is the number of ranges, -1 for malformed text or -2 when there are more ranges than
// the capacity. Blank text is valid and gives 0, but a trailing semicolon is an error. Bounds are
// compared after the segment bits are removed, so 0x80000100 to 0x00000100 is an empty range and
// is refused.
TEST(TraceRanges, ParserCases) {
    static const struct {
        const char* text;
        int capacity;
        int result;
    } k_cases[] = {
        {"", 4, 0},
        {"   ", 4, 0},
        {" 0x80010000 , 0x80020000 ; 0x100 , 0x200 ", 4, 2},
        {"0x200,0x100", 4, -1},
        {"0x100,0x200;", 4, -1},
        {"0x100,0x200;0x300,0x400", 1, -2},
        {"-1,0x200", 4, -1},
        {"0x100,", 4, -1},
        {"0x100 0x200", 4, -1},
        {"zz,0x200", 4, -1},
        {"0x100,0x200 junk", 4, -1},
        {"0x80000100,0x00000100", 4, -1},  // same physical address
    };
    for (const auto& c : k_cases) {
        TraceRange r[4] = {};
        EXPECT_EQ(psx_debug_parse_trace_ranges(c.text, r, c.capacity), c.result) << c.text;
    }
    TraceRange r[2];
    ASSERT_EQ(psx_debug_parse_trace_ranges("0xA0010000,0xA0010010", r, 2), 1);
    EXPECT_EQ(r[0].lo, 0x10000u);
    EXPECT_EQ(r[0].hi, 0x10010u);
    EXPECT_EQ(psx_debug_parse_trace_ranges(nullptr, r, 2), -1);
    // The text 1,2 is a valid range, so the refusals here come from the null output and the
    // negative capacity alone.
    EXPECT_EQ(psx_debug_parse_trace_ranges("1,2", nullptr, 2), -1);
    EXPECT_EQ(psx_debug_parse_trace_ranges("1,2", r, -1), -1);
}

}  // namespace
