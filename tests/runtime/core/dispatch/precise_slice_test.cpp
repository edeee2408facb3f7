// Precise slices: the decision against the event horizon, the interrupt taken
// on the exact instruction, and the ways a slice ends, on a hand-written block
// that keeps the generated-code contract.
#include "runtime/core/dispatch/precise_slice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "runtime/core/memory/coherence.h"
#include "runtime/host/env.h"
#include "tests/runtime/core/timing/irq_fixture.h"

namespace {

using irq_test::g_probe;

constexpr uint32_t k_block = 0x80040000;
constexpr uint32_t k_ret = 0x80001000;  // kernel area: outside the game text

const PsxGameDispatchRow k_rows[] = {{k_block, 0, 0, 1, nullptr}};
const uint16_t k_index[4] = {1, 0, 0, 0};
const PsxCodeRange k_ranges[] = {{k_block, 0x10000}};
const PsxGameTables k_tables = {k_rows, 1, k_index, 4, 0x40000, 0x4000C, k_ranges, 1, 0x40000, 0x10000};

constexpr uint32_t addiu_t0 = 0x25080001;  // addiu t0, t0, 1
constexpr uint32_t jr_ra = 0x03E00008;

void put_code(uint32_t address, const uint32_t* words, size_t n) {
    std::memcpy(memory_get_ram_ptr() + (address & 0x1FFFFFFF), words, n * 4);
}

// The compiled block as generated code would have it: ask first, else run natively.
void func_80040000(CPUState* cpu) {
    // A nonzero return means the slice has dealt with the block and set pc, so the native body
    // must be skipped. Running both would add to t0 twice and end with 16, not 8.
    if (g_psx_precise_slice && psx_slice_block_impl(cpu, k_block, 10, 0)) return;
    cpu->gpr[8] += 8;
    cpu->pc = cpu->gpr[31];
}

// What the handler saw when the interrupt was taken: t0 counts the adds already run, epc is the
// return address and cycle the guest time.
struct Seen {
    uint32_t t0, epc;
    uint64_t cycle;
};
Seen g_seen;
void note_and_return(CPUState* cpu) {
    g_seen = {cpu->gpr[8], cpu->cop0[PSX_COP0_EPC], psx_get_cycle_count()};
    irq_test::guest_rfe(cpu);
}

class PreciseSlice : public irq_test::IrqTest {
protected:
    void SetUp() override {
        IrqTest::SetUp();
        // Settings from the outside environment would change the decisions, so a test starts with
        // none of them. env_reset_for_test follows the change so that the new values count.
        for (const char* v : {"PSX_PRECISE_ALWAYS", "PSX_PRECISE_MARGIN", "PSX_PRECISE_SLICE"}) unsetenv(v);
        env_reset_for_test();
        psx_precise_slice_power_on_reset();
        interp_power_on_reset();
        dirty_ram_boot_clear();
        psx_set_game_tables(&k_tables);
        g_psx_precise_slice = 1;
        // Ten instructions: eight adds, the jump and an empty delay slot. This matches the native
        // body above, so either path ends with t0 at 8 and pc at ra.
        uint32_t code[10];
        for (int k = 0; k < 8; ++k) code[k] = addiu_t0;
        code[8] = jr_ra;
        code[9] = 0;
        put_code(k_block, code, 10);
        cpu.gpr[31] = k_ret;
        i_mask = 1;  // VBlank only
        g_seen = {};
        g_probe.action = note_and_return;
    }
    void TearDown() override {
        for (const char* v : {"PSX_PRECISE_ALWAYS", "PSX_PRECISE_MARGIN", "PSX_PRECISE_SLICE"}) unsetenv(v);
        env_reset_for_test();
        g_psx_precise_slice = 0;
        psx_set_game_tables(nullptr);
        IrqTest::TearDown();
    }
    // Sets the position in the frame so that the given number of cycles is left until VBlank. The
    // argument must not exceed g_psx_vblank_cycles, as the unsigned subtraction would wrap.
    void vblank_in(uint32_t cycles) { interrupts_set_cycles_since_vblank(g_psx_vblank_cycles - cycles); }
};

// One row of the table: a null always or margin leaves that variable unset, horizon is the
// distance to the event in cycles, force is the last argument of the call and sliced is the
// expected return value.
struct Decision {
    const char* name;
    int on;
    const char* always;
    const char* margin;
    uint32_t horizon;
    int force;
    int sliced;
};

// The limit is the block length of 10 plus the margin, and reaching it still slices: with margin
// 2, 12 slices and 13 does not. A negative margin counts as 0, so the limit stays 10. The switch
// being off wins over both always and force.
const Decision k_decisions[] = {
    {"nine cycles away", 1, nullptr, nullptr, 9, 0, 1},
    {"as far as the block is long", 1, nullptr, nullptr, 10, 0, 1},
    {"eleven cycles away", 1, nullptr, nullptr, 11, 0, 0},
    {"margin reaches it", 1, nullptr, "2", 12, 0, 1},
    {"margin falls short", 1, nullptr, "2", 13, 0, 0},
    {"negative margin acts as none", 1, nullptr, "-5", 11, 0, 0},
    {"negative margin still slices near", 1, nullptr, "-5", 10, 0, 1},
    {"always", 1, "1", nullptr, 100000, 0, 1},
    {"always off", 1, "0", nullptr, 100000, 0, 0},
    {"forced", 1, nullptr, nullptr, 100000, 1, 1},
    {"switch off", 0, "1", nullptr, 1, 1, 0},
};

TEST_F(PreciseSlice, DecisionAgainstTheEventHorizon) {
    for (const Decision& d : k_decisions) {
        SCOPED_TRACE(d.name);
        d.always ? setenv("PSX_PRECISE_ALWAYS", d.always, 1) : unsetenv("PSX_PRECISE_ALWAYS");
        d.margin ? setenv("PSX_PRECISE_MARGIN", d.margin, 1) : unsetenv("PSX_PRECISE_MARGIN");
        env_reset_for_test();
        g_psx_precise_slice = d.on;
        cpu.cop0[PSX_COP0_SR] = 0;  // nothing deliverable: the horizon alone decides
        cpu.gpr[8] = 0;
        vblank_in(d.horizon);
        ASSERT_EQ(d.horizon, cycles_to_next_event());
        const uint64_t fired = g_slice_fired;
        EXPECT_EQ(d.sliced, psx_slice_block_impl(&cpu, k_block, 10, d.force));
        EXPECT_EQ(fired + uint64_t(d.sliced), g_slice_fired);
        if (d.sliced) {
            EXPECT_EQ(8u, cpu.gpr[8]);
            EXPECT_EQ(k_ret, cpu.pc);
            EXPECT_EQ(uint32_t(PSX_SLICE_END_DISPATCHABLE), g_slice_exit_reason);
            EXPECT_EQ(9u, g_slice_exit_iter);  // the jump runs its delay slot with it
        }
        // Must be clear after a slice as well as after a refusal, since a set flag blocks the next
        // slice.
        EXPECT_EQ(0, g_precise_mode);
    }
}

TEST_F(PreciseSlice, VBlankIsTakenAtTheExactInstruction) {
    // Bit 0 enables interrupts and bit 10 lets the hardware interrupt line through, so VBlank can
    // be delivered inside the slice.
    cpu.cop0[PSX_COP0_SR] = 0x401;
    vblank_in(9);
    const uint64_t due = psx_get_cycle_count() + 9;
    func_80040000(&cpu);
    ASSERT_EQ(1, g_probe.calls);
    EXPECT_EQ(1u, g_slice_fired);
    EXPECT_GE(g_slice_irq_taken, 1u);
    // The exception returns to the instruction after the last one run.
    EXPECT_EQ(k_block + 4 * g_seen.t0, g_seen.epc);
    EXPECT_LE(g_seen.t0, 8u);
    EXPECT_GE(g_seen.cycle, due);
    EXPECT_EQ(k_block + 4 * g_seen.t0, g_slice_last_committed);
    EXPECT_EQ(1u, g_slice_last_istat & 1u);
    // After the handler returns, the slice finishes the block: no add is lost or run twice.
    EXPECT_EQ(8u, cpu.gpr[8]);
    EXPECT_EQ(k_ret, cpu.pc);
}

TEST_F(PreciseSlice, RunsWholeWhenTheEventIsFurtherThanTheBlock) {
    cpu.cop0[PSX_COP0_SR] = 0x401;
    vblank_in(11);
    func_80040000(&cpu);
    EXPECT_EQ(0u, g_slice_fired);
    EXPECT_EQ(0, g_probe.calls);
    EXPECT_EQ(8u, cpu.gpr[8]);
    EXPECT_EQ(k_ret, cpu.pc);
}

// The handler runs to its return before the block's first instruction.
TEST_F(PreciseSlice, PendingInterruptIsTakenBeforeTheFirstInstruction) {
    cpu.cop0[PSX_COP0_SR] = 0x401;
    vblank_in(100000);
    // VBlank is far away and the slice is not forced, so this pending interrupt alone makes the
    // call slice.
    psx_irq_raise(0, 0);
    ASSERT_EQ(1, psx_slice_block_impl(&cpu, k_block, 10, 0));
    EXPECT_EQ(1u, g_slice_entry_deliverable);
    EXPECT_EQ(1, g_probe.calls);
    EXPECT_EQ(k_block, g_seen.epc);
    EXPECT_EQ(0u, g_seen.t0);
    EXPECT_EQ(k_block, g_slice_last_committed);
    // Back at the block's entry, which compiled code may run: nothing executed.
    EXPECT_EQ(0u, cpu.gpr[8]);
    EXPECT_EQ(uint32_t(PSX_SLICE_END_DISPATCHABLE), g_slice_exit_reason);
    EXPECT_EQ(1u, g_slice_exit_want);
    EXPECT_EQ(1u, g_slice_exit_iter);
    // The return value was 1 although no add ran; pc at the block's entry lets the caller dispatch
    // it again from the start.
    EXPECT_EQ(k_block, cpu.pc);
}

TEST_F(PreciseSlice, LongLoopEndsAtTheInstructionLimit) {
    // The branch offset counts from the delay slot at 0x108: two words back is 0x100, so the loop
    // has no way out.
    const uint32_t loop[] = {addiu_t0, 0x1000FFFE /* b -2 */, 0};
    put_code(k_block + 0x100, loop, 3);
    cpu.cop0[PSX_COP0_SR] = 0;
    vblank_in(100000);
    ASSERT_EQ(1, psx_slice_block_impl(&cpu, k_block + 0x100, 3, 1));
    EXPECT_EQ(uint32_t(PSX_SLICE_END_LIMIT), g_slice_exit_reason);
    EXPECT_EQ(uint32_t(PSX_SLICE_MAX_INSNS), g_slice_exit_iter);
    EXPECT_EQ(cpu.pc, g_slice_exit_pc);
    EXPECT_TRUE(cpu.pc >= k_block + 0x100 && cpu.pc <= k_block + 0x108) << std::hex << cpu.pc;
    EXPECT_EQ(1u, g_slice_exit_in_text);
}

TEST_F(PreciseSlice, UnsupportedInstructionEndsTheSlice) {
    const uint32_t code[] = {addiu_t0, 0xFC000000};  // an opcode the CPU does not have
    put_code(k_block + 0x200, code, 2);
    // Still returns 1: the first add has been committed, so running the block natively would
    // repeat it.
    ASSERT_EQ(1, psx_slice_block_impl(&cpu, k_block + 0x200, 2, 1));
    EXPECT_EQ(uint32_t(PSX_SLICE_END_UNSUPPORTED), g_slice_exit_reason);
    EXPECT_EQ(1u, cpu.gpr[8]);
}

TEST_F(PreciseSlice, NoSliceInsideASliceOrAnException) {
    g_precise_mode = 1;
    EXPECT_EQ(0, psx_slice_block_impl(&cpu, k_block, 10, 1));
    g_precise_mode = 0;
    in_exception = 1;
    EXPECT_EQ(0, psx_slice_block_impl(&cpu, k_block, 10, 1));
    in_exception = 0;
    EXPECT_EQ(0u, g_slice_fired);
}

TEST_F(PreciseSlice, SwitchFromTheEnvironment) {
    // SetUp left the switch at 1, so this shows that an unset variable turns it off and gives back
    // null.
    EXPECT_EQ(nullptr, psx_precise_slice_init_from_env());
    EXPECT_EQ(0, g_psx_precise_slice);
    setenv("PSX_PRECISE_SLICE", "1", 1);
    env_reset_for_test();
    EXPECT_STREQ("1", psx_precise_slice_init_from_env());
    EXPECT_EQ(1, g_psx_precise_slice);
    setenv("PSX_PRECISE_SLICE", "0", 1);
    env_reset_for_test();
    psx_precise_slice_init_from_env();
    EXPECT_EQ(0, g_psx_precise_slice);
}

}  // namespace
