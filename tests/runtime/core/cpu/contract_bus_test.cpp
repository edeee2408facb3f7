// A hand-written function in the shape of generated code, run against a real
// CPUState and the real bus.
#include "runtime/core/cpu/cpu_record.h"
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/memory/memory.h"
#include "runtime/include/cpu_state.h"
#include "runtime/include/psx_contract.h"
#include "tests/runtime/core/memory/bus_fixture.h"

using kelvane_test::BusTest;

namespace {

enum : uint32_t { R_T0 = 8, R_T1 = 9, R_A0 = 4, R_RA = 31 };
constexpr uint32_t bit(uint32_t r) { return 1u << r; }

// Guest code at 0x80010000:
//   80010000  lw    t0, 0(a0)
//   80010004  addiu t0, t0, 1
//   80010008  sw    t0, 0(a0)
//   8001000C  lui   t1, 0x1F80
//   80010010  sw    t0, 0x1074(t1)      ; I_MASK
//   80010014  jr    ra
//   80010018  nop
// Resume point 0x80010008 re-enters at the store.
extern "C" void func_80010000(CPUState* cpu) {
    ++g_psx_cyc_bb_defer;
    uint32_t resume = cpu->pc;
    cpu->pc = 0;
    if (resume == 0x80010008u) goto L_80010008;
    g_psx_last_fn_entry = 0x80010000u;

    psx_cyc_step(cpu, bit(R_T0) | bit(R_A0));
    cpu->gpr[R_T0] = psx_cyc_load_word(cpu, cpu->gpr[R_A0], R_T0, bit(R_T0) | bit(R_A0));
    psx_cyc_step(cpu, bit(R_T0));
    cpu->gpr[R_T0] += 1;
L_80010008:
    psx_cyc_step(cpu, bit(R_T0) | bit(R_A0));
    g_debug_last_store_pc = 0x80010008u;
    cpu->write_word(cpu->gpr[R_A0], cpu->gpr[R_T0]);
    psx_cyc_step(cpu, bit(R_T1));
    cpu->gpr[R_T1] = 0x1F800000u;
    psx_cyc_step(cpu, bit(R_T0) | bit(R_T1));
    g_debug_last_store_pc = 0x80010010u;
    cpu->write_word(cpu->gpr[R_T1] + 0x1074u, cpu->gpr[R_T0]);
    psx_cyc_step(cpu, bit(R_RA));
    psx_cyc_step(cpu, 0);  // delay slot
    psx_cyc_batch_flush();
    psx_check_interrupts_at(cpu, cpu->gpr[R_RA]);
    cpu->pc = cpu->gpr[R_RA];
    psx_cyc_bb_defer_cleanup();
}

class ContractBusTest : public BusTest {
protected:
    void SetUp() override {
        BusTest::SetUp();
        // A generated-code function left by a long jump in an earlier test keeps
        // its basic-block deferral; start from the boot state.
        psx_cycles_reset_for_boot();
        // Construction order of the front end.
        psx_cpu_state_construct(&cpu_);
        memory_set_sr_ptr(&cpu_.cop0[PSX_COP0_SR]);
    }
    CPUState cpu_;
};

TEST_F(ContractBusTest, GeneratedStyleFunctionLoadsAndStoresThroughTheBus) {
    set_ram_word(0x2000, 0x41);
    cpu_.gpr[R_A0] = 0x80002000;
    cpu_.gpr[R_RA] = 0x80010100;
    int trace_next = 0, trace_total = 0;
    memory_get_imask_trace(&trace_next, &trace_total);

    func_80010000(&cpu_);

    EXPECT_EQ(0x80010100u, cpu_.pc);  // handed back to the dispatcher
    EXPECT_EQ(0x42u, ram_word(0x2000));
    EXPECT_EQ(0x42u, cpu_.gpr[R_T0]);
    EXPECT_EQ(0x42u, i_mask);
    EXPECT_EQ(0x80010000u, g_psx_last_fn_entry);
    EXPECT_EQ(0, g_psx_cyc_bb_defer);
    const PsxImaskTraceRecord* ring = memory_get_imask_trace(nullptr, nullptr);
    EXPECT_EQ(0x80010010u, ring[trace_next].store_pc);
    EXPECT_EQ(32u, ring[trace_next].width);
}

TEST_F(ContractBusTest, ResumePointSkipsTheLoad) {
    set_ram_word(0x2000, 0x41);
    cpu_.gpr[R_A0] = 0x80002000;
    cpu_.gpr[R_T0] = 0x99;
    cpu_.gpr[R_RA] = 0x80010100;
    cpu_.pc = 0x80010008;
    g_psx_last_fn_entry = 0;
    func_80010000(&cpu_);
    EXPECT_EQ(0x99u, ram_word(0x2000));
    EXPECT_EQ(0u, g_psx_last_fn_entry);
    EXPECT_EQ(0x80010100u, cpu_.pc);
}

TEST_F(ContractBusTest, IsolatedCacheAbsorbsTheFunctionsStores) {
    set_ram_word(0x2000, 0x41);
    cpu_.gpr[R_A0] = 0x80002000;
    cpu_.cop0[PSX_COP0_SR] = 0x10000;
    psx_write_word(0xFFFE0130, 0x800);  // scratchpad off: stores vanish
    i_mask = 0;
    func_80010000(&cpu_);
    EXPECT_EQ(0x41u, ram_word(0x2000));
    EXPECT_EQ(0u, i_mask);
}

}  // namespace
