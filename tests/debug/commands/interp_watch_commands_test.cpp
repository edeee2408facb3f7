// The interpreter watch and instruction-freeze commands, run in-process over
// the execution core's watch variables.
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_server.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/interp_internal.h"
#include "runtime/core/cpu/interp_watch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/include/cpu_state.h"
#include "tests/debug/commands/command_cases.h"
#include "tests/debug/run_command.h"

namespace {

using command_cases::cmd;
using rings_test::raw;
using rings_test::run;

// Sends the watch commands, then calls the execution core's hooks directly in place of running
// guest code, and checks both the replies and the core's global variables. The hooks and the
// commands share those globals, so the interpreter state is reset around each test and the frozen
// flag is cleared by hand.
class InterpWatchCommands : public testing::Test {
protected:
    void SetUp() override {
        debug_server_power_on_reset();
        interp_power_on_reset();
        g_insn_log_frozen = 0;
    }
    void TearDown() override {
        interp_power_on_reset();
        g_insn_log_frozen = 0;
    }
};

// The address is stored without its segment bits, so 0x80045678, 0xA0045678 and 0x00045678 all
// count as the same place.
TEST_F(InterpWatchCommands, FreezeKeepsItsAddressResetsNthAndCountsOnlyItsAddress) {
    EXPECT_EQ(raw(cmd("insn_freeze", 1, "\"addr\":\"0x80045678\",\"nth\":3")),
              "{\"id\":1,\"ok\":true,\"freeze_addr\":\"0x00045678\",\"nth\":3}\n");
    interp_freeze_trigger_note(0x00045678);
    interp_freeze_trigger_note(0x00045670);  // another address
    interp_freeze_trigger_note(0x00045678);
    // Two of the three hits have been seen; the call for 0x00045670 did not count.
    EXPECT_EQ(g_insn_log_frozen, 0u);
    interp_freeze_trigger_note(0xA0045678);  // the third at the address freezes the log
    EXPECT_EQ(g_insn_log_frozen, 1u);
    // Hits are still counted after the freeze, which is why the status below shows count 4 with
    // nth 3.
    interp_freeze_trigger_note(0x00045678);
    EXPECT_EQ(raw(cmd("insn_freeze_status", 2)),
              "{\"id\":2,\"ok\":true,\"freeze_addr\":\"0x00045678\",\"nth\":3,\"count\":4,\"frozen\":1,"
              "\"insn_log_seq\":0}\n");
    // The frozen log takes no marker.
    dirty_ram_log_marker(0x80010000, 1, 2);
    EXPECT_EQ(dirty_ram_insn_log_seq(), 0u);

    // Without arguments the command keeps the address but puts nth back to 1, zeroes the count and
    // thaws the log.
    EXPECT_EQ(raw(cmd("insn_freeze", 3)), "{\"id\":3,\"ok\":true,\"freeze_addr\":\"0x00045678\",\"nth\":1}\n");
    EXPECT_EQ(g_insn_freeze_count, 0u);
    EXPECT_EQ(g_insn_log_frozen, 0u);
    // The same marker that was dropped while frozen is now taken, and the sequence moves from 0 to
    // 1.
    dirty_ram_log_marker(0x80010000, 1, 2);
    EXPECT_EQ(run(cmd("insn_freeze_status", 4))["insn_log_seq"].num, 1);
    // With nth back at 1, the first hit is enough to freeze.
    interp_freeze_trigger_note(0x00045678);
    EXPECT_EQ(g_insn_log_frozen, 1u);

    // Address 0 never matches.
    EXPECT_EQ(raw(cmd("insn_freeze", 5, "\"addr\":\"0\",\"nth\":1")),
              "{\"id\":5,\"ok\":true,\"freeze_addr\":\"0x00000000\",\"nth\":1}\n");
    // A plain comparison would match here, as both sides are 0. Zero has to mean switched off, so
    // neither the count nor the log may change.
    interp_freeze_trigger_note(0);
    EXPECT_EQ(g_insn_freeze_count, 0u);
    EXPECT_EQ(g_insn_log_frozen, 0u);
}

TEST_F(InterpWatchCommands, StoredWatchesReportWhatWasGiven) {
    // The steps run in order on the same state, so each reply also shows what earlier steps left.
    // The gate takes either bound alone and keeps the other, and a target command without a target
    // only reports. The smear watch with lo alone stays unarmed, because its hi is still 0.
    command_cases::run_steps({
        {cmd("dirty_insn_gate", 1, "\"lo\":\"0x80010000\""),
         "{\"id\":1,\"ok\":true,\"gate_lo\":\"0x80010000\",\"gate_hi\":\"0x00000000\"}\n"},
        {cmd("dirty_insn_gate", 2, "\"hi\":\"0x80020000\""),
         "{\"id\":2,\"ok\":true,\"gate_lo\":\"0x80010000\",\"gate_hi\":\"0x80020000\"}\n"},
        {cmd("insn_freeze_target", 3, "\"target\":\"0xBFC00000\""),
         "{\"id\":3,\"ok\":true,\"freeze_on_target\":\"0xBFC00000\"}\n"},  // not masked
        {cmd("insn_freeze_target", 4), "{\"id\":4,\"ok\":true,\"freeze_on_target\":\"0xBFC00000\"}\n"},
        {cmd("s3_smear_watch", 5, "\"lo\":\"0x80010000\""),
         "{\"id\":5,\"ok\":true,\"armed\":false,\"lo\":\"0x80010000\",\"hi\":\"0x00000000\",\"excl\":\"0x00000000\","
         "\"valid\":0,\"pc\":\"0x00000000\",\"insn\":\"0x00000000\",\"s3_old\":\"0x00000000\",\"s3_new\":\"0x00000000\","
         "\"call_target\":\"0x00000000\",\"frame\":0}\n"},
        {cmd("s3_smear_watch", 6, "\"lo\":\"0x10\",\"hi\":\"0x20\",\"excl\":\"0x18\""),
         "{\"id\":6,\"ok\":true,\"armed\":true,\"lo\":\"0x00000010\",\"hi\":\"0x00000020\",\"excl\":\"0x00000018\","
         "\"valid\":0,\"pc\":\"0x00000000\",\"insn\":\"0x00000000\",\"s3_old\":\"0x00000000\",\"s3_new\":\"0x00000000\","
         "\"call_target\":\"0x00000000\",\"frame\":0}\n"},
    });
    // Unlike the gate, this watch ignores hi when lo is missing, so 0x99 is dropped.
    EXPECT_EQ(run(cmd("s3_smear_watch", 7, "\"hi\":\"0x99\""))["hi"].str, "0x00000020");  // no lo: unchanged

    // Planted values act as an earlier capture, so that the next command has something to
    // invalidate.
    g_freeze_snap_valid = 1;
    g_freeze_snap_gpr[31] = 0x80012345;
    g_insn_log_frozen = 1;
    // Setting a target thaws the log and marks the old snapshot invalid, but leaves its registers
    // as they were: ra still reads 0x80012345 below. A reader must therefore look at valid before
    // using them.
    EXPECT_EQ(run(cmd("insn_freeze_target", 8, "\"target\":\"0x80010000\""))["freeze_on_target"].str, "0x80010000");
    EXPECT_EQ(g_insn_log_frozen, 0u);
    const auto snap = run(cmd("insn_freeze_snapshot", 9));
    EXPECT_EQ(snap["valid"].num, 0);
    EXPECT_EQ(snap["target"].str, "0x80010000");
    // This must stop the test on failure, since the lines below index into the members.
    ASSERT_EQ(snap["regs"].members.size(), 32u);
    EXPECT_EQ(snap["regs"].members[0].first, "zero");
    // The registers are listed by number under their MIPS names, so 30 is fp and 31 is ra.
    EXPECT_EQ(snap["regs"].members[30].first, "fp");
    EXPECT_EQ(snap["regs"]["ra"].str, "0x80012345");

    g_ra_load_snap_valid = 1;
    g_ra_load_snap_gpr[29] = 0x801FFF00;
    // Without a value the command only reports, so the planted snapshot stays valid. Giving a
    // value sets the watch and clears valid, again without wiping the registers.
    auto ra = run(cmd("ra_load_watch", 10));
    EXPECT_EQ(ra["valid"].num, 1);
    ra = run(cmd("ra_load_watch", 11, "\"value\":\"0x8001A954\""));
    std::vector<std::string> keys;
    for (const auto& m : ra.members) keys.push_back(m.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "ok", "watch", "valid", "load_pc", "insn", "before_ra", "src_addr",
                                              "regs"}));
    EXPECT_EQ(ra["watch"].str, "0x8001A954");
    EXPECT_EQ(ra["valid"].num, 0);
    // sp is register 29, the one planted above.
    EXPECT_EQ(ra["regs"]["sp"].str, "0x801FFF00");
}

