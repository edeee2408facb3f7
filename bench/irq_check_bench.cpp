// The interrupt check at a block exit when nothing can be delivered: the path
// generated code takes at every safe point.
#include "runtime/core/cpu/cpu_record.h"
#include <benchmark/benchmark.h>

#include "runtime/core/timing/irq.h"
#include "runtime/core/memory/memory.h"
#include "runtime/include/cpu_state.h"

static CPUState make_cpu() {
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    return cpu;
}

static void BM_IrqCheckNothingPending(benchmark::State& state) {
    CPUState cpu = make_cpu();
    psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
    interrupts_init();
    i_mask = 0x0D;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    for (auto _ : state) psx_check_interrupts_at(&cpu, 0x80010000);
}
BENCHMARK(BM_IrqCheckNothingPending);

static void BM_IrqCheckMaskedPending(benchmark::State& state) {
    CPUState cpu = make_cpu();
    psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
    interrupts_init();
    i_mask = i_stat = 1;
    cpu.cop0[PSX_COP0_SR] = 0x400;  // critical section
    for (auto _ : state) psx_check_interrupts_at(&cpu, 0x80010000);
}
BENCHMARK(BM_IrqCheckMaskedPending);
