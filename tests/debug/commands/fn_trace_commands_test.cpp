// Dispatch record, card-manager trace and function-trace commands, run in-process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "debug/commands/trace_watch_handlers.h"
#include "debug/debug_server.h"
#include "debug/server/debug_startup.h"
#include "runtime/host/env.h"
#include "tests/debug/commands/command_cases.h"
#include "tests/debug/run_command.h"

namespace {

using command_cases::cmd;
using rings_test::raw;
using rings_test::run;

// Hands the base fixture the name of the environment variable that the start-up preset case sets.
class FnTraceCommands : public command_cases::ListeningServer {
protected:
    FnTraceCommands() : ListeningServer("PSX_FN_FILTER") {}
};

TEST_F(FnTraceCommands, DispatchCheckReadsItsAddressWithAutomaticBase) {
    // The address text is read with the base taken from its prefix: 0x is hex, a leading 0 octal,
    // anything else decimal, so "10" becomes 0x0000000A. Absent or empty text reads as 0, and
    // 0x100000000 keeps only its low 32 bits, also 0. With nothing recorded, 0 is the one address
    // here answered as found.
    struct Case {
        const char* args;
        const char* addr;
        bool found;
    } cases[] = {
        {"", "0x00000000", true},
        {"\"addr\":\"\"", "0x00000000", true},
        {"\"addr\":\"010\"", "0x00000008", false},  // a leading 0 is octal
        {"\"addr\":\"10\"", "0x0000000A", false},
        {"\"addr\":\"0x80010000\"", "0x80010000", false},
        {"\"addr\":\"0x100000000\"", "0x00000000", true},
    };
    for (const Case& c : cases) {
        // Compares the full reply text, so the echoed address, the key order and the closing
        // newline are checked together.
        const std::string want = std::string("{\"id\":1,\"ok\":true,\"addr\":\"") + c.addr + "\",\"found\":" +
                                 (c.found ? "true" : "false") + ",\"total\":0}\n";
        EXPECT_EQ(raw(cmd("dispatch_check", 1, c.args)), want) << c.args;
    }
}

TEST_F(FnTraceCommands, FixedRepliesOfTheTraceNothingRecords) {
    // The keys sent with these commands ask for entries, but the replies stay the same whatever is
    // asked.
    EXPECT_EQ(raw(cmd("dispatch_tail", 2, "\"count\":\"50\"")),
              "{\"id\":2,\"ok\":true,\"total\":0,\"count\":0,\"addrs\":[]}\n");
    EXPECT_EQ(raw(cmd("card_mgr_trace", 3, "\"count\":9,\"newest\":1,\"before\":4")),
              "{\"id\":3,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[]}\n");
    EXPECT_EQ(raw(cmd("card_mgr_clear", 4)), "{\"id\":4,\"ok\":true}\n");
    // Before a filter is set the bounds span the whole 32-bit address range and active is 0.
    EXPECT_EQ(raw(cmd("fn_stats", 5)),
              "{\"id\":5,\"ok\":true,\"entry_total\":0,\"exit_total\":0,\"stack_top\":0,\"unmatched_returns\":0,"
              "\"stack_overflows\":0,\"tail_calls\":0,\"entry_capacity\":262144,\"exit_capacity\":262144,"
              "\"filter_lo\":\"0x00000000\",\"filter_hi\":\"0xFFFFFFFF\",\"active\":0,\"direct_seen\":0,"
              "\"direct_no_cpu\":0,\"direct_filtered\":0}\n");
}

TEST_F(FnTraceCommands, FilterBoundsReplaceOneAtATimeAndDisableKeepsThem) {
    // The steps share one filter and must run in this order. The first sets only the lower bound,
    // the second only the upper, the third drops just the active flag, and the last, sent without
    // bounds, turns the filter on again with both kept. The bound without a 0x prefix is still
    // read as hex, unlike the address of dispatch_check.
    command_cases::run_steps({
        {cmd("fn_filter", 1, "\"lo\":\"0x80010000\""),
         "{\"id\":1,\"ok\":true,\"lo\":\"0x80010000\",\"hi\":\"0xFFFFFFFF\",\"active\":1}\n"},
        {cmd("fn_filter", 2, "\"hi\":\"80020000\""),
         "{\"id\":2,\"ok\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80020000\",\"active\":1}\n"},
        {cmd("fn_disable", 3), "{\"id\":3,\"ok\":true,\"active\":0}\n"},
        {cmd("fn_filter", 4), "{\"id\":4,\"ok\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80020000\",\"active\":1}\n"},
    });
    // The statistics report the same filter state that the steps above changed.
    const auto st = run(cmd("fn_stats", 5));
    EXPECT_EQ(st["filter_lo"].str, "0x80010000");
    EXPECT_EQ(st["active"].num, 1);
}

TEST_F(FnTraceCommands, TheStartUpPresetIsTheFilterTheCommandsSee) {
    // The order counts: the variable has to be set and the environment state reset before start-up
    // runs and takes the preset. The spaces around the dash are part of the case and must be
    // accepted.
    setenv("PSX_FN_FILTER", "0x80010000 - 0x80030000", 1);
    env_reset_for_test();
    debug_startup_after_listen();
    const auto st = run(cmd("fn_stats", 1));
    EXPECT_EQ(st["filter_lo"].str, "0x80010000");
    EXPECT_EQ(st["filter_hi"].str, "0x80030000");
    EXPECT_EQ(st["active"].num, 1);
    // Changing only the upper bound has to leave the preset's lower bound in place, which shows
    // that the command edits the preset filter and does not start a new one.
    EXPECT_EQ(run(cmd("fn_filter", 2, "\"hi\":\"0x80040000\""))["lo"].str, "0x80010000");
}

TEST_F(FnTraceCommands, DumpParseDefaultsAndCapsTheCount) {
    // The function returns the count asked for, raised to at least 1, and stores the count to use,
    // which is also capped at 2048: 5000 returns 5000 but stores 2048. Sequence text takes its
    // base from the prefix, so "010" is 8, while address text is hex with or without 0x. An absent
    // seq_hi gives 0, an absent addr_hi the top address.
    struct Case {
        const char* line;
        uint64_t seq_lo, seq_hi;
        uint32_t addr_lo, addr_hi;
        int32_t count, asked;
    } cases[] = {
        {"{}", 0, 0, 0, 0xFFFFFFFFu, 256, 256},
        {"{\"count\":0}", 0, 0, 0, 0xFFFFFFFFu, 1, 1},
        {"{\"count\":-9}", 0, 0, 0, 0xFFFFFFFFu, 1, 1},
        {"{\"count\":2}", 0, 0, 0, 0xFFFFFFFFu, 2, 2},
        {"{\"count\":5000}", 0, 0, 0, 0xFFFFFFFFu, 2048, 5000},
        {"{\"seq_lo\":\"0x10\",\"seq_hi\":\"010\",\"addr_lo\":\"80010000\",\"addr_hi\":\"0x80020000\"}", 16, 8,
         0x80010000u, 0x80020000u, 256, 256},
        {"{\"seq_lo\":500}", 500, 0, 0, 0xFFFFFFFFu, 256, 256},
    };
    for (const Case& c : cases) {
        // The outputs start at values that no row expects in them, so an output the parser leaves
        // unwritten fails the comparison.
        uint64_t lo = 1, hi = 1;
        uint32_t alo = 1, ahi = 1;
        int32_t count = 0;
        EXPECT_EQ(fn_dump_parse(c.line, &lo, &hi, &alo, &ahi, &count), c.asked) << c.line;
        EXPECT_EQ(lo, c.seq_lo) << c.line;
        EXPECT_EQ(hi, c.seq_hi) << c.line;
        EXPECT_EQ(alo, c.addr_lo) << c.line;
        EXPECT_EQ(ahi, c.addr_hi) << c.line;
        EXPECT_EQ(count, c.count) << c.line;
    }
}

TEST_F(FnTraceCommands, DumpsEchoTheSequenceAskedAndListNothing) {
    // The lower sequence comes back as asked even with nothing recorded, and the oversized count
    // leaves no mark on the reply.
    EXPECT_EQ(raw(cmd("fn_entry_dump", 1, "\"seq_lo\":500,\"count\":99999")),
              "{\"id\":1,\"ok\":true,\"total\":0,\"oldest\":0,\"seq_lo\":500,\"seq_hi\":0,\"entries\":[],\"emitted\":0}\n");
    // The lower bound 0x20 is echoed in decimal as 32, whereas the upper bound reads 0 on the
    // empty ring although 9 was asked.
    EXPECT_EQ(raw(cmd("fn_exit_dump", 2, "\"seq_lo\":\"0x20\",\"seq_hi\":\"9\"")),
              "{\"id\":2,\"ok\":true,\"total\":0,\"oldest\":0,\"seq_lo\":32,\"seq_hi\":0,\"entries\":[],\"emitted\":0}\n");
    EXPECT_EQ(raw(cmd("fn_entry_tail", 3, "\"count\":-1")),
              "{\"id\":3,\"ok\":true,\"total\":0,\"entries\":[],\"emitted\":0}\n");

    auto* entry = static_cast<unsigned char*>(debug_ring_get(DEBUG_RING_FN_ENTRY));
    // Stops the case before the write below could go through a null pointer.
    ASSERT_NE(entry, nullptr);
    // Plants a byte in the entry ring so that the clear has something to wipe. The same pointer is
    // read afterwards, so the clear has to zero the ring in place.
    entry[5] = 1;
    EXPECT_EQ(raw(cmd("fn_clear", 4)), "{\"id\":4,\"ok\":true}\n");
    EXPECT_EQ(entry[5], 0);

    // With the rings marked as not ready, the three listings must refuse with an error and not
    // answer with an empty list. This comes last because the checks above need the rings.
    debug_rings_set_ready_for_test(0);
    for (const char* name : {"fn_entry_dump", "fn_exit_dump", "fn_entry_tail"})
        EXPECT_EQ(raw(cmd(name, 5)), "{\"id\":5,\"ok\":false,\"error\":\"not initialized\"}\n") << name;
}

}  // namespace
