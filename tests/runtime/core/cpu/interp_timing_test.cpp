// Exact guest time of interpreted code: small guest programs run through the
// scheduler loop on the interpreted BIOS, each checked against a cycle count
// worked out by hand from the instruction cache, the per-instruction credit
// protocol, the load costs and the multiply latencies.
//
// Rules used in the hand counts (all caches cold at the start of a program):
//   issue       1 cycle per instruction, unless the slot's load credit hides it
//   icache      cached miss at word i of a 16-byte line: 7 - i (refills to the
//               line's end); uncached (KSEG1) fetch: 4 every time; a miss
//               drops the load credit that was hiding instructions
//   loads       access 2 + region wait (RAM 3, I_STAT/I_MASK 1, SPU half 16,
//               CD-ROM byte 6, ROM 0), +2 when not in another load's delay
//               slot; scratchpad free. The credit (the access cost) reaches the
//               instruction after the next one.
//   MULT/MULTU  ready 7/10/14 cycles after issue (operand below 0x800 /
//               0x100000 / above); MFLO/MFHI waits for it after its own issue
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/include/cpu_state.h"
#include "tests/support/guest_exe.h"

namespace {

class ExactTime : public ::testing::Test {
protected:
    CPUState cpu;

    void SetUp() override {
        interp_power_on_reset();
        psx_dispatch_reset_for_test();
        fntrace_reset_for_test();
        traps_power_on_reset();
        psx_scheduler_reset_for_test();
        std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
        dirty_ram_boot_clear();
        psx_cycles_reset_for_boot();
        psx_cpu_state_construct(&cpu);  // also empties the instruction cache
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        interrupts_init();
        const PsxBiosBackend* b = psx_bios_find("LLE (interpreted BIOS)");
        ASSERT_NE(nullptr, b);
        ASSERT_TRUE(psx_bios_activate(b));
    }
    void TearDown() override {
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
        psx_scheduler_reset_for_test();
        psx_dispatch_reset_for_test();
    }

