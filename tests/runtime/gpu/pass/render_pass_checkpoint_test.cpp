// The machine checkpoint on its own: the two save paths, the restore of the
// pending-interrupt bit, the state hash and the nesting description.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/gpu/pass/render_pass_checkpoint.h"
#include "tests/runtime/core/memory/bus_fixture.h"
#include "tests/support/power_on.h"

using namespace kelvane_test;

namespace {

// Fixture that brings the runtime back to its power-on state before and after a test, so buffers,
// failure text and globals left by one test cannot change the next. cpu_ is the record the tests
// save, restore and hash.
class PassCheckpointTest : public BusTest {
protected:
    void SetUp() override {
        power_on_all();
        BusTest::SetUp();
        psx_cpu_state_construct(&cpu_);
    }
    void TearDown() override {
        // A test may have pointed the interrupt code at cpu_.cop0. The pointer is cleared first,
        // because cpu_ dies with the fixture and a later update of the bit would write through it.
        psx_irq_set_cause_ptr(nullptr);
        power_on_all();
        BusTest::TearDown();
    }
    CPUState cpu_{};
};

TEST_F(PassCheckpointTest, ReuseOnlyWhileTheBuffersStillFit) {
    struct Step {
        const char* what;
        int reuse;
        bool boot_8mb;
        int reused;
    } steps[] = {
        {"first save has no buffers", 1, false, 0},
        {"same machine", 1, false, 1},
        {"reuse not asked", 0, false, 0},
        {"RAM length changed", 1, true, 0},
        {"same machine again", 1, true, 1},
    };
    // The rows depend on their order: a save is judged against the buffers the row before left
    // behind.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Row four boots with 8 MiB. Row five must skip the boot, because it expects to find the
        // same machine and reuse its buffers.
        if (s.boot_8mb && memory_get_ram_bytes() != 0x800000u) boot(true);
        ASSERT_EQ(checkpoint_save(&cpu_, s.reuse), 1);
        EXPECT_EQ(checkpoint_last_reused(), s.reused);
        EXPECT_EQ(checkpoint_failure(), nullptr);
        checkpoint_restore(&cpu_);
    }
    EXPECT_EQ(memory_get_ram_bytes(), 0x800000u);
}

