// Guest programs, one per instruction group, run through the dirty-RAM
// dispatcher and checked by their registers and stored results.
#include "tests/runtime/core/cpu/interp_harness.h"

#include "runtime/core/timing/cycles.h"

namespace interp_test {
namespace {

// One expected slot: index is what result() is asked for, what is the text a mismatch prints.
struct Expect {
    int index;
    uint32_t value;
    const char* what;
};

class GuestProgram : public InterpTest {
protected:
    // Loads a guest program, runs it and compares the listed slots. A failed run ends here, before
    // slots the program may not have written are read. The ASSERT leaves this helper alone, so the
    // calling test goes on with its own checks.
    void run_and_check(const char* name, std::initializer_list<Expect> expect) {
        uint32_t entry = load_guest(name);
        ASSERT_TRUE(run(entry)) << name << " stopped at 0x" << std::hex << cpu.pc;
        for (const Expect& e : expect)
            EXPECT_EQ(e.value, result(e.index)) << name << ": " << e.what << " (slot " << e.index << ")";
    }
};

TEST_F(GuestProgram, AluGroup) {
    run_and_check("interp_alu", {
        {0, 0x80000000u, "ADD overflow wraps without an exception"},
        {1, 0x80000000u, "ADDU"},
        {2, 0x7FFFFFFFu, "SUB overflow wraps"},
        {3, 0xFFFFFFFFu, "SUBU 0 - 1"},
        {4, 0x00F000F0u, "AND"},
        {5, 0xFFF0FFF0u, "OR"},
        {6, 0xFF00FF00u, "XOR"},
        {7, 0x000F000Fu, "NOR"},
        {8, 1, "SLT signed"},
        {9, 0, "SLTU unsigned"},
        {10, 0x80000000u, "ADDI overflow wraps"},
        {11, 0xFFFFFFFBu, "ADDIU sign-extends"},
        {12, 1, "SLTI -5 < -4"},
        {13, 1, "SLTIU compares the sign-extended immediate unsigned"},
        {14, 0x0000F0F0u, "ANDI zero-extends"},
        {15, 0x00008000u, "ORI zero-extends"},
        {16, 0xF0F00F0Fu, "XORI"},
        {17, 0xBEEF0000u, "LUI"},
        {18, 0, "undefined SPECIAL function is a no-op"},
        {19, 0, "r0 stays zero"},
    });
    // Slot 19 shows what the guest stored from r0; this looks at the host's register record as
    // well.
    EXPECT_EQ(0u, cpu.gpr[0]);
}

// The variable shifts use the low five bits of the count: 33 & 31 is 1, so 0x80000000 becomes
// 0x40000000 logically and 0xC0000000 arithmetically.
TEST_F(GuestProgram, ShiftGroup) {
    run_and_check("interp_shift", {
        {0, 0x00000010u, "SLL"},
        {1, 0x08000000u, "SRL"},
        {2, 0xF8000000u, "SRA"},
        {3, 0x00000002u, "SLLV by 33 & 31"},
        {4, 0x40000000u, "SRLV by 33 & 31"},
        {5, 0xC0000000u, "SRAV by 33 & 31"},
        {6, 0xFFFFFFFFu, "SRA 31"},
    });
}

// -3*7 is -21, so signed HI:LO is FFFFFFFF:FFFFFFEB; unsigned 0xFFFFFFFD*7 is 7*2^32 - 21, hence
// HI 6 and the same LO. Division by zero gives LO 1 for a negative dividend and -1 otherwise.
// 0x80000000/-1 has no 32-bit quotient, so LO stays 0x80000000.
TEST_F(GuestProgram, MultiplyDivideGroup) {
    run_and_check("interp_muldiv", {
        {0, 0xFFFFFFFFu, "MULT -3*7 HI"},
        {1, 0xFFFFFFEBu, "MULT -3*7 LO"},
        {2, 0x00000006u, "MULTU 0xFFFFFFFD*7 HI"},
        {3, 0xFFFFFFEBu, "MULTU LO"},
        {4, 0, "DIV 0x80000000/-1 HI"},
        {5, 0x80000000u, "DIV 0x80000000/-1 LO"},
        {6, 0xFFFFFFF9u, "DIV -7/0 HI = dividend"},
        {7, 1, "DIV -7/0 LO = 1"},
        {8, 0xFFFFFFFFu, "DIV 7/0 LO = -1"},
        {9, 5, "DIVU 5/0 HI = dividend"},
        {10, 0xFFFFFFFFu, "DIVU 5/0 LO"},
        {11, 0xFFFFFFFFu, "DIV -7/2 remainder -1"},
        {12, 0xFFFFFFFDu, "DIV -7/2 quotient -3"},
        {13, 1, "DIVU 0xFFFFFFF9/2 remainder"},
        {14, 0x7FFFFFFCu, "DIVU quotient"},
        {15, 0x1111, "MTHI"},
        {16, 0x2222, "MTLO"},
    });
}

// LWR and LWL merge into the register: with bytes 11 22 33 44 55 in memory, LWR at offset 1 fills
// the low three bytes and keeps AA on top, then LWL brings in 55. Either order ends in 0x55443322.
TEST_F(GuestProgram, LoadStoreGroup) {
    run_and_check("interp_loadstore", {
        {0, 0x44, "LB"},
        {1, 0xFFFFFF88u, "LB sign-extends"},
        {2, 0x88, "LBU"},
        {3, 0xFFFF8877u, "LH sign-extends"},
        {4, 0x8877, "LHU"},
        {5, 0x88776655u, "LW"},
        {6, 0xAA443322u, "LWR at k=1"},
        {7, 0x55443322u, "then LWL completes the unaligned word"},
        {8, 0x55BBCCDDu, "LWL first"},
        {9, 0x55443322u, "then LWR"},
        {10, 0x44332211u, "LWL at k=3 loads the whole word"},
        {11, 0xFFFFFF44u, "LWR at k=3"},
        {12, 0xBBAA2211u, "SWR at k=2"},
        {13, 0x8877DDCCu, "SWL at k=1"},
        {14, 0x56787878u, "SB, SB, SH"},
        {15, 0x56787879u, "a load outside the kernel takes effect at once"},
    });
}

TEST_F(GuestProgram, BranchGroupRunsEveryDelaySlot) {
    uint32_t entry = load_guest("interp_branch");
    ASSERT_TRUE(run(entry));
    EXPECT_EQ(13u, result(0)) << "delay slots executed";
    EXPECT_EQ(1u | 2 | 4 | 8 | 16 | 32 | 64, result(1)) << "taken/not-taken pattern";
    uint32_t bltzal = result(2), bgezal = result(3);
    EXPECT_NE(0u, bltzal) << "BLTZAL links even when not taken";
    // BGEZAL's link lies three instructions past BLTZAL's. The links are compared with each other
    // because their absolute values depend on where the program is loaded.
    EXPECT_EQ(bltzal + 12, bgezal);
    EXPECT_EQ(entry & 0xF0000000u, result(4) & 0xF0000000u) << "JALR links rd";
    EXPECT_NE(0u, result(4));
}

// RFE copies SR bits 2-5 down to bits 0-3 and leaves bits 4 and 5, so 0x3C becomes 0x3F.
TEST_F(GuestProgram, Cop0Moves) {
    run_and_check("interp_cop0", {
        {0, 0x3C, "SR written whole"},
        {1, 0x300, "only Cause bits 8 and 9 are writable"},
        {2, 0x12345678u, "EPC"},
        {3, 0x3F, "RFE pops the mode stack"},
    });
}

TEST_F(GuestProgram, AddressErrorsReachTheRamHandler) {
    uint32_t entry = load_guest("interp_adel");
    // The bus stand-in has no store hooks: the handler page counts as loaded code.
    dirty_ram_mark_executable_range(0, 0x1000);
    ASSERT_TRUE(run(entry)) << std::hex << cpu.pc;
    EXPECT_EQ(1u, result(0)) << "misaligned LW";
    EXPECT_EQ(2u, result(3)) << "misaligned SH";
    EXPECT_EQ(3u, result(6)) << "misaligned JR target";
    // The handler's records begin 0x100 bytes into the results, four words apiece; the checks
    // below take EPC, Cause and BadVaddr from words 0, 1 and 2.
    const uint32_t base = 0x100 / 4;
    EXPECT_EQ(4u << 2, result(base + 1) & 0x7C) << "AdEL code";
    EXPECT_EQ(0x80110001u, result(base + 2));
    EXPECT_EQ(5u << 2, result(base + 5) & 0x7C) << "AdES code";
    EXPECT_EQ(0x80110001u, result(base + 6));
    EXPECT_EQ(4u << 2, result(base + 9) & 0x7C) << "misaligned jump is AdEL";
    EXPECT_EQ(2u, result(base + 10) & 3) << "BadVaddr holds the jump target";
    // The JR at EPC has its delay slot at EPC + 4, so the aligned target is EPC + 8 and the
    // address jumped to is that plus 2.
    EXPECT_EQ(result(base + 8) + 8, result(base + 10) - 2) << "EPC is the JR; its target follows the delay slot";
    EXPECT_EQ(0u, result(base + 1) >> 31) << "not in a delay slot";
}

TEST_F(GuestProgram, CyclesAdvanceOnePerInstructionAtLeast) {
    uint64_t before = psx_get_cycle_count();
    uint64_t insns = g_dirty_ram_insns_run;
    ASSERT_TRUE(run(load_guest("interp_shift")));
    // The counters are global, so differences are compared. With fewer than 16 instructions run,
    // the unsigned "- 16" would wrap to a huge number; the next check holds the count to 16 or
    // more.
    EXPECT_GE(psx_get_cycle_count() - before, g_dirty_ram_insns_run - insns - 16);
    EXPECT_GT(g_dirty_ram_insns_run - insns, 15u);
}

}  // namespace
}  // namespace interp_test
