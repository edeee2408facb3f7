// A guest loop polling TestEvent through the 0xB0 vector: the kernel's call
// answered natively against the same call run as guest code in the bus
// interpreter. Reported as host time per call (per_call).
#include <benchmark/benchmark.h>

#include <cstring>

#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/dispatch/bios_hle.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"

namespace {

constexpr uint32_t k_table = 0x80100000;
constexpr uint32_t k_kernel = 0x80000600;
constexpr uint32_t k_loop = 0x80010000;
constexpr uint32_t k_stop = 0x80010F00;
constexpr uint32_t k_polls = 1000;

const PsxBiosDispatchTable k_interp_table = {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, interp_exec_bus};
void run(CPUState* cpu, uint32_t pc) { psx_dispatch_loop(&k_interp_table, cpu, pc, 0); }
void run_call(CPUState* cpu, uint32_t pc, uint32_t stop) { psx_dispatch_loop(&k_interp_table, cpu, pc, stop); }
const PsxBiosImage k_image = {0, 0, 0, 0x30000, 0x80004000, 0x80000, 0, 0, "", "BENCH", 1};
const PsxBiosBackend k_backend = {&k_image, run, run_call, nullptr, 0, nullptr, 0};

constexpr uint32_t i(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
constexpr uint32_t r(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t fn) {
    return rs << 21 | rt << 16 | rd << 11 | sa << 6 | fn;
}
constexpr uint32_t jump(uint32_t op, uint32_t target) { return op << 26 | ((target >> 2) & 0x3FFFFFF); }

void put(uint32_t address, const uint32_t* words, size_t n) {
    std::memcpy(memory_get_ram_ptr() + (address & 0x1FFFFF), words, n * 4);
    dirty_ram_mark_executable_range(address & 0x1FFFFFFF, uint32_t(n * 4));
}

// The kernel side as guest code: the vector, then TestEvent on the table.
void put_kernel() {
    const uint32_t vector[] = {jump(2, k_kernel), 0};
    put(0x800000B0, vector, 2);
    const uint32_t body[] = {
        i(0x0F, 0, 8, 0x8000),   // lui t0, 0x8000
        i(0x23, 8, 8, 0x120),    // lw t0, 0x120(t0)
        i(0x0C, 4, 10, 0xFFFF),  // andi t2, a0, 0xffff
        r(0, 10, 11, 5, 0),      // sll t3, t2, 5
        r(0, 10, 10, 2, 0),      // sll t2, t2, 2
        r(11, 10, 11, 0, 0x23),  // subu t3, t3, t2
        r(8, 11, 8, 0, 0x21),    // addu t0, t0, t3
        i(0x23, 8, 10, 4),       // lw t2, 4(t0)
        i(0x0D, 0, 11, 0x4000),  // ori t3, zero, 0x4000
        i(5, 10, 11, 4),         // bne t2, t3, +4
        i(9, 0, 2, 0),           // addiu v0, zero, 0
        i(0x0D, 0, 11, 0x2000),  // ori t3, zero, 0x2000
        i(0x2B, 8, 11, 4),       // sw t3, 4(t0)
        i(9, 0, 2, 1),           // addiu v0, zero, 1
        r(31, 0, 0, 0, 8),       // jr ra
        0,
    };
    put(k_kernel, body, sizeof body / 4);
}

// s0 polls of TestEvent(s1), none of which finds the event ready.
void put_loop() {
    const uint32_t loop[] = {
        r(17, 0, 4, 0, 0x21),        // addu a0, s1, zero
        jump(3, 0xB0),               // jal 0xB0
        i(9, 0, 9, 11),              // addiu t1, zero, 11
        i(9, 16, 16, uint32_t(-1)),  // addiu s0, s0, -1
        i(5, 16, 0, uint32_t(-5)),   // bne s0, zero, loop
        0,
        jump(2, k_stop),
        0,
    };
    put(k_loop, loop, sizeof loop / 4);
    const uint32_t stop = 0;
    put(k_stop, &stop, 1);
}

void BM_TestEventPolling(benchmark::State& state) {
    const bool hle = state.range(0) != 0;
    psx_dispatch_reset_for_test();
    psx_cycles_power_on_reset();
    interrupts_power_on_reset();
    interp_power_on_reset();
    psx_bios_hle_power_on_reset();
    std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
    dirty_ram_boot_clear();
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
    psx_bios_activate(&k_backend);
    psx_bios_hle_configure(hle ? 1 : 0, 0);
    psx_write_word(0xA0000120, k_table);
    psx_write_word(0xA0000124, 16 * 28);
    psx_write_word(k_table + 28 * 3 + 4, 0x2000);  // enabled, never delivered
    put_kernel();
    put_loop();
    for (auto _ : state) {
        cpu.gpr[16] = k_polls;
        cpu.gpr[17] = 0xF1000003;
        cpu.gpr[29] = 0x801FFF00;
        psx_dispatch_call(&cpu, k_loop, k_stop);
        benchmark::DoNotOptimize(cpu.gpr[2]);
    }
    // Seconds per poll, printed with its SI prefix (n, u).
    state.counters["per_call"] = benchmark::Counter(double(state.iterations()) * k_polls,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    psx_irq_set_cause_ptr(nullptr);
    psx_bios_hle_power_on_reset();
}
BENCHMARK(BM_TestEventPolling)->ArgName("hle")->Arg(0)->Arg(1);

}  // namespace