TEST_F(PassCheckpointTest, FailedAllocationsChangeNothing) {
    struct Case {
        int ram, dma;
        const char* reason;
    } cases[] = {{1, 0, "checkpoint_ram"}, {0, 1, "checkpoint_dma"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Starts the row without buffers, so the save has to allocate and meets the armed failure.
        checkpoint_power_on_reset();
        checkpoint_fail_allocation_for_test(c.ram, c.dma);
        EXPECT_EQ(checkpoint_save(&cpu_, 0), 0);
        EXPECT_STREQ(checkpoint_failure(), c.reason);
    }
}

TEST_F(PassCheckpointTest, RestoreUndoesStoresAndKeepsTheHash) {
    // The hash takes in the DMA snapshot once its buffer exists: compare hashes
    // taken after the first checkpoint, as a transaction does.
    ASSERT_EQ(checkpoint_save(&cpu_, 0), 1);
    checkpoint_restore(&cpu_);
    // Nonzero values, so the zeros stored after the save are real changes.
    set_ram_word(0x1000, 0xAAAA5555u);
    cpu_.gpr[4] = 44;
    const uint64_t h0 = state_hash(&cpu_);
    ASSERT_EQ(checkpoint_save(&cpu_, 0), 1);
    // The changes include the last word of 2 MiB (0x1FFFFC + 4 = 0x200000) and the last of the
    // 1024 scratchpad bytes, to expose a copy that stops short.
    set_ram_word(0x1000, 0);
    set_ram_word(0x1FFFFC, 0x12345678u);
    memory_get_scratchpad_ptr()[0x3FF] ^= 0xFF;
    cpu_.gpr[4] = 0;
    cpu_.pc = 0x80001234u;  // not hashed
    // Shows that the hash reacts to these changes; otherwise the equality after the restore would
    // prove nothing.
    EXPECT_NE(state_hash(&cpu_), h0);
    checkpoint_restore(&cpu_);
    EXPECT_EQ(state_hash(&cpu_), h0);
    EXPECT_EQ(ram_word(0x1000), 0xAAAA5555u);
    // The program counter is not part of the hash.
    cpu_.pc = 0x80004321u;
    EXPECT_EQ(state_hash(&cpu_), h0);
}

// The pending-interrupt bit follows I_STAT and I_MASK as restored, whatever
// the CAUSE word held.
TEST_F(PassCheckpointTest, RestoreRecomputesThePendingInterruptBit) {
    psx_irq_set_cause_ptr(&cpu_.cop0[PSX_COP0_CAUSE]);
    i_stat = 0x1;
    i_mask = 0x1;
    cpu_.cop0[PSX_COP0_CAUSE] = 0;  // stale
    // The save holds I_STAT & I_MASK = 1 but a CAUSE of 0. A restore that merely copied the saved
    // CAUSE would leave bit 0x400 clear.
    ASSERT_EQ(checkpoint_save(&cpu_, 0), 1);
    i_stat = 0;
    cpu_.cop0[PSX_COP0_CAUSE] = 0;
    checkpoint_restore(&cpu_);
    EXPECT_EQ(i_stat, 1u);
    EXPECT_EQ(cpu_.cop0[PSX_COP0_CAUSE] & 0x400u, 0x400u);

    // The opposite case: 1 & 0 = 0, while bit 0x400 is set both in the saved CAUSE and before the
    // restore, which has to clear it.
    i_mask = 0;
    ASSERT_EQ(checkpoint_save(&cpu_, 0), 1);
    cpu_.cop0[PSX_COP0_CAUSE] |= 0x400u;
    checkpoint_restore(&cpu_);
    EXPECT_EQ(cpu_.cop0[PSX_COP0_CAUSE] & 0x400u, 0u);
}

TEST_F(PassCheckpointTest, NestingDescriptionStrings) {
    // count is the number of differences. The exec phase reads current->saved (3->1), the host
    // adapter depth saved->current (0->2).
    struct Case {
        const char* what;
        int exec_phase;
        uint32_t host_depth;
        const char* detail;
        int count;
    } cases[] = {
        {"balanced", 1, 0, "", 0},
        {"exec phase", 3, 0, "exec phase 3->1", 1},
        {"host adapter depth", 1, 2, "host adapter depth 0->2", 1},
        {"both", 3, 2, "exec phase 3->1, host adapter depth 0->2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_exec_phase = 1;
        psx_snapshot_host_call_restore(0);
        ASSERT_EQ(checkpoint_save(&cpu_, 0), 1);
        g_exec_phase = c.exec_phase;
        psx_snapshot_host_call_restore(c.host_depth);
        EXPECT_EQ(nesting_balanced(), c.count == 0 ? 1 : 0);
        EXPECT_EQ(nesting_describe(g_psx_cyc_bb_defer), c.count);
        EXPECT_STREQ(checkpoint_abort_detail(), c.detail);
        checkpoint_restore(&cpu_);
        EXPECT_EQ(g_exec_phase, 1);
        EXPECT_EQ(psx_snapshot_host_call_depth(), 0u);
        EXPECT_EQ(nesting_balanced(), 1);
    }
    // Every difference at once stays within 191 characters.
    ASSERT_EQ(checkpoint_save(&cpu_, 0), 1);
    g_exec_phase = 4;
    g_host_store_depth = 3;
    g_dirty_interp_active = !g_dirty_interp_active;
    g_call_unit_depth = 2;
    dirty_ram_span_set(0x10000, 0x10100);
    psx_snapshot_host_call_restore(5);
    // The argument is the deferral to compare with, so one less than the current value is reported
    // as +1 and makes the seventh difference.
    EXPECT_EQ(nesting_describe(g_psx_cyc_bb_defer - 1), 7);
    EXPECT_EQ(std::string(checkpoint_abort_detail()),
              "cycle deferral +1, call unit +2, host store depth +3, interpreter flag, exec phase 4->1, host "
              "adapter depth 0->5, guest span");
    checkpoint_restore(&cpu_);
    EXPECT_EQ(g_call_unit_depth, 0);
    EXPECT_EQ(g_host_store_depth, 0);
    // Both start at 1, so a zero read back comes from the restored empty span and not from the
    // initial value.
    uint32_t lo = 1, hi = 1;
    dirty_ram_span_get(&lo, &hi);
    EXPECT_EQ(hi, 0u);
    EXPECT_EQ(nesting_balanced(), 1);
}

}  // namespace