// disarm wins over any window given with it. Next, lo without hi is refused and leaves the window
// alone, except that lo 0 by itself disarms. An empty window is stored but does not arm.
TEST_F(InterpWatchCommands, CallReturnWatchFollowsItsPrecedence) {
    const std::string off = "\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\"";
    const std::string lonely = "\"note\":\"pass BOTH lo and hi (hi > lo) to arm, or disarm=true to stop; window left unchanged\"";
    struct Step {
        std::string args, reply;
        // The window expected in the globals after the step, checked apart from the reply so that
        // the two cannot disagree.
        uint32_t lo, hi;
    } steps[] = {
        {"\"lo\":\"0x80010000\",\"hi\":\"0x80010100\"",
         "{\"id\":1,\"ok\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80010100\",\"armed\":true}\n", 0x80010000, 0x80010100},
        {"\"lo\":\"0x80020000\"",
         "{\"id\":1,\"ok\":false,\"error\":\"lo without hi\",\"armed\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80010100\"," +
             lonely + "}\n",
         0x80010000, 0x80010100},
        {"\"disarm\":1,\"lo\":\"0x10\",\"hi\":\"0x20\"", "{\"id\":1,\"ok\":true," + off + "}\n", 0, 0},
        {"\"lo\":\"0x80010000\",\"hi\":\"0x80010000\"",
         "{\"id\":1,\"ok\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80010000\",\"armed\":false,"
         "\"note\":\"empty window (hi <= lo) - NOT recording\"}\n",
         0x80010000, 0x80010000},
        {"\"lo\":\"0x100\",\"hi\":\"0x200\"", "{\"id\":1,\"ok\":true,\"lo\":\"0x00000100\",\"hi\":\"0x00000200\",\"armed\":true}\n",
         0x100, 0x200},
        {"\"disarm\":true", "{\"id\":1,\"ok\":true," + off + "}\n", 0, 0},
        {"\"lo\":\"0x100\",\"hi\":\"0x200\"", "{\"id\":1,\"ok\":true,\"lo\":\"0x00000100\",\"hi\":\"0x00000200\",\"armed\":true}\n",
         0x100, 0x200},
        {"\"disarm\":0,\"lo\":\"0\"",
         "{\"id\":1,\"ok\":true," + off + ",\"note\":\"disarmed (legacy lo=0 spelling; prefer disarm=true)\"}\n", 0, 0},
    };
    // The order of the steps matters: the refused second step must still show the window set by
    // the first, and each disarm needs an armed window before it to prove anything.
    for (const Step& s : steps) {
        EXPECT_EQ(raw(cmd("callret_watch", 1, s.args)), s.reply) << s.args;
        EXPECT_EQ(g_callret_lo, s.lo) << s.args;
        EXPECT_EQ(g_callret_hi, s.hi) << s.args;
    }
    // With no arguments the command lists calls. The list is empty because this test only arms
    // windows and never records a call.
    EXPECT_EQ(raw(cmd("callret_watch", 2)),
              "{\"id\":2,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\",\"total\":0,\"entries\":[]}\n");
}

