// Edge cases of the dirty-RAM dispatcher and the instruction executor.
#include <cstdlib>
#include <cstring>

#include "runtime/core/dispatch/dispatch.h"
#include "tests/runtime/core/cpu/interp_harness.h"
#include "tests/support/fatal_trap.h"
#include "mods/session/mod_runtime.h"
#include "runtime/core/timing/irq.h"
#include "runtime/host/env.h"

namespace interp_test {
namespace {
using namespace mips;

// Drives the instruction interpreter through its dispatch, span and bus entry points and pins what
// each leaves behind when a run is refused, cut short or finished. A test writes encoded MIPS
// words into RAM or ROM, sets registers, starts an entry point, then reads the CPU record and the
// global counters. Return value 0 goes with a refusal or a failed span, 1 with a run that made
// progress, so the checks on pc matter as much as the result. The globals outlive a test, so
// settings such as the override hook, the dispatch depth and the environment limits are put back
// at the end.
constexpr uint32_t k_code = 0x80020000;  // game RAM, marked as loaded code
constexpr uint32_t k_kernel = 0x80000100;
constexpr uint32_t T0 = 8, T1 = 9, T2 = 10, A0 = 4, A1 = 5, SP = 29, RA = 31;

using DispatchTest = InterpTest;

// A refusal must be free of side effects, because the caller still owns pc and may try another way
// to run the address. The odd pc value set beforehand would expose a write.
TEST_F(DispatchTest, UnsupportedFirstInstructionRefusesWithoutTouchingPc) {
    put_words(k_code, {0x44000000u /* COP1 */});
    cpu.pc = 0xABCD0000u;
    EXPECT_EQ(0, dirty_ram_dispatch(&cpu, k_code, 0));
    EXPECT_EQ(0xABCD0000u, cpu.pc);
    EXPECT_STREQ("primary opcode", g_unsupported_reason);
    EXPECT_EQ(k_code, g_unsupported_pc);
}

// The first instruction has already changed T0 when the second proves unsupported, so the run can
// no longer be refused. It returns 1 with pc 0, and the record keeps both the failing address
// (k_code + 4) and the entry the run began at.
TEST_F(DispatchTest, UnsupportedMidRunEndsWithPcZero) {
    put_words(k_code, {addiu(T0, 0, 1), i(1, 0, 2, 0) /* REGIMM rt 2 */});
    EXPECT_EQ(1, dirty_ram_dispatch(&cpu, k_code, 0));
    EXPECT_EQ(0u, cpu.pc);
    EXPECT_EQ(1u, cpu.gpr[T0]);
    EXPECT_STREQ("REGIMM rt", g_dirty_ram_last_unsupported_reason);
    EXPECT_EQ(k_code + 4, g_dirty_ram_last_unsupported_pc);
    EXPECT_EQ(k_code, g_dirty_ram_last_unsupported_entry);
    EXPECT_EQ(1u, g_dirty_ram_unsupported_midblock);
}

// The taken BEQ at k_code + 4 has another BEQ in its delay slot. The recorded pc is that of the
// slot, k_code + 8, not that of the branch owning it.
TEST_F(DispatchTest, BranchInDelaySlotIsReported) {
    put_words(k_code, {nop(), beq(0, 0, 3), beq(0, 0, 5), nop()});
    EXPECT_EQ(1, dirty_ram_dispatch(&cpu, k_code, 0));
    EXPECT_EQ(0u, cpu.pc);
    EXPECT_STREQ("control-transfer in delay slot", g_dirty_ram_last_unsupported_reason);
    EXPECT_EQ(k_code + 8, g_dirty_ram_last_unsupported_pc);
}

TEST_F(DispatchTest, InstructionGuardYieldsAtTheNextInstruction) {
    // The branch sits at k_code + 4 and offsets count from its delay slot, so -2 words gives
    // k_code + 8 - 8, the loop head.
    put_words(k_code, {addiu(T0, T0, 1), beq(0, 0, -2), nop()});
    EXPECT_EQ(1, dirty_ram_dispatch(&cpu, k_code, 0));
    EXPECT_EQ(1u, g_dirty_ram_guard_yields);
    EXPECT_STREQ("instruction guard", g_dirty_ram_last_unsupported_reason);
    EXPECT_EQ(k_code, cpu.pc) << "resumes at the loop head";
    EXPECT_EQ(k_code, g_dirty_interp_chain_target);
    // A branch and its delay slot count as one step, so a pass through the loop costs two. The
    // guard at 1,000,000 steps therefore leaves 500,000 increments in T0.
    EXPECT_EQ(500000u, cpu.gpr[T0]);
    // Statistics are keyed by physical address: 0x80020000 is looked up as 0x00020000.
    const DirtyPcStats* st = dirty_ram_pc_stats_find(k_code & 0x1FFFFFFF);
    ASSERT_NE(nullptr, st);
    EXPECT_EQ(1000000u, st->insns);
}

TEST_F(DispatchTest, SentinelOutsideExceptionLeavesPcZero) {
    // The counter is compared with its earlier value, so the test does not depend on it starting
    // at zero.
    uint64_t before = g_pczero_count;
    cpu.pc = 0x1234;
    EXPECT_EQ(1, dirty_ram_dispatch(&cpu, 0x80000048u, 0));
    EXPECT_EQ(0u, cpu.pc);
    EXPECT_EQ(before + 1, g_pczero_count);
    EXPECT_EQ(1u, g_sentinel_reach_dirty);
    EXPECT_EQ(1, g_pczero_latched);
}

TEST_F(DispatchTest, CleanAddressesAreRefusedUnlessTheyHoldCode) {
    // Kernel area, clean page: refused.
    std::memset(memory_get_ram_ptr() + 0x200, 0x11, 4);
    // The bytes just written form 0x11111111, whose primary opcode 4 is BEQ. The word would
    // decode, so the refusal comes from the page and not from its contents.
    EXPECT_EQ(0, dirty_ram_dispatch(&cpu, 0x80000200u, 0));
    // Clean page of the game text region: refused.
    EXPECT_EQ(0, dirty_ram_dispatch(&cpu, 0x80050000u, 0));
    // Above RAM: refused, never read.
    EXPECT_EQ(0, dirty_ram_dispatch(&cpu, 0x80600000u, 0));
    // The overlay region always counts as dirty.
    uint32_t w = addiu(T0, 0, 7);
    // Copied directly instead of through put_words, which would mark the range executable and hide
    // what is being tested.
    std::memcpy(memory_get_ram_ptr() + 0xA0000, &w, 4);
    uint32_t j = jr(RA), n = nop();
    std::memcpy(memory_get_ram_ptr() + 0xA0004, &j, 4);
    std::memcpy(memory_get_ram_ptr() + 0xA0008, &n, 4);
    cpu.gpr[RA] = k_stop;
    EXPECT_EQ(1, dirty_ram_dispatch(&cpu, 0x800A0000u, 0));
    EXPECT_EQ(7u, cpu.gpr[T0]);
    EXPECT_EQ(k_stop, cpu.pc);
}

// Runs one program at two addresses. In the kernel area the instruction right after the LW still
// reads 7 and the one after that reads 0x55; in game RAM the first reader already gets 0x55.
TEST_F(DispatchTest, LoadDelayOnlyInKernelCode) {
    const uint32_t data = 0x80110000;
    std::vector<uint32_t> prog = {lw(T0, A0, 0), addu(T1, T0, 0), addu(T2, T0, 0), jr(RA), nop()};
    uint32_t v = 0x55;
    std::memcpy(memory_get_ram_ptr() + (data & 0x1FFFFFFF), &v, 4);
    for (uint32_t base : {k_kernel, k_code}) {
        put_words(base, prog);
        cpu.gpr[A0] = data;
        // Set again on each pass, since the first pass leaves 0x55 in T0 and the old and new
        // values could then not be told apart.
        cpu.gpr[T0] = 7;
        ASSERT_TRUE(run(base));
        if (base == k_kernel) {
            EXPECT_EQ(7u, cpu.gpr[T1]) << "the delay slot sees the old value";
            EXPECT_EQ(0x55u, cpu.gpr[T2]);
        } else {
            EXPECT_EQ(0x55u, cpu.gpr[T1]) << "game RAM: no delay";
        }
    }
}

// LWR at data + 5 takes the upper three bytes of 0x44332211, giving 0x443322, and keeps the top
// byte of its target. That byte must be 0xAA from the LW still in flight, not 0x12 from the
// register, hence 0xAA443322. The ADDU after it sees the LW value because the merged word lands
// one instruction later.
TEST_F(DispatchTest, LwrInTheDelaySlotMergesWithTheLoadedValue) {
    const uint32_t data = 0x80110000;
    uint32_t words[2] = {0xAABBCCDDu, 0x44332211u};
    std::memcpy(memory_get_ram_ptr() + (data & 0x1FFFFFFF), words, 8);
    put_words(k_kernel, {lw(T0, A0, 0), lwr(T0, A1, 1), addu(T1, T0, 0), nop(), addu(T2, T0, 0), jr(RA), nop()});
    cpu.gpr[A0] = data;
    cpu.gpr[A1] = data + 4;
    cpu.gpr[T0] = 0x12345678;
    ASSERT_TRUE(run(k_kernel));
    EXPECT_EQ(0xAA443322u, cpu.gpr[T2]);
    EXPECT_EQ(0xAABBCCDDu, cpu.gpr[T1]) << "the LWR result is itself delayed";
}

// Stands in for a native function that returns with the stack pointer four bytes too high. It
// reports the call as handled, so only the stack check can notice.
int pop_one_word_too_many(CPUState* c, uint32_t) {
    c->gpr[SP] += 4;
    return 1;
}
int well_behaved(CPUState* c, uint32_t) {
    c->gpr[2] = 0x77;
    return 1;
}

// The call returns to k_code + 8 with the wrong stack pointer, so the instruction there must not
// run and T0 stays 0. The bail flag tells outer call levels to keep unwinding until one of them
// matches.
TEST_F(DispatchTest, NativeCalleeBreakingTheStackRaisesABail) {
    g_psx_func_override_hook = pop_one_word_too_many;
    put_words(k_code, {jal(0x80030000), nop(), addiu(T0, 0, 1)});
    // Taken before the run, because the callee changes the register and the contract checks below
    // need the original value.
    const uint32_t sp = cpu.gpr[SP];
    EXPECT_EQ(1, dirty_ram_dispatch(&cpu, k_code, 0));
    EXPECT_EQ(1, g_psx_call_bail);
    EXPECT_EQ(1u, g_psx_bail_first);
    EXPECT_EQ(k_code + 8, cpu.pc) << "unwinds to r31";
    EXPECT_EQ(0u, cpu.gpr[T0]);
    // The level whose call matches clears it; a non-matching one keeps it.
    EXPECT_EQ(1, psx_call_contract(&cpu, k_code + 8, sp));
    // The CPU now holds sp + 4, so a level that expected exactly that value and this return
    // address is the one to resume. The check above, with the original sp, returned 1 and left the
    // bail raised.
    EXPECT_EQ(0, psx_call_contract(&cpu, k_code + 8, sp + 4));
    EXPECT_EQ(0, g_psx_call_bail);
    EXPECT_EQ(1u, g_psx_bail_resolved);
    g_psx_func_override_hook = nullptr;
}

TEST_F(DispatchTest, NativeCalleeKeepingTheContractContinuesInPlace) {
    g_psx_func_override_hook = well_behaved;
    // JAL overwrites r31, so the return address is kept in r16 and the program leaves through that
    // register.
    put_words(k_code, {addu(16, RA, 0), jal(0x80030000), nop(), addiu(T0, 0, 1), jr(16), nop()});
    ASSERT_TRUE(run(k_code));
    EXPECT_EQ(0x77u, cpu.gpr[2]);
    EXPECT_EQ(1u, cpu.gpr[T0]);
    EXPECT_EQ(0, g_psx_call_bail);
    g_psx_func_override_hook = nullptr;
}

// Both ends lie close together once masked, at 0x20000 and 0x20010, but they belong to different
// segments, so the pair is not a valid range.
TEST_F(DispatchTest, SpanAcrossSegmentsIsRefused) {
    EXPECT_EQ(0, dirty_ram_run_span(&cpu, 0x80020000u, 0xA0020010u, 100));
    SpanRunFailure f;
    dirty_ram_span_last_failure(&f);
    EXPECT_EQ(uint32_t(SPAN_FAIL_BAD_ARGS), f.reason);
    // Starting from 1 shows that the getter really wrote zeros, meaning that no span stays active
    // after the refusal.
    uint32_t lo = 1, hi = 1;
    dirty_ram_span_get(&lo, &hi);
    EXPECT_EQ(0u, lo);
    EXPECT_EQ(0u, hi);
}

TEST_F(DispatchTest, SpanRunsCleanCodeToItsEnd) {
    // Not marked as loaded code: a span interprets it anyway.
    uint32_t words[3] = {addiu(T0, 0, 3), addiu(T1, T0, 4), nop()};
    std::memcpy(memory_get_ram_ptr() + 0x50000, words, sizeof words);
    // The end address is exclusive: three words from 0x80050000 end at 0x8005000C, where pc stops.
    // A plain dispatch of this unmarked page is refused, as
    // CleanAddressesAreRefusedUnlessTheyHoldCode shows.
    EXPECT_EQ(1, dirty_ram_run_span(&cpu, 0x80050000u, 0x8005000Cu, 100));
    EXPECT_EQ(7u, cpu.gpr[T1]);
    EXPECT_EQ(0x8005000Cu, cpu.pc);
    uint32_t lo = 1, hi = 1;
    dirty_ram_span_get(&lo, &hi);
    EXPECT_EQ(0u, lo | hi);
}

TEST_F(DispatchTest, SpanBudgetAndLeavingTheSpanFail) {
    // Offset -1 makes the branch jump to itself, so the span end is out of reach and the budget of
    // 50 has to stop the run.
    uint32_t loop[2] = {beq(0, 0, -1), nop()};
    std::memcpy(memory_get_ram_ptr() + 0x50000, loop, sizeof loop);
    EXPECT_EQ(0, dirty_ram_run_span(&cpu, 0x80050000u, 0x80050010u, 50));
    SpanRunFailure f;
    dirty_ram_span_last_failure(&f);
    EXPECT_EQ(uint32_t(SPAN_FAIL_BUDGET), f.reason);
    uint32_t out[2] = {jr(RA), nop()};
    std::memcpy(memory_get_ram_ptr() + 0x50000, out, sizeof out);
    // Lies beyond the span end 0x80050010, so the return jump leaves the range before its end was
    // reached.
    cpu.gpr[RA] = 0x80060000u;
    EXPECT_EQ(0, dirty_ram_run_span(&cpu, 0x80050000u, 0x80050010u, 50));
    dirty_ram_span_last_failure(&f);
    EXPECT_EQ(uint32_t(SPAN_FAIL_LEFT_SPAN), f.reason);
}

// Covers the three ways the limit is chosen: 10 is raised to 32, 300 is used as given, and an
// unset variable yields 256. Both resets follow each change so that the next query reads the
// environment afresh.
TEST(DispatchSwitches, RecursionLimitHasAFloorOf32) {
    setenv("PSX_RECURSION_LIMIT", "10", 1);
    env_reset_for_test();
    dirty_ram_latches_reset_for_test();
    EXPECT_EQ(32, dirty_ram_recursion_limit());
    setenv("PSX_RECURSION_LIMIT", "300", 1);
    env_reset_for_test();
    dirty_ram_latches_reset_for_test();
    EXPECT_EQ(300, dirty_ram_recursion_limit());
    unsetenv("PSX_RECURSION_LIMIT");
    env_reset_for_test();
    dirty_ram_latches_reset_for_test();
    EXPECT_EQ(256, dirty_ram_recursion_limit());
}

// Same pattern as the recursion limit: 10 is raised to 64 and the default without a setting is
// 700.
TEST(DispatchSwitches, MixedStackLimitHasAFloorOf64) {
    setenv("PSX_MIXED_STACK_KB", "10", 1);
    env_reset_for_test();
    dirty_ram_latches_reset_for_test();
    EXPECT_EQ(64, interp_mixed_stack_kb());
    unsetenv("PSX_MIXED_STACK_KB");
    env_reset_for_test();
    dirty_ram_latches_reset_for_test();
    EXPECT_EQ(700, interp_mixed_stack_kb());
}

TEST_F(DispatchTest, RunawayRecursionStopsOnce) {
    env_reset_for_test();
    dirty_ram_latches_reset_for_test();
    // One above the default limit of 256, which applies because the latches were just reset with
    // the variable unset.
    g_psx_dispatch_depth = 257;
    std::string msg = kelvane_test::fatal_message_of([&] { dirty_ram_dispatch(&cpu, k_code, 0); });
    EXPECT_NE(std::string::npos, msg.find("dispatch recursion guard tripped"));
    put_words(k_code, {addiu(T0, 0, 1), jr(RA), nop()});
    cpu.gpr[RA] = k_stop;
    // The depth is still 257 here, yet the second dispatch runs the code normally.
    EXPECT_EQ(1, dirty_ram_dispatch(&cpu, k_code, 0)) << "reported once only";
    // The depth is global, so it goes back to zero before another test dispatches.
    g_psx_dispatch_depth = 0;
}

TEST_F(DispatchTest, LoadDelaySlotImageRoundTripsAndIsBounded) {
    // Out-of-range values on purpose: register 40 comes back as 8, which is 40 modulo 32, and age
    // 7 comes back as 1. Without the first bound a restored image could index past the 32
    // registers.
    LoadDelaySlotState in = {40, 0x1234, 7, 1}, out;
    dirty_ram_ld_delay_restore(&in);
    dirty_ram_ld_delay_save(&out);
    EXPECT_EQ(8u, out.reg) << "register index kept in range";
    EXPECT_EQ(1u, out.age);
    EXPECT_EQ(1u, out.armed);
    // Flush commits the pending value to its register, whereas discard, tried below on the same
    // image, drops it and leaves the slot unarmed.
    dirty_ram_ld_delay_flush(cpu.gpr);
    EXPECT_EQ(0x1234u, cpu.gpr[8]);
    dirty_ram_ld_delay_restore(&in);
    dirty_ram_ld_delay_discard();
    dirty_ram_ld_delay_save(&out);
    EXPECT_EQ(0u, out.armed);
}

// RAM behind the single ADDIU is zero, which decodes as NOP, yet the bus executor returns at
// k_code + 4 instead of running on as it does in ROM. An undecodable first word gives 0 with pc
// untouched.
TEST_F(DispatchTest, BusExecutorRunsOneBlockOutsideRom) {
    put_words(k_code, {addiu(T0, 0, 5)});
    EXPECT_EQ(1, interp_exec_bus(&cpu, k_code, 0));
    EXPECT_EQ(5u, cpu.gpr[T0]);
    EXPECT_EQ(k_code + 4, cpu.pc);
    put_words(k_code, {0xFC000000u});
    cpu.pc = 0x42;
    EXPECT_EQ(0, interp_exec_bus(&cpu, k_code, 0));
    EXPECT_EQ(0x42u, cpu.pc);
}

// KSEG2 and KUSEG past 512 MB alias RAM once masked; code there is a wild jump.
TEST_F(DispatchTest, SegmentsWithoutMemoryAreNeverRunAsRam) {
    put_words(k_code, {addiu(T0, 0, 5), jr(RA), nop()});
    const uint32_t phys = k_code & 0x1FFFFFFFu;
    // Masked with 0x1FFFFFFF, each of these gives 0x00020000, the physical address of the real
    // program. Only a check on the segment can tell them apart.
    const uint32_t aliases[] = {0xC0000000u | phys, 0xE0000000u | phys, 0x20000000u | phys, 0x60000000u | phys};
    for (uint32_t pc : aliases) {
        // Zeroed so that executing the aliased program would show up as 5.
        cpu.gpr[T0] = 0;
        cpu.pc = 0x42;
        EXPECT_EQ(0, dirty_ram_dispatch(&cpu, pc, 0)) << std::hex << pc;
        EXPECT_EQ(0, interp_exec_bus(&cpu, pc, 0)) << std::hex << pc;
        EXPECT_EQ(0u, cpu.gpr[T0]) << std::hex << pc;
        EXPECT_EQ(0x42u, cpu.pc);
    }
    // A jump from RAM code into such an alias leaves the run there.
    put_words(k_code + 0x100, {lui(T1, 0xC002), jr(T1), nop()});
    cpu.gpr[RA] = k_stop;
    EXPECT_EQ(1, dirty_ram_dispatch(&cpu, k_code + 0x100, 0));
    // The jump itself executed, so the dispatch returns 1, and pc keeps the full unmasked target.
    // T0 stays 0 because the program behind the alias at k_code did not run.
    EXPECT_EQ(0xC0020000u, cpu.pc);
    EXPECT_EQ(0u, cpu.gpr[T0]);
}

TEST_F(DispatchTest, ReentryCountersAndJson) {
    put_words(0x8001A954u, {jr(RA), nop()});
    cpu.gpr[RA] = k_stop;
    dirty_ram_dispatch(&cpu, 0x8001A954u, 0);
    dirty_ram_dispatch(&cpu, 0x8001A954u, 0);
    // Two dispatches of the same address give a count of two; the JSON below must report it while
    // the per-frame figures remain 0.
    EXPECT_EQ(2u, g_interp_stats.site_dispatch_reentry.cur_count);
    char buf[2048];
    int n = dirty_ram_re954_json(buf, sizeof buf);
    // The return value is the text length without the terminator.
    EXPECT_EQ(int(std::strlen(buf)), n);
    EXPECT_NE(nullptr, std::strstr(buf, "\"dispatch_8001A954\": {\"max_per_frame\":0,\"cur_frame\":0,\"cur_count\":2"));
    EXPECT_NE(nullptr, std::strstr(buf, "\"reentry_interp_8001A954\""));
}

struct DecodeCase {
    uint32_t word;
    int decodable;
};

// Words are paired to catch checks that stop at the primary opcode: function 0x2B is accepted but
// 0x2C is not, and REGIMM with rt 16 is accepted but rt 2 is not.
TEST(Decodability, TableOfWords) {
    const DecodeCase cases[] = {
        {0xFFFFFFFFu, 0}, {0xFFFFFFFDu, 0}, {0x00000000u, 1},             {0x00000001u, 0},
        {0x0000000Cu, 1}, {0x0000002Bu, 1}, {0x0000002Cu, 0},             {i(1, 0, 16, 0), 1},
        {i(1, 0, 2, 0), 0}, {0x44000000u, 0} /* COP1 */, {0x48000000u, 1} /* COP2 */, {0xC0000000u, 1} /* LWC0 */,
        {0xC4000000u, 0} /* LWC1 */, {0xE0000000u, 1} /* SWC0 */, {0xE8000000u, 1} /* SWC2 */,
        {0xEC000000u, 0} /* SWC3 */, {0xB8000000u, 1} /* SWR */, {0xB0000000u, 0} /* 0x2C */,
    };
    for (const auto& c : cases) EXPECT_EQ(c.decodable, dirty_ram_word_looks_decodable(c.word)) << std::hex << c.word;
}

TEST_F(DispatchTest, BreakStopsWithItsCode) {
    // BREAK carries its code in bits 6 to 25, so 0x12345 is shifted up by 6 and must come back
    // unshifted. The leading NOP shows that the message names the BREAK, not the entry.
    put_words(k_code, {nop(), (0x12345u << 6) | 0x0D});
    std::string msg = kelvane_test::fatal_message_of([&] { dirty_ram_dispatch(&cpu, k_code, 0); });
    EXPECT_EQ("BREAK @ PC=0x80020004, code=0x12345", msg);
}

// All ones are written to Cause, and only bits 8 and 9 stick, giving 0x300. SR 0x101 enables bit
// 8, but this test does not register the SR and Cause pointers as
// SoftwareInterruptIsTakenBeforeTheNextInstruction does, and the program carries on to its end.
TEST_F(DispatchTest, MtcToCauseKeepsOnlySoftwareBitsAndRunsOn) {
    put_words(k_code, {lui(T0, 0xFFFF), ori(T0, T0, 0xFFFF), mtc0(T0, 13), addiu(T1, 0, 1), jr(RA), nop()});
    cpu.cop0[PSX_COP0_SR] = 0x101;
    ASSERT_TRUE(run(k_code));
    EXPECT_EQ(0x300u, cpu.cop0[PSX_COP0_CAUSE]);
    EXPECT_EQ(1u, cpu.gpr[T1]);
}

}  // namespace
}  // namespace interp_test

