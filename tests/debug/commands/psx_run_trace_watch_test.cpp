// A client on 127.0.0.1 drives psx-run --debug-port running a guest that calls
// the function at 0x80010100 from a call site below it, for ever: watchpoints,
// the write-trace range table, PC probe hits, read-trace ranges, the
// call/return watch, the instruction freeze, the function filter, the capture
// freeze frame and a ring reset, then quit.
#include <gtest/gtest.h>

#include <string>

#include "tests/debug/commands/command_cases.h"
#include "tests/debug/debug_client.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace {

using debug_client::ask;
using debug_client::ask_until;
using command_cases::err;
using debug_client::request;
using json_lite::Value;

TEST(PsxRunTraceWatch, AClientArmsTheWatchesOfARunningGuest) {
    const std::string dir = kelvane_test::test_out_dir();
    const int port = loopback::free_port();
    const pid_t pid = kelvane_test::start_tool_in(
        "psx-run",
        {"--exe", kelvane_test::guest_exe_path("call_probe"), "--frames", "1000000", "--debug-port",
         std::to_string(port)},
        dir);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(ask_until(port, "{\"cmd\":\"frame\",\"id\":0}", [](const Value& v) { return v.has("frame"); })
                    .has("frame"));

    // Eight watchpoints, then the ninth is refused.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ask(port, "{\"cmd\":\"watch\",\"id\":1,\"addr\":\"0x8001010" + std::to_string(i) + "\"}")["slot"].num, i);
    EXPECT_EQ(request(port, "{\"cmd\":\"watch\",\"id\":2,\"addr\":\"0x80010200\"}"),
              err(2, "all watchpoint slots full (max 8)"));

    // The range table starts empty: fill it to 64, free slot 5, which the next add takes; the 65th is refused.
    Value ranges = ask(port, "{\"cmd\":\"wtrace_ranges\",\"id\":4}");
    EXPECT_EQ(ranges["count"].num, 0);
    for (int slot = 0; slot < 64; ++slot)
        ASSERT_EQ(ask(port, "{\"cmd\":\"wtrace_add\",\"id\":5,\"lo\":\"0x80100000\",\"hi\":\"0x80100010\"}")["slot"].num,
                  slot);
    EXPECT_EQ(request(port, "{\"cmd\":\"wtrace_del\",\"id\":3,\"slot\":5}"), "{\"id\":3,\"ok\":true}\n");
    ranges = ask(port, "{\"cmd\":\"wtrace_ranges\",\"id\":4}");
    ASSERT_EQ(ranges["ranges"].items.size(), 63u);
    EXPECT_EQ(ranges["ranges"][62]["slot"].num, 63);
    EXPECT_EQ(ask(port, "{\"cmd\":\"wtrace_add\",\"id\":5,\"lo\":\"0x80100000\",\"hi\":\"0x80100010\"}")["slot"].num, 5);
    ranges = ask(port, "{\"cmd\":\"wtrace_ranges\",\"id\":6}");
    EXPECT_EQ(ranges["count"].num, 64);
    EXPECT_EQ(ranges["ranges"].items.size(), 64u);
    EXPECT_EQ(ranges["ranges"][63]["lo"].str, "0x00100000");
    EXPECT_EQ(request(port, "{\"cmd\":\"wtrace_add\",\"id\":7,\"lo\":\"0x10\",\"hi\":\"0x20\"}"),
              err(7, "write trace range table full (max 64)"));

    // PC probes: neither key fails and leaves probing off; the function's address counts hits.
    EXPECT_EQ(request(port, "{\"cmd\":\"pc_probe_arm\",\"id\":8}"),
              err(8, "pc_probe_arm needs pcs=... and/or nd_intro=1..5"));
    const Value off = ask(port, "{\"cmd\":\"pc_probe_dump\",\"id\":9}");
    EXPECT_EQ(off["armed"].num, 0);
    EXPECT_EQ(off["n_pcs"].num, 0);
    EXPECT_EQ(ask(port, "{\"cmd\":\"pc_probe_arm\",\"id\":10,\"pcs\":\"0x80010100\"}")["n_pcs"].num, 1);
    const Value hits = ask_until(port, "{\"cmd\":\"pc_probe_dump\",\"id\":11}",
                                 [](const Value& v) { return v["slots"][0]["count"].num >= 3; });
    EXPECT_EQ(hits["slots"][0]["pc"].str, "0x00010100");
    EXPECT_GE(hits["slots"][0]["count"].num, 3);
    EXPECT_GT(hits["slots"][0]["last_v0"].str, "0x00000000");  // the function counts its calls in v0
    EXPECT_EQ(request(port, "{\"cmd\":\"pc_probe_clear\",\"id\":12}"), "{\"id\":12,\"ok\":true}\n");

    // Read-trace ranges: after the two defaults, up to eight.
    EXPECT_EQ(request(port, "{\"cmd\":\"rtrace_arm\",\"id\":13,\"lo\":\"0x1F801100\",\"hi\":\"0x1F801110\"}"),
              "{\"id\":13,\"ok\":true,\"slot\":2,\"lo\":\"0x1F801100\",\"hi\":\"0x1F801110\"}\n");
    for (int slot = 3; slot < 8; ++slot)
        EXPECT_EQ(ask(port, "{\"cmd\":\"rtrace_arm\",\"id\":14,\"lo\":\"0x10\",\"hi\":\"0x20\"}")["slot"].num, slot);
    EXPECT_EQ(request(port, "{\"cmd\":\"rtrace_arm\",\"id\":15,\"lo\":\"0x10\",\"hi\":\"0x20\"}"),
              err(15, "max ranges reached"));

    // The call/return watch around the call site records calls to the function.
    EXPECT_TRUE(ask(port, "{\"cmd\":\"callret_watch\",\"id\":16,\"lo\":\"0x80010000\",\"hi\":\"0x80010100\"}")["armed"].b);
    const Value calls = ask_until(port, "{\"cmd\":\"callret_watch\",\"id\":17}",
                                  [](const Value& v) { return v["entries"].items.size() >= 2; });
    ASSERT_GE(calls["entries"].items.size(), 2u);
    EXPECT_EQ(calls["entries"][0]["tgt"].str, "0x80010100");
    EXPECT_LT(calls["entries"][0]["pc"].str, "0x80010100");
    EXPECT_EQ(request(port, "{\"cmd\":\"callret_watch\",\"id\":18,\"lo\":\"0x80010000\",\"hi\":\"0x80010000\"}"),
              "{\"id\":18,\"ok\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80010000\",\"armed\":false,"
              "\"note\":\"empty window (hi <= lo) - NOT recording\"}\n");

    // The instruction freeze keeps its address when none is given; nth goes back to 1.
    EXPECT_EQ(request(port, "{\"cmd\":\"insn_freeze\",\"id\":19,\"addr\":\"0x80010100\",\"nth\":5}"),
              "{\"id\":19,\"ok\":true,\"freeze_addr\":\"0x00010100\",\"nth\":5}\n");
    EXPECT_EQ(request(port, "{\"cmd\":\"insn_freeze\",\"id\":20}"),
              "{\"id\":20,\"ok\":true,\"freeze_addr\":\"0x00010100\",\"nth\":1}\n");

    // The function filter: only hi keeps lo.
    EXPECT_EQ(ask(port, "{\"cmd\":\"fn_filter\",\"id\":21,\"lo\":\"0x80010000\"}")["lo"].str, "0x80010000");
    const Value filter = ask(port, "{\"cmd\":\"fn_filter\",\"id\":22,\"hi\":\"0x80020000\"}");
    EXPECT_EQ(filter["lo"].str, "0x80010000");
    EXPECT_EQ(filter["hi"].str, "0x80020000");
    EXPECT_EQ(filter["active"].num, 1);

    // The capture freeze frame 10, seen later on.
    const Value set = ask(port, "{\"cmd\":\"capture_freeze\",\"id\":23,\"frame\":10}");
    EXPECT_EQ(set["freeze_frame"].num, 10);
    const Value later = ask_until(port, "{\"cmd\":\"capture_freeze\",\"id\":24}",
                                  [](const Value& v) { return v["cur_frame"].num >= 11; });
    EXPECT_GE(later["cur_frame"].num, 11);
    EXPECT_EQ(later["freeze_frame"].num, 10);
    EXPECT_EQ(later["frozen"].num, 1);

    EXPECT_EQ(request(port, "{\"cmd\":\"call_focus_reset\",\"id\":25}"), "{\"id\":25,\"ok\":true}\n");
    EXPECT_EQ(request(port, "{\"cmd\":\"call_focus_stats\",\"id\":26}"),
              "{\"id\":26,\"ok\":true,\"total\":0,\"capacity\":1048576,\"oldest_seq\":0,\"newest_seq\":0}\n");

    EXPECT_EQ(request(port, "{\"cmd\":\"quit\",\"id\":27}"), "{\"id\":27,\"ok\":true}\n");
    EXPECT_EQ(kelvane_test::wait_exit(pid, 30000), 0);
}

}  // namespace