TEST_F(InterpWatchCommands, TheListingShowsTheNewestSixtyFourCallsOldestFirst) {
    ASSERT_TRUE(run(cmd("callret_watch", 1, "\"lo\":\"0x80010000\",\"hi\":\"0x80010100\""))["armed"].b);
    CPUState cpu{};
    // The window excludes hi, so a call at exactly 0x80010100 is not recorded. The all-ones index
    // says so, and the total of 70 below confirms that it was not counted.
    EXPECT_EQ(callret_begin(&cpu, 0x80010100, 1), 0xFFFFFFFFu);  // outside the window
    for (uint32_t n = 1; n <= 70; ++n) {
        // Each call gets its own stack pointer, target and result, all built from n, so any listed
        // entry can be traced back to its call.
        cpu.gpr[29] = 0x801FF000 + n;
        // The begin call records the registers before the call, the fields ending in _b. The index
        // it returns lets the end call fill in the _a fields of the same entry.
        const uint32_t index = callret_begin(&cpu, 0x80010040, 0x80020000 + n);
        // The return address of a MIPS call lies 8 bytes on, past the delay slot.
        cpu.pc = 0x80010048;
        cpu.gpr[2] = n;
        // The last argument, 14, is what the entry reports as path.
        callret_end(index, &cpu, 14);
    }
    const auto v = run(cmd("callret_watch", 2));
    // The total counts all recorded calls, while the listing stops at 64. 70 - 64 = 6, so calls 1
    // to 6 drop out and number 7 comes first.
    EXPECT_EQ(v["total"].num, 70);
    ASSERT_EQ(v["entries"].items.size(), 64u);
    const auto& first = v["entries"][0];
    std::vector<std::string> keys;
    for (const auto& m : first.members) keys.push_back(m.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"cyc", "f", "pc", "tgt", "path", "sp_b", "ra_b", "s0_b", "s3_b", "pc_a",
                                              "ra_a", "sp_a", "s0_a", "s3_a", "v0_a", "bail", "rfe", "esc", "in_exc",
                                              "dstatic", "dblocks", "dexc", "last_func"}));
    EXPECT_EQ(first["tgt"].str, "0x80020007");  // call number 7
    EXPECT_EQ(first["pc"].str, "0x80010040");
    EXPECT_EQ(first["sp_b"].str, "0x801FF007");
    EXPECT_EQ(first["v0_a"].str, "0x00000007");
    EXPECT_EQ(first["path"].num, 14);
    // The last entry is call 70, which is 0x46.
    EXPECT_EQ(v["entries"][63]["tgt"].str, "0x80020046");

    // Arming again starts the count over; the old entries are not listed.
    run(cmd("callret_watch", 3, "\"lo\":\"0x80010000\",\"hi\":\"0x80010100\""));
    EXPECT_EQ(run(cmd("callret_watch", 4))["entries"].items.size(), 0u);
}

}  // namespace
