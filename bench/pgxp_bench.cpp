// The interpreter's guest loop with precise geometry tracking every load,
// store and ALU step (items per second = guest instructions per host second).
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/host_insn_counter.h"
#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/interp_block.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/include/cpu_state.h"
#include "runtime/patches/pgxp.h"

namespace {

constexpr uint32_t r(uint32_t op, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t fn) {
    return op << 26 | rs << 21 | rt << 16 | rd << 11 | sa << 6 | fn;
}
constexpr uint32_t i(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
constexpr uint32_t T0 = 8, T1 = 9, T2 = 10, T3 = 11, T4 = 12, S6 = 22, RA = 31;
constexpr uint32_t k_code = 0x80020000, k_stop = 0x80001000;

// The same loop as BM_InterpGuestLoop; args: iterations, PGXP (0 off, 1 on, 2 on with CPU mode).
void BM_InterpGuestLoopPgxp(benchmark::State& state) {
    const uint32_t prog[] = {
        i(0x0F, 0, S6, 0x8011),        // lui  s6, 0x8011
        i(0x23, S6, T1, 0),            // loop: lw t1, 0(s6)
        r(0, T2, T1, T2, 0, 0x21),     // addu t2, t2, t1
        r(0, T2, T0, T3, 0, 0x26),     // xor  t3, t2, t0
        r(0, 0, T3, T4, 3, 0x00),      // sll  t4, t3, 3
        i(0x2B, S6, T4, 4),            // sw   t4, 4(s6)
        i(0x09, T0, T0, 0xFFFF),       // addiu t0, t0, -1
        i(0x05, T0, 0, uint32_t(-7)),  // bne  t0, zero, loop
        i(0x0B, T4, T3, 100),          // sltiu t3, t4, 100 (delay slot)
        r(0, RA, 0, 0, 0, 0x08),       // jr   ra
        0,                             // nop
    };
    const int mode = int(state.range(1));
    pgxp_set_enabled(mode != 0);
    pgxp_set_cpu_mode(mode == 2);
    std::memcpy(memory_get_ram_ptr() + (k_code & 0x1FFFFFFF), prog, sizeof prog);
    dirty_ram_mark_executable_range(k_code & 0x1FFFFFFF, uint32_t(sizeof prog));
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    uint64_t insns = 0;
    HostInsnCounter host;
    host.start();
    for (auto _ : state) {
        cpu.gpr[T0] = uint32_t(state.range(0));
        cpu.gpr[RA] = k_stop;
        cpu.pc = k_code;
        const uint64_t before = g_dirty_ram_insns_run;
        while (cpu.pc && cpu.pc != k_stop) {
            const uint32_t at = cpu.pc;
            cpu.pc = 0;
            if (!dirty_ram_dispatch(&cpu, at, k_stop)) {
                state.SkipWithError("dispatch refused");
                pgxp_set_enabled(0);
                return;
            }
        }
        insns += g_dirty_ram_insns_run - before;
    }
    const uint64_t host_insns = host.stop();
    pgxp_set_enabled(0);
    pgxp_set_cpu_mode(0);
    state.SetItemsProcessed(int64_t(insns));
    state.counters["guest_MIPS"] = benchmark::Counter(double(insns) / 1e6, benchmark::Counter::kIsRate);
    report_host_per_guest(state, host_insns, insns);
}
BENCHMARK(BM_InterpGuestLoopPgxp)->Args({100000, 0})->Args({100000, 1})->Args({100000, 2});

}  // namespace
