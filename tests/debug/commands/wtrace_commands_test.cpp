// Watchpoints, the write-trace range table and the empty write-trace and
// call-focus rings, run in-process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "debug/debug_server.h"
#include "debug/server/debug_startup.h"
#include "runtime/host/env.h"
#include "tests/debug/commands/command_cases.h"
#include "tests/debug/run_command.h"

namespace {

using command_cases::cmd;
using command_cases::err;
using command_cases::ok;
using command_cases::run_steps;
using command_cases::Step;
using rings_test::raw;
using rings_test::run;

// Every write-trace reply says that nothing records into the rings.
#define NOTE ",\"note\":\"no recorder feeds the write-trace rings in this program: ranges are kept, no write is recorded\""

// Checks three kinds of state behind the watch and write-trace commands: the eight watchpoint
// slots, the range table of 64, and the trace rings, which stay empty. Most tests are lists of
// request and exact reply that run_steps sends in order, and a step often relies on the slots
// earlier steps took or freed. Where slot numbers or counts matter more than the text, run parses
// the reply instead. The last tests look at the ring memory itself, the readiness flag and the
// command table.
class WtraceCommands : public command_cases::ListeningServer {
protected:
    // Names the environment variable that the boot range test below sets.
    WtraceCommands() : ListeningServer("PSX_WTRACE_BOOT_RANGES") {}
};

TEST_F(WtraceCommands, WatchTakesTheFirstFreeSlotOfEightAndUnwatchFreesIt) {
    // The same address text goes into the request and the expected reply, so this helper suits
    // addresses already written as 0x and eight upper-case digits. Steps where the reply spells
    // the address differently are written out in full.
    auto taken = [](int id, const std::string& a, int slot, bool existing) {
        return Step{cmd("watch", id, "\"addr\":\"" + a + "\""),
                    "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"slot\":" + std::to_string(slot) + ",\"addr\":\"" + a +
                        "\",\"existing\":" + (existing ? "true" : "false") + "}\n"};
    };
    std::vector<Step> steps;
    for (int i = 0; i < 8; ++i) {
        // Any 32-bit address is kept whole.
        char text[16];
        // Slots 0 to 6 get 0x80010000 to 0x80010018 in steps of 4, and slot 7 gets 0xFFFFFFFF.
        std::snprintf(text, sizeof text, "0x%08X", i == 7 ? 0xFFFFFFFFu : 0x80010000u + 4u * unsigned(i));
        steps.push_back(taken(i, text, i, false));
    }
    // The same byte again, under its own or another segment's address, keeps its one slot.
    steps.push_back(taken(20, "0x80010004", 1, true));
    // 0xA0010004 and 0x80010004 differ in the segment bits alone, so they match. The reply shows
    // the address stored first, not the one just sent. Both repeats are answered while the table
    // is full, so the search for an existing entry must come before the check for a free slot.
    steps.push_back({cmd("watch", 21, "\"addr\":\"0xA0010004\""),
                     "{\"id\":21,\"ok\":true,\"slot\":1,\"addr\":\"0x80010004\",\"existing\":true}\n"});
    // A new address is what it takes to reach the full-table refusal.
    steps.push_back({cmd("watch", 8, "\"addr\":\"0x80020000\""), err(8, "all watchpoint slots full (max 8)")});
    // With the table still full, a missing addr is what gets reported; wtrace_add, tested further
    // down, checks in the opposite order.
    steps.push_back({cmd("watch", 9), err(9, "missing addr")});
    steps.push_back({cmd("unwatch", 10), err(10, "missing addr")});
    steps.push_back({cmd("unwatch", 11, "\"addr\":\"0x80020000\""), err(11, "watchpoint not found")});
    steps.push_back({cmd("unwatch", 12, "\"addr\":\"0x80010000\""), ok(12)});  // slot 0
    // Slot 0 was just freed, so the new address lands there and the other watchpoints keep their
    // numbers.
    steps.push_back(taken(13, "0x80030000", 0, false));
    // 0x80010000 + 4 * 6 = 0x80010018, sent without a prefix to show that it is optional.
    steps.push_back({cmd("unwatch", 14, "\"addr\":\"80010018\""), ok(14)});  // slot 6
    steps.push_back({cmd("unwatch", 15, "\"addr\":\"0x80010018\""), err(15, "watchpoint not found")});
    // Thirteen hex digits are accepted and cut to the low 32 bits, leaving 67890ABC. It takes slot
    // 6, freed two steps before.
    steps.push_back({cmd("watch", 16, "\"addr\":\"1234567890ABC\""),
                     "{\"id\":16,\"ok\":true,\"slot\":6,\"addr\":\"0x67890ABC\",\"existing\":false}\n"});
    run_steps(steps);
}

TEST_F(WtraceCommands, RangeTableEditsMaskShiftAndReplace) {
    // Used first with wtrace_add and later with wtrace_range, so the two replies can be compared
    // for the same bounds.
    const std::string two = "\"lo\":\"0x80010000\",\"hi\":\"0x80010010\"";
    // Bounds are stored without their top three bits: 0x80010000 becomes 0x00010000 and 0xFFFFFFFF
    // becomes 0x1FFFFFFF. A delete leaves a hole at slot 1, and a second delete of that slot is
    // refused.
    run_steps({
        {cmd("wtrace_stats", 1),
         "{\"id\":1,\"ok\":true,\"total\":0,\"capacity\":262144,\"oldest_seq\":0,\"newest_seq\":0,\"ranges\":0" NOTE "}\n"},
        {cmd("wtrace_ranges", 17), "{\"id\":17,\"ok\":true,\"count\":0,\"ranges\":[]}\n"},  // none nobody asked for
        {cmd("wtrace_add", 2, two),
         "{\"id\":2,\"ok\":true,\"slot\":0,\"lo\":\"0x00010000\",\"hi\":\"0x00010010\",\"applied\":false" NOTE "}\n"},
        {cmd("wtrace_arm", 3, "\"lo\":\"0xFFFFFFFF\",\"hi\":\"0x10\""),
         "{\"id\":3,\"ok\":true,\"slot\":1,\"lo\":\"0x1FFFFFFF\",\"hi\":\"0x00000010\",\"applied\":false" NOTE "}\n"},  // hi below lo is kept
        {cmd("wtrace_add", 18, "\"lo\":\"0x30\",\"hi\":\"0x40\""),
         "{\"id\":18,\"ok\":true,\"slot\":2,\"lo\":\"0x00000030\",\"hi\":\"0x00000040\",\"applied\":false" NOTE "}\n"},
        {cmd("wtrace_add", 4, "\"hi\":\"0x10\""), err(4, "missing lo")},
        {cmd("wtrace_add", 5, "\"lo\":\"0x10\""), err(5, "missing hi")},
        {cmd("wtrace_range", 6, "\"lo\":\"0x10\""), err(6, "missing hi")},
        {cmd("wtrace_del", 7, "\"slot\":1"), ok(7)},
        {cmd("wtrace_disarm", 8, "\"slot\":1"), err(8, "invalid slot")},  // freed already
    });
    // The others keep the numbers their add answered.
    const auto listed = run(cmd("wtrace_ranges", 10));
    // Slot 1 is free, so the list holds slots 0 and 2. A position in the list is therefore not a
    // slot number, and a client has to use the slot field when it deletes.
    ASSERT_EQ(listed["count"].num, 2);
    ASSERT_EQ(listed["ranges"].items.size(), 2u);
    EXPECT_EQ(listed["ranges"][0]["slot"].num, 0);
    EXPECT_EQ(listed["ranges"][1]["slot"].num, 2);
    EXPECT_EQ(listed["ranges"][1]["lo"].str, "0x00000030");
    // The freed slot is the next one taken.
    EXPECT_EQ(run(cmd("wtrace_add", 19, "\"lo\":\"0x50\",\"hi\":\"0x60\""))["slot"].num, 1);
    EXPECT_EQ(raw(cmd("wtrace_del", 9, "\"slot\":0")), ok(9));
    // With slot 0 gone the list starts at slot 1, which shows again that deleting does not
    // renumber the others.
    EXPECT_EQ(run(cmd("wtrace_ranges", 20))["ranges"][0]["slot"].num, 1);

    // wtrace_range replaces the whole table instead of adding to it. Both bounds of the first
    // request mask to 0x1000, and such an equal pair leaves the table empty; the next one leaves a
    // single range in slot 0.
    run_steps({
        {cmd("wtrace_range", 11, "\"lo\":\"0x80001000\",\"hi\":\"0xA0001000\""),
         "{\"id\":11,\"ok\":true,\"lo\":\"0x00001000\",\"hi\":\"0x00001000\",\"applied\":false" NOTE "}\n"},  // equal once masked
        {cmd("wtrace_ranges", 12), "{\"id\":12,\"ok\":true,\"count\":0,\"ranges\":[]}\n"},
        {cmd("wtrace_range", 13, two), "{\"id\":13,\"ok\":true,\"lo\":\"0x00010000\",\"hi\":\"0x00010010\",\"applied\":false" NOTE "}\n"},
        {cmd("wtrace_ranges", 14),
         "{\"id\":14,\"ok\":true,\"count\":1,\"ranges\":[{\"slot\":0,\"lo\":\"0x00010000\",\"hi\":\"0x00010010\"}]}\n"},
        {cmd("wtrace_disarm_all", 15), ok(15)},
        {cmd("wtrace_stats", 16),
         "{\"id\":16,\"ok\":true,\"total\":0,\"capacity\":262144,\"oldest_seq\":0,\"newest_seq\":0,\"ranges\":0" NOTE "}\n"},
    });
}

TEST_F(WtraceCommands, DeleteRefusesSlotsOutsideTheTable) {
    // One range in slot 0 gives the refusals below something to damage.
    EXPECT_EQ(run(cmd("wtrace_add", 2, "\"lo\":\"0x10\",\"hi\":\"0x20\""))["slot"].num, 0);
    // In order: no slot, a negative one, a free one inside the table, the first one past the end,
    // and a number too large for 32 bits. The last must not wrap round to a valid slot.
    for (const char* args : {"", "\"slot\":-1", "\"slot\":1", "\"slot\":64", "\"slot\":99999999999"})
        EXPECT_EQ(raw(cmd("wtrace_del", 3, args)), err(3, "invalid slot")) << args;
    EXPECT_EQ(run(cmd("wtrace_ranges", 4))["count"].num, 1);
}

TEST_F(WtraceCommands, SixtyFourRangesListWholeAndTheNextIsRefusedBeforeItsKeys) {
    for (int i = 0; i < 64; ++i) {
        char args[64];
        // Range i starts at 0x100000 + i * 16, so the last one, i = 63, starts at 0x1003F0.
        std::snprintf(args, sizeof args, "\"lo\":\"0x%X\",\"hi\":\"0x%X\"", 0x100000 + i * 16, 0x100010 + i * 16);
        ASSERT_EQ(run(cmd("wtrace_add", i, args))["slot"].num, i);
    }
    const auto listed = run(cmd("wtrace_ranges", 70));
    ASSERT_EQ(listed["ranges"].items.size(), 64u);
    EXPECT_EQ(listed["ranges"][63]["lo"].str, "0x001003F0");
    const std::string full = "write trace range table full (max 64)";
    EXPECT_EQ(raw(cmd("wtrace_add", 71, "\"lo\":\"0x10\",\"hi\":\"0x20\"")), err(71, full));
    // No keys are sent, yet the reply is about the full table and not a missing lo: the command
    // checks for room first.
    EXPECT_EQ(raw(cmd("wtrace_arm", 72)), err(72, full));
    EXPECT_EQ(run(cmd("wtrace_ranges", 73))["count"].num, 64);
    EXPECT_EQ(raw(cmd("wtrace_del", 74, "\"slot\":63")), ok(74));
    // The one free slot is the last, so this add has to search the table to its end.
    EXPECT_EQ(run(cmd("wtrace_add", 75, "\"lo\":\"0x10\",\"hi\":\"0x20\""))["slot"].num, 63);
}

TEST_F(WtraceCommands, DumpsAndStatisticsAnswerEmptyRingsWithTheirCapacities) {
    // Odd arguments (a negative count, one past 32 bits, a quoted seq_lo) must not turn an empty
    // dump into an error. The pc bounds default to the full 32-bit span and, unlike the table's
    // ranges, keep their segment bits. The boot and transition statistics report one range with
    // env_ranges at 0, so that range does not come from the environment. The call-focus replies
    // carry no NOTE.
    run_steps({
        {cmd("wtrace_dump", 1),
         "{\"id\":1,\"ok\":true,\"total\":0,\"available\":0,\"pc_lo\":\"0x00000000\",\"pc_hi\":\"0xFFFFFFFF\","
         "\"entries\":[],\"emitted\":0" NOTE "}\n"},
        {cmd("wtrace_dump", 2, "\"pc_lo\":\"80010000\",\"pc_hi\":\"0x80020000\",\"count\":100000,\"newest\":1"),
         "{\"id\":2,\"ok\":true,\"total\":0,\"available\":0,\"pc_lo\":\"0x80010000\",\"pc_hi\":\"0x80020000\","
         "\"entries\":[],\"emitted\":0" NOTE "}\n"},
        {cmd("wtrace_boot_dump", 3, "\"count\":-7"),
         "{\"id\":3,\"ok\":true,\"total\":0,\"stored\":0,\"entries\":[],\"emitted\":0" NOTE "}\n"},
        {cmd("wtrace_boot_summary", 4, "\"max_addrs\":9"),
         "{\"id\":4,\"ok\":true,\"total\":0,\"stored\":0,\"distinct\":0,\"overflow\":false,\"entries\":[]" NOTE "}\n"},
        {cmd("wtrace_all_dump", 5, "\"count\":99999999999"),
         "{\"id\":5,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0" NOTE "}\n"},
        {cmd("wtrace_trans_dump", 6, "\"seq_lo\":\"12\""),
         "{\"id\":6,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0" NOTE "}\n"},
        {cmd("call_focus_dump", 7, "\"func\":\"0x80010000\",\"count\":513"),
         "{\"id\":7,\"ok\":true,\"total\":0,\"available\":0,\"oldest\":0,\"seq_lo\":0,\"seq_hi\":0,\"entries\":[],"
         "\"emitted\":0}\n"},
        {cmd("wtrace_boot_stats", 8),
         "{\"id\":8,\"ok\":true,\"total\":0,\"stored\":0,\"capacity\":262144,\"newest_seq\":0,\"ranges\":1,"
         "\"full\":false,\"env_ranges\":0,\"env_error\":\"\"" NOTE "}\n"},
        {cmd("wtrace_all_stats", 9),
         "{\"id\":9,\"ok\":true,\"total\":0,\"capacity\":4194304,\"oldest_seq\":0,\"newest_seq\":0" NOTE "}\n"},
        {cmd("wtrace_trans_stats", 10),
         "{\"id\":10,\"ok\":true,\"total\":0,\"capacity\":1048576,\"oldest_seq\":0,\"newest_seq\":0,\"ranges\":1,"
         "\"env_ranges\":0,\"env_error\":\"\"" NOTE "}\n"},
        {cmd("call_focus_stats", 11),
         "{\"id\":11,\"ok\":true,\"total\":0,\"capacity\":1048576,\"oldest_seq\":0,\"newest_seq\":0}\n"},
    });
}

TEST_F(WtraceCommands, BootRangesFromTheEnvironmentShowInTheStatistics) {
    struct Case {
        const char* value;
        int ranges, env;
        const char* fault;
    } cases[] = {
        {"80010000-80010010, 1000-2000", 3, 2, ""},
        {"80010000-80010010,zz", 1, 0, "range 2: expected hex lo-hi"},
        {"2000-1000", 1, 0, "range 1: hi must exceed lo (physical)"},
    };
    for (const Case& c : cases) {
        // The variable has to be in place before the reset and startup calls, and the statistics
        // are asked after them. Each row repeats the whole sequence so that nothing carries over
        // from the row before.
        setenv("PSX_WTRACE_BOOT_RANGES", c.value, 1);
        env_reset_for_test();
        debug_server_power_on_reset();
        // Startup output is captured and dropped to keep it out of the test log.
        testing::internal::CaptureStdout();
        debug_startup_after_listen();
        testing::internal::GetCapturedStdout();
        const auto boot = run(cmd("wtrace_boot_stats", 1));
        EXPECT_EQ(boot["ranges"].num, c.ranges) << c.value;
        EXPECT_EQ(boot["env_ranges"].num, c.env) << c.value;
        EXPECT_EQ(boot["env_error"].str, c.fault) << c.value;
        // The transition trace must report the same ranges and the same error as the boot trace.
        const auto trans = run(cmd("wtrace_trans_stats", 2));
        EXPECT_EQ(trans["ranges"].num, c.ranges) << c.value;
        EXPECT_EQ(trans["env_error"].str, c.fault) << c.value;
    }
}

TEST_F(WtraceCommands, ResetsLeaveUntouchedRingsUnallocatedAndZeroTouchedOnes) {
    const struct {
        const char* name;
        DebugRingId ring;
    } resets[] = {
        {"wtrace_reset", DEBUG_RING_WTRACE},           {"wtrace_clear", DEBUG_RING_WTRACE},
        {"wtrace_boot_reset", DEBUG_RING_WTRACE_BOOT}, {"wtrace_all_reset", DEBUG_RING_WTRACE_ALL},
        {"wtrace_trans_reset", DEBUG_RING_WTRACE_TRANS}, {"call_focus_reset", DEBUG_RING_CALL_FOCUS},
    };
    for (const auto& r : resets) {
        if (r.ring == DEBUG_RING_CALL_FOCUS) {
            // Checked before the reset, so that a null pointer afterwards cannot be the result of
            // the reset freeing the ring.
            ASSERT_EQ(debug_ring_peek(r.ring), nullptr);  // nothing ever makes it
        }
        // Another test in the same process may have created the ring already, so the null check
        // after the reset applies just to rings that did not exist before it.
        const bool touched = debug_ring_peek(r.ring) != nullptr;
        EXPECT_EQ(raw(cmd(r.name, 3)), ok(3)) << r.name;
        if (!touched) {
            EXPECT_EQ(debug_ring_peek(r.ring), nullptr) << r.name;
        }
    }
    EXPECT_EQ(raw(cmd("call_focus_dump", 4)),
              "{\"id\":4,\"ok\":true,\"total\":0,\"available\":0,\"oldest\":0,\"seq_lo\":0,\"seq_hi\":0,"
              "\"entries\":[],\"emitted\":0}\n");
    // The dump above must answer from nothing as well, without creating the ring.
    EXPECT_EQ(debug_ring_peek(DEBUG_RING_CALL_FOCUS), nullptr);

    // A ring that exists is zeroed whole.
    auto* ring = static_cast<unsigned char*>(debug_ring_get(DEBUG_RING_WTRACE_BOOT));
    ASSERT_NE(ring, nullptr);
    ring[0] = 1;
    // The ring is 262144 entries of 104 bytes, 27262976 bytes in all. Marking its first and last
    // byte catches a reset that clears just a part, such as the entries counted as stored.
    ring[262144u * 104u - 1] = 2;
    EXPECT_EQ(raw(cmd("wtrace_boot_reset", 5)), ok(5));
    EXPECT_EQ(ring[0], 0);
    EXPECT_EQ(ring[262144u * 104u - 1], 0);
}

TEST_F(WtraceCommands, DumpsBeforeTheListenerIsUpAnswerNotInitialized) {
    // Clears the readiness flag, so the dumps take the path they would take before startup has
    // finished.
    debug_rings_set_ready_for_test(0);
    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"wtrace_dump", "trace not initialized"},           {"wtrace_boot_dump", "boot trace not initialized"},
        {"wtrace_boot_summary", "boot trace not initialized"}, {"wtrace_all_dump", "wtrace_all not initialized"},
        {"wtrace_trans_dump", "wtrace_trans not initialized"}, {"call_focus_dump", "call_focus not initialized"},
    };
    // Each ring has its own error text; the two boot commands share one because they read the same
    // ring.
    for (const auto& c : cases) EXPECT_EQ(raw(cmd(c.name, 6)), err(6, c.error)) << c.name;
    EXPECT_EQ(raw(cmd("call_focus_reset", 7)), ok(7));  // an acknowledgement all the same
}

