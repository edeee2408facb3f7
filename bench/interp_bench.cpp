// Interpreter throughput: CPU-bound guest loops run through the dirty-RAM
// dispatcher (items per second = guest instructions per host second), and the
// device catch-up a register access costs.
#include "runtime/core/cpu/cpu_record.h"
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/host_insn_counter.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/interp_block.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/include/cpu_state.h"

namespace {

constexpr uint32_t r(uint32_t op, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t fn) {
    return op << 26 | rs << 21 | rt << 16 | rd << 11 | sa << 6 | fn;
}
constexpr uint32_t i(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) { return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF); }

constexpr uint32_t A0 = 4, A1 = 5, T0 = 8, T1 = 9, T2 = 10, T3 = 11, T4 = 12, S0 = 16, S6 = 22, S7 = 23, RA = 31;
constexpr uint32_t k_code = 0x80020000, k_stop = 0x80001000;

// Runs prog at k_code until it returns to k_stop, `iterations` passes in t0;
// `cached` 0 runs every instruction through the uncached step. `started`
// runs it as code after a game's entry was reached, as every real EXE's is.
void run_guest(benchmark::State& state, const uint32_t* prog, size_t words, uint32_t iterations, int cached,
               bool started = false) {
    interp_block_cache_set_enabled(cached);
    fntrace_restore_game_started(started);
    std::memcpy(memory_get_ram_ptr() + (k_code & 0x1FFFFFFF), prog, words * 4);
    dirty_ram_mark_executable_range(k_code & 0x1FFFFFFF, uint32_t(words * 4));
    CPUState cpu;
    psx_cpu_state_construct(&cpu);
    uint64_t insns = 0;
    HostInsnCounter host;
    host.start();
    for (auto _ : state) {
        cpu.gpr[T0] = iterations;
        cpu.gpr[RA] = k_stop;
        cpu.pc = k_code;
        const uint64_t before = g_dirty_ram_insns_run;
        while (cpu.pc && cpu.pc != k_stop) {
            uint32_t at = cpu.pc;
            cpu.pc = 0;
            if (!dirty_ram_dispatch(&cpu, at, k_stop)) {
                interp_block_cache_set_enabled(1);
                fntrace_restore_game_started(0);
                state.SkipWithError("dispatch refused");
                return;
            }
        }
        insns += g_dirty_ram_insns_run - before;
    }
    const uint64_t host_insns = host.stop();
    interp_block_cache_set_enabled(1);
    fntrace_restore_game_started(0);
    state.SetItemsProcessed(int64_t(insns));
    state.counters["guest_MIPS"] = benchmark::Counter(double(insns) / 1e6, benchmark::Counter::kIsRate);
    report_host_per_guest(state, host_insns, insns);
    state.counters["memo"] = double(g_interp_block_stats.memo_runs);
    state.counters["whole"] = double(g_interp_block_stats.memo_whole);
    state.counters["linked"] = double(g_interp_block_stats.linked);
}

// A self-loop with a word load, ALU steps and a word store.
constexpr uint32_t k_guest_loop[] = {
        i(0x0F, 0, S6, 0x8011),          // lui  s6, 0x8011
        i(0x23, S6, T1, 0),              // loop: lw t1, 0(s6)
        r(0, T2, T1, T2, 0, 0x21),       // addu t2, t2, t1
        r(0, T2, T0, T3, 0, 0x26),       // xor  t3, t2, t0
        r(0, 0, T3, T4, 3, 0x00),        // sll  t4, t3, 3
        i(0x2B, S6, T4, 4),              // sw   t4, 4(s6)
        i(0x09, T0, T0, 0xFFFF),         // addiu t0, t0, -1
        i(0x05, T0, 0, uint32_t(-7)),    // bne  t0, zero, loop
        i(0x0B, T4, T3, 100),            // sltiu t3, t4, 100 (delay slot)
        r(0, RA, 0, 0, 0, 0x08),         // jr   ra
        0,                               // nop
};

void BM_InterpGuestLoop(benchmark::State& state) {
    run_guest(state, k_guest_loop, sizeof k_guest_loop / 4, uint32_t(state.range(0)), int(state.range(1)));
}
// Second argument: 1 decoded-block cache on, 0 off (the figure before it).
BENCHMARK(BM_InterpGuestLoop)->Args({100000, 1})->Args({100000, 0});

