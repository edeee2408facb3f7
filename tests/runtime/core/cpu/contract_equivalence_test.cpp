// The inline contract routines that generated code carries against the
// runtime's own routines: the same instruction sequences from the same state
// must leave the same count, batch, CPU record, RAM and device history.
#include "runtime/include/psx_contract.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/dispatch/data_shards.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/memory/memory.h"
#include "runtime/devices/spu/spu.h"
#include "tests/runtime/core/timing/cycles_fakes.h"

using namespace cyc_test;

namespace {

// One table of the routines under test, so run drives either set through the same code. Both
// tables fill it by position, and charge, cpu_charge and advance share a signature, so the
// compiler would not notice two of them swapped.
struct Forms {
    void (*step)(CPUState*, uint32_t);
    void (*charge)(uint32_t);
    void (*cpu_charge)(uint32_t);
    void (*advance)(uint32_t);
    void (*flush)(void);
    void (*defer_flush)(void);
    void (*defer_cleanup)(void);
    uint32_t (*load_word)(CPUState*, uint32_t, uint32_t, uint32_t);
    uint32_t (*load_half)(CPUState*, uint32_t, uint32_t, uint32_t);
    uint32_t (*lwl)(CPUState*, uint32_t, uint32_t, uint32_t);
    uint32_t (*lwr)(CPUState*, uint32_t, uint32_t, uint32_t);
    void (*swl)(CPUState*, uint32_t, uint32_t);
    void (*swr)(CPUState*, uint32_t, uint32_t);
};

// The psx_contract names are the header's inline forms; the :: names in the next table are the
// runtime's global functions.
const Forms k_inline = {
    psx_contract::psx_cyc_step,      psx_contract::psx_cyc_charge,        psx_contract::psx_cpu_charge,
    psx_contract::psx_advance_cycles, psx_contract::psx_cyc_batch_flush,  psx_contract::psx_cyc_bb_defer_flush,
    psx_contract::psx_cyc_bb_defer_cleanup, psx_contract::psx_cyc_load_word, psx_contract::psx_cyc_load_half,
    psx_contract::psx_lwl,           psx_contract::psx_lwr,               psx_contract::psx_swl,
    psx_contract::psx_swr,
};

const Forms k_runtime = {
    ::psx_cyc_step,      ::psx_cyc_charge,      ::psx_cpu_charge,   ::psx_advance_cycles, ::psx_cyc_batch_flush,
    ::psx_cyc_bb_defer_flush, ::psx_cyc_bb_defer_cleanup, ::psx_cyc_load_word, ::psx_cyc_load_half,
    ::psx_lwl,           ::psx_lwr,             ::psx_swl,          ::psx_swr,
};

// kOpKinds is a count, 15 here, not an operation. make_program draws a kind modulo it, so a new
// kind goes before it and needs a case in run.
enum OpKind { kStep, kCharge, kCpuCharge, kAdvance, kFlush, kDeferEnter, kDeferCleanup, kDeferFlush,
              kLoadWord, kLoadHalf, kLwl, kLwr, kSwl, kSwr, kMuldiv, kOpKinds };

// The operands depend on the kind: a is a mask, an amount or an address; b is the target register
// of a load or the value of a store; c is a register mask for loads.
struct Op {
    OpKind kind;
    uint32_t a, b, c;
};

std::vector<Op> make_program(uint32_t seed, size_t n) {
    uint32_t x = seed;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        // The low bits of a power-of-two congruential generator repeat quickly, so the bottom
        // eight are dropped, leaving values below 2 to the power 24.
        return x >> 8;
    };
    static const uint32_t k_devices[] = {0x1F800010, 0x1F801C04, 0x1F801800, 0x1F801110, 0xBFC00100};
    std::vector<Op> prog;
    for (size_t i = 0; i < n; ++i) {
        Op op{OpKind(next() % kOpKinds), 0, 0, 0};
        uint32_t r = next();
        // About one address in eight comes from k_devices. The rest fall in the first 0x2000 bytes
        // of RAM, which run fills and copies out, or in their mirror: r = 0x15 gives 0x80000015
        // with 0x200000 added, 0x80200015.
        uint32_t addr = (r & 7) == 0 ? k_devices[(r >> 3) % 5] : 0x80000000u | (r & 0x1FFF) | ((r & 0x10) ? 0x200000 : 0);
        switch (op.kind) {
            case kStep: op.a = next() & 0xFFFFFFFFu & ((next() & 1) ? 0x0000FF00u : 0xFFFFFFFFu); break;
            case kCharge:
            case kCpuCharge: op.a = (next() % 5 == 0) ? next() % 200 : next() % 4 + 1; break;
            case kAdvance: op.a = next() % 300; break;
            case kLoadWord: case kLoadHalf: case kLwl: case kLwr:
                op.a = addr;
                op.b = next() % 32;
                op.c = (next() & 1) ? 1u << (next() % 32) : 0;
                break;
            case kSwl: case kSwr: op.a = addr; op.b = next(); break;
            case kMuldiv: op.a = next() % 40; break;
            default: break;
        }
        prog.push_back(op);
    }
    return prog;
}

