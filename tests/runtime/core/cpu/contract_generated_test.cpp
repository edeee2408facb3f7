#include <gtest/gtest.h>

#include <cstring>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/memory/memory.h"
#include "tests/runtime/core/timing/cycles_fakes.h"

extern "C" void test_contract_func_80010000(CPUState* cpu);

using namespace cyc_test;

namespace {

class GeneratedStyleFunction : public CycleCore {};

TEST_F(GeneratedStyleFunction, BatchesInsideAndFoldsAtTheExitWithLoadOverlap) {
    psx_next_service_cycle = 1ull << 40;
    uint32_t word = 21;
    std::memcpy(memory_get_ram_ptr() + 0x1000, &word, 4);
    cpu.gpr[29] = 0x80001000;
    cpu.gpr[31] = 0x80020000;
    test_contract_func_80010000(&cpu);
    // miss 7; addu 1; lw 1 + 7; nop 1 (commits credit 5); two ori hidden; addu uses t0: hidden, ends overlap; jr 1
    EXPECT_EQ(7u + 1 + 8 + 1 + 1, psx_cycle_count);
    EXPECT_EQ(0u, g_psx_cyc_batch);
    EXPECT_EQ(0, g_psx_cyc_bb_defer);
    EXPECT_EQ(42u, cpu.gpr[9]);
    EXPECT_EQ(0x80020000u, cpu.pc);
    EXPECT_EQ(0, cpu.load_credit[8]);

    cpu.pc = 0;
    test_contract_func_80010000(&cpu);  // the line is cached now; the lw is not in a delay slot
    EXPECT_EQ(2u * 18 - 7, psx_cycle_count);
}

}  // namespace