// A four-instruction wait: a flag read and a countdown, as a guest polls a
// word its VBlank handler sets; nearly all of it is the cost between blocks.
void BM_InterpWaitLoop(benchmark::State& state) {
    const uint32_t prog[] = {
        i(0x0F, 0, S6, 0x8011),          // lui  s6, 0x8011
        i(0x23, S6, T1, 0),              // loop: lw t1, 0(s6)
        i(0x09, T0, T0, 0xFFFF),         // addiu t0, t0, -1
        i(0x05, T0, 0, uint32_t(-3)),    // bne  t0, zero, loop
        0,                               // nop (delay slot)
        r(0, RA, 0, 0, 0, 0x08),         // jr   ra
        0,                               // nop
    };
    run_guest(state, prog, sizeof prog / 4, uint32_t(state.range(0)), 1);
}
BENCHMARK(BM_InterpWaitLoop)->Arg(100000);

// Loads and stores of every width between RAM and the scratchpad, with a
// conditional branch over a store and a load in the loop's delay slot.
void BM_InterpLoadStoreBranch(benchmark::State& state) {
    const uint32_t prog[] = {
        i(0x0F, 0, S6, 0x8011),          // lui  s6, 0x8011
        i(0x0F, 0, S7, 0x1F80),          // lui  s7, 0x1f80
        i(0x23, S6, T1, 0),              // loop: lw t1, 0(s6)
        i(0x2B, S7, T1, 0x100),          // sw   t1, 0x100(s7)
        i(0x21, S6, T2, 2),              // lh   t2, 2(s6)
        i(0x28, S7, T2, 0x104),          // sb   t2, 0x104(s7)
        i(0x23, S7, T3, 0x100),          // lw   t3, 0x100(s7)
        i(0x04, T3, 0, 1),               // beq  t3, zero, skip
        i(0x29, S6, T3, 8),              // sh   t3, 8(s6) (delay slot)
        i(0x24, S7, T4, 0x104),          // skip: lbu t4, 0x104(s7)
        i(0x2B, S6, T4, 12),             // sw   t4, 12(s6)
        i(0x09, T0, T0, 0xFFFF),         // addiu t0, t0, -1
        i(0x05, T0, 0, uint32_t(-11)),   // bne  t0, zero, loop
        i(0x23, S6, T1, 4),              // lw   t1, 4(s6) (delay slot)
        r(0, RA, 0, 0, 0, 0x08),         // jr   ra
        0,                               // nop
    };
    run_guest(state, prog, sizeof prog / 4, uint32_t(state.range(0)), int(state.range(1)));
}
BENCHMARK(BM_InterpLoadStoreBranch)->Args({100000, 1})->Args({100000, 0});

// A status-port poll: a few cycles of guest time, then the catch-up every
// device-register access makes, with no device event due.
void BM_MmioSyncNoEventDue(benchmark::State& state) {
    psx_cycles_reset_for_boot();
    for (auto _ : state) {
        psx_cpu_charge(6);
        psx_devices_mmio_sync();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MmioSyncNoEventDue);

}  // namespace

namespace {
// Long register-only blocks: the per-step cost with little per-block overhead.
void BM_InterpAluBlock(benchmark::State& state) {
    std::vector<uint32_t> prog;
    prog.push_back(i(0x0F, 0, S6, 0x8011));
    for (int k = 0; k < 6; ++k) {
        prog.push_back(r(0, T2, T0, T2, 0, 0x21));   // addu t2, t2, t0
        prog.push_back(r(0, T2, T0, T3, 0, 0x26));   // xor  t3, t2, t0
        prog.push_back(r(0, 0, T3, T4, 3, 0x00));    // sll  t4, t3, 3
        prog.push_back(i(0x0B, T4, T1, 100));        // sltiu t1, t4, 100
    }
    prog.push_back(i(0x09, T0, T0, 0xFFFF));
    prog.push_back(i(0x05, T0, 0, uint32_t(-(int)prog.size())));
    prog.push_back(0);
    prog.push_back(r(0, RA, 0, 0, 0, 0x08));
    prog.push_back(0);
    run_guest(state, prog.data(), prog.size(), uint32_t(state.range(0)), 1);
}
BENCHMARK(BM_InterpAluBlock)->Arg(20000);
}  // namespace