struct Config {
    const char* name;
    // Fixed point with 16 fraction bits: 65536 is 1, 32768 a half and 21845 about a third.
    uint32_t recip;
    uint32_t gcs_batch;
    int conservative;
    int local_acc;
    int load_delay;
    int ls_mode;
};

struct Outcome {
    uint64_t count, deadline;
    uint32_t batch, limit, frac, acc;
    int32_t defer;
    uint32_t reads;
    CPUState cpu;
    uint64_t advanced[kDevCount];
    uint32_t sched;
    std::vector<uint8_t> ram;
};

uint32_t g_acc;

// Runs one program through one form and returns a copy of the state to compare. The settings come
// after reset_cycle_core because the reset puts some of them back, such as g_psx_load_delay to -1.
Outcome run(const Forms& f, const Config& cfg, const std::vector<Op>& prog) {
    reset_cycle_core();
    spu_init();  // the programs store into SPU registers; both forms start from the same SPU
    fake().distance[kTimers] = 97;
    fake().period[kTimers] = 97;
    fake().distance[kSpu] = 768;
    fake().period[kSpu] = 768;
    fake().distance[kIrq] = 5000;
    fake().period[kIrq] = 5000;
    g_psx_gcs_recip_q16 = cfg.recip;
    g_psx_gcs_batch = cfg.gcs_batch;
    g_event_step_conservative = cfg.conservative;
    g_psx_load_delay = cfg.load_delay;
    g_ls_mode = cfg.ls_mode;
    g_acc = 0;
    g_psx_cyc_local_acc = cfg.local_acc ? &g_acc : nullptr;
    uint8_t* ram = memory_get_ram_ptr();
    // Neighbouring bytes differ by 7, so a byte merged into the wrong lane shows. The fill also
    // wipes what the previous run stored.
    for (uint32_t i = 0; i < 0x2000; ++i) ram[i] = uint8_t(i * 7 + 3);
    std::memset(memory_get_scratchpad_ptr(), 0x5A, 0x400);
    CPUState cpu = fresh_cpu();
    uint32_t reads = 0;
    for (const Op& op : prog) {
        switch (op.kind) {
            case kStep: f.step(&cpu, op.a); break;
            case kCharge: f.charge(op.a); break;
            case kCpuCharge: f.cpu_charge(op.a); break;
            case kAdvance: f.advance(op.a); break;
            case kFlush: f.flush(); break;
            case kDeferEnter:
                // Random programs enter deferral without a matching cleanup, so the nesting depth
                // is capped at 4 here.
                if (g_psx_cyc_bb_defer < 4) ++g_psx_cyc_bb_defer;
                break;
            case kDeferCleanup: f.defer_cleanup(); break;
            case kDeferFlush: f.defer_flush(); break;
            // Program addresses may be unaligned, so word and half loads round them down; lwl,
            // lwr, swl and swr take them as they are. XOR folds the loaded values into one word to
            // compare.
            case kLoadWord: reads ^= f.load_word(&cpu, op.a & ~3u, op.b, op.c); break;
            case kLoadHalf: reads ^= f.load_half(&cpu, op.a & ~1u, op.b, op.c); break;
            case kLwl: cpu.gpr[op.b] = f.lwl(&cpu, op.a, op.b, op.c); break;
            case kLwr: cpu.gpr[op.b] = f.lwr(&cpu, op.a, op.b, op.c); break;
            case kSwl: f.swl(&cpu, op.a, op.b); break;
            case kSwr: f.swr(&cpu, op.a, op.b); break;
            case kMuldiv:
                // Odd amounts stall and even ones set: 7 stalls, 8 passes 8 to psx_muldiv_set.
                // Both forms share these two functions.
                if (op.a & 1) psx_muldiv_stall(&cpu);
                else psx_muldiv_set(&cpu, op.a);
                break;
            default: break;
        }
        // Register 0 reads as zero on MIPS, but lwl and lwr above may have had it as their target.
        cpu.gpr[0] = 0;
    }
    Outcome o;
    o.count = psx_cycle_count;
    o.deadline = psx_next_service_cycle;
    o.batch = g_psx_cyc_batch;
    o.limit = g_psx_cyc_batch_limit;
    o.frac = g_psx_gcs_frac;
    o.acc = g_acc;
    o.defer = g_psx_cyc_bb_defer;
    o.reads = reads;
    o.cpu = cpu;
    for (int d = 0; d < kDevCount; ++d) o.advanced[d] = fake().advanced[d];
    o.sched = fake().sched_calls;
    o.ram.assign(ram, ram + 0x2000);
    // Cleared after the snapshot so that neither setting leaks into the next run or test.
    g_psx_cyc_local_acc = nullptr;
    g_ls_mode = 0;
    return o;
}

