// The decoded-block cache against the plain run loop: every guest program runs
// once with the cache off and once with it on, from the same power-on state,
// and must leave the same registers, RAM, guest time, instruction counts,
// executed-code bitmaps and interrupt-check history.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/cpu/cpu_record.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/cpu/interp_block.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/dispatch/scheduler.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/irq_internal.h"
#include "runtime/include/cpu_state.h"
#include "tests/support/guest_exe.h"

namespace {

// Everything a run may change that the comparison looks at.
struct Outcome {
    std::vector<uint8_t> cpu;  // CPUState without the bus callbacks
    std::vector<uint8_t> ram, scratch;
    std::vector<uint32_t> exec_bits;
    uint64_t cycles = 0, insns = 0;
    IrqStats irq{};
    uint32_t end_pc = 0;
};

// Runs guest programs with the block cache off or on and compares the outcomes. Memory, counters
// and the cache switch are globals shared by all runs, so each run starts with its own power_on,
// and its results must be copied into an Outcome before the next run wipes them.
class BlockCache : public ::testing::Test {
protected:
    CPUState cpu;

    void SetUp() override { power_on(); }
    // The SR and Cause pointers lead into this fixture's cpu member, so they are cleared before it
    // is destroyed. The cache is switched back on because a plain run leaves it off for whatever
    // test comes next.
    void TearDown() override {
        interp_block_cache_set_enabled(1);
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
        psx_scheduler_reset_for_test();
        psx_dispatch_reset_for_test();
    }

    void power_on() {
        interp_power_on_reset();
        psx_dispatch_reset_for_test();
        fntrace_reset_for_test();
        traps_power_on_reset();
        psx_scheduler_reset_for_test();
        std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
        std::memset(memory_get_scratchpad_ptr(), 0, 1024);
        dirty_ram_boot_clear();
        psx_cycles_reset_for_boot();
        // The CPU state is constructed before its SR and Cause registers are handed out by address
        // below, so the memory and interrupt code start from initialised values.
        psx_cpu_state_construct(&cpu);
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        interrupts_init();
        g_irq_stats = {};
        const PsxBiosBackend* b = psx_bios_find("LLE (interpreted BIOS)");
        ASSERT_NE(nullptr, b);
        ASSERT_TRUE(psx_bios_activate(b));
    }

    // Side-loads build/guest/<name>.exe and runs it through the scheduler
    // until it returns to address 0.
    Outcome run(const std::string& name, bool cached) {
        power_on();
        interp_block_cache_set_enabled(cached);
        const auto exe = kelvane_test::read_file_bytes(kelvane_test::guest_exe_path(name));
        EXPECT_GT(exe.size(), 2048u) << name;
        Outcome o;
        // EXPECT doesn't stop the function, and the header reads below need these bytes; a missing
        // or short file therefore returns an empty Outcome.
        if (exe.size() <= 2048) return o;
        auto rd = [&](size_t at) {
            uint32_t v;
            std::memcpy(&v, &exe[at], 4);
            return v;
        };
        // PS-X EXE header fields: the start PC at 0x10 and the load address at 0x18, with the code
        // following the 2048-byte header. The size comes from the file length, not from the
        // header.
        const uint32_t entry = rd(0x10), addr = rd(0x18), size = uint32_t(exe.size() - 2048);
        // The mask drops the segment bits, turning an address such as 0x80010000 into the RAM
        // offset 0x10000.
        std::memcpy(memory_get_ram_ptr() + (addr & 0x1FFFFFFF), exe.data() + 2048, size);
        // A program that ends by spinning on itself returns instead (jr ra).
        for (uint32_t off = 0; off + 4 <= size; off += 4) {
            uint8_t* at = memory_get_ram_ptr() + (addr & 0x1FFFFFFF) + off;
            uint32_t w;
            std::memcpy(&w, at, 4);
            // BEQ r0, r0, -1, a branch to itself. The scan covers every aligned word of the image,
            // data included, and the same patch is made for both cache modes, so the comparison
            // stays fair.
            if (w == 0x1000FFFFu) {
                w = 0x03E00008u;
                std::memcpy(at, &w, 4);
            }
        }
        dirty_ram_mark_executable_range(addr & 0x1FFFFFFF, size);
        cpu.pc = entry;
        cpu.gpr[29] = 0x801FFF00;
        // With RA at 0, the program's final JR RA lands on address 0, the end PC that expect_same
        // requires.
        cpu.gpr[31] = 0;
        const uint64_t before = psx_get_cycle_count();
        psx_scheduler_run(&cpu);
        o.cycles = psx_get_cycle_count() - before;
        o.insns = g_dirty_ram_insns_run;
        o.end_pc = cpu.pc;
        const uint8_t* c = reinterpret_cast<const uint8_t*>(&cpu);
        // Copies the state in two pieces, skipping the members from read_word up to
        // muldiv_ready_cycle. A member added between those two would silently drop out of the
        // comparison.
        o.cpu.assign(c, c + offsetof(CPUState, read_word));
        o.cpu.insert(o.cpu.end(), c + offsetof(CPUState, muldiv_ready_cycle), c + sizeof(CPUState));
        o.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
        o.scratch.assign(memory_get_scratchpad_ptr(), memory_get_scratchpad_ptr() + 1024);
        o.exec_bits.assign(g_dirty_ram_exec_pc_bitmap, g_dirty_ram_exec_pc_bitmap + DIRTY_PC_BITMAP_WORDS);
        o.irq = g_irq_stats;
        return o;
    }