namespace interp_test {
namespace {
using namespace mips;

TEST_F(InterpTest, BusExecutorRunsRomCodeWithLoadDelay) {
    const uint32_t T0 = 8, T1 = 9, T2 = 10, T3 = 11, A0 = 4, RA = 31;
    const uint32_t rom[] = {
        addiu(T0, 0, 5),                        // 0xBFC00000
        2u << 26 | ((0xBFC00010u >> 2) & 0x3FFFFFF),  // j 0xBFC00010
        nop(),
        0xFFFFFFFFu,                            // skipped
        addiu(T1, T0, 1),                       // 0xBFC00010
        lw(T2, A0, 0),
        addu(T3, T2, 0),                        // load delay: old T2
        jr(RA),
        nop(),
    };
    // The ROM buffer starts at guest address 0xBFC00000, so the J at offset 4 lands on offset 0x10
    // and skips the undecodable word.
    std::memcpy(memory_get_bios_ptr(), rom, sizeof rom);
    uint32_t v = 0x99;
    std::memcpy(memory_get_ram_ptr() + 0x110000, &v, 4);
    cpu.gpr[A0] = 0x80110000u;
    cpu.gpr[T2] = 1;
    cpu.gpr[RA] = 0x80020000u;
    EXPECT_EQ(1, interp_exec_bus(&cpu, 0xBFC00000u, 0));
    EXPECT_EQ(0x80020000u, cpu.pc) << "returns once the next address leaves the ROM";
    EXPECT_EQ(5u, cpu.gpr[T0]);
    EXPECT_EQ(6u, cpu.gpr[T1]);
    EXPECT_EQ(1u, cpu.gpr[T3]) << "ROM loads are delayed";
    EXPECT_EQ(0x99u, cpu.gpr[T2]) << "flushed when the run ends";
    // The six steps are ADDIU, J with its slot, ADDIU, LW, ADDU, and JR with its slot: eight words
    // executed, two of them not counted separately.
    EXPECT_EQ(6u, g_interp_stats.bus_insns_run) << "delay slots are counted with the branch";
}

// The stop address is checked before the instruction there runs, so the third ADDIU is left out
// and register 8 ends at 2.
TEST_F(InterpTest, BusExecutorStopsAtTheStopAddress) {
    const uint32_t rom[] = {addiu(8, 8, 1), addiu(8, 8, 1), addiu(8, 8, 1)};
    std::memcpy(memory_get_bios_ptr() + 0x100, rom, sizeof rom);
    EXPECT_EQ(1, interp_exec_bus(&cpu, 0xBFC00100u, 0xBFC00108u));
    EXPECT_EQ(0xBFC00108u, cpu.pc);
    EXPECT_EQ(2u, cpu.gpr[8]);
}

// A bus run that never leaves ROM ends at unsupported code after its first
// step (recorded, the run goes on nowhere) or at the guard (the caller goes
// on where it stopped).
TEST_F(InterpTest, BusExecutorEndsAtUnsupportedCodeAndAtTheGuard) {
    struct Case {
        const char* name;
        uint32_t pc;
        std::vector<uint32_t> rom;
        uint32_t pc_after;
        uint64_t steps;
        uint32_t recorded_entry;  // the unsupported run's entry; 0 when none is recorded
    };
    const Case cases[] = {
        {"unsupported after a step", 0xBFC00200u, {addiu(8, 8, 1), 0xFC000000u}, 0, 1, 0xBFC00200u},
        {"a loop in ROM up to the guard", 0xBFC00300u, {beq(0, 0, -1), nop()}, 0xBFC00300u, 1000000, 0},
    };
    for (const Case& c : cases) {
        // SetUp covers only the first case. Without this reset the step count would carry over,
        // and the second case would find the entry recorded by the first where it expects 0.
        interp_power_on_reset();
        // The mask turns the guest address into an offset in the 512 KB ROM image, for example
        // 0xBFC00200 into 0x200.
        std::memcpy(memory_get_bios_ptr() + (c.pc & 0x7FFFF), c.rom.data(), 4 * c.rom.size());
        cpu.pc = 0x42;
        EXPECT_EQ(1, interp_exec_bus(&cpu, c.pc, 0)) << c.name;
        EXPECT_EQ(c.pc_after, cpu.pc) << c.name;
        EXPECT_EQ(c.steps, g_interp_stats.bus_insns_run) << c.name;
        EXPECT_EQ(c.recorded_entry, g_dirty_ram_last_unsupported_entry) << c.name;
    }
}

TEST_F(InterpTest, SoftwareInterruptIsTakenBeforeTheNextInstruction) {
    interrupts_init();
    // Gives the interrupt code access to this CPU's SR and Cause, so that a bit set by the guest's
    // MTC0 can be seen as pending.
    memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
    psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
    const uint32_t k_code = 0x80020000u;
    // The MTC0 at k_code + 4 raises Cause bit 8, which SR 0x101 enables together with the global
    // interrupt bit. The exception must therefore come before the ADDIU at k_code + 8, which still
    // runs after the return.
    put_words(k_code, {ori(8, 0, 0x100), mtc0(8, 13), addiu(9, 0, 1), jr(31), nop()});
    cpu.cop0[PSX_COP0_SR] = 0x101;
    cpu.cop0[PSX_COP0_EPC] = 0;
    // Any handler address: what matters is where the exception says to resume.
    const uint32_t handler[2] = {lui(26, 0x8000), addiu(26, 26, 0x1000)};
    std::memcpy(memory_get_ram_ptr() + 0x80, handler, sizeof handler);
    ASSERT_TRUE(run(k_code));
    EXPECT_EQ(k_code + 8, cpu.cop0[PSX_COP0_EPC]) << "EPC names the instruction after the MTC0";
    EXPECT_EQ(1u, cpu.gpr[9]);
    // The record dies with the fixture: later tests in this process must not see it.
    psx_irq_set_cause_ptr(nullptr);
    memory_set_sr_ptr(nullptr);
}

}  // namespace
}  // namespace interp_test

namespace interp_test {
namespace {
using namespace mips;

TEST_F(InterpTest, SyscallCriticalSectionsContinueAfterTheInstruction) {
    const uint32_t k_code = 0x80020000u, A0 = 4, V0 = 2, T0 = 8, RA = 31;
    const uint32_t syscall = 0x0000000Cu;
    // The first result is copied to T0 before the second SYSCALL can replace V0. Reaching the
    // final JR also proves that each call resumes at the next word, since resuming at the SYSCALL
    // itself would repeat it.
    put_words(k_code, {ori(A0, 0, 1), syscall, addu(T0, V0, 0), ori(A0, 0, 2), syscall, jr(RA), nop()});
    cpu.cop0[PSX_COP0_SR] = 0x401;
    ASSERT_TRUE(run(k_code));
    EXPECT_EQ(1u, cpu.gpr[T0]) << "EnterCriticalSection returns the old interrupt enable";
    EXPECT_EQ(0x401u, cpu.cop0[PSX_COP0_SR]) << "ExitCriticalSection sets bits 0 and 10";
}

}  // namespace
}  // namespace interp_test
