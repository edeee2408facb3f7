// Guest thread context ring listing (wrap, counts, record fields) and the
// fixed empty forms of the restore, thread, status-register and probe traces.
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_server.h"
#include "runtime/core/dispatch/scheduler.h"
#include "tests/debug/run_command.h"
#include "tests/support/power_on.h"

namespace {

using rings_test::raw;
using rings_test::run;

// Sends JSON request lines to the debug commands and checks the replies, byte for byte through raw
// or field by field on the value run returns. The context ring tests first fill g_thread_ctx_ring,
// by hand through write_switches or through the scheduler's save and restore calls, and then ask
// thread_ctx_ring to list it. The ring and its counter are globals, so the fixture powers on
// before and after a test; otherwise entries left by one test would show up in the next one's
// totals. The remaining trace commands are held to fixed replies with no entries.
class ThreadTraceCommands : public testing::Test {
protected:
    void SetUp() override { kelvane_test::power_on_all(); }
    void TearDown() override { kelvane_test::power_on_all(); }

    // `n` saves and restores as the scheduler writes them: entry s at s mod 256.
    static void write_switches(uint32_t n) {
        // Values follow the record's order: sequence, frame, op, TCB, resume PC, SP, RA, SR, EPC.
        // Even s is a save and odd s a restore. For s = 1 the frame is 1 / 10 = 0 and the TCB is
        // 0x80004000 + 192 = 0x800040C0.
        for (uint32_t s = 0; s < n; ++s)
            g_thread_ctx_ring[s % PSX_SCHED_RING_SIZE] = {s,           s / 10,      s & 1u,      0x80004000u + (s & 1u) * 192,
                                                          0x80010000u + s, 0x801FF000u, 0x80020000u + s,
                                                          0x40000401u, 0x80030000u};
        // The counter is the running total, not a wrapped index: after 300 writes it holds 300
        // while the ring keeps the last 256.
        g_thread_ctx_ring_seq = n;
    }
};

TEST_F(ThreadTraceCommands, ContextRingBeforeAnySwitch) {
    EXPECT_EQ(raw("{\"cmd\":\"thread_ctx_ring\",\"id\":1}"),
              "{\"id\":1,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}\n");
}

TEST_F(ThreadTraceCommands, ContextRingWindows) {
    // 300 writes overwrite entries 0 to 43, so the oldest one left is 300 - 256 = 44.
    write_switches(300);
    static const struct {
        const char* count;  // request text after "count":, or null for none
        uint64_t first;
        // The first sequence expected is 300 - listed: 236 for the default of 64 when no count is
        // sent, 290 for a count of 10. Zero and negative counts list nothing, so their first value
        // is unused; 999999 is cut to the 256 available.
        size_t listed;
    } k_cases[] = {
        {"256", 44, 256}, {"0", 0, 0}, {"-7", 0, 0}, {"999999", 44, 256}, {nullptr, 236, 64}, {"10", 290, 10},
        {"\"3\"", 297, 3},  // a quoted number reads the same
    };
    for (const auto& c : k_cases) {
        std::string line = "{\"cmd\":\"thread_ctx_ring\",\"id\":2";
        if (c.count) line += std::string(",\"count\":") + c.count;
        const auto v = run(line + "}");
        EXPECT_EQ(v["total"].num, 300) << line;
        EXPECT_EQ(v["available"].num, 256) << line;
        // The size must match before the loop below indexes into entries, hence ASSERT.
        ASSERT_EQ(v["entries"].items.size(), c.listed) << line;
        for (size_t i = 0; i < c.listed; ++i) EXPECT_EQ(v["entries"][i]["seq"].num, double(c.first + i)) << line;
    }
}

TEST_F(ThreadTraceCommands, ContextRingRecordFields) {
    // Two writes give one save (s = 0) and one restore (s = 1), listed oldest first.
    write_switches(2);
    const auto v = run("{\"cmd\":\"thread_ctx_ring\",\"id\":3}");
    ASSERT_EQ(v["entries"].items.size(), 2u);
    const auto& save = v["entries"][0];
    const auto& restore = v["entries"][1];
    EXPECT_EQ(save["op"].str, "save");
    EXPECT_EQ(restore["op"].str, "restore");
    EXPECT_EQ(restore["tcb"].str, "0x800040C0");
    EXPECT_EQ(restore["resume_pc"].str, "0x80010001");
    EXPECT_EQ(restore["sp"].str, "0x801FF000");
    EXPECT_EQ(restore["ra"].str, "0x80020001");
    EXPECT_EQ(restore["sr"].str, "0x40000401");
    EXPECT_EQ(restore["epc"].str, "0x80030000");
    EXPECT_EQ(restore["frame"].num, 0);
}

TEST_F(ThreadTraceCommands, ContextRingFromTheScheduler) {
    // A save and a restore through the scheduler's own TCB operations.
    static uint32_t words[0x200];
    // The lambdas capture nothing and reach words because it is static. The mask folds an address
    // into the array's 2 KiB, so the TCB at 0x80000400 starts at byte 0x400, word 256, and stays
    // inside the 512 words.
    CPUState cpu{};
    cpu.read_word = [](uint32_t a) { return words[(a & 0x7FFu) / 4]; };
    cpu.write_word = [](uint32_t a, uint32_t v) { words[(a & 0x7FFu) / 4] = v; };
    cpu.gpr[29] = 0x801FFF00u;
    cpu.gpr[31] = 0x80012345u;
    // The save has to come first: it fills the TCB words that the restore then loads from the same
    // address.
    psx_save_context_to_tcb(&cpu, 0x80000400u, 0x80012345u);
    psx_restore_context_from_tcb(&cpu, 0x80000400u);
    const auto v = run("{\"cmd\":\"thread_ctx_ring\",\"id\":4}");
    ASSERT_EQ(v["entries"].items.size(), 2u);
    EXPECT_EQ(v["entries"][0]["op"].str, "save");
    EXPECT_EQ(v["entries"][1]["op"].str, "restore");
    EXPECT_EQ(v["entries"][1]["resume_pc"].str, "0x80012345");
    EXPECT_EQ(v["entries"][1]["sp"].str, "0x801FFF00");
}

TEST_F(ThreadTraceCommands, EmptyTraceForms) {
    // Replies are compared as whole lines, so key order counts: thread_trace puts oldest_seq last,
    // sreg_trace_dump puts it before entries. A negative byte_seq is refused just like a missing
    // one, and counts of 0 and 100000 get the same empty reply.
    static const struct {
        const char* line;
        const char* reply;
    } k_cases[] = {
        {"{\"cmd\":\"restore_trace\",\"id\":1,\"count\":9}",
         "{\"id\":1,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}\n"},
        {"{\"cmd\":\"restore_trace_window\",\"id\":2}", "{\"id\":2,\"ok\":false,\"error\":\"missing byte_seq\"}\n"},
        {"{\"cmd\":\"restore_trace_window\",\"id\":2,\"byte_seq\":-3}",
         "{\"id\":2,\"ok\":false,\"error\":\"missing byte_seq\"}\n"},
        {"{\"cmd\":\"restore_trace_window\",\"id\":3,\"byte_seq\":12,\"before\":4}",
         "{\"id\":3,\"ok\":true,\"total\":0,\"available\":0,\"byte_seq\":12,\"entries\":[],\"emitted\":0}\n"},
        {"{\"cmd\":\"thread_trace\",\"id\":4,\"count\":5,\"kind\":\"0x3\",\"tcb\":\"0x80004000\"}",
         "{\"id\":4,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0,\"oldest_seq\":0}\n"},
        {"{\"cmd\":\"sreg_trace_dump\",\"id\":5,\"count\":0,\"tcb\":\"80004000\"}",
         "{\"id\":5,\"ok\":true,\"total\":0,\"available\":0,\"oldest_seq\":0,\"entries\":[],\"emitted\":0}\n"},
        {"{\"cmd\":\"sreg_trace_dump\",\"id\":5,\"count\":100000}",
         "{\"id\":5,\"ok\":true,\"total\":0,\"available\":0,\"oldest_seq\":0,\"entries\":[],\"emitted\":0}\n"},
        {"{\"cmd\":\"sreg_trace_find\",\"id\":6}", "{\"id\":6,\"ok\":true,\"found\":false,\"total\":0,\"entries\":[]}\n"},
        {"{\"cmd\":\"sreg_trace_stats\",\"id\":7}",
         "{\"id\":7,\"ok\":true,\"total\":0,\"available\":0,\"capacity\":262144}\n"},
        {"{\"cmd\":\"probe_trace\",\"id\":8,\"count\":4}",
         "{\"id\":8,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}\n"},
        {"{\"cmd\":\"restore_trace_clear\",\"id\":9}", "{\"id\":9,\"ok\":true}\n"},
        {"{\"cmd\":\"thread_trace_clear\",\"id\":10}", "{\"id\":10,\"ok\":true}\n"},
        {"{\"cmd\":\"sreg_trace_clear\",\"id\":11}", "{\"id\":11,\"ok\":true}\n"},
        {"{\"cmd\":\"probe_clear\",\"id\":12}", "{\"id\":12,\"ok\":true}\n"},
    };
    for (const auto& c : k_cases) EXPECT_EQ(raw(c.line), c.reply) << c.line;
}

}  // namespace