    // Side-loads build/guest/<name>.exe as the front end does and runs it
    // through the scheduler until it returns to address 0; the guest cycles
    // it took.
    uint64_t run(const std::string& name) {
        const auto exe = kelvane_test::read_file_bytes(kelvane_test::guest_exe_path(name));
        EXPECT_GT(exe.size(), 2048u) << name;
        if (exe.size() <= 2048) return 0;
        auto rd = [&](size_t o) {
            uint32_t v;
            std::memcpy(&v, &exe[o], 4);
            return v;
        };
        const uint32_t entry = rd(0x10), addr = rd(0x18), size = uint32_t(exe.size() - 2048);
        std::memcpy(memory_get_ram_ptr() + (addr & 0x1FFFFFFF), exe.data() + 2048, size);
        dirty_ram_mark_executable_range(addr & 0x1FFFFFFF, size);
        cpu.pc = entry;
        cpu.gpr[29] = 0x801FFF00;
        cpu.gpr[31] = 0;
        const uint64_t before = psx_get_cycle_count();
        psx_scheduler_run(&cpu);
        EXPECT_EQ(0u, cpu.pc) << name << " did not run to its end";
        return psx_get_cycle_count() - before;
    }
};

TEST_F(ExactTime, StraightBlock) {
    // 8 instructions: 8 issue; misses at 0x00 and 0x10, word 0 each: 7 + 7.
    EXPECT_EQ(22u, run("time_straight"));
    EXPECT_EQ(0x31u ^ 2u, cpu.gpr[13]);
}

TEST_F(ExactTime, CountedLoop) {
    // 1 + 4 passes x 3 + 2 = 15 issue; misses at 0x00 and 0x10: 14.
    EXPECT_EQ(29u, run("time_loop"));
    EXPECT_EQ(0u, cpu.gpr[8]);
}

TEST_F(ExactTime, LoadsFromEachRegion) {
    // 0x00-0x0C  miss 7, 4 issue                                        11
    // 0x10 lw RAM alone: miss 7, issue 1, access 7                     26
    // 0x14 nop: the credit is committed here, so it still issues 1      27
    // 0x18 nop: hidden (credit 5 -> 4)                                  27
    // 0x1C lw RAM: hidden (4 -> 3), alone again: 7                      34
    // 0x20 lw RAM in 0x1C's delay slot: miss 7, issue 1, access 5       47
    // 0x24 lw scratchpad: issue 1, no access cost                       48
    // 0x28 lw I_MASK (delay slot of a load): issue 1, 2 + 1             52
    // 0x2C lhu SPU: issue 1, 2 + 16                                     71
    // 0x30 lbu CD-ROM: miss 7, issue 1, 2 + 6                           87
    // 0x34 lw ROM: issue 1, 2 + 0                                       90
    // 0x38 nop: issue 1 (commits the ROM credit 2)                      91
    // 0x3C nop: hidden (2 -> 1)                                         91
    // 0x40 lw I_MASK alone: miss 7, which drops the ROM credit, so
    //      issue 1; 2 + 1 + 2                                           104
    // 0x44 jr: issue 1                                                  105
    // 0x48 nop: hidden under the I_MASK credit (3 -> 2)                 105
    EXPECT_EQ(105u, run("time_loads"));
}

TEST_F(ExactTime, MultiplyThenMoveFromLo) {
    // 0x00 miss 7 + 1, 0x04 1                                          9
    // 0x08 mult (0x7FF): 1, ready at 17                                10
    // 0x0C mflo: 1, waits 6                                            17
    // 0x10 miss 7 + 1                                                  25
    // 0x14 multu (0x800): 1, ready at 36                               26
    // 0x18 1; 0x1C mflo: 1, waits 8                                    36
    // 0x20 miss 7 + 1; 0x24, 0x28 1 each                               46
    // 0x2C mult (0x100000): 1, ready at 61                             47
    // 0x30 miss 7 + 1                                                  55
    // 0x34 mfhi: 1, waits 5                                            61
    // 0x38, 0x3C 1 each                                                63
    EXPECT_EQ(63u, run("time_mult"));
    EXPECT_EQ(0x17FDu, cpu.gpr[10]);
    EXPECT_EQ(0x1800u, cpu.gpr[13]);
    EXPECT_EQ(0u, cpu.gpr[15]);
}

TEST_F(ExactTime, InstructionCacheColdWarmAndUncached) {
    // issue: 0x00, two passes of 0x04-0x18 (12), 0x1C-0x28 (4),
    //        0xA0010030-3C (4), 0x48, 0x4C, 0x40, 0x44 (4)            25
    // first pass: misses at 0x00, 0x10 (word 0): 7 + 7                 14
    // second pass: all hits                                             0
    // 0x1C hits (filled by 0x10); 0x20 misses: 7                        7
    // four uncached fetches: 4 each                                    16
    // 0x48 misses at word 2: 5, 0x4C hits                               5
    // 0x40 misses again (its word was not refilled): 7; 0x44 hits       7
    EXPECT_EQ(74u, run("time_icache"));
}

TEST_F(ExactTime, SyscallHandledInRamReturnsWithRfe) {
    // issue: 0x00-0x18 (7), vector 0x80, 0x84 (2), handler 0x100-0x114
    //        (6), 0x1C-0x24 (3); the MFC0 slots carry no credit          18
    // misses (word 0 each): 0x00, 0x10, vector 0x80, 0x100, 0x110, 0x20 42
    EXPECT_EQ(60u, run("time_syscall"));
    EXPECT_EQ(1u, cpu.gpr[17]) << "the code after the SYSCALL runs once";
    EXPECT_EQ(0x20u, cpu.gpr[18] & 0x7C) << "Cause: system call";
    EXPECT_EQ(0x8001001Cu, cpu.gpr[26]);
    EXPECT_EQ(0u, cpu.cop0[PSX_COP0_SR] & 0x3F) << "RFE popped the mode stack";
}

}  // namespace
