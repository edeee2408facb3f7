/*
 * Checks what the runtime does when guest code traps or jumps to an address with no known code:
 * the call either changes the CPU record so that the run can go on, or stops the run with a
 * report. Tests set registers and guest words by hand and mostly call the trap entry directly. The
 * fixture points the crash file at a test path, so a report can be compared both as the caught
 * message and as file text. g_probe counts guest handler runs, which tells a nested handler from a
 * plain jump to its vector. The last tests cover the bail ledger and the return-address tripwire.
 */
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/host/env.h"
#include "tests/runtime/core/timing/irq_fixture.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/guest_exe.h"

using namespace irq_test;
using kelvane_test::fatal_message_of;

namespace {

class TrapsTest : public IrqTest {
protected:
    // A member, so that the pointer handed to the runtime stays valid while the test runs.
    std::string crash_path;
    void SetUp() override {
        IrqTest::SetUp();
        crash_path = kelvane_test::test_out_dir() + "/psx_crash.txt";
        traps_set_crash_path(crash_path.c_str());
    }
    std::string crash_file() {
        std::ifstream f(crash_path);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
};

// Call 1 clears SR bit 0 and returns its former value: 0x40000401 gives v0 = 1 and SR 0x40000400,
// and the second call finds the bit clear and gives 0. A return of 0 from psx_syscall means that
// no guest exception was raised.
TEST_F(TrapsTest, EnterCriticalSectionReturnsThePreviousEnable) {
    cpu.cop0[PSX_COP0_SR] = 0x40000401;
    cpu.gpr[4] = 1;
    cpu.pc = 0x80010000;
    EXPECT_EQ(0, psx_syscall(&cpu, 0));
    EXPECT_EQ(1u, cpu.gpr[2]);
    EXPECT_EQ(0x40000400u, cpu.cop0[PSX_COP0_SR]);
    EXPECT_EQ(0u, cpu.pc);
    EXPECT_EQ(3u, g_pc0_reason);
    EXPECT_EQ(0, psx_syscall(&cpu, 0));
    EXPECT_EQ(0u, cpu.gpr[2]);
}

TEST_F(TrapsTest, ExitCriticalSectionSetsBits0And10Only) {
    cpu.cop0[PSX_COP0_SR] = 0x40000010;
    cpu.gpr[4] = 2;
    EXPECT_EQ(0, psx_syscall(&cpu, 0));
    EXPECT_EQ(0x40000411u, cpu.cop0[PSX_COP0_SR]);
}

TEST_F(TrapsTest, OtherSyscallWithoutHandlerStops) {
    // A zero word at the general vector counts as no handler installed.
    put_word(0x80000080, 0);
    cpu.gpr[4] = 5;
    cpu.pc = 0x80012340;
    std::string msg = fatal_message_of([&] { psx_syscall(&cpu, 0); });
    EXPECT_EQ("SYSCALL 5 with no handler @ PC=0x80012340", msg);
    EXPECT_EQ(msg + "\n", crash_file());
}

TEST_F(TrapsTest, OtherSyscallRaisesTheGuestException) {
    cpu.gpr[4] = 7;
    cpu.pc = 0x80012340;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    // The old code field (0x7C) is filled with ones, so the expected 0x40000420 proves that the
    // field is replaced by 8 << 2 rather than ORed, and that bits 10 and 30 stay.
    cpu.cop0[PSX_COP0_CAUSE] = 0x40000400 | 0x7C;
    EXPECT_EQ(1, psx_syscall(&cpu, 0));
    ASSERT_EQ(1, g_probe.calls);
    EXPECT_EQ(0x80000080u, g_probe.first.pc);
    EXPECT_EQ(0x80012340u, cpu.cop0[PSX_COP0_EPC]);
    EXPECT_EQ(0x40000420u, cpu.cop0[PSX_COP0_CAUSE]);
    // Entry shifts the low six SR bits left by two: 0x01 becomes 0x04, which leaves interrupts off
    // in the handler, and bit 10 is kept.
    EXPECT_EQ(0x404u, cpu.cop0[PSX_COP0_SR]);
    // SR bit 22 selects the ROM vectors, so the same call now lands at 0xBFC00180.
    cpu.cop0[PSX_COP0_SR] = 0x401 | (1u << 22);
    psx_syscall(&cpu, 0);
    EXPECT_EQ(0xBFC00180u, g_probe.last.pc);
    // The interpreter's form jumps to the vector instead of running it nested.
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.pc = 0x80012340;
    EXPECT_EQ(1, psx_syscall_jump(&cpu, 0));
    EXPECT_EQ(2, g_probe.calls);
    EXPECT_EQ(0x80000080u, cpu.pc);
    EXPECT_EQ(0x80012340u, cpu.cop0[PSX_COP0_EPC]);
}

// A BREAK goes to the guest's vector only when switched on, with a vector in
// RAM and the BREAK in RAM; the kernel that serves it then sees code 9.
TEST_F(TrapsTest, BreakIsRaisedOnlyWhenSwitchedOn) {
    // A nonzero word makes the vector count as installed. The refusals that follow break one
    // condition at a time: the switch, the BREAK's place, SR bit 22, then the vector word.
    put_word(0x80000080, 0x3C1ABFC0);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.cop0[PSX_COP0_CAUSE] = 0x40000400 | 0x7C;
    cpu.pc = 0x80012340;
    EXPECT_EQ(0, psx_break_raise(&cpu));
    psx_break_exceptions_set(1);
    cpu.pc = 0xBFC01000;  // the ROM's own BREAK stops the run
    EXPECT_EQ(0, psx_break_raise(&cpu));
    cpu.pc = 0x80012340;
    cpu.cop0[PSX_COP0_SR] = 0x401 | (1u << 22);  // no RAM vectors yet
    EXPECT_EQ(0, psx_break_raise(&cpu));
    cpu.cop0[PSX_COP0_SR] = 0x401;
    put_word(0x80000080, 0);
    EXPECT_EQ(0, psx_break_raise(&cpu));
    EXPECT_EQ(0, g_probe.calls);

    put_word(0x80000080, 0x3C1ABFC0);
    EXPECT_EQ(1, psx_break_raise(&cpu));
    // The switch is not part of the CPU record, so it is turned off by hand, ahead of the checks.
    psx_break_exceptions_set(0);
    // The run goes on at the vector: no handler run nested.
    EXPECT_EQ(0, g_probe.calls);
    EXPECT_EQ(0x80000080u, cpu.pc);
    EXPECT_EQ(0x80012340u, cpu.cop0[PSX_COP0_EPC]);
    EXPECT_EQ(0x40000424u, cpu.cop0[PSX_COP0_CAUSE]);
    EXPECT_EQ(0x404u, cpu.cop0[PSX_COP0_SR]);
}

// An address error and a reserved instruction take the same switch; when it
// is off, or cannot raise, the CPU is left as it was for the stop that follows.
TEST_F(TrapsTest, AddressErrorAndReservedWordAreRaisedOnlyWhenSwitchedOn) {
    put_word(0x80000080, 0x3C1ABFC0);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.cop0[PSX_COP0_CAUSE] = 0x40000400 | 0x7C;
    // Marker values: a refused raise that had already written BadVaddr or EPC would show.
    cpu.cop0[PSX_COP0_BADVADDR] = 0x1234;
    cpu.cop0[PSX_COP0_EPC] = 0x5678;
    cpu.pc = 0x80011110;
    // The faulting PC is passed in and differs from cpu.pc, so EPC later shows which of the two is
    // used.
    EXPECT_EQ(0, psx_address_error_raise(&cpu, 0x80012340, 0x80050001, 4));
    EXPECT_EQ(0, psx_reserved_raise(&cpu, 0x80012340));
    psx_break_exceptions_set(1);
    EXPECT_EQ(0, psx_address_error_raise(&cpu, 0xBFC01000, 0x80050001, 4));
    EXPECT_EQ(0, g_probe.calls);
    EXPECT_EQ(0x1234u, cpu.cop0[PSX_COP0_BADVADDR]);
    EXPECT_EQ(0x5678u, cpu.cop0[PSX_COP0_EPC]);
    EXPECT_EQ(0x80011110u, cpu.pc);
    EXPECT_EQ(0x401u, cpu.cop0[PSX_COP0_SR]);

    EXPECT_EQ(1, psx_address_error_raise(&cpu, 0x80012340, 0x80050002, 5));
    EXPECT_EQ(0, g_probe.calls);
    EXPECT_EQ(0x80000080u, cpu.pc);
    EXPECT_EQ(0x80012340u, cpu.cop0[PSX_COP0_EPC]);
    EXPECT_EQ(0x80050002u, cpu.cop0[PSX_COP0_BADVADDR]);
    EXPECT_EQ(0x40000400u | (5u << 2), cpu.cop0[PSX_COP0_CAUSE]);
    EXPECT_EQ(0x404u, cpu.cop0[PSX_COP0_SR]);

    // The raise above left SR at 0x404; it is put back so that the next one starts from the same
    // state.
    cpu.cop0[PSX_COP0_SR] = 0x401;
    cpu.pc = 0;
    EXPECT_EQ(1, psx_reserved_raise(&cpu, 0x80012350));
    psx_break_exceptions_set(0);
    EXPECT_EQ(0, g_probe.calls);
    EXPECT_EQ(0x80000080u, cpu.pc);
    EXPECT_EQ(0x80012350u, cpu.cop0[PSX_COP0_EPC]);
    EXPECT_EQ(0x40000400u | (10u << 2), cpu.cop0[PSX_COP0_CAUSE]);
}

TEST_F(TrapsTest, BreakOverflowAndAddressErrorsStopWithTheirReports) {
    // The report keeps the low 20 bits of the code: 0x123456 prints as 0x23456.
    std::string msg = fatal_message_of([&] { psx_break(&cpu, 0x123456, 0x80010010); });
    EXPECT_EQ("BREAK @ PC=0x80010010, code=0x23456", msg);
    EXPECT_EQ(msg + "\n", crash_file());

    cpu.pc = 0x80010020;
    EXPECT_EQ("OVERFLOW @ PC=0x80010020", fatal_message_of([&] { psx_arith_overflow(&cpu); }));

    // Words 0 to 10 fill the callback table in the report; word 11, at 0x800DFF0C, is the mask
    // printed after it.
    for (uint32_t i = 0; i <= 11; i++) put_word(0x800DFEE0 + 4 * i, 0x100 + i);
    cpu.gpr[31] = 0x80011111;
    cpu.gpr[2] = 2;
    cpu.gpr[4] = 4;
    cpu.gpr[25] = 25;
    cpu.gpr[16] = 16;
    cpu.gpr[17] = 17;
    cpu.gpr[18] = 18;
    msg = fatal_message_of([&] { psx_unaligned_access(&cpu, 0x80050001, 0x80010030); });
    EXPECT_EQ(
        "ADEL: addr=0x80050001 PC=0x80010030 ra=0x80011111 v0=0x00000002 a0=0x00000004 t9=0x00000019 (hit #1)\n"
        "  Callback table at 0x800DFEE0: [0]=0x00000100 [1]=0x00000101 [2]=0x00000102 [3]=0x00000103 "
        "[4]=0x00000104 [5]=0x00000105 [6]=0x00000106 [7]=0x00000107 [8]=0x00000108 [9]=0x00000109 "
        "[10]=0x0000010A\n  Mask=0x0000010B s0=0x00000010 s1=0x00000011 s2=0x00000012",
        msg);
    EXPECT_EQ(msg + "\n", crash_file());
}

// ---- unknown dispatch

struct Shape {
    const char* name;
    // Written from the dispatched address on; expect is the cpu.pc they must lead to.
    std::vector<uint32_t> words;
    uint32_t expect;
};

// The dispatcher reads the code at the address and works out its jump. The j field 0x14000 times
// 4, under the segment's top bits, gives 0x80050000. For lui 0x8005 with addiu 0xF000, the
// sign-extended immediate takes off 0x1000, giving 0x8004F000. The table form loads from
// 0x80060100 + 4 * t1, with t1 = 2.
TEST_F(TrapsTest, TrampolineShapesAreFollowedWithoutAReport) {
    const uint32_t at = 0x80040000;
    const std::vector<Shape> shapes = {
        {"jr t1", {0x01200008}, 0x80051000},
        {"j", {0x08014000}, 0x80050000},
        {"addiu t0,zero / jr t0", {0x2408C000, 0x01000008}, 0xFFFFC000},
        {"lui/ori/jr", {0x3C088005, 0x35081234, 0x01000008}, 0x80051234},
        {"lui/addiu/jr", {0x3C088005, 0x2508F000, 0x01000008}, 0x8004F000},
        {"jump table", {0x3C088006, 0x25080100, 0x00094880, 0x01094021, 0x8D080000, 0x01000008}, 0x80077777},
        {"jump table with nop", {0x3C088006, 0x25080100, 0x00094880, 0x01094021, 0x8D080000, 0, 0x01000008},
         0x80077777},
    };
    for (const Shape& s : shapes) {
        // Clears what a longer earlier shape left, so that this shape's words are followed by
        // zeros.
        std::memset(memory_get_ram_ptr() + 0x40000, 0, 64);
        for (size_t i = 0; i < s.words.size(); i++) put_word(at + 4 * uint32_t(i), s.words[i]);
        cpu.gpr[9] = 2;
        if (s.words[0] == 0x01200008) cpu.gpr[9] = 0x80051000;
        put_word(0x80060100 + 8, 0x80077777);
        cpu.pc = 0;
        std::string msg = fatal_message_of([&] { psx_unknown_dispatch(&cpu, at, at & 0x1FFFFFFF); });
        EXPECT_EQ("", msg) << s.name;
        EXPECT_EQ(s.expect, cpu.pc) << s.name;
    }
}

// The third word is the jr's delay slot, which runs before the jump lands; without it the BIOS
// call at 0xB0 would lose its function number, 0x44 in t1.
TEST_F(TrapsTest, AddiuJrAlsoLoadsTheThirdWordsRegister) {
    put_word(0x80040000, 0x240800B0);  // addiu t0, zero, 0xB0
    put_word(0x80040004, 0x01000008);  // jr t0
    put_word(0x80040008, 0x24090044);  // addiu t1, zero, 0x44
    psx_unknown_dispatch(&cpu, 0x80040000, 0x40000);
    EXPECT_EQ(0xB0u, cpu.pc);
    EXPECT_EQ(0x44u, cpu.gpr[9]);
}

TEST_F(TrapsTest, FailFastOffReturnsWithPcZero) {
    setenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0", 1);
    env_reset_for_test();
    traps_power_on_reset();
    cpu.pc = 0x1234;
    std::string msg = fatal_message_of([&] { psx_unknown_dispatch(&cpu, 0x80045000, 0x45000); });
    EXPECT_EQ("", msg);
    EXPECT_EQ(0u, cpu.pc);
    EXPECT_EQ(4u, g_pc0_reason);
}

TEST_F(TrapsTest, FailFastByDefaultStopsWithTheReport) {
    cpu.gpr[31] = 0x80011111;
    cpu.gpr[4] = 4;
    cpu.gpr[5] = 5;
    std::string msg = fatal_message_of([&] { psx_unknown_dispatch(&cpu, 0x80045000, 0x45000); });
    EXPECT_EQ(
        "FAIL-FAST unknown dispatch: addr=0x80045000 phys=0x00045000 ra=0x80011111 a0=0x00000004 a1=0x00000005 "
        "\xE2\x80\x94 see psx_last_run_report.json\n(codegen discovery gap: if addr is BIOS ROM, seed it \xE2\x80\x94 "
        "codegen/seeds/ \xE2\x80\x94 and regen; PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 to survive-and-log instead)\n",
        msg);
    EXPECT_EQ(msg + "\n", crash_file());
}

TEST_F(TrapsTest, PcZeroAndKeyE10EndTheChain) {
    cpu.pc = 0x55;
    psx_unknown_dispatch(&cpu, 0, 0);
    EXPECT_EQ(0u, cpu.pc);
    EXPECT_EQ(4u, g_pc0_reason);
    // The first call set this to 4. It is cleared to show that key 0xE10 ends the chain without
    // giving a reason.
    g_pc0_reason = 0;
    cpu.pc = 0x55;
    psx_unknown_dispatch(&cpu, 0x80000E10, 0xE10);
    EXPECT_EQ(0u, cpu.pc);
    EXPECT_EQ(0u, g_pc0_reason);
}

TEST_F(TrapsTest, SentinelOutsideTheHandler) {
    g_async_rfe_resume_pc = 0x80012000;
    uint64_t fired = g_async_rfe_fire_count;
    psx_unknown_dispatch(&cpu, PSX_EXCEPTION_SENTINEL, 0x48);
    EXPECT_EQ(0x80012000u, cpu.pc);
    EXPECT_EQ(fired + 1, g_async_rfe_fire_count);
    EXPECT_EQ(0x80012000u, g_sentinel_reach_async);

    // No asynchronous return PC: the trampoline checks find nothing, so it is reported as unknown.
    g_async_rfe_resume_pc = 0;
    uint64_t reached = g_sentinel_reach_traps;
    std::string msg = fatal_message_of([&] { psx_unknown_dispatch(&cpu, PSX_EXCEPTION_SENTINEL, 0x48); });
    EXPECT_EQ(0u, msg.find("FAIL-FAST unknown dispatch: addr=0x80000048 phys=0x00000048"));
    EXPECT_EQ(reached + 1, g_sentinel_reach_traps);
}

TEST_F(TrapsTest, SentinelInsideTheHandlerLeavesIt) {
    // Pending and unmasked, with SR 0x401 letting it through, so the check below enters the
    // handler.
    i_mask = i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    g_probe.action = [](CPUState* c) {
        i_stat = 0;
        c->pc = 0x1234;
        // Control must not come back here: the sentinel leaves the handler for the interrupt check
        // that entered it, so the failure line below is reached when that breaks.
        psx_unknown_dispatch(c, PSX_EXCEPTION_SENTINEL, 0x48);
        ADD_FAILURE() << "sentinel inside the handler returned";
    };
    psx_check_interrupts_at(&cpu, 0x80010000);
    ASSERT_EQ(1, g_probe.calls);
    EXPECT_EQ(0, psx_get_in_exception());
}

// The report searches RAM for the target as given and for its word-aligned form. Each is planted
// at its own place, so a hit listed under the wrong heading fails.
TEST_F(TrapsTest, MisalignedTargetReportScansRam) {
    put_word(0x80070000, 0x80010002);
    put_word(0x80070010, 0x80010000);
    cpu.pc = 0x80010002;
    std::string msg = fatal_message_of([&] { psx_unknown_dispatch(&cpu, 0x80010002, 0x10002); });
    EXPECT_EQ(0u, msg.find("DISPATCH FATAL: misaligned target 0x80010002\n  aligned form: 0x80010000\n"
                           "  physical:     0x00010002\n"));
    EXPECT_NE(std::string::npos, msg.find("\n  dispatch_tail (last 0 of 0):\n"));
    EXPECT_NE(std::string::npos, msg.find("\n  RAM scan for 0x80010002:\n    RAM[0x80070000] = 0x80010002\n"));
    EXPECT_NE(std::string::npos, msg.find("\n  RAM scan for 0x80010000:\n    RAM[0x80070010] = 0x80010000\n"));
    EXPECT_EQ(msg + "\n", crash_file());
}

TEST_F(TrapsTest, MisalignedTargetReportSaysWhenNothingMatches) {
    std::string msg = fatal_message_of([&] { psx_unknown_dispatch(&cpu, 0x80123457, 0x123457); });
    EXPECT_NE(std::string::npos, msg.find("RAM scan for 0x80123457:\n    (not found in live PSX RAM)\n"));
    EXPECT_NE(std::string::npos, msg.find("RAM scan for 0x80123454:\n    (not found in live PSX RAM)\n"));
}

// ---- bail ledger

TEST_F(TrapsTest, BailLedgerCountsOverflowOnTheHomeSlot) {
    uint32_t ra = 0, pc = 0, ssp = 0, gsp = 0, unique = 0;
    uint64_t hits = 0;
    psx_bail_ledger_top(&ra, &pc, &ssp, &gsp, &hits, &unique);
    EXPECT_EQ(0u, hits);
    EXPECT_EQ(0u, unique);
    // Return addresses 1,024 apart share the home slot.
    for (uint32_t k = 0; k < 17; k++) psx_bail_record(0x80010100 + 1024 * k, 0x801FF000, 0x80020000, 0x801FE000);
    // Mind the order: psx_bail_record takes the stack pointer second and the PC third, while this
    // call hands back the PC first.
    psx_bail_ledger_top(&ra, &pc, &ssp, &gsp, &hits, &unique);
    EXPECT_EQ(0x80010100u, ra);
    EXPECT_EQ(0x80020000u, pc);
    EXPECT_EQ(0x801FF000u, ssp);
    EXPECT_EQ(0x801FE000u, gsp);
    // Sixteen addresses fill the slots tried from the home slot on. The seventeenth finds none
    // free and counts on the home slot, so its hits go from 1 to 2 while unique stays 16.
    EXPECT_EQ(2u, hits);
    EXPECT_EQ(16u, unique);
    psx_bail_record(0x80010100 + 1024 * 17, 0, 0x80020000, 0);
    psx_bail_ledger_top(nullptr, nullptr, nullptr, nullptr, &hits, nullptr);
    EXPECT_EQ(3u, hits);
    EXPECT_EQ(0x80010100u, g_bail_first_site_ra);
}

// Addresses 8 bytes apart get slots of their own, so three bails at one site count 3 there and the
// other site only adds to unique.
TEST_F(TrapsTest, RepeatedBailCountsOnItsOwnSlot) {
    for (int i = 0; i < 3; i++) psx_bail_record(0x80010000, 1, 0x80030000, 2);
    psx_bail_record(0x80010008, 1, 0x80030000, 2);
    uint32_t ra = 0, unique = 0;
    uint64_t hits = 0;
    psx_bail_ledger_top(&ra, nullptr, nullptr, nullptr, &hits, &unique);
    EXPECT_EQ(0x80010000u, ra);
    EXPECT_EQ(3u, hits);
    EXPECT_EQ(2u, unique);
}

TEST_F(TrapsTest, ReturnAddressTripwireLatchesOnce) {
    cpu.gpr[31] = 1;
    cpu.gpr[29] = 0x801FFF00;
    // The value passed equals gpr[31], so nothing latches. The next call's value differs and
    // latches site 8; the one after that must not replace it, which keeps the first event.
    psx_ra_tripwire(&cpu, 1, 0x80010000, 7);
    EXPECT_EQ(0u, g_ra_tw_latched);
    psx_ra_tripwire(&cpu, 0x80012000, 0x80010004, 8);
    EXPECT_EQ(1u, g_ra_tw_latched);
    EXPECT_EQ(8u, g_ra_tw_site);
    psx_ra_tripwire(&cpu, 0x80013000, 0x80010008, 9);
    EXPECT_EQ(8u, g_ra_tw_site);
    EXPECT_EQ(0x801FFF00u, g_ra_tw_sp);
}

}  // namespace