    static void expect_same(const Outcome& plain, const Outcome& cached, const std::string& name) {
        // Checked against 0 and not just against the other run, since two runs that stopped early
        // at the same place would otherwise match.
        EXPECT_EQ(0u, plain.end_pc) << name << " did not run to its end";
        EXPECT_EQ(plain.end_pc, cached.end_pc) << name;
        EXPECT_EQ(plain.cycles, cached.cycles) << name << ": guest time";
        EXPECT_EQ(plain.insns, cached.insns) << name << ": instructions run";
        ASSERT_EQ(plain.cpu.size(), cached.cpu.size());
        // Only the first differing byte is reported. Past the first copied piece, the index is no
        // longer an offset into CPUState, because the skipped members are missing from the vector.
        for (size_t i = 0; i < plain.cpu.size(); ++i)
            if (plain.cpu[i] != cached.cpu[i]) {
                ADD_FAILURE() << name << ": CPU state differs at byte " << i;
                break;
            }
        for (uint32_t r = 0; r < 32; ++r) {
            uint32_t a, b;
            // Relies on the general registers being the first thing in CPUState, four bytes each.
            std::memcpy(&a, &plain.cpu[4 * r], 4);
            std::memcpy(&b, &cached.cpu[4 * r], 4);
            EXPECT_EQ(a, b) << name << ": r" << r;
        }
        EXPECT_TRUE(plain.ram == cached.ram) << name << ": RAM differs";
        EXPECT_TRUE(plain.scratch == cached.scratch) << name << ": scratchpad differs";
        EXPECT_TRUE(plain.exec_bits == cached.exec_bits) << name << ": executed-code bitmap differs";
        EXPECT_EQ(0, std::memcmp(&plain.irq, &cached.irq, sizeof(IrqStats)))
            << name << ": interrupt checks or deliveries differ";
        // The memcmp above already covers these two counters; comparing them again puts their
        // values in the failure message.
        EXPECT_EQ(plain.irq.cp_entries, cached.irq.cp_entries) << name;
        EXPECT_EQ(plain.irq.cp_deliveries, cached.irq.cp_deliveries) << name;
    }
};

// Takes a guest address and keeps its offset within 2 MB of RAM, so 0x80000100 reads offset 0x100.
uint32_t word_at(const Outcome& o, uint32_t address) {
    uint32_t v;
    std::memcpy(&v, &o.ram[address & 0x1FFFFF], 4);
    return v;
}

const char* const k_programs[] = {
    "time_straight", "time_loop", "time_loads", "time_mult", "time_icache", "time_syscall",
    "interp_alu", "interp_shift", "interp_muldiv", "interp_loadstore", "interp_branch", "interp_cop0",
    "interp_adel", "gte_basic", "interp_block_irq", "interp_block_smc",
};

TEST_F(BlockCache, GuestProgramsMatchTheUncachedLoop) {
    for (const char* name : k_programs) {
        const Outcome plain = run(name, false);
        // Has to be saved before the cached run, which counts its builds in the same global.
        const uint64_t plain_builds = g_interp_block_stats.builds;
        const Outcome cached = run(name, true);
        EXPECT_EQ(0u, plain_builds) << name << ": the switch turns the cache off";
        expect_same(plain, cached, name);
    }
}

TEST_F(BlockCache, InterruptsLandInsideLoopBlocks) {
    const Outcome plain = run("interp_block_irq", false);
    const Outcome cached = run("interp_block_irq", true);
    // The counters describe the latest run, so the cached run must come second.
    EXPECT_GT(g_interp_block_stats.entries, 1000u) << "the loop ran from cached blocks";
    const uint32_t taken = word_at(cached, 0x80000100);
    EXPECT_GT(taken, 20u) << "timer interrupts were taken during the loop";
    EXPECT_EQ(word_at(plain, 0x80000100), taken);
    // Entries start at index 1: interrupt 1 is at 0x80000204, and the bound of 256 ends the
    // comparison at 0x800005FC. Equal EPCs show that a cached block takes each interrupt at the
    // same instruction as the plain loop.
    for (uint32_t i = 1; i <= taken && i < 256; ++i)
        EXPECT_EQ(word_at(plain, 0x80000200 + 4 * i), word_at(cached, 0x80000200 + 4 * i)) << "EPC of interrupt " << i;
}

// After the general comparison, fixed values are checked on the cached run, because two runs that
// were wrong in the same way would still agree with each other.
TEST_F(BlockCache, SelfModifyingCodeAndDelaySlotFaults) {
    const Outcome plain = run("interp_block_smc", false);
    const Outcome cached = run("interp_block_smc", true);
    expect_same(plain, cached, "interp_block_smc");
    auto reg = [](const Outcome& o, int r) {
        uint32_t v;
        std::memcpy(&v, &o.cpu[4 * r], 4);
        return v;
    };
    EXPECT_EQ(1275u, reg(cached, 4)) << "each pass ran the ADDIU its predecessor wrote (1 + 2 + ... + 50)";
    EXPECT_EQ(630u, reg(cached, 5)) << "each call ran the rewritten function (3 + 6 + ... + 60)";
    EXPECT_EQ(0x80110003u, reg(cached, 22)) << "BadVaddr";
    // The mask keeps BD (bit 31) and the exception code (bits 2 to 6). Code 4 shifted left by two
    // is 0x10, and BD adds 0x80000000.
    EXPECT_EQ(0x80000010u, reg(cached, 21) & 0x8000007Cu) << "Cause: load address error, BD set";
    EXPECT_EQ(0u, reg(cached, 25)) << "the branch did not go on after the faulting slot";
    EXPECT_GT(g_interp_block_stats.stale, 0u) << "rewritten code was decoded again";
}

}  // namespace