class ContractForms : public ::testing::TestWithParam<Config> {
protected:
    void TearDown() override {
        // Leave the cycle core as later tests expect it: unit scale, no batch, real devices.
        reset_cycle_core();
        psx_cycles_set_device_ops(nullptr);
    }
};

TEST_P(ContractForms, InlineAndRuntimeRoutinesGiveIdenticalCounts) {
    const Config cfg = GetParam();
    for (uint32_t seed : {1u, 2u, 3u, 0xC0FFEEu}) {
        std::vector<Op> prog = make_program(seed, 4000);
        Outcome a = run(k_inline, cfg, prog);
        Outcome b = run(k_runtime, cfg, prog);
        SCOPED_TRACE(seed);
        // Guards against two idle runs agreeing. Cycles not yet folded into the count still sit in
        // the batch, so the two are added.
        EXPECT_GT(a.count + a.batch, 1000u);
        EXPECT_EQ(a.count, b.count);
        EXPECT_EQ(a.deadline, b.deadline);
        EXPECT_EQ(a.batch, b.batch);
        EXPECT_EQ(a.limit, b.limit);
        EXPECT_EQ(a.frac, b.frac);
        EXPECT_EQ(a.acc, b.acc);
        EXPECT_EQ(a.defer, b.defer);
        EXPECT_EQ(a.reads, b.reads);
        EXPECT_EQ(0, std::memcmp(&a.cpu, &b.cpu, sizeof a.cpu));
        for (int d = 0; d < kDevCount; ++d) EXPECT_EQ(a.advanced[d], b.advanced[d]) << d;
        EXPECT_EQ(a.sched, b.sched);
        EXPECT_EQ(a.ram, b.ram);
    }
}

// Each entry after Plain changes one setting, except ScaleTwoBatched, which changes two. The last
// argument turns the name into a test suffix, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Configs, ContractForms,
                         ::testing::Values(Config{"Plain", 65536, 0, 0, 0, 1, 0},
                                           Config{"ScaleThree", 21845, 0, 0, 0, 1, 0},
                                           Config{"ScaleTwoBatched", 32768, 1, 0, 0, 1, 0},
                                           Config{"Conservative", 65536, 0, 1, 0, 1, 0},
                                           Config{"LocalAccumulator", 65536, 0, 0, 1, 1, 0},
                                           Config{"LoadDelayOff", 65536, 0, 0, 0, 0, 0},
                                           Config{"LockstepRecording", 65536, 0, 0, 0, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ContractHeader, ReadsTheLoadDelaySwitchOnFirstUse) {
    reset_cycle_core();
    // -1 marks the switch as not read yet; the first load must replace it with 1 by itself.
    ASSERT_EQ(-1, g_psx_load_delay);
    CPUState cpu = fresh_cpu();
    psx_contract::psx_cyc_load_word(&cpu, 0x80000000, 8, 0);
    EXPECT_EQ(1, g_psx_load_delay);
    EXPECT_EQ(8u, psx_get_cycle_count());
    reset_cycle_core();
    psx_cycles_set_device_ops(nullptr);
}

}  // namespace
