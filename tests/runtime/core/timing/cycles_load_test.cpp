/*
 * Pins down what the cycle core charges for loads, multiplies and GTE commands, and how much of
 * that time later instructions can hide. A load leaves its register and credit in delay_reg and
 * delay_credit; the next instruction commits them to load_credit and credit_slot, and later steps
 * spend that credit instead of charging cycles. Multiplies and GTE commands record a ready cycle
 * instead, and a stall charges what is left of it. Every fixture test starts from the CycleCore
 * reset, so expected counts begin at cycle zero with a fresh CPU. The last tests save and reload
 * this state as a 48-byte section.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/dispatch/data_shards.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/memory/memory.h"
#include "runtime/host/env.h"
#include "runtime/state/savestate.h"
#include "tests/runtime/core/timing/cycles_fakes.h"

using namespace cyc_test;

namespace {

class LoadTiming : public CycleCore {
protected:
    // Runs fn and returns how far the cycle count moved, so an expectation states a cost and does
    // not depend on what ran earlier in the test.
    template <class Fn>
    uint64_t charged(Fn&& fn) {
        uint64_t before = psx_get_cycle_count();
        fn();
        return psx_get_cycle_count() - before;
    }
    // Copies straight into the RAM array at a physical offset, bypassing the timed load and store
    // routines, so planting a value costs no cycles. The word is stored in host byte order.
    void put_ram_word(uint32_t off, uint32_t v) { std::memcpy(memory_get_ram_ptr() + off, &v, 4); }
};

// Sets an environment variable for one scope. The settings are reset after both the set and the
// unset, so that a value read earlier in the process does not hide the change or outlast the test.
// Only the name pointer is kept, so the string must outlive the object; the tests pass literals.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        setenv(name, value, 1);
        env_reset_for_test();
    }
    ~ScopedEnv() {
        unsetenv(name_);
        env_reset_for_test();
    }

private:
    const char* name_;
};

TEST_F(LoadTiming, FreshCpuChargesTheFirstInstruction) {
    EXPECT_EQ(1u, charged([&] { psx_cyc_step(&cpu, 0); }));
    // Slot 32 means "no register": load_credit has 33 entries, 0 to 31 for the CPU registers and
    // 32 for none.
    EXPECT_EQ(32, cpu.retired_slot);
    EXPECT_EQ(32, cpu.delay_reg);
}

// The shared signature lets one test body drive all five routes: CPU, address, destination
// register, then a bit mask of the registers the instruction touches.
typedef uint32_t (*LoadFn)(CPUState*, uint32_t, uint32_t, uint32_t);
struct RamLoadCase {
    const char* name;
    LoadFn fn;
};

class RamLoads : public LoadTiming, public ::testing::WithParamInterface<RamLoadCase> {};

TEST_P(RamLoads, AloneCostsSevenInTheDelaySlotFiveAndLeavesCreditFive) {
    LoadFn fn = GetParam().fn;
    // One issue cycle plus 7 for the access: base 2, RAM wait 3, and 2 more because no load came
    // just before it.
    EXPECT_EQ(1u + 7, charged([&] { fn(&cpu, 0x80001000, 8, 1u << 4); }));
    // The credit is 5, not 7: the 2 extra cycles of a lone load are charged but never handed on
    // for later instructions to hide in.
    EXPECT_EQ(5u, cpu.delay_credit);
    EXPECT_EQ(8, cpu.delay_reg);
    // This load sits in the delay slot of the first, so the 2 extra cycles drop out and the access
    // costs 5.
    EXPECT_EQ(1u + 5, charged([&] { fn(&cpu, 0x80001004, 9, 1u << 4); }));
    EXPECT_EQ(8, cpu.retired_slot);
    EXPECT_EQ(0, cpu.load_credit[8]);  // cleared by the load that followed
}

INSTANTIATE_TEST_SUITE_P(EachRoute, RamLoads,
                         ::testing::Values(RamLoadCase{"FastWord", psx_cyc_load_word},
                                           RamLoadCase{"FastHalf", psx_cyc_load_half},
                                           RamLoadCase{"SlowWord", psx_cyc_load_word_slow},
                                           RamLoadCase{"SlowHalf", psx_cyc_load_half_slow},
                                           RamLoadCase{"Byte", psx_cyc_load_byte}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadTiming, CreditHidesTheFollowingIndependentInstructions) {
    psx_cyc_load_word(&cpu, 0x80001000, 8, 0);
    EXPECT_EQ(1u, charged([&] { psx_cyc_step(&cpu, 0); }));  // commits credit 5 to r8
    EXPECT_EQ(8, cpu.credit_slot);
    // Each step takes one from load_credit[8] in place of charging a cycle, so 5 credits cover
    // exactly five steps and the sixth, below, costs 1 again.
    EXPECT_EQ(0u, charged([&] {
        for (int i = 0; i < 5; ++i) psx_cyc_step(&cpu, 0);
    }));
    EXPECT_EQ(1u, charged([&] { psx_cyc_step(&cpu, 0); }));
}

TEST_F(LoadTiming, UsingTheLoadedRegisterEndsTheOverlap) {
    psx_cyc_load_word(&cpu, 0x80001000, 8, 0);
    psx_cyc_step(&cpu, 0);
    // Order matters within the step: it first spends one credit, so it is free, and only then
    // clears what is left for r8 because its mask names that register. Four unused credits are
    // lost, and the next step pays in full.
    EXPECT_EQ(0u, charged([&] { psx_cyc_step(&cpu, 1u << 8); }));  // consumes, then touches r8
    EXPECT_EQ(0, cpu.load_credit[8]);
    EXPECT_EQ(1u, charged([&] { psx_cyc_step(&cpu, 0); }));
}

TEST_F(LoadTiming, LoadIntoTheRegisterOfTheLoadInItsDelaySlotLosesTheOlderCredit) {
    psx_cyc_load_word(&cpu, 0x80001000, 8, 0);
    // The second load overwrites r8 before the first result is ever used, so the first credit is
    // dropped and slot 0 is recorded as retired. Since 0 is not 32, the access still counts as
    // following a load and costs 5, not 7.
    EXPECT_EQ(1u + 5, charged([&] { psx_cyc_load_word(&cpu, 0x80001004, 8, 0); }));
    EXPECT_EQ(0, cpu.retired_slot);
    EXPECT_EQ(0, cpu.load_credit[0]);
    EXPECT_EQ(0, cpu.load_credit[8]);
    EXPECT_EQ(8, cpu.delay_reg);
}

TEST_F(LoadTiming, ScratchpadLoadCostsOnlyItsIssueCycleAndHandsNoCredit) {
    EXPECT_EQ(1u, charged([&] { psx_cyc_load_word(&cpu, 0x1F800010, 8, 0); }));
    EXPECT_EQ(0u, cpu.delay_credit);
    EXPECT_EQ(8, cpu.delay_reg);
    // This step commits a credit of zero, so the one after it has nothing to spend and also pays
    // its full cycle.
    EXPECT_EQ(1u, charged([&] { psx_cyc_step(&cpu, 0); }));
    EXPECT_EQ(1u, charged([&] { psx_cyc_step(&cpu, 0); }));
}

struct RegionCase {
    const char* name;
    uint32_t address;
    uint32_t size;
    uint32_t in_delay_slot;  // access cost when another load precedes
    uint32_t alone;
};

class Regions : public LoadTiming, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(Regions, AccessCostIsBaseTwoPlusTheRegionWait) {
    const RegionCase c = GetParam();
    EXPECT_EQ(1u + c.alone, charged([&] { psx_cyc_load_timing(&cpu, c.address, c.size, 8, 0); }));
    // A scratchpad load costs just its issue cycle and leaves zero credit. It therefore puts the
    // next access in a delay slot without hiding part of its cost, and it also clears the credit
    // left by the first access.
    psx_cyc_load_timing(&cpu, 0x1F800000, 4, 9, 0);  // a load before it
    EXPECT_EQ(1u + c.in_delay_slot, charged([&] { psx_cyc_load_timing(&cpu, c.address, c.size, 10, 0); }));
    // What is handed on equals the delay-slot cost of the access, without the issue cycle.
    EXPECT_EQ(c.in_delay_slot, cpu.delay_credit);
}

// The delay-slot column is 2 plus the wait, and the last column adds 2 more. CdromByte, CdromHalf
// and CdromWord wait 6, 12 and 24, giving 8, 14 and 26: the wait grows with the access size.
// MemCtrl and MemCtrlEnd straddle a range boundary, with a wait of 1 at 0x1F801020 and none at
// 0x1F801024.
INSTANTIATE_TEST_SUITE_P(
    Table, Regions,
    ::testing::Values(RegionCase{"RamWord", 0x00001000, 4, 5, 7}, RegionCase{"RamMirror", 0xA0600000, 1, 5, 7},
                      RegionCase{"SpuWord", 0x1F801C00, 4, 38, 40}, RegionCase{"SpuHalf", 0x1F801DAA, 2, 18, 20},
                      RegionCase{"CdromByte", 0x1F801800, 1, 8, 10}, RegionCase{"CdromHalf", 0x1F801802, 2, 14, 16},
                      RegionCase{"CdromWord", 0x1F801800, 4, 26, 28}, RegionCase{"MemCtrl", 0x1F801020, 4, 3, 5},
                      RegionCase{"MemCtrlEnd", 0x1F801024, 4, 2, 4}, RegionCase{"Sio", 0x1F801044, 2, 3, 5},
                      RegionCase{"IStat", 0x1F801070, 4, 3, 5}, RegionCase{"Dma", 0x1F8010F4, 4, 3, 5},
                      RegionCase{"Timers", 0x1F801120, 4, 3, 5}, RegionCase{"Gpu", 0x1F801814, 4, 3, 5},
                      RegionCase{"Mdec", 0x1F801824, 4, 3, 5}, RegionCase{"OtherIo", 0x1F801200, 4, 2, 4},
                      RegionCase{"Bios", 0xBFC00000, 4, 2, 4}, RegionCase{"Expansion", 0x1F000000, 1, 2, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadTiming, MmioWaitSwitchOffDropsDeviceWaitStates) {
    ScopedEnv env("PSX_MMIO_WAIT", "0");
    // With the switch on this SPU word costs 40 when alone; without its wait of 36 only the base 2
    // and the lone-load 2 remain.
    EXPECT_EQ(1u + 4, charged([&] { psx_cyc_load_timing(&cpu, 0x1F801C00, 4, 8, 0); }));
    psx_cyc_load_timing(&cpu, 0x1F800000, 4, 9, 0);
    EXPECT_EQ(1u + 2, charged([&] { psx_cyc_load_timing(&cpu, 0x1F801C00, 4, 10, 0); }));
    EXPECT_EQ(1u + 5, charged([&] { psx_cyc_load_timing(&cpu, 0x00000100, 4, 11, 0); }));  // RAM keeps its wait
}

TEST_F(LoadTiming, PollProofAddsToRamLoadsTimedByTheRuntimeOnly) {
    ScopedEnv env("PSX_POLL_PROOF", "10");
    // The priming load runs outside the measured call, so its own cycle is not counted, and its
    // zero credit leaves the issue cycle of fn visible.
    auto after_load = [&](auto&& fn) {
        psx_cyc_load_timing(&cpu, 0x1F800000, 4, 9, 0);  // so every access below is in a delay slot
        return charged(fn);
    };
    EXPECT_EQ(1u + 5 + 10, after_load([&] { psx_cyc_load_byte(&cpu, 0x80001000, 8, 0); }));
    EXPECT_EQ(1u + 5 + 10, after_load([&] { psx_cyc_load_word_slow(&cpu, 0x80001000, 8, 0); }));
    EXPECT_EQ(1u + 5 + 10, after_load([&] { psx_cyc_load_half_slow(&cpu, 0x80001000, 8, 0); }));
    EXPECT_EQ(1u + 5, after_load([&] { psx_cyc_load_word(&cpu, 0x80001000, 8, 0); }));  // inline fast path
    // Neither the scratchpad nor a device register gets the extra 10, even on the slow route: the
    // setting applies to RAM addresses alone.
    EXPECT_EQ(1u, after_load([&] { psx_cyc_load_word_slow(&cpu, 0x1F800004, 8, 0); }));
    EXPECT_EQ(1u + 3, after_load([&] { psx_cyc_load_word_slow(&cpu, 0x1F801070, 8, 0); }));
    g_ls_mode = 1;  // fast path refused: the runtime times it
    EXPECT_EQ(1u + 5 + 10, after_load([&] { psx_cyc_load_word(&cpu, 0x80001000, 8, 0); }));
    g_ls_mode = 0;
    // Recording also refuses the inline path, so the extra 10 appears again. The fixture's reset
    // code assigns g_ls_mode but not this flag, so the test clears it by hand.
    g_ds_recording = 1;
    EXPECT_EQ(1u + 5 + 10, after_load([&] { psx_cyc_load_half(&cpu, 0x80001000, 8, 0); }));
    g_ds_recording = 0;
    // LWC2: base 1 + wait 3, plus 2 when alone; no issue cycle of its own
    cpu = fresh_cpu();
    cpu.retired_slot = 32;  // not in the delay slot of a load
    EXPECT_EQ(4u + 2 + 10, charged([&] { psx_cyc_lwc2_read(&cpu, 0x80001000); }));
}

TEST_F(LoadTiming, PollProofUsesTheFastLimitWhenSet) {
    ScopedEnv env("PSX_POLL_PROOF", "10");
    // A service point this far away keeps device servicing out of the measured charge.
    psx_next_service_cycle = 1ull << 40;
    g_psx_cycle_fast_limit = 1000;
    cpu.retired_slot = 32;
    // Compares psx_cycle_count itself, not psx_get_cycle_count, so the 7 for a lone RAM read and
    // the extra 10 must both have reached the counter.
    uint64_t before = psx_cycle_count;
    psx_cyc_readmem(&cpu, 0x100, 4, 2, 8);
    EXPECT_EQ(before + 7 + 10, psx_cycle_count);
    g_psx_cycle_fast_limit = 0;
}

TEST_F(LoadTiming, LoadDelaySwitchOffChargesNothingAndTouchesNoCredit) {
    ScopedEnv env("PSX_LOAD_DELAY", "0");
    EXPECT_EQ(0, psx_load_delay_enabled());
    // A credit is planted in r5 and every load below names r5 in its mask. With the model on,
    // these loads would spend or clear it; with it off, it must survive untouched.
    cpu.load_credit[5] = 3;
    cpu.credit_slot = 5;
    put_ram_word(0x1000, 0xCAFEF00D);
    EXPECT_EQ(0u, charged([&] {
        EXPECT_EQ(0xCAFEF00Du, psx_cyc_load_word(&cpu, 0x80001000, 8, 1u << 5));
        EXPECT_EQ(0xF00Du, psx_cyc_load_half(&cpu, 0x80001000, 8, 1u << 5));
        EXPECT_EQ(0x0Du, psx_cyc_load_byte(&cpu, 0x80001000, 8, 1u << 5));
        psx_cyc_load_word_slow(&cpu, 0x1F801C00, 8, 1u << 5);
        EXPECT_EQ(0xCAFEF00Du, psx_cyc_lwc2_read(&cpu, 0x80001000));
    }));
    EXPECT_EQ(3, cpu.load_credit[5]);
    EXPECT_EQ(5, cpu.credit_slot);
    EXPECT_EQ(32, cpu.delay_reg);
}

// Only a leading zero digit turns the model off, so an arbitrary word such as "yes" leaves it on.
TEST_F(LoadTiming, LoadDelayIsOnUnlessTheValueStartsWithZero) {
    ScopedEnv env("PSX_LOAD_DELAY", "yes");
    EXPECT_EQ(1, psx_load_delay_enabled());
}

TEST_F(LoadTiming, AtScaleTwoTheAccessChargeAlternatesThreeAndFour) {
    // 32768 is one half in 16-bit fixed point. Seven cycles scale to 3.5: the first access charges
    // 3 and carries the half, the second charges 3.5 + 0.5 = 4, and the pattern repeats. Calling
    // psx_cyc_readmem directly adds no issue cycle and leaves retired_slot at 32, so every access
    // stays a lone one.
    g_psx_gcs_recip_q16 = 32768;
    psx_next_service_cycle = 1ull << 40;
    cpu.retired_slot = 32;  // alone: 7 cycles
    for (int i = 0; i < 4; ++i) {
        uint64_t got = charged([&] { psx_cyc_readmem(&cpu, 0x1000, 4, 2, 8); });
        EXPECT_EQ(i % 2 ? 4u : 3u, got) << i;
    }
}

TEST_F(LoadTiming, LoadRoutinesReadTheValues) {
    put_ram_word(0x2000, 0x89ABCDEF);
    EXPECT_EQ(0x89ABCDEFu, psx_cyc_load_word(&cpu, 0x80002000, 8, 0));
    // Bytes lie in memory as EF CD AB 89, so the halfword at offset 2 is 0x89AB and the byte there
    // is 0xAB.
    EXPECT_EQ(0x89ABu, psx_cyc_load_half(&cpu, 0x80002002, 8, 0));
    EXPECT_EQ(0xABu, psx_cyc_load_byte(&cpu, 0xA0002002, 8, 0));
    EXPECT_EQ(0x89ABCDEFu, psx_cyc_load_word_slow(&cpu, 0x00002000, 8, 0));
    EXPECT_EQ(0xCDEFu, psx_cyc_load_half_slow(&cpu, 0x00002000, 8, 0));
    EXPECT_EQ(0x89ABCDEFu, psx_cyc_lwc2_read(&cpu, 0x80002000));
    EXPECT_EQ(0x89ABCDEFu, psx_cyc_load_word(&cpu, 0x80202000, 8, 0));  // 2 MB mirror
}

TEST_F(LoadTiming, OddAddressesAtTheTopOfRamStayInsideRam) {
    // The mask is widened to 8 MB so the test can reach the last word, and restored at the end
    // because it is a global. The EXPECT checks do not leave the function on failure, so the
    // restore still runs. The word below the last holds a different value, which exposes a read
    // aligned too far down.
    uint32_t saved = g_psx_ram_mask;
    g_psx_ram_mask = 0x7FFFFF;
    put_ram_word(0x7FFFF8, 0x55667788);
    put_ram_word(0x7FFFFC, 0x11223344);
    uint32_t v = 0;
    // The word and halfword fast paths align down: the last word and its upper half.
    // A fresh CPU has no credit to consume (1) and nothing retired before the load (7).
    EXPECT_EQ(8u, charged([&] { v = psx_cyc_load_word(&cpu, 0x807FFFFF, 8, 0); }));
    EXPECT_EQ(0x11223344u, v);
    // Again no credit to consume (1); the first load has retired (5).
    EXPECT_EQ(6u, charged([&] { v = psx_cyc_load_half(&cpu, 0x807FFFFF, 8, 0); }));
    EXPECT_EQ(0x1122u, v);
    // The word would end past RAM, so the bus reads it aligned down; the coprocessor
    // load charges only the read: its base (1) and the RAM wait (3).
    EXPECT_EQ(4u, charged([&] { v = psx_cyc_lwc2_read(&cpu, 0x807FFFFE); }));
    EXPECT_EQ(0x11223344u, v);
    g_psx_ram_mask = saved;
}

struct MergeCase {
    uint32_t offset;
    uint32_t lwl, lwr, swl, swr;
};

class UnalignedMerge : public LoadTiming, public ::testing::WithParamInterface<MergeCase> {};

// The load helpers return the merged word and leave gpr[8] alone, which is why psx_lwr can be
// checked against the same register value right after psx_lwl.
TEST_P(UnalignedMerge, LittleEndianRules) {
    const MergeCase c = GetParam();
    const uint32_t mem = 0x44332211, reg = 0xAABBCCDD;
    put_ram_word(0x1000, mem);
    cpu.gpr[8] = reg;
    EXPECT_EQ(c.lwl, psx_lwl(&cpu, 0x80001000 + c.offset, 8, 0));
    EXPECT_EQ(c.lwr, psx_lwr(&cpu, 0x80001000 + c.offset, 8, 0));
    psx_swl(&cpu, 0x80001000 + c.offset, reg);
    EXPECT_EQ(c.swl, psx_read_word(0x80001000));
    // The store before this changed the word, so it is put back; otherwise psx_swr would merge
    // into the result of psx_swl.
    put_ram_word(0x1000, mem);
    psx_swr(&cpu, 0x80001000 + c.offset, reg);
    EXPECT_EQ(c.swr, psx_read_word(0x80001000));
}

// At offset 1, LWL moves the low two memory bytes to the top and keeps the register's low half:
// 0x2211CCDD. LWR shifts memory down one byte under the register's top byte: 0xAA443322. SWL
// writes the register's upper half into the low half of the word, and SWR writes its low three
// bytes above the lowest memory byte.
INSTANTIATE_TEST_SUITE_P(Offsets, UnalignedMerge,
                         ::testing::Values(MergeCase{0, 0x11BBCCDD, 0x44332211, 0x443322AA, 0xAABBCCDD},
                                           MergeCase{1, 0x2211CCDD, 0xAA443322, 0x4433AABB, 0xBBCCDD11},
                                           MergeCase{2, 0x332211DD, 0xAABB4433, 0x44AABBCC, 0xCCDD2211},
                                           MergeCase{3, 0x44332211, 0xAABBCC44, 0xAABBCCDD, 0xDD332211}),
                         [](const auto& info) { return "Offset" + std::to_string(info.param.offset); });

// ---- latencies -------------------------------------------------------------------

struct MultCase {
    uint32_t operand;
    uint32_t unsigned_latency;
    uint32_t signed_latency;
};

class MultLatency : public ::testing::TestWithParam<MultCase> {};

TEST_P(MultLatency, ByLeadingZerosOfTheOperand) {
    const MultCase c = GetParam();
    EXPECT_EQ(c.unsigned_latency, psx_mult_latency_u(c.operand));
    EXPECT_EQ(c.signed_latency, psx_mult_latency_s(c.operand));
}

// Unsigned operands below 0x800 take 7, below 0x100000 take 10, and the rest 14. Signed negatives
// are judged by their complement: -0x800 inverts to 0x7FF and takes 7, while -0x801 inverts to
// 0x800 and takes 10. The operand forms the test name, so each operand may appear once.
INSTANTIATE_TEST_SUITE_P(Table, MultLatency,
                         ::testing::Values(MultCase{0, 7, 7}, MultCase{0x7FF, 7, 7}, MultCase{0x800, 10, 10},
                                           MultCase{0xFFFFF, 10, 10}, MultCase{0x100000, 14, 14},
                                           MultCase{uint32_t(-0x800), 14, 7}, MultCase{uint32_t(-0x801), 14, 10},
                                           MultCase{0x80000000u, 14, 14}, MultCase{0xFFFFFFFFu, 14, 7}),
                         [](const auto& info) { return "Operand" + std::to_string(info.param.operand); });

TEST(GteLatency, TableByLowSixBits) {
    const struct {
        uint32_t cmd, lat;
    } table[] = {{0x00, 14}, {0x01, 14}, {0x06, 7},  {0x0C, 5},  {0x10, 7},  {0x11, 7},  {0x12, 7},
                 {0x13, 18}, {0x14, 12}, {0x16, 43}, {0x1A, 7},  {0x1B, 16}, {0x1C, 10}, {0x1E, 13},
                 {0x20, 29}, {0x28, 4},  {0x29, 7},  {0x2A, 16}, {0x2D, 4},  {0x2E, 4},  {0x30, 22},
                 {0x3D, 4},  {0x3E, 4},  {0x3F, 38}, {0x02, 0},  {0x3C, 0},  {0x1FFFFC1, 14}};
    for (const auto& t : table) EXPECT_EQ(t.lat, psx_gte_cmd_latency(t.cmd)) << std::hex << t.cmd;
    // The rows above hold 24 distinct commands with a nonzero latency, so this count proves that
    // no other table entry is nonzero. The last row, 0x1FFFFC1, has low six bits 0x01 and so
    // repeats that command's 14.
    int nonzero = 0;
    for (uint8_t v : PSX_GTE_LAT_M1) nonzero += v != 0;
    EXPECT_EQ(24, nonzero);
}

TEST_F(LoadTiming, MfhiOneCycleEarlyChargesNothingTwoEarlyChargesTwoAndEatsCredit) {
    psx_next_service_cycle = 1ull << 40;
    psx_muldiv_set(&cpu, 7);
    EXPECT_EQ(7u, cpu.muldiv_ready_cycle);
    // At cycle 6 one cycle is left of the 7. A single remaining cycle is forgiven, and the ready
    // cycle is pulled back to the present so a second read is free as well.
    psx_advance_cycles(6);
    EXPECT_EQ(0u, charged([&] { psx_muldiv_stall(&cpu); }));
    EXPECT_EQ(6u, cpu.muldiv_ready_cycle);
    EXPECT_EQ(0u, charged([&] { psx_muldiv_stall(&cpu); }));

    psx_muldiv_set(&cpu, 7);
    // The count is 6 here, so the result is due at 13. After 5 more cycles 2 remain; both are
    // charged, and the same 2 come off the pending credit, 3 to 1.
    psx_advance_cycles(5);
    cpu.credit_slot = 4;
    cpu.load_credit[4] = 3;
    EXPECT_EQ(2u, charged([&] { psx_muldiv_stall(&cpu); }));
    EXPECT_EQ(1, cpu.load_credit[4]);
    cpu.load_credit[4] = 1;
    psx_muldiv_set(&cpu, 10);
    // A stall of 10 against a credit of 1 stops at zero instead of wrapping the byte.
    EXPECT_EQ(10u, charged([&] { psx_muldiv_stall(&cpu); }));
    EXPECT_EQ(0, cpu.load_credit[4]);
}

TEST_F(LoadTiming, MuldivSetFlushesTheBatchAndScalesTheLatency) {
    psx_next_service_cycle = 1ull << 40;
    psx_cyc_charge(3);
    ASSERT_EQ(3u, g_psx_cyc_batch);
    // 16384 is one quarter, so 37 cycles scale to 9.25 and count as 9. The 3 batched cycles must
    // reach the counter first, or the ready cycle would be 9 instead of 12.
    g_psx_gcs_recip_q16 = 16384;
    psx_muldiv_set(&cpu, 37);
    EXPECT_EQ(0u, g_psx_cyc_batch);
    EXPECT_EQ(3u + 9, cpu.muldiv_ready_cycle);
}

TEST_F(LoadTiming, GteStallSetAndRead) {
    psx_next_service_cycle = 1ull << 40;
    psx_gte_set(&cpu, 14);
    EXPECT_EQ(14u, cpu.gte_ready_cycle);
    psx_advance_cycles(4);
    EXPECT_EQ(10u, charged([&] { psx_gte_stall(&cpu); }));
    EXPECT_EQ(0u, charged([&] { psx_gte_stall(&cpu); }));

    // The stall above ended at cycle 14, so this command is due at 19. One cycle later the next
    // command waits out the remaining 4 and starts at 19, not 15, which makes it ready at 27.
    psx_gte_set(&cpu, 5);
    psx_advance_cycles(1);
    psx_gte_set(&cpu, 8);  // waits for the previous command first
    EXPECT_EQ(19u + 8, cpu.gte_ready_cycle);

    psx_advance_cycles(3);
    // At cycle 22 the read waits 5 cycles for 27 and hands the same 5 on as credit for r12, as a
    // load would. The read charges no issue cycle here, so the next one, with nothing to wait for,
    // costs 0 and hands on no credit.
    EXPECT_EQ(5u, charged([&] { psx_gte_read(&cpu, 12); }));
    EXPECT_EQ(5u, cpu.delay_credit);
    EXPECT_EQ(12, cpu.delay_reg);
    EXPECT_EQ(0u, charged([&] { psx_gte_read(&cpu, 13); }));
    EXPECT_EQ(0u, cpu.delay_credit);
    EXPECT_EQ(13, cpu.delay_reg);
}

// ---- section 20 ----------------------------------------------------------------------

TEST_F(LoadTiming, CpuTimingSectionRoundTrips) {
    psx_advance_cycles(1000);
    cpu.gte_ready_cycle = 1030;
    cpu.muldiv_ready_cycle = 900;  // already reached
    for (int i = 0; i < 33; ++i) cpu.load_credit[i] = uint8_t(i * 3);
    cpu.credit_slot = 31;
    cpu.retired_slot = 32;
    cpu.delay_reg = 7;
    cpu.delay_credit = 0x01020304;
    uint8_t buf[48];
    // The section is exactly 48 bytes, and a buffer one byte short is refused.
    EXPECT_EQ(0, psx_cpu_timing_state_write(&cpu, buf, 47));
    ASSERT_EQ(1, psx_cpu_timing_state_write(&cpu, buf, 48));
    // Ready cycles are saved as distances from the current count: 1030 - 1000 = 30, and 0 for one
    // already passed. That lets the state load at a different count.
    EXPECT_EQ(30u, buf[0]);
    EXPECT_EQ(0u, buf[4]);
    EXPECT_EQ(31u, buf[41]);

    CPUState other = fresh_cpu();
    psx_cycle_count = 5000;
    g_boot_state_cpu_timing_restored = 0;
    ASSERT_EQ(1, psx_cpu_timing_state_read(&other, buf, 48));
    EXPECT_EQ(1, g_boot_state_cpu_timing_restored);
    // Loading adds the saved distance to the new count, 5000 + 30; the expired one becomes the
    // current cycle itself, not its old value of 900.
    EXPECT_EQ(5030u, other.gte_ready_cycle);
    EXPECT_EQ(5000u, other.muldiv_ready_cycle);
    EXPECT_EQ(0, std::memcmp(cpu.load_credit, other.load_credit, 33));
    EXPECT_EQ(31, other.credit_slot);
    EXPECT_EQ(32, other.retired_slot);
    EXPECT_EQ(7, other.delay_reg);
    EXPECT_EQ(0x01020304u, other.delay_credit);
}

TEST_F(LoadTiming, CpuTimingSectionWritesReadsAndWritesAgainByteIdentically) {
    psx_advance_cycles(2000);
    cpu.gte_ready_cycle = 2000 + 0x01020304;
    cpu.muldiv_ready_cycle = 2000 + 17;
    for (int i = 0; i < 33; ++i) cpu.load_credit[i] = uint8_t(0xA0 + i);
    cpu.credit_slot = 5;
    cpu.retired_slot = 32;
    cpu.delay_reg = 12;
    cpu.delay_credit = 0xCAFEF00D;
    uint8_t first[48], second[48];
    ASSERT_EQ(1, psx_cpu_timing_state_write(&cpu, first, 48));
    // Both CPUs are written at cycle 2000 and neither ready cycle has passed, so the distances
    // come out the same and the two buffers must match byte for byte.
    CPUState other = fresh_cpu();
    ASSERT_EQ(1, psx_cpu_timing_state_read(&other, first, 48));
    ASSERT_EQ(1, psx_cpu_timing_state_write(&other, second, 48));
    EXPECT_EQ(0, std::memcmp(first, second, 48));
    // These spot checks fix the layout: the GTE distance at 0, low byte first, the multiply
    // distance at 4, 33 credits at 8 to 40, the three slot bytes from 41, and the pending credit
    // at 44.
    EXPECT_EQ(0x04u, first[0]);
    EXPECT_EQ(17u, first[4]);
    EXPECT_EQ(0xA0u, first[8]);
    EXPECT_EQ(0xC0u, first[40]);
    EXPECT_EQ(5u, first[41]);
    EXPECT_EQ(0x0Du, first[44]);
}

TEST_F(LoadTiming, CpuTimingSectionRefusesWrongSizeOrSlotsOutOfRange) {
    uint8_t buf[49] = {};
    // The slots in this buffer are all in range, so the first two calls can only be refused for
    // their size. The loop then breaks one slot at a time with 33, one past the last valid index.
    buf[41] = 0;
    buf[42] = 32;
    buf[43] = 32;
    CPUState before = cpu;
    g_boot_state_cpu_timing_restored = 0;
    EXPECT_EQ(0, psx_cpu_timing_state_read(&cpu, buf, 49));
    EXPECT_EQ(0, psx_cpu_timing_state_read(&cpu, buf, 8));
    for (int field : {41, 42, 43}) {
        uint8_t bad[48];
        std::memcpy(bad, buf, 48);
        bad[field] = 33;
        EXPECT_EQ(0, psx_cpu_timing_state_read(&cpu, bad, 48)) << field;
    }
    // A refused section must change nothing: the slots are checked before the CPU record or the
    // restored flag is written.
    EXPECT_EQ(0, std::memcmp(&before, &cpu, sizeof cpu));
    EXPECT_EQ(0, g_boot_state_cpu_timing_restored);
}

}  // namespace