TEST_F(WtraceCommands, AliasPairsShareOneHandler) {
    const char* pairs[][2] = {{"wtrace_arm", "wtrace_add"}, {"wtrace_disarm", "wtrace_del"},
                              {"wtrace_reset", "wtrace_clear"}};
    // Comparing handler pointers proves that the two names cannot drift apart, which comparing
    // replies would not. The ASSERT comes first because the next line dereferences the entry.
    for (const auto& p : pairs) {
        ASSERT_NE(debug_commands_find(p[0]), nullptr) << p[0];
        EXPECT_EQ(debug_commands_find(p[0])->handler, debug_commands_find(p[1])->handler) << p[0];
    }
}

TEST_F(WtraceCommands, AnAddressTooLongForItsKeyChangesNothing) {
    // Forty digits exceed what the key can hold and are refused, unlike the thirteen-digit address
    // above, which fits and is cut to 32 bits.
    const std::string lo(40, '1');
    EXPECT_EQ(raw(cmd("wtrace_add", 8, "\"lo\":\"" + lo + "\",\"hi\":\"0x20\"")), err(8, "value too long"));
    EXPECT_EQ(raw(cmd("watch", 9, "\"addr\":\"" + lo + "\"")), err(9, "value too long"));
    // An empty range table and a first watch landing in slot 0 show that neither refused request
    // took an entry.
    EXPECT_EQ(run(cmd("wtrace_ranges", 10))["count"].num, 0);
    EXPECT_EQ(run(cmd("watch", 11, "\"addr\":\"0x10\""))["slot"].num, 0);
}

}  // namespace