// The shapes game code has, run with the game started (every word store
// then goes by the rules that hold after a game's entry). The same loops
// run as programs under psx-run (tests/guest/shape_*.S, BM_PsxRunShape).
namespace {
constexpr uint32_t jal(uint32_t target) { return 3u << 26 | (target >> 2 & 0x3FFFFFF); }

// BM_InterpGuestLoop's loop: a self-loop with a word store.
void BM_GameSelfLoopStore(benchmark::State& state) {
    run_guest(state, k_guest_loop, sizeof k_guest_loop / 4, uint32_t(state.range(0)), 1, true);
}
BENCHMARK(BM_GameSelfLoopStore)->Arg(100000);

// The same loop in two blocks, split by a BEQ that is never taken.
void BM_GameTwoBlockLoop(benchmark::State& state) {
    const uint32_t prog[] = {
        i(0x0F, 0, S6, 0x8011),          // lui  s6, 0x8011
        i(0x23, S6, T1, 0),              // loop: lw t1, 0(s6)
        r(0, T2, T1, T2, 0, 0x21),       // addu t2, t2, t1
        r(0, T2, T0, T3, 0, 0x26),       // xor  t3, t2, t0
        i(0x04, T0, 0, 6),               // beq  t0, zero, out (t0 is at least 1)
        0,                               // nop (delay slot)
        r(0, 0, T3, T4, 3, 0x00),        // sll  t4, t3, 3
        i(0x2B, S6, T4, 4),              // sw   t4, 4(s6)
        i(0x09, T0, T0, 0xFFFF),         // addiu t0, t0, -1
        i(0x05, T0, 0, uint32_t(-9)),    // bne  t0, zero, loop
        i(0x0B, T4, T3, 100),            // sltiu t3, t4, 100 (delay slot)
        r(0, RA, 0, 0, 0, 0x08),         // out: jr ra
        0,                               // nop
    };
    run_guest(state, prog, sizeof prog / 4, uint32_t(state.range(0)), 1, true);
}
BENCHMARK(BM_GameTwoBlockLoop)->Arg(100000);

// The same loop with its middle in a three-instruction leaf, called by JAL
// and left by JR RA.
void BM_GameCallLeafLoop(benchmark::State& state) {
    constexpr uint32_t leaf = k_code + 4 * 10;
    const uint32_t prog[] = {
        i(0x0F, 0, S6, 0x8011),          // lui  s6, 0x8011
        r(0, RA, 0, S0, 0, 0x21),        // addu s0, ra, zero
        i(0x23, S6, T1, 0),              // loop: lw t1, 0(s6)
        jal(leaf),                       // jal  leaf
        r(0, T2, T1, T2, 0, 0x21),       // addu t2, t2, t1 (delay slot)
        i(0x2B, S6, T4, 4),              // sw   t4, 4(s6)
        i(0x09, T0, T0, 0xFFFF),         // addiu t0, t0, -1
        i(0x05, T0, 0, uint32_t(-6)),    // bne  t0, zero, loop
        i(0x0B, T4, T3, 100),            // sltiu t3, t4, 100 (delay slot)
        r(0, S0, 0, 0, 0, 0x08),         // jr   s0
        r(0, T2, T0, T3, 0, 0x26),       // leaf: xor t3, t2, t0 (and jr s0's slot)
        r(0, RA, 0, 0, 0, 0x08),         // jr   ra
        r(0, 0, T3, T4, 3, 0x00),        // sll  t4, t3, 3 (delay slot)
    };
    run_guest(state, prog, sizeof prog / 4, uint32_t(state.range(0)), 1, true);
}
BENCHMARK(BM_GameCallLeafLoop)->Arg(100000);

// The same call made through a register, as a call through a function
// table is: JALR RA to the leaf's address in s7.
void BM_GameCallLeafJalrLoop(benchmark::State& state) {
    constexpr uint32_t leaf = k_code + 4 * 12;
    const uint32_t prog[] = {
        i(0x0F, 0, S6, 0x8011),          // lui  s6, 0x8011
        r(0, RA, 0, S0, 0, 0x21),        // addu s0, ra, zero
        i(0x0F, 0, S7, leaf >> 16),      // lui  s7, leaf
        i(0x0D, S7, S7, leaf & 0xFFFF),  // ori  s7, s7, leaf
        i(0x23, S6, T1, 0),              // loop: lw t1, 0(s6)
        r(0, S7, 0, RA, 0, 0x09),        // jalr ra, s7
        r(0, T2, T1, T2, 0, 0x21),       // addu t2, t2, t1 (delay slot)
        i(0x2B, S6, T4, 4),              // sw   t4, 4(s6)
        i(0x09, T0, T0, 0xFFFF),         // addiu t0, t0, -1
        i(0x05, T0, 0, uint32_t(-6)),    // bne  t0, zero, loop
        i(0x0B, T4, T3, 100),            // sltiu t3, t4, 100 (delay slot)
        r(0, S0, 0, 0, 0, 0x08),         // jr   s0
        r(0, T2, T0, T3, 0, 0x26),       // leaf: xor t3, t2, t0 (and jr s0's slot)
        r(0, RA, 0, 0, 0, 0x08),         // jr   ra
        r(0, 0, T3, T4, 3, 0x00),        // sll  t4, t3, 3 (delay slot)
    };
    run_guest(state, prog, sizeof prog / 4, uint32_t(state.range(0)), 1, true);
}
BENCHMARK(BM_GameCallLeafJalrLoop)->Arg(100000);

// A copy loop, four word loads and four word stores a pass: argument
// passes of 16 bytes from 0x80100000 to 0x80140000.
void BM_GameCopyLoop(benchmark::State& state) {
    const uint32_t prog[] = {
        i(0x0F, 0, A0, 0x8010),          // lui  a0, 0x8010
        i(0x0F, 0, A1, 0x8014),          // lui  a1, 0x8014
        i(0x23, A0, T1, 0),              // loop: lw t1, 0(a0)
        i(0x23, A0, T2, 4),              // lw   t2, 4(a0)
        i(0x23, A0, T3, 8),              // lw   t3, 8(a0)
        i(0x23, A0, T4, 12),             // lw   t4, 12(a0)
        i(0x2B, A1, T1, 0),              // sw   t1, 0(a1)
        i(0x2B, A1, T2, 4),              // sw   t2, 4(a1)
        i(0x2B, A1, T3, 8),              // sw   t3, 8(a1)
        i(0x2B, A1, T4, 12),             // sw   t4, 12(a1)
        i(0x09, A0, A0, 16),             // addiu a0, a0, 16
        i(0x09, T0, T0, 0xFFFF),         // addiu t0, t0, -1
        i(0x05, T0, 0, uint32_t(-11)),   // bne  t0, zero, loop
        i(0x09, A1, A1, 16),             // addiu a1, a1, 16 (delay slot)
        r(0, RA, 0, 0, 0, 0x08),         // jr   ra
        0,                               // nop
    };
    run_guest(state, prog, sizeof prog / 4, uint32_t(state.range(0)), 1, true);
}
BENCHMARK(BM_GameCopyLoop)->Arg(4096);

// A game's vertex loop: a vertex of three words from a RAM array into the
// GTE, RTPS, its screen point stored to an output array (the store waits on
// the command), the pointers bumped: argument passes.
void BM_GameGteVertexLoop(benchmark::State& state) {
    const uint32_t prog[] = {
        i(0x0F, 0, A0, 0x8010),          // lui  a0, 0x8010
        i(0x0F, 0, A1, 0x8014),          // lui  a1, 0x8014
        i(0x0D, 0, T1, 0x1000),          // ori  t1, zero, 0x1000
        r(0x12, 6, T1, 0, 0, 0),         // ctc2 t1, r11r12
        r(0x12, 6, T1, 4, 0, 0),         // ctc2 t1, r33
        i(0x32, A0, 0, 0),               // loop: lwc2 vxy0, 0(a0)
        i(0x32, A0, 1, 4),               // lwc2 vz0, 4(a0)
        i(0x32, A0, 6, 8),               // lwc2 rgbc, 8(a0)
        0x4A180001u,                     // rtps
        i(0x3A, A1, 14, 0),              // swc2 sxy2, 0(a1)
        i(0x09, A0, A0, 12),             // addiu a0, a0, 12
        i(0x09, T0, T0, 0xFFFF),         // addiu t0, t0, -1
        i(0x05, T0, 0, uint32_t(-8)),    // bne  t0, zero, loop
        i(0x09, A1, A1, 4),              // addiu a1, a1, 4 (delay slot)
        r(0, RA, 0, 0, 0, 0x08),         // jr   ra
        0,                               // nop
    };
    run_guest(state, prog, sizeof prog / 4, uint32_t(state.range(0)), 1, true);
}
BENCHMARK(BM_GameGteVertexLoop)->Arg(4096);
}  // namespace
