// The decoded-block cache against the plain run loop: every guest program runs
// once with the cache off and once with it on, from the same power-on state,
// and must leave the same registers, RAM, guest time, instruction counts,
// executed-code bitmaps and interrupt-check history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "debug/commands/trace_watch_handlers.h"
#include "debug/server/debug_server_core.h"
#include "runtime/cdrom/drive/cdrom.h"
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
#include "runtime/core/timing/cycles_scale.h"
#include "runtime/core/timing/icache.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/timing/irq_internal.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/devices/timers/timers.h"
#include "runtime/diag/hooks.h"
#include "runtime/ext/mod_hooks.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/host/env.h"
#include "runtime/include/cpu_state.h"
#include "runtime/include/psx_contract.h"
#include "runtime/patches/pgxp.h"
#include "runtime/patches/widescreen/ws_sites.h"
#include "tests/runtime/core/cpu/interp_harness.h"
#include "tests/support/guest_exe.h"

namespace {

// Everything a run may change that the comparison looks at.
struct Outcome {
    std::vector<uint8_t> cpu;  // CPUState without the bus callbacks
    std::vector<uint8_t> ram, scratch;
    std::vector<uint32_t> exec_bits;
    uint64_t cycles = 0, insns = 0;
    uint64_t kseg2_reads = 0, kseg2_writes = 0;  // the bus's ignored KSEG2 accesses
    IrqStats irq{};
    uint32_t end_pc = 0;
    uint64_t stores = 0;             // the guest's stores the run counted
    uint32_t last_store_pc = 0;      // and the last one's instruction
    std::vector<PGXPValue> shadows;  // BlockCache::shadow_words' then the registers' (with PGXP on)
    // The general registers' scalars live for their values (PGXP on; the rest zeroed).
    std::vector<PGXPScalar> scalars;
};

void expect_same_interrupts(const Outcome& plain, const Outcome& cached, const std::string& name,
                            uint32_t at_least);
uint32_t word_at(const Outcome& o, uint32_t address);

class BlockCache : public ::testing::Test {
protected:
    CPUState cpu;

    void SetUp() override { power_on(); }
    void TearDown() override {
        modes_off();
        g_interp_legs_gen_verify = false;
        interp_block_cache_set_enabled(1);
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
        psx_scheduler_reset_for_test();
        psx_dispatch_reset_for_test();
    }

    // Idle skip and PGXP outlast a run: each run starts with them off.
    void modes_off() {
        if (idle_skip) {
            unsetenv("PSX_IDLE_SKIP");
            env_reset_for_test();
            g_idle_skip_enabled = -1;
            psx_idle_skip_power_on_reset();
        }
        pgxp_power_on_reset();
        idle_skip = pgxp_cpu = pgxp_geometry = false;
    }
    // Modes 0, 1, 2: plain, PGXP CPU mode, PGXP geometry; the name says which.
    std::string pgxp_mode_named(const char* program, int mode) {
        modes_off();
        pgxp_cpu = mode == 1;
        pgxp_geometry = mode == 2;
        return std::string(program) + (mode == 1 ? " (PGXP CPU mode)" : mode == 2 ? " (PGXP geometry)" : "");
    }

    // program run uncached and cached with idle skip off, then on (the cache
    // model off where off): checks(name, idle, cached) on each pair, then
    // the cached run's state and interrupts (more than irqs taken) as the
    // uncached one has them, and with idle skip as without it.
    template <typename Checks>
    void against_uncached_idle_both(const char* program, bool off, uint32_t irqs, Checks&& checks,
                                    bool same_skips = false) {
        Outcome first;
        for (const bool idle : {false, true}) {
            // (Not left on by the case before.)
            modes_off();
            icache_off = off;
            idle_skip = idle;
            const std::string name = std::string(program) + (off ? " (cache model off)" : "") + (idle ? " (idle skip)" : "");
            const Outcome plain = run(program, false);
            const uint64_t skips = g_idle_skip_count;
            const Outcome cached = run(program, true);
            if (same_skips) {
                EXPECT_EQ(skips, g_idle_skip_count) << name << ": waits skipped";
            }
            checks(name, idle, cached);
            expect_same(plain, cached, name);
            expect_same_interrupts(plain, cached, name, irqs);
            if (!idle) first = cached;
            else expect_same(first, cached, name + " against the run without idle skip");
        }
        icache_off = false;
    }

    // program run uncached and cached plain, in PGXP geometry and in CPU
    // mode: its loops from cached blocks, the state and interrupts (more
    // than irqs taken) as the uncached run has them, and in either PGXP
    // mode the shadows of shadow_words too.
    void against_uncached_pgxp_modes(const char* program, uint32_t irqs) {
        for (const int mode : {0, 1, 2}) {
            modes_off();
            pgxp_geometry = mode == 1;
            pgxp_cpu = mode == 2;
            const std::string name =
                std::string(program) + (mode == 1 ? " (PGXP geometry)" : mode == 2 ? " (PGXP CPU mode)" : "");
            const Outcome plain = run(program, false);
            const Outcome cached = run(program, true);
            EXPECT_GT(g_interp_block_stats.entries, 1000u) << name << ": the loops ran from cached blocks";
            expect_same(plain, cached, name);
            expect_same_interrupts(plain, cached, name, irqs);
            if (mode != 0) expect_same_shadows(plain, cached, name);
            if (mode != 0 && scalars_too) expect_same_scalars(plain, cached, name);
        }
        modes_off();
    }

    // against_uncached_pgxp_modes, then program once more cached in CPU mode
    // (left on), whose counts the caller reads: that run.
    Outcome against_uncached_then_cpu(const char* program, uint32_t irqs) {
        against_uncached_pgxp_modes(program, irqs);
        pgxp_cpu = true;
        return run(program, true);
    }

    // A ring of the ring_repeat family against the uncached ring in every
    // mode: the handler's copies, the rows' words and shadows, scalars too;
    // with `repeats` named, in both PGXP modes more than 30 runs that
    // tracked nothing once their laps came back (`repeats`).
    void ring_repeat_against_uncached(const char* program, const char* repeats) {
        watch_words(0x80111000, 0x80112000);  // (the handler's copies)
        shadow_words.push_back(0x80110060);
        watch_words(0x80110100, 0x80110500);
        watch_words(0x80110800, 0x80110900);
        scalars_too = true;
        against_uncached_pgxp_modes(program, 40);
        if (repeats)
            for (const int mode : {1, 2}) {
                const std::string name = pgxp_mode_named(program, mode);
                run(program, true);
                EXPECT_GT(g_interp_block_stats.pgxp_repeat_runs, 30u) << name << ": " << repeats;
            }
        modes_off();
    }

    // A loop counting a halfword against the uncached loop, as the half-count
    // fixtures run it: its words from 0x80110010 to `counts`, rows of `rows`
    // bytes from 0x80110200 whose first word is `first` (the count in the
    // lower half), the handler's logs, scalars too, and in CPU mode more than
    // `steady` passes run steady (`how`).
    void half_counts_against_uncached(const char* program, uint32_t counts, uint32_t rows, uint32_t first,
                                      uint64_t steady, const char* how) {
        watch_words(0x80110010, counts);
        watch_words(0x80110200, 0x80110200 + rows);
        watch_words(0x80110800, 0x80110C00);  // the handler's logs
        scalars_too = true;
        const Outcome o = against_uncached_then_cpu(program, 20);
        EXPECT_EQ(word_at(o, 0x80110200), first) << "the loop counted in the lower half";
        EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, steady) << how;
        modes_off();
    }

    // program run uncached and cached plain, in PGXP CPU mode and in
    // geometry (pgxp_mode_named's modes): the state and interrupts (more
    // than irqs taken) as the uncached run has them, and the shadows of
    // shadow_words; then checks(name, mode, cached), the cached run's counts
    // still in g_interp_block_stats.
    template <typename Checks>
    void against_uncached_named_modes(const char* program, uint32_t irqs, Checks&& checks) {
        for (const int mode : {0, 1, 2}) {
            const std::string name = pgxp_mode_named(program, mode);
            const Outcome plain = run(program, false);
            const Outcome cached = run(program, true);
            expect_same(plain, cached, name);
            expect_same_interrupts(plain, cached, name, irqs);
            expect_same_shadows(plain, cached, name);
            checks(name, mode, cached);
        }
        modes_off();
    }

    // The t[g][j] self-loops of interp_block_steady_row.inc (g's word, the
    // table and the logs by round watched) as against_uncached_named_modes
    // runs them, g run to 0xE5 and the passes steady in CPU mode; then
    // checks(name, cached).
    template <typename Checks>
    void against_uncached_steady_rows(const char* program, Checks&& checks) {
        watch_words(0x80110000, 0x80110200);
        watch_words(0x80110400, 0x80111010);
        watch_words(0x80111400, 0x80112010);
        against_uncached_named_modes(program, 20, [&](const std::string& name, int mode, const Outcome& cached) {
            EXPECT_EQ(0xE5u, word_at(cached, 0x80110100)) << name << ": g";
            checks(name, cached);
            if (mode == 1) {
                EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 0x100u) << name << ": the passes ran steady";
            }
        });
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
        psx_cpu_state_construct(&cpu);
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        interrupts_init();
        cdrom_power_on_reset();  // both runs talk to the drive as power-on leaves it
        timers_power_on_reset();  // and count the root counters from power-on
        g_irq_stats = {};
        const PsxBiosBackend* b = psx_bios_find("LLE (interpreted BIOS)");
        ASSERT_NE(nullptr, b);
        ASSERT_TRUE(psx_bios_activate(b));
    }

    // Side-loads build/guest/<name>.exe and runs it through the scheduler
    // until it returns to address 0.
    bool icache_off = false;
    // Idle skip on (PSX_IDLE_SKIP), its tracking from power-on for each run.
    bool idle_skip = false;
    // PGXP CPU mode on for the run, with precise shadows seeded on these
    // words as loaded; the shadows of shadow_words (and of the registers)
    // are kept in the outcome.
    bool pgxp_cpu = false;
    // PGXP on without CPU mode (geometry correction alone), as pgxp_cpu otherwise.
    bool pgxp_geometry = false;
    std::vector<uint32_t> pgxp_seeds, shadow_words;
    // The words [from, to) kept in the outcome's shadows.
    void watch_words(uint32_t from, uint32_t to) {
        for (uint32_t a = from; a < to; a += 4) shadow_words.push_back(a);
    }
    // Rows of `words` words each, one every `stride` bytes from `first` to
    // `end` past 0x80110000, as the fixtures store their results by count.
    void watch_rows(uint32_t first, uint32_t end, uint32_t stride, uint32_t words) {
        for (uint32_t k = first; k < end; k += stride) watch_words(0x80110000 + k, 0x80110000 + k + 4 * words);
    }
    // A reader of the PGXP store ring for the run (one outlives a power-on,
    // so each run sets it: without, the stores take their inline forms).
    bool store_ring_reader = false;
    // against_uncached_pgxp_modes compares the registers' scalars too.
    bool scalars_too = false;
    // Device operations for the run (null: the devices' own).
    const PsxDeviceOps* device_ops = nullptr;

    Outcome run(const std::string& name, bool cached) {
        if (idle_skip) {
            setenv("PSX_IDLE_SKIP", "1", 1);
            env_reset_for_test();
        }
        power_on();
        if (device_ops) psx_cycles_set_device_ops(device_ops);
        if (icache_off) g_psx_icache_active = 0;
        interp_block_cache_set_enabled(cached);
        if (idle_skip) {
            g_idle_skip_enabled = -1;  // read again
            psx_idle_skip_power_on_reset();
        }
        const auto exe = kelvane_test::read_file_bytes(kelvane_test::guest_exe_path(name));
        EXPECT_GT(exe.size(), 2048u) << name;
        Outcome o;
        if (exe.size() <= 2048) return o;
        auto rd = [&](size_t at) {
            uint32_t v;
            std::memcpy(&v, &exe[at], 4);
            return v;
        };
        const uint32_t entry = rd(0x10), addr = rd(0x18), size = uint32_t(exe.size() - 2048);
        std::memcpy(memory_get_ram_ptr() + (addr & 0x1FFFFFFF), exe.data() + 2048, size);
        // A program that ends by spinning on itself returns instead (jr ra).
        for (uint32_t off = 0; off + 4 <= size; off += 4) {
            uint8_t* at = memory_get_ram_ptr() + (addr & 0x1FFFFFFF) + off;
            uint32_t w;
            std::memcpy(&w, at, 4);
            if (w == 0x1000FFFFu) {
                w = 0x03E00008u;
                std::memcpy(at, &w, 4);
            }
        }
        dirty_ram_mark_executable_range(addr & 0x1FFFFFFF, size);
        if (pgxp_cpu || pgxp_geometry) {
            pgxp_power_on_reset();
            pgxp_set_enabled(1);
            pgxp_set_cpu_mode(pgxp_cpu ? 1 : 0);
            pgxp_store_ring_record(store_ring_reader ? 1 : 0);
            for (const uint32_t a : pgxp_seeds) {
                PGXPValue v{};
                std::memcpy(&v.value, memory_get_ram_ptr() + (a & 0x1FFFFC), 4);
                v.x16 = int32_t(uint32_t(int16_t(v.value)) << 16) + 0x8000;
                v.y16 = int32_t(v.value & 0xFFFF0000u) + 0x4000;
                v.flags = 0x03;
                pgxp_test_seed_word(a, &v);
            }
        }
        cpu.pc = entry;
        cpu.gpr[29] = 0x801FFF00;
        cpu.gpr[31] = 0;
        const uint64_t before = psx_get_cycle_count();
        const uint64_t kseg2_reads = g_kseg2_ignored_reads, kseg2_writes = g_kseg2_ignored_writes;
        const uint64_t stores = g_guest_store_count;
        g_debug_last_store_pc = 0;
        psx_scheduler_run(&cpu);
        o.cycles = psx_get_cycle_count() - before;
        o.stores = g_guest_store_count - stores;
        o.last_store_pc = g_debug_last_store_pc;
        o.kseg2_reads = g_kseg2_ignored_reads - kseg2_reads;
        o.kseg2_writes = g_kseg2_ignored_writes - kseg2_writes;
        o.insns = g_dirty_ram_insns_run;
        o.end_pc = cpu.pc;
        const uint8_t* c = reinterpret_cast<const uint8_t*>(&cpu);
        o.cpu.assign(c, c + offsetof(CPUState, read_word));
        o.cpu.insert(o.cpu.end(), c + offsetof(CPUState, muldiv_ready_cycle), c + sizeof(CPUState));
        o.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
        o.scratch.assign(memory_get_scratchpad_ptr(), memory_get_scratchpad_ptr() + 1024);
        o.exec_bits.assign(g_dirty_ram_exec_pc_bitmap, g_dirty_ram_exec_pc_bitmap + DIRTY_PC_BITMAP_WORDS);
        o.irq = g_irq_stats;
        if (pgxp_cpu || pgxp_geometry) {
            // A shadow no store has made (or an old generation's) reads as none.
            const auto put = [&o](const PGXPValue* v) {
                PGXPValue k{};
                if (v && v->generation == pgxp_test_generation()) k = *v;
                o.shadows.push_back(k);
            };
            for (const uint32_t a : shadow_words) put(pgxp_test_word(a));
            for (uint32_t r = 0; r < 34; ++r) put(pgxp_test_gpr(r));
            for (uint32_t r = 0; r < 32; ++r) {
                const PGXPScalar* const sc = pgxp_test_gpr_scalar(r);
                PGXPScalar k{};
                if (sc && sc->generation == pgxp_test_generation() && sc->value == cpu.gpr[r]) k = *sc;
                o.scalars.push_back(k);
            }
        }
        return o;
    }

    // The shadows of shadow_words and of the registers (PGXP on) as the uncached run left them.
    void expect_same_shadows(const Outcome& plain, const Outcome& cached, const std::string& name) const {
        ASSERT_EQ(plain.shadows.size(), cached.shadows.size()) << name;
        for (size_t k = 0; k < plain.shadows.size(); ++k) {
            const PGXPValue &a = plain.shadows[k], &b = cached.shadows[k];
            char at[24];
            if (k < shadow_words.size())
                std::snprintf(at, sizeof at, "word 0x%08X", shadow_words[k]);
            else
                std::snprintf(at, sizeof at, "register %zu", k - shadow_words.size());
            EXPECT_EQ(a.generation, b.generation) << name << ": " << at;
            EXPECT_EQ(a.flags, b.flags) << name << ": " << at;
            EXPECT_EQ(a.value, b.value) << name << ": " << at;
            EXPECT_EQ(a.x16, b.x16) << name << ": " << at;
            EXPECT_EQ(a.y16, b.y16) << name << ": " << at;
            EXPECT_EQ(a.z, b.z) << name << ": " << at;
            EXPECT_EQ(0, std::memcmp(a.projection, b.projection, sizeof a.projection)) << name << ": " << at;
        }
    }
    static void expect_same_scalars(const Outcome& plain, const Outcome& cached, const std::string& name) {
        ASSERT_EQ(plain.scalars.size(), cached.scalars.size()) << name;
        for (size_t r = 0; r < plain.scalars.size(); ++r) {
            const PGXPScalar &a = plain.scalars[r], &b = cached.scalars[r];
            EXPECT_EQ(a.generation, b.generation) << name << ": register " << r << "'s scalar";
            // Bit for bit: a sum's -0.0 keeps its sign.
            EXPECT_EQ(0, std::memcmp(&a.scalar, &b.scalar, sizeof a.scalar))
                << name << ": register " << r << "'s scalar " << a.scalar << " against " << b.scalar;
        }
    }
    static void expect_same(const Outcome& plain, const Outcome& cached, const std::string& name) {
        EXPECT_EQ(0u, plain.end_pc) << name << " did not run to its end";
        EXPECT_EQ(plain.end_pc, cached.end_pc) << name;
        EXPECT_EQ(plain.cycles, cached.cycles) << name << ": guest time";
        EXPECT_EQ(plain.insns, cached.insns) << name << ": instructions run";
        EXPECT_EQ(plain.kseg2_reads, cached.kseg2_reads) << name << ": KSEG2 reads the bus answered";
        EXPECT_EQ(plain.kseg2_writes, cached.kseg2_writes) << name << ": KSEG2 stores the bus dropped";
        EXPECT_EQ(plain.stores, cached.stores) << name << ": the guest's stores counted";
        EXPECT_EQ(plain.last_store_pc, cached.last_store_pc) << name << ": the last store's instruction";
        ASSERT_EQ(plain.cpu.size(), cached.cpu.size());
        for (size_t i = 0; i < plain.cpu.size(); ++i)
            if (plain.cpu[i] != cached.cpu[i]) {
                ADD_FAILURE() << name << ": CPU state differs at byte " << i;
                break;
            }
        for (uint32_t r = 0; r < 32; ++r) {
            uint32_t a, b;
            std::memcpy(&a, &plain.cpu[4 * r], 4);
            std::memcpy(&b, &cached.cpu[4 * r], 4);
            EXPECT_EQ(a, b) << name << ": r" << r;
        }
        EXPECT_TRUE(plain.ram == cached.ram) << name << ": RAM differs";
        EXPECT_TRUE(plain.scratch == cached.scratch) << name << ": scratchpad differs";
        EXPECT_TRUE(plain.exec_bits == cached.exec_bits) << name << ": executed-code bitmap differs";
        EXPECT_EQ(0, std::memcmp(&plain.irq, &cached.irq, sizeof(IrqStats)))
            << name << ": interrupt checks or deliveries differ";
        EXPECT_EQ(plain.irq.cp_entries, cached.irq.cp_entries) << name;
        EXPECT_EQ(plain.irq.cp_deliveries, cached.irq.cp_deliveries) << name;
    }
};

uint32_t word_at(const Outcome& o, uint32_t address) {
    uint32_t v;
    std::memcpy(&v, &o.ram[address & 0x1FFFFF], 4);
    return v;
}

uint32_t reg(const Outcome& o, int r) {
    uint32_t v;
    std::memcpy(&v, &o.cpu[4 * r], 4);
    return v;
}

// The timer programs' handler counts its entries at 0x80000100 and logs each
// EPC in a ring at 0x80000200: more than at_least taken, each where the
// uncached loop took it.
void expect_same_interrupts(const Outcome& plain, const Outcome& cached, const std::string& name,
                            uint32_t at_least) {
    const uint32_t taken = word_at(cached, 0x80000100);
    EXPECT_GT(taken, at_least) << name << ": timer interrupts were taken";
    EXPECT_EQ(word_at(plain, 0x80000100), taken) << name;
    for (uint32_t i = 1; i <= taken && i < 256; ++i)
        EXPECT_EQ(word_at(plain, 0x80000200 + 4 * i), word_at(cached, 0x80000200 + 4 * i))
            << name << ": EPC of interrupt " << i;
}

const char* const k_programs[] = {
    "time_straight", "time_loop", "time_loads", "time_mult", "time_icache", "time_syscall",
    "interp_alu", "interp_shift", "interp_muldiv", "interp_loadstore", "interp_branch", "interp_cop0",
    "interp_adel", "gte_basic", "gte_vertex_loop", "interp_block_irq", "interp_block_smc",
    "interp_smc_beside_data", "interp_kseg2", "interp_block_alias", "interp_block_thrash", "interp_block_evicted",
    "interp_block_served_smc"};

TEST_F(BlockCache, GuestProgramsMatchTheUncachedLoop) {
    for (const char* name : k_programs) {
        const Outcome plain = run(name, false);
        const uint64_t plain_builds = g_interp_block_stats.builds;
        const Outcome cached = run(name, true);
        EXPECT_EQ(0u, plain_builds) << name << ": the switch turns the cache off";
        expect_same(plain, cached, name);
    }
}

// A step that reads no rt takes no entry from rt, even where rt is the
// register the step before wrote (an ORI after the LUI of a 32-bit constant,
// an ADDIU of a value just loaded): those entries are left free.
TEST_F(BlockCache, StepsThatReadNoRtTakeNoEntryFromIt) {
    uint32_t seen = 0;
    for (const char* name : k_programs) {
        run(name, true);
        const auto exe = kelvane_test::read_file_bytes(kelvane_test::guest_exe_path(name));
        ASSERT_GT(exe.size(), 2048u) << name;
        uint32_t addr;
        std::memcpy(&addr, &exe[0x18], 4);
        for (uint32_t pc = addr; pc < addr + uint32_t(exe.size() - 2048); pc += 4) {
            const InterpBlock* b = interp_block_lookup(pc);
            if (!b) continue;
            for (uint32_t i = 0; i < b->words; ++i) {
                const InterpOp& o = b->ops[i];
                EXPECT_FALSE(interp_bare_free(o.bare)) << name << " at " << std::hex << pc << " step " << i;
                seen += i && interp_bare_no_rt(o.kind) && o.rt && o.rt == b->ops[i - 1].rt &&
                        b->ops[i - 1].kind == INTERP_OP_LUI;
            }
        }
    }
    EXPECT_GT(seen, 0u) << "no program has a step reading the LUI before it";
}

// A power-on leaves nothing of the programs run before it: each program,
// run cached again after the others (plain, in both PGXP modes, with idle
// skip), runs as it ran first: its state, interrupts and shadows, and every
// count the interpreter and PGXP keep of the run (what a run keeps for the
// next, a verdict or a recording, moves those before it moves a result).
TEST_F(BlockCache, AProgramAfterOthersRunsAsItRanFirst) {
    const struct {
        const char* program;
        int mode;  // as pgxp_mode_named's; 3: idle skip
    } k_runs[] = {
        {"interp_pgxp_pointer_chain", 1},    {"interp_block_steady_nested", 1},     {"interp_block_steady_ends", 2},
        {"interp_pgxp_sum_kinds", 1},        {"interp_block_tags_aside", 0},        {"interp_block_served_before", 0},
        {"interp_block_settle", 3},          {"interp_cycle_ways_out", 1},          {"gte_vertex_loop", 2},
        {"interp_pgxp_ring_pair_stores", 1}, {"interp_pgxp_legs_repeat_steady", 1},
    };
    watch_words(0x80110000, 0x80110200);
    watch_words(0x80010F00, 0x80010F50);
    struct Counts {
        InterpBlockStats blocks;
        uint64_t pgxp[27];
    };
    const auto one = [&](const auto& r, Counts& n) {
        const std::string name = pgxp_mode_named(r.program, r.mode == 3 ? 0 : r.mode);
        idle_skip = r.mode == 3;
        const Outcome o = run(r.program, true);
        n.blocks = g_interp_block_stats;
        pgxp_get_stats(n.pgxp);
        modes_off();
        return std::make_pair(name + (idle_skip ? " (idle skip)" : ""), o);
    };
    std::vector<Outcome> first;
    std::vector<Counts> counts(std::size(k_runs));
    for (size_t i = 0; i < std::size(k_runs); ++i) first.push_back(one(k_runs[i], counts[i]).second);
    // Again in the other order: each after all the others.
    for (size_t i = std::size(k_runs); i-- > 0;) {
        Counts n{};
        const auto [name, again] = one(k_runs[i], n);
        expect_same(first[i], again, name + " run again");
        expect_same_shadows(first[i], again, name + " run again");
        const uint64_t* x = reinterpret_cast<const uint64_t*>(&counts[i].blocks);
        const uint64_t* y = reinterpret_cast<const uint64_t*>(&n.blocks);
        for (size_t k = 0; k < sizeof n.blocks / 8; ++k)
            EXPECT_EQ(x[k], y[k]) << name << ": the interpreter's count " << k << " run again";
        for (size_t k = 0; k < 27; ++k)
            EXPECT_EQ(counts[i].pgxp[k], n.pgxp[k]) << name << ": PGXP's count " << k << " run again";
    }
}

// The settled step (gates and charges hoisted to the block entry) runs with
// the instruction cache on and off, and both match the uncached loop.
TEST_F(BlockCache, SettledStepsMatchWithAndWithoutTheCacheModel) {
    for (const bool off : {false, true}) {
        icache_off = off;
        // Straight-line programs enter each block once, before its words are
        // marked executed, so only the loops reach the settled step.
        // `chains`: a settled block hands over straight to the next (the
        // two-pass loop of time_icache settles only on its last pass).
        const struct {
            const char* name;
            bool loops, chains;
        } k_cases[] = {
            {"time_loop", true, true}, {"time_icache", true, false}, {"interp_block_irq", true, true},
            {"time_loads", false, false}, {"interp_loadstore", false, false}, {"gte_vertex_loop", true, false},
        };
        for (const auto& c : k_cases) {
            const char* name = c.name;
            const Outcome plain = run(name, false);
            const Outcome cached = run(name, true);
            if (c.loops) {
                EXPECT_GT(g_interp_block_stats.fast, 0u) << name << (off ? " (cache model off)" : "");
                EXPECT_GT(g_interp_block_stats.lean, 0u) << name << (off ? " (cache model off)" : "");
                if (c.chains) {
                    EXPECT_GT(g_interp_block_stats.chained, 0u) << name << (off ? " (cache model off)" : "");
                }
            }
            expect_same(plain, cached, std::string(name) + (off ? " (cache model off)" : ""));
        }
    }
    icache_off = false;
}

// The vertex loop's GTE loads and stores run lean and bare, and the program's
// sums come out as the uncached loop has them.
TEST_F(BlockCache, VertexLoopRunsItsGteLoadsAndStoresBare) {
    const Outcome plain = run("gte_vertex_loop", false);
    const Outcome cached = run("gte_vertex_loop", true);
    EXPECT_EQ(0x600DF00Du, word_at(cached, 0x80000108)) << "the program ran to its end";
    EXPECT_GT(g_interp_block_stats.memo_runs, 20u) << "vertex passes ran bare";
    EXPECT_NE(0u, word_at(cached, 0x80000104)) << "depths were stored in the scratchpad";
    expect_same(plain, cached, "gte_vertex_loop");
}

TEST_F(BlockCache, InterruptsLandInsideLoopBlocks) {
    const Outcome plain = run("interp_block_irq", false);
    const Outcome cached = run("interp_block_irq", true);
    EXPECT_GT(g_interp_block_stats.entries, 1000u) << "the loop ran from cached blocks";
    expect_same_interrupts(plain, cached, "interp_block_irq", 20);
}

// Loops whose blocks evict each other's cache lines (two blocks 4 KB apart;
// 64 segments of blocks and calls, more code than the cache holds; hitting
// blocks that call routines 4 KB apart, hit and miss in turn; blocks
// ending in every transfer kind the lean steps take, their slots loads,
// stores, or multiply unit steps read back while the unit runs; a load
// reading RAM on some passes and the scratchpad on others; routines 4 KB
// apart whose blocks miss on one line, on two from mid-line, on several,
// and on lines two blocks share, a branch in one taken both ways in turn,
// the transfers into each a verdict known from the block left; two blocks
// 4 KB apart whose short blocks after them lie on their last line, one of
// those rewritten between transfers; routines 4 KB apart called in orders
// that hold for eight passes and then change, so each finds on its lines
// the tags it found there before, then others; a routine whose lines hold
// one of four sets of tags at its call, in no fixed order, the misses of
// two of them kept; a routine on more lines than its tags are kept for,
// missing on the same line each pass, whose branch goes back to a short
// block before it on its first line, which holds that block's words on
// some passes and not on others; a routine whose first line holds at its
// call either a short loop's words or its own with the first two invalid,
// the same word missing, its refill replacing the loop's valid words or
// none, the loop entered again right after the first) run lean, each
// miss charged at its word, many of their passes bare on the recordings
// their misses left, transfer and slot included (where the chain holds its
// verdict, inside runs of linked memos as a cached loop's blocks run):
// cycles, instructions, registers, RAM, interrupts and their EPCs as the
// uncached loop has them, with the cache model on and off.
TEST_F(BlockCache, BlocksThatMissTheInstructionCacheRunLean) {
    const struct {
        const char* program;
        uint64_t missing_lean;  // at least, with the cache model on
        uint64_t bare_part;     // more than this part of them ran bare
        // More than this part of them ran inside a run of linked memos (0: not
        // asked; the short loops' chains rarely hold a verdict between interrupts).
        uint64_t linked_part;
        // More than this part of them found their misses again from the tags
        // their lines held before, and refilled from what those left (0: not asked).
        uint64_t seen_part;
        // More than this part of them found their misses from the tags kept
        // aside, their lines holding those again (0: not asked).
        uint64_t aside_part;
        // More than this part of them went on into a short block on their
        // lines, untaken, its words served by their refills (0: not asked).
        uint64_t served_part;
    } k_cases[] = {
        {"interp_block_alias", 5000, 2, 2, 2, 0, 0},        {"interp_block_thrash", 3000, 2, 0, 0, 0, 0},
        {"interp_block_thrash_kinds", 3000, 2, 0, 0, 0, 0}, {"interp_block_thrash_units", 3000, 2, 0, 0, 0, 0},
        {"interp_block_alias_pairs", 3000, 2, 2, 0, 0, 4},  {"interp_block_thrash_mixed", 5000, 2, 3, 0, 0, 0},
        {"interp_block_miss_lines", 5000, 2, 5, 0, 0, 0},   {"interp_block_served_smc", 3000, 2, 2, 0, 0, 4},
        {"interp_block_thrash_turns", 5000, 2, 4, 3, 0, 0}, {"interp_block_tags_aside", 3000, 2, 0, 3, 8, 0},
        {"interp_block_tags_lost", 3000, 3, 3, 3, 2, 0},    {"interp_block_served_before", 3000, 2, 2, 0, 0, 20}};
    for (const auto& c : k_cases)
        for (const bool off : {false, true}) {
            icache_off = off;
            const std::string name = std::string(c.program) + (off ? " (cache model off)" : "");
            const Outcome plain = run(c.program, false);
            const Outcome cached = run(c.program, true);
            EXPECT_GT(g_interp_block_stats.lean, 1000u) << name << ": the loop ran lean";
            EXPECT_GT(g_interp_block_stats.epochs_kept, 100u)
                << name << ": chains went on in their epoch after blocks ran checked at deadlines";
            if (off) {
                EXPECT_EQ(0u, g_interp_block_stats.lean_missing) << name;
                EXPECT_EQ(0u, g_interp_block_stats.links_missing) << name;
            } else {
                if (c.linked_part) {
                    EXPECT_GT(g_interp_block_stats.links_missing, g_interp_block_stats.lean_missing / c.linked_part)
                        << name << ": runs of linked memos went on through them";
                    EXPECT_GT(g_interp_block_stats.links_miss_known, g_interp_block_stats.links_missing / 4)
                        << name << ": transfers into them went on a verdict kept for the recording left";
                }
                if (c.seen_part) {
                    EXPECT_GT(g_interp_block_stats.tags_seen, g_interp_block_stats.lean_missing / c.seen_part)
                        << name << ": misses found again from the tags their lines held before";
                    EXPECT_GT(g_interp_block_stats.refills_again, g_interp_block_stats.lean_missing / c.seen_part)
                        << name << ": refills made from what they left from those tags";
                }
                if (c.aside_part) {
                    EXPECT_GT(g_interp_block_stats.tags_aside, g_interp_block_stats.lean_missing / c.aside_part)
                        << name << ": misses found from the tags kept aside";
                }
                if (c.served_part) {
                    EXPECT_GT(g_interp_block_stats.links_served, g_interp_block_stats.lean_missing / c.served_part)
                        << name << ": short blocks gone into untaken on the lines the refills served";
                }
                EXPECT_GT(g_interp_block_stats.lean_missing, c.missing_lean) << name << ": the missing blocks ran lean";
                EXPECT_GT(g_interp_block_stats.miss_memo_runs, g_interp_block_stats.lean_missing / c.bare_part)
                    << name << ": many ran bare on their recordings";
                EXPECT_GT(g_interp_block_stats.miss_whole_runs, g_interp_block_stats.miss_memo_runs / 2)
                    << name << ": most took their transfer and slot in the same run";
                EXPECT_LT(g_interp_block_stats.missing, 100u) << name << ": few ran settled";
            }
            expect_same(plain, cached, name);
            expect_same_interrupts(plain, cached, name, 10);
        }
    icache_off = false;
}

// Loops whose blocks miss the instruction cache, with idle skip on and off:
// runs of linked memos go on through the missing blocks with idle notes on
// as with them off, the sample owed made where a run ends in one; a short
// block whose line the other missing block's refill evicted is gone into
// again once the refill before it served its words, untaken (its words on
// that refill's lines), on its recording's note for the run kept across the
// loss (interp_block_alias_pairs, whose missing blocks also end in a divide
// read back while the unit runs, and interp_block_served_smc, one of whose
// short blocks is rewritten now and then);
// cycles, instructions, registers, RAM, interrupts and their EPCs as the
// uncached loop has them, and as the run without idle skip has them. On a
// loop that never waits the notes cost no runs: a transfer into a missing
// block goes under the idle verdict, and a run may begin in its recording,
// so no more missing blocks run outside runs of linked memos than without
// idle skip, give or take a few.
TEST_F(BlockCache, MissingBlocksGoOnInLinkedRunsWithIdleNotesOn) {
    const struct {
        const char* program;
        uint64_t linked_part;  // more than this part of the missing blocks ran inside runs of linked memos
        bool retakes;          // short blocks were gone into again inside the runs
        bool idle_notes;       // some did with idle notes on (the others' notes rest: no wait)
    } k_cases[] = {{"interp_block_alias_pairs", 2, true, 0},
                   {"interp_block_thrash_mixed", 3, false, true},
                   {"interp_block_miss_lines", 5, false, true},
                   {"interp_block_served_smc", 2, true, 0}};
    for (const auto& c : k_cases) {
        uint64_t apart = 0;  // missing blocks run outside runs of linked memos without idle skip
        against_uncached_idle_both(c.program, false, 10, [&](const std::string& name, bool idle, const Outcome&) {
            EXPECT_GT(g_interp_block_stats.links_missing, g_interp_block_stats.lean_missing / c.linked_part)
                << name << ": runs of linked memos went on through the missing blocks";
            const uint64_t a = g_interp_block_stats.lean_missing - g_interp_block_stats.links_missing;
            if (!idle) apart = a;
            else EXPECT_LE(a, apart + apart / 50 + 20) << name << ": missing blocks run outside runs of linked memos";
            if (idle && c.idle_notes) {
                EXPECT_GT(g_interp_block_stats.links_idle_missing, 100u) << name << ": with idle notes on";
            }
            if (c.retakes) {
                const uint64_t served = g_interp_block_stats.links_served;
                EXPECT_GT(served, 1000u) << name << ": short blocks gone into untaken on the lines the refill served";
                EXPECT_GT(g_interp_block_stats.links_notes_kept + served,
                          (g_interp_block_stats.links_retakes + served) / 2)
                    << name << ": most on their recording's note kept across the line's loss";
            }
        });
    }
}

// Cycles of two, three and five blocks 4 KB apart that evict each other's
// lines on every pass (interp_block_miss_cycles), broken every few passes by
// a store into the first block's code, by a branch to a block off the
// cycle, and by timer interrupts landing among the passes: with the cache
// model on and off and idle skip on and off, cycles, instructions,
// registers, RAM, interrupts and their EPCs as the uncached loop has them,
// and with idle skip as without it. With the cache model on, the missing
// blocks run lean, many of them inside runs of linked memos.
TEST_F(BlockCache, CyclesOfMissingBlocksMatchTheUncachedLoop) {
    for (const bool off : {false, true})
        against_uncached_idle_both("interp_block_miss_cycles", off, 20,
                                   [&](const std::string& name, bool, const Outcome& cached) {
                                       EXPECT_GT(g_interp_block_stats.lean, 1000u) << name << ": the cycles ran lean";
                                       if (off) {
                                           EXPECT_EQ(0u, g_interp_block_stats.lean_missing) << name;
                                       } else {
                                           EXPECT_GT(g_interp_block_stats.lean_missing, 5000u)
                                               << name << ": the missing blocks ran lean";
                                           EXPECT_GT(g_interp_block_stats.links_missing,
                                                     g_interp_block_stats.lean_missing / 3)
                                               << name << ": many inside runs of linked memos";
                                       }
                                       EXPECT_NE(0u, word_at(cached, 0x80000000u | (reg(cached, 19) + 16)))
                                           << name << ": the last cycle ran";
                                   });
}

// Loops on themselves that store nothing, called in turn from outer loops
// under timer 2 interrupts (three, seven and five passes a call; an 8-bit
// countdown of 22 and three table-driven ones): with idle skip on, runs of
// linked memos go on into them where the idle notes observe each pass, and
// note each pass back in place as the chain's check would (or take a loop's
// first passes at once, unnoted, where the notes would only start afresh at
// them: ShortSelfLoopsTakeTheirFirstPassesUnnotedInLinkedRuns). With the cache
// model on and off and idle skip on and off, cycles, instructions,
// registers, RAM and interrupts as the uncached loop has them, and with idle
// skip as without it.
TEST_F(BlockCache, SelfLoopsTheIdleNotesObserveInLinkedRunsMatchTheUncachedLoop) {
    for (const char* program : {"interp_pgxp_asks_between", "interp_pgxp_count_masks"})
        for (const bool off : {false, true})
            against_uncached_idle_both(program, off, 20, [](const std::string& name, bool idle, const Outcome&) {
                EXPECT_GT(g_interp_block_stats.links_runs, 100u) << name << ": runs of linked memos";
                if (idle) {
                    EXPECT_GT(g_interp_block_stats.links_idle_selfs + g_interp_block_stats.links_idle_unnoted, 20u)
                        << name << ": passes the notes observed, or left out, inside such runs";
                }
            });
}

// Two loops on themselves that store nothing, nested in an outer loop that
// stores around them (interp_idle_nest_legs): with idle skip on, a run of
// linked memos ends at either loop where a search from it may find legs,
// and the chain's runs of legs observe the loops' passes a run apart rather
// than the notes observing each pass inside the linked run. With the cache
// model on and off and idle skip on and off, cycles, instructions,
// registers, RAM and interrupts as the uncached loop has them, and with idle
// skip as without it.
TEST_F(BlockCache, NestedSelfLoopsTheIdleNotesObserveAreLeftToRunsOfLegs) {
    for (const bool off : {false, true})
        against_uncached_idle_both(
            "interp_idle_nest_legs", off, 20, [](const std::string& name, bool idle, const Outcome& cached) {
                EXPECT_GT(g_interp_block_stats.links_runs, 50u) << name << ": runs of linked memos";
                EXPECT_GT(g_interp_block_stats.cycle_kept, 20u) << name << ": runs of legs";
                if (idle) {
                    EXPECT_LT(g_interp_block_stats.links_idle_selfs, 40u)
                        << name << ": few passes observed one by one inside linked runs";
                }
                EXPECT_EQ(4000u * 3u, word_at(cached, 0x8011000Cu)) << name << ": the outer loop ended";
            });
}

// A loop storing what it loads, its count running out into a block a word
// before its head that is no leg and a back block to the head, under timer
// 2 interrupts (interp_idle_legs_stores): runs of its legs begun on the lap
// that leaves them mark their block as having none. With the cache model
// on and off and idle skip on and off, cycles, instructions, registers, RAM
// and interrupts as the uncached loop has them, and with idle skip as
// without it.
TEST_F(BlockCache, LegsLeftOnTheirLastLapMatchTheUncachedLoop) {
    for (const bool off : {false, true})
        against_uncached_idle_both(
            "interp_idle_legs_stores", off, 20, [](const std::string& name, bool, const Outcome& cached) {
                EXPECT_EQ(400000u % 28u, word_at(cached, 0x8011000Cu)) << name << ": every lap ran";
                EXPECT_GT(g_interp_block_stats.cycle_kept, 200u) << name << ": runs of legs";
            });
}

// Waits on themselves that store nothing, called in turn from an outer loop
// under timer 2 interrupts (countdowns by one of 3 to 2500 passes and a
// poll of a word the handler sets; interp_links_idle_waits): with idle skip
// on, runs of linked memos take a wait's passes back into it only while
// the idle notes there are quick ones, and leave to the chain the note that
// may confirm the wait, so the cached run jumps the waits the uncached one
// jumps, but for the shortest, whose first passes linked runs take unnoted
// (a wait left off the quick notes jumps a tenth of them). Plain, in PGXP geometry and CPU modes, cycles, instructions,
// registers, RAM, interrupts and the registers' shadows as the uncached
// loop has them, and as the run without idle skip has them.
TEST_F(BlockCache, WaitsInLinkedRunsAreJumpedAsTheUncachedLoopJumpsThem) {
    const char* const program = "interp_links_idle_waits";
    for (const int mode : {0, 1, 2}) {
        const std::string name = pgxp_mode_named(program, mode);
        const Outcome whole = run(program, true);
        idle_skip = true;
        const Outcome plain = run(program, false);
        const uint64_t skips = g_idle_skip_count;
        const Outcome cached = run(program, true);
        EXPECT_GT(skips, 500u) << name << ": the uncached loop jumped the waits";
        EXPECT_GT(g_idle_skip_count, skips * 9 / 10) << name << ": waits jumped";
        EXPECT_LE(g_idle_skip_count, skips) << name << ": waits jumped";
        EXPECT_GT(g_interp_block_stats.links_idle_selfs, 200u)
            << name << ": passes the notes observed inside runs of linked memos";
        expect_same(plain, cached, name);
        expect_same_interrupts(plain, cached, name, 20);
        if (mode != 0) expect_same_shadows(plain, cached, name);
        expect_same(whole, cached, name + " against the run without idle skip");
    }
    modes_off();
}

// Loops on themselves that store nothing and end after three and five
// passes, called each round of an outer loop that stores, beside one of 300
// passes every sixteenth round (interp_idle_short_selfs): with idle skip on,
// runs of linked memos take each loop's first passes at once where the notes
// would only start their tracking afresh, so the short ones cost no note at
// all, and the long one is observed from the pass after them. With the cache
// model on and off and idle skip on and off, cycles, instructions,
// registers, RAM and interrupts as the uncached loop has them, and with idle
// skip as without it.
TEST_F(BlockCache, ShortSelfLoopsTakeTheirFirstPassesUnnotedInLinkedRuns) {
    for (const bool off : {false, true})
        against_uncached_idle_both(
            "interp_idle_short_selfs", off, 20, [](const std::string& name, bool idle, const Outcome& cached) {
                EXPECT_GT(g_interp_block_stats.links_runs, 50u) << name << ": runs of linked memos";
                if (idle) {
                    EXPECT_GT(g_interp_block_stats.links_idle_unnoted, 10000u)
                        << name << ": loops' first passes taken unnoted";
                    EXPECT_LT(g_interp_block_stats.links_idle_selfs, 3000u)
                        << name << ": few passes observed one by one inside linked runs";
                }
                EXPECT_EQ(16000u * 5u, word_at(cached, 0x8011000Cu)) << name << ": the outer loop ended";
            });
}

// A loop on itself that stores nothing and falls through at once, entered
// each pass from a block with unit steps (a divide in its slot) and left to
// the block that reads the quotient (interp_idle_self_after_units): with
// idle skip on, runs of linked memos go on into it from there as from a
// block with none, the divide's ready cycle set first, taking its first
// passes unnoted where the notes would only start afresh, rather than
// ending at it each pass for the chain to take it. With the cache model on
// and off and idle skip on and off, cycles, instructions, registers, RAM and
// interrupts as the uncached loop has them, and with idle skip as without it.
TEST_F(BlockCache, SelfLoopsEnteredFromUnitStepsStayInLinkedRuns) {
    for (const bool off : {false, true})
        against_uncached_idle_both(
            "interp_idle_self_after_units", off, 20, [](const std::string& name, bool idle, const Outcome& cached) {
                EXPECT_GT(g_interp_block_stats.links_runs, 20u) << name << ": runs of linked memos";
                if (idle) {
                    EXPECT_GT(g_interp_block_stats.links_idle_unnoted + g_interp_block_stats.links_idle_first, 1000u)
                        << name << ": the loop's passes taken inside linked runs";
                    EXPECT_LT(g_interp_block_stats.links_idle_unnoted, 100u)
                        << name << ": first passes that fell through before ran as usual blocks'";
                }
                EXPECT_EQ(8u * 5000u, word_at(cached, 0x8011000Cu)) << name << ": the passes ran";
            });
}

// A wait that stores nothing around a countdown on itself whose first pass
// ends the block before it (interp_idle_busy_countdown): with idle skip on,
// the countdown is found busy and kept so by its mark, and where its note at
// the first pass back would be a full one but for that mark, runs of linked
// memos take its first passes at once, unnoted, and go on round the wait
// rather than ending there each round for the chain's note. With the cache
// model on and off and idle skip on and off, cycles, instructions,
// registers and RAM as the uncached loop has them, and with idle skip as
// without it. (Not the checks' counts: with idle skip on, the uncached loop
// makes one check fewer a round, the cached one as many as without it.)
TEST_F(BlockCache, BusyCountdownInAStoreFreeWaitTakesItsFirstPassesUnnotedInLinkedRuns) {
    const auto same = [](const Outcome& a, const Outcome& b, const std::string& name) {
        EXPECT_EQ(0u, a.end_pc) << name << " did not run to its end";
        EXPECT_EQ(a.end_pc, b.end_pc) << name;
        EXPECT_EQ(a.cycles, b.cycles) << name << ": guest time";
        EXPECT_EQ(a.insns, b.insns) << name << ": instructions run";
        EXPECT_TRUE(a.cpu == b.cpu) << name << ": CPU state differs";
        EXPECT_TRUE(a.ram == b.ram) << name << ": RAM differs";
        EXPECT_TRUE(a.exec_bits == b.exec_bits) << name << ": executed-code bitmap differs";
    };
    for (const bool off : {false, true}) {
        Outcome first;
        for (const bool idle : {false, true}) {
            modes_off();
            icache_off = off;
            idle_skip = idle;
            const std::string name = std::string("interp_idle_busy_countdown") + (off ? " (cache model off)" : "") +
                                     (idle ? " (idle skip)" : "");
            const Outcome plain = run("interp_idle_busy_countdown", false);
            const Outcome cached = run("interp_idle_busy_countdown", true);
            EXPECT_GT(g_interp_block_stats.links_runs, 20u) << name << ": runs of linked memos";
            if (idle) {
                EXPECT_GT(g_interp_block_stats.links_idle_unnoted, 1400u)
                    << name << ": the countdown's first passes taken unnoted";
                EXPECT_LT(g_interp_block_stats.links_runs, 600u)
                    << name << ": runs of linked memos that went on round the wait";
            }
            EXPECT_EQ(0u, word_at(cached, 0x80110000u)) << name << ": the wait ended";
            EXPECT_EQ(0xFFFFFFFFu, word_at(cached, 0x80110004u)) << name << ": the last countdown ended";
            same(plain, cached, name);
            if (!idle)
                first = cached;
            else
                same(first, cached, name + " against the run without idle skip");
        }
    }
    icache_off = false;
}

// A leaf called in turn from three sites of a loop, then from six of
// another (leaf_callers.inc), its return going to a new caller at each call;
// as it is, storing into a caller's code every sixteenth pass, and into the
// leaf's: with the cache model on and off and idle skip on and off, cycles,
// instructions, registers, RAM, interrupts and their EPCs as the uncached
// loop has them, and with idle skip as without it. The leaf's recording
// keeps its note for runs of linked memos across its new links (the verdict
// of no cycle from it standing) rather than being asked again at each call,
// and a return to a caller it went to before finds that caller's recording
// with no compare, its links left as they stand; a store into a caller's
// code or the leaf's moves the links or the recording, and the note and
// what the return found go with them.
TEST_F(BlockCache, LeafReturningToCallersInTurnMatchesTheUncachedLoop) {
    for (const char* program : {"interp_leaf_callers", "interp_leaf_callers_rewrite", "interp_leaf_rewrite"})
        for (const bool off : {false, true})
            against_uncached_idle_both(program, off, 20, [](const std::string& name, bool, const Outcome& cached) {
                EXPECT_GT(g_interp_block_stats.lean, 1000u) << name << ": the loops ran lean";
                EXPECT_GT(g_interp_block_stats.links_notes_relinked + g_interp_block_stats.links_back_found, 2000u)
                    << name << ": the leaf's note stood across its new callers";
                EXPECT_GT(g_interp_block_stats.links_back_found, 1000u)
                    << name << ": callers the leaf returned to before were found again with no compare";
                EXPECT_NE(0u, word_at(cached, 0x80000000u | (reg(cached, 19) + 12))) << name << ": the last loop ran";
            });
}

// A leaf returning to each of four callers in a run of 12 passes
// (interp_leaf_runs), with the cache model on and off and idle skip on and
// off, as the uncached loop has it: a return to a caller found before goes
// on into its recording with no compare, and once it goes there twice
// running the leaf links it, so the rest of the run takes the link in line:
// fewer than a fifth of the 48 returns a pass are found so (with the links
// left as they stood, the returns to the callers they do not name, over a
// quarter, would be).
TEST_F(BlockCache, LeafReturningInRunsLinksEachCallerOnItsSecondReturn) {
    for (const bool off : {false, true})
        against_uncached_idle_both("interp_leaf_runs", off, 20, [](const std::string& name, bool, const Outcome& cached) {
            EXPECT_GT(g_interp_block_stats.lean, 1000u) << name << ": the loops ran lean";
            EXPECT_GT(g_interp_block_stats.links_back_found, 1000u) << name << ": returns found with no compare";
            EXPECT_LT(g_interp_block_stats.links_back_found, 400u * 48u / 5u)
                << name << ": a run's later returns took the link in line";
            EXPECT_NE(0u, word_at(cached, 0x80000000u | (reg(cached, 19) + 12))) << name << ": the loop ended";
        });
}

// SWL and SWR at each byte offset (interp_store_partial: into RAM and the
// scratchpad, of r0 and of a word or through a base loaded by the step
// before, a pair read back by LWL and LWR, one in the loop's delay slot, a
// load after them whose memory changes every eighth pass, where a bare run
// stops and the stores before it are timed again) run lean, most passes
// bare: every word as the merges leave it, guest time,
// interrupts and their EPCs as the uncached loop has them, with the cache
// model on and off; in PGXP CPU mode the same shadows, a whole word's store
// carrying its register's shadow and a partial one leaving none.
TEST_F(BlockCache, UnalignedStoresAtEachOffsetRunLeanAndBare) {
    constexpr uint32_t k_data = 0x80011000, k_scratch = 0x1F800100;
    // The loop's stores on a model of its words.
    uint32_t d[24] = {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10, 0x11121314, 0x15161718,
                      0x191A1B1C, 0x1D1E1F20, 0xC0DE8001, k_data + 0x40, 0xAAAAAAAA, 0xBBBBBBBB,
                      0xCCCCCCCC, 0xDDDDDDDD, 0xEEEEEEEE, 0xFFFFFFFF, 0x21222324, 0x25262728,
                      0x292A2B2C, 0x2D2E2F30, 0, 0, 0, 0};
    uint32_t sp[8] = {};
    const auto swl = [](uint32_t* w, uint32_t a, uint32_t r) {
        const uint32_t sh = 8 * (3 - (a & 3));
        w[a >> 2] = (w[a >> 2] & ~(0xFFFFFFFFu >> sh)) | (r >> sh);
    };
    const auto swr = [](uint32_t* w, uint32_t a, uint32_t r) {
        const uint32_t sh = 8 * (a & 3);
        w[a >> 2] = (w[a >> 2] & ~(0xFFFFFFFFu << sh)) | (r << sh);
    };
    uint32_t t1 = 0x11223344, sum = 0;
    for (uint32_t s2 = 400; s2; --s2) {
        t1 = t1 * 33 + 0x9E3779B9u;
        const uint32_t t4 = d[8], t3 = t1 ^ s2;
        swr(d, 0x37, t4);
        swl(d, 0x41, t1);
        for (uint32_t k = 0; k < 4; ++k) swl(d, 5 * k, t1), swr(d, 16 + 5 * k, t1);
        for (const uint32_t a : {0u, 10u, 21u, 31u}) swl(sp, a, t3);
        for (const uint32_t a : {5u, 15u, 16u, 26u}) swr(sp, a, t3);
        sum += (s2 & 7) == 0 ? sp[4] : d[4];
        swl(d, 0x3B, t4);
        d[15] = t4;
        swr(d, 0x3E, t1);
        swr(d, 0x46, t4);
        swl(d, 0x4B, 0);
        swr(d, 0x4C, t4);
        swr(d, 0x29, t1);
        swl(d, 0x2C, t1);
        sum += ((d[11] & 0xFF) << 24 | d[10] >> 8) + d[1] + d[12] + sp[5];
        swl(d, 0x32, t4);
    }
    d[20] = sum;
    d[21] = t1;
    EXPECT_EQ(t1, (d[11] & 0xFF) << 24 | d[10] >> 8) << "the pair's word";

    shadow_words.clear();
    watch_words(k_data, k_data + 0x60);
    watch_words(k_scratch, k_scratch + 0x20);
    pgxp_seeds = {k_data + 0x20, k_data + 0x34, k_data + 0x38, k_data + 0x4C};
    for (const bool pgxp : {false, true})
        for (const bool off : {false, true}) {
            pgxp_cpu = pgxp;
            icache_off = off;
            const std::string name = std::string("interp_store_partial") + (off ? " (cache model off)" : "") +
                                     (pgxp ? " (PGXP CPU mode)" : "");
            const Outcome plain = run("interp_store_partial", false);
            const Outcome cached = run("interp_store_partial", true);
            EXPECT_GT(g_interp_block_stats.lean, 600u) << name << ": the loop ran lean";
            EXPECT_GT(g_interp_block_stats.memo_runs, 400u) << name << ": its passes ran bare";
            EXPECT_GT(g_interp_block_stats.memo_partial, 30u) << name << ": bare runs stopped where the load's memory changed";
            expect_same(plain, cached, name);
            expect_same_interrupts(plain, cached, name, 10);
            for (uint32_t k = 0; k < 24; ++k)
                EXPECT_EQ(d[k], word_at(cached, k_data + 4 * k)) << name << ": RAM word " << k;
            for (uint32_t k = 0; k < 8; ++k) {
                uint32_t v;
                std::memcpy(&v, &cached.scratch[0x100 + 4 * k], 4);
                EXPECT_EQ(sp[k], v) << name << ": scratchpad word " << k;
            }
            if (!pgxp) continue;
            expect_same_shadows(plain, cached, name);
            const auto shadow = [&](uint32_t a) { return cached.shadows[(a - k_data) / 4]; };
            const PGXPValue src = shadow(k_data + 0x20);
            ASSERT_NE(0u, src.generation) << name << ": the loaded word keeps its shadow";
            for (const uint32_t a : {k_data + 0x38, k_data + 0x4C}) {
                EXPECT_EQ(src.generation, shadow(a).generation) << name << ": a whole word's store at 0x" << std::hex << a;
                EXPECT_EQ(src.x16, shadow(a).x16) << name;
                EXPECT_EQ(src.y16, shadow(a).y16) << name;
            }
            EXPECT_EQ(0u, shadow(k_data + 0x34).generation) << name << ": a partial store leaves no shadow";
            EXPECT_EQ(0u, shadow(k_data + 0x3C).generation) << name << ": nor the one an SW left";
        }
    pgxp_cpu = false;
    icache_off = false;
}

// A routine of blocks whose successors change (a shift-and-subtract divide)
// called from a loop on its instruction-cache lines: each call's first pass
// misses, and once the routine's words hit again its transfers go straight
// from memo to memo; the sums, cycles, interrupts and their EPCs as the
// uncached loop has them, with the cache model on and off.
TEST_F(BlockCache, RoutinesEvictedByTheirCallerRunLinkedOnceTheyHit) {
    uint32_t s3 = 0x12345677, quotients = 0, remainders = 0;
    for (uint32_t s2 = 400; s2; --s2) {
        s3 = s3 * 33 + 0x9E3779B9u;
        const uint32_t d = (s2 & 0xFF) + 3;
        quotients += s3 / d;
        remainders += s3 % d;
    }
    for (const bool off : {false, true}) {
        icache_off = off;
        const std::string name = std::string("interp_block_evicted") + (off ? " (cache model off)" : "");
        const Outcome plain = run("interp_block_evicted", false);
        const Outcome cached = run("interp_block_evicted", true);
        if (!off) {
            EXPECT_GT(g_interp_block_stats.lean_missing, 400u) << name << ": each call's first pass missed";
        }
        EXPECT_GT(g_interp_block_stats.linked, g_interp_block_stats.chained * 9 / 10)
            << name << ": most transfers went straight to the next memo";
        expect_same(plain, cached, name);
        EXPECT_EQ(word_at(cached, 0x80110000), quotients) << name;
        EXPECT_EQ(word_at(cached, 0x80110004), remainders) << name;
        expect_same_interrupts(plain, cached, name, 3);
    }
    icache_off = false;
}

// Getstat rounds as a driver makes them (interp_block_drive: the command, its
// flag polled, the response drained, the acknowledge, the index port stored
// in a return's delay slot) run their device steps from memos inside runs of
// linked memos, the slot's among them, each run ending past the step that
// moved the drive's event, their bounds raised where a withdrawn answer
// left the horizon behind (a rest of idle skip's notes bounding them as its
// verdict does): the records, cycles, instructions and interrupt checks as
// the uncached loop has them, with idle skip off and on.
TEST_F(BlockCache, DriveRoundsRunTheirDeviceStepsInsideRunsOfLinkedMemos) {
    for (const bool idle : {false, true}) {
        const std::string name = std::string("interp_block_drive") + (idle ? " (idle skip)" : "");
        idle_skip = idle;
        const Outcome plain = run("interp_block_drive", false);
        idle_skip = idle;
        const Outcome cached = run("interp_block_drive", true);
        EXPECT_EQ(400u, word_at(cached, 0x80100000)) << name << ": every round ran";
        EXPECT_EQ(3u, word_at(cached, 0x80100004)) << name << ": each Getstat's first response";
        // Of a round's eleven device steps, more than nine ran so (the slot's store among them).
        EXPECT_GT(g_interp_block_stats.links_devices, 400u * 9u) << name << ": the device steps ran linked";
        // The drive's withdrawn answers left the horizon behind, and the runs' bounds rose with it.
        EXPECT_GT(g_interp_block_stats.links_raised, 0u) << name << ": runs went on past a withdrawn answer";
        expect_same(plain, cached, name);
    }
}

// A switch that refuses device stores flipped inside a register access,
// as a debug request that the serial port's polls run may flip one (here
// a write watch armed where the drive's distance is measured, which each
// device step's store to its command port makes, once half the rounds'
// time has gone): the drive's stores after it take the lean step's path at
// once, inside the same run; the records, cycles, instructions and
// interrupt checks as the uncached loop has them.
TEST_F(BlockCache, DriveRoundsRefuseTheirDeviceStoresOnceARequestArmsAWatch) {
    static uint64_t s_at = 0, s_stores = 0, s_devices = 0;
    static bool s_armed = false;
    PsxDeviceOps ops{};
    ops.cdrom_cycles_to_irq = [](uint32_t mask) -> uint32_t {
        if (!s_armed && psx_get_cycle_count() >= s_at) {
            s_armed = true;
            debug_request_ran();
            g_debug_write_watch = 1;
            s_stores = g_interp_block_stats.quiet_stores;
            s_devices = g_interp_block_stats.links_devices;
        }
        return cdrom_cycles_to_irq(mask);
    };
    const Outcome whole = run("interp_block_drive", false);
    ASSERT_EQ(0u, whole.end_pc) << "interp_block_drive did not run to its end";
    s_at = whole.cycles / 2;
    device_ops = &ops;
    s_armed = false;
    const Outcome plain = run("interp_block_drive", false);
    const bool plain_armed = s_armed;
    g_debug_write_watch = 0;
    s_armed = false;
    const Outcome cached = run("interp_block_drive", true);
    g_debug_write_watch = 0;
    device_ops = nullptr;
    EXPECT_TRUE(plain_armed && s_armed) << "the watch was armed inside both runs";
    EXPECT_EQ(400u, word_at(cached, 0x80100000)) << "every round ran";
    EXPECT_GT(s_stores, 400u) << "the first half's drive stores were quiet ones";
    EXPECT_EQ(s_stores, g_interp_block_stats.quiet_stores) << "no quiet store once the watch was armed";
    EXPECT_GT(s_devices, 400u * 4u) << "the first half's device steps ran linked";
    expect_same(plain, cached, "interp_block_drive (a watch armed halfway)");
    expect_same(whole, plain, "interp_block_drive (the watch's own run)");
}

// A write watch armed by a debug request that a read of the serial port's
// data register runs (faked where the port is brought up to the read, once
// half the loop's time has gone), in a loop that stores its count each
// pass: the cached run's stores after it are seen at once, the run that
// took the direct store route at its start ending past the read, so the
// watch reports the first change after the request, as the uncached loop's
// does; the records, cycles and instructions as the uncached loop has them.
TEST_F(BlockCache, SerialPollLoopsSeeAWatchARequestArmsInsideTheirRun) {
    static uint64_t s_at = 0;
    static bool s_armed = false;
    PsxDeviceOps ops{};
    ops.sio_advance = [](uint32_t cycles) {
        if (!s_armed && psx_get_cycle_count() >= s_at) {
            s_armed = true;
            debug_request_ran();
            debug_server_execute_for_test("{\"cmd\":\"watch\",\"id\":1,\"addr\":\"0x80110000\"}");
        }
        sio_advance(cycles);
    };
    const Outcome whole = run("interp_block_sio_watch", false);
    ASSERT_EQ(0u, whole.end_pc) << "interp_block_sio_watch did not run to its end";
    s_at = whole.cycles / 2;
    device_ops = &ops;
    std::string said[2];
    Outcome o[2];
    bool armed[2] = {};
    for (const bool cached : {false, true}) {
        s_armed = false;
        testing::internal::CaptureStdout();
        o[cached] = run("interp_block_sio_watch", cached);
        said[cached] = testing::internal::GetCapturedStdout();
        armed[cached] = s_armed;
        debug_trace_watch_power_on_reset();
    }
    device_ops = nullptr;
    EXPECT_TRUE(armed[0] && armed[1]) << "the watch was armed inside both runs";
    EXPECT_GT(g_interp_block_stats.quiet_reads, 20000u) << "the port's reads were quiet ones";
    EXPECT_NE(std::string::npos, said[0].find("watch slot 0 0x80110000")) << said[0];
    EXPECT_EQ(said[0], said[1]) << "the watch saw the same changes";
    EXPECT_EQ(40000u & 0xFFu, word_at(o[1], 0x80110000) & 0xFFu);
    expect_same(o[0], o[1], "interp_block_sio_watch (a watch armed halfway)");
    expect_same(whole, o[0], "interp_block_sio_watch (the watch's own run)");
}

// A debug request run inside a device service once guest time passes
// s_request_at, faked where the timers are brought up to the count (as a
// frame's poll runs one inside the VBlank's service: psx-run's frame hook
// polls the debug server), whether the lean run's own charge made the
// service or the settled path did; s_requested once it ran.
uint64_t s_request_at = 0;
bool s_requested = false;
const char* s_request = nullptr;
const PsxDeviceOps* request_in_service() {
    static PsxDeviceOps ops{};
    ops.timers_advance = [](uint32_t cycles) {
        timers_advance(cycles);
        if (s_requested || psx_get_cycle_count() < s_request_at) return;
        s_requested = true;
        debug_request_ran();
        debug_server_execute_for_test(s_request);
    };
    return &ops;
}

// A write watch armed by a debug request run inside a device service
// (request_in_service), in a loop that stores its count each pass and reaches
// no device: the cached run's stores past the service are seen at once, the
// routes taken again there as where a serial port's read ran one (the lean
// run's own service among them), so the watch reports the same changes as
// the uncached loop's; the records, cycles and instructions as the uncached
// loop has them.
TEST_F(BlockCache, StoreLoopsSeeAWatchARequestInAServiceArms) {
    s_request = "{\"cmd\":\"watch\",\"id\":1,\"addr\":\"0x80110000\"}";
    s_request_at = 0;
    s_requested = true;
    const Outcome whole = run("interp_block_frame_watch", false);
    ASSERT_EQ(0u, whole.end_pc) << "interp_block_frame_watch did not run to its end";
    device_ops = request_in_service();
    std::string said[2];
    Outcome o[2];
    bool requested[2] = {};
    for (const bool cached : {false, true}) {
        for (const uint64_t at : {whole.cycles / 3, whole.cycles / 2}) {
            s_request_at = at;
            s_requested = false;
            testing::internal::CaptureStdout();
            o[cached] = run("interp_block_frame_watch", cached);
            said[cached] += testing::internal::GetCapturedStdout();
            requested[cached] = s_requested;
            debug_trace_watch_power_on_reset();
        }
    }
    device_ops = nullptr;
    uint32_t sum = 0;
    for (uint32_t k = 1; k <= 400000; ++k) sum += k & 0xFFu;
    EXPECT_TRUE(requested[0] && requested[1]) << "the watch was armed inside both runs";
    EXPECT_GT(g_interp_block_stats.deadline_served, 0u) << "the lean run served deadlines itself";
    EXPECT_NE(std::string::npos, said[0].find("watch slot 0 0x80110000")) << said[0];
    EXPECT_EQ(said[0], said[1]) << "the watch saw the same changes";
    EXPECT_EQ(400000u & 0xFFu, word_at(o[1], 0x80110000) & 0xFFu);
    EXPECT_EQ(sum, word_at(o[1], 0x80110004));
    expect_same(o[0], o[1], "interp_block_frame_watch (a watch armed in a service)");
    expect_same(whole, o[0], "interp_block_frame_watch (the watch's own run)");
}

// The same watch armed in a service over the other lean stores that charge
// before they write: an SWL into part of the watched word, and an SWC2 of a
// GTE register. Each run's stores past the service go through the bus, so
// the watch reports what the uncached loop's does. (No request arms a read
// watch: loads under one are the settled step's from the start.)
TEST_F(BlockCache, OtherStoresSeeAWatchARequestInAServiceArms) {
    struct Row {
        const char* program;
        uint32_t last;  // the word at 0x80110000 at the end
    };
    const Row rows[] = {
        {"interp_block_partial_watch", 400000u & 0xFFFFu},
        {"interp_block_gte_store_watch", 400000u},
    };
    uint32_t sum = 0;
    for (uint32_t k = 1; k <= 400000; ++k) sum += k & 0xFFu;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        s_request = "{\"cmd\":\"watch\",\"id\":1,\"addr\":\"0x80110000\"}";
        s_request_at = 0;
        s_requested = true;
        device_ops = nullptr;
        const Outcome whole = run(row.program, false);
        ASSERT_EQ(0u, whole.end_pc) << row.program << " did not run to its end";
        device_ops = request_in_service();
        std::string said[2];
        Outcome o[2];
        bool requested[2] = {};
        for (const bool cached : {false, true}) {
            for (const uint64_t at : {whole.cycles / 3, whole.cycles / 2}) {
                s_request_at = at;
                s_requested = false;
                testing::internal::CaptureStdout();
                o[cached] = run(row.program, cached);
                said[cached] += testing::internal::GetCapturedStdout();
                requested[cached] = s_requested;
                debug_trace_watch_power_on_reset();
            }
        }
        device_ops = nullptr;
        EXPECT_TRUE(requested[0] && requested[1]) << "the watch was armed inside both runs";
        EXPECT_GT(g_interp_block_stats.deadline_served, 0u) << "the lean run served deadlines itself";
        EXPECT_NE(std::string::npos, said[0].find("watch slot 0 0x80110000")) << said[0];
        EXPECT_EQ(said[0], said[1]) << "the watch saw the same changes";
        EXPECT_EQ(row.last, word_at(o[1], 0x80110000));
        EXPECT_EQ(sum, word_at(o[1], 0x80110004));
        expect_same(o[0], o[1], row.program);
        expect_same(whole, o[0], row.program);
    }
}

// Rounds that read root counter 0, wait on a countdown and poll the counter,
// their memos recorded with idle skip off (the reads device steps made
// bare), then idle skip turned on by a debug request run inside a device
// service (request_in_service): from there the reads are the lean step's, as
// with the skip on from the start (the device gate is taken again), and the
// skip takes the countdowns; the records, cycles, instructions, interrupts
// and their EPCs as the uncached loop has them with the same switch, and as
// the run without idle skip has them (a counting wait's jump keeps time).
TEST_F(BlockCache, CounterReadsOfMemosRecordedWithoutIdleSkipMeetItTurnedOn) {
    const auto skip_off = [] {
        unsetenv("PSX_IDLE_SKIP");
        env_reset_for_test();
        psx_idle_skip_power_on_reset();
        g_idle_skip_enabled = 0;
    };
    skip_off();
    const Outcome whole = run("interp_block_counter_switch", true);
    ASSERT_EQ(0u, whole.end_pc) << "interp_block_counter_switch did not run to its end";
    EXPECT_GT(g_interp_block_stats.quiet_reads, 2000u) << "the counter's reads stayed inside the chain";
    s_request = "{\"cmd\":\"idle_skip\",\"id\":1,\"enable\":1}";
    s_request_at = whole.cycles / 3;
    device_ops = request_in_service();
    Outcome o[2];
    bool requested[2] = {};
    uint64_t skips[2] = {};
    for (const bool cached : {false, true}) {
        skip_off();
        s_requested = false;
        o[cached] = run("interp_block_counter_switch", cached);
        requested[cached] = s_requested;
        skips[cached] = g_idle_skip_count;
        EXPECT_EQ(1, g_idle_skip_enabled) << "the request turned idle skip on";
    }
    device_ops = nullptr;
    idle_skip = true;  // TearDown's modes_off reads the switch again
    EXPECT_TRUE(requested[0] && requested[1]) << "the skip was turned on inside both runs";
    EXPECT_GT(skips[0], 100u) << "idle skip took the countdowns once on";
    EXPECT_GT(skips[1], 0u) << "idle skip took countdowns the chain left to it";
    expect_same(o[0], o[1], "interp_block_counter_switch (idle skip turned on in a service)");
    expect_same_interrupts(o[0], o[1], "interp_block_counter_switch", 20);
    expect_same(whole, o[1], "interp_block_counter_switch (against the run without idle skip)");
}

// Self-loops that come back in their entry state run pass after pass inside
// the bare steps, their counts made at once; the polls, deadlines and
// interrupts among the passes land as the uncached loop has them.
TEST_F(BlockCache, SteadySelfLoopsRunBackToBackAndMatchTheUncachedLoop) {
    const Outcome plain = run("interp_block_steady", false);
    const Outcome cached = run("interp_block_steady", true);
    EXPECT_GT(g_interp_block_stats.steady_passes, 100000u) << "most passes ran back to back";
    expect_same(plain, cached, "interp_block_steady");
    expect_same_interrupts(plain, cached, "interp_block_steady", 10);
}

// Self-loops whose copies and sums of registers they leave alone make the
// same values on every pass run steady under PGXP once the passes before
// made those, their shadows the same: storing beside the code, storing
// mid-pass over an immediate of their own code (each pass stops there), and
// run again with their constants of other kinds, and beside a sum of a
// constant with a shadow and the countdown. Plain, in both PGXP modes
// and with idle skip: the state, the data words' and registers' shadows,
// and the interrupts and their EPCs as the uncached loop has them.
TEST_F(BlockCache, SteadyLoopsOfFixedValuesMatchTheUncachedLoop) {
    const char* const program = "interp_block_steady_fixed";
    watch_words(0x80010F00, 0x80010F40);
    for (const int mode : {0, 1, 2, 3}) {
        modes_off();
        pgxp_cpu = mode == 1;
        pgxp_geometry = mode == 2;
        idle_skip = mode == 3;
        const std::string name = std::string(program) + (mode == 1   ? " (PGXP CPU mode)"
                                                         : mode == 2 ? " (PGXP geometry)"
                                                         : mode == 3 ? " (idle skip)"
                                                                     : "");
        const Outcome plain = run(program, false);
        const Outcome cached = run(program, true);
        const uint64_t steady = g_interp_block_stats.pgxp_steady_passes;
        expect_same(plain, cached, name);
        expect_same_interrupts(plain, cached, name, 20);
        EXPECT_EQ(0x80010F34u, reg(cached, 4)) << name << ": the last loop's pointer";
        EXPECT_EQ(1u, word_at(cached, 0x80010F20) & 0xFFFFu) << name << ": the store beside the code";
        EXPECT_EQ(1u, word_at(cached, 0x80010F34) & 0xFFFFu) << name << ": the store beside the sum";
        EXPECT_EQ(0u, reg(cached, 10)) << name << ": the sum's register as the delay slot loaded it";
        EXPECT_EQ(0x12340001u + 1u, word_at(cached, 0x80010F30)) << name << ": the last run's sum";
        expect_same_shadows(plain, cached, name);
        if (mode == 1 || mode == 2) {
            EXPECT_GT(steady, 20000u) << name << ": the passes ran steady";
        }
    }
    modes_off();
}

// Self-loops loading a word (or its halves) through a pointer they load
// first, the words either names changed between runs (the pointer turned to
// a word with a precise shadow, the word it names stored with one) or by
// every pass (a store of an empty register into the pointer's word, in a
// self-loop and in a leg beside the one loading), and the pointer's own
// word of a precise shadow: plain and in both PGXP modes, the state,
// the words' and registers' shadows and the interrupts as the uncached
// loops have them. In CPU mode the runs whose words have no shadow are
// steady, self-loops and legs.
TEST_F(BlockCache, SteadyLoadsThroughALoadedPointerMatchTheUncachedLoop) {
    const char* const program = "interp_pgxp_pointer_chain";
    watch_words(0x80110000, 0x80110030);
    watch_words(0x80110100, 0x80110160);
    watch_words(0x80110188, 0x801101C8);
    against_uncached_named_modes(program, 20, [](const std::string& name, int mode, const Outcome& cached) {
        EXPECT_EQ(0x12345678u, word_at(cached, 0x80110028)) << name << ": the last pass loaded the precise word";
        EXPECT_EQ(0x00C0FFEEu, word_at(cached, 0x80110108)) << name << ": a run through the word of no shadow";
        EXPECT_EQ(0x12345678u, word_at(cached, 0x80110104)) << name << ": a run through the precise word";
        EXPECT_EQ(0x1234u, word_at(cached, 0x80110188)) << name << ": the last run's upper half";
        EXPECT_EQ(0x5678u, word_at(cached, 0x8011018C)) << name << ": the last run's lower half";
        EXPECT_EQ(0x12345678u, word_at(cached, 0x80110038)) << name << ": the last leg loaded the precise word";
        if (mode == 1) {
            EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 2000u)
                << name << ": the runs through words of no shadow ran steady";
            EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 100u) << name << ": the legs loading through P ran steady";
        }
    });
}

// Endless self-loops whose passes repeat the one before (csmith's: a word
// masked through a loaded pointer and stored back, a halfword stored from
// an ORI of itself and a pointer word stored and loaded back), and one whose
// registers repeat from its first pass while the words it copies along a
// chain take a precise shadow one a pass. Plain and in both PGXP modes: the
// state, the data words' and registers' shadows, and the interrupts as the
// uncached loop has them; the first two loops' runs track nothing from
// their third pass (steady_repeat).
TEST_F(BlockCache, SelfLoopPassesThatRepeatTheOneBeforeMatchTheUncachedLoop) {
    const char* const program = "interp_pgxp_repeat";
    watch_words(0x80110000, 0x801100A0);
    // With a reader of the store ring, which takes every store, none repeats.
    for (const int reader : {1, 0}) {
        store_ring_reader = reader != 0;
        const std::string name = pgxp_mode_named(program, 2) + (reader ? ", a store ring reader" : "");
        const Outcome plain = run(program, false);
        const Outcome cached = run(program, true);
        expect_same_shadows(plain, cached, name);
        if (reader) {
            EXPECT_EQ(0u, g_interp_block_stats.pgxp_repeat_runs) << name;
        }
    }
    against_uncached_named_modes(program, 12, [](const std::string& name, int mode, const Outcome& cached) {
        EXPECT_EQ(0x5AFD0230u, word_at(cached, 0x80110084)) << name << ": a masked word";
        EXPECT_EQ(0u, word_at(cached, 0x80110014)) << name << ": the ANDI's word";
        EXPECT_EQ(0x879Bu, word_at(cached, 0x80110028)) << name << ": the store through the pointer";
        EXPECT_EQ(0x12340000u, word_at(cached, 0x80110064)) << name << ": the chain's last word";
        if (mode != 0) {
            EXPECT_GT(g_interp_block_stats.pgxp_repeat_runs, 8u) << name << ": the runs repeated their passes";
        }
    });
}

// The same loops' steady runs (fixed steps, and a sum the exit reads)
// interrupted by a handler that runs a loop of that shape of its own, with
// other constants, between two of them (its passes one by one: inside the
// handler every check evaluates): each steady run starts from its own
// verdict's fixed steps and registers. Plain and in both PGXP modes: the
// state, the data words' and registers' shadows, and the interrupts and
// their EPCs as the uncached loop has them.
TEST_F(BlockCache, SteadyLoopsInterruptedByAHandlersSteadyLoopMatchTheUncachedLoop) {
    const char* const program = "interp_block_steady_nested";
    watch_words(0x80010F00, 0x80010F50);
    watch_words(0x80000140, 0x8000015C);
    against_uncached_named_modes(program, 20, [](const std::string& name, int mode, const Outcome& cached) {
        EXPECT_EQ(1u, word_at(cached, 0x80010F34) & 0xFFFFu) << name << ": the store beside the sum";
        EXPECT_EQ(7u, word_at(cached, 0x80010F40) & 0xFFFFu) << name << ": the handler's store";
        EXPECT_EQ(0x13572468u + 3u, word_at(cached, 0x80010F44)) << name << ": the handler's last sum";
        if (mode != 0) {
            EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 20000u) << name << ": the passes ran steady";
        }
    });
}

// A count down by one on itself entered from an outer loop, some entries
// beginning at 0 (the count wraps to its mask's top), a sum reading the
// count's result before the mask, timer 2 interrupts landing among the
// passes: plain, in both PGXP modes, the state, the data words' and
// registers' shadows, and the interrupts and their EPCs as the uncached
// loop has them.
TEST_F(BlockCache, CountsBegunAtZeroMatchTheUncachedLoop) {
    const char* const program = "interp_cycle_self_count_zero";
    watch_words(0x80010F00, 0x80010F50);
    watch_words(0x80000140, 0x8000014C);
    against_uncached_named_modes(program, 20, [](const std::string& name, int mode, const Outcome& cached) {
        EXPECT_EQ(1u, word_at(cached, 0x80010F1C)) << name << ": the outer loop ran to its end";
        if (mode == 1) {
            EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 5000u) << name << ": the passes ran steady";
        }
    });
}

// An 8-bit countdown on itself entered from an outer loop whose table
// gives it counts in its mask's range (every guard of the run holds as it
// begins: its steps ask none), 0 (the count wraps) and one above the mask,
// an AND of two other registers among its steps, timer 2 interrupts whose
// handler ANDs the count anew: plain, in both PGXP modes, the state, the
// data words' and registers' shadows, and the interrupts and their EPCs as
// the uncached loop has them. In CPU mode runs whose guards all held run
// without asking any.
TEST_F(BlockCache, CountsWhoseGuardsAllHoldAsTheyBeginMatchTheUncachedLoop) {
    watch_words(0x80110000, 0x80110020);
    scalars_too = true;
    against_uncached_named_modes(
        "interp_pgxp_count_held", 20, [](const std::string& name, int mode, const Outcome& cached) {
            EXPECT_EQ(1u, word_at(cached, 0x8011001C)) << name << ": the outer loop ran to its end";
            if (mode == 1) {
                EXPECT_GT(g_interp_block_stats.pgxp_held_runs, 100u) << name << ": runs that asked no guard";
                EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 20000u) << name << ": the passes ran steady";
            }
        });
}

// Self-loops leaving bitwise results for the next pass to write first,
// loading through a pointer they remake from a constant (whose word the
// handler gives a shadow in the first of two runs), and overwriting a
// register of one precise half by an ADDIU, run steady under PGXP, some
// passes stopped part-way by a shift of 0; and one leaving fourteen such
// results, more than a verdict keeps the last writes of (one first
// written by a sum its pass writes over), stored after each of two laps. Plain, in both PGXP modes:
// the state, the data words' and registers' shadows, and the interrupts
// and their EPCs as the uncached loop has them.
TEST_F(BlockCache, SteadyLoopsEndingOnBitwiseResultsMatchTheUncachedLoop) {
    const char* const program = "interp_block_steady_ends";
    watch_words(0x80010F00, 0x80010FD0);
    against_uncached_named_modes(program, 20, [](const std::string& name, int mode, const Outcome& cached) {
        EXPECT_EQ(0xFFFFB000u, word_at(cached, 0x80010F44)) << name << ": the words' OR";
        EXPECT_EQ(0xFFFFB000u, word_at(cached, 0x80010F3C)) << name << ": the first run's OR, by its shadowed word";
        EXPECT_EQ((0x6000u * 0x0C35u) & 0x3FFF0u, word_at(cached, 0x80010F40)) << name << ": the count's AND";
        EXPECT_EQ(0x0608u, word_at(cached, 0x80010F48)) << name << ": the ANDI";
        EXPECT_EQ(0x4000u * 5u, word_at(cached, 0x80010F4C)) << name << ": the sum of the ADDIU's values";
        // (The count as the first loop left it, then 0x0F00 passes a lap.)
        constexpr uint32_t c1 = 0x6000u * 0x0C35u + 0x0F00u * 0x0C35u, c2 = c1 + 0x0F00u * 0x0C35u;
        EXPECT_EQ(c1 & 0x0FF0u, word_at(cached, 0x80010F90)) << name << ": the first lap's field";
        EXPECT_EQ(c2 & 0x0FF0u, word_at(cached, 0x80010F50)) << name << ": the second lap's field";
        EXPECT_EQ(c2 ^ 0x3FFF0u, word_at(cached, 0x80010F78)) << name << ": the second lap's XOR";
        if (mode == 1) {
            EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 0x4000u) << name << ": the passes ran steady";
        }
    });
}

// A self-loop storing t[g][j] through a sum its pass ends on, g reloaded on
// every pass, its table apart from g's word in one lap and reaching it
// part-way through a row in the other (the passes after it reload g of the
// store's shadow), runs steady under PGXP CPU mode. Plain, in both PGXP
// modes: the state, the words' and registers' shadows, and the interrupts
// and their EPCs as the uncached loop has them.
TEST_F(BlockCache, SteadyLoopsStoringApartFromTheirLoadsMatchTheUncachedLoop) {
    against_uncached_steady_rows("interp_block_steady_apart", [](const std::string& name, const Outcome& cached) {
        EXPECT_EQ(0x8011017Au, word_at(cached, 0x80110188)) << name << ": the last sum apart";
        EXPECT_EQ(0x801112C6u, word_at(cached, 0x80110184)) << name << ": the last sum past g's word";
        EXPECT_EQ(0x01400140u, word_at(cached, 0x80110178)) << name << ": t[2][8], t[2][9] apart";
    });
}

// The same self-loop with j a global besides: loaded, stored one up and
// reloaded on every pass. Its fixed store meets the word its loads read on
// every pass, as the verdict knows: only the store whose address moves is
// watched, so that the passes run steady past the other. Plain, in both PGXP
// modes: the state, the words' and registers' shadows, and the interrupts
// and their EPCs as the uncached loop has them.
TEST_F(BlockCache, SteadyLoopsCountingInMemoryMatchTheUncachedLoop) {
    against_uncached_steady_rows("interp_block_steady_counted", [](const std::string&, const Outcome&) {});
}

// Self-loops that wait at a fixed point with steps reading registers they
// write (an OR onto itself and an AND by a mask, the exit register ANDed in
// the delay slot, two loads of halfwords the handler writes one of) settle
// plain, their passes counted at once, until the handler sends them on; loops
// whose registers move on every pass without a count (a SUBU countdown, a
// sum of a RAM word) settle none, and after their first few budgets run most
// without the settle test; loops counting a narrow counter (an ADDIU and an
// ANDI masking it) are known to move and are never tested. Plain, in PGXP
// CPU mode and with idle skip: cycles, registers, interrupts and their EPCs
// as the uncached loop has them, and as the run without idle skip has them.
TEST_F(BlockCache, FixedPointSelfLoopsSettleAndMovingOnesSkipTheTest) {
    enum Settle {
        Settles,
        Moves,
        Counts
    };
    const struct {
        const char* program;
        Settle settle;
        uint32_t interrupts;  // more than this many taken
    } k_cases[] = {{"interp_block_settle", Settles, 20},
                   {"interp_block_settle_moving", Moves, 50},
                   {"interp_block_settle_counted", Counts, 50}};
    for (const auto& c : k_cases) {
        Outcome first;
        for (const int mode : {0, 1, 2}) {
            modes_off();
            pgxp_cpu = mode == 1;
            idle_skip = mode == 2;
            const std::string name = std::string(c.program) + (mode == 1   ? " (PGXP CPU mode)"
                                                               : mode == 2 ? " (idle skip)"
                                                                           : "");
            const Outcome plain = run(c.program, false);
            const Outcome cached = run(c.program, true);
            expect_same(plain, cached, name);
            expect_same_interrupts(plain, cached, name, c.interrupts);
            if (mode == 2) expect_same(first, cached, name + " against the run without idle skip");
            if (mode == 1) {
                expect_same_shadows(plain, cached, name);
                // The countdown's mask keeps its ADDIU's scalar: its passes run on the scalar rule.
                if (c.settle == Counts) {
                    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 60000u) << name << ": the passes ran steady";
                }
            }
            if (mode != 0) continue;
            first = cached;
            if (c.settle == Settles) {
                EXPECT_GT(g_interp_block_stats.steady_at_once, 30000u) << name << ": the waits settled";
                EXPECT_EQ(0x0230F000u, reg(cached, 9)) << name << ": the AND's mask";
                EXPECT_EQ(7u, reg(cached, 22)) << name << ": the exit register";
                EXPECT_EQ(word_at(cached, 0x80000100) - 1u, reg(cached, 15)) << name << ": the halfword written last it read";
                EXPECT_EQ(0x1234u, reg(cached, 14)) << name << ": the other halfword";
            } else if (c.settle == Moves) {
                EXPECT_EQ(0u, g_interp_block_stats.steady_at_once) << name << ": no pass ended as it began";
                EXPECT_GT(g_interp_block_stats.settle_misses, 0u) << name << ": the loops were tested";
                EXPECT_GT(g_interp_block_stats.settle_skips, 4 * g_interp_block_stats.settle_misses)
                    << name << ": most budgets ran without the test";
            } else {
                EXPECT_EQ(0u, g_interp_block_stats.steady_at_once) << name << ": no pass ended as it began";
                EXPECT_EQ(0u, g_interp_block_stats.settle_misses + g_interp_block_stats.settle_skips)
                    << name << ": the counted loops were never tested";
                EXPECT_GT(g_interp_block_stats.steady_passes, 100000u) << name << ": their passes ran steady";
                EXPECT_EQ(0u, reg(cached, 18) | reg(cached, 2) | reg(cached, 10)) << name << ": every count ran out";
                EXPECT_EQ(0xF0u, reg(cached, 3) & 0xF0u) << name << ": the sticky OR";
            }
        }
    }
    modes_off();
}

// Polls whose second pass turns back every register the first moved (a copy
// taken before a toggle, a negation, a swap by three XORs, a NOR onto itself,
// a toggle in the delay slot, one in a spin), each row from its own start
// values, count their passes plain two at a time; a toggle added into a sum never begins a
// pair as the one before and runs pass by pass, as does a toggle stored.
// Idle skip jumps the waits of the pairs by even numbers of passes, not
// those that store or sum. Plain, in both PGXP modes and with idle skip:
// cycles, registers, RAM, interrupts and their EPCs as the uncached loop has
// them, and with idle skip as without it.
TEST_F(BlockCache, PollsWhosePairsOfPassesTurnBackMatchTheUncachedLoop) {
    const char* const program = "interp_block_pairs";
    // A row's two registers after its wait, kept from 0x80110100: the first
    // as an even or an odd number of passes leaves it, and the second from it.
    const struct {
        const char* row;
        uint32_t even, odd;
        uint32_t (*second)(uint32_t first);
    } k_rows[] = {
        {"copy from 5", 5u, 5u ^ 0xEu, [](uint32_t v) { return v ^ 0xEu; }},
        {"copy from 0", 0u, 0xEu, [](uint32_t v) { return v ^ 0xEu; }},
        {"negation of 3", 3u, uint32_t(-3), nullptr},
        {"negation of -7", uint32_t(-7), 7u, nullptr},
        {"swap of 1 and 2", 1u, 2u, [](uint32_t v) { return v ^ 3u; }},
        {"swap of two words", 0x1234u, 0xFFFF0000u, [](uint32_t v) { return v ^ 0xFFFF1234u; }},
        {"NOR onto itself", 0x0F0Fu, ~0x0F0Fu, [](uint32_t) { return 0x1234u; }},
        {"toggle in the slot", 0x10u, 0x0Fu, nullptr},
        {"toggle in a spin", 6u, 7u, [](uint32_t) { return 1u; }},
        {"toggle beside a sum", 1u, 2u, nullptr},
        {"toggle stored", 9u, 9u ^ 6u, [](uint32_t) { return 0x1234u; }},
    };
    Outcome first;
    for (const int mode : {0, 1, 2, 3}) {
        std::string name = pgxp_mode_named(program, mode < 3 ? mode : 0);
        idle_skip = mode == 3;
        if (idle_skip) name += " (idle skip)";
        const Outcome plain = run(program, false);
        const Outcome cached = run(program, true);
        expect_same(plain, cached, name);
        expect_same_interrupts(plain, cached, name, 50);
        if (mode == 1 || mode == 2) expect_same_shadows(plain, cached, name);
        if (mode == 3) {
            expect_same(first, cached, name + " against the run without idle skip");
            // Between interrupts, a jump for most of the waits of the nine rows
            // that neither store nor sum, and none for those two.
            EXPECT_GE(g_idle_skip_count, 45u) << name << ": the pairs' waits jumped";
            EXPECT_LE(g_idle_skip_count, 54u) << name << ": a store or a sum jumped";
        }
        for (uint32_t i = 0; i < std::size(k_rows); ++i) {
            const uint32_t a = word_at(cached, 0x80110100 + 8 * i), b = word_at(cached, 0x80110104 + 8 * i);
            EXPECT_TRUE(a == k_rows[i].even || a == k_rows[i].odd) << name << ": " << k_rows[i].row << " " << a;
            if (k_rows[i].second) {
                EXPECT_EQ(k_rows[i].second(a), b) << name << ": " << k_rows[i].row;
            }
        }
        if (mode != 0) continue;
        first = cached;
        EXPECT_GT(g_interp_block_stats.steady_pairs, 50000u) << name << ": the pairs counted at once";
    }
    modes_off();
}

// Loops whose ways out are taken seldom run as rings once a run of their
// legs went round them alone, each way out leaving the ring where it is
// taken (a detour mid-loop, a round's end coming back part-way, a leaf's
// return to its other caller); the sums, cycles, interrupts and their EPCs
// as the uncached loop has them.
TEST_F(BlockCache, RingsWithSeldomWaysOutMatchTheUncachedLoop) {
    const Outcome plain = run("interp_cycle_ways_out", false);
    const Outcome cached = run("interp_cycle_ways_out", true);
    EXPECT_GT(g_interp_block_stats.cycle_cut, 0u) << "runs cut their legs to the ring they went round";
    expect_same(plain, cached, "interp_cycle_ways_out");
    EXPECT_EQ(30u, word_at(cached, 0x80110014)) << "each round's detours";
    expect_same_interrupts(plain, cached, "interp_cycle_ways_out", 3);
}

// A nest of eight blocks, two of them short self-loops, runs as one cycle
// of legs that is no ring once the lean chain has taken each block anew
// after an interrupt (the searches before that keep no verdict), its runs
// going on past the dearest leg's bound by what their legs added; the sums,
// cycles, interrupts and their EPCs as the uncached loop has them.
TEST_F(BlockCache, LoopNestOfEightBlocksMatchesTheUncachedLoop) {
    const Outcome plain = run("interp_cycle_nest", false);
    const Outcome cached = run("interp_cycle_nest", true);
    EXPECT_GT(g_interp_block_stats.cycle_later, 0u) << "searches met blocks the chain had yet to take";
    EXPECT_GT(g_interp_block_stats.cycle_more, 0u) << "runs went on by what their legs added";
    expect_same(plain, cached, "interp_cycle_nest");
    EXPECT_EQ(0x80110030u, word_at(cached, 0x80110044)) << "the middle loop's last pointer";
    expect_same_interrupts(plain, cached, "interp_cycle_nest", 3);
}

// A nest of nine blocks as csmith leaves one (interp_cycle_nest_nine), more
// than a verdict's tables hold: the runs of eight legs leave within a few
// laps for the block left out, so the search takes more, and the nest runs
// as legs all the same, tracked, its runs going on past a budget by what
// their legs added: plain, in PGXP geometry and CPU modes, the state, the
// table's and frame's words and shadows, the interrupts and their EPCs as
// the uncached loop has them.
TEST_F(BlockCache, LoopNestOfNineBlocksRunsAsLegsAndMatchesTheUncachedLoop) {
    watch_words(0x801101C0, 0x80110320);
    against_uncached_named_modes(
        "interp_cycle_nest_nine", 10, [&](const std::string& name, int, const Outcome& cached) {
            EXPECT_EQ(0u, word_at(cached, 0x8011030C)) << name << ": the outer loop ran its count out";
            EXPECT_EQ(0x80110200u - 7u * 22u, word_at(cached, 0x80110310)) << name << ": the inner loop's last pointer";
            EXPECT_GT(g_interp_block_stats.cycle_long_moves, 10000u) << name << ": the nest's transfers ran as legs";
        });
}

// A loop of nine blocks (interp_cycle_capped_long) whose eight taken each
// lap leave for the ninth once in 256 laps: the search keeps the eight a
// verdict's tables hold, their runs going on long, and takes no more:
// plain, in PGXP geometry and CPU modes, the state, the sums and their
// shadows, the interrupts and their EPCs as the uncached loop has them.
TEST_F(BlockCache, ANineBlockLoopWhoseRunsOfEightGoOnLongKeepsTheEight) {
    watch_words(0x80110000, 0x80110014);
    against_uncached_named_modes(
        "interp_cycle_capped_long", 3, [&](const std::string& name, int, const Outcome& cached) {
            EXPECT_EQ(96u, word_at(cached, 0x80110010)) << name << ": the ninth block's visits";
            EXPECT_GT(g_interp_block_stats.cycle_kept, 50u) << name << ": runs of the eight kept legs";
            EXPECT_EQ(0u, g_interp_block_stats.cycle_long_moves) << name << ": no search took more than eight";
        });
}

// Legs whose counts differ from leg to leg (three that alternate, a ring of
// three) run across timer interrupts whose target moves by 7 cycles a round
// and across VBlanks, so that the deadlines fall at every offset of their
// passes, some right at a transfer, some within a leg of a run's start:
// the sums, cycles, interrupts and their EPCs as the uncached loop has
// them, with the cache model on and off, idle skip off and on, PGXP CPU
// mode, and the kept legs checked whole too.
TEST_F(BlockCache, LegsAcrossMovingDeadlinesMatchTheUncachedLoop) {
    for (const bool verify : {false, true})
        for (const bool off : {false, true}) {
            g_interp_legs_gen_verify = verify;
            against_uncached_idle_both(
                "interp_cycle_deadlines", off, 2000, [&](const std::string& name, bool, const Outcome& cached) {
                    const std::string mode = name + (verify ? " (checked whole)" : "");
                    EXPECT_GT(g_interp_block_stats.cycle_kept, 2000u) << mode << ": runs of kept legs";
                    EXPECT_EQ(0u, g_interp_block_stats.cycle_stamp_wrong) << mode << ": the count kept legs wrongly";
                    EXPECT_GE(word_at(cached, 0x80000104), 2u) << mode << ": VBlanks were taken";
                });
        }
    g_interp_legs_gen_verify = false;
    modes_off();
    pgxp_cpu = true;
    const Outcome plain = run("interp_cycle_deadlines", false);
    const Outcome cached = run("interp_cycle_deadlines", true);
    expect_same(plain, cached, "interp_cycle_deadlines (PGXP CPU mode)");
    expect_same_interrupts(plain, cached, "interp_cycle_deadlines (PGXP CPU mode)", 2000);
    modes_off();
}

// A loop nest's legs (no ring, two self-loops among them) run under idle
// skip, where the rests end every period, often just before a run begins,
// with timer 2 interrupts due among the runs: a run that starts past its
// rest's end goes on no further than the device deadline, so the state, the
// interrupts and their EPCs are those of the uncached loop, with the cache
// model on and off.
TEST_F(BlockCache, LegsStartingPastTheirRestMatchTheUncachedLoopWithIdleSkip) {
    for (const bool off : {false, true})
        against_uncached_idle_both("interp_cycle_nest", off, 3, [&](const std::string& name, bool idle,
                                                                    const Outcome& cached) {
            if (idle) {
                EXPECT_GT(cached.cycles, 4u * 0x20000u) << name << ": round for several rests";
            }
            EXPECT_GT(g_interp_block_stats.cycle_kept, 0u) << name << ": runs of kept legs";
            EXPECT_EQ(0x80110030u, word_at(cached, 0x80110044)) << name << ": the middle loop's last pointer";
        });
}

// Cycles of legs whose recordings, links, words and cache lines move among
// their passes: each run's kept legs, taken on the moves count alone or
// checked whole too (the two answers compared), run as the uncached loop
// does, with the cache model on and off and idle skip off and on.
TEST_F(BlockCache, LegsWhoseMembersMoveMatchTheUncachedLoop) {
    for (const bool verify : {true, false})
        for (const bool off : {false, true}) {
            g_interp_legs_gen_verify = verify;
            against_uncached_idle_both(
                "interp_cycle_moved", off, 3, [&](const std::string& name, bool, const Outcome& cached) {
                    const std::string mode = name + (verify ? " (checked whole)" : "");
                    EXPECT_GT(g_interp_block_stats.cycle_stamped, 0x40u) << mode << ": kept legs taken on the count";
                    EXPECT_GT(g_interp_block_stats.cycle_kept, g_interp_block_stats.cycle_stamped)
                        << mode << ": moves had kept legs checked whole";
                    EXPECT_EQ(0u, g_interp_block_stats.cycle_stamp_wrong) << mode << ": the count kept legs wrongly";
                    EXPECT_EQ(53u, word_at(cached, 0x80110020)) << mode << ": the last rewrite's immediate";
                });
        }
}

// Every cycle program's kept legs, checked whole where the moves count
// says they stand: the count never stands where the whole check refuses.
TEST_F(BlockCache, KeptLegsStandOnlyWhereTheirWholeCheckAgrees) {
    g_interp_legs_gen_verify = true;
    uint64_t stamped = 0;
    for (const char* name : {"interp_cycle_ways_out", "interp_cycle_nest", "interp_kept_smc", "interp_block_thrash",
                             "interp_block_thrash_mixed", "interp_block_evicted", "interp_block_irq"})
        for (const bool off : {false, true}) {
            icache_off = off;
            const std::string mode = std::string(name) + (off ? " (cache model off)" : "");
            const Outcome plain = run(name, false);
            const Outcome cached = run(name, true);
            stamped += g_interp_block_stats.cycle_stamped;
            EXPECT_EQ(0u, g_interp_block_stats.cycle_stamp_wrong) << mode << ": the count kept legs wrongly";
            expect_same(plain, cached, mode);
        }
    icache_off = false;
    EXPECT_GT(stamped, 0x40u) << "kept legs taken on the count";
}

// A loop nest's legs (no ring) whose runs PGXP takes with only their
// stores tracked once a verdict on them holds, met again lap after lap by a
// driver loop with other kinds in the registers they name (the register
// stored at a moving address with no shadow or a precise one, the base an
// index is summed into with precise halves or none), their moving stores
// over a word they load on some laps, and one of their words rewritten
// every eighth lap: plain, in PGXP CPU mode (with the shadows of the words
// they load and store) and with idle skip, the state as the uncached loop
// leaves it. In PGXP CPU mode the legs' verdicts are found again by the
// runs that meet the kinds and code they were made from.
TEST_F(BlockCache, LegsMetWithOtherKindsAndCodeMatchTheUncachedLoop) {
    shadow_words = {0x8010FEC4, 0x80110000, 0x80110004, 0x80110008, 0x80110104, 0x80110600, 0x80111000,
                    0x80111100, 0x80112000, 0x801122F0};
    for (uint32_t k = 1; k <= 32; ++k)
        shadow_words.insert(shadow_words.end(), {0x80110800 + 4 * k, 0x80110900 + 4 * k});  // each lap's sum and probe
    Outcome first;
    for (const int mode : {0, 1, 2}) {
        modes_off();
        pgxp_cpu = mode == 1;
        idle_skip = mode == 2;
        const std::string name = std::string("interp_legs_kinds") + (mode == 1   ? " (PGXP CPU mode)"
                                                                   : mode == 2 ? " (idle skip)"
                                                                               : "");
        const Outcome plain = run("interp_legs_kinds", false);
        const Outcome cached = run("interp_legs_kinds", true);
        expect_same(plain, cached, name);
        if (mode == 2) expect_same(first, cached, name + " against the run without idle skip");
        if (mode == 0) first = cached;
        if (mode != 1) continue;
        expect_same_shadows(plain, cached, name);
        EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 0x800u) << name << ": legs ran with only their stores tracked";
        // (Made afresh on every run, as before they were kept, they came to 45; kept, 29.)
        EXPECT_LT(g_interp_block_stats.pgxp_legs_verdicts, 38u) << name << ": runs found the verdicts kept";
    }
    modes_off();
}

// Timer interrupts landing in loops storing halves of registers whose kinds
// their values decide, a self-loop's and a cycle's legs: plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// each interrupt's instruction as the uncached loop leaves them.
TEST_F(BlockCache, HalfStoresOfKindsMatchTheUncachedLoopUnderInterrupts) {
    shadow_words = {0x80110000, 0x80110004, 0x80110008, 0x8011000C, 0x80110010};
    against_uncached_pgxp_modes("interp_pgxp_half_kinds", 20);
}

// Timer interrupts landing in loops whose half stores meet words a SW gave
// a whole shadow, words only halves reach and words no store reached, from
// $zero, loaded halves and words and kinds their values decide, a self-loop's
// and legs': plain, in PGXP geometry and CPU modes, the state, the words'
// and registers' shadows and scalars and each interrupt's instruction as the
// uncached loops leave them.
TEST_F(BlockCache, HalfStoresIntoWordsOfEveryShadowMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80110000, 0x801100A0);
    watch_words(0x80111000, 0x80111BC0);
    watch_words(0x80112000, 0x801121A0);
    pgxp_seeds = {0x80110040, 0x80110044};
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_half_store_words", 20);
}

// Timer interrupts landing in loops that load back a half an SH of no
// precise half just stored (of $zero, of a loaded half of a word of no
// shadow), and in legs around a 16-bit index cleared so: plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// scalars and each interrupt's instruction as the uncached loops leave
// them. In CPU mode the self-loop runs steady, its loads' kinds those the
// stores leave.
TEST_F(BlockCache, HalfLoadsAfterStoresOfNoPreciseHalfMatchTheUncachedLoopsUnderInterrupts) {
    const char* const program = "interp_pgxp_half_blank_store";
    watch_words(0x80110020, 0x80110044);
    watch_words(0x80110400, 0x801104A0);
    watch_words(0x80110800, 0x80110800 + 7 * 32);
    scalars_too = true;
    against_uncached_then_cpu(program, 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 15000u) << "the self-loop's passes ran steady";
    modes_off();
}

// Timer interrupts landing in legs whose half loads' kinds die unread (a
// count's half of no precise half or of a precise one, loaded and masked
// into a register an SLTIU writes again; an LH only an SLTIU reads) beside
// half loads whose kinds later steps read and store: plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// scalars and each interrupt's instruction as the uncached loops leave them.
TEST_F(BlockCache, HalfLoadsWhoseKindsDieUnreadMatchTheUncachedLegsUnderInterrupts) {
    watch_words(0x80110020, 0x80110050);
    pgxp_seeds = {0x80110040, 0x80110044};
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_half_dead_loads", 20);
    pgxp_seeds.clear();
}

// Timer interrupts landing in legs whose loads turn from RAM to the
// scratchpad and back every 64th pass, when the loop also rewrites a step
// of its last leg (made again, its memo recorded with the loads' memory as
// it then stands, the legs found again): plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows and each interrupt's
// instruction as the uncached legs leave them.
TEST_F(BlockCache, LegsWhoseLoadsMoveToTheScratchpadMatchTheUncachedLegsUnderInterrupts) {
    watch_words(0x80110040, 0x80110048);
    against_uncached_pgxp_modes("interp_legs_ram_moved", 20);
    EXPECT_GT(g_interp_block_stats.cycle_kept, 0u) << "the legs were kept between their memos' recordings";
}

// Timer interrupts landing in legs whose SHs store registers none of their
// steps writes (made before the loop of the empty kind, loaded of precise
// halves, a sum of those, a product), a self-loop's among them, while the handler
// loads a source again of the same value and the other shadow or moves the
// stores' pointer: plain, in PGXP geometry and CPU modes, the state, the
// words' and registers' shadows and scalars and each interrupt's
// instruction as the uncached legs leave them.
TEST_F(BlockCache, HalfStoresOfSourcesTheLegsOnlyReadMatchTheUncachedLegsUnderInterrupts) {
    watch_words(0x80110040, 0x80110060);
    watch_words(0x80110200, 0x80110320);
    watch_words(0x80110800, 0x80110800 + 10 * 32);
    pgxp_seeds = {0x80110040, 0x80110044};
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_half_held_sources", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_half_learnt, 0u) << "the SHs' sources were asked their kinds";
    modes_off();
    pgxp_seeds.clear();
}

// Timer interrupts landing in legs whose SHs store registers none of their
// steps writes (made or loaded of precise halves; a constant, a product, a
// loaded word) into a ring one word a pass, in RAM or the scratchpad, each
// word loaded back into a sum, while the handler by row copies the word
// last stored: plain, in PGXP geometry and CPU modes, the state, the words'
// and registers' shadows and scalars and each interrupt's instruction as
// the uncached legs leave them. The first SH of a source in a run asks its
// kind, and no other store of that run writes its word again.
TEST_F(BlockCache, HalfStoresReadBackBeforeAnyOtherStoreMatchTheUncachedLegsUnderInterrupts) {
    watch_words(0x80110040, 0x80110060);
    watch_words(0x80110100, 0x80110110);
    watch_words(0x80110800, 0x80110800 + 8 * 32);
    watch_words(0x80112000, 0x80113000);
    watch_words(0x80114000, 0x80114000 + 8 * 0x400);
    pgxp_seeds = {0x80110040, 0x80110044};
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_half_asked_read", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_half_learnt, 0u) << "the SHs' sources were asked their kinds";
    modes_off();
    pgxp_seeds.clear();
}

// Waits whose passes leave every register's value as they found it but a
// sum's shadow grown (a 0 with a precise shadow added in): an I_STAT poll,
// whose passes the chain may take at once, and a RAM wait, which idle skip
// may jump. In PGXP geometry and CPU modes, idle skip off and on: the
// state, the interrupts, the sums' and registers' shadows as the uncached
// loop leaves them, and with idle skip as without it.
TEST_F(BlockCache, WaitsGrowingAShadowMatchTheUncachedLoop) {
    const char* const program = "interp_poll_shadow_sum";
    for (const int mode : {1, 2}) {
        Outcome first;
        for (const bool idle : {false, true}) {
            modes_off();
            pgxp_geometry = mode == 1;
            pgxp_cpu = mode == 2;
            idle_skip = idle;
            pgxp_seeds = {0x80110000};
            shadow_words = {0x80110000};
            for (uint32_t k = 0; k < 12; ++k) shadow_words.push_back(0x80110010 + 4 * k);
            const std::string name = std::string(program) + (mode == 1 ? " (PGXP geometry)" : " (PGXP CPU mode)") +
                                     (idle ? " (idle skip)" : "");
            const Outcome plain = run(program, false);
            const Outcome cached = run(program, true);
            if (mode == 1) {
                EXPECT_GT(g_interp_block_stats.poll_skips, 1000u) << name << ": the poll's passes were taken at once";
                if (idle) {
                    EXPECT_GT(g_idle_skip_count, 0u) << name << ": idle skip jumped the RAM waits";
                }
            }
            expect_same(plain, cached, name);
            expect_same_interrupts(plain, cached, name, 5);
            expect_same_shadows(plain, cached, name);
            for (uint32_t k = 0; k < 12; ++k)
                EXPECT_EQ(0x1234u, word_at(cached, 0x80110010 + 4 * k)) << name << ": wait " << k << "'s sum";
            if (!idle) {
                first = cached;
                continue;
            }
            expect_same(first, cached, name + " against the run without idle skip");
            expect_same_shadows(first, cached, name + " against the run without idle skip");
        }
    }
    pgxp_seeds.clear();
    modes_off();
}

// Loops whose registers take kinds their values decide pass after pass (a
// loaded word ORed, XORed, ANDed with an LUI's and NORed, summed, stored
// and fed back; in legs whose path turns with the values, in a ring of two
// legs, around a self-loop ORing a register into itself and shifting by
// 16, in legs one pass in 32 of which sums a scalar past 32 bits, which
// stops the run, and in legs loading anew a register left of another kind,
// storing it and ORing it) for each row of a table of seeds, timer interrupts
// landing among the passes: plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows and each interrupt's
// instruction as the uncached loops leave them. In CPU mode the steady
// runs of legs follow those kinds.
TEST_F(BlockCache, FollowedKindsInLegsAndRingsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110024);
    watch_words(0x80110800, 0x80110900);
    watch_words(0x80110C00, 0x80110E00);
    watch_words(0x80110060, 0x80110070);
    watch_words(0x80110A00, 0x80110A80);
    against_uncached_then_cpu("interp_pgxp_follow_kinds", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 0x400u) << "steady legs followed the kinds their values decide";
    modes_off();
}

// Legs filling a buffer through a pointer whose kind its value decides
// (the buffer spans a 64 KB line), storing registers no step of the legs
// writes beside one they sum, for each row of a table of seeds, timer
// interrupts landing among the passes and the handler giving a kept
// register a value and a kind anew: plain, in PGXP geometry and CPU modes,
// the state, the words' and registers' shadows and each interrupt's
// instruction as the uncached loop leaves them. In CPU mode the followed
// runs store the kept registers from the shadow their first store wrote.
TEST_F(BlockCache, FollowedLegsStoringKeptRegistersMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110800, 0x801108A0);
    watch_words(0x8011FE00, 0x80121AC0);
    against_uncached_then_cpu("interp_pgxp_follow_store_kept", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 0x400u) << "steady legs followed the kinds their values decide";
    EXPECT_GT(g_interp_block_stats.pgxp_sw_images, 16u) << "followed runs stored kept registers from their shadows";
    modes_off();
}

// Blocks storing one register more than once with no step between writing
// it (a fill's six words a pass beside an LUI and ORI constant's and the
// zero register's, registers stored, stepped or loaded and stored again),
// the fill called from a loop of legs, for each row of a table of seeds,
// timer interrupts landing among the stores and the handler giving the
// fill's register a value and a kind anew: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows and each interrupt's
// instruction as the uncached loop leaves them. In CPU mode the later
// stores of a source write the shadow its first store kept.
TEST_F(BlockCache, StoresOfOneSourceAgainMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110500);
    watch_words(0x80110800, 0x801108A0);
    watch_words(0x80110F00, 0x80110F14);
    pgxp_seeds = {0x80110F10};
    against_uncached_then_cpu("interp_pgxp_sw_again", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_sw_kept, 1000u)
        << "tracked runs kept stored shadows for the same source's stores";
    modes_off();
}

// Legs stepping pointers summed each pass, their halves as the low half's
// carry decides (they cross a 64 KB line): a leg looping on itself filling
// a buffer, then two taking turns storing the other pointer as it stands
// into a log, each lap's apart, for each row of a table of seeds, timer
// interrupts landing among the passes: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows and each
// interrupt's instruction as the uncached loop leaves them. In CPU mode the
// steady runs of legs follow the pointers' kinds, their sums inline.
TEST_F(BlockCache, FollowedPointerSumsInLegsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110800, 0x80110860);
    watch_words(0x8013FE00, 0x80178800);
    watch_words(0x8011FE00, 0x80120340);
    against_uncached_then_cpu("interp_pgxp_legs_pointer_carry", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 0x4000u) << "steady legs followed the pointers' kinds";
    EXPECT_GT(g_interp_block_stats.pgxp_follow_adds, 100u) << "their sums of pointers inline";
    modes_off();
}

// Legs of two registers each leg writes before any step reads them, made
// from a count's bits by steps of several kinds (a third one stored as it
// stands), of other kinds by the leg after, and every 32nd count through a
// shift of 0 between the steps, for each row of a table of seeds (masks, a
// count crossing a 16-bit line), timer interrupts landing among the passes,
// whose handler saves the two: plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows and each interrupt's instruction
// as the uncached loop leaves them. In CPU mode the steady runs of legs make
// only the kinds that reach a leg's end, and a stop inside a leg makes the
// rest again.
TEST_F(BlockCache, DeadKindsInFollowedLegsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110800, 0x80110860);
    shadow_words.push_back(0x80110900);
    watch_words(0x80001000, 0x80001800);
    against_uncached_then_cpu("interp_pgxp_legs_dead_kinds", 100);
    EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 0x4000u) << "steady legs followed the kinds";
    EXPECT_GT(g_interp_block_stats.pgxp_dead_runs, 100u) << "their runs left the dead kinds to their stops";
    EXPECT_GT(g_interp_block_stats.pgxp_dead_outs, 100u) << "stops inside a leg made them again";
    modes_off();
}

// The legs of DeadKindsInFollowedLegs… whose leg before the 32nd-count
// one gives two registers other kinds for a while (at the places of the
// 32nd-count leg's steps into registers dead at every leg's entry and of
// one it replays) and LUIs' kinds again before its end, the 32nd-count leg
// storing both past the shift of 0 its steady steps stop before, timer
// interrupts landing among the passes: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows and each
// interrupt's instruction as the uncached loop leaves them. In CPU mode a
// stop inside a leg the run did not begin in makes the kinds of that leg's
// steps, not those of the leg the run began in.
TEST_F(BlockCache, StopsInsideALegOtherThanTheRunsFirstMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110800, 0x80110860);
    shadow_words.push_back(0x80110900);
    watch_words(0x80110A00, 0x80111600);
    watch_words(0x80001000, 0x80001C00);
    against_uncached_then_cpu("interp_pgxp_legs_stop_other", 100);
    EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 0x4000u) << "steady legs followed the kinds";
    EXPECT_GT(g_interp_block_stats.pgxp_dead_outs, 100u) << "stops inside a leg made them again";
    modes_off();
}

// Legs whose steps into a register make kinds no step reads before a plain
// step writes it again (from a count, an accumulator and a mask; one leg's
// such steps read a register it writes later), a shift of 0 among them
// once a count in each leg, for each row of a table of seeds, timer
// interrupts landing among the passes, whose handler saves three of the
// registers: plain, in PGXP geometry and CPU modes, the state, the words'
// and registers' shadows and each interrupt's instruction as the uncached
// loop leaves them. In CPU mode the steady runs of legs run those steps'
// values alone, and a stop among them makes their kinds again.
TEST_F(BlockCache, UnreadKindsInFollowedLegsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110800, 0x80110860);
    watch_words(0x80001000, 0x80001C00);
    against_uncached_then_cpu("interp_pgxp_legs_unread_kinds", 100);
    EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 0x4000u) << "steady legs followed the kinds";
    EXPECT_GT(g_interp_block_stats.pgxp_kind_dead_runs, 10u) << "their runs left the unread kinds to their stops";
    EXPECT_GT(g_interp_block_stats.pgxp_dead_outs, 100u) << "stops inside a leg made them again";
    modes_off();
}

// A self-loop whose two registers' kinds only later steps into them read
// in each pass (a half the outer loop writes, sign-extended, scaled and
// summed with a count and a base; a compare of the count the pass
// stores), for each row of a table of seeds (one whose stores meet the
// loads' words, one whose sums carry), timer interrupts landing among the
// passes, whose handler saves them: plain, in PGXP geometry and CPU modes,
// the state, the words' and registers' shadows and each interrupt's
// instruction as the uncached loop leaves them. In CPU mode the steady
// passes run those steps for their values alone; the run's end and its
// stops make their kinds again.
TEST_F(BlockCache, DeadKindsInASelfLoopMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110800, 0x80110850);
    watch_words(0x80110000, 0x80110200);
    watch_words(0x80110400, 0x80110800);
    watch_words(0x80001000, 0x80001C00);
    against_uncached_then_cpu("interp_pgxp_self_dead_kinds", 100);
    EXPECT_GT(g_interp_block_stats.pgxp_self_dead_outs, 500u) << "the runs' ends made the dead steps' kinds again";
    modes_off();
}

// The loop of DeadKindsInASelfLoop… whose compare writes the half's
// register, of a live source, past that register's dead steps, and with
// a second half's register summed into the sum and then written from the
// count and stored: plain, in PGXP geometry and CPU modes, the state, the
// words' and registers' shadows and each interrupt's instruction as the
// uncached loop leaves them. In CPU mode the runs' ends make the compare's
// kind alone, and put the second register back as the run holds it.
TEST_F(BlockCache, DeadKindsTurnedBackByACompareOrALiveStepMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110800, 0x80110850);
    watch_words(0x80110000, 0x80110200);
    watch_words(0x80110400, 0x80110800);
    watch_words(0x80001000, 0x80001C00);
    against_uncached_then_cpu("interp_pgxp_self_dead_turned", 100);
    EXPECT_GT(g_interp_block_stats.pgxp_self_dead_outs, 500u) << "the runs' ends made the dead steps' kinds again";
    modes_off();
}

// The loop of DeadKindsInASelfLoop… whose count's word, read twice into
// registers a pass holds, is stored again with no load of it past the
// store: plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and each interrupt's instruction as the uncached loop
// leaves them. In CPU mode the runs' ends make the held registers' kinds
// without taking the stored word's shadow back to the value it held.
TEST_F(BlockCache, DeadKindsHeldFromAWordThePassStoresMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110800, 0x80110850);
    watch_words(0x80110000, 0x80110200);
    watch_words(0x80110400, 0x80110800);
    watch_words(0x80001000, 0x80001C00);
    against_uncached_then_cpu("interp_pgxp_self_dead_held", 100);
    EXPECT_GT(g_interp_block_stats.pgxp_self_dead_outs, 500u) << "the runs' ends made the dead steps' kinds again";
    modes_off();
}

// The same loop run from two places under timer interrupts, one whose code
// past it writes the three registers before reading them, one whose code
// writes the first and then reads the others' kinds: plain, in PGXP
// geometry and CPU modes, the state, the loop's and the ways out's words'
// and the saved registers' shadows as the uncached loop leaves them. In CPU
// mode the runs' ends that leave for the first code make only the kinds
// the code reads.
TEST_F(BlockCache, DeadKindsLeftToTheCodePastASelfLoopMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110800, 0x80110860);
    watch_words(0x80110000, 0x80110200);
    watch_words(0x80110400, 0x80110800);
    watch_words(0x80001000, 0x80001C00);
    watch_words(0x80112000, 0x80114000);
    against_uncached_then_cpu("interp_pgxp_self_dead_exit", 100);
    EXPECT_GT(g_interp_block_stats.pgxp_self_dead_exits, 500u) << "runs' ends left kinds to the code past the loop";
    EXPECT_GT(g_interp_block_stats.pgxp_self_dead_outs, g_interp_block_stats.pgxp_self_dead_exits + 500u)
        << "the other runs' ends and stops made them all";
    modes_off();
}

// Two legs of multiply-by-constant chains from a table of values (a half
// load's product by 4373 cast to int16 and by 11, a word's by 37 and by 124,
// a masked count's past 32 bits from 128 on, a masked word's by 17 cast to
// int16, by 40 and by 65539, a scalar's sum past 32 bits at 0x7FFF, whose
// last step the hook takes), timer interrupts landing inside the
// chains, whose handler saves their registers: plain, in PGXP geometry and
// CPU modes, the state, the products' and saved registers' shadows and
// each interrupt's instruction as the uncached loop leaves them. In CPU
// mode the tracked runs take most chains whole.
TEST_F(BlockCache, MultiplyChainsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110800, 0x80110820);
    watch_words(0x80110900, 0x80110920);
    watch_words(0x80001000, 0x80003000);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_mul_chains", 100);
    EXPECT_GT(g_interp_block_stats.pgxp_mul_chains, 1000u) << "tracked runs took the chains whole";
    modes_off();
}

// Two legs of pairs of interleaved multiply-by-constant chains from a table
// of values through two interleaved int16 casts (and one register shifted
// by 16 twice and back twice, which is no cast; the chains in turn, in the
// other order and unevenly; one pair cut where
// a step of one chain reads the other's register, one by a store and a
// load; sources of a half load's, a word's, a count's, a pointer's, a
// fraction's and a product's kinds, and of none; sums past 32 bits the hook
// takes; scalars whose multiples pass 31 bits; casts of a half alone),
// timer interrupts landing among them, whose handler saves their
// registers: plain, in PGXP geometry and CPU modes, the state, the results'
// (the sums' halves among them, one slot a value) and saved registers'
// shadows and each interrupt's instruction as the
// uncached loop leaves them. In CPU mode the tracked runs take most pairs
// whole, at once from their sums and step by step.
TEST_F(BlockCache, InterleavedMultiplyChainsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110800, 0x80110820);
    watch_words(0x80110900, 0x80110A40);
    watch_words(0x80114000, 0x8011C000);
    watch_words(0x8011C000, 0x80120000);
    watch_words(0x80001000, 0x80003000);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_mul_pairs", 100);
    EXPECT_GT(g_interp_block_stats.pgxp_mul_pair_sums, 1000u) << "tracked runs took pairs at once from their sums";
    EXPECT_GT(g_interp_block_stats.pgxp_mul_pairs, 100u) << "and step by step where a sum refuses";
    EXPECT_GT(g_interp_block_stats.pgxp_mul_pair_halves, 300u) << "and from their halves where a source has no scalar";
    EXPECT_GT(g_interp_block_stats.pgxp_mul_casts, 1000u) << "and the int16 casts before them at once";
    modes_off();
}

// Legs of a generated program's search loop whose three registers each leg
// that writes them makes through steps that all reach its end, from a value
// made from a count the leg steps past it and a bound the short leg after
// rewrites (the short legs only branch on one of them), for each row of a
// table of seeds, timer interrupts landing among the legs, whose handler
// saves the three: plain, in PGXP geometry and CPU modes, the state, the
// words' and registers' shadows and each interrupt's instruction as the
// uncached loop leaves them. In CPU mode the steady runs of legs make none
// of the three's kinds; each stop makes them again from the last leg that
// wrote them.
TEST_F(BlockCache, KindsLeftToTheStopInFollowedLegsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110800, 0x801108A0);
    shadow_words.push_back(0x80110900);
    watch_words(0x80001000, 0x80001C00);
    against_uncached_then_cpu("interp_pgxp_legs_left_kinds", 100);
    EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 0x800u) << "steady legs followed the kinds";
    EXPECT_GT(g_interp_block_stats.pgxp_left_runs, 200u) << "their runs left the three's kinds to their stops";
    modes_off();
}

// The same search loop left by its one way out after a few passes and
// called again and again, timer interrupts landing among its legs, each
// caller storing the two registers the legs leave to the stop as the loop
// ends: plain, in PGXP geometry and CPU modes, the state, the stored words'
// and registers' shadows and each interrupt's instruction as the uncached
// loop leaves them. In CPU mode a run that began where an interrupt left
// the loop makes their kinds at its end from the last leg that wrote them.
TEST_F(BlockCache, KindsLeftToTheStopOfALoopLeftByItsWayOutMatchTheUncachedLoop) {
    watch_words(0x80111000, 0x80112000);
    watch_words(0x80001000, 0x80001C00);
    against_uncached_then_cpu("interp_pgxp_legs_left_exit", 100);
    EXPECT_GT(g_interp_block_stats.pgxp_left_runs, 10u) << "runs left the two's kinds to their stops";
    modes_off();
}

// The search loop of KindsLeftToTheStopInFollowedLegs..., its count's start
// from each row, its short leg after the long one moving the bound and a0
// (the long leg's steps into t4 and s4 read them) before a shift of the
// count that is 0 where the loop ends, as a0's sign turns: a steady run of
// the legs stops inside the short leg on values other than those the long
// leg ended with. Called 256 times a row, each caller storing the three;
// timer interrupts landing among the legs, whose handler saves them: plain,
// in PGXP geometry and CPU modes, the state, the words' and registers'
// shadows and each interrupt's instruction as the uncached loop leaves
// them. In CPU mode such a stop makes the three's kinds from the values the
// last long leg ended with, not from the registers as they stand.
TEST_F(BlockCache, KindsLeftToAStopInsideALegMatchTheUncachedLoop) {
    watch_words(0x80111000, 0x80116000);
    shadow_words.push_back(0x80110900);
    watch_words(0x80001000, 0x80001C00);
    against_uncached_then_cpu("interp_pgxp_legs_left_inside", 100);
    EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 40u) << "steady legs followed the kinds";
    EXPECT_GT(g_interp_block_stats.pgxp_left_runs, 8u) << "their runs left the three's kinds to their stops";
    EXPECT_GT(g_interp_block_stats.pgxp_dead_outs, 16u) << "stops inside a leg made them again";
    modes_off();
}

// A leaf's loop of a few blocks called from a loop (a 64-bit division
// helper's shape: shifts by the count, its path turning with the count's
// bit 5 and with a compare), its registers of kinds their values decide,
// its way out a JR back to the caller's block, under timer interrupts, for
// each row of a table of seeds: plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows and each interrupt's
// instruction as the uncached loops leave them. In CPU mode runs of the
// loop's legs follow those kinds.
TEST_F(BlockCache, LeafLoopOfADivisionHelperMatchesTheUncachedLoop) {
    watch_words(0x80110040, 0x8011004C);
    watch_words(0x80110100, 0x80110200);
    against_uncached_then_cpu("interp_cycle_leaf_loop", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 0x800u) << "runs of the loop's legs followed kinds";
    modes_off();
}

// Loops loading back words they store, of kinds their values decide (an
// ANDI's stored and loaded in the same pass; a word the last pass stored
// with a halfword of another register's kind over it since; a word one leg
// stores and another loads; words the last pass stored that the interrupt
// handler stores over and has a DMA write), for each row of a table of
// seeds, timer interrupts landing among the passes: plain, in PGXP geometry
// and CPU modes, the state, the words' and registers' shadows and each
// interrupt's instruction as the uncached loops leave them. In CPU mode the
// steady runs' loads take their words' shadows as they run.
TEST_F(BlockCache, LoadsOfStoredKindsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110040);
    watch_words(0x80110800, 0x80110900);
    watch_words(0x80110C00, 0x80110E00);
    against_uncached_then_cpu("interp_pgxp_follow_loads", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_follow_loads, 0x1000u) << "steady runs loaded back the words they store";
    modes_off();
}

// A self-loop storing a XOR's result through a pointer taken before it and
// loading a word by its own base, for each row of a table the pointer
// reaching that word, another beside it or the word through its uncached
// mirror, timer interrupts landing among the passes: plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// each interrupt's instruction as the uncached loop leaves them. In CPU
// mode the rows whose pointer reaches the loaded word run steady too.
TEST_F(BlockCache, StoresThroughAPointerToAWordLoadedBackMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110044);
    watch_words(0x80110800, 0x80110940);
    against_uncached_then_cpu("interp_pgxp_pointer_store", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 1400u) << "the rows storing the word they load ran steady";
    modes_off();
}

// A self-loop storing a constant through a pointer taken before it, loading
// a word by its own base and storing that copy on (the loaded register
// written again before the pass ends), for each row of a table the pointer
// reaching that word or the one beside it and the word holding the empty
// shadow or the constant's: plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows and each interrupt's instruction
// as the uncached loop leaves them. In CPU mode the rows whose pointer
// reaches the loaded word run steady.
TEST_F(BlockCache, StoresThroughAMovedPointerMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110010, 0x8011001C);
    against_uncached_then_cpu("interp_pgxp_pointer_moved", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 1200u) << "the rows storing the word they load ran steady";
    modes_off();
}

// Self-loops keeping a pointer in a word, each pass loading it, storing a
// constant through it and stepping it, the stepped pointer stored back by
// the base and offset it is loaded with, by another register of that base
// or beside it (the pointer held), for each row of a table of starts, timer
// interrupts landing among the passes: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows and each interrupt's
// instruction as the uncached loops leave them. In CPU mode the first
// loop's runs are refused unasked and the third's run steady.
TEST_F(BlockCache, PointersKeptInAWordMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80110040, 0x80110048);
    watch_words(0x80110100, 0x801102A0);
    against_uncached_then_cpu("interp_pgxp_pointer_kept", 20);
    // (Twelve rows, their runs cut by the interrupts: about 46 of the first loop's, as many of the second's.)
    EXPECT_GT(g_interp_block_stats.pgxp_ptr_stored, 20u) << "the first loop's runs were refused unasked";
    EXPECT_LT(g_interp_block_stats.pgxp_ptr_stored, 70u) << "the second loop's runs were asked";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 600u) << "the third loop ran steady";
    modes_off();
}

// A self-loop counting in a word beside a half stepped through a pointer
// loaded through another, an SH and a zeroed word, for each row of a table
// the second pointer reaching a half of its own or one of the count's, the
// half's, the zeroed, a loaded or the first pointer's own word, timer
// interrupts landing among the passes: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loop leaves them. In CPU mode the
// rows whose pointer reaches a half of its own keep the count's kind back.
TEST_F(BlockCache, CountBesideAChainedPointerMatchesTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110070);
    watch_words(0x80110800, 0x80110A00);
    shadow_words.push_back(0x80120040);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_chained_count", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_kept_counts, 20u) << "the loop's followed runs kept the count's kind back";
    modes_off();
}

// A followed self-loop beside a count kept in a word (interp_pgxp_kept_words),
// whose runs begin with a kept load's word given a precise shadow since
// their verdict, a zero of no shadow stored into the count's high half
// through a base of the row's, or its second pointer leading onto the half
// below a word a fixed store zeroes (a precise zero beside it then lands on
// that word): plain, in PGXP geometry and CPU modes, the state, the words'
// and registers' shadows and scalars, each run's copies of the loaded
// words and the zeroed word, and each interrupt's instruction as the
// uncached loop leaves them; in CPU mode the runs keep the count's kind back.
TEST_F(BlockCache, FollowedRunsBegunOverMovedWordsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110070);
    watch_words(0x80110800, 0x80110940);
    watch_words(0x80110C00, 0x801110B0);  // each run's log
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_kept_words", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_kept_counts, 20u) << "the loop's followed runs kept the count's kind back";
    modes_off();
}

// A self-loop and a ring of two legs, each pass loading more words than a
// steady pass keeps, of every shadow a load meets: empty, of precise halves,
// never stored, a half stored into an empty word, and projected vertices
// whose flags and depth byte stores cleared, leaving halves that are not
// their values' with no flag. The loops store what they load and sums of
// it, timer interrupts landing among the passes: plain, in PGXP geometry
// and CPU modes, the state, the words' and registers' shadows and each
// interrupt's instruction as the uncached loops leave them.
TEST_F(BlockCache, LoadsOfWordsOfEveryShadowMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110028);
    watch_words(0x80110100, 0x80110118);
    watch_words(0x80110140, 0x8011014C);
    watch_words(0x80110180, 0x8011019C);
    against_uncached_pgxp_modes("interp_pgxp_stale_words", 20);
}

// A ring of three legs whose lap loads twenty words (more than one block's
// steady pass keeps), two of them through a pointer the lap loads and
// stores through, timer interrupts landing among the laps; the handler logs
// the ring's copies of two loaded words and turns their shadows (one word
// of precise halves or of none, the pointer to a word of either); then a
// ring whose store of a register of no shadow, through a loaded base that
// walks a word a lap, comes to overwrite the pointer its lap loads through:
// plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and each interrupt's instruction as the uncached rings
// leave them.
TEST_F(BlockCache, RingsLoadingManyWordsMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110080);
    watch_words(0x80110180, 0x801101A0);
    watch_words(0x80110200, 0x80110290);
    watch_words(0x80110400, 0x80110700);
    watch_words(0x80110800, 0x80110900);
    watch_words(0x80110C00, 0x80110E00);
    against_uncached_pgxp_modes("interp_pgxp_ring_words", 20);
}

// A ring of four legs as csmith's 64-bit countdowns leave them, its lap
// storing the count it loads back through a pointer and a sum through
// another beside a register no step of it writes into eight words and r0,
// for each row of a table (that register of precise halves, a word's
// shadow or none; the sum's pointer at a word of its own or at one of the
// eight), under timer 2 interrupts:
// plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and each interrupt's instruction as the uncached ring
// leaves them, and the words the handler finds as it logs them. In CPU
// mode the laps' stores of that register and of r0 go quiet from the
// second, where the sum's store meets none of their words. The same ring
// storing the sum into the eight words, r0's its one fixed store of
// twelve, runs its scalar laps with every store tracked: a quiet one would
// not repay the others' test.
TEST_F(BlockCache, RingsStoringFixedRegistersBesideACountMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110080);
    watch_words(0x80110800, 0x80110A00);
    const struct {
        const char* program;
        bool quiet;
    } cases[] = {{"interp_pgxp_ring_fixed_stores", true}, {"interp_pgxp_ring_few_fixed", false}};
    for (const auto& c : cases) {
        against_uncached_pgxp_modes(c.program, 40);
        pgxp_cpu = true;
        run(c.program, true);
        const InterpBlockStats& s = g_interp_block_stats;
        EXPECT_GT(s.pgxp_steady_legs, 0x1000u) << c.program << ": the laps ran scalar";
        if (c.quiet) {
            EXPECT_GT(s.pgxp_ring_quiet_runs, 3u) << c.program << ": the rings' fixed stores went quiet";
            EXPECT_GT(s.pgxp_quiet_legs, 0x1000u) << c.program << ": on most of their laps";
        } else {
            EXPECT_EQ(s.pgxp_ring_quiet_runs, 0u) << c.program << ": no ring's store went quiet";
        }
        modes_off();
    }
}

// The same ring over rows of one start whose sum's pointer meets one of the
// eight words and a word of its own in turn, against the uncached ring in
// the three modes; in CPU mode the rows whose stores are apart go quiet
// again after a row whose stores met.
TEST_F(BlockCache, RingsWhoseStoresMetGoQuietOnceApartAgain) {
    watch_words(0x80110000, 0x80110080);
    watch_words(0x80110800, 0x80110A00);
    against_uncached_then_cpu("interp_pgxp_ring_stores_meet", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_ring_quiet_runs, 12u) << "the runs whose stores are apart went quiet";
    modes_off();
}

// A ring of two legs as csmith leaves a loop storing a local's address
// (made in the first leg from the stack pointer, which no step writes) into
// six words beside a toggled half and a register no step writes, that
// address's register written again after its stores, under timer 2
// interrupts whose handler copies the stored words and their shadows: plain,
// in PGXP geometry and CPU modes, the state, the words' and registers'
// shadows and each interrupt's instruction as the uncached ring leaves
// them. In CPU mode the address's stores go quiet from the second lap with
// the fixed one. The same ring storing an address made from a register
// its lap steps, a new one every lap, or making another address from the
// stack pointer after them and storing it by the same store on the first
// of the six words, runs its scalar laps with every store tracked.
TEST_F(BlockCache, RingsStoringRegistersTheirLegsMakeMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110080);
    watch_words(0x80111000, 0x80111800);
    const struct {
        const char* program;
        bool quiet;
    } cases[] = {{"interp_pgxp_ring_made_stores", true},
                 {"interp_pgxp_ring_made_moving", false},
                 {"interp_pgxp_ring_made_meet", false}};
    for (const auto& c : cases) {
        against_uncached_pgxp_modes(c.program, 36);
        pgxp_cpu = true;
        run(c.program, true);
        const InterpBlockStats& s = g_interp_block_stats;
        EXPECT_GT(s.pgxp_steady_legs, 0x1000u) << c.program << ": the laps ran scalar";
        if (c.quiet) {
            EXPECT_GT(s.pgxp_ring_quiet_runs, 3u) << c.program << ": the made stores went quiet";
            EXPECT_GT(s.pgxp_quiet_legs, 0x1000u) << c.program << ": on most of their laps";
        } else {
            EXPECT_EQ(s.pgxp_ring_quiet_runs, 0u) << c.program << ": no ring's store went quiet";
        }
        modes_off();
    }
}

// A ring as csmith's hash loops make it (a dead byte load and a dead word
// load, a 16-bit countdown's product through shifts and sums, and an OR the
// lap makes stored through a copy of a pointer), for each row of starts (one
// whose countdown passes 0, each meeting its word once, which takes another
// leg), under timer 2 interrupts whose handler turns the shadow of the OR's
// source: plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and each interrupt's instruction as the uncached ring
// leaves them; then the same legs over sums of no shadow.
TEST_F(BlockCache, HashRingsMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110090);
    against_uncached_pgxp_modes("interp_pgxp_ring_hash", 20);
}

// A ring whose lap is longer than a block (interp_pgxp_ring_long: csmith's
// overflow-checked sums, with dead loads, an LB of a byte the lap clears,
// words loaded through loaded pointers and a count kept in a word), for a
// row whose sums never overflow and one whose always do (the shorter leg),
// under timer 2 interrupts whose handler turns the shadow of the word the
// chain reaches and logs four registers the laps write: plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// scalars, the logged registers' shadows and each interrupt's instruction
// as the uncached ring leaves them, and in CPU mode laps run with only
// their stores tracked (the scalar rule's, its lap past 32 steps, its SWs
// and SBs of registers the lap writes storing the verdict's kinds).
// The same of a ring whose lap loads more words than a block's pass holds
// (interp_pgxp_ring_many_loads: twenty, pointers loaded again through the
// same chains, a late one the base of a store, the last a word no step
// stores, whose value and shadow the handler turns too).
// (interp_pgxp_ring_long's runs are short: its verdict, kept, holds back
// most of them once eight in a row cost more than they saved, 215 laps
// steady; made afresh at each run, as before its set kept far ways, 790.)
TEST_F(BlockCache, LongRingsMatchTheUncachedRingUnderInterrupts) {
    const struct {
        const char* program;
        uint64_t steady;
    } k_rings[] = {{"interp_pgxp_ring_long", 150}, {"interp_pgxp_ring_many_loads", 2000}};
    for (const auto& [program, steady] : k_rings) {
        SCOPED_TRACE(program);
        shadow_words.clear();
        watch_words(0x80110000, 0x80110080);
        watch_words(0x80110800, 0x80110C00);  // the handler's logs
        scalars_too = true;
        against_uncached_pgxp_modes(program, 20);
        EXPECT_GT(g_interp_block_stats.pgxp_legs_verdicts, 0u) << "the laps were asked for a verdict as a ring's";
        EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, steady) << "CPU mode: laps ran with only their stores tracked";
        modes_off();
    }
}

// A ring whose lap is longer than a block (interp_pgxp_ring_known_late),
// its first leg's guards answered by the known bits of a constant and a
// mask, its second leg's guards past the lap's 32nd step a count that
// crosses 16 bits part-way through the ring and its XOR with the constant,
// under timer 2 interrupts: plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached ring leaves them; in CPU mode
// laps ran steady with their known guards unasked.
TEST_F(BlockCache, LateGuardsOfLongRingsWithKnownGuardsMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110034);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_known_late", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 500u) << "its laps ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_guards_known, 0u) << "its runs left their known guards unasked";
    modes_off();
}

// A short loop on itself entered again and again from an outer loop that
// calls a leaf (interp_pgxp_self_again: csmith's countdown masked to 16
// bits, a register turned by an XORI and stored, an XOR of a register no
// step writes, two word loads, one's value summed and copied), under timer
// 2 interrupts whose handler gives the XOR's register, and where it lands
// between entries the loaded words, the same values with precise halves
// and with no shadow in turn: plain, in PGXP geometry and CPU modes, the
// state, every entry's results' shadows and scalars and each interrupt's
// instruction as the uncached loop leaves them, the links going through
// the loop in place.
TEST_F(BlockCache, SelfLoopsEnteredAgainMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110100);
    // (Each entry's words: the sums, the copy, the XOR's sum and W as loaded.)
    watch_rows(0x1000, 0x7400, 0x1400, 1201);
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_self_again", 20);
    EXPECT_GT(g_interp_block_stats.links_self, 600u) << "the links went through the loop in place";
}

// A wait on a word whose first pass falls through, then a division in a
// branch's slot and its quotient read past it, three blocks going round
// (interp_links_wait_divide), under timer 2 interrupts whose handler zeroes
// the word now and then, so that some waits go round until the next one:
// plain, in PGXP geometry and CPU modes and with idle skip, the state and
// each interrupt's instruction as the uncached loop leaves them; plain, the
// links ran the waits' first passes as any other block's and went through
// the waits that went round in place.
TEST_F(BlockCache, WaitsFallingThroughBeforeADivisionMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110020);
    against_uncached_pgxp_modes("interp_links_wait_divide", 20);
    against_uncached_idle_both("interp_links_wait_divide", false, 20,
                               [](const std::string& name, bool idle, const Outcome&) {
                                   if (!idle) return;
                                   EXPECT_GT(g_interp_block_stats.links_idle_first, 20u)
                                       << name << ": first passes ran as usual blocks' with idle notes too";
                                   EXPECT_LT(g_interp_block_stats.links_idle_unnoted, 10u)
                                       << name << ": few taken unnoted as the loop's own";
                               });
    modes_off();
    const Outcome o = run("interp_links_wait_divide", true);
    EXPECT_NE(0u, word_at(o, 0x80110000)) << "the quotients summed";
    EXPECT_GT(g_interp_block_stats.links_self_first, 2000u) << "first passes ran as usual blocks'";
    EXPECT_GT(g_interp_block_stats.links_self, 200u) << "waits that went round ran in place";
}

// A short loop on itself with no loads entered again and again from an
// outer loop that calls a leaf and multiplies (interp_pgxp_self_kept:
// csmith's AND of a count stepped down to a constant, an OR of a register
// no step writes), under timer 2 interrupts whose handler gives that
// register a 32-bit value of precise halves or a 16-bit one in turn, so that
// an entry may meet kinds other than those of the verdict the one before
// held: plain, in PGXP geometry and CPU modes, the state, every entry's
// results' shadows and scalars and each interrupt's instruction as the
// uncached loop leaves them; in CPU mode the links went through the loop in
// place, many entries steady from their first pass.
TEST_F(BlockCache, SelfLoopsEnteredAgainOnTheirLastVerdictMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110100);
    watch_rows(0x1000, 0x4C00, 0x1400, 1201);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_self_kept", 20);
    EXPECT_GT(g_interp_block_stats.links_self, 600u) << "the links went through the loop in place";
    EXPECT_GT(g_interp_block_stats.links_self_kept, 300u) << "entries steady from their first pass";
    modes_off();
}

// The same loops (interp_pgxp_self_four_kinds), the outer one giving the
// short one's source one of four kinds by its count, so that its entries
// take turns among more kinds than a block's two near verdicts hold: the
// same rows against the uncached loop, and in CPU mode the verdicts found
// again, not made at every entry.
TEST_F(BlockCache, SelfLoopsEnteredUnderFourKindsInTurnFindTheirVerdictsAgainUnderInterrupts) {
    watch_words(0x80110000, 0x80110100);
    watch_rows(0x1000, 0x4C00, 0x1400, 1201);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_self_four_kinds", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 6000u) << "the short loop ran steady";
    EXPECT_LT(g_interp_block_stats.pgxp_steady_verdicts, 600u) << "entries found their kinds' verdicts again";
    modes_off();
}

// The same loops (interp_pgxp_self_spelled), the outer one also giving $ra,
// which only the count's immediate spells, one of four kinds in turn: the
// same rows against the uncached loop, and in CPU mode the verdicts found
// again by the kinds of the registers the steps name.
TEST_F(BlockCache, SelfLoopsEnteredWithAnImmediatesSpelledRegisterOfFourKindsFindTheirVerdictsAgainUnderInterrupts) {
    watch_words(0x80110000, 0x80110100);
    watch_rows(0x1000, 0x4C00, 0x1400, 1201);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_self_spelled", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 6000u) << "the short loop ran steady";
    EXPECT_LT(g_interp_block_stats.pgxp_steady_verdicts, 400u) << "entries found their kinds' verdicts again";
    modes_off();
}

// The same loops (interp_pgxp_self_kept_fraction), the short one copying
// first the OR of the pass before, the handler giving the register a 32-bit
// value of precise halves or a shift's fraction in turn: after a fraction
// the kinds the links' run meets are not the ones the verdict the entry
// before held stands for (the copy's would change on the next pass). The
// same rows, the copy's and the copy plus one's too; in CPU mode entries
// steady from their first pass, and entries refused.
TEST_F(BlockCache, SelfLoopsEnteredAgainAfterAFractionTrackTheirFirstPassUnderInterrupts) {
    watch_words(0x80110000, 0x80110100);
    watch_rows(0x1000, 0x7400, 0x1400, 1201);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_self_kept_fraction", 20);
    EXPECT_GT(g_interp_block_stats.links_self_kept, 300u) << "entries steady from their first pass";
    EXPECT_GT(g_interp_block_stats.legs_self_refused, 0u) << "entries the kept verdict did not stand for";
    modes_off();
}

// The same loops (interp_pgxp_self_kept_late), the outer one giving the
// AND's source a fraction before each of its first 600 entries and a value
// of precise halves before the rest: the same rows against the uncached
// loop; in CPU mode the early entries, which the kept verdict never stands
// for, stop asking it, and the late ones ask again and run steady from
// their first pass.
TEST_F(BlockCache, SelfLoopsRefusedLongAskTheirKeptVerdictAgainUnderInterrupts) {
    watch_words(0x80110000, 0x80110100);
    watch_rows(0x1000, 0x7400, 0x1400, 1201);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_self_kept_late", 20);
    EXPECT_GT(g_interp_block_stats.links_self_unasked, 300u) << "early entries asked no kept verdict";
    EXPECT_GT(g_interp_block_stats.links_self_kept, 300u) << "late entries steady from their first pass";
    modes_off();
}

// A short loop on itself that counts a halfword in memory, loaded and
// stored back, entered again and again from an outer loop that calls a leaf
// and multiplies (interp_pgxp_self_kept_stored), under timer 2 interrupts
// whose handler gives the counted word and the register the loop's slot ORs
// a 32-bit value of precise halves or a 16-bit one in turn: plain, in PGXP
// geometry and CPU modes, the state, the word's, every entry's results'
// shadows and scalars and each interrupt's instruction as the uncached loop
// leaves them; in CPU mode the links went through the loop in place, many
// entries steady from their first pass on the stored verdict kept.
TEST_F(BlockCache, SelfLoopsStoringAsTheirGuardsDecideEnteredAgainOnTheirLastVerdictMatchTheUncachedLoop) {
    watch_words(0x80110000, 0x80110100);
    watch_rows(0x1000, 0x4C00, 0x1400, 1201);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_self_kept_stored", 20);
    EXPECT_GT(g_interp_block_stats.links_self, 600u) << "the links went through the loop in place";
    EXPECT_GT(g_interp_block_stats.links_self_kept, 300u) << "entries steady from their first pass";
    modes_off();
}

// A short loop on itself storing a 16-bit count kept in a register, and
// the count plus one before it, to a half, loading a half twice into a
// register it overwrites and copying a word onto itself through two
// pointers (interp_pgxp_self_half_stored), entered again and again from an
// outer loop under timer 2 interrupts whose handler gives the count a
// 32-bit value of precise halves or a 16-bit one in turn: plain, in PGXP
// geometry and CPU modes, the state, the words', every entry's results'
// shadows and scalars and each interrupt's instruction as the uncached
// loop leaves them; in CPU mode many passes ran steady.
TEST_F(BlockCache, SelfLoopsStoringARegistersCountToAHalfMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110100);
    watch_rows(0x1000, 0x4C00, 0x1400, 1201);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_self_half_stored", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 3000u) << "passes ran steady";
    modes_off();
}

// Three short loops on themselves around a 64-bit count whose OR of the
// low word and a constant turns kind with the count (interp_pgxp_self_unread_or):
// no step reads it before the delay slot writes it again, a store of it,
// a slot stepping it; entered again and again from an outer loop under
// timer 2 interrupts whose handler keeps the OR's register: plain, in
// PGXP geometry and CPU modes, the state, the words', every entry's
// results' shadows and scalars and each interrupt's instruction as the
// uncached loops leave them; in CPU mode the first loop's verdict left
// its OR unasked and many passes ran steady.
TEST_F(BlockCache, SelfLoopsWhoseBitwiseKindNoStepReadsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110100);
    watch_rows(0x1000, 0x6000, 0x1400, 601);
    watch_words(0x80001000, 0x80001800);  // the handler's keeps
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_self_unread_or", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_unread_guards, 0u) << "a verdict left a guard unasked";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 15000u) << "passes ran steady";
    modes_off();
}

// interp_pgxp_self_unread_or's first loop with a load through a loaded
// pointer between the OR and the slot, the pointer turned odd by timer 2's
// handler: the address errors' handler keeps the OR's register as the
// pass left it (interp_pgxp_self_unread_stop). Plain, in PGXP
// geometry and CPU modes, the state, the words', every entry's results'
// and the keeps' shadows and scalars and each interrupt's instruction as
// the uncached loop leaves them; in CPU mode the verdict left its OR
// unasked and passes ran steady.
TEST_F(BlockCache, SelfLoopsTrappingPastAnUnreadBitwiseStepMatchTheUncachedLoopUnderAddressErrors) {
    watch_words(0x80110000, 0x80110200);
    watch_rows(0x1000, 0x6000, 0x1400, 601);
    watch_words(0x80001000, 0x80001800);  // the handler's keeps
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_self_unread_stop", 20);
    uint32_t kept = 0;
    for (uint32_t a = 0x80001000; a < 0x80001400; a += 4) kept += word_at(o, a) != 0;
    EXPECT_GT(kept, 100u) << "the loads through the odd pointer trapped";
    EXPECT_GT(g_interp_block_stats.pgxp_unread_guards, 0u) << "a verdict left a guard unasked";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 10000u) << "passes ran steady";
    modes_off();
}

// A short loop on itself storing an 8-bit count kept in a register to a
// half and two constants to words, with no load (interp_pgxp_self_half_words),
// entered again and again from an outer loop under timer 2 interrupts whose
// handler gives the count a 32-bit value of precise halves or a 16-bit one
// in turn: plain, in PGXP geometry and CPU modes, the state, the words',
// every entry's results' shadows and scalars and each interrupt's
// instruction as the uncached loop leaves them; in CPU mode many passes ran
// steady.
TEST_F(BlockCache, SelfLoopsStoringACountToAHalfAndWordsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110100);
    watch_rows(0x1000, 0x4C00, 0x1400, 1201);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_self_half_words", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 20000u) << "passes ran steady";
    modes_off();
}

// A short loop on itself entered again and again from an outer loop of
// two blocks with no call (interp_pgxp_self_outer: csmith's countdown
// masked to 16 bits after three loads), under timer 2 interrupts whose
// handler turns the halfword loaded between precise halves and no shadow:
// plain, in PGXP geometry and CPU modes, the state, the sums' and words'
// shadows and scalars and each interrupt's instruction as the uncached loop
// leaves them, and in CPU mode the outer loop's blocks and the loop on
// itself run as one run of legs (a way back through the loop on itself, its
// memo recorded again with no link yet, ruled no cycle out); the runs of
// linked memos between them take the loop's last pass on past its stop.
TEST_F(BlockCache, SelfLoopsInAnOuterLoopMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110100);
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_self_outer", 5);
    EXPECT_GT(g_interp_block_stats.cycle_more, 100u) << "CPU mode: the outer loop ran as a run of legs";
    EXPECT_LT(g_interp_block_stats.links_runs, 100u) << "CPU mode: runs of linked memos went on past the loop";
}

// The same loops with a tail every fourth time round that loads a word
// into a register of its own (interp_pgxp_self_outer_tail), so that the
// outer loop's first block is entered with the load's credit in one of two
// registers in turn and keeps a recording for each: the same rows against
// the uncached loop, and in CPU mode the runs of legs go on through either
// recording (the two leave the same exit), so the loop's blocks are entered
// from the memos before them, not asked again at each recording's turn.
TEST_F(BlockCache, SelfLoopsInAnOuterLoopEnteredInTwoStatesKeepTheirLegsUnderInterrupts) {
    watch_words(0x80110000, 0x80110100);
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_self_outer_tail", 5);
    EXPECT_GT(g_interp_block_stats.cycle_more, 100u) << "CPU mode: the outer loop ran as a run of legs";
    EXPECT_GT(g_interp_block_stats.linked, g_interp_block_stats.entries / 10 * 9)
        << "CPU mode: the runs of legs went on through both recordings";
}

// The same loop with the tail's load in its branch's delay slot and read by
// the outer loop's first step (interp_pgxp_self_outer_stall): the first
// block's two recordings leave the same exit but for their counts (the wait
// for the load from the tail), so a link naming one does not stand for the
// other: the same rows against the uncached loop under interrupts.
TEST_F(BlockCache, SelfLoopsInAnOuterLoopEnteredInTwoStatesOfTwoCountsMatchTheUncachedLoop) {
    watch_words(0x80110000, 0x80110100);
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_self_outer_stall", 5);
    EXPECT_GT(g_interp_block_stats.cycle_more, 100u) << "CPU mode: the outer loop ran as a run of legs";
}

// A loop on itself whose steps' kinds only later ones read (interp_pgxp_self_outer_dead:
// interp_pgxp_self_dead_kinds' loop, its sums carrying out of their low
// halves part-way through each entry) as a leg of an outer loop's run of legs,
// the sum and compare it leaves stored each time round: the same rows against
// the uncached loop, the leg's runs steady with their ends and stops making
// those kinds again.
TEST_F(BlockCache, DeadKindsInASelfLoopRunAsALegMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x8010FF00, 0x80110110);
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_self_outer_dead", 5);
    EXPECT_GT(g_interp_block_stats.cycle_more, 100u) << "CPU mode: the outer loop ran as a run of legs";
    EXPECT_GT(g_interp_block_stats.legs_self, 100u) << "CPU mode: the loop on itself ran as a leg's";
    EXPECT_GT(g_interp_block_stats.pgxp_self_dead_outs, 100u) << "CPU mode: its dead steps' kinds made again";
}

// The same loop with its sum made a guard that fails part-way through
// every run of the scalar rule (interp_pgxp_self_guard_again: an XOR of the
// sum, whose kind turns as the sum passes 0xFFFF ten passes into each
// entry), the handler's $t6 giving some entries kinds only the loop's
// followed verdict holds for, so that runs of the two verdicts take turns on
// the one block (a scalar run after a followed one finds the guards marked
// for it gone): plain, in PGXP geometry and CPU modes, the state, every
// entry's results' shadows and scalars and each interrupt's instruction as
// the uncached loop leaves them.
TEST_F(BlockCache, SelfLoopsTakingTheirTwoVerdictsInTurnMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110100);
    watch_rows(0x1000, 0x8800, 0x1400, 1201);
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_self_guard_again", 20);
    EXPECT_GT(g_interp_block_stats.links_self, 600u) << "the links went through the loop in place";
}

// A followed self-loop whose sums' scalars its kinds carry while its passes
// run (interp_pgxp_follow_scalars: csmith's count kept in a word, its sum
// stored whole and by its half before an ANDI leaves the scalar stale),
// for each row of a table of seeds, timer 2 interrupts landing among the
// passes: plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached loop leaves them.
TEST_F(BlockCache, FollowedSelfLoopScalarsCarriedByKindsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110010);
    watch_words(0x80110800, 0x80110900);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_follow_scalars", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_follow_loads, 1500u) << "the loop's runs followed the kinds";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 1500u)
        << "followed passes ran steady, their kinds carrying their sums' scalars";
    modes_off();
}

// A loop on itself entered again and again for three passes, now and then
// for forty (interp_pgxp_follow_short: csmith's count kept in a word, loads
// through pointers kept in words, stores of kept registers), its words of
// precise halves or none, under timer 2 interrupts whose handler turns the
// word loaded through a pointer between the two: plain, in PGXP geometry
// and CPU modes, the state, every entry's results' shadows and scalars and
// each interrupt's instruction as the uncached loop leaves them. In CPU
// mode most entries run tracked whole, past runs that followed kinds for
// two passes, and some still follow them.
TEST_F(BlockCache, ShortFollowedSelfLoopRunsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110090);
    watch_rows(0x1000, 0x5800, 0x1800, 1501);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_follow_short", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_short_asks, 500u) << "short followed runs' asks were left out";
    EXPECT_GT(g_interp_block_stats.pgxp_follow_loads, 100u) << "some runs still followed the kinds";
    modes_off();
}

// A countdown loop on itself entered again and again for seven passes
// (interp_pgxp_self_guard_short: an ANDI of the count, two loads of one
// register from fixed words), under timer 2 interrupts whose handler turns
// the second word between precise halves and none: plain, in PGXP geometry
// and CPU modes, the state, the words' and registers' shadows and scalars
// and each interrupt's instruction as the uncached loop leaves them. In CPU
// mode most entries run tracked whole, past guarded runs whose guard met the
// count's end within eight passes.
TEST_F(BlockCache, ShortGuardedSelfLoopRunsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110090);
    watch_words(0x80111000, 0x8011100C);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_self_guard_short", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_short_asks, 500u) << "short guarded runs' asks were left out";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 20u) << "some runs were still guarded";
    modes_off();
}

// A loop on itself storing a pointer through a loaded pointer, loading it
// back through another base and storing through it, entered again and
// again (interp_pgxp_self_idem_load), under timer 2 interrupts whose handler
// turns the loaded pointer to another word and leaves the stored-back word
// holding the same pointer of no shadow: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loop leaves them. In CPU mode most
// passes run scalar: the load back leaves its register as it found it.
TEST_F(BlockCache, SelfLoopLoadsOfAStoredPointerMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110090);
    watch_words(0x80111000, 0x8011100C);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_self_idem_load", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 11000u) << "the loads back were tracked";
    modes_off();
}

// The loop of interp_pgxp_follow_short with a sum of a register no step
// writes stored each pass, that register set before the loop with precise
// halves or with none, two entries each (interp_pgxp_follow_marks): runs of
// the same words, with no other marking between, that follow the sum and
// runs that do not. Plain, in PGXP geometry and CPU modes, the state, the
// words' and registers' shadows and scalars and each interrupt's
// instruction as the uncached loop leaves them.
TEST_F(BlockCache, FollowedSelfLoopRunsOfOtherStepsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110090);
    watch_rows(0x1000, 0x7000, 0x1800, 1501);
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_follow_marks", 20);
}

// A ring of a countdown on itself and a leg of word loads as csmith leaves
// one (interp_pgxp_legs_self_loads), under timer 2 interrupts whose handler
// stores the loads' words with other kinds in turn: runs of its legs that
// follow kinds, the loop on itself run as a self-loop's between them, left
// their words marked for the next where nothing marked others since. Plain,
// in PGXP geometry and CPU modes, the state, the words' and registers'
// shadows and scalars and each interrupt's instruction as the uncached ring
// leaves them.
TEST_F(BlockCache, RingsOfACountdownAndLoadsMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110090);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_legs_self_loads", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 100u) << "CPU mode: runs of the legs followed kinds";
    modes_off();
}

// A ring keeping a 16-bit countdown in a halfword through a pointer reloaded
// from the stack (LHU, ADDIU, ANDI, SH) beside a halfword load through a base
// no step writes and a variable shift ORed into an accumulator, for each row
// of starts (across 0 and 0x8000, of precise halves or none; shifts under and
// over 32), under timer 2 interrupts whose handler moves the count and the
// pointer to another buffer or stores the count's low byte over it again:
// plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows, the registers' scalars and each interrupt's
// instruction as the uncached ring leaves them.
TEST_F(BlockCache, HalfwordCountdownRingsMatchTheUncachedRingUnderInterrupts) {
    shadow_words.push_back(0x8011003C);
    watch_words(0x80110040, 0x801100A0);
    shadow_words.push_back(0x80110144);
    watch_words(0x80110200, 0x80110200 + 4 * 5 * 24);
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_ring_halves", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_legs_verdicts, 0u) << "the ring's legs were asked for a verdict";
}

// The same ring's laps taken by the scalar rule (half loads, and the SH of
// the count, whose kind the lap's steps give), its count the upper or the
// lower half of its word, under timer 2 interrupts whose handler moves the
// count and the pointer, stores the count's low byte over it again, gives
// the accumulator another shadow of the same value or turns the shift the
// lap's known bits take from its halfword, and logs two registers where it
// lands: in PGXP geometry and
// CPU modes, the state, the words' and registers' shadows, the registers'
// scalars and each interrupt's instruction as the uncached ring leaves
// them, and in CPU mode most legs run with only their stores tracked.
TEST_F(BlockCache, HalfCountRingLapsOfTheScalarRuleMatchTheUncachedRingUnderInterrupts) {
    shadow_words.push_back(0x8011003C);
    watch_words(0x80110040, 0x801100A0);
    shadow_words.insert(shadow_words.end(), {0x80110144, 0x80110148});
    watch_words(0x80110200, 0x80110200 + 4 * 8 * 7 * 4);
    watch_words(0x80110800, 0x80110A00);  // the handler's logs
    for (const int mode : {1, 2}) {
        modes_off();
        pgxp_geometry = mode == 1;
        pgxp_cpu = mode == 2;
        const std::string name =
            std::string("interp_pgxp_ring_half_counts") + (mode == 1 ? " (PGXP geometry)" : " (PGXP CPU mode)");
        const Outcome plain = run("interp_pgxp_ring_half_counts", false);
        const Outcome cached = run("interp_pgxp_ring_half_counts", true);
        expect_same(plain, cached, name);
        expect_same_interrupts(plain, cached, name, 20);
        expect_same_shadows(plain, cached, name);
        expect_same_scalars(plain, cached, name);
        if (mode != 2) continue;
        EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 10000u) << name << ": laps ran with only their stores tracked";
    }
    modes_off();
}

// Rings of two legs loading a word through a base their second leg takes
// again by ADDIU (interp_pgxp_ring_local_base): of the stack pointer, a
// local's address the same on every lap, or of a pointer each lap steps
// over words of precise halves and of the empty shadow, each stored back as
// loaded (a lap taking that base as fixed stores the wrong kind), for each
// row of counts and steps, under
// timer 2 interrupts whose handler stores the local's word again with
// precise halves: plain, in PGXP geometry and CPU modes, the state, the
// words' and registers' shadows, the registers' scalars and each
// interrupt's instruction as the uncached rings leave them. In CPU mode the
// local's laps run with only their stores tracked.
TEST_F(BlockCache, RingsThroughALocalTakenAgainMatchTheUncachedRingsUnderInterrupts) {
    watch_words(0x80110000, 0x80110800);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_local_base", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 300u) << "CPU mode: the laps ran with only their stores tracked";
    modes_off();
}

// Rings of two legs through a pointer kept in a global's word, which their
// first leg loads and stores back (interp_pgxp_ring_put_back): as loaded,
// so it stays from lap to lap, or stepped, so each lap's second leg masks
// and stores another of the words it walks, of precise halves and of the
// empty shadow. For each row of counts and steps, under timer 2
// interrupts: plain, in PGXP geometry and CPU modes, the state, the words'
// and registers' shadows, the registers' scalars and each interrupt's
// instruction as the uncached rings leave them. In CPU mode the first
// ring's laps run with only their stores tracked.
TEST_F(BlockCache, RingsPuttingBackTheirPointerMatchTheUncachedRingsUnderInterrupts) {
    watch_words(0x80110000, 0x80110800);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_put_back", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 1000u) << "CPU mode: the laps ran with only their stores tracked";
    modes_off();
}

// Rings of two legs storing a word at a count's multiple of four plus a
// base no step writes, which lands part-way through each run on the word
// their first leg loads (interp_pgxp_ring_moving_store): the first storing
// that word's value of the empty shadow, the second a register of both
// halves precise, whose shadow the next lap's load takes. For each row of
// counts, under timer 2 interrupts: plain, in PGXP geometry and CPU modes,
// the state, the words' and registers' shadows, the registers' scalars and
// each interrupt's instruction as the uncached rings leave them. In CPU
// mode the first ring's laps run with only their stores tracked.
TEST_F(BlockCache, RingsStoringAtAMovingAddressMatchTheUncachedRingsUnderInterrupts) {
    watch_words(0x80110000, 0x80110800);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_moving_store", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 300u) << "CPU mode: the laps ran with only their stores tracked";
    modes_off();
}

// A ring of two legs of a vertex transform's integer sums (interp_pgxp_ring_vertex_sums):
// three half loads of both signs, from words of either kind a half's load
// gives, through a pointer the lap steps, in shift-and-subtract chains with
// constants, three SRAs stored through another stepped pointer, their
// sources' low bits shifted out or all zero, the load pointer's low half
// carrying mid-pass, and the last lap's registers and pointers stored past
// the ring. 32 passes, the halves turned between them, under
// timer 2 interrupts: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows, the registers'
// scalars and each interrupt's instruction as the uncached ring leaves them.
TEST_F(BlockCache, VertexSumsRingMatchesTheUncachedRingUnderInterrupts) {
    watch_words(0x8011FFA0, 0x80122BA0);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_vertex_sums", 20);
    modes_off();
}

// The same ring, its load pointer of both halves precise until its low
// half carries mid-pass (interp_pgxp_ring_pointer_kind): the pointer's
// kind, stored past the ring each pass, as the uncached ring leaves it.
TEST_F(BlockCache, VertexSumsRingKeepsItsPointersKindAsTheUncachedRing) {
    watch_words(0x8011FFA0, 0x80122BA0);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_pointer_kind", 20);
    modes_off();
}

// A ring of two legs of csmith's 64-bit sums whose SRA 31 meets a 0 on every
// lap but its row's first (interp_pgxp_ring_shift0): from a move of r0 (the
// empty shadow) in one ring, from an AND with r0 (both halves precise) in
// the other, then the first ring's legs as a loop on itself, for each row of
// starts, under timer 2 interrupts whose handler gives the row's word
// another shadow: plain, in PGXP geometry and CPU modes, the state, the
// words' and registers' shadows, the registers' scalars and each
// interrupt's instruction as the uncached loops leave them. In CPU mode the
// first ring's laps run with only their stores tracked, and the loop's
// passes steady by the scalar rule.
TEST_F(BlockCache, RingLapsShiftingAZeroMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110100, 0x80110100 + 12 * 12);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_shift0", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 500u) << "CPU mode: the laps ran with only their stores tracked";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 500u) << "CPU mode: the loop's passes ran steady";
    modes_off();
}

// A ring of three legs whose flag, masked by ANDI 0xFF and shifted by SLL
// 7, SLL 24 and SRA 24, is 0 on every lap (interp_pgxp_ring_zero_shifts):
// from a move of r0, from an AND with r0, or but at a mark where it is 2
// (the SLL 24 drops it) or 1 (the ring ends), then two rings' legs as a
// loop on itself, for each row of starts, under timer 2 interrupts whose
// handler stores the flag and the sum and gives the count another shadow:
// plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows, the registers' scalars and each interrupt's
// instruction as the uncached loops leave them. In CPU mode the laps run
// with only their stores tracked.
TEST_F(BlockCache, RingLapsShiftingAZeroFlagMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110040, 0x80110068);
    watch_words(0x80110080, 0x80110084);
    watch_words(0x80110100, 0x80110100 + 6 * 4 * 16);
    watch_words(0x80110800, 0x80110800 + 64 * 8);  // the handler's
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_zero_shifts", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 10000u) << "CPU mode: the laps ran with only their stores tracked";
    modes_off();
}

// Timer interrupts landing in a ring of two blocks and a loop on itself
// that sign-extend a half (LHU, SLL 16, SRA 16) and a byte (LBU, SLL 24,
// SRA 24) counted across their sign bits (interp_pgxp_sign_halves; the
// ring also stores a constant through one loaded pointer, loads it back
// through another, turns and stores it, in the register that then takes
// the half's kind with a scalar): plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows, the registers' scalars and each
// interrupt's instruction as the uncached loops leave them. In CPU mode the
// ring's laps and the loop's passes run steady.
TEST_F(BlockCache, HalvesSignExtendedByShiftsMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80110040, 0x80110070);
    watch_words(0x80110800, 0x80110800 + 64 * 6);
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_sign_halves", 20);
    // (None on the old rules, which left the shifts' laps and passes tracked.)
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 2500u)
        << "CPU mode: the ring's laps ran with only their stores tracked";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 2500u) << "CPU mode: the loop's passes ran steady";
}

// A loop on itself keeping a count in a halfword, loaded through a pointer
// and ORed with 1, then twice loaded by another base, summed with 1 and
// stored back, beside dead loads, stores of 1 and 0 through loaded pointers
// and an SH of r0 into another word (interp_pgxp_self_half_counts), for
// each row of starts (across 0x8000 and 0xFFFF, of precise halves or none,
// the count in either half of its word, the pointer to it or to the other
// half; the three stores of 1, two through one pointer loaded twice, of
// one register, or with a step between two of them writing the register,
// or the first of those of another register), under timer 2 interrupts whose
// handler moves the count or the other half of its word on, stores the
// count's low byte over it again, writes the cleared half and the words of
// 1 and 0, or moves the pointer to the word of 1s, and logs two registers
// and the words of 1 and 0 where it lands: plain, in PGXP geometry and CPU modes, the state, the
// words' and registers' shadows and scalars and each interrupt's
// instruction as the uncached loop leaves them, and in CPU mode most passes
// run followed with the count's kind kept back.
TEST_F(BlockCache, HalfCountSelfLoopsMatchTheUncachedLoopUnderInterrupts) {
    // (The first row's: 888 passes from 0x19DE, each ORing 1 in and adding 2.)
    half_counts_against_uncached("interp_pgxp_self_half_counts", 0x80110060, 4 * 6 * 13 * 3, 0x5A5A20CFu, 10000u,
                                 "the passes ran with the count's kind kept back");
}

// A loop on itself counting in a halfword through a pointer it loads each
// pass (once more dead), beside loads no step reads, then turning a byte
// over in the count's register (interp_pgxp_half_count_bytes), for each row
// of starts (across 0x8000 and 0xFFFF, of precise halves or none, the count
// in either half of its word, the byte in a word of its own or in the
// count's), under timer 2 interrupts whose handler moves the count or the
// other half of its word on, stores the count's low byte over it again,
// writes the byte's word or moves the count's pointer, and logs three
// registers where it lands: plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loop leaves them, and in CPU mode
// most passes run steady.
TEST_F(BlockCache, HalfCountsWithByteStepsMatchTheUncachedLoopUnderInterrupts) {
    // (The first row's: 24 calls of 41 passes from 0x19DE.)
    half_counts_against_uncached("interp_pgxp_half_count_bytes", 0x80110040, 4 * 4 * 12 * 3, 0x5A5A1DB6u, 5000u,
                                 "the passes ran steady");
}

// A loop on itself counting a byte in memory while it stores a pointer
// through a pointer it loads each pass, beside a masked byte, loads no step
// reads and constants folded into registers of shadows
// (interp_pgxp_byte_count_ptrs), for each row of starts (one wrapping soon,
// of a folded word of precise halves or none, the byte in a word of its own
// or in the one the pointer reaches), under timer 2 interrupts whose
// handler moves the byte on, writes its word, moves the pointer onto it or
// clears the pointer's word where it lands: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loop leaves them, and in CPU mode
// most passes run steady.
TEST_F(BlockCache, ByteCountsBesideStoredPointersMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110010, 0x80110050);
    watch_words(0x80110200, 0x80110200 + 10 * 3 * 16);
    watch_words(0x80110800, 0x80110C00);  // the handler's logs
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_byte_count_ptrs", 20);
    // (The first row's: 24 calls of 41 passes from 0xF0, the byte wrapping.)
    EXPECT_EQ(word_at(o, 0x80110200) & 0xFFu, (0xF0u + 24u * 41u) & 0xFFu) << "the loop counted the byte";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 8000u) << "the passes ran steady";
    modes_off();
}

// A loop on itself loading a byte no step reads twice a pass while it ANDs
// a word of shadows with a halfword count it moves on and masks, stores the
// result and a pointer as words and loads a word no step reads
// (interp_pgxp_byte_loads_and), for each row of starts (the count wrapping
// soon, a word of precise halves or none, the byte in a word of its own or
// in the one the result is stored to), under timer 2 interrupts whose
// handler moves the count on, writes the byte's word, sets the ANDed
// register's bits or clears the pointer's word where it lands: plain, in
// PGXP geometry and CPU modes, the state, the words' and registers' shadows
// and scalars and each interrupt's instruction as the uncached loop leaves
// them, and in CPU mode most passes run steady.
TEST_F(BlockCache, ByteLoadsBesideAnAndedCountMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110010, 0x80110050);
    watch_words(0x80110200, 0x80110200 + 10 * 3 * 16);
    watch_words(0x80110800, 0x80110C00);  // the handler's logs
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_byte_loads_and", 20);
    // (The first row's: 24 calls of 41 passes from 0xFFF0, the count wrapping.)
    EXPECT_EQ(word_at(o, 0x80110208), (0xFFF0u + 24u * 41u) & 0xFFFFu) << "the loop counted";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 8000u) << "the passes ran steady";
    modes_off();
}

// A loop on itself ORing 9 into a word through a pointer taken before it,
// stepping a count word by (x - 5) & 0xFF in the same register and storing
// through a loaded pointer the word a pointer loaded each pass reaches
// (interp_pgxp_ored_word_count), for each row of starts (the ORed word of
// precise halves or none, the pointer reaching a word of its own, the ORed
// word or the count's, the store reaching a word of its own or the
// pointer's word), under timer 2 interrupts whose handler writes the ORed
// word, turns the pointer's word, sets v1's bits or moves the count on where
// it lands: plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached loop leaves them, and in CPU mode most passes run steady.
TEST_F(BlockCache, OredWordBesideAByteCountMatchesTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110010, 0x80110050);
    watch_words(0x80110200, 0x80110200 + 8 * 3 * 16);
    watch_words(0x80110800, 0x80110C00);  // the handler's logs
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_ored_word_count", 20);
    // (The first row's: 24 calls of 41 passes from 1.)
    EXPECT_EQ(word_at(o, 0x80110204), (1u - 5u * 24u * 41u) & 0xFFu) << "the loop counted";
    // (About 7000 of its 23616 passes.)
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 6000u) << "the passes ran steady";
    modes_off();
}

// A loop on itself loading a volatile byte and masking it, storing through
// a loaded pointer a register no step writes, loading a word no step reads
// over the pointer's register, counting a byte down and XORing the byte into
// a register (interp_pgxp_byte_loads_fixed), for each row of starts (the
// stored register a constant or a word of precise halves, the byte in a
// word of its own or in one the store reaches, either pointer), under timer
// 2 interrupts whose handler writes the byte's word, turns the pointer,
// writes the stored word or moves the stored register on: plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// scalars and each interrupt's instruction as the uncached loop leaves them,
// and in CPU mode most passes run steady with their stores left quiet (with
// an SH of the register beside its SW, interp_pgxp_byte_loads_fixed_sh:
// none).
TEST_F(BlockCache, ByteLoadsBesideFixedStoresMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110010, 0x80110050);
    watch_words(0x80110200, 0x80110200 + 10 * 3 * 16);
    watch_words(0x80110800, 0x80110C00);  // the handler's logs
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_byte_loads_fixed", 20);
    // (The first row's: 24 calls of 41 passes, the stored register li's constant.)
    EXPECT_EQ(word_at(o, 0x80110200), 0xFFFFB7CCu) << "the loop stored";
    EXPECT_GT(g_interp_block_stats.pgxp_quiet_passes, 8000u) << "the passes ran steady, their stores quiet";
    EXPECT_EQ(g_interp_block_stats.pgxp_follow_loads, 0u) << "no load followed";
    modes_off();
    // With an SH of the register beside its SW: none quiet.
    against_uncached_then_cpu("interp_pgxp_byte_loads_fixed_sh", 20);
    EXPECT_EQ(g_interp_block_stats.pgxp_quiet_passes, 0u) << "an SH's pass left tracked";
    modes_off();
}

// A loop on itself counting a halfword down and masking it to 16 bits
// while it stores two registers it zeroes and the count as words, ending on
// the count (interp_pgxp_half_count_words), for each row of starts (across
// 0x8000 and 0, of precise halves or none, the count in either half of its word),
// under timer 2 interrupts whose handler moves the count or the other half
// of its word on, stores the count's low byte over it again, writes a
// cleared word or copies the stored words out where it lands: plain, in
// PGXP geometry and CPU modes, the state, the words' and registers' shadows
// and scalars and each interrupt's instruction as the uncached loop leaves
// them, and in CPU mode most passes run steady.
TEST_F(BlockCache, HalfCountsWithWordStoresMatchTheUncachedLoopUnderInterrupts) {
    // (The first row's: 24 calls of 600 passes down from 0x19DE.)
    half_counts_against_uncached("interp_pgxp_half_count_words", 0x80110040, 4 * 4 * 10 * 3, 0x5A5AE19Eu, 300000u,
                                 "the passes ran steady");
}

// A loop on itself counting a halfword down and masking it to 16 bits
// while it clears a word through a register it copies from one no step
// writes in the branch's slot (interp_pgxp_half_count_copy), for each row
// of starts (across 0x8000 and 0, of precise halves or none, the count in
// either half of its word, the copy's register on its source's word or
// another), under timer 2 interrupts whose handler moves the count or the
// other half of its word on, stores the count's low byte over it again,
// moves the copy's source or its register onto a word of precise halves
// where it lands: plain, in PGXP geometry and CPU modes, the state, the
// words' and registers' shadows and scalars and each interrupt's
// instruction as the uncached loop leaves them, and in CPU mode most
// passes run steady; with the copy's source moved each pass, the same
// with every pass tracked.
TEST_F(BlockCache, HalfCountsBesideCopiedBasesMatchTheUncachedLoopUnderInterrupts) {
    // (The first row's: 24 calls of 600 passes down from 0x19DE.)
    half_counts_against_uncached("interp_pgxp_half_count_copy", 0x80110040, 4 * 4 * 8 * 3, 0x5A5AE19Eu, 150000u,
                                 "the passes ran steady");
    // With the copy's source turned each pass, onto a word the pass loads
    // (interp_pgxp_half_count_copy_moved): the same, every pass tracked.
    watch_words(0x80110010, 0x80110040);
    watch_words(0x80110200, 0x80110200 + 4 * 4 * 6 * 3);
    watch_words(0x80110800, 0x80110C00);  // the handler's logs
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_half_count_copy_moved", 20);
    EXPECT_EQ(word_at(o, 0x80110200), 0x5A5AE19Eu) << "the loop counted in the lower half";
    EXPECT_EQ(g_interp_block_stats.pgxp_steady_passes, 0u) << "no pass ran steady: the copy's source moves";
    modes_off();
}

// A loop on itself counting a halfword down and masking it to 16 bits
// while it copies a word it loads by one base no step writes to the word
// another reaches (interp_pgxp_half_count_copied), for each row of starts
// (across 0x8000 and 0, of precise halves or none, the count in either
// half of its word; the copy onto its own word, onto the other, of the
// count's word or onto it), under timer 2 interrupts whose handler ends the loop's
// call, moves the count or the other half of its word on, stores the
// count's low byte over it again, writes the copied word or copies it out
// where it lands: plain, in
// PGXP geometry and CPU modes, the state, the words' and registers' shadows
// and scalars and each interrupt's instruction as the uncached loop leaves
// them, and in CPU mode the runs keep the count's kind back.
TEST_F(BlockCache, HalfCountsBesideCopiedWordsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110010, 0x80110040);
    watch_words(0x80110200, 0x80110200 + 4 * 4 * 12 * 3);
    watch_words(0x80110800, 0x80110C00);  // the handler's logs
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_half_count_copied", 20);
    EXPECT_EQ(word_at(o, 0x80110200) >> 16, 0x5A5Au) << "the loop counted in the lower half";
    EXPECT_GT(g_interp_block_stats.pgxp_kept_counts, 20u) << "the loop's followed runs kept the count's kind back";
    modes_off();
}

// A ring as csmith's hash loops make it whose middle leg's shifts, sums and
// bitwise steps write registers only the next such step reads, down to a
// plain step that overwrites them, beside steps whose results are read (by
// a store before an LUI overwrites the register, by a copy or an ANDI into
// the same register, by the next leg's OR and stores), for each row of
// starts (one whose countdown passes 0), under timer 2 interrupts whose
// handler logs four of those registers and two stored words where it lands
// and turns the shadow of the XORs' source: plain, in PGXP geometry and CPU
// modes, the state, the words' (the logs' among them) and registers'
// shadows, the registers' scalars and each interrupt's instruction as the
// uncached ring leaves them.
TEST_F(BlockCache, RingsOfStepsWhoseKindsNothingReadsMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110054);
    watch_words(0x80110100, 0x80110700);
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_ring_dead_kinds", 20);
}

// Three rings whose legs end on steps whose registers only a later leg
// writes again (interp_pgxp_ring_dead_legs: SRAs of a GTE result's word
// whose register the next leg loads, a product's sums living through a leg
// with a store and a load, stored where the ring is left, an SRA whose
// source is loaded again before its register), for each row of a table of
// starts, under interrupts whose handler logs four registers and rewrites
// a word: plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached rings leave them. In CPU mode the first two rings' steps run
// dead, their kinds made again at the stops that come before the later
// writes; the third's stay tracked.
TEST_F(BlockCache, RingLegsWhoseKindsDieInLaterLegsMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110060);
    watch_words(0x80111000, 0x80112000);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_dead_legs", 20);
    EXPECT_GE(g_interp_block_stats.pgxp_ring_dead_marks, 6u) << "the rings' steps dead past their legs";
    EXPECT_GT(g_interp_block_stats.pgxp_ring_dead_outs, 20u) << "stops before the later writes";
    modes_off();
}

// Two rings whose middle leg ends on a sum of a register of precise halves
// and a compare's XORI, then a copy of it whose register only that leg
// writes again a lap on (interp_pgxp_ring_dead_copy), under interrupts
// whose handler logs the copy's, the sum's and the XORI's registers: plain,
// in PGXP geometry and CPU modes, the state, the words' and registers'
// shadows and scalars and each interrupt's instruction as the uncached
// rings leave them. In CPU mode the first ring's sum and copy run dead,
// the copy's kind made again at every stop, past the sum's source's write
// too; the second's, whose later leg reads the copy's kind, stay tracked.
// Then the first entered past its compare, from a source of another kind,
// the copy stored after each lap or few.
TEST_F(BlockCache, RingCopiesWhoseKindsOnlyTheirLegWritesAgainMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110200);
    watch_words(0x80001000, 0x80002000);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_dead_copy", 20);
    EXPECT_GE(g_interp_block_stats.pgxp_ring_dead_marks, 2u) << "the first ring's sum and copy dead";
    EXPECT_GT(g_interp_block_stats.pgxp_ring_dead_outs, 20u) << "stops that made the copy's kind again";
    modes_off();
}

// Runs of legs whose inner loop's ORs, XORs and NORs of registers no leg
// writes make two registers only such steps read (one a copy overwrites,
// one ORed into itself that an SLTU reads and the next pass's NOR writes
// again), left into a leg that loads that register over or one that
// stores it and sums from it, for each row of starts (one a root whose
// kind is a loaded word's), under timer 2 interrupts whose handler saves
// the ORed register and the SLTU's: plain, in PGXP geometry and CPU modes,
// the state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loops leave them. In CPU mode
// the webs write no kinds, their live one made again as the loops are
// left: the second run's inner loop turns a root each pass, so the kind
// its last pass leaves is not the one its first (a leg of its own) left.
TEST_F(BlockCache, DeadBitwiseWebsInLegsMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80110800, 0x801108A0);
    watch_words(0x80110900, 0x80110924);
    watch_words(0x80112000, 0x80112000 + 4 * 1500);  // the second run's stores, a word a pass
    watch_words(0x80001000, 0x80001800);             // the handler's saves
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_legs_dead_web", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_web_runs, 20u) << "runs of legs took the webs dead";
    EXPECT_GT(g_interp_block_stats.pgxp_web_outs, 500u) << "leaves of the inner loops made the live kind again";
    EXPECT_EQ(g_interp_block_stats.pgxp_follow_legs, 0u) << "the outer legs stayed tracked";
    modes_off();
}

// Runs of legs whose inner loop's dead webs rest on a root each outer pass
// trades with a spare register by copies, for rows whose two words differ
// in value (their kinds alike), not at all, or in kind alone (the low half
// precise or not, both ways round), under timer 2 interrupts: plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// scalars and each interrupt's instruction as the uncached loops leave
// them. In CPU mode a leave whose roots stand otherwise than at the last
// one makes the live kind again.
TEST_F(BlockCache, DeadWebsWhoseRootsTurnEachOuterPassMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80110800, 0x801108A0);
    watch_words(0x80110900, 0x80110918);
    watch_words(0x80111000, 0x80116000);  // each row's stores, a word a pass
    watch_words(0x80001000, 0x80001800);  // the handler's saves
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_legs_web_roots", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_web_runs, 20u) << "runs of legs took the webs dead";
    EXPECT_GT(g_interp_block_stats.pgxp_web_outs, 400u) << "leaves of the inner loop made the live kind again";
    EXPECT_EQ(g_interp_block_stats.pgxp_follow_legs, 0u) << "the outer legs stayed tracked";
    modes_off();
}

// Self-loops whose steady runs follow kinds their values decide, storing a
// register that an OR of an SLTI's result (or of the word it stored) turns
// once and then leaves as it finds it, for each row of a table of starts
// (precise, loaded, 16-bit, sign bit) and SLTI words: plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// each interrupt's instruction as the uncached loops leave them. In CPU
// mode their runs track nothing once a pass repeats the one before.
TEST_F(BlockCache, FollowedSelfLoopsThatSettleMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110050);
    watch_words(0x80110800, 0x801108E0);
    against_uncached_then_cpu("interp_pgxp_repeat_kinds", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_repeat_runs, 30u) << "the settled loops' runs repeated their passes";
    EXPECT_EQ(g_interp_block_stats.pgxp_steady_passes, g_interp_block_stats.pgxp_quiet_passes)
        << "every steady pass tracked nothing";
    modes_off();
}

// Self-loops whose register turns between two values every pass (an XOR of
// a constant, a NOR of itself, an XORI of a half's sign bit) while two of
// other kinds swap, so that each pass begins as the one two before and never
// as the one before; an AND and an XOR read the turned register, an SH
// stores it through a loaded pointer. For each row of a table of starts,
// under timer interrupts whose handler stores the turned register, the
// AND's result, the half's word and a swapped register, writes precise
// halves over a loaded word and the half's word and moves the pointer:
// plain and in both PGXP modes, the state, the words' and registers'
// shadows and scalars and each interrupt's instruction as the uncached
// loops leave them; in the PGXP modes the runs' pairs of passes repeat the
// pair before (repeat_pairs).
TEST_F(BlockCache, SelfLoopPassesThatRepeatTheOneTwoBeforeMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_pgxp_repeat_pairs";
    watch_words(0x80110000, 0x80110040);
    watch_words(0x80110100, 0x80110170);
    watch_words(0x80110400, 0x80110600);
    scalars_too = true;
    against_uncached_pgxp_modes(program, 40);
    for (const int mode : {1, 2}) {
        const std::string name = pgxp_mode_named(program, mode);
        run(program, true);
        EXPECT_GT(g_interp_block_stats.pgxp_repeat_runs, 30u) << name << ": runs repeated pairs of passes";
    }
    modes_off();
}

// Self-loops waiting on the handler's count while three registers of one
// value, of a LUI's halves, a word no store made and a seeded word, turn
// round (each pass begins with the values and words of the one before, the
// kinds only every third pass), for each of four values: plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// each interrupt's instruction as the uncached loops leave them.
TEST_F(BlockCache, SelfLoopPassesWhoseKindsTurnWithTheSameValuesMatchTheUncachedLoop) {
    watch_words(0x80110800, 0x80110860);
    for (uint32_t a = 0x80010404; a < 0x80010420; a += 8) pgxp_seeds.push_back(a);
    against_uncached_pgxp_modes("interp_pgxp_repeat_turn", 11);
}

// Self-loops waiting on the handler's count while an ADDIU steps a register
// and an ANDI masks it onto itself (either first), stored each pass, for
// each row of a table of starts, steps and masks: plain, in PGXP geometry
// and CPU modes, the state, the words' and registers' shadows and each
// interrupt's instruction as the uncached loops leave them. In CPU mode a
// step twice of which moves the masked bits is a count, no pass beginning
// as the one before or the one two before: no pass is recorded to be
// compared; one that leaves them lets the register hold (or turn between
// two values), and the runs repeat their passes.
TEST_F(BlockCache, SelfLoopsOfMaskedCountsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110048);
    watch_words(0x80110800, 0x80110828);
    scalars_too = true;
    for (const char* program : {"interp_pgxp_masked_count", "interp_pgxp_masked_keep"})
        against_uncached_pgxp_modes(program, 11);
    pgxp_cpu = true;
    run("interp_pgxp_masked_count", true);
    EXPECT_EQ(0u, g_interp_block_stats.pgxp_repeat_looks) << "the counts' passes were recorded";
    run("interp_pgxp_masked_keep", true);
    EXPECT_GT(g_interp_block_stats.pgxp_repeat_runs, 3u) << "the held registers' runs repeated their passes";
    modes_off();
}

// A ring of two blocks whose laps each repeat the one before (a count reset
// every lap, a word both store, half loads; in the second program a hash of
// XOR, AND and shifts, of 0 in some rows, as csmith's rings make; in the
// third an XOR of a constant turns a stored register and two others swap,
// so that each lap repeats the one two before), for each row of a table of
// the stored registers' starts (precise, loaded, 16-bit, sign bit): plain,
// in PGXP geometry and CPU modes, the state, the words' and registers'
// shadows and each interrupt's instruction as the uncached ring leaves
// them; in the fourth a ring steady (in geometry mode) from its second
// lap stores constants and the row's registers through loaded pointers.
// In geometry and CPU mode its runs track nothing once a lap (or a pair of
// laps) repeats the one before, a steady ring's too.
TEST_F(BlockCache, RingsWhoseLapsRepeatMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110030, 0x80110080);
    watch_words(0x80110800, 0x80110900);
    watch_words(0x80110C00, 0x80110E00);
    for (const char* program : {"interp_pgxp_ring_repeat", "interp_pgxp_ring_repeat_shift", "interp_pgxp_ring_turn",
                                "interp_pgxp_ring_steady"}) {
        against_uncached_pgxp_modes(program, 40);
        for (const bool cpu : {false, true}) {
            pgxp_geometry = !cpu;
            pgxp_cpu = cpu;
            run(program, true);
            EXPECT_GT(g_interp_block_stats.pgxp_repeat_runs, 30u)
                << program << (cpu ? " (PGXP CPU mode)" : " (PGXP geometry)")
                << ": the ring's runs repeated their laps";
            modes_off();
        }
    }
}

// Three blocks not in a ring whose loop goes round from the same values each
// time (a start set afresh, a halfword sign-extended by 16-bit shifts, a
// value stepped down among sums and bitwise steps of kinds their values
// decide, one block going either way in each time round), for each row of a
// table of starts, masks and bounds (precise, loaded, 16-bit, sign bit):
// plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and each interrupt's instruction as the uncached loop
// leaves them. In CPU mode its runs of legs track nothing once the loop
// comes back round as it began.
// The loop of three blocks a csmith program's signed 64-bit sum leaves
// (interp_legs_count_free), two of them a branch and its slot, one with two
// steps before it, whose runs add nothing to the count, the sign going one
// way alone or either way, under timer 2 interrupts: plain, with idle skip,
// in PGXP geometry and CPU modes, the state, the rows' and stored word's
// shadows and scalars and each interrupt's instruction as the uncached loop
// leaves them, the loop run as legs.
TEST_F(BlockCache, LegsThroughBlocksThatAddNothingToTheCountMatchTheUncachedLoop) {
    watch_words(0x80110800, 0x801108A0);
    shadow_words.push_back(0x80110048);
    scalars_too = true;
    against_uncached_pgxp_modes("interp_legs_count_free", 30);
    against_uncached_idle_both("interp_legs_count_free", false, 30, [](const std::string& name, bool, const Outcome&) {
        EXPECT_GT(g_interp_block_stats.cycle_kept, 10u) << name << ": the loop ran as legs";
        EXPECT_LT(g_interp_block_stats.links_runs, 100u) << name;
    });
    pgxp_cpu = true;
    run("interp_legs_count_free", true);
    EXPECT_GT(g_interp_block_stats.cycle_kept, 10u) << "the loop ran as legs in CPU mode";
    EXPECT_LT(g_interp_block_stats.links_runs, 100u) << "in CPU mode";
    modes_off();
}

TEST_F(BlockCache, LegsWhoseLapsRepeatMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110040, 0x80110068);
    watch_words(0x80110800, 0x801108C0);
    against_uncached_then_cpu("interp_pgxp_legs_repeat", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_repeat_runs, 15u) << "the loop's runs of legs repeated their laps";
    modes_off();
}

// The same loop reading two words of one slot of the recording's guesses
// (legs_repeat_slots.inc), the second stored again as it was or stepped
// each time round (so that only that word tells one lap from the next),
// under timer 2 interrupts whose handler copies the words: plain, in PGXP
// geometry and CPU modes, the state, the words' shadows (also as each
// interrupt found them) and each interrupt's instruction as the uncached
// loop leaves them. In CPU mode its runs of legs track nothing once the
// loop comes back round as it began, and never where the word is stepped.
TEST_F(BlockCache, LegsWhoseLapsNoteWordsOfOneGuessMatchTheUncachedLoopUnderInterrupts) {
    for (const char* name : {"interp_pgxp_legs_repeat_slots", "interp_pgxp_legs_repeat_slots_step"}) {
        const bool step = std::string(name).ends_with("_step");
        shadow_words.clear();
        watch_words(0x80110040, 0x801100F0);
        watch_words(0x80110800, 0x801108C0);
        watch_words(0x80111000, 0x80111800);  // (the handler's copies)
        against_uncached_then_cpu(name, 40);
        if (step)
            EXPECT_EQ(0u, g_interp_block_stats.pgxp_repeat_runs) << name << ": no lap came back as it began";
        else
            EXPECT_GT(g_interp_block_stats.pgxp_repeat_runs, 5u)
                << name << ": the loop's runs of legs repeated their laps";
        modes_off();
    }
}

// Five blocks not in a ring of register steps alone whose kinds their values
// decide (csmith's sign tests: SRA, AND, XOR, SLTU and sums, a byte stepped
// down and sign-extended), with no load among them, for each row of a table
// of starts, masks and byte words (the mask the table's, a stored word's or
// a LUI's), under timer 2 interrupts whose handler logs four registers,
// stores the byte word again, gives the mask another shadow for its value
// and ends the row's loop after its count. In some rows the start turns each
// time round (a lap goes down once more than the one before), and the mask
// trades places each time round with a register of its value and a loaded
// word's shadow, so the values or the kinds come back only every other time
// round: plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows (the words also as each interrupt found them: the
// handler's copies), the registers' scalars and each interrupt's
// instruction as the uncached loop leaves them. In CPU mode the loop runs
// as legs on a verdict that follows the kinds, and those runs track
// nothing once the loop comes back round as it began (a lap that missed on
// four times through each leg tries eight): most transfers run steady.
TEST_F(BlockCache, FollowedLegsWhoseLapsRepeatMatchTheUncachedLoopUnderInterrupts) {
    shadow_words.push_back(0x80110040);
    watch_words(0x80111000, 0x80112000);  // (the handler's copies)
    shadow_words.push_back(0x80110060);
    shadow_words.push_back(0x80110070);
    watch_words(0x80110100, 0x80110500);
    watch_words(0x80110800, 0x80110900);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_legs_repeat_follow", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 0u) << "the loop's legs ran on a verdict following kinds";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, g_interp_block_stats.linked / 5 * 4)
        << "the loop's legs ran steady (followed, then its laps repeated), not as linked blocks";
    EXPECT_GT(g_interp_block_stats.pgxp_repeat_runs, 100u) << "the loop's runs of legs repeated their laps";
    modes_off();
}

// Five blocks not in a ring of register steps alone, no load nor store
// among them (csmith's sign tests around a start stepped down by 9 to a
// bound, one block going either way, a loop the program never leaves but
// by an interrupt), for each row of a table of starts, masks and bounds (the
// mask the table's, a stored word's or a LUI's, traded each time round with
// a register of its value and a loaded word's shadow; in some rows the start
// turns each time round), under timer 2 interrupts whose handler logs four
// registers and ends the row's loop after its count: plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows (the
// words also as each interrupt found them), the registers' scalars and each
// interrupt's instruction as the uncached loop leaves them. In CPU mode the
// runs of legs track nothing once the loop comes back round as it began.
TEST_F(BlockCache, RegisterLegsWhoseLapsRepeatMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80111000, 0x80112000);  // (the handler's copies)
    shadow_words.push_back(0x80110060);
    watch_words(0x80110100, 0x80110500);
    watch_words(0x80110800, 0x80110900);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_legs_repeat_regs", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, g_interp_block_stats.linked / 5)
        << "the loop ran as legs, not as linked blocks";
    EXPECT_GT(g_interp_block_stats.pgxp_repeat_runs, 10u) << "the loop's runs of legs repeated their laps";
    modes_off();
}

// A ring of two blocks of register steps alone, no load nor store among
// them (csmith's: a test no step writes, two registers turned by XOR, one
// of a mask's kind and one of halves, a sum, copies and a constant; a loop
// the program never leaves but by an interrupt), for each row of a table of
// starts, masks and steps (the sum's 0 in most rows, so that each lap begins
// as the one two before; in the others no lap comes back), under timer 2
// interrupts whose handler logs four registers and ends the row's ring
// after its count: plain, in PGXP geometry and CPU modes, the state, the
// words' and registers' shadows and scalars and each interrupt's instruction
// as the uncached ring leaves them. In both PGXP modes its runs track nothing
// once a pair of laps repeats the pair before.
TEST_F(BlockCache, RegisterRingsWhoseLapsRepeatMatchTheUncachedRingUnderInterrupts) {
    ring_repeat_against_uncached("interp_pgxp_ring_repeat_regs", "the ring's runs repeated pairs of laps");
}

// The same ring with three registers each lap turns one place round (one
// of a projection's halves with fractions, two constants): a lap comes back
// as it began only every third lap, so no recorded lap nor pair of laps
// holds, and the registers' shadows each interrupt logs are the uncached
// ring's, plain and in both PGXP modes.
TEST_F(BlockCache, RingsTurningShadowsEveryThirdLapMatchTheUncachedRingUnderInterrupts) {
    ring_repeat_against_uncached("interp_pgxp_ring_repeat_turn", nullptr);
}

// The same ring with one register XORed each lap with another that the
// row's mask turns, sign-extended by shifts (csmith's): a lap comes back as
// it began only every fourth lap, no lap nor pair of laps repeating the one
// before. Plain and in both PGXP modes the state, the shadows and each
// interrupt's instruction are the uncached ring's; in both modes the runs
// track nothing once four laps come back as they began.
TEST_F(BlockCache, RingsComingBackEveryFourthLapRepeatAndMatchTheUncachedRingUnderInterrupts) {
    ring_repeat_against_uncached("interp_pgxp_ring_repeat_fourth", "the ring's runs repeated four laps");
}

// Two blocks not in a ring, a loop on itself inside a loop the program never
// leaves but by an interrupt (csmith's: a byte counted down, a register
// turned by XOR each pass, sign-extended by shifts and summed), for each row
// of a table of turning bytes, constants, counts (odd in most rows: the
// outer loop begins as it began only every other time round) and starts,
// under timer 2 interrupts whose handler logs four registers and ends the
// row's loop after its count: plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows (the words also as each
// interrupt found them), the registers' scalars and each interrupt's
// instruction as the uncached loop leaves them. In CPU mode the runs of
// legs track nothing once the loop comes back round as it began, the inner
// loop's passes counted as one time through its leg.
TEST_F(BlockCache, LegsAroundALoopOnItselfWhoseLapsRepeatMatchTheUncachedLoop) {
    watch_words(0x80111000, 0x80112000);  // (the handler's copies)
    shadow_words.push_back(0x80110060);
    watch_words(0x80110100, 0x80110500);
    watch_words(0x80110800, 0x80110900);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_legs_repeat_inner", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_repeat_runs, 10u) << "the loop's runs of legs repeated their laps";
    modes_off();
}

// A loop the program never leaves but by an interrupt (csmith's: a count
// in a word, reset and tested, an inner loop on itself storing halfwords
// at an address from the count and the pass), whose inner loop's passes
// run steady, for each row of a table of halfwords, inner counts and
// bounds, under timer 2 interrupts whose handler logs four registers and
// ends the row's loop after its count: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows (the words also as
// each interrupt found them), the registers' scalars and each interrupt's
// instruction as the uncached loop leaves them. In CPU mode the runs of
// legs track nothing once the loop comes back round as it began, the
// steady inner loop's run counted as one time through its leg (its passes
// one by one make a lap longer than one is recorded).
TEST_F(BlockCache, LegsAroundASteadyLoopOnItselfWhoseLapsRepeatMatchTheUncachedLoop) {
    watch_words(0x80111000, 0x80111800);  // (the handler's copies)
    watch_words(0x80110010, 0x80110014);  // (the count)
    watch_words(0x80110040, 0x801100A8);  // (the halfwords)
    watch_words(0x80110100, 0x80110500);
    watch_words(0x80110800, 0x801108A0);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_legs_repeat_steady", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_repeat_runs, 30u) << "the loop's runs of legs repeated their laps";
    modes_off();
}

// A loop nest run as legs around loops on themselves (a 40-pass countdown
// and a five-pass copy), entered thousands of times, timer interrupts
// landing among the passes: plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows and each interrupt's instruction
// as the uncached loop leaves them. In CPU mode the countdown's passes
// inside the tracked runs of legs go as a self-loop's, steady.
TEST_F(BlockCache, SelfLoopLegsRunTheirPassesAsASelfLoopMatchingTheUncachedLoop) {
    watch_words(0x80110000, 0x8011004C);
    const Outcome o = against_uncached_then_cpu("interp_cycle_self_leg", 3);
    // The outer passes begun (each stores the count it begins with).
    const uint32_t outer = 3000u - word_at(o, 0x8011001C) + 1u;
    EXPECT_GT(outer, 500u);
    EXPECT_GT(g_interp_block_stats.cycle_more, 100u) << "the nest ran as legs";
    EXPECT_GT(g_interp_block_stats.legs_self, outer / 4u) << "the countdown's passes inside them went as a self-loop's";
    // (Without such runs inside the legs' run, 35 an outer pass go steady.)
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, outer * 37u) << "the countdown's passes ran steady";
    modes_off();
}

// A countdown on itself in 16 bits among the legs of an outer loop whose
// count is in 16 bits too, entered on each of its 3000 passes (from 20 to
// nearly 3000 passes on every 64th), both counts stored on each (enough
// stores that the legs' verdict is asked again after the countdown), timer
// interrupts landing among the passes: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows (the words also as
// each interrupt found them: the handler's copies) and each interrupt's
// instruction as the uncached loop leaves them. In CPU mode the legs' run
// holds following the counts' kinds, and the countdown's passes inside it
// go as a self-loop's run, steady, the other legs steady again after it.
TEST_F(BlockCache, SelfLoopLegsOfAFollowedRunOfLegsRunAsASelfLoopMatchingTheUncachedLoop) {
    watch_words(0x80110000, 0x80110050);
    watch_words(0x80111000, 0x80112000);  // (the handler's copies)
    const Outcome o = against_uncached_then_cpu("interp_cycle_self_follow", 3);
    EXPECT_EQ(word_at(o, 0x80110000), 0u) << "the outer loop ran to its end";
    EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 500u) << "the legs ran steady following kinds";
    EXPECT_GT(g_interp_block_stats.legs_self, 2000u) << "the countdown's entries went as a self-loop's run";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 100000u) << "the countdown's passes ran steady";
    modes_off();
}

// The same loop nest with few steps around the countdown (two stores an
// outer pass) and with many (24), timer interrupts landing among the
// passes: plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and each interrupt's instruction as the uncached loop
// leaves them. In CPU mode a followed run of the legs that stands at the
// countdown as its budget moves, whose other legs could not repay asking
// its verdict again, is not asked again; one whose other legs repay is,
// and its followed runs, each ending by its first transfer (at the
// countdown), leave the legs tracked once eight in a row did, asked one
// time in 32 since: both runs of the legs compared with the uncached one.
TEST_F(BlockCache, FollowedRunsOfLegsAskTheirVerdictAgainOnlyWhereItMayRepay) {
    const struct {
        const char* name;
        bool cut;  // the other legs' steps too few to repay the ask
    } cases[] = {{"interp_cycle_self_follow_short", true}, {"interp_cycle_self_follow_long", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shadow_words.clear();
        watch_words(0x80110000, 0x80110070);
        watch_words(0x80111000, 0x80112000);  // (the handler's copies)
        against_uncached_pgxp_modes(c.name, 3);
        pgxp_cpu = true;
        const Outcome o = run(c.name, true);
        EXPECT_EQ(word_at(o, 0x80110000), 0u) << "the outer loop ran to its end";
        EXPECT_GT(g_interp_block_stats.legs_self, 2000u) << "the countdown's entries went as a self-loop's run";
        const uint64_t asks = g_interp_block_stats.pgxp_legs_asks, cut = g_interp_block_stats.pgxp_legs_asks_cut;
        if (c.cut) {
            EXPECT_GT(cut, 500u) << "asks that could not repay were left out";
            EXPECT_LT(asks, cut) << "most of the runs' verdicts were not asked again";
        } else {
            EXPECT_EQ(cut, 0u) << "each ask again may repay: none left out";
            EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 20u) << "the other legs ran steady after the countdown";
            EXPECT_GT(g_interp_block_stats.pgxp_follow_shorts, 100u)
                << "runs ending by their first transfer left the legs tracked";
        }
        modes_off();
    }
}

// A countdown on itself among the legs of an outer loop, entered on each of
// its 3000 passes, its mask and start changing every 256 of them and the
// mask a word with a precise shadow on every 64th (the same legs), timer
// interrupts landing among the passes: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows (the words also as
// each interrupt found them: the handler's copies) and each interrupt's
// instruction as the uncached loop leaves them. In CPU mode most entries run
// steady from their first pass on the verdict the entry before held, and
// those whose kinds changed since ask afresh.
TEST_F(BlockCache, SelfLoopLegsKeepTheirVerdictOnlyWhileItsKindsStand) {
    watch_words(0x80110000, 0x8011004C);
    watch_words(0x80111000, 0x80112000);  // (the handler's copies)
    watch_words(0x80110200, 0x80110260);
    watch_words(0x80110300, 0x80110420);
    pgxp_seeds = {0x801101F0};
    const Outcome o = against_uncached_then_cpu("interp_cycle_self_kinds", 3);
    EXPECT_EQ(word_at(o, 0x8011001C), 1u) << "the outer loop ran to its end";
    EXPECT_GT(g_interp_block_stats.legs_self_kept, 150u) << "entries ran steady on the verdict kept";
    EXPECT_GT(g_interp_block_stats.legs_self_refused, 10u) << "entries whose kinds had changed asked afresh";
    modes_off();
}

// A count down by one on itself among the legs of an outer loop, entered
// on each of its 3000 passes from a start of one kind: mostly 12, but on
// two passes of eight 0 and 0x10000, whose first step borrows from the
// upper half; a sum reads the count before its mask, a masked timer's
// events end the runs of legs often (the next beginning at the count's
// top), timer interrupts land among the passes.
// Plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows (the words also as each interrupt found them) and each
// interrupt's instruction as the uncached loop leaves them.
TEST_F(BlockCache, SelfLoopLegsCountsBegunPastTheirRangeMatchTheUncachedLoop) {
    watch_words(0x80110000, 0x8011004C);
    watch_words(0x80111000, 0x80112000);  // (the handler's copies)
    watch_words(0x80110300, 0x80110440);
    const Outcome o = against_uncached_then_cpu("interp_cycle_self_count_entry", 3);
    EXPECT_EQ(word_at(o, 0x8011001C), 1u) << "the outer loop ran to its end";
    EXPECT_GT(g_interp_block_stats.legs_self_kept, 300u) << "entries ran steady on the verdict kept";
    modes_off();
}

// Two countdowns on themselves among the legs of an outer loop, entered on
// each of its 3000 passes, the second too short to repay a self-loop's run,
// timer interrupts landing among the passes: plain, in PGXP geometry and
// CPU modes, the state, the words' and registers' shadows (the words also
// as each interrupt found them) and each interrupt's instruction as the
// uncached loop leaves them. In CPU mode the long one's entries go as a
// self-loop's run, some steady on the verdict the entry before held, while
// the short one, left to the legs' run, runs among them tracked: the runs
// of legs go on through it.
TEST_F(BlockCache, SelfLoopLegsLeaveAShortOneToTheRunOfLegs) {
    watch_words(0x80110000, 0x8011004C);
    watch_words(0x80111000, 0x80112000);  // (the handler's copies)
    watch_words(0x80110300, 0x80110400);
    const Outcome o = against_uncached_then_cpu("interp_cycle_self_pair", 3);
    EXPECT_EQ(word_at(o, 0x8011001C), 1u) << "the outer loop ran to its end";
    EXPECT_GT(g_interp_block_stats.legs_self, 400u) << "the long one's entries went as a self-loop's run";
    EXPECT_GT(g_interp_block_stats.legs_self_kept, 10u) << "some ran steady on the verdict the entry before held";
    EXPECT_GT(g_interp_block_stats.cycle_more, 300u) << "the runs of legs went on through the short one";
    modes_off();
}

// Loops on themselves that count a byte in memory through masks (an LBU,
// ANDs with a mask of a scalar's kind around an ADDIU, an SB back) under
// timer interrupts whose handler stores the loops' registers: counts run
// down to their first 0 from an outer loop's starts (one with a SW of each
// count, which reads its kind, and one with each count less the last in a
// register the pass reads first), then one that spins
// until the handler stops it. Plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loops leave them. In CPU mode,
// where the masks' kinds are their values', the passes make no kinds but
// where their runs stop.
TEST_F(BlockCache, ByteCountsWhoseKindsDieInThePassMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80110000, 0x80110030);
    watch_words(0x80110400, 0x80110600);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_blind_bytes", 40);
    EXPECT_EQ(word_at(o, 0x80110000), 0u) << "the counts ran to their ends";
    EXPECT_EQ(word_at(o, 0x80110008), 1u) << "the handler stopped the spin";
    EXPECT_GT(g_interp_block_stats.pgxp_blind_runs, 150u) << "the counts' runs made no kinds but at their stops";
    modes_off();
}

// The same counts on bytes of words whose shadows are live, of precise
// halves (interp_pgxp_blind_live): each blind pass's SB takes its byte into
// the word's shadow. The handler's loads of the words copy the shadows into
// a ring as the interrupts find them, as do the loads after the counts; the
// last count's word nothing loads back, its shadow as its last SB left it.
// Plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached loops leave them.
TEST_F(BlockCache, ByteCountsInWordsOfLiveShadowsMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80110000, 0x80110030);
    watch_words(0x80110400, 0x80110A00);
    pgxp_seeds = {0x80010008};
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_blind_live", 40);
    EXPECT_EQ(word_at(o, 0x80110000), 0x00350000u) << "the counts ran to their ends";
    EXPECT_GT(g_interp_block_stats.pgxp_blind_runs, 300u) << "the counts ran blind";
    ASSERT_EQ(0x80110028u, shadow_words[10]);
    EXPECT_EQ(word_at(o, 0x80110028), o.shadows[10].value) << "the last count's byte in its word's shadow";
    modes_off();
    pgxp_seeds.clear();
}

// Loop counters of 8 and 16 bits (an ADDIU and an ANDI of the count onto
// itself) under timer interrupts whose handler ANDs the counts anew: a
// countdown entered from an LI on each pass of an outer loop, of a kind its
// passes do not leave, then countdowns masked again by 0xFF and 0x1FE and a
// count up by 3 past its mask, their masks' results ORed into registers
// the run's end stores. Plain, in PGXP geometry and CPU modes, the state,
// the words' and registers' shadows and scalars and each interrupt's
// instruction as the uncached loops leave them. In CPU mode the first
// countdown's runs find the verdict its last run held after one tracked pass.
TEST_F(BlockCache, CountersMaskedOntoThemselvesMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80110000, 0x80110014);
    watch_words(0x80110110, 0x80110150);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_count_masks", 20);
    EXPECT_EQ(word_at(o, 0x80110000), 0u) << "the first countdown ran to its end";
    EXPECT_GT(g_interp_block_stats.legs_self_later, 400u) << "runs found the kept verdict after a tracked pass";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 40000u) << "the counts' passes ran steady";
    modes_off();
}

// Countdowns on themselves that mask the count first and step it down in
// the branch's slot (interp_pgxp_slot_countdowns), some past 0 to their
// mask's top, under interrupts whose handler moves the counts past their
// masks: plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached loops leave them. In CPU mode most passes run steady, the
// masks' guards answered once a run.
TEST_F(BlockCache, CountdownsMaskedFirstAndSteppedInTheSlotMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80110000, 0x80110050);
    watch_words(0x80110100, 0x80110150);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_slot_countdowns", 20);
    EXPECT_EQ(word_at(o, 0x80110008), 0xEFu) << "the count past 0 ran to its end";
    EXPECT_EQ(word_at(o, 0x8011000C), 0xFFFFFFFEu) << "the count by 3 ran to its end";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 400000u) << "the counts' passes ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_guards_held, 2000u) << "their runs' guards answered once";
    modes_off();
}

// A 16-bit delay loop inside a loop of legs whose top leg loads, flips and
// stores two words (interp_pgxp_legs_slot_count): the count's step in the
// branch's slot takes it past 0 on the last pass, after the exit is
// decided. Plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached loops leave them. In CPU mode the legs' runs finish such a last
// pass's slot tracked and keep taking the loop as a self-loop's run, and
// so do the runs of linked memos between them.
TEST_F(BlockCache, DelayLoopsWhoseSlotStepsTheCountPastZeroMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80110000, 0x80110040);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_legs_slot_count", 20);
    EXPECT_EQ(word_at(o, 0x80110030), 0xFFFFFFFFu) << "the last count ran past 0";
    EXPECT_EQ(word_at(o, 0x80110038), 0u) << "the outer laps ran to their ends";
    EXPECT_GT(g_interp_block_stats.legs_self_slots, 500u) << "last passes' slots ran on tracked";
    EXPECT_GT(g_interp_block_stats.legs_self, 800u) << "the delay loop stayed a self-loop's run";
    EXPECT_GT(g_interp_block_stats.links_self_rest, 3000u) << "and ran on in runs of linked memos";
    modes_off();
}

// The same delay loop in a function an outer loop with a multiply calls
// (interp_pgxp_links_slot_count), its count 8 bits and a load beside it: no
// loop of legs forms, the loop on itself runs inside runs of linked memos.
// Plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached loops leave them. In CPU mode the last pass a guard stops at its
// slot runs on tracked in place, the linked memos' run going on past it.
TEST_F(BlockCache, DelayLoopsInLinkedRunsWhoseSlotStepsTheCountPastZeroMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80110000, 0x80110040);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_links_slot_count", 20);
    EXPECT_EQ(word_at(o, 0x8011002C), 0xFFFFFFFFu) << "the last count ran past 0";
    EXPECT_EQ(word_at(o, 0x80110038), 0u) << "the outer laps ran to their ends";
    EXPECT_GT(g_interp_block_stats.links_self_rest, 1000u) << "last passes' rests ran on in the linked memos' run";
    modes_off();
}

// A countdown loop on itself that ANDs its count into a fold, in a function
// an outer loop with a multiply calls (interp_pgxp_links_once_countdown): its
// step of the count never leaves it as it finds it, and the AND reads it.
// Plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached loops leave them, the loop run on itself inside the linked memos.
TEST_F(BlockCache, CountdownFoldsInLinkedRunsMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80110000, 0x80110040);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_links_once_countdown", 20);
    EXPECT_EQ(word_at(o, 0x8011002C), 0u) << "the fold ran to its end";
    EXPECT_EQ(word_at(o, 0x80110038), 0u) << "the outer laps ran to their ends";
    EXPECT_GT(g_interp_block_stats.links_self, 5000u) << "the countdown ran on itself in the linked memos' run";
    EXPECT_GT(g_interp_block_stats.steady_passes, 50000u) << "its passes ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_once_never, 0u) << "its count's step asked on every pass";
    modes_off();
}

// Loops on themselves that store on every pass, their values turning back
// and forth (a sum folded by XOR and stored, a word stored back onto itself;
// a word loaded, folded and stored anew with a byte of the fold, whose turn
// the handler sets and clears, once with the word the next pass stores),
// timer interrupts landing among the passes, the handler rewriting a loaded
// word and a folded register: plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows and scalars and each interrupt's
// instruction as the uncached loops leave them. Tracking, their passes are
// counted at once where a pair of them left registers and words as found.
TEST_F(BlockCache, StoringLoopsWhosePairsOfPassesTurnBackMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80110000, 0x80110054);
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_store_pairs", 20);
    for (const int mode : {1, 2}) {
        modes_off();
        pgxp_geometry = mode == 1;
        pgxp_cpu = mode == 2;
        uint64_t stores[2];
        for (const bool cached : {false, true}) {
            const uint64_t before = g_guest_store_count;
            const Outcome o = run("interp_pgxp_store_pairs", cached);
            stores[cached] = g_guest_store_count - before;
            EXPECT_GE(word_at(o, 0x80000100), 100u) << mode << ": both loops ran to their ends";
        }
        EXPECT_GT(g_interp_block_stats.store_pairs, 20000u) << mode << ": passes counted at once";
        EXPECT_EQ(stores[0], stores[1]) << mode << ": the guest's stores, those counted at once among them";
    }
    modes_off();
}

// A loop on itself of three passes loading a pointer and the word it
// reaches and storing that word's XOR back, as C compilers emit one for a
// global updated through a global pointer, called 3000 times with its base
// of two kinds in turn, the outer loop and the handler storing registers
// of other kinds over the word between calls (interp_pgxp_short_stores),
// timer interrupts landing among the passes: plain, in PGXP geometry and
// CPU modes, the state, the words' and registers' shadows and scalars and
// each interrupt's instruction as the uncached loop leaves them.
TEST_F(BlockCache, ShortStoringLoopsMetWithKindsInTurnMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110018);
    shadow_words.push_back(0x80110030);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_short_stores", 20);
    EXPECT_EQ(word_at(o, 0x80110014), 0x80110000u) << "the outer loop ran to its end";
    EXPECT_GT(g_interp_block_stats.steady_passes, 2000u) << "the loop's passes ran back to back";
    modes_off();
}

// A loop on itself of twelve steps storing two words through a pointer it
// loads and a 16-bit count it keeps in a register with an SH each pass, no
// half load of that word among its steps (interp_pgxp_count_halves), its
// count set by an ORI and an LHU in turn, its SH storing its own word, the
// pointer's word or a word the pass loads, read back by an LW and an LH after
// each call, the handler taking the count's scalar: plain, in PGXP geometry
// and CPU modes, the state, the words' and registers' shadows and scalars and
// each interrupt's instruction as the uncached loop leaves them.
TEST_F(BlockCache, CountsStoredByHalvesWithoutHalfLoadsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x8011001C);
    watch_words(0x80110040, 0x80110064);
    for (uint32_t a : {0x80110044u, 0x80110054u, 0x80110060u}) shadow_words.push_back(a);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_count_halves", 20);
    EXPECT_EQ(word_at(o, 0x80110010), 0u) << "the outer loop ran to its end";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 10000u) << "the loop's passes ran steady";
    modes_off();
}

// Loops on themselves called in turn (interp_pgxp_asks_between): one of
// three passes storing through a global pointer, whose runs are too short to
// repay their asks, one with a load no step reads and no store, and one
// summing a loaded word, the outer loop and the handler storing values of
// other kinds over the words they load between calls and timer interrupts
// landing among the passes: plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows and scalars (the live loop's
// results logged each call) and each interrupt's instruction as the uncached
// loops leave them.
TEST_F(BlockCache, LoopsAskedBetweenStoresOfOtherKindsMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80110000, 0x8011001C);
    shadow_words.push_back(0x80110030);
    shadow_words.push_back(0x80110040);
    watch_words(0x80110080, 0x801100C0);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_asks_between", 20);
    EXPECT_EQ(word_at(o, 0x80110014), 0x80110000u) << "the outer loop ran to its end";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 4000u) << "the longer loops' passes ran steady";
    modes_off();
}

// Runs of linked memos (a loop of two blocks around a divide in a branch's
// slot, which no cycle's legs hold) met lap after lap with registers set
// before them of other kinds (a pointer, a 16-bit constant, a value with a
// fraction's scalar or precise halves loaded), stored at addresses that
// move through a buffer, and divides and products of kinds the loop makes
// and of one set before it, timer interrupts landing among the passes:
// plain and in PGXP CPU mode (with the buffer's shadows), cycles,
// instructions, registers, RAM, interrupts and their EPCs and the shadows
// as the uncached loop leaves them.
TEST_F(BlockCache, LinkedRunsStoringRegistersOfOtherKindsMatchTheUncachedLoop) {
    shadow_words = {0x80110800, 0x80110900, 0x80110904, 0x80110C00};
    for (uint32_t k = 0; k < 0x80; ++k) shadow_words.push_back(0x80110100 + 4 * k);
    for (const bool cpu_mode : {false, true}) {
        modes_off();
        pgxp_cpu = cpu_mode;
        const std::string name = std::string("interp_links_kinds") + (cpu_mode ? " (PGXP CPU mode)" : "");
        const Outcome plain = run("interp_links_kinds", false);
        const Outcome cached = run("interp_links_kinds", true);
        EXPECT_GT(g_interp_block_stats.linked, 1000u) << name << ": the loop's transfers ran in runs of linked memos";
        expect_same(plain, cached, name);
        expect_same_interrupts(plain, cached, name, 10);
        if (cpu_mode) expect_same_shadows(plain, cached, name);
    }
    modes_off();
}

// A loop of two linked blocks over a divide (interp_links_dead_kinds) whose
// first block writes registers through shifts, sums, an XOR and an ANDI that
// a later register step writes again before anything reads them, from
// sources of precise halves, a fraction's scalar and an LUI's halves, beside
// shifts and sums whose results the next step reads: plain, in PGXP geometry
// and CPU modes, the state, the buffer's and registers' shadows and scalars
// and each interrupt's instruction as the uncached loop leaves them, the
// passes run in runs of linked memos.
TEST_F(BlockCache, LinkedRunsThroughStepsWhoseKindsNothingReadsMatchTheUncachedLoop) {
    shadow_words = {0x80110900, 0x80110904, 0x80110C00};
    for (uint32_t k = 0; k < 0x100; ++k) shadow_words.push_back(0x80110100 + 4 * k);
    scalars_too = true;
    against_uncached_then_cpu("interp_links_dead_kinds", 10);
    EXPECT_GT(g_interp_block_stats.linked, 1000u) << "the loop's transfers ran in runs of linked memos";
    modes_off();
}

// A loop nest whose inner loop goes one of two ways on its count
// (interp_pgxp_legs_tracked_dead), storing at a base that moves each pass,
// each way writing registers through shifts, sums, an XOR and an ANDI that a
// later register step writes again before anything reads them, from sources
// of precise halves, a half, a fraction's scalar and an LUI's halves, timer
// interrupts landing among the passes, whose handler saves two of them:
// plain, in PGXP geometry and CPU modes, the state, the words' and registers'
// shadows and scalars and each interrupt's instruction as the uncached loop
// leaves them, the passes run in tracked runs of legs.
TEST_F(BlockCache, TrackedLegsThroughStepsWhoseKindsNothingReadsMatchTheUncachedLoop) {
    watch_words(0x80110000, 0x80110090);
    watch_words(0x80110400, 0x80110490);
    watch_words(0x80110800, 0x80110890);
    shadow_words.push_back(0x80110900);
    watch_words(0x80001000, 0x80001100);
    watch_words(0x80001400, 0x80001500);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_legs_tracked_dead", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_legs_asks, 300u) << "the passes ran in runs of legs";
    EXPECT_EQ(g_interp_block_stats.pgxp_steady_legs, 0u) << "which stayed tracked";
    modes_off();
}

// The same nest through constant shifts whose rs field names a register
// (interp_pgxp_legs_shift_fields): one of other kinds than the source, the
// one the step before wrote, the shift's own destination; by 16 and by other
// amounts, of sources of precise halves, a half, a fraction's scalar and an
// LUI's halves, timer interrupts landing among the passes: plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// scalars and each interrupt's instruction as the uncached loop leaves them,
// the passes run in tracked runs of legs.
TEST_F(BlockCache, TrackedLegsThroughShiftsNamingAnRsMatchTheUncachedLoop) {
    watch_words(0x80110000, 0x80110090);
    watch_words(0x80110400, 0x80110490);
    watch_words(0x80110800, 0x80110890);
    shadow_words.push_back(0x80110900);
    watch_words(0x80001000, 0x80001100);
    watch_words(0x80001400, 0x80001500);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_legs_shift_fields", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_legs_asks, 300u) << "the passes ran in runs of legs";
    EXPECT_EQ(g_interp_block_stats.pgxp_steady_legs, 0u) << "which stayed tracked";
    modes_off();
}

// The same nest through two-register AND, OR, XOR and NOR steps
// (interp_pgxp_legs_bitwise), each source from the registers or the step
// before, into a register of their own or a source's, r0 among the sources,
// of sources of precise halves, a half, a fraction's scalar, an LUI's halves
// and a sum, timer interrupts landing among the passes: plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// scalars and each interrupt's instruction as the uncached loop leaves them,
// the passes run in tracked runs of legs.
TEST_F(BlockCache, TrackedLegsThroughTwoRegisterBitwiseStepsMatchTheUncachedLoop) {
    watch_words(0x80110000, 0x80110090);
    watch_words(0x80110400, 0x80110490);
    watch_words(0x80110800, 0x80110890);
    shadow_words.push_back(0x80110900);
    watch_words(0x80001000, 0x80001100);
    watch_words(0x80001400, 0x80001500);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_legs_bitwise", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_legs_asks, 300u) << "the passes ran in runs of legs";
    EXPECT_EQ(g_interp_block_stats.pgxp_steady_legs, 0u) << "which stayed tracked";
    modes_off();
}

// The same nest through two-register bitwise steps one of whose sources
// holds an LUI's halves, the result keeping both of its fields, one or
// neither (interp_pgxp_legs_bitwise_fields), timer interrupts landing among
// the passes: plain, in PGXP geometry and CPU modes, the state, the words'
// and registers' shadows and scalars and each interrupt's instruction as
// the uncached loop leaves them, the passes run in tracked runs of legs.
TEST_F(BlockCache, TrackedLegsThroughBitwiseStepsKeepingAnLuiFieldMatchTheUncachedLoop) {
    watch_words(0x80110000, 0x80110090);
    watch_words(0x80110400, 0x80110490);
    watch_words(0x80110800, 0x80110890);
    shadow_words.push_back(0x80110900);
    watch_words(0x80001000, 0x80001100);
    watch_words(0x80001400, 0x80001500);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_legs_bitwise_fields", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_legs_asks, 300u) << "the passes ran in runs of legs";
    EXPECT_EQ(g_interp_block_stats.pgxp_steady_legs, 0u) << "which stayed tracked";
    modes_off();
}

// The same nest through two-register bitwise steps whose source of both
// halves changes from pass to pass (interp_pgxp_legs_bitwise_order): a
// source that is an LUI's on some passes and a shift's on the others, an
// LUI's fields kept on some passes only, an LUI's register written again
// before the step, timer interrupts landing among the passes: plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// scalars and each interrupt's instruction as the uncached loop leaves them,
// the passes run in tracked runs of legs.
TEST_F(BlockCache, TrackedLegsThroughBitwiseStepsOfSourcesChangingByPassMatchTheUncachedLoop) {
    watch_words(0x80110000, 0x80110090);
    watch_words(0x80110400, 0x80110490);
    watch_words(0x80110800, 0x80110890);
    shadow_words.push_back(0x80110900);
    watch_words(0x80001000, 0x80001100);
    watch_words(0x80001400, 0x80001500);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_legs_bitwise_order", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_legs_asks, 300u) << "the passes ran in runs of legs";
    EXPECT_EQ(g_interp_block_stats.pgxp_steady_legs, 0u) << "which stayed tracked";
    modes_off();
}

// The same nest copying registers by each copy form (interp_pgxp_legs_tracked_copies)
// from sources of a 16-bit value's both halves, a wide value's, a half, a
// sum's scalar, a fraction's scalar, a register the loop only reads and a
// copy, timer interrupts landing among the passes: plain, in PGXP geometry
// and CPU modes, the state, the words' and registers' shadows and scalars
// and each interrupt's instruction as the uncached loop leaves them, the
// passes run in tracked runs of legs.
TEST_F(BlockCache, TrackedLegsCopyingRegistersOfEachKindMatchTheUncachedLoop) {
    watch_words(0x80110000, 0x80110090);
    watch_words(0x80110400, 0x80110490);
    watch_words(0x80110800, 0x80110890);
    shadow_words.push_back(0x80110900);
    watch_words(0x80001000, 0x80001100);
    watch_words(0x80001400, 0x80001500);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_legs_tracked_copies", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_legs_asks, 300u) << "the passes ran in runs of legs";
    EXPECT_EQ(g_interp_block_stats.pgxp_steady_legs, 0u) << "which stayed tracked";
    modes_off();
}

// A nest of tracked legs whose two ways store a word and a word's part in
// either order, the leg after them storing nothing and nothing past the
// nest storing, its last pass's last store a word's (interp_pgxp_legs_last_word)
// or a part's after a word's (interp_pgxp_legs_last_part), timer interrupts
// landing among the passes: plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows, the stores counted, the last
// store's instruction and each interrupt's instruction as the uncached loop
// leaves them. The runs of legs note their last store's instruction as they end.
TEST_F(BlockCache, TrackedLegsLastStoreMatchesTheUncachedLoop) {
    for (const char* name : {"interp_pgxp_legs_last_word", "interp_pgxp_legs_last_part"}) {
        shadow_words.clear();
        watch_words(0x80110000, 0x801100A0);
        watch_words(0x80110400, 0x801104A0);
        shadow_words.push_back(0x80100000);
        watch_words(0x80001000, 0x80001100);
        watch_words(0x80001400, 0x80001500);
        const Outcome o = against_uncached_then_cpu(name, 40);
        EXPECT_GT(g_interp_block_stats.pgxp_legs_asks, 100u) << name << ": the passes ran in runs of legs";
        EXPECT_EQ(g_interp_block_stats.pgxp_steady_legs, 0u) << name << ": which stayed tracked";
        EXPECT_NE(o.last_store_pc, 0u) << name << ": the nest's last store noted";
        modes_off();
    }
}

// A ring whose first leg ends on an SRA its second leg's load writes over
// (interp_links_ring_dead), run lap after lap, then the same leg in a loop
// through a divide, whose passes run in runs of linked memos, storing the
// SRA's register and writing it with an LUI: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loops leave them. In CPU mode the
// ring's run takes the SRA dead; the linked runs through its leg track it.
TEST_F(BlockCache, LinkedRunsThroughARingsLegWhoseStepRanDeadMatchTheUncachedLoop) {
    watch_words(0x80110000, 0x80110040);
    scalars_too = true;
    against_uncached_then_cpu("interp_links_ring_dead", 10);
    EXPECT_GT(g_interp_block_stats.pgxp_ring_dead_marks, 0u) << "the ring's SRA ran dead past its leg";
    EXPECT_GT(g_interp_block_stats.linked, 1000u) << "the other loop's transfers ran in runs of linked memos";
    modes_off();
}

// Timer interrupts landing in loops whose registers carry CPU-mode scalars
// other than their values (a checksum's, a wrapping sum's) beside kinds their
// values decide, a cycle's legs and a self-loop's: plain, in PGXP geometry
// and CPU modes, the state, the words' and registers' shadows and each
// interrupt's instruction as the uncached loop leaves them.
TEST_F(BlockCache, ScalarsApartFromValuesMatchTheUncachedLoopUnderInterrupts) {
    shadow_words = {0x80110000, 0x80110004, 0x80110008, 0x8011000C, 0x80110010, 0x80110014};
    against_uncached_pgxp_modes("interp_pgxp_wide_scalars", 20);
}

// Timer interrupts landing in a self-loop and a ring of two blocks that
// turn a half each pass and shift it left by 16 (interp_pgxp_shift16_turns:
// the result's kind has a scalar, its value, on every other pass, none on
// the others), the code after each run and the handler shifting the result
// right by 20 and storing it (a fraction only the scalar keeps): plain, in
// PGXP geometry and CPU modes, the state, the words' and registers' shadows
// and scalars and each interrupt's instruction as the uncached loops leave
// them. A steady run stops on the pass whose shift turns its kind.
TEST_F(BlockCache, ShiftsBy16OfTurningHalvesMatchTheUncachedLoopsUnderInterrupts) {
    shadow_words = {0x80110000, 0x80110004};
    watch_words(0x80110080, 0x801100C0);
    watch_words(0x80110200, 0x80110400);
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_shift16_turns", 20);
}

// Halves shifted left by 16 in rings of two blocks under timer 2
// interrupts, the code after each ring and the handler shifting the result
// right by 20 and storing it (a fraction only the scalar keeps): plain, in
// PGXP geometry and CPU modes, the state, the words' and registers' shadows
// and scalars and each interrupt's instruction as the uncached rings leave
// them. interp_pgxp_ring_shift16: a count whose shift loses its scalar past
// 0x8000, the ring left a few laps past the turn, beside loads of the empty
// kind: the scalar rule's laps run steady and their shift's guard stops
// them. interp_pgxp_ring_unpaid: a half turned each lap beside little the
// laps would leave out for the guards they ask whole: they stay tracked.
TEST_F(BlockCache, ShiftsBy16InRingsMatchTheUncachedRingsUnderInterrupts) {
    const struct {
        const char* program;
        bool pays;
    } k_rings[] = {{"interp_pgxp_ring_shift16", true}, {"interp_pgxp_ring_unpaid", false}};
    shadow_words = {0x80110000};
    watch_words(0x80110080, 0x801100C0);
    watch_words(0x80110200, 0x80110400);
    scalars_too = true;
    for (const auto& r : k_rings) {
        against_uncached_pgxp_modes(r.program, 20);
        pgxp_cpu = true;
        run(r.program, true);
        if (r.pays) {
            EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 1000u) << r.program << ": the ring's laps ran steady";
        } else {
            EXPECT_GT(g_interp_block_stats.pgxp_ring_unpaid, 10u) << r.program << ": the scalar laps were refused";
            EXPECT_EQ(0u, g_interp_block_stats.pgxp_steady_legs) << r.program << ": the laps stayed tracked";
        }
        modes_off();
    }
}

// Timer 2 interrupts landing in a ring of three blocks that turns a register
// by an XOR of 1 and stores it and the count the lap before copied, neither
// word read in the ring (interp_pgxp_ring_pair_stores), each turn of an outer
// loop from other kinds of both, left in either lap of a pair: plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// scalars and each interrupt's instruction as the uncached ring leaves them.
// In CPU mode its laps run steady in pairs, their stop writing the stored
// words' shadows.
TEST_F(BlockCache, RingsSteadyInPairsOfLapsMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110100);
    watch_words(0x80110200, 0x80110400);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_pair_stores", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_ring_twice_runs, 20u) << "the ring's pairs of laps ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_ring_last_stores, 20u) << "their stops wrote the stored words' shadows";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 5000u) << "the ring's legs ran steady";
    modes_off();
}

// Timer 2 interrupts landing in a ring of two blocks that adds 1 to a word
// and stores it, then loads a word through another base, the same one in
// some turns of an outer loop, stores it ORed with a register no step
// writes and stores a half, onto the first word in some turns
// (interp_pgxp_ring_word_twice), its loads reaching the stored words:
// plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached ring leaves them. In CPU mode its stops write the stored words'
// shadows, in the order the stores ran.
TEST_F(BlockCache, RingsStoringOneWordTwiceMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110100);
    watch_words(0x80110200, 0x80110400);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_word_twice", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_ring_last_stores, 20u) << "their stops wrote the stored words' shadows";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 1000u) << "the ring's legs ran steady";
    modes_off();
}

// Timer 2 interrupts landing in a ring of two blocks that adds 1 to a word
// and stores it, loads a pointer and the word it points at, stores that
// back ORed with a register no step writes, then writes the pointer's
// register; a turned register runs its laps in pairs, longer than 32 steps
// (interp_pgxp_ring_pointer_store). The pointer is the first store's word
// in some turns of an outer loop: plain, in PGXP geometry and CPU modes,
// the state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached ring leaves them. In CPU mode its
// stops write the stored words' shadows at the addresses the pointer gave.
TEST_F(BlockCache, RingsStoringThroughAPointerTheyLoadMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110180);
    watch_words(0x80110200, 0x80110400);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_pointer_store", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_ring_twice_runs, 20u) << "the ring's pairs of laps ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_ring_last_stores, 20u) << "their stops wrote the stored words' shadows";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 1000u) << "the ring's legs ran steady";
    modes_off();
}

// Timer 2 interrupts landing in a ring of two blocks that turns a register
// by an XOR, XORs the count with it and masks the result's low 11 bits: a
// guard of the mask asked in one lap of a pair alone, its form differing
// by lap, each turn of an outer loop leaving the ring after the lap where
// that guard's kind turns (interp_pgxp_ring_pair_guard): plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// scalars and each interrupt's instruction as the uncached ring leaves
// them. In CPU mode its laps run steady in pairs.
TEST_F(BlockCache, AGuardOfOneLapOfAPairMatchesTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110280);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_pair_guard", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_ring_twice_runs, 20u) << "the ring's pairs of laps ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 5000u) << "the ring's legs ran steady";
    modes_off();
}

// Timer 2 interrupts landing in a ring of two blocks whose laps run in
// pairs, ORing 1 into a register no other step writes (one word at both
// places of a pair) and masking a copy of a count, whose kind turns at a
// lap of its own by turn of an outer loop (interp_pgxp_ring_once_twice):
// plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached ring leaves them. In CPU mode the runs begun with the register
// odd asked its guard at neither place.
TEST_F(BlockCache, AGuardOfOneWordAtBothPlacesOfAPairMatchesTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110200);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_once_twice", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_ring_twice_runs, 20u) << "the ring's pairs of laps ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_guards_held, 40u) << "the runs asked the register's guard once";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 1000u) << "the ring's legs ran steady";
    modes_off();
}

// Timer 2 interrupts landing in a ring of two blocks whose laps run in
// pairs, ORing 1 into a register a shift of a count writes first (two
// words into it, one with no guard), the OR's kind turning where the
// shifted count crosses 0x10000, at a lap of its own by turn of an outer
// loop, three laps before the ring is left and its registers stored, the
// handler saving the OR's (interp_pgxp_ring_once_words): plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows
// and scalars and each interrupt's instruction as the uncached ring leaves
// them. In CPU mode the OR's guard is asked on every pass of the runs,
// though it leaves its register as it finds it as they begin.
TEST_F(BlockCache, AGuardOfARegisterTwoWordsWriteMatchesTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110200);
    watch_words(0x80001000, 0x80001400);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_once_words", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_ring_twice_runs, 20u) << "the ring's pairs of laps ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 1000u) << "the ring's legs ran steady";
    modes_off();
}

// Timer 2 interrupts landing in a ring of two blocks whose laps run in
// pairs, masking a register the laps turn into one a load writes as well
// and ORing a bit shifted up each lap into another, whose kind turns at a
// lap of its own by turn of an outer loop (interp_pgxp_ring_twice_sets):
// plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached ring leaves them. In CPU mode the mask's guard, whose values
// come back every pass, is asked once a run.
TEST_F(BlockCache, GuardsOfValuesComingBackMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110200);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_twice_sets", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_ring_twice_runs, 20u) << "the ring's pairs of laps ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_guards_held, 40u) << "the runs asked the mask's guard once";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 1000u) << "the ring's legs ran steady";
    modes_off();
}

// Timer 2 interrupts landing in a ring of two blocks that counts a word
// down, shifts a register and masks the result back into it, each of those
// steps' guards reading the other's result, the handler giving the two
// registers values that only the mask's step leaves as it finds them, or
// that neither does (interp_pgxp_ring_guard_cycle): plain, in PGXP geometry
// and CPU modes, the state, the words' and registers' shadows and scalars
// and each interrupt's instruction as the uncached ring leaves them. In CPU
// mode the runs begun where the values stand still asked those guards once.
TEST_F(BlockCache, GuardsReadingEachOthersResultsMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110200);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_ring_guard_cycle", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_guards_held, 300u) << "the runs asked the two guards once";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 10000u) << "the ring's legs ran steady";
    modes_off();
}

// Timer 2 interrupts landing in a self-loop of register steps that counts
// down beside two registers each pass turns back every second pass (an OR
// of a constant and an XOR of 1, an XOR with a register no step writes),
// each turn of an outer loop from other values, the handler giving them
// values whose results' kinds differ between the two passes or on the first
// alone (interp_pgxp_twice_guards): plain, in PGXP geometry and CPU modes,
// the state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loop leaves them. In CPU mode the
// runs begun where two passes bring the values back asked their guards once.
TEST_F(BlockCache, GuardsOfValuesBackEverySecondPassMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110200);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_twice_guards", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_guards_held, 20u) << "the runs asked the turned registers' guards once";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 3000u) << "the loop's passes ran steady";
    modes_off();
}

// The loop of GuardsOfValuesBackEverySecondPass… entered again and again
// with the turned registers as a run before found them, the register they
// are XORed with or the OR's constant changed and back (interp_pgxp_twice_again):
// plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached loop leaves them: a run takes the answers a run before found
// only from the same values of every register they read.
TEST_F(BlockCache, GuardsOfValuesBackAskedAgainMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110200);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_twice_again", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_guards_held, 20u) << "the runs asked the turned registers' guards once";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 3000u) << "the loop's passes ran steady";
    modes_off();
}

// Timer 2 interrupts landing in a self-loop of register steps that counts
// down beside a value shifted right each pass and ORed into another, which
// come back only once the shifted one is 0, the OR's kind turning as its
// bits reach the low half (interp_pgxp_twice_settle), the handler giving
// them high bits again: plain, in PGXP geometry and CPU modes, the state,
// the words' and registers' shadows and scalars and each interrupt's
// instruction as the uncached loop leaves them. A run begun where two
// passes hold every guard but leave the values moved asks them each pass.
TEST_F(BlockCache, GuardsOfValuesTwoPassesLeaveMovedMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110400);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_twice_settle", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_guards_held, 20u)
        << "the runs begun from the values back asked their guards once";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 3000u) << "the loop's passes ran steady";
    modes_off();
}

// Timer 2 interrupts landing in a self-loop of register steps that counts
// down beside a value masked and XORed back every second pass, its AND with
// a constant stored each pass and of the verdict's kind every second pass
// alone (interp_pgxp_twice_phase), the handler putting the value off its
// cycle: plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached loop leaves them. A run whose second pass fails the AND's guard
// asks it each pass.
TEST_F(BlockCache, GuardsTheSecondPassFailsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110400);
    watch_words(0x80001000, 0x80001800);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_twice_phase", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 1000u) << "the loop's passes ran steady";
    modes_off();
}

// Timer 2 interrupts landing in a self-loop that ANDs in a word it loads
// through one loaded pointer and stores a register no step writes into the
// same word through another at each pass's end, the handler writing over
// the word now and then (interp_pgxp_self_chain_store): plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// each interrupt's instruction as the uncached loop leaves them. In CPU
// mode the load that reads back the store is kept with it and the passes
// run steady.
TEST_F(BlockCache, ALoadOfAWordAChainedStoreWritesBackMatchesTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110200);
    watch_words(0x80001000, 0x80001C00);
    against_uncached_then_cpu("interp_pgxp_self_chain_store", 40);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 10000u) << "the loop's passes ran steady";
    modes_off();
}

// Timer 2 interrupts landing in a ring of two blocks that masks a count's
// low byte (of both halves or the high half alone, as the count goes),
// shifts it right by 2, sums, sign-extends and XORs it and stores the
// XOR's result, each turn of an outer loop entering with another count
// (interp_pgxp_ring_unread), and the same ring storing the shifted byte
// too: plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached ring leaves them. In CPU mode the first ring's laps run steady
// on the turns where the mask keeps both halves too, no step reading the
// kinds those give apart; the second's stop there, its store reading them.
TEST_F(BlockCache, RingsWritingOverKindsUnreadMatchTheUncachedRingUnderInterrupts) {
    watch_words(0x80110000, 0x80110300);
    scalars_too = true;
    const char* const programs[] = {"interp_pgxp_ring_unread", "interp_pgxp_ring_unread_stored"};
    uint64_t legs[2] = {};
    for (int i = 0; i < 2; ++i) {
        against_uncached_pgxp_modes(programs[i], 40);
        pgxp_cpu = true;
        run(programs[i], true);
        legs[i] = g_interp_block_stats.pgxp_steady_legs;
        EXPECT_GT(legs[i], 2000u) << programs[i] << ": the ring's legs ran steady";
        modes_off();
    }
    EXPECT_GT(legs[0], legs[1] + 0x200u) << "the laps where the mask keeps both halves ran steady too";
}

// Timer interrupts landing in a self-loop that stores a count of precise
// halves through a base no step moves, loads a word through another and
// stores it, then stores a word of no shadow through the first base
// (interp_pgxp_store_meets_load), the bases reaching words apart on some
// entries, where the load takes a word of no shadow, and the same word on
// others, where it takes the count, the registers of the same kinds either
// way: plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached loop leaves them.
TEST_F(BlockCache, StoresMeetingALoadOnReentryMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110040, 0x8011004C);
    watch_words(0x80110200, 0x80110400);
    watch_rows(0x1000, 0x2000, 0x800, 201);
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_store_meets_load", 20);
}

// Timer interrupts landing in a self-loop that loads a pointer from a global,
// ORs a constant into the word it points at and stores it back, a store of
// zero through another base reaching that word on most entries and a word
// past it on the others (interp_pgxp_pointer_or_store): plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// scalars and each interrupt's instruction as the uncached loop leaves
// them; in CPU mode its passes ran steady where the bases meet too.
TEST_F(BlockCache, AnORStoredThroughALoadedPointerMatchesTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110020, 0x80110080);
    watch_words(0x80110200, 0x80110400);
    watch_rows(0x1000, 0x2000, 0x800, 201);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_pointer_or_store", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 5000u) << "its passes ran steady";
    modes_off();
}

// Timer interrupts landing in a self-loop that loads a pointer through a
// global, stores a constant through it, loads the pointed word by its own
// base and stores that word's address back as the pointer, each row
// entering with the pointer past that word and the handler moving it there
// again (interp_pgxp_pointer_back): plain, in PGXP geometry and CPU modes,
// the state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loop leaves them; in CPU mode the
// runs begun with the pointer stored back ran steady.
TEST_F(BlockCache, APointerStoredBackMatchesTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110040, 0x80110068);
    watch_words(0x80110800, 0x80110900);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_pointer_back", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 2000u) << "its passes ran steady";
    modes_off();
}

// Timer interrupts landing in a self-loop that ORs or ANDs a register no
// step writes into a word and stores the result back, the handler putting
// the word's first value back (interp_pgxp_or_back): plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// scalars and each interrupt's instruction as the uncached loop leaves
// them; in CPU mode the runs begun with the word holding the result asked
// the step's guard once.
TEST_F(BlockCache, AWordOrStoredBackMatchesTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110040, 0x80110050);
    watch_words(0x80110800, 0x80110900);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_or_back", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 2000u) << "its passes ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_guards_held, 20u) << "its runs asked the step's guard once";
    modes_off();
}

// Timer interrupts landing in self-loops that store a word back, the
// handler giving the word another value of the kind it holds: an OR's
// result one the OR moves to another kind, or one it leaves
// (interp_pgxp_or_fix_kind); a pointer's word another pointer, the first
// one's word of another kind again (interp_pgxp_pointer_set_back); or a
// pointer's word set to one pointer before its load and to another after
// it, each pass (interp_pgxp_pointer_set_twice). Plain,
// in PGXP geometry and CPU modes, the state, the words' and registers'
// shadows and scalars and each interrupt's instruction as the uncached
// loop leaves them; in CPU mode their passes ran steady.
TEST_F(BlockCache, StoredBackWordsAHandlerChangesInKindMatchTheUncachedLoops) {
    struct Case {
        const char* program;
        uint32_t words_to;  // the words at 0x80110040 on whose shadows are compared
        uint64_t InterpBlockStats::*count;
        uint64_t least;
        const char* what;
    };
    const Case cases[] = {
        {"interp_pgxp_or_fix_kind", 0x80110050, &InterpBlockStats::pgxp_guards_held, 20,
         "runs begun with the word holding the result asked the step's guard once"},
        {"interp_pgxp_pointer_set_back", 0x80110200, &InterpBlockStats::pgxp_steady_passes, 1000,
         "its passes ran steady"},
        {"interp_pgxp_pointer_set_twice", 0x80110200, &InterpBlockStats::entries, 1000, "its passes ran cached"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.program);
        shadow_words.clear();
        watch_words(0x80110040, t.words_to);
        watch_words(0x80110800, 0x80110870);
        scalars_too = true;
        against_uncached_pgxp_modes(t.program, 20);
        pgxp_cpu = true;
        run(t.program, true);
        EXPECT_GT(g_interp_block_stats.*t.count, t.least) << t.what;
        modes_off();
    }
}

// Timer interrupts landing in a self-loop of two-register ANDs and ORs with
// a source of precise halves whose results' kinds a count turns, some on a
// row's last pass, the handler keeping the results and flipping a word the
// loop loads between values that give them other kinds
// (interp_pgxp_pair_guards): plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loop leaves them; in CPU mode its
// passes ran steady, the steps' guards in their paired form.
TEST_F(BlockCache, PairedBitwiseGuardsMatchTheUncachedLoopUnderInterrupts) {
    shadow_words = {0x80110040};
    watch_words(0x80110800, 0x801108C0);
    watch_words(0x80111000, 0x80111400);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_pair_guards", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 2000u) << "its passes ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_guards_paired, 50u) << "its guards took their paired form";
}

// Timer interrupts landing in a self-loop of ADDIUs whose results' kinds
// turn where their high halves move: sums of a mask and of a byte
// countdown (their ranges), of a word of one precise half the handler
// flips, and a count of a scalar and both halves whose low half carries
// (interp_pgxp_addiu_guards): plain, in PGXP geometry and
// CPU modes, the state, the words' and registers' shadows and scalars and
// each interrupt's instruction as the uncached loop leaves them; in CPU
// mode its passes ran steady, the ADDIUs' guards in their own forms.
TEST_F(BlockCache, AddiuGuardsOfTheirOwnFormsMatchTheUncachedLoopUnderInterrupts) {
    shadow_words = {0x80110040};
    watch_words(0x80110800, 0x801109C0);
    watch_words(0x80111000, 0x80112000);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_addiu_guards", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 2000u) << "its passes ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_guards_addiu, 200u) << "its ADDIUs' guards took their own forms";
    modes_off();
}

// Timer interrupts landing in a self-loop of ADDIUs of words it stores and
// loads again, of no bound but 16 bits', whose sums' kinds turn where their
// low halves carry and where they leave 16 bits, and in one that ends on
// the pass whose sum carries (interp_pgxp_addiu_loaded):
// plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached loop leaves them; in CPU mode its passes ran steady, the ADDIUs'
// guards in their own forms.
TEST_F(BlockCache, AddiuGuardsOfLoadedWordsMatchTheUncachedLoopUnderInterrupts) {
    // (The sums' shadows too, as the rows and the handler store them.)
    shadow_words = {0x80110040, 0x80110044, 0x80110048};
    for (uint32_t a = 0x80110800; a < 0x80110880; a += 4) shadow_words.push_back(a);
    for (uint32_t a = 0x80111000; a < 0x80111400; a += 4) shadow_words.push_back(a);
    watch_words(0x80110800, 0x80110880);
    watch_words(0x80111000, 0x80111400);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_addiu_loaded", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 1000u) << "its passes ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_guards_addiu, 20u) << "its ADDIUs' guards took their own forms";
    modes_off();
}

// Timer interrupts landing in a self-loop that stores a byte count as its
// mask left it, the scalar of the sum before the mask still in the
// register (live for the value where the mask kept the sum), then loads
// the word it came from, adds and masks again, the handler moving the sum
// from rows the mask keeps to rows it does not (interp_pgxp_mixed_store):
// plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached loop leaves them; in CPU mode the rows whose stored count is of
// both halves ran steady.
TEST_F(BlockCache, AMaskedCountStoredMatchesTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110040, 0x8011004C);
    watch_words(0x80110800, 0x80110890);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_mixed_store", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 600u) << "its passes ran steady";
    modes_off();
}

// Timer interrupts landing in a self-loop that stores a half masked to one
// precise half through a pointer, the scalar of the sum before it still in
// the register, then counts a byte kept in a word down, wrapping, the
// handler moving the mask's kind (interp_pgxp_count_wraps_half): plain, in
// PGXP geometry and CPU modes, the state, the words' and registers' shadows
// and scalars and each interrupt's instruction as the uncached loop leaves
// them; in CPU mode the passes between the count's wraps ran steady, none
// followed.
TEST_F(BlockCache, AByteCountWrappingBesideAMaskedHalfMatchesTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110040, 0x8011004C);
    watch_words(0x80110800, 0x80110860);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_count_wraps_half", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 1000u) << "its passes ran steady";
    EXPECT_EQ(g_interp_block_stats.pgxp_kept_counts, 0u) << "none followed past a wrap";
    modes_off();
}

// Timer interrupts landing in a self-loop and a loop of two blocks that
// store bytes at every offset of RAM words whose shadows are live, of
// precise halves, the handler storing the words again
// (interp_pgxp_byte_stores_live): plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loop leaves them.
TEST_F(BlockCache, ByteStoresIntoLiveWordsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110040, 0x80110084);
    watch_words(0x80110800, 0x80110860);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_byte_stores_live", 20);
    modes_off();
}

// A storing self-loop whose stores are the program's last
// (interp_pgxp_stores_last): plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows, the stores counted and the last
// one's instruction as the uncached loop leaves them; in CPU mode its
// passes ran steady.
TEST_F(BlockCache, StoringLoopsLastStoresMatchTheUncachedLoop) {
    shadow_words = {0x80110040, 0x80110044, 0x80110050};
    const char* const program = "interp_pgxp_stores_last";
    for (const int mode : {0, 1, 2}) {
        modes_off();
        pgxp_geometry = mode == 1;
        pgxp_cpu = mode == 2;
        const std::string name = std::string(program) + " (mode " + std::to_string(mode) + ")";
        const Outcome plain = run(program, false);
        const Outcome cached = run(program, true);
        expect_same(plain, cached, name);
        if (mode != 0) expect_same_shadows(plain, cached, name);
        EXPECT_EQ(cached.last_store_pc, 0x80010048u) << name << ": the slot's store was the last";
        if (mode == 2) {
            EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 10000u) << "its passes ran steady";
        }
    }
    modes_off();
}

// Timer interrupts landing in a self-loop whose bitwise steps' kinds the
// known bits of their sources decide (a sign's mask made before the loop, a
// constant kept in a register, r0, an immediate), the same steps met again
// with other constants from an outer loop: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows and each interrupt's
// instruction as the uncached loop leaves them; in CPU mode its steady runs
// left those guards unasked.
TEST_F(BlockCache, GuardsTheKnownBitsDecideMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110014);
    against_uncached_then_cpu("interp_pgxp_known_guards", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 3000u) << "its passes ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_guards_known, 30u) << "its runs left their known guards unasked";
    modes_off();
}

// Timer interrupts landing in self-loops whose passes end by zeroing the
// registers their ANDs read and copying a pointer no step writes into the
// base of a store (the first pass's base another), for each row of a table
// and with a handler that makes those registers again of other halves or
// values, beside a loop whose copy's source moves, one whose AND's source
// the pass ends on a bit of the count and a self-loop whose outer loop sets
// its first base and copy's source again: plain, in PGXP geometry and
// CPU modes, the state, the words' and registers' shadows, the registers'
// scalars and each interrupt's instruction as the uncached loops leave
// them. In CPU mode the first loop's passes ran steady, the guards of its
// zeroed registers' steps left unasked.
TEST_F(BlockCache, PassesEndingOnZeroesAndACopiedBaseMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110040, 0x80110070);
    watch_words(0x80110800, 0x80110800 + 32 * 29);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_pass_end_zeroes", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 2000u) << "its passes ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_guards_known, 100u) << "its runs left their zeroed registers' guards unasked";
    modes_off();
}

// Timer interrupts landing in a loop of links (a JAL, JALRs to $ra and to
// another register, a BGEZAL) over return addresses already in their
// registers with precise shadows: plain, in PGXP geometry and CPU modes,
// the state, the shadows and each interrupt's instruction as the uncached
// loop leaves them, and each copy of a return address stored with the
// empty shadow, cached and uncached (in CPU mode the address as made is
// precise: the link, not the making, empties it).
TEST_F(BlockCache, LinksGiveTheReturnAddressTheEmptyShadow) {
    watch_words(0x80110000, 0x80110014);
    against_uncached_pgxp_modes("interp_pgxp_links", 20);
    for (const int mode : {1, 2})
        for (const bool cached : {false, true}) {
            const std::string name = pgxp_mode_named("interp_pgxp_links", mode) + (cached ? " cached" : " uncached");
            const Outcome o = run("interp_pgxp_links", cached);
            if (mode == 1) {
                EXPECT_NE(0u, o.shadows[4].flags & 3u) << name << ": the address as made, before its link, is precise";
            }
            for (int k = 0; k < 4; ++k) {
                const PGXPValue& s = o.shadows[size_t(k)];
                EXPECT_EQ(word_at(o, 0x80110000 + 4 * k), s.value) << name << ": link " << k;
                EXPECT_EQ(0u, s.flags) << name << ": link " << k << "'s copy";
                EXPECT_EQ(0, s.x16) << name << ": link " << k;
                EXPECT_EQ(0, s.y16) << name << ": link " << k;
            }
        }
    modes_off();
}

// Timer interrupts landing in a loop whose sums and shifts read registers of
// both sorts at once (a scalar other than the value beside kinds their
// values decide, in either order, subtracted both ways and negated, shifted
// by constants and by registers, a fraction's scalar summed with a kind's,
// sums of registers that carry nothing): plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows and each interrupt's
// instruction as the uncached loop leaves them.
TEST_F(BlockCache, SumsOfKindsAndScalarsApartMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110020);
    against_uncached_pgxp_modes("interp_pgxp_sum_kinds", 20);
}

// Timer interrupts landing in self-loops that reload a pointer from the
// stack, load the word it reaches, mask it and store it back, beside an
// AND of a register into itself with an ORI's result, for each row of a
// table (the word of empty or precise halves, or stored again by the
// handler; the ORI's result as the loop meets it its own or another), and
// in one whose ORI reads the moving count: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows and each interrupt's
// instruction as the uncached loops leave them. In CPU mode the guards of
// the ORI and of the AND that reads its result are answered once a run.
TEST_F(BlockCache, MaskedWordsThroughAStackPointerMatchTheUncachedLoopUnderInterrupts) {
    shadow_words.push_back(0x80010F40);
    watch_words(0x80011000, 0x800110C0);
    against_uncached_then_cpu("interp_pgxp_masked_word", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 1000u) << "the loops' passes ran steady";
    // (The ORIs' guards alone, as before the AND's was answered with them, came to 234.)
    EXPECT_GT(g_interp_block_stats.pgxp_guards_held, 350u) << "guards answered once for their runs";
    modes_off();
}

// Timer interrupts landing in self-loops around a 16-bit count kept in
// a global (its half loaded, stepped, masked and stored back, low or high,
// wrapping past 0x7FFF and 0xFFFF), beside a word masked in place through
// two pointers and a switch read through a base kept on the stack, for
// each row of a table (the count's word of empty or precise halves, the
// inner pointer of either, the handler storing the count's word or the
// stack's base again): plain, in PGXP geometry and CPU modes, the state,
// the words', registers' shadows and scalars and each interrupt's
// instruction as the uncached loops leave them. In CPU mode the loops run
// steady, their counts' kinds kept back from their words.
TEST_F(BlockCache, HalfCountsAndWordsThroughPointersMatchTheUncachedLoopUnderInterrupts) {
    shadow_words = {0x80010F40, 0x80010F44, 0x80010F48, 0x80010F50, 0x80010F60, 0x80010E24};
    watch_words(0x80011000, 0x8001108C);
    watch_words(0x80011100, 0x80011300);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_half_count", 20);
    // (None on the old rules, which left these loops tracked.)
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 5000u) << "the loops' passes ran steady";
    modes_off();
}

// The same count beside ten word loads the pass sums
// (interp_pgxp_half_count_wide), more words than a self-loop's words tests
// hold: its verdict refused, not asked past them, and the loops as the
// uncached ones leave them.
TEST_F(BlockCache, HalfCountsBesideManyLoadsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110040, 0x80110084);
    watch_words(0x80110800, 0x80110820);
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_half_count_wide", 20);
    modes_off();
}

// Sums and shifts of loaded halves whose kinds carry their scalars, copies
// and a fraction of them, and registers that held one taken over by a load,
// a product and a GTE result (interp_pgxp_kind_scalars): through two blocks
// a pass and a self-loop of register steps, the words' and registers'
// shadows and scalars as the uncached loops leave them.
TEST_F(BlockCache, KindScalarsMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80110000, 0x80110068);
    watch_words(0x80110080, 0x801100A0);
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_kind_scalars", 20);
    modes_off();
}

// Timer interrupts landing in self-loops that turn a half kept in a global
// (an XORI of its LHU, stored back by an SH, low or high) beside a 64-bit
// count of passes in two registers and a switch, with no word stored back
// (the half's word of empty or precise halves, the handler storing it again
// or turning the half itself): plain, in PGXP geometry and CPU modes, the
// state, the words', registers' shadows and scalars and each interrupt's
// instruction as the uncached loops leave them. In CPU mode the loops'
// followed runs keep the half's kind back from its word.
TEST_F(BlockCache, HalfTurnedBesideARegisterCountMatchesTheUncachedLoopUnderInterrupts) {
    shadow_words = {0x80010F30, 0x80010F34, 0x80010F38, 0x80010F3C, 0x80010F50, 0x80010F78};
    watch_words(0x80011000, 0x8001108C);
    watch_words(0x80011200, 0x80011300);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_half_turn", 20);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 5000u) << "the loops' passes ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_kept_counts, 15u) << "their runs kept the half's kind back";
    modes_off();
}

// Timer interrupts landing in endless self-loops counting in memory (a
// word, a half or a byte loaded, stepped and stored back each pass, or a
// byte masked, stepped down and masked again), left only from the handler,
// which reads the count and stores its word again of precise halves or
// stepped (rows near each width's wraps), and a half counted so up to a
// mark, left of itself after a steady pass's store of a precise half:
// plain, in PGXP geometry and CPU modes, the state, the words', registers'
// shadows and scalars and each interrupt's instruction as the uncached
// loops leave them. In CPU mode the loops run steady.
TEST_F(BlockCache, CountsKeptInMemoryMatchTheUncachedLoopsUnderInterrupts) {
    shadow_words = {0x80010F50};
    watch_words(0x80011100, 0x80011300);
    watch_words(0x80011400, 0x80011540);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_memory_counts", 100);
    // (55k on the old rules, which left the half loops tracked; 113k with them steady,
    // before the half counted to a mark; 201k with it.)
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 180000u) << "the loops' passes ran steady";
    modes_off();
}

// Timer interrupts landing in endless self-loops that walk three pointers
// to a half (LHU or LH), compare it and store the comparison as a word
// (empty, in a register other steps of the pass leave with a scalar), store
// a half of zero and count down in a word masked to 16 bits, left only from
// the handler, which stores the half's word again of precise halves or
// stepped: plain, in PGXP geometry and CPU modes, the state, the words',
// registers' shadows and scalars and each interrupt's instruction as the
// uncached loops leave them. In CPU mode the scalar rule asked with halves
// takes the loops.
TEST_F(BlockCache, HalvesThroughPointerChainsMatchTheUncachedLoopsUnderInterrupts) {
    shadow_words = {0x80010F48, 0x80010F4C, 0x80010F50, 0x80010F6C};
    watch_words(0x80011100, 0x80011300);
    watch_words(0x80011400, 0x80011500);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_half_chains", 80);
    // (61k on the rules before, which left the loops followed.)
    EXPECT_LT(g_interp_block_stats.pgxp_follow_loads, 5000u) << "the scalar rule took the loops, not the followed one";
    modes_off();
}

// Timer interrupts landing in endless self-loops that load a byte (LB or
// LBU), compare it, AND the comparison into a register stored as a word
// through a pointer loaded on every pass, store a zero beside it and count
// down in a register masked to 16 bits that another ORs in, left only from
// the handler, which stores the byte's word again of precise halves or
// stepped: plain, in PGXP geometry and CPU modes, the state, the words',
// registers' shadows and scalars and each interrupt's instruction as the
// uncached loops leave them. In CPU mode the scalar rule asked with halves
// takes the loops.
TEST_F(BlockCache, ByteFlagsAndedMatchTheUncachedLoopsUnderInterrupts) {
    shadow_words = {0x80010F40, 0x80010F50, 0x80010F6C, 0x80010F80, 0x80010F84};
    watch_words(0x80011100, 0x80011300);
    watch_words(0x80011400, 0x80011600);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_byte_flags", 80);
    // (None on the rules before, which left the loops tracked; 56k with it.)
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 40000u) << "the loops' passes ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_paired_runs, 0u) << "their AND's and OR's guards asked by form";
    modes_off();
}

// Timer interrupts landing in endless self-loops that load a count's word
// through a loaded base, step it by an ADDIU and mask it (to a byte or 16
// bits) and store it back, load a byte (LB or LBU) at a loaded index and
// XOR it into a register stored as a word through a loaded base and loaded
// again, and store a constant through a pointer loaded through itself, left
// only from the handler, which stores the byte's word again of precise
// halves or stepped: plain, in PGXP geometry and CPU modes, the state, the
// words', registers' shadows and scalars and each interrupt's instruction
// as the uncached loops leave them. In CPU mode the scalar rule asked with
// halves takes the loops: a count's word is no word a pass turns, nor is
// the word a pointer loaded through itself names.
TEST_F(BlockCache, ByteXorsBesideWordCountsMatchTheUncachedLoopsUnderInterrupts) {
    shadow_words = {0x80010F40, 0x80010F44, 0x80010F48, 0x80010F50, 0x80010F68, 0x80010F6C, 0x80010F80, 0x80010F84};
    watch_words(0x80011100, 0x80011300);
    watch_words(0x80011400, 0x80011600);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_byte_counts", 80);
    // (None where a count's word or a store through a pointer loaded through itself refuses the rule; 7k with it.)
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 3000u) << "the loops' passes ran steady";
    modes_off();
}

// Timer interrupts landing in self-loops around a count kept in a word
// whose wrap past 0 gives its masked value a kind of its own, stopping a
// steady run part-way into a pass (one goes round on, one leaves in that
// pass, one steps the count right as it loads it): plain, in PGXP geometry
// and CPU modes, the state, shadows, scalars and each interrupt's
// instruction as the uncached loops leave them. In CPU mode the stopped
// passes' rests run on in place, their loops' passes after them steady
// from the second.
TEST_F(BlockCache, GuardStoppedPassesRunOnMatchTheUncachedLoopsUnderInterrupts) {
    shadow_words = {0x80010F40, 0x80010F44, 0x80010F48, 0x80010F50, 0x80010F68, 0x80010F6C, 0x80010F80, 0x80010F84};
    watch_words(0x80011100, 0x80011300);
    watch_words(0x80011400, 0x80011600);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_guard_rest", 80);
    // (None where a stopped pass is left to the chain; about 240 with them run on.)
    EXPECT_GT(g_interp_block_stats.steady_self_rest, 150u) << "stopped passes ran on in place";
    modes_off();
}

// Self-loops counting a half in a word beside a word copied, by its own
// base or through a pointer's word, whose words the handler turns between
// two runs of the loop alike in their registers' kinds: each run's words'
// test must find the copied word's kind and the pointer's target anew.
TEST_F(BlockCache, ScalarWordsTurnedBetweenRunsMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80010F4C, 0x80010F98);
    watch_words(0x80011100, 0x80011400);
    watch_words(0x80011400, 0x80011600);
    watch_words(0x80011800, 0x80011C00);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_scalar_words_turned", 80);
    EXPECT_GT(g_interp_block_stats.steady_apart_kept, 20u) << "words' tests answered from the last that held";
    modes_off();
}

// The loops of ScalarWordsTurnedBetweenRuns… whose copied word (by its
// base, or the one the pointer names) an ordering table clear from the
// handler drops the shadow of between two runs that meet the same
// registers and pointers' words, the loop leaving a few passes on: plain,
// in PGXP geometry and CPU modes, the state, the words' and registers'
// shadows and each interrupt's instruction as the uncached loops leave
// them. In CPU mode the words' test kept from the run before asks again
// the kind of the word each load reads.
TEST_F(BlockCache, ScalarWordsDroppedByADmaBetweenRunsMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80010F4C, 0x80010FAC);
    watch_words(0x80011100, 0x80011400);
    watch_words(0x80011400, 0x80011600);
    watch_words(0x80011800, 0x80011C00);
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_scalar_words_dma", 80);
    EXPECT_GT(g_interp_block_stats.steady_apart_kept, 20u) << "words' tests answered from the last that held";
    modes_off();
}

// Timer interrupts landing in loops whose shifts right leave CPU-mode
// fractions that word stores store (a self-loop's, a nest's inner loop's,
// linked blocks'; 16-bit and wider, either sign, by constants and by
// registers, by more than 16 of a negative sum, whose 16.16 half is floored,
// to RAM, KSEG1 and the scratchpad, as halves and bytes too):
// plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and each interrupt's instruction as the uncached loops
// leave them, and in CPU mode the registers' live scalars too, byte for byte. The
// cached run stores most of those fractions from the kind their shift left.
TEST_F(BlockCache, ShiftFractionsStoredMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_pgxp_shift_fractions";
    watch_words(0x80110000, 0x80110440);
    watch_words(0x80110500, 0x80110540);
    watch_words(0x80110A00, 0x80110A80);
    for (uint32_t a = 0x80110D00; a < 0x80111100; a += 32) shadow_words.push_back(a);
    shadow_words.insert(shadow_words.end(), {0x80110800, 0x80110900, 0x80110B00, 0x1F800100});
    against_uncached_pgxp_modes(program, 20);
    pgxp_cpu = true;
    const Outcome plain = run(program, false);
    const Outcome cached = run(program, true);
    EXPECT_GT(g_interp_block_stats.pgxp_fraction_stores, 15000u) << "fractions stored from their shifts' kind";
    expect_same_scalars(plain, cached, program);
    modes_off();
}

// Timer interrupts landing in loops (a self-loop's, linked blocks') that
// store a shift's 16-bit fraction as a word and load it back (its upper half
// its value's, its lower one of its own), sum it with kinds, with another
// such word, with itself and into an accumulator, negate, shift, mask and
// copy those sums and store them again, for rows whose handler clears or
// rewrites the words: plain, in PGXP geometry and CPU modes, the state, the
// words' and registers' shadows and scalars and each interrupt's instruction
// as the uncached loops leave them. In CPU mode the cached runs take most
// of those sums from their sources' kinds.
TEST_F(BlockCache, FractionWordsSummedMatchTheUncachedLoopsUnderInterrupts) {
    const char* const program = "interp_pgxp_fraction_sums";
    watch_words(0x80110000, 0x80110034);
    scalars_too = true;
    against_uncached_then_cpu(program, 20);
    // (17053 where the loaded words were of no kind.)
    EXPECT_GT(g_interp_block_stats.pgxp_apart_steps, 40000u)
        << "sums read their sources' halves and scalars by their kinds";
    modes_off();
}

// Timer interrupts landing in a vertex pass longer than a block (its first
// block falling into the second) that loads halves of either kind, sums
// their shifts with fixed-point constants and stores three fractions a
// vertex, for rows whose handler stores a vertex's halves again: plain, in
// PGXP geometry and CPU modes, the state, the vertices' and results'
// shadows and scalars and each interrupt's instruction as the uncached
// passes leave them.
TEST_F(BlockCache, FallingVertexPassMatchesTheUncachedPassesUnderInterrupts) {
    const char* const program = "interp_pgxp_fall_pass";
    watch_words(0x80110200, 0x80110280);
    watch_words(0x80110400, 0x80110700);
    scalars_too = true;
    against_uncached_then_cpu(program, 20);
    EXPECT_GT(g_interp_block_stats.links_falls, 1000u) << "the first block fell into the second in the run";
    modes_off();
}

// Timer interrupts landing in nests of loops whose inner and outer blocks
// run as legs, summing words a shift's fraction was stored in into an
// accumulator past 32 bits, with borrows, a word summed with itself, XORs and
// shifts of the sums, shifts and sums of values whose scalar is their own
// past 32 bits and inside them, for rows whose handler clears or rewrites
// the words or turns or masks the accumulator: plain, in PGXP geometry and CPU modes,
// the state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached nests leave them. In CPU mode the
// runs of legs make those sums in their own code.
TEST_F(BlockCache, LegsSummingFractionWordsMatchTheUncachedNestsUnderInterrupts) {
    const char* const program = "interp_pgxp_legs_sums";
    watch_words(0x80110000, 0x80110094);
    scalars_too = true;
    against_uncached_then_cpu(program, 20);
    EXPECT_GT(g_interp_block_stats.pgxp_apart_bare, 10000u) << "the legs' sums took their form in the run";
    modes_off();
}

// Timer interrupts landing in nests of loops run as legs whose constants
// overwrite registers of other kinds (a loaded word's halves, a sum past 32
// bits, a 16-bit value's scalar), read after by bitwise steps, sums and
// stores, for a handler that overwrites one of them with a kind of its own
// in its turn: plain, in PGXP geometry and CPU modes, the state, the words'
// and registers' shadows and scalars and each interrupt's instruction as the
// uncached nests leave them.
TEST_F(BlockCache, LegsWritingConstantsOverKindsMatchTheUncachedNestsUnderInterrupts) {
    const char* const program = "interp_pgxp_legs_constants";
    watch_words(0x80110000, 0x80110044);
    watch_words(0x80110C00, 0x80111000);  // the handler's logs
    scalars_too = true;
    against_uncached_pgxp_modes(program, 20);
}

// Timer interrupts landing in nests of loops whose inner and outer blocks
// run as legs, summing a base of both halves taken before the nest with an
// index of neither, for rows whose base is wide or 16-bit (a scalar of its
// own), at and beside each edge of the 16-bit range: plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// scalars and each interrupt's instruction as the uncached nests leave them.
TEST_F(BlockCache, LegsSummingWideAndShortBasesMatchTheUncachedNestsUnderInterrupts) {
    const char* const program = "interp_pgxp_wide_sums";
    watch_words(0x80110000, 0x80110080);
    scalars_too = true;
    against_uncached_pgxp_modes(program, 20);
}

// Timer interrupts landing in a checksum as a mesh's compare makes it: a
// GTE result's word (halves of their own) hashed by XOR, AND, OR and NOR
// with an accumulator of stored fractions' words past 32 bits, in the
// projection's block and in a run of legs, for rows whose accumulator is
// masked to its upper half (the word's lower half keeps its precise part
// through the hash) and whose handler turns or halves the accumulator or
// stores the word again from its halfword: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loop leaves them.
TEST_F(BlockCache, HashesOfWordsOfTheirOwnHalvesMatchTheUncachedNestsUnderInterrupts) {
    const char* const program = "interp_pgxp_hash_words";
    watch_words(0x80110000, 0x80110040);
    watch_words(0x80110200, 0x801102A0);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 100);
    EXPECT_NE(word_at(o, 0x80110280), 0u) << "the last row hashed";
    EXPECT_GT(g_interp_block_stats.pgxp_hash_steps, 1000u) << "the hashes took the hook's form inline";
    modes_off();
}

// Timer interrupts landing in a checksum's shifts in a run of legs: an
// accumulator of loaded fractions' words (16-bit or wide) shifted left by a
// constant (bits lost, or none where a row masks it to 16 bits), logically
// right and by a register's amount, the shifts summed with a word, for rows
// whose handler turns the accumulator, stores a word again from its
// halfword or steps the loaded word's register: plain, in PGXP geometry and
// CPU modes, the state, the words' and registers' shadows and scalars and
// each interrupt's instruction as the uncached nests leave them.
TEST_F(BlockCache, LegsShiftingHashesOfFractionWordsMatchTheUncachedNestsUnderInterrupts) {
    const char* const program = "interp_pgxp_legs_hash_shifts";
    watch_words(0x80110000, 0x80110010);
    watch_words(0x80110200, 0x801102A0);
    watch_words(0x80112000, 0x80117DC0);  // the shifts' log
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 100);
    EXPECT_NE(word_at(o, 0x80110280), 0u) << "the last row hashed";
    EXPECT_GT(g_interp_block_stats.pgxp_apart_bare, 1000u) << "the legs' sums took their form in the run";
    modes_off();
}

// Timer interrupts landing in a loop of legs not in a ring as csmith's
// programs leave one: a byte counter masked onto itself, a word XORed with
// a compare's result and stored back, an inner countdown masked by 0xFFFF,
// and two tails a stored-back word's compare picks, one moving a 16-bit
// count down, for rows whose handler turns the stored-back word, sends the
// loop down the other tail, or masks the byte counter anew (its scalar
// other than its value too): plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loop leaves them.
TEST_F(BlockCache, LegsCountingBytesAndStoringBackMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_pgxp_legs_counters";
    watch_words(0x80110010, 0x8011003C);
    watch_words(0x80110800, 0x80110980);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 100);
    EXPECT_EQ(word_at(o, 0x80110944), 0u) << "the last row's count ran to 0";
    EXPECT_GT(g_interp_block_stats.steady_passes, 20000u) << "the inner countdown's passes ran back to back";
    modes_off();
}

// Timer interrupts landing in legs not in a ring as csmith's programs
// leave them around a pointer kept in a word and loaded back, stepped and
// stored back each pass, an inner loop of bitwise steps, a half stored
// through a loaded pointer and a tail that leaves the legs loading both
// halves of a word (one dead at the loop's head), for rows whose handler
// logs the registers those halves load into, then stores a precise half or
// word over the halves, moves the stored pointer back or stores the halves
// anew: plain, in PGXP geometry and CPU modes, the state, the words' (the
// logs' among them) and registers' shadows and scalars and each
// interrupt's instruction as the uncached loop leaves them.
TEST_F(BlockCache, LegsWithAHalfLoadInTheirTailMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_pgxp_legs_half_tail";
    watch_words(0x80110000, 0x801100C0);
    watch_words(0x80110800, 0x80110980);
    watch_words(0x80110C00, 0x80110E00);  // the handler's logs
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 100);
    EXPECT_EQ(word_at(o, 0x80110970), 0x80110020u) << "the last row's pointer ran to its end";
    EXPECT_GT(g_interp_block_stats.cycle_more, 200u) << "the legs ran as runs of legs";
    modes_off();
}

// Timer interrupts landing in legs not in a ring as csmith's programs
// leave them around a 16-bit count kept in a halfword (a loop on itself
// that loads it, counts it up by ADDIU and ANDI and stores it back with SH,
// and a leg that counts the outer passes), for counts across 0x8000 and
// 0xFFFF, in either half of a word of no shadow or of precise halves, and
// rows whose handler logs the legs' registers, then stores a precise word
// over the count, its low byte over it again or the count anew of no
// shadow or of precise halves:
// plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars (the logs' among them) and each
// interrupt's instruction as the uncached legs leave them. In CPU mode most
// legs run with only their stores tracked (the scalar rule: any leg may
// follow any).
TEST_F(BlockCache, LegsCountingAHalfByTheScalarRuleMatchTheUncachedLegsUnderInterrupts) {
    const char* const program = "interp_pgxp_legs_half_count";
    watch_words(0x80110040, 0x80110120);
    watch_words(0x80110800, 0x80110800 + 7 * 32);
    watch_words(0x80110C00, 0x80110E00);  // the handler's logs
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 20);
    EXPECT_EQ(word_at(o, 0x801108C8), 0u) << "the last row's outer passes ran to 0";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 10000u) << "the legs ran with only their stores tracked";
    modes_off();
}

// Timer interrupts landing in legs not in a ring that turn a half kept in
// a halfword by an ADDIU of -0x8000 (as the legs above count theirs), a
// scalar past 16 bits the scalar rule refuses, run again on every row and
// after interrupts: plain, in PGXP geometry and CPU modes, the state, the
// words' and registers' shadows and scalars and each interrupt's
// instruction as the uncached legs leave them. In CPU mode the refusal
// stands for the runs after it: the rule is asked again only now and then,
// not on every run.
TEST_F(BlockCache, LegsTheScalarRuleRefusesAreNotAskedAgainOnEveryRun) {
    const char* const program = "interp_pgxp_legs_half_turn";
    watch_words(0x80110040, 0x80110120);
    watch_words(0x80110800, 0x80110800 + 7 * 32);
    watch_words(0x80110C00, 0x80110E00);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 20);
    EXPECT_EQ(word_at(o, 0x801108C8), 0u) << "the last row's outer passes ran to 0";
    EXPECT_EQ(g_interp_block_stats.pgxp_steady_legs, 0u) << "the scalar rule refused the legs";
    EXPECT_GT(g_interp_block_stats.pgxp_legs_verdicts, 0u) << "the legs were asked for a verdict";
    // (Asked afresh on every run, 54.)
    EXPECT_LT(g_interp_block_stats.pgxp_legs_verdicts, 27u) << "the refusal stood for the runs after it";
    modes_off();
}

// Timer interrupts landing in the legs above, their half flipped by an
// XORI of 0x8000 instead (interp_pgxp_legs_half_flip): plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// scalars and each interrupt's instruction as the uncached legs leave them.
// In CPU mode the legs run with only their stores tracked: the load after
// the SH finds the half of no precise half the SH of such a register leaves.
TEST_F(BlockCache, LegsFlippingAHalfByTheScalarRuleMatchTheUncachedLegsUnderInterrupts) {
    const char* const program = "interp_pgxp_legs_half_flip";
    watch_words(0x80110040, 0x80110120);
    watch_words(0x80110800, 0x80110800 + 7 * 32);
    watch_words(0x80110C00, 0x80110E00);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 20);
    EXPECT_EQ(word_at(o, 0x801108C8), 0u) << "the last row's outer passes ran to 0";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 4000u) << "the legs ran with only their stores tracked";
    modes_off();
}

// Timer interrupts landing in the legs above that count a half kept in a
// halfword (interp_pgxp_legs_half_count), in PGXP CPU mode: each register's
// scalar as the uncached legs leave it, a dead one's bytes too. A scalar
// run's stop in the leg that does not write the count's register gives it
// the scalar of the count's leg's last run whole: the ADDIU's, which the
// uncached ANDI after it leaves dead but in place.
TEST_F(BlockCache, LegsScalarStopsLeaveTheCountsDeadScalarAsTheUncachedLegs) {
    const char* const program = "interp_pgxp_legs_half_count";
    pgxp_cpu = true;
    PGXPScalar left[2][32];
    for (const bool cached : {false, true}) {
        run(program, cached);
        for (uint32_t r = 0; r < 32; ++r) left[cached][r] = *pgxp_test_gpr_scalar(r);
    }
    EXPECT_GT(g_interp_block_stats.pgxp_mixed_ran, 50u) << "stops took the count's scalar from its leg's last run";
    for (uint32_t r = 1; r < 32; ++r) {
        const PGXPScalar &a = left[0][r], &b = left[1][r];
        EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a))
            << "register " << r << ": " << a.scalar << " of " << a.value << " (generation " << a.generation
            << ") uncached, " << b.scalar << " of " << b.value << " (generation " << b.generation << ") cached";
    }
    modes_off();
}

// Timer interrupts landing in three loops of legs the scalar rule refuses,
// called in turn, the first two's refusals kept in the same slots, the
// three's verdicts in the same set: plain, in PGXP geometry and CPU modes,
// the state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loops leave them. In CPU mode a
// run whose refusal the other's evicted is asked afresh, not refused by
// the other's; the third's refusal, alone in its slot, stands.
TEST_F(BlockCache, LegsWhoseRefusalAnotherRunEvictedAreAskedAfresh) {
    const char* const program = "interp_pgxp_legs_refusal_slot";
    watch_words(0x80110060, 0x80110078);
    watch_words(0x80110800, 0x80110800 + 40 * 16);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 10);
    EXPECT_EQ(word_at(o, 0x8011080C), 0u) << "the first round's last loop ran to 0";
    EXPECT_EQ(g_interp_block_stats.pgxp_steady_legs, 0u) << "the scalar rule refused the legs";
    // (The first two asked afresh on each of their runs whose kinds no way
    // of the set kept, the third now and then: 46. Either of the first two
    // taken as refused by the other's refusal: 15.)
    EXPECT_GT(g_interp_block_stats.pgxp_legs_verdicts, 30u) << "each of the first two was asked afresh";
    EXPECT_LT(g_interp_block_stats.pgxp_legs_verdicts, 100u) << "the third's refusal stood for its runs after it";
    modes_off();
}

// Timer interrupts landing in a loop nest's legs met call after call with
// their registers in three kinds in turn: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loop leaves them. In CPU mode
// the calls find the verdicts made on their kinds kept.
TEST_F(BlockCache, LegsMetWithThreeKindsInTurnFindTheirVerdictsKept) {
    const char* const program = "interp_pgxp_legs_kinds_turn";
    watch_words(0x80110600, 0x80110608);
    watch_words(0x80110800, 0x80110800 + 4 * 92);
    watch_words(0x80111000, 0x80111000 + 4 * 100);
    watch_words(0x80112000, 0x80112000 + 4 * 100);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 10);
    EXPECT_EQ(word_at(o, 0x80110804), 24u * 4 * 0x1234) << "the last call summed its probes";
    EXPECT_GT(g_interp_block_stats.pgxp_legs_verdicts, 0u) << "the nest ran as legs";
    // (Kept in the two near ways alone: 158; with the far ways, 97.)
    EXPECT_LT(g_interp_block_stats.pgxp_legs_verdicts, 128u) << "calls found the verdicts of their kinds kept";
    modes_off();
}

// Timer interrupts landing in a loop of legs that reload a counter word
// each leg stores: a leg clears it and loads it back, a self-loop stores a
// pointer at a table's entry found from the loaded count and its pass, a
// leg counts the word up by a load and a store and loads it again, and a
// loop copies words from a source through a loaded pointer. Rows whose
// handler moves the counter, turns the source's pointer or stores words of
// other kinds over the table and a source: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loop leaves them.
TEST_F(BlockCache, LegsReloadingACountedWordMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_pgxp_legs_reload";
    watch_words(0x80110010, 0x80110060);
    watch_words(0x80110200, 0x80110320);
    watch_words(0x80110400, 0x80110480);
    watch_words(0x80110500, 0x80110530);
    watch_words(0x80110800, 0x80110980);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 100);
    EXPECT_GE(word_at(o, 0x80110958), 10u) << "the last row counted its word up";
    EXPECT_GT(g_interp_block_stats.pgxp_legs_verdicts, 0u) << "the loop ran as legs";
    modes_off();
}

// Timer interrupts landing in a loop of legs not in a ring whose inner leg
// loads a word through a pointer it loads and whose outer leg's stores, of
// loaded registers through a base no leg writes, swap two pointer words
// and store one again at the row's word: the pointer word itself in some
// rows (the pointer then turns between a word of the empty shadow and one
// of a LUI's each outer lap), a word aside in others. Rows whose handler
// stores a LUI's word over the first target or turns the pointer: plain,
// in PGXP geometry and CPU modes, the state, the words' and registers'
// shadows and scalars and each interrupt's instruction as the uncached
// loop leaves them; in CPU mode the rows whose pointer holds run steady.
TEST_F(BlockCache, LegsStoringAsideFromAPointerLoadedThroughMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_pgxp_legs_quiet_pointer";
    watch_words(0x80110010, 0x80110050);
    watch_words(0x80110800, 0x80110980);
    watch_words(0x80111000, 0x80112000);  // the handler's ring
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 100);
    EXPECT_EQ(word_at(o, 0x80110954), 0x80110020u) << "the last row turned its pointer back on its last lap";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 300u) << "the rows whose pointer holds ran steady";
    modes_off();
}

// Timer interrupts landing in a loop of six legs that load pointers from a
// frame whose words LUIs stored (of both halves precise) and step a count
// moved up and back by 16-bit shifts, as csmith's programs leave one: rows
// whose handler stores a pointer again of another shadow or of the same,
// and a test word of the empty shadow or a LUI's: plain, in PGXP geometry
// and CPU modes, the state, the words' and registers' shadows and scalars
// and each interrupt's instruction as the uncached loop leaves them (among
// them the shadow of a word the legs store a loaded pointer at, as each
// interrupt finds it); in CPU mode the legs run on a verdict that follows
// their kinds.
TEST_F(BlockCache, LegsLoadingWordsOfKindsMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_pgxp_legs_load_kinds";
    watch_words(0x80110180, 0x80110200);
    watch_words(0x801102F0, 0x80110330);
    shadow_words.push_back(0x80110360);
    watch_words(0x80110800, 0x801108C0);
    watch_words(0x80110C00, 0x80111000);  // the handler's logs
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 100);
    EXPECT_EQ(word_at(o, 0x801108B0), 1u) << "the last row's flag held";
    EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 300u) << "the legs followed their kinds";
    modes_off();
}

// The same loop begun again after each interrupt, its second leg storing
// the words it loads (the test word and the compared word), logged by the
// handler at each interrupt: each row loads its own test word and the
// second pointer from its own frame, and the handler moves the pointer to
// the compared word (interp_pgxp_legs_kept_words); each row's end logs
// the copies as its loop's last pass left them.
// In CPU mode the legs' words' tests are answered from the last that held.
TEST_F(BlockCache, LegsKeptWordsTurnedBetweenRunsMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_pgxp_legs_kept_words";
    watch_words(0x80110180, 0x80110200);
    watch_words(0x801102F0, 0x80110370);
    watch_words(0x801103C0, 0x80110400);
    watch_words(0x80110800, 0x80110B20);
    watch_words(0x80110C00, 0x80111400);  // the handler's logs
    watch_words(0x80111400, 0x80111720);  // the copies as each row's loop left them
    scalars_too = true;
    against_uncached_then_cpu(program, 100);
    EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 300u) << "the legs followed their kinds";

    EXPECT_GT(g_interp_block_stats.pgxp_legs_kept, 20u) << "words' tests answered from the last that held";
    modes_off();
}

// A self-loop loading a pointer on each pass and storing a constant through
// it beside a load of a word cleared, each row turning the pointer's base or
// its slot's word, onto the loaded word or apart from it, the loaded
// register and the words logged as each row's loop left them; then a loop
// storing through a base it steps (interp_pgxp_pointer_store_kept): plain,
// in PGXP geometry and CPU modes, the state, the words' and registers'
// shadows and scalars and each interrupt's instruction as the uncached
// loops leave them. In CPU mode the words' tests are answered from the
// last that held, and the passes after a run's first leave the store
// through the pointer quiet.
TEST_F(BlockCache, StoresThroughAPointerTurnedBetweenRowsMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80110010, 0x80110048);
    watch_words(0x80110100, 0x80110300);
    watch_words(0x80110800, 0x80110900);  // each row's log
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_pointer_store_kept", 20);
    EXPECT_GT(g_interp_block_stats.steady_moved_kept, 10u) << "words' tests answered from the last that held";
    EXPECT_GT(g_interp_block_stats.pgxp_quiet_passes, 500u) << "the stores through the pointer went quiet";
    modes_off();
}

// A self-loop loading a pointer and a word on each pass and storing a
// constant through the pointer, whose handler turns the pointer's slot's
// word or the load's base onto the stored word and apart from it, and
// keeps the loaded register and the pointer (interp_pgxp_pointer_turned_in_handler):
// plain, in PGXP geometry and CPU modes, the state, the words', rows' and
// handler's keeps' shadows and scalars and each interrupt's instruction as
// the uncached loop leaves them. In CPU mode the words' tests are answered
// from the last that held, which a take after a turn must not reuse.
TEST_F(BlockCache, PointersAndBasesTurnedByTheHandlerMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110060);
    watch_words(0x80110800, 0x80110860);  // each row's log
    watch_words(0x80001000, 0x80001800);  // the handler's keeps
    scalars_too = true;
    against_uncached_then_cpu("interp_pgxp_pointer_turned_in_handler", 20);
    EXPECT_GT(g_interp_block_stats.steady_moved_kept, 10u) << "words' tests answered from the last that held";
    modes_off();
}

// Timer interrupts landing in a loop of legs not in a ring whose top leg
// loads a word of a LUI's pointer through a fixed base (a copy of it
// stored on), one leg storing a word of no shadow through a pointer it
// steps on, for rows whose stores reach the loaded word on some turn, on
// one of the last or never: plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loop leaves them (among them the
// shadows each row's last load and copy left); in CPU mode the legs run on
// a verdict that follows their kinds.
TEST_F(BlockCache, LegsLoadingAWordZeroedThroughAPointerMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_pgxp_legs_zeroed_kinds";
    watch_words(0x80110000, 0x80110108);
    watch_words(0x80110800, 0x801108B0);
    shadow_words.push_back(0x80110600);
    watch_words(0x80111000, 0x80112000);  // the handler's logs
    scalars_too = true;
    against_uncached_then_cpu(program, 100);
    EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 300u) << "the legs followed their kinds";
    modes_off();
}

// Timer interrupts landing in a loop of legs not in a ring, entered again
// and again, whose top leg loads a word of a LUI's pointer through a fixed
// base (a copy of it stored on), one leg storing through another fixed
// base, beside the loaded word or onto it, a word of the same value and no
// shadow (the handler storing the pointer again and moving that base by
// turns) or zero into the word's low half and top byte (a row's loop
// ending soon after, its run of legs begun over the precise word): plain,
// in PGXP geometry and CPU modes, the state, the words' and registers'
// shadows and scalars and each interrupt's instruction as the uncached
// loop leaves them; in CPU mode the legs run on a verdict that follows
// their kinds, the loads taking their word's.
TEST_F(BlockCache, LegsLoadingAWordStoredOverWithNoShadowMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110108);
    watch_words(0x80110800, 0x80110860);
    for (const uint32_t a : {0x80110200u, 0x80110400u, 0x80110600u}) shadow_words.push_back(a);
    watch_words(0x80111000, 0x80112000);  // the handler's logs
    scalars_too = true;
    const struct {
        const char* program;
        uint32_t irqs, followed;
    } cases[] = {{"interp_pgxp_legs_quiet_kinds", 50, 1000}, {"interp_pgxp_legs_part_kinds", 10, 300}};
    for (const auto& c : cases) {
        against_uncached_pgxp_modes(c.program, c.irqs);
        pgxp_cpu = true;
        run(c.program, true);
        EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, c.followed) << c.program << ": the legs followed their kinds";
        modes_off();
    }
}

// Timer interrupts landing in a loop of blocks with multiply unit steps as
// csmith's safe division leaves them (a DIV in the slot of the BNEZ over a
// BREAK 7, its quotient waited on at the next block's top), a remainder's
// product read two steps on and products of every size read at once, three
// steps on or at the next lap's first step, for rows whose handler leaves
// a product of its own in the unit or reads HI and LO and writes them
// back: plain, in PGXP geometry and CPU modes, the state (the unit's ready
// cycle, HI and LO too), the shadows of the words and of HI and LO and
// each interrupt's instruction as the uncached loop leaves them.
TEST_F(BlockCache, MultiplyUnitLoopsMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_legs_muldiv";
    shadow_words.push_back(0x80110010);
    watch_words(0x80110800, 0x80110940);
    scalars_too = true;
    against_uncached_pgxp_modes(program, 100);
    const Outcome o = run(program, true);
    EXPECT_NE(word_at(o, 0x80110904), 0u) << "the last row ran";
    modes_off();
}

// Timer interrupts landing in a loop of multiply unit steps whose sources
// are of kinds their values decide: quotients whose scalars are fractions
// or whole read at the next block's top and shifted, a DIVU's LO read after
// an MTHI, products that fit their word, pass 32 bits or fill LO's top bit,
// and a LO an MTLO writes over before it is read, for rows whose handler
// leaves a product of its own in the unit or reads HI and LO and writes
// them back: plain, in PGXP geometry and CPU modes, the state, the shadows
// and scalars of the results' words, of HI and LO and of the registers and
// each interrupt's instruction as the uncached loop leaves them.
TEST_F(BlockCache, MultiplyUnitStepsOfKnownKindsMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_pgxp_muldiv_kinds";
    watch_words(0x80110800, 0x80110D00);
    scalars_too = true;
    against_uncached_pgxp_modes(program, 100);
    const Outcome o = run(program, true);
    EXPECT_NE(word_at(o, 0x80110CC0), 0u) << "the last row ran";
    modes_off();
}

// Timer interrupts landing in a loop of multiply unit steps whose results
// carry a scalar other than their value: products of 0 by negative words
// (-0.0) and a quotient's fraction read with MFLO and MFHI, then summed,
// differenced back to a scalar that is the value, copied, shifted and
// ORed, for rows whose handler leaves a product of its own in the unit or
// reads HI and LO and writes them back: plain, in PGXP geometry and CPU
// modes, the state, the shadows and scalars of the results' words, of HI
// and LO and of the registers and each interrupt's instruction as the
// uncached loop leaves them.
TEST_F(BlockCache, MultiplyUnitResultsOfScalarsApartMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_pgxp_muldiv_apart";
    watch_words(0x80110800, 0x80110D00);
    scalars_too = true;
    against_uncached_pgxp_modes(program, 100);
    const Outcome o = run(program, true);
    EXPECT_NE(word_at(o, 0x80110CCC), 0u) << "the last row ran";
    modes_off();
}

// Timer interrupts landing in a self-loop whose passes run steady under
// guards, storing a word whose value changes each pass and loading it
// back: a counter going up past 0xFFFF a few passes before a row's end
// changes the halves of an XOR of it with a constant, so the guard of
// that step fails part-way through the run (a run that went on past it
// would leave the row's words and the registers with the halves the
// passes before had). Rows whose handler moves the counter back under
// 0x10000 or stores a LUI's word over the loaded one: plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows
// and scalars and each interrupt's instruction as the uncached loop
// leaves them.
TEST_F(BlockCache, GuardedStepsFailingPartWayMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_pgxp_guard_fails";
    watch_words(0x80110010, 0x8011003C);
    watch_words(0x80110800, 0x80110980);
    scalars_too = true;
    against_uncached_then_cpu(program, 100);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 5000u) << "the loop's passes ran steady";
    modes_off();
}

// Timer interrupts landing in three self-loops whose passes run steady under
// guards of each form their sources' kinds leave them: bitwise steps of
// two registers and of immediates whose halves their values give, and
// sums and a difference of sources with halves whose low halves carry or
// borrow part-way through a run (the first loop storing a changing word
// it loads back, the second storing nothing), and masks of a count with a
// precise low half dropping a low bit its value sets on some passes only
// (the third). Rows whose results change halves before the end or
// part-way, whose handler moves the counter back under 0x10000 or stores
// a LUI's word over the loaded one: plain, in PGXP geometry and CPU
// modes, the state, the words' and registers' shadows and scalars and
// each interrupt's instruction as the uncached loops leave them.
TEST_F(BlockCache, GuardsOfEveryFormFailingPartWayMatchTheUncachedLoopsUnderInterrupts) {
    const char* const program = "interp_pgxp_guard_forms";
    watch_words(0x80110020, 0x8011003C);
    watch_words(0x80110800, 0x80110B00);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 100);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 5000u) << "the loops' passes ran steady";
    EXPECT_NE(word_at(o, 0x80110AE0), 0u) << "the last row ran";
    modes_off();
}

// Timer interrupts landing in three self-loops whose passes run steady
// under guards that hold over windows of many passes, their counts going
// up by one, down by three and up by seven: an OR of an accumulated mask
// and a difference that borrows, turns its high half or crosses 0
// part-way through a run, the mask's low half 0 on a first pass; a sum
// that carries part-way, XORed and ANDed, stored; bitwise steps of the
// count, and sums and a difference of those that carry or borrow
// part-way (each window's guards held only where no pass of it would
// fail them). Rows whose handler clears the mask or moves
// the count up into its last 64K: plain, in PGXP geometry and CPU modes,
// the state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loops leave them; in CPU mode
// most passes run steady, guards held for their windows.
TEST_F(BlockCache, GuardsHeldForWindowsOfPassesMatchTheUncachedLoopsUnderInterrupts) {
    const char* const program = "interp_pgxp_window_guards";
    watch_words(0x80110020, 0x80110040);
    watch_words(0x80110800, 0x80110A00);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 100);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 200000u) << "the loops' passes ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_guards_held, 100u) << "their guards held for windows";
    EXPECT_GT(g_interp_block_stats.pgxp_window_ends, 0u) << "windows that ended part-way through a run";
    EXPECT_NE(word_at(o, 0x801109DC), 0u) << "the last row ran";
    modes_off();
}

// Timer interrupts landing in a self-loop of a 64-bit countdown whose OR of
// the two words (the loop's test) has precise halves on few passes only,
// its sources of no precise half or the high word of both: plain, in PGXP
// geometry and CPU modes, the state, the registers' shadows and scalars
// and each interrupt's instruction as the uncached loop leaves them; in CPU
// mode most passes run steady, the OR's guard of the kind its values give
// as each run begins (not the fullest, which no pass of a run gives).
TEST_F(BlockCache, WideCountdownsOrOfNoPreciseHalfRunSteadyAndMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_pgxp_wide_countdown";
    watch_words(0x80110800, 0x801108A0);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 100);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 320000u) << "the countdowns' passes ran steady";
    EXPECT_EQ(word_at(o, 0x80110848), 1u) << "the last row ran to its end";
    modes_off();
}

// Timer interrupts landing in a ring of two legs, storing nothing, that
// runs under the scalar rule (a guard of an XOR into a register that turns
// each lap), which an outer loop enters three thousand times for four laps:
// plain, in PGXP geometry and CPU modes, the state, the registers' shadows
// and scalars and each interrupt's instruction as the uncached loop leaves
// them; in CPU mode past a few such runs the ring's laps track, a run of a
// lap or two costing more than the laps it spares.
TEST_F(BlockCache, RingsRunShortUnderTheScalarRuleTrackTheirLapsAndMatchTheUncachedRingUnderInterrupts) {
    const char* const program = "interp_pgxp_ring_short_runs";
    watch_words(0x80110800, 0x80110820);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 100);
    EXPECT_EQ(word_at(o, 0x80110814), 0u) << "the outer loop ran to its end";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 0u) << "the ring's laps ran steady";
    EXPECT_LT(g_interp_block_stats.pgxp_steady_legs, 300u) << "few of them: the rest tracked";
    modes_off();
}

// Timer interrupts landing in a self-loop whose passes run steady under
// guards, storing to two words values that change each pass (one of a kind
// with a scalar, a counter), which no step of the pass loads, its runs
// ended by the loop's exit, by a guard failing part-way and by the
// interrupts, before the pass's stores or after them. The handler copies
// the words with a load and a store, so each copy's shadow is the word's as
// the interrupt found it, and in some rows ends the loop with the pass it
// landed in, so the row's words keep the shadows the stop left (each row
// stores to words of its own, or to the word of a store of another base in
// the pass, before or after it, the one after storing a register of a
// seeded shadow), and each row loads its words back as the loop's end left
// them: plain, in PGXP geometry and CPU modes, the state, the copies',
// words' and registers' shadows and scalars and each interrupt's
// instruction as the uncached loop leaves them.
TEST_F(BlockCache, GuardedStoresOfChangingValuesMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_pgxp_last_store";
    watch_words(0x80110020, 0x80110080);
    watch_words(0x801100E8, 0x80110140);
    watch_words(0x80110400, 0x80110600);
    watch_words(0x80110800, 0x80110C00);
    pgxp_seeds = {0x80110024};
    scalars_too = true;
    against_uncached_then_cpu(program, 100);
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 5000u) << "the loop's passes ran steady";
    pgxp_seeds.clear();
    modes_off();
}

// Timer interrupts landing in a ring of three legs through a call, tracked
// (a JAL and a JR), its stores in the first two legs and none in the third,
// and no store past the ring's last lap: plain, in PGXP geometry and CPU
// modes, the state (the guest's stores counted, the last one's instruction)
// and each interrupt's instruction as the uncached loop leaves them.
TEST_F(BlockCache, RingThroughACallNotesItsLastStoreAsTheUncachedLoop) {
    const char* const program = "interp_pgxp_ring_call_stores";
    watch_words(0x80110000, 0x80110010);
    const Outcome o = against_uncached_then_cpu(program, 20);
    EXPECT_EQ(o.last_store_pc, 0x80010144u) << "the leaf's store was the last";
    modes_off();
}

// Timer interrupts landing in a self-loop whose passes run steady under
// guards, a count kept in a half among its stores, and two stores of
// registers no step writes through pointers the pass loads, their words
// given other shadows before each row (some rows aim both at one word, the
// SH at the SW's pointer word, the SW at the count's word). The handler
// copies the words with a load and a store, so each copy's shadow is the
// word's as the interrupt found it, and in some rows ends the loop with the
// pass it landed in: plain, in PGXP geometry and CPU modes, the state, the
// copies', words' and registers' shadows and scalars and each interrupt's
// instruction as the uncached loop leaves them, the pointers' stores going
// quiet in CPU mode.
TEST_F(BlockCache, QuietStoresThroughLoadedPointersMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_pgxp_quiet_pointers";
    watch_words(0x80110010, 0x80110090);
    watch_words(0x80110400, 0x80110700);
    watch_words(0x80110800, 0x80110A00);
    pgxp_seeds = {0x80110024};
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 100);
    EXPECT_NE(word_at(o, 0x801109C0), 0u) << "the last row ran";
    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 5000u) << "the loop's passes ran steady";
    EXPECT_GT(g_interp_block_stats.pgxp_quiet_stores, 0u) << "its runs' pointers' stores went quiet";
    pgxp_seeds.clear();
    modes_off();
}

// Timer interrupts landing in a 64-bit remainder's bit loop of ten blocks
// shaped as csmith's __moddi3 leaves it, more than a search of legs takes,
// called again and again so the blocks it leaves by trade their links'
// places at each call, for rows whose handler flips a bit of the dividend
// or of the divisor mid-loop (the loop's path moves): plain, in PGXP
// geometry and CPU modes, the state, the registers' shadows and each
// interrupt's instruction as the uncached loop leaves them.
TEST_F(BlockCache, LegsPastTheLimitTradingTheirWaysOutMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_legs_full_trade";
    watch_words(0x80110800, 0x80110860);
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu(program, 100);
    EXPECT_NE(word_at(o, 0x80110830), 0u) << "the last row ran";
    EXPECT_GT(g_interp_block_stats.cycle_kept, 0u) << "searches' answers were kept";
    modes_off();
}

// A vertex transform's integer maths in C called lap after lap, its sums
// shifted right by 12 and stored, a checksum's sums reading them back: plain,
// in PGXP geometry and CPU modes, the state, the mesh's and registers'
// shadows (and in CPU mode the registers' scalars) as the uncached loops
// leave them. The cached runs go on from the loop's passes back into its own
// memo without asking for it, and in CPU mode store the fractions from their
// shifts' kind.
TEST_F(BlockCache, TransformLapsMatchTheUncachedLoops) {
    const char* const program = "transform_laps";
    watch_words(0x80010320, 0x80010824);  // the mesh
    for (const int mode : {0, 1, 2}) {
        const std::string name = pgxp_mode_named(program, mode);
        const Outcome plain = run(program, false);
        const Outcome cached = run(program, true);
        expect_same(plain, cached, name);
        EXPECT_GT(g_interp_block_stats.links_back_own, 30u) << name << ": passes went back into the loop's own memo";
        if (mode == 0) continue;
        expect_same_shadows(plain, cached, name);
        if (mode != 1) continue;
        EXPECT_GT(g_interp_block_stats.pgxp_fraction_stores, 4000u) << name << ": fractions stored from their kind";
        expect_same_scalars(plain, cached, name);
    }
    modes_off();
}

// Timer interrupts landing in loops larger than the instruction cache whose
// missing blocks run on in linked runs, their accumulators' scalars other
// than their values met by bitwise steps and sums beside registers of kinds
// their values decide: plain, in PGXP geometry and CPU modes, the state, the
// registers' shadows and each interrupt's instruction as the uncached loop
// leaves them. The runs go into the missing blocks on the verdicts they
// keep for the block left (the refills out of a missing one made first),
// find misses from the tags kept aside, where a branch's two ways leave a
// block's lines two ways in turn (or where a routine's two sets of tags
// miss the same word, one refill replacing a short loop's valid words,
// which the loop then misses again, the other none), and return by back
// notes and the other link into the blocks that hit.
TEST_F(BlockCache, MissingBlocksUnderPgxpMatchTheUncachedLoopUnderInterrupts) {
    struct Case {
        const char* name;
        uint64_t aside, back;  // at least so many of each
    };
    for (const Case& c : {Case{"interp_block_thrash_mixed", 0, 0}, Case{"interp_block_thrash_turns", 1000, 100},
                          Case{"interp_block_miss_lines", 1000, 0}, Case{"interp_block_tags_lost", 1000, 0}}) {
        against_uncached_pgxp_modes(c.name, 3);
        // The runs count their missing blocks once each run ends: each count one of the one before it.
        const InterpBlockStats& s = g_interp_block_stats;
        EXPECT_LE(s.links_miss_known, s.links_missing) << c.name;
        EXPECT_LE(s.links_idle_missing, s.links_missing) << c.name;
        EXPECT_LE(s.links_missing, s.lean_missing) << c.name;
        EXPECT_LE(s.miss_whole_runs, s.miss_memo_runs) << c.name;
        EXPECT_LE(s.miss_memo_runs, s.lean_missing) << c.name;
        EXPECT_GT(g_interp_block_stats.links_missing, 1000u) << c.name << ": missing blocks ran on in linked runs";
        EXPECT_GT(g_interp_block_stats.links_miss_known, 1000u) << c.name << ": on the verdicts they keep";
        EXPECT_GE(g_interp_block_stats.tags_aside, c.aside) << c.name << ": misses from the tags kept aside";
        EXPECT_GE(g_interp_block_stats.links_back_found, c.back) << c.name << ": returns by a back note";
    }
}

// Timer interrupts landing in a loop larger than the instruction cache whose
// accumulators' and fractions' CPU-mode scalars are other than their values,
// with no precise half and with both, summed, subtracted, shifted and met
// by bitwise steps in linked runs: plain, in PGXP geometry and CPU modes,
// the state, the words' and registers' shadows, the registers' scalars and
// each interrupt's instruction as the uncached loop leaves them, the
// tracked steps taking such sources' halves and scalars from their kinds
// (the sums and shifts in the linked runs' own code).
TEST_F(BlockCache, ScalarsApartInMissingBlocksMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110010);
    scalars_too = true;
    against_uncached_pgxp_modes("interp_pgxp_thrash_apart", 20);
    EXPECT_GT(g_interp_block_stats.lean_missing, 100000u) << "missing blocks ran lean";
    EXPECT_GT(g_interp_block_stats.links_missing, 100u) << "some of them inside runs of linked memos";
    EXPECT_GT(g_interp_block_stats.pgxp_apart_steps + g_interp_block_stats.pgxp_apart_bare, 1000000u)
        << "PGXP CPU mode: tracked steps read scalars apart from their values by their kinds";
    EXPECT_GT(g_interp_block_stats.pgxp_apart_bare, 100000u)
        << "of them, the linked runs' sums and shifts in the runs' own code";
}

// Timer interrupts landing in device polls (the drive's Getstat rounds, the
// serial port's status and control, GPUSTAT, I_STAT, the root counters'
// counts and a wait on one) whose loaded values
// are stored to RAM, loaded back and combined, and a register with a shadow
// stored to the drive's index port: plain, in PGXP geometry and CPU modes,
// the state, the words' and registers' shadows and each interrupt's
// instruction as the uncached loop leaves them, the device steps made from
// memos inside runs of linked memos while PGXP tracks too.
TEST_F(BlockCache, DevicePollsUnderPgxpMatchTheUncachedLoopUnderInterrupts) {
    shadow_words = {0x80110000, 0x80110004, 0x80110008, 0x8011000C, 0x80110010, 0x80110014,
                    0x80110018, 0x8011001C, 0x80110020, 0x80110024, 0x80110028, 0x8011002C,
                    0x80110040, 0x80110044, 0x80110100, 0x80110104, 0x80110108};
    against_uncached_pgxp_modes("interp_pgxp_device_kinds", 20);
    uint64_t linked[3] = {};
    for (const int mode : {0, 1, 2}) {
        modes_off();
        pgxp_geometry = mode == 1;
        pgxp_cpu = mode == 2;
        EXPECT_EQ(0u, reg(run("interp_pgxp_device_kinds", true), 22)) << "every exchange ran";
        linked[mode] = g_interp_block_stats.links_devices;
    }
    modes_off();
    // Of a round's sixteen device steps, more than eight ran so, as many as plain.
    EXPECT_GT(linked[0], 400u * 8u) << "the device steps ran linked";
    EXPECT_EQ(linked[0], linked[1]) << "PGXP geometry: the device steps ran linked as plain";
    EXPECT_EQ(linked[0], linked[2]) << "PGXP CPU mode: the device steps ran linked as plain";
}

// Stores into the words right after a loop's code, on its own page, leave
// the loop's blocks settled and bare; a store over an instruction on that
// page is still seen by the next run of it.
TEST_F(BlockCache, DataBesideCodeStaysFastAndCodeWritesAreSeen) {
    const Outcome plain = run("interp_smc_beside_data", false);
    const Outcome cached = run("interp_smc_beside_data", true);
    expect_same(plain, cached, "interp_smc_beside_data");
    EXPECT_EQ(60000u, reg(cached, 4)) << "every pass stored beside the code";
    EXPECT_EQ(2325u, reg(cached, 5)) << "each call ran the delay slot written before it (5 + 10 + ... + 150)";
    EXPECT_GT(g_interp_block_stats.memo_runs + g_interp_block_stats.steady_passes, 15000u)
        << "the storing loop ran bare";
}

// A loop calling a function whose words a DMA from the SPU rewrites
// between two runs of the loop: the second run calls the new words at once.
TEST_F(BlockCache, CodeADmaRewritesBetweenPassesIsSeenAtOnce) {
    const Outcome plain = run("interp_block_dma_code", false);
    const Outcome cached = run("interp_block_dma_code", true);
    expect_same(plain, cached, "interp_block_dma_code");
    EXPECT_EQ(3u * 3000u, reg(cached, 4)) << "the first loop ran the old words";
    EXPECT_EQ(7u * 3000u, reg(cached, 5)) << "the second loop ran the words the DMA wrote";
    EXPECT_GT(g_interp_block_stats.chained, 3000u) << "the loops ran as a chain";
}

// A loop's block recorded on its passes through KSEG0 goes on through KSEG2
// over the same RAM words: there the bus reads 0 and drops the stores, bare
// run or not.
TEST_F(BlockCache, Kseg2AccessesReachTheBusFromBareRuns) {
    const Outcome plain = run("interp_kseg2", false);
    const Outcome cached = run("interp_kseg2", true);
    EXPECT_GT(g_interp_block_stats.memo_runs + g_interp_block_stats.steady_passes, 15000u) << "the loop ran bare";
    expect_same(plain, cached, "interp_kseg2");
    for (const Outcome* o : {&plain, &cached}) {
        const char* const run = o == &plain ? "uncached" : "cached";
        constexpr uint32_t n = 19001;  // the passes through KSEG0
        EXPECT_EQ(n * 0x12345678u, reg(*o, 4)) << run << ": words";
        EXPECT_EQ(n * 0x1234u, reg(*o, 5)) << run << ": halves";
        EXPECT_EQ(n * 0x56u, reg(*o, 6)) << run << ": bytes";
        EXPECT_EQ(n * 0x5678u, reg(*o, 7)) << run << ": signed halves";
        EXPECT_EQ(1000u, word_at(*o, 0x80110004)) << run << ": the last KSEG0 pass's word store stands";
        EXPECT_EQ(1000u, word_at(*o, 0x80110008)) << run << ": and its halfword store";
        EXPECT_EQ(1000u & 0xFFu, word_at(*o, 0x8011000C)) << run << ": and its byte store";
        EXPECT_EQ(4u * 999u, o->kseg2_reads) << run;
        EXPECT_EQ(3u * 999u, o->kseg2_writes) << run;
    }
}

// Blocks whose successor changes every pass (an if/else, a BEQ to its own
// fall-through, a JALR through a table, a short inner loop) run block to
// block through their exits' links, as the uncached loop computes them.
TEST_F(BlockCache, ChangingSuccessorsRunLinkedAndMatchTheUncachedLoop) {
    const Outcome plain = run("interp_block_exits", false);
    const Outcome cached = run("interp_block_exits", true);
    EXPECT_GT(g_interp_block_stats.linked, 3u * 3000u) << "most transfers went straight to the next memo";
    expect_same(plain, cached, "interp_block_exits");
    uint32_t t1 = 0, t2 = 0, t9 = 0;
    for (uint32_t s0 = 3000; s0; --s0) {
        t2 += 3;
        const uint32_t t3 = (s0 & 1) ? (t2 ^ s0) : (t2 + s0);
        t9 += 4 * (t3 << 1);
        t1 += (s0 & 1) ? 5 : 1;
    }
    EXPECT_EQ(word_at(cached, 0x80110000), t9);
    EXPECT_EQ(word_at(cached, 0x80110004), t1);
}

// A loop body longer than a block, after an if/else: the blocks cut at the
// bound fall into the next one's memo inside the run of linked memos, with
// the cache model on and off; sums, cycles, interrupts and their EPCs as the
// uncached loop has them.
TEST_F(BlockCache, CutBlocksFallIntoTheNextMemoInLinkedRuns) {
    uint32_t t1 = 0, t2 = 0, t3 = 0, t7 = 0, t9 = 0;
    for (uint32_t s2 = 3000; s2; --s2) {
        ++t9;
        t1 = (s2 & 1) ? t1 ^ s2 : t1 + s2;
        for (int k = 0; k < 10; ++k) {
            t2 += t1;
            t3 ^= t2;
            t7 += (t3 << 2) - (t2 >> 3);
        }
        t9 += 7;
    }
    // With idle skip on the falls are taken too, the idle note owed at each
    // as the transfer before it left it; the waits after the loop are
    // skipped, counting what the run without the skip counts.
    Outcome first;
    for (const bool idle : {false, true})
        for (const bool off : {false, true}) {
            icache_off = off;
            idle_skip = idle;
            const std::string name = std::string("interp_block_fall") + (off ? " (cache model off)" : "") +
                                     (idle ? " (idle skip)" : "");
            const Outcome plain = run("interp_block_fall", false);
            const uint64_t skips = g_idle_skip_count;
            const Outcome cached = run("interp_block_fall", true);
            // Two falls a pass, most of them inside the runs.
            EXPECT_GT(g_interp_block_stats.links_falls, 3000u) << name << ": the runs fell into the next memo";
            EXPECT_EQ(skips, g_idle_skip_count) << name << ": waits skipped";
            if (idle) {
                // The notes rest between their periods: only the passes in those fall with them on.
                EXPECT_GT(g_interp_block_stats.links_idle_falls, 100u) << name << ": falls with idle notes on";
                EXPECT_GT(skips, 0u) << name << ": idle skip took the waits";
            }
            expect_same(plain, cached, name);
            expect_same_interrupts(plain, cached, name, 20);
            EXPECT_EQ(word_at(cached, 0x80110000), t7) << name;
            EXPECT_EQ(word_at(cached, 0x80110008), t9) << name;
            if (!off && !idle) first = cached;
            if (!off && idle) expect_same(first, cached, name + " against the run without idle skip");
        }
    icache_off = false;
}

// Waits whose ring of memos has a falling leg (interp_block_fall_idle): one
// whose lap makes two checked transfers, one entered at its only checked
// leg, one whose lap stores. With idle skip on and off and the cache model
// on and off: the waits skipped, cycles, instructions, state and each
// interrupt's instruction as the uncached run has them, and with idle skip
// as without it. (Only the wait whose lap makes one checked transfer and
// stores nothing is one the idle notes take: the rings with a falling leg
// run under the idle verdict in the others alone.)
TEST_F(BlockCache, WaitsWithAFallingLegSkipAsTheUncachedWaits) {
    for (const bool off : {false, true})
        against_uncached_idle_both(
            "interp_block_fall_idle", off, 30,
            [](const std::string& name, bool idle, const Outcome& cached) {
                EXPECT_GT(g_interp_block_stats.links_falls, 1000u) << name << ": the waits fell into the next memo";
                if (idle) {
                    EXPECT_GT(g_idle_skip_count, 0u) << name << ": idle skip took the waits";
                    EXPECT_GT(g_interp_block_stats.links_idle_falls, 100u) << name << ": falls with idle notes on";
                }
                EXPECT_EQ(word_at(cached, 0x80110000), 0u) << name << ": every wait ended";
            },
            true);
}

// Timer interrupts landing in a loop whose body the block bound cuts in
// two, the first falling into the second and the second's branch back to
// the first: a ring whose first leg falls, for rows whose handler rewrites
// a word the loop loads back or moves the count: plain, in PGXP geometry
// and CPU modes, the state, the words' and registers' shadows and scalars
// and each interrupt's instruction as the uncached loop leaves them; most
// falls are taken inside the ring's runs.
TEST_F(BlockCache, RingsWithAFallingLegMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_block_fall_ring";
    watch_words(0x80110020, 0x80110044);
    watch_words(0x80110800, 0x801108A0);
    scalars_too = true;
    against_uncached_pgxp_modes(program, 100);
    for (const int mode : {0, 2}) {
        modes_off();
        pgxp_cpu = mode == 2;
        const Outcome o = run(program, true);
        // (The loop is the program's only cycle of memos: none is found with no fall leg.)
        EXPECT_GT(g_interp_block_stats.cycle_kept, 5u) << mode << ": the loop's passes ran as a ring";
        EXPECT_GT(g_interp_block_stats.links_falls, 30000u) << mode << ": its falls among them";
        EXPECT_NE(word_at(o, 0x80110860), 0u) << mode << ": the last row ran";
    }
    modes_off();
}

// Timer interrupts landing in a loop of a count's test, a body the block
// bound cuts and the rest of it, which multiplies: the body falls into a
// block that is never a leg, so the loop makes no ring, and runs of linked
// memos begin at the test (interp_block_fall_units): plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// scalars and each interrupt's instruction as the uncached loop leaves them.
TEST_F(BlockCache, FallsIntoAMultiplyingBlockMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_block_fall_units";
    watch_words(0x80110020, 0x80110044);
    watch_words(0x80110800, 0x801108A0);
    scalars_too = true;
    against_uncached_pgxp_modes(program, 100);
    const Outcome o = run(program, true);
    // (The walk from the test meets the fall into a block that is never a
    // leg: no way back, so the test begins runs of linked memos.)
    EXPECT_GT(g_interp_block_stats.links_runs, 30000u) << "runs of linked memos from the count's test";
    EXPECT_NE(word_at(o, 0x80110860), 0u) << "the last row ran";
    modes_off();
}

// Timer interrupts landing in an inner loop whose successors change, inside
// an outer loop whose first block the bound cuts to fall into the inner
// loop's: the blocks from the inner loop make no ring with the fall among
// them, and are legs without it: plain, in PGXP geometry and CPU modes, the
// state and each interrupt's instruction as the uncached loop leaves them;
// the inner loop's passes run as legs.
TEST_F(BlockCache, LegsMeetingAFallOutOfTheirRingMatchTheUncachedLoopUnderInterrupts) {
    const char* const program = "interp_block_fall_legs";
    watch_words(0x80110000, 0x8011000C);
    against_uncached_pgxp_modes(program, 40);
    uint32_t t2 = 0, t3 = 0, t7 = 0, t9 = 0, t4 = 0;
    for (uint32_t s2 = 40; s2; --s2) {
        for (int k = 0; k < 16; ++k) {
            t2 += s2;
            t3 ^= t2;
        }
        for (uint32_t t0 = 600; t0;) {
            const bool odd = t0 & 1;
            --t0;
            if (odd) {
                t7 += t3;
                t9 ^= t7;
            }
            t9 += t0;
            t4 = t9 << 1;
        }
    }
    for (const int mode : {0, 2}) {
        modes_off();
        pgxp_cpu = mode == 2;
        const Outcome o = run(program, true);
        // (With the fall as a leg the search finds none: legs run only where it searches again without.)
        EXPECT_GT(g_interp_block_stats.cycle_more, 200u) << mode << ": the inner loop's passes ran as legs";
        EXPECT_EQ(word_at(o, 0x80110000), t9) << mode;
        EXPECT_EQ(word_at(o, 0x80110004), t7) << mode;
        EXPECT_EQ(word_at(o, 0x80110008), t4) << mode;
    }
    modes_off();
}

// The sums the kept-epoch programs leave, as their loops compute them.
struct KeptSums {
    uint32_t a = 0, b = 0;
};
KeptSums kept_smc_sums() {
    KeptSums k;
    uint32_t rewrites = 0;
    for (uint32_t s2 = 4000; s2; --s2) {
        k.a += 3 + rewrites;
        if ((s2 & 63) == 0) ++rewrites;
    }
    k.b = rewrites;
    return k;
}
KeptSums kept_refill_sums() {
    KeptSums k;
    for (uint32_t s2 = 3000; s2; --s2) {
        k.a += 66;
        uint32_t v0 = s2 + s2, v1 = v0 ^ s2;
        v0 += v1 << 3;
        v1 ^= v0 >> 2;
        v0 += v1;
        v1 ^= v0 << 1;
        v0 += v1;
        v0 += v1 >> 5;
        v1 ^= v0;
        v0 += v1 << 2;
        v1 ^= v0 >> 3;
        v0 += v1;
        v1 ^= v0 << 4;
        v0 += v1;
        v0 += v1 >> 1;
        v1 ^= v0;
        v0 += v1;
        k.b += v0 & 0xFFFF;
    }
    return k;
}
KeptSums kept_isc_sums() {
    KeptSums k;
    for (uint32_t s2 = 3000; s2; --s2) {
        k.a += s2;
        k.b ^= k.a;
        k.b += k.a << 1;
    }
    return k;
}

// A chain goes on in the epoch the last one left only where nothing it rests
// on moved in between. Each program moves one such thing outside the chain
// or at the step that ended it, while the blocks the epoch took run before
// and after: a store over the word of a function the chain runs linked,
// which the lean steps leave to the settled step; a routine run outside the
// chain (device events it leaves at, their interrupt flag set already)
// evicting the line of a loop whose words hit; stores with the cache
// isolated marking a running loop's line invalid. The sums, cycles and
// registers as the uncached loop has them, with the cache model on and off,
// and chains that went on in their epoch all the same.
TEST_F(BlockCache, KeptEpochsSeeWhatMovedOutsideTheChain) {
    const struct {
        const char* program;
        uint32_t a_at, b_at;  // where the sums are: a register (below 32) or a RAM word
        KeptSums (*sums)();
        uint64_t kept;  // more epochs kept than this (0: not asked)
    } k_cases[] = {{"interp_kept_smc", 4, 5, kept_smc_sums, 20},
                   {"interp_kept_refill", 0x80110000, 0x80110004, kept_refill_sums, 100},
                   {"interp_kept_isc", 20, 22, kept_isc_sums, 0}};
    for (const auto& c : k_cases)
        for (const bool off : {false, true}) {
            icache_off = off;
            const std::string name = std::string(c.program) + (off ? " (cache model off)" : "");
            const Outcome plain = run(c.program, false);
            const Outcome cached = run(c.program, true);
            if (c.kept) {
                EXPECT_GT(g_interp_block_stats.epochs_kept, c.kept) << name << ": chains went on in their epoch";
            }
            expect_same(plain, cached, name);
            const KeptSums want = c.sums();
            for (const Outcome* o : {&plain, &cached}) {
                const char* const run = o == &plain ? " uncached" : " cached";
                EXPECT_EQ(want.a, c.a_at < 32 ? reg(*o, int(c.a_at)) : word_at(*o, c.a_at)) << name << run;
                EXPECT_EQ(want.b, c.b_at < 32 ? reg(*o, int(c.b_at)) : word_at(*o, c.b_at)) << name << run;
            }
        }
    icache_off = false;
}

TEST_F(BlockCache, SelfModifyingCodeAndDelaySlotFaults) {
    const Outcome plain = run("interp_block_smc", false);
    const Outcome cached = run("interp_block_smc", true);
    expect_same(plain, cached, "interp_block_smc");
    EXPECT_EQ(1275u, reg(cached, 4)) << "each pass ran the ADDIU its predecessor wrote (1 + 2 + ... + 50)";
    EXPECT_EQ(630u, reg(cached, 5)) << "each call ran the rewritten function (3 + 6 + ... + 60)";
    EXPECT_EQ(0x80110003u, reg(cached, 22)) << "BadVaddr";
    EXPECT_EQ(0x80000010u, reg(cached, 21) & 0x8000007Cu) << "Cause: load address error, BD set";
    EXPECT_EQ(0u, reg(cached, 25)) << "the branch did not go on after the faulting slot";
    EXPECT_GT(g_interp_block_stats.stale, 0u) << "rewritten code was decoded again";
}

}  // namespace

// ---- Dispatcher-level cases (no scheduler) ----------------------------------

namespace interp_cases {
using namespace interp_test;
using namespace interp_test::mips;

constexpr uint32_t k_code = 0x80020000;
constexpr uint32_t T0 = 8, T1 = 9, T2 = 10, T3 = 11, T4 = 12, T5 = 13, S6 = 22, S7 = 23, RA = 31;

constexpr uint32_t special(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t fn) { return r(0, rs, rt, rd, sa, fn); }

struct Case {
    const char* name;
    std::vector<uint32_t> words;
    uint32_t stop;        // 0: one dispatch with no stop; else run to it
    bool one_dispatch;    // one dispatch call with `stop`, not a run
    bool lean = false;    // a settled loop the lean runner takes (cached run)
    bool game_started = false;  // run with the game's start already detected
    // Its SH writes a device register: a widescreen site on it writes another
    // value, and the loop waiting on that device then spins to the run's cap.
    bool device_halfword_store = false;
};

constexpr uint32_t bne(uint32_t rs, uint32_t rt, int32_t off) { return i(5, rs, rt, uint32_t(off)); }
constexpr uint32_t swl(uint32_t rt, uint32_t base, int32_t off) { return i(0x2A, base, rt, uint32_t(off)); }
constexpr uint32_t swr(uint32_t rt, uint32_t base, int32_t off) { return i(0x2E, base, rt, uint32_t(off)); }
constexpr uint32_t j(uint32_t target) { return 2u << 26 | ((target >> 2) & 0x3FFFFFF); }
constexpr uint32_t S4 = 20, S5 = 21, T6 = 14, S0 = 16, S1 = 17, S2 = 18, S3 = 19;

// Every decoded kind, r0 as a destination, loads and stores of each width,
// branches both ways with work in their delay slots, linking branches and a
// multiply result read in a delay slot.
std::vector<uint32_t> all_kinds() {
    return {
        lui(S6, 0x8010), ori(T0, 0, 0x8765), lui(T1, 0xF00F), ori(T1, T1, 0x1234),
        special(0, T1, T2, 4, 0x00), special(0, T1, T3, 4, 0x02), special(0, T1, T4, 4, 0x03),
        special(T0, T1, T2, 0, 0x04), special(T0, T1, T3, 0, 0x06), special(T0, T1, T4, 0, 0x07),
        special(T0, T1, T5, 0, 0x20), special(T0, T1, T5, 0, 0x21), special(T5, T1, T5, 0, 0x22),
        special(T5, T0, T5, 0, 0x23), special(T0, T1, T2, 0, 0x24), special(T0, T1, T3, 0, 0x25),
        special(T0, T1, T4, 0, 0x26), special(T0, T1, T5, 0, 0x27), special(T1, T0, T2, 0, 0x2A),
        special(T1, T0, T3, 0, 0x2B), special(T0, T1, 0, 0, 0x21) /* r0 stays 0 */,
        i(8, T0, T4, 0xFFF0), i(9, T0, T5, 0x8000), i(0x0A, T1, T2, 5), i(0x0B, T1, T3, 0xFFFF),
        i(0x0C, T1, T4, 0xFF0F), i(0x0E, T1, T5, 0x5555), i(0x0F, 0, 0, 0x1234),
        sw(T1, S6, 0), i(0x29, S6, T0, 4), i(0x28, S6, T0, 7), i(0x20, S6, T2, 3), i(0x24, S6, T3, 3),
        i(0x21, S6, T4, 2), i(0x25, S6, T5, 4), lw(T0, S6, 4), sw(T2, S6, 8), sw(T3, S6, 12),
        special(T0, T1, 0, 0, 0x18) /* mult */, beq(T0, T0, 2), special(0, 0, T2, 0, 0x12) /* mflo in slot */,
        addiu(T3, 0, 99) /* skipped */, i(5, T0, T0, 3), addiu(T4, T4, 1) /* bne not taken, slot runs */,
        i(6, 0, 0, 1), sw(T4, S6, 16) /* blez r0 taken */, addiu(T5, 0, 1) /* skipped */,
        i(7, T1, 0, 1), sw(T5, S6, 20) /* bgtz of a negative: not taken */, addiu(T0, 0, -4),
        i(1, T0, 0, 1), addiu(T1, 0, 7) /* bltz taken */, addiu(T2, 0, 1), i(1, T0, 1, 1), nop() /* bgez no */,
        i(1, T0, 16, 1), nop() /* bltzal taken, links */, nop(), sw(RA, S6, 24), i(1, 0, 17, 1), nop(),
        nop(), sw(RA, S6, 28), lui(RA, 0x8000), ori(RA, RA, 0x1000), jr(RA), sw(T1, S6, 32),
    };
}

constexpr uint32_t jalr(uint32_t rd, uint32_t rs) { return special(rs, 0, rd, 0, 0x09); }

// A loop whose call goes through a register to leaf A on odd passes and leaf
// B on even ones (a mask picks between their addresses); A returns by JR RA,
// B by a JALR that links S5.
std::vector<uint32_t> jalr_leaf_loop() {
    constexpr uint32_t leaf_a = k_code + 4 * 21, leaf_b = k_code + 4 * 24;
    return {lui(S6, 0x8010), addiu(T0, 0, 0x300), special(RA, 0, S3, 0, 0x25) /* or s3, ra, zero */,
            lui(S2, leaf_b >> 16), ori(S2, S2, leaf_b & 0xFFFF), lui(S1, 0), ori(S1, S1, (leaf_a ^ leaf_b) & 0xFFFF),
            lw(T1, S6, 0) /* loop */, andi(T5, T0, 1), special(0, T5, T5, 0, 0x23) /* subu t5, zero, t5 */,
            special(T5, S1, T5, 0, 0x24) /* and */, special(S2, T5, T6, 0, 0x26) /* xor t6, s2, t5 */,
            jalr(RA, T6), addu(T2, T2, T1) /* slot */, sw(T4, S6, 4), sw(S5, S6, 8), addiu(T0, T0, -1),
            bne(T0, 0, -11), i(0x0B, T4, T3, 100) /* slot */, jr(S3), nop(),
            special(T2, T0, T3, 0, 0x26) /* leaf a */, jr(RA), special(0, T3, T4, 3, 0) /* slot */,
            special(0, T2, T3, 1, 0x02) /* leaf b: srl */, jalr(S5, RA), addu(T4, T4, T3) /* slot */};
}

// A loop longer than a block's step bound: the block at its top is cut short
// of its branch, with stores and loads on both sides of the cut, its last
// step a load the next block's first step reads in its delay.
std::vector<uint32_t> cut_loop() {
    std::vector<uint32_t> w = {lui(S6, 0x8010), addiu(S7, 0, 300), addiu(T0, 0, 1), addiu(T1, 0, 2)};
    w.push_back(addu(T2, T0, T1)); /* loop */
    w.push_back(sw(T2, S6, 0));
    for (uint32_t k = 0; k < 26; ++k)
        w.push_back(k % 3 == 0   ? addiu(T0, T0, int32_t(k + 1))
                    : k % 3 == 1 ? special(T1, T0, T1, 0, 0x26) /* xor */
                                 : addu(T3, T3, T1));
    w.insert(w.end(), {sw(T3, S6, 4), lw(T4, S6, 0), i(0x29, S6, T0, 8) /* sh */, lw(T5, S6, 4) /* the cut */,
                       addu(T6, T6, T5) /* the load in flight */, sw(T6, S6, 12), i(0x25, S6, T1, 8) /* lhu */,
                       addu(T4, T4, T1), sw(T4, S6, 16), addiu(S7, S7, -1), bne(S7, 0, -39),
                       sw(T0, S6, 20) /* slot */, jr(RA), nop()});
    return w;
}

// A settled loop of copies in every form (ADDU or OR with r0 on either
// side, SUBU of r0, ADDIU of 0), each from the step before, and bitwise
// steps of registers and immediates, on a loaded word, a 16-bit value and
// halves that are precise or not, their results stored for the next pass's load.
std::vector<uint32_t> copy_bitwise_loop() {
    return {lui(S6, 0x8010), addiu(T0, 0, 300), lui(T1, 0x1234), ori(T1, T1, 0x0800),
            lw(T2, S6, 0) /* loop */, addu(T3, T1, 0), addu(T4, 0, T3), special(T4, 0, T5, 0, 0x23) /* subu */,
            addiu(T6, T5, 0), special(0, T6, S0, 0, 0x25) /* or s0, zero, t6 */, special(S0, 0, S1, 0, 0x25),
            ori(S2, 0, 0x0123), addu(S3, 0, S2) /* a 16-bit copy */, special(T1, T2, S4, 0, 0x24) /* and */,
            special(S4, T1, S5, 0, 0x25) /* or */, special(S5, T2, S4, 0, 0x26) /* xor */,
            special(T1, S4, S5, 0, 0x27) /* nor */, andi(T3, S5, 0xFFF0), ori(T4, T3, 0), ori(T5, S3, 0x7000),
            i(0x0E, T5, T6, 0x00FF) /* xori */, special(S3, T6, S0, 0, 0x24), addiu(T2, T2, 0x10),
            special(0, T2, S2, 3, 0) /* sll */, sw(T2, S6, 0), sw(S1, S6, 4), sw(T6, S6, 8), sw(S5, S6, 12),
            sw(S0, S6, 16), addiu(T0, T0, -1), bne(T0, 0, -27), sw(T4, S6, 20) /* slot */, jr(RA), nop()};
}

// A settled loop of shifts by 16, by a constant and through a register,
// of a loaded word, of its halves moved, and of a 16-bit value and its
// scalar moved up and back.
std::vector<uint32_t> shift16_loop() {
    return {lui(S6, 0x8010), addiu(T0, 0, 300), addiu(S0, 0, 16), ori(T1, 0, 0x1234),
            lw(T2, S6, 0) /* loop */, special(0, T2, T3, 16, 0x00) /* sll */, special(0, T3, T4, 16, 0x03) /* sra */,
            special(0, T3, T5, 16, 0x02) /* srl */, special(0, T1, T6, 16, 0x00), special(S0, T6, S1, 0, 0x07) /* srav */,
            special(S0, T1, S2, 0, 0x04) /* sllv */, special(S0, S2, S3, 0, 0x06) /* srlv */, addiu(T2, T2, 0x1111),
            sw(T2, S6, 0), sw(T4, S6, 4), sw(S1, S6, 8), sw(S3, S6, 12), addiu(T0, T0, -1), bne(T0, 0, -15),
            sw(T5, S6, 16) /* slot */, jr(RA), nop()};
}

// A self-loop whose copies and sums remake the same values from registers
// it leaves alone (one of LUI and ORI), a C loop's constants kept in
// registers: endless, storing into a data word; counted by a byte loaded
// from the code, storing into a data word, its last pass stopped part-way
// in CPU mode by a shift of 0 between the two writes of a register the
// fixed steps write twice; and the same storing mid-pass over the immediate
// of its own ADDIU, which it keeps.
std::vector<uint32_t> fixed_values_loop(int shape) {
    constexpr uint32_t V0 = 2, V1 = 3, A0 = 4, A1 = 5, A2 = 6, A3 = 7;
    const auto move = [](uint32_t d, uint32_t s) { return special(s, 0, d, 0, 0x25); };
    std::vector<uint32_t> w = {lui(A3, 0xE235), ori(A3, A3, 0xE9C4), addiu(A1, 0, 235), addiu(A2, 0, 1)};
    if (shape == 0) {
        w.insert(w.end(), {lui(T0, 0x8010), addiu(T0, T0, 0x40), move(A0, T0), move(V1, T0),
                           i(0x29, V1, A2, 0) /* loop: sh */, move(V0, A3), move(V1, A0), addiu(V0, V0, 1),
                           andi(A0, V0, 0xFFFF), bne(A0, A1, -6), move(A0, T0) /* slot */, jr(RA), nop()});
    } else if (shape == 1) {
        w.insert(w.end(), {lui(T0, 0x8010), addiu(T0, T0, 0x44), lui(S6, 0x8002), i(0x24, S6, S2, 1) /* lbu */,
                           special(0, S2, S2, 8, 0) /* sll */, move(A0, T0), move(V1, T0),
                           i(0x29, V1, A2, 0) /* loop: sh */, move(V0, A3), move(V1, A0), addiu(V0, V0, 1),
                           andi(A0, V0, 0xFFFF), addiu(S2, S2, -1), special(0, S2, T5, 3, 0) /* sll */,
                           bne(S2, 0, -8), move(A0, T0) /* slot */, jr(RA), nop()});
    } else {
        w.insert(w.end(), {lui(T0, 0x8002), addiu(T0, T0, 4 * 12) /* the loop's ADDIU */, i(0x24, T0, S2, 1 - 4 * 12),
                           special(0, S2, S2, 5, 0) /* sll */, move(A0, T0), move(V1, T0), move(V0, A3) /* loop */,
                           move(V1, A0), addiu(V0, V0, 1), i(0x29, V1, A2, 0) /* sh */, andi(A0, V0, 0xFFFF),
                           addiu(S2, S2, -1), bne(S2, 0, -7), move(A0, T0) /* slot */, jr(RA), nop()});
    }
    return w;
}

std::vector<Case> cases() {
    std::vector<Case> c;
    c.push_back({"all kinds", all_kinds(), k_stop, false});
    c.push_back({"settled loop longer than a block, its top cut short of its branch", cut_loop(), k_stop, false, true});
    c.push_back({"unsupported mid-block", {addiu(T0, 0, 1), addiu(T1, 0, 2), 0xC0000000u /* LWC0 */, addiu(T2, 0, 3)}, 0, true});
    c.push_back({"unsupported first", {0x44000000u /* COP1 */}, 0, true});
    c.push_back({"guard in a tight loop", {addiu(T0, T0, 1), beq(0, 0, -2), nop()}, 0, true});
    c.push_back({"guard in a long loop", {addiu(T0, T0, 1), addiu(T1, T1, 2), addiu(T2, T2, 3), addiu(T3, T3, 4),
                                          addiu(T4, T4, 5), beq(0, 0, -6), addiu(T5, T5, 1)}, 0, true});
    c.push_back({"stop inside a straight run", {addiu(T0, 0, 1), addiu(T1, 0, 2), addiu(T2, 0, 3), addiu(T3, 0, 4),
                                                addiu(T4, 0, 5), jr(RA), nop()}, k_code + 12, true});
    c.push_back({"load address error mid-block", {lui(S6, 0x8010), addiu(T0, 0, 1), lw(T1, S6, 2), addiu(T2, 0, 3)}, 0, true});
    c.push_back({"store address error in a delay slot", {lui(S6, 0x8010), beq(0, 0, 2), sw(T0, S6, 1), addiu(T2, 0, 3)}, 0, true});
    c.push_back({"misaligned jump target", {lui(T0, 0x8002), ori(T0, T0, 0x102), jr(T0), addiu(T1, 0, 1)}, 0, true});
    c.push_back({"branch in a delay slot", {nop(), beq(0, 0, 3), beq(0, 0, 5), nop()}, 0, true});
    c.push_back({"call and return in place", {lui(T0, 0), jal(k_code + 0x40), addiu(T1, 0, 5), addiu(T2, T1, 1),
                                              lui(RA, 0x8000), ori(RA, RA, 0x1000), jr(RA), nop(), nop(), nop(), nop(),
                                              nop(), nop(), nop(), nop(), nop(), addiu(T1, T1, 10), jr(RA), nop()},
                  k_stop, false});
    // Settled loops (their second pass on runs from the lean runner).
    // The last pass's store goes into the running block instead of the data
    // page; the rewritten word runs right after it.
    c.push_back({"store rewriting a later word of the running block",
                 {lui(S4, 0x8010), lui(S7, 0xFFF2), ori(S7, S7, 4 * 11), addiu(T0, 0, 4), lui(T3, 0x2529),
                  ori(T3, T3, 5), i(0x0B, T0, T4, 2) /* loop: sltiu */, special(0, T4, T5, 0, 0x23),
                  special(T5, S7, T5, 0, 0x24), addu(S6, S4, T5), sw(T3, S6, 0), addiu(T1, T1, 1) /* rewritten */,
                  addiu(T0, T0, -1), bne(T0, 0, -8), nop(), jr(RA), nop()},
                 k_stop, false, true});
    // The same across a page's end: the loop's block runs on into the next
    // page, where the store rewrites its word.
    {
        std::vector<uint32_t> w = {lui(S4, 0x8010), lui(S7, 0xFFF2), ori(S7, S7, 4 * 1026), addiu(T0, 0, 4),
                                   lui(T3, 0x2529), ori(T3, T3, 5)};
        w.resize(1021, nop());
        for (const uint32_t x : {i(0x0B, T0, T4, 2) /* loop: sltiu */, special(0, T4, T5, 0, 0x23),
                                 special(T5, S7, T5, 0, 0x24), addu(S6, S4, T5) /* the page's end before it */,
                                 sw(T3, S6, 0), addiu(T1, T1, 1) /* rewritten */, addiu(T0, T0, -1), bne(T0, 0, -8),
                                 nop(), jr(RA), nop()})
            w.push_back(x);
        c.push_back({"store rewriting a word of the running block past its page's end", w, k_stop, false, true});
    }
    c.push_back({"load delay across block ends",
                 {lui(S6, 0x8010), addiu(T0, 0, 5), sw(T0, S6, 0), sw(T0, S6, 4),
                  addu(T2, T2, T3) /* last pass's slot load */, lw(T1, S6, 0), addu(T4, T4, T1),
                  addiu(T0, T0, -1), bne(T0, 0, -5), lw(T3, S6, 4) /* slot */, addu(T5, T3, T3), jr(RA), nop()},
                 k_stop, false, true});
    c.push_back({"device register and scratchpad loads in a settled loop",
                 {lui(S7, 0x1F80), addiu(T0, 0, 4), lw(T1, S7, 0x1070), i(0x24, S7, T2, 0x100),
                  addiu(T0, T0, -1), bne(T0, 0, -4), i(0x29, S7, T0, 0x104), jr(RA), nop()},
                 k_stop, false, true});
    // Each pass leaves the lean chain twice and comes back: a device read
    // ends its block for the post-step handling, and the slot's load is
    // still pending at the loop's head, which an uncached step takes.
    c.push_back({"settled loop leaving the chain at a device read and a pending load each pass",
                 {lui(S6, 0x8010), lui(S7, 0x1F80), addiu(T0, 0, 40), addu(T2, T2, T3) /* loop */,
                  lw(T1, S7, 0x1070), addu(T4, T4, T1), addiu(T0, T0, -1), bne(T0, 0, -5),
                  lw(T3, S6, 0) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    c.push_back({"load address error on a settled pass",
                 {lui(S6, 0x8010), addiu(T0, 0, 3), lw(T1, S6, 0), addiu(S6, S6, 2), addiu(T0, T0, -1),
                  bne(T0, 0, -4), nop(), jr(RA), nop()},
                 0, true, true});
    c.push_back({"store address error in a settled loop's delay slot",
                 {lui(S6, 0x8010), addiu(S6, S6, -2), addiu(T0, 0, 3), addiu(S6, S6, 2), addiu(T0, T0, -1),
                  bne(T0, 0, -3), sw(T0, S6, 0), jr(RA), nop()},
                 0, true, true});
    c.push_back({"settled blocks chained through a call and a return",
                 {addiu(T0, 0, 6), lui(S5, 0x8002), ori(S5, S5, 0x40), addiu(T0, T0, -1), jr(S5),
                  addiu(T1, T1, 1), addiu(T2, T2, 2) /* back here */, bne(T0, 0, -5), nop(), jr(RA), nop(),
                  nop(), nop(), nop(), nop(), nop(), addiu(T3, T3, 3) /* 0x40 */, lui(S6, 0x8002),
                  ori(S6, S6, 0x18), jr(S6), addiu(T4, T4, 4)},
                 k_stop, false, true});
    // A chain B, A, B, ... where A's delay slot (taken by the full step)
    // rewrites a word of B on the last pass only: B, already taken earlier in
    // the chain, must be checked again.
    c.push_back({"delay-slot store rewriting a block the chain already took",
                 {lui(S4, 0x8010), lui(S7, 0xFFF2), ori(S7, S7, 4 * 21), addiu(T0, 0, 6), lui(T3, 0x2529),
                  ori(T3, T3, 5), i(0x0B, T0, T4, 2) /* A: sltiu */, special(0, T4, T5, 0, 0x23),
                  special(T5, S7, T5, 0, 0x24), addu(S6, S4, T5), addiu(T0, T0, -1), j(k_code + 4 * 20),
                  sw(T3, S6, 0) /* slot */, nop(), nop(), nop(), nop(), nop(), nop(), nop(),
                  addiu(T2, T2, 1) /* B */, addiu(T1, T1, 1) /* rewritten */, bne(T0, 0, -17), nop(), jr(RA), nop()},
                 k_stop, false, true});
    // Settled stores of each width into the scratchpad and RAM; the last
    // pass's first store goes into the kernel area instead.
    c.push_back({"settled stores into the kernel area, the scratchpad and RAM",
                 {lui(S4, 0x8010), lui(S7, 0x1F80), lui(S5, 0xFFF0), ori(S5, S5, 0x800), addiu(T0, 0, 5),
                  i(0x0B, T0, T4, 2) /* loop: sltiu */, special(0, T4, T5, 0, 0x23), special(T5, S5, T5, 0, 0x24),
                  addu(S6, S4, T5), sw(T0, S6, 0x40), i(0x29, S7, T0, 0x100), i(0x28, S4, T0, 0x13),
                  sw(T0, S4, 0x20), addiu(T0, T0, -1), bne(T0, 0, -10), i(0x29, S4, T0, 0x30) /* slot */,
                  lw(T1, S7, 0x100), jr(RA), nop()},
                 k_stop, false, true});
    // A settled loop's loads and stores of each width, through KSEG2 over
    // the same RAM words on its last 7 passes: the bus reads 0 there and
    // drops the stores.
    c.push_back({"settled loads and stores going on through KSEG2",
                 {lui(S4, 0x8010), lui(T1, 0x1234), ori(T1, T1, 0x5678), sw(T1, S4, 0), sw(T1, S4, 4),
                  sw(T1, S4, 8), sw(T1, S4, 12), addiu(T0, 0, 300), i(0x0B, T0, T4, 8) /* loop: sltiu */,
                  special(0, T4, T4, 30, 0x00), addu(S6, S4, T4), lw(T1, S6, 0), i(0x25, S6, T2, 6),
                  i(0x20, S6, T3, 9), i(0x21, S6, T5, 12), sw(T0, S6, 0x40), i(0x29, S6, T0, 0x44),
                  i(0x28, S6, T0, 0x48), addu(S1, S1, T1), addu(S2, S2, T2), addu(S3, S3, T3), addiu(T0, T0, -1),
                  bne(T0, 0, -15), addu(S5, S5, T5) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // A settled loop reading unaligned words by LWL/LWR pairs from RAM and
    // the scratchpad; an LWL right after an LW of its register merges with
    // the value still in flight (not the one before the LW), and an LWR in
    // the delay slot.
    c.push_back({"settled loop reading unaligned words by LWL and LWR",
                 {lui(S6, 0x8010), lui(S7, 0x1F80), lui(T1, 0x1122), ori(T1, T1, 0x3344), sw(T1, S6, 0),
                  lui(T1, 0x5566), ori(T1, T1, 0x7788), sw(T1, S6, 4), lui(T1, 0xA1B2), ori(T1, T1, 0xC3D4),
                  sw(T1, S7, 0x20), lui(T1, 0xE5F6), ori(T1, T1, 0x0718), sw(T1, S7, 0x24), addu(S0, 0, 0),
                  addu(S1, 0, 0), addu(S2, 0, 0), addu(S3, 0, 0), addu(T5, 0, 0), addiu(T0, 0, 300),
                  lwl(T2, S6, 4) /* loop */, lwr(T2, S6, 1), addu(S0, S0, T2), addu(T3, T0, 0), lw(T3, S6, 0),
                  lwl(T3, S6, 6) /* the LW's value in flight */, addu(S1, S1, T3), lwl(T4, S7, 0x25),
                  lwr(T4, S7, 0x22) /* scratchpad */, addu(S2, S2, T4), addu(S3, S3, T5), lw(T5, S6, 4),
                  addiu(T0, T0, -1), bne(T0, 0, -14), lwr(T5, S6, 2) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // A settled loop storing unaligned words by SWL/SWR into RAM and the
    // scratchpad, reading them back, with an SWR in the delay slot.
    c.push_back({"settled loop storing unaligned words by SWL and SWR",
                 {lui(S6, 0x8010), lui(S7, 0x1F80), lui(T1, 0x1122), ori(T1, T1, 0x3344), sw(T1, S6, 0),
                  sw(T1, S6, 4), sw(T1, S7, 0x20), sw(T1, S7, 0x24), addu(S0, 0, 0), addu(S1, 0, 0),
                  addu(S2, 0, 0), addiu(T0, 0, 300), addiu(T1, T1, 0x101) /* loop */, swl(T1, S6, 5),
                  swr(T1, S6, 2), swl(T1, S7, 0x23), swr(T1, S7, 0x25), lw(T2, S6, 0), lw(T3, S7, 0x24),
                  lw(T4, S6, 4), addu(S0, S0, T2), addu(S1, S1, T3), addu(S2, S2, T4), addiu(T0, T0, -1),
                  bne(T0, 0, -13), swr(T1, S6, 7) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // The delay-slot store rewriting a block the chain already took, made
    // by an SWL whose aligned word is the whole register.
    c.push_back({"delay-slot SWL rewriting a block the chain already took",
                 {lui(S4, 0x8010), lui(S7, 0xFFF2), ori(S7, S7, 4 * 21), addiu(T0, 0, 6), lui(T3, 0x2529),
                  ori(T3, T3, 5), i(0x0B, T0, T4, 2) /* A: sltiu */, special(0, T4, T5, 0, 0x23),
                  special(T5, S7, T5, 0, 0x24), addu(S6, S4, T5), addiu(T0, T0, -1), j(k_code + 4 * 20),
                  swl(T3, S6, 3) /* slot */, nop(), nop(), nop(), nop(), nop(), nop(), nop(),
                  addiu(T2, T2, 1) /* B */, addiu(T1, T1, 1) /* rewritten */, bne(T0, 0, -17), nop(), jr(RA), nop()},
                 k_stop, false, true});
    // More transfers than the interrupt check's poll interval, with a load
    // left in the batch at each transfer.
    // A loop of loads, stores, a product and a branch each way over some
    // thirty device deadlines: the lean charges serve each at the charge
    // that reaches it, as the settled steps would.
    c.push_back({"settled loop of loads, stores and a product across many device deadlines",
                 {lui(S6, 0x8010), addiu(T0, 0, 0x3000), lw(T1, S6, 0) /* loop */, addu(T2, T2, T1), sw(T2, S6, 4),
                  special(T2, T0, 0, 0, 0x18) /* mult */, lw(T3, S6, 8), special(T4, T3, T4, 0, 0x26) /* xor */,
                  special(0, 0, T5, 0, 0x12) /* mflo */, addu(T4, T4, T5), i(0x29, S6, T4, 12) /* sh */,
                  i(0x24, S6, T6, 13) /* lbu */, addu(T2, T2, T6), andi(T5, T0, 1), beq(T5, 0, 2),
                  addiu(T0, T0, -1) /* slot */, addiu(T2, T2, 3), bne(T0, 0, -16), sw(T4, S6, 16) /* slot */, jr(RA),
                  nop()},
                 k_stop, false, true});
    c.push_back({"long chain across the check's poll interval",
                 {lui(S6, 0x8010), lui(T0, 1), ori(T0, T0, 0x2000), lw(T1, S6, 0), addiu(T0, T0, -1),
                  bne(T0, 0, -3), addu(T2, T2, T1), jr(RA), nop()},
                 k_stop, false, true});
    // PGXP's steady passes: a word load of a word with no live shadow, a
    // bitwise result a plain step overwrites before the pass ends, and a
    // word store of a register with an empty shadow, the same on every pass.
    // A spin until an interrupt: its passes after the first are counted at
    // once, up to the dispatch's end as the uncached passes reach it.
    c.push_back({"spin on itself writing no register until the dispatch ends",
                 {addiu(S0, 0, 5), beq(S0, S0, -1) /* spin */, special(S0, S0, 0, 0, 0x21) /* slot */, jr(RA), nop()},
                 0, true, true});
    // The same with register writes: a constant set again on every pass ends
    // each as it began from the second on; a bit toggled on every pass ends
    // none so, and its passes run one by one to the same end.
    c.push_back({"spin on itself setting a constant until the dispatch ends",
                 {addiu(S0, 0, 5), beq(S0, S0, -1) /* spin */, lui(S1, 0x2593) /* slot */, jr(RA), nop()},
                 0, true, true});
    c.push_back({"spin on itself toggling a bit until the dispatch ends",
                 {addiu(S0, 0, 5), beq(S0, S0, -1) /* spin */, i(0x0E, S1, S1, 1) /* slot: xori */, jr(RA), nop()},
                 0, true, true});
    // A wait on a RAM word nothing writes: plain or tracked, its passes after
    // the first are counted at once as the spin's are.
    c.push_back({"poll on itself of a RAM word nothing writes until the dispatch ends",
                 {lui(S6, 0x8010), lw(S2, S6, 0x80), nop(), lw(S1, S6, 0x80) /* poll */, nop(),
                  beq(S1, S2, -3), nop() /* slot */, jr(RA), nop()},
                 0, true, true});
    // The same with a count moving on each pass, which no pass ends as it
    // began; and with a constant set before the ADDIU, which every pass does.
    c.push_back({"poll on itself of a RAM word counting its passes until the dispatch ends",
                 {lui(S6, 0x8010), lw(S2, S6, 0x80), nop(), lw(S1, S6, 0x80) /* poll */, addiu(S3, S3, 3),
                  beq(S1, S2, -3), nop() /* slot */, jr(RA), nop()},
                 0, true, true});
    c.push_back({"poll on itself of a RAM word adding to a constant it sets until the dispatch ends",
                 {lui(S6, 0x8010), lw(S2, S6, 0x80), addiu(S3, 0, 8), lw(S1, S6, 0x80) /* poll */, addiu(S3, 0, 5),
                  beq(S1, S2, -3), addiu(S3, S3, 3) /* slot */, jr(RA), nop()},
                 0, true, true});
    // A C loop's test of two words through a pointer it remakes on every
    // pass (a fixed step's sum of a LUI base, then a load's register),
    // beside an AND of a moving count: both bitwise results left for the
    // next pass to write first, their halves as the values decide, the
    // last passes stopped part-way by a shift of 0.
    c.push_back({"steady PGXP self-loop leaving bitwise results, loading through a pointer it remakes",
                 {lui(S6, 0x8010), addiu(T1, 0, 0x2000), sw(T1, S6, 8), addiu(T1, 0, -0x7000), sw(T1, S6, 12),
                  addiu(T1, 0, 0x3FFF), special(0, T1, T1, 4, 0x00) /* sll */, sw(T1, S6, 0x10), lw(S5, S6, 0x10),
                  lui(S0, 1), addiu(S1, 0, 0), sw(S0, S6, 0x90) /* loop */, addiu(T0, 0, 1),
                  special(0, T0, T0, 3, 0x00) /* sll */, addu(T0, S6, T0), lw(T1, T0, 0), lw(T0, T0, 4),
                  addiu(S1, S1, 0x0C35), special(T1, T0, T1, 0, 0x25) /* or */, special(S1, S5, T6, 0, 0x24) /* and */,
                  special(0, S0, T5, 4, 0x02) /* srl */, addiu(S0, S0, -1), bne(S0, 0, -12), nop() /* slot */,
                  sw(T6, S6, 0x94), sw(T1, S6, 0x98), jr(RA), nop()},
                 k_stop, false, true});
    // An ADDIU over a register a fixed step leaves with one precise half
    // (an ANDI of a LUI and ORI constant), summed between the two; and the
    // same stored there, whose store would take the kind the pass began
    // with (no steady passes).
    c.push_back({"steady PGXP self-loop whose ADDIU overwrites a register of one precise half",
                 {lui(S6, 0x8010), lui(S7, 0x1234), ori(S7, S7, 0x5678), lui(S0, 1), addiu(S1, 0, 0),
                  andi(T2, S7, 0x0F0F), addiu(T2, 0, 5) /* loop */, addu(S1, S1, T2), andi(T2, S7, 0x0F0F),
                  addiu(S0, S0, -1), bne(S0, 0, -5), nop() /* slot */, sw(T2, S6, 0x84), sw(S1, S6, 0x88), jr(RA),
                  nop()},
                 k_stop, false, true});
    c.push_back({"PGXP self-loop storing a register its ADDIU empties of the precise half it began with",
                 {lui(S6, 0x8010), lui(S7, 0x1234), ori(S7, S7, 0x5678), addiu(S0, 0, 0x300),
                  andi(T2, S7, 0x0F0F), addiu(T2, 0, 5) /* loop */, sw(T2, S6, 0x80), andi(T2, S7, 0x0F0F),
                  addiu(S0, S0, -1), bne(S0, 0, -5), nop() /* slot */, sw(T2, S6, 0x84), jr(RA), nop()},
                 k_stop, false, true});
    c.push_back({"steady PGXP self-loop with a word load, a bitwise step and a word store",
                 {lui(S6, 0x8010), lui(S0, 1), lw(S1, S6, 0x80) /* loop */, addu(S2, S2, S1),
                  special(S2, S0, S3, 0, 0x26), special(0, S3, T6, 3, 0), sw(T6, S6, 0x84), addiu(S0, S0, -1),
                  bne(S0, 0, -7), i(0x0B, T6, S3, 100) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // The same with a store walking down into the code page, which the bare
    // steps leave to the full step: a steady pass stops before it, its
    // bitwise result not yet overwritten. (In CPU mode the pointer's
    // arithmetic carries the precise shadow LUI and ORI gave it: no steady
    // passes there.)
    c.push_back({"steady PGXP self-loop stopped part-way by a store into the code page",
                 {lui(S6, 0x8002), ori(S6, S6, 0x1400), addiu(S0, 0, 0x108), i(0x24, S6, S1, 0x1000) /* loop */,
                  addu(S2, S2, S1), special(S2, S0, S3, 0, 0x26), special(0, S3, T6, 2, 0), sw(T6, S6, 0),
                  addiu(S6, S6, -4), addiu(S0, S0, -1), bne(S0, 0, -8), i(0x0B, T6, S3, 100) /* slot */, jr(RA),
                  nop()},
                 k_stop, false, true});
    // In CPU mode the shift of the bitwise result is quiet unless that is 0,
    // as it is on one pass: that steady pass stops before the shift. (The
    // shift by 0 gives its source an empty shadow on every pass.)
    c.push_back({"steady PGXP self-loop whose shift meets a 0 on one pass",
                 {lui(S6, 0x8010), lui(S0, 1), addiu(S2, 0, 0x80), lw(S1, S6, 0x80) /* loop */,
                  special(0, S2, S2, 0, 0), special(S2, S0, S3, 0, 0x26), special(0, S3, T6, 3, 0), sw(T6, S6, 0x84),
                  addiu(S0, S0, -1), bne(S0, 0, -7), i(0x0B, T6, S3, 100) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // A shift of an empty register that holds 0 on every pass (a C loop's
    // index scaled before its first lap) leaves the empty shadow as any
    // other value does: the passes run steady through it.
    c.push_back({"steady PGXP self-loop whose shift of an empty register meets a 0 on every pass",
                 {lui(S6, 0x8010), lui(S0, 1), special(0, 0, S2, 0, 0x25) /* move: 0 */,
                  special(0, S2, T6, 3, 0) /* loop: sll */, addu(S3, S3, T6), sw(T6, S6, 0x84), addiu(S0, S0, -1),
                  bne(S0, 0, -5), nop() /* slot */, jr(RA), nop()},
                 k_stop,
                 false,
                 true});
    // Half and byte stores, of r0 and of a register with an empty shadow,
    // hold a steady pass as a word store does (a C loop that clears a short
    // and sets a word on every pass); one that reaches the word a pass loads
    // keeps its passes tracked one by one.
    c.push_back({"steady PGXP self-loop with half and byte stores of r0 and of an empty shadow",
                 {lui(S6, 0x8010), lui(S0, 1), addiu(S4, 0, -8463), lw(S1, S6, 0x80) /* loop */, addu(S2, S2, S1),
                  i(0x29, S6, 0, 0x88) /* sh */, i(0x28, S6, S4, 0x8D) /* sb */, sw(S4, S6, 0x84), addiu(S0, S0, -1),
                  bne(S0, 0, -7), i(0x29, S6, S4, 0x8A) /* slot: sh */, jr(RA), nop()},
                 k_stop, false, true});
    // A C loop clearing a short of a word it then loads, bytes of r0 and of
    // an empty register over the word's other half: a half or a byte with no
    // precise part keeps the word's empty shadow empty, so the load takes
    // the empty one on every pass (the word's upper half as an empty
    // register's word store left it).
    c.push_back(
        {"steady PGXP self-loop loading a word back after its half and byte stores of r0 and of an empty register",
         {lui(S6, 0x8010), lui(S0, 1), special(0, 0, T1, 0, 0x27) /* nor: -1 */, sw(T1, S6, 0x80),
          i(0x29, S6, 0, 0x80) /* loop: sh */, lw(S1, S6, 0x80), addu(S2, S2, S1),
          special(S1, 0, T2, 0, 0x25) /* move */, i(0x28, S6, T2, 0x83) /* sb */, addiu(S0, S0, -1), bne(S0, 0, -7),
          i(0x28, S6, 0, 0x82) /* slot: sb */, sw(S2, S6, 0x88), jr(RA), nop()},
         k_stop,
         false,
         true});
    // Its stores the same on every pass, and a shift in its slot that meets
    // a 0 on its last pass: that pass stops after the stores.
    c.push_back({"steady PGXP self-loop storing the same words, its last pass stopped in the slot",
                 {lui(S6, 0x8010), lui(S0, 1), addiu(S4, 0, -8463), lw(S1, S6, 0x80) /* loop */, addu(S2, S2, S1),
                  sw(S4, S6, 0x84), i(0x29, S6, 0, 0x88) /* sh */, i(0x28, S6, S4, 0x8D) /* sb */, addiu(S0, S0, -1),
                  bne(S0, 0, -7), special(0, S0, T6, 3, 0) /* slot: sll */, jr(RA), nop()},
                 k_stop, false, true});
    // Stores of a word back where a load of the pass took it, one through a
    // pointer loaded from a word after the code, beside a store of the same
    // value each pass: every store writes what the word holds, so the
    // passes after the first steady one leave the shadows alone. Then a
    // store back of a word loaded and counted before it, and one of a word
    // whose register a later load overwrites (the last pass stops in the
    // slot: it makes the skipped stores' shadows from the registers as they
    // are): each changes the word or its shadow from pass to pass.
    c.push_back({"steady PGXP self-loop storing the same words back where it loaded them",
                 {lui(S6, 0x8010), lui(S0, 1), addiu(S4, 0, -8463), lui(T4, 0x8002), lw(T0, S6, 0x80) /* loop */,
                  lw(S1, T4, 0x40) /* the pointer */, sw(S4, S6, 0x84), lw(T1, S1, 0), sw(T0, S6, 0x80),
                  addiu(S0, S0, -1), bne(S0, 0, -7), sw(T1, S1, 0) /* slot */, jr(RA), nop(), nop(), nop(),
                  0x80100090u},
                 k_stop, false, true});
    c.push_back({"steady PGXP self-loop storing back a word it loaded and counted",
                 {lui(S6, 0x8010), lui(S0, 1), addiu(S4, 0, -8463), lw(T0, S6, 0x80) /* loop */, addiu(T0, T0, 3),
                  sw(S4, S6, 0x84), sw(T0, S6, 0x80), addiu(S0, S0, -1), bne(S0, 0, -6), nop(), jr(RA), nop()},
                 k_stop, false, true});
    c.push_back({"steady PGXP self-loop storing back a word whose register a later load takes, its last pass stopped in the slot",
                 {lui(S6, 0x8010), lui(S0, 1), addiu(T2, 0, 0x777), sw(T2, S6, 0x88), addiu(T3, 0, 0x123),
                  sw(T3, S6, 0x80), lw(T0, S6, 0x80) /* loop */, nop(), sw(T0, S6, 0x80), lw(T0, S6, 0x88),
                  addiu(S0, S0, -1), bne(S0, 0, -6), special(0, S0, T6, 3, 0) /* slot: sll */, jr(RA), nop()},
                 k_stop, false, true});
    // A byte of a bitwise result stored (a byte store reads no source
    // shadow), beside an ORI of a register into itself, which from the
    // first pass on leaves the register's value and kind as it found them
    // (the last pass, stopped in the slot in CPU mode, replays it as such).
    // Then the same around a masked count kept in a word the slot stores
    // and the next pass loads back (its kinds followed in CPU mode), the
    // byte's kind left as its value decides.
    c.push_back(
        {"steady PGXP self-loop storing a byte of a bitwise result beside an ORI of its register into itself, its last "
         "pass stopped in the slot",
         {lui(S6, 0x8010), lui(S0, 1), addiu(T3, 0, -0x56), andi(T0, T3, 0x5E) /* loop */,
          i(0x28, S6, T0, 0x8D) /* sb */, ori(T3, T3, 1), addiu(S0, S0, -1), bne(S0, 0, -5),
          special(0, S0, T6, 3, 0) /* slot: sll */, sw(T3, S6, 0x84), sw(T0, S6, 0x88), jr(RA), nop()},
         k_stop,
         false,
         true});
    c.push_back({"followed PGXP self-loop counting a masked word down beside a byte of a bitwise result",
                 {lui(S6, 0x8010), lui(S0, 1), addiu(T3, 0, -0x56), sw(S0, S6, 0x90), andi(T1, T3, 0x5E) /* loop */,
                  i(0x28, S6, T1, 0x8D) /* sb */, lw(T0, S6, 0x90), ori(T3, T3, 1), addiu(T0, T0, -7),
                  andi(T0, T0, 0xFF), addiu(S0, S0, -1), bne(S0, 0, -8), sw(T0, S6, 0x90) /* slot */, sw(T3, S6, 0x84),
                  sw(T1, S6, 0x88), jr(RA), nop()},
                 k_stop,
                 false,
                 true});
    // A half of a masked count, whose kind its value decides pass by pass,
    // stores the kind the pass made; a byte of it, none (as any byte a
    // steady pass stores).
    c.push_back(
        {"PGXP self-loop storing a half of a masked count beside an ORI of its register into itself, its last "
         "pass stopped in the slot",
         {lui(S6, 0x8010), lui(S0, 1), addiu(T3, 0, -0x56), andi(T0, S0, 0x3) /* loop */,
          i(0x29, S6, T0, 0x8C) /* sh */, ori(T3, T3, 1), addiu(S0, S0, -1), bne(S0, 0, -5),
          special(0, S0, T6, 3, 0) /* slot: sll */, sw(T3, S6, 0x84), sw(T0, S6, 0x88), jr(RA), nop()},
         k_stop,
         false,
         true});
    c.push_back(
        {"steady PGXP self-loop storing a byte of a masked count beside an ORI of its register into itself, its last "
         "pass stopped in the slot",
         {lui(S6, 0x8010), lui(S0, 1), addiu(T3, 0, -0x56), andi(T0, S0, 0x3) /* loop */,
          i(0x28, S6, T0, 0x8D) /* sb */, ori(T3, T3, 1), addiu(S0, S0, -1), bne(S0, 0, -5),
          special(0, S0, T6, 3, 0) /* slot: sll */, sw(T3, S6, 0x84), sw(T0, S6, 0x88), jr(RA), nop()},
         k_stop,
         false,
         true});
    // A count kept in a word as above, its last pass stopped before the
    // count's load (a shift of 0 in CPU mode), the loaded count stored
    // aside: the load takes the word's shadow as the kept-back store left it.
    // Then the word overwritten after the count's store by a store through
    // another base holding its address: its kind is the other store's, not
    // the count's.
    c.push_back(
        {"followed PGXP self-loop counting a masked word down, its last pass stopped by a shift of 0 before it loads "
         "the count and stores it aside",
         {lui(S6, 0x8010),
          lui(S0, 1),
          addiu(T3, 0, -0x56),
          sw(S0, S6, 0x90),
          andi(T1, T3, 0x5E) /* loop */,
          i(0x28, S6, T1, 0x8D) /* sb */,
          addiu(T6, S0, -1),
          special(0, T6, 15, 2, 0) /* sll */,
          lw(T0, S6, 0x90),
          sw(T0, S6, 0x94),
          ori(T3, T3, 1),
          addiu(T0, T0, -7),
          andi(T0, T0, 0xFF),
          addiu(S0, S0, -1),
          bne(S0, 0, -11),
          sw(T0, S6, 0x90) /* slot */,
          sw(T3, S6, 0x84),
          sw(T1, S6, 0x88),
          jr(RA),
          nop()},
         k_stop,
         false,
         true});
    c.push_back(
        {"followed PGXP self-loop counting a masked word down that a later store of a kept register through another "
         "base overwrites",
         {lui(S6, 0x8010),
          lui(S0, 1),
          addiu(T3, 0, -0x56),
          sw(S0, S6, 0x90),
          addiu(S5, S6, 0x90),
          lui(S7, 0x1234),
          andi(T1, T3, 0x5E) /* loop */,
          i(0x28, S6, T1, 0x8D) /* sb */,
          lw(T0, S6, 0x90),
          ori(T3, T3, 1),
          addiu(T0, T0, -7),
          andi(T0, T0, 0xFF),
          sw(T0, S6, 0x90),
          sw(S7, S5, 0),
          addiu(S0, S0, -1),
          bne(S0, 0, -10),
          nop() /* slot */,
          sw(T3, S6, 0x84),
          sw(T1, S6, 0x88),
          jr(RA),
          nop()},
         k_stop,
         false,
         true});
    // A masked count kept in a word that the pass stores before it loads it
    // back, beside a constant stored through a loaded pointer and a load no
    // step reads: more of its steps follow the count than stay quiet.
    c.push_back({"followed PGXP self-loop storing a masked count before it loads it back, beside a load no step reads",
                 {lui(S6, 0x8010),
                  lui(S0, 1),
                  lui(T5, 0x8010),
                  ori(T5, T5, 0x94),
                  sw(T5, S6, 0xA0),
                  lw(T4, S6, 0xA0),
                  lui(T3, 0x4AAE),
                  ori(T3, T3, 0xE773),
                  addiu(T0, 0, 0),
                  sw(T0, S6, 0x90) /* loop */,
                  sw(T3, T4, 0),
                  lw(T0, S6, 0x90),
                  lw(T2, S6, 0x98),
                  addiu(T0, T0, -6),
                  addiu(S0, S0, -1),
                  bne(S0, 0, -7),
                  andi(T0, T0, 0xFFFF) /* slot */,
                  sw(T2, S6, 0x84),
                  sw(T0, S6, 0x88),
                  jr(RA),
                  nop()},
                 k_stop,
                 false,
                 true});
    // A masked count kept in a word, beside a half loaded through a pointer
    // and stored through another, and a byte of a register no step writes
    // and a zero half stored through pointers loaded from words no store
    // reaches (one of them loaded through another; their words' shadows the
    // empty ones, as data the program's image holds): the count's word keeps
    // its kind back, the half load follows, and the two fixed stores, each
    // alone on its word, go quiet after the run's first pass.
    {
        constexpr uint32_t V0 = 2, A0 = 4, A1 = 5, A2 = 6;
        c.push_back(
            {"followed PGXP self-loop storing a masked count before it loads it back, beside a half loaded "
             "and stored through pointers",
             {lui(S6, 0x8010),
              lui(S0, 1),
              lui(T4, 0x4008),
              special(0, T4, T4, 1, 0) /* sll 1: no shadow */,
              addiu(T5, T4, 0xB1),
              sw(T5, S6, 0xA0),
              addiu(T5, T4, 0xB4),
              sw(T5, S6, 0xA4),
              addiu(T5, T4, 0xB8),
              sw(T5, S6, 0xB4),
              addiu(T5, T4, 0xC2),
              sw(T5, S6, 0xA8),
              addiu(T5, T4, 0xCC),
              sw(T5, S6, 0xAC),
              ori(T3, 0, 0x1234),
              i(0x29, S6, T3, 0xC2) /* sh */,
              addiu(A2, 0, -112),
              addiu(V0, 0, 0),
              lw(A0, S6, 0xA0) /* loop */,
              sw(V0, S6, 0x90),
              i(0x28, A0, A2, 0) /* sb */,
              lw(V0, S6, 0xA4),
              lw(A1, S6, 0xA8),
              lw(A0, V0, 0),
              lw(V0, S6, 0x90),
              i(0x29, A0, 0, 0) /* sh */,
              i(0x25, A1, A1, 0) /* lhu */,
              lw(A0, S6, 0xAC),
              addiu(V0, V0, -5),
              addiu(S0, S0, -1),
              i(0x29, A0, A1, 0) /* sh */,
              bne(S0, 0, -14),
              andi(V0, V0, 0xFFFF) /* slot */,
              sw(V0, S6, 0x88),
              jr(RA),
              nop()},
             k_stop,
             false,
             true});
    }
    // The same, its half loaded from the count's own word: the run then
    // keeps no count back, which the half would find stale.
    {
        constexpr uint32_t V0 = 2, A0 = 4, A1 = 5, A2 = 6;
        c.push_back(
            {"followed PGXP self-loop storing a masked count before it loads it back, its half loaded back "
             "through a pointer",
             {lui(S6, 0x8010),
              lui(S0, 1),
              lui(T4, 0x4008),
              special(0, T4, T4, 1, 0) /* sll 1: no shadow */,
              addiu(T5, T4, 0xB1),
              sw(T5, S6, 0xA0),
              addiu(T5, T4, 0xB4),
              sw(T5, S6, 0xA4),
              addiu(T5, T4, 0xB8),
              sw(T5, S6, 0xB4),
              addiu(T5, T4, 0x90),
              sw(T5, S6, 0xA8),
              addiu(T5, T4, 0xCC),
              sw(T5, S6, 0xAC),
              addiu(A2, 0, -112),
              addiu(V0, 0, 0),
              lw(A0, S6, 0xA0) /* loop */,
              sw(V0, S6, 0x90),
              i(0x28, A0, A2, 0) /* sb */,
              lw(V0, S6, 0xA4),
              lw(A1, S6, 0xA8),
              lw(A0, V0, 0),
              lw(V0, S6, 0x90),
              i(0x29, A0, 0, 0) /* sh */,
              i(0x25, A1, A1, 0) /* lhu */,
              lw(A0, S6, 0xAC),
              addiu(V0, V0, -5),
              addiu(S0, S0, -1),
              i(0x29, A0, A1, 0) /* sh */,
              bne(S0, 0, -14),
              andi(V0, V0, 0xFFFF) /* slot */,
              sw(V0, S6, 0x88),
              jr(RA),
              nop()},
             k_stop,
             false,
             true});
    }
    // Sums of a source with a shadow in CPU mode: a SUBU from a source with
    // one precise half whose result only a comparison reads. And a sum
    // shifted before it is overwritten, which turns 16-bit with both halves
    // precise half-way through the run (its shift then makes a scalar that
    // decides the stored word's shadow, each pass's word its own, those of
    // that turn in the words compared): no pass of it is steady in CPU mode.
    c.push_back({"steady PGXP self-loop comparing a difference from a source with one precise half",
                 {lui(S6, 0x8010), lui(S0, 1), addiu(T5, 0, 0x1234), special(0, T5, S5, 16, 0) /* sll 16 */,
                  special(S5, S0, T1, 0, 0x23) /* loop: subu */, special(T1, S5, T1, 0, 0x2B) /* sltu */,
                  addu(S2, S2, T1), sw(S2, S6, 0x84), addiu(S0, S0, -1), bne(S0, 0, -6), nop(), jr(RA), nop()},
                 k_stop, false, true});
    c.push_back({"PGXP self-loop shifting a sum that turns 16-bit with both halves precise",
                 {lui(S6, 0x8010), lui(S4, 0xFFFF), lui(S0, 1), addiu(T0, 0, 1), lui(T4, 0x8002),
                  lw(S7, T4, 0x40) /* the stores' first address, its shadow empty */, addu(T1, T0, S4) /* loop */,
                  special(0, T1, T1, 2, 3) /* sra 2 */, sw(T1, S7, 0), addiu(S7, S7, 4), addiu(T0, T0, 1),
                  addiu(S0, S0, -1), bne(S0, 0, -7), nop(), jr(RA), nop(), 0x800E0004u},
                 k_stop, false, true});
    // A self-loop of a counter's square read through MFLO and MFHI and
    // stored: the counter's scalar makes LO a 16-bit integer on the first
    // passes and a wider one from the pass whose product leaves 16 bits, and
    // HI takes the carry past 32 bits from a pass late in the run.
    c.push_back({"spin of values its copies and sums make again on every pass until the dispatch ends",
                 fixed_values_loop(0), 0, true, true});
    c.push_back({"steady PGXP self-loop of values its copies and sums make again on every pass, its last stopped part-way",
                 fixed_values_loop(1), k_stop, false, true});
    c.push_back({"PGXP self-loop of values its copies and sums make again, storing mid-pass into its own code",
                 fixed_values_loop(2), k_stop, false, true});
    c.push_back({"PGXP self-loop with a multiply whose product changes kind mid-run",
                 {lui(S6, 0x8010), addiu(S0, 0, 0x600), addiu(S1, 0, 1),
                  special(S1, S1, 0, 0, 0x18) /* loop: mult */, addiu(S1, S1, 0x31),
                  special(0, 0, T0, 0, 0x12) /* mflo */, sw(T0, S6, 0x80), special(0, 0, T1, 0, 0x10) /* mfhi */,
                  addu(S3, S3, T0), addiu(S0, S0, -1), bne(S0, 0, -8), sw(T1, S6, 0x84) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // A steady self-loop whose stores are the same on every pass, run three
    // times; between runs another register's shadow is stored over its word
    // and the stored register takes another value, so each run's first
    // steady pass meets words the pass before it did not leave.
    c.push_back({"settled PGXP self-loop storing the same words, run again after another store took them",
                 {lui(S6, 0x8010), lui(S4, 0x1234), lui(S5, 0x00AB), addiu(S7, 0, 3),
                  addiu(S0, 0, 0x200) /* outer */, sw(S4, S6, 0x84) /* inner */, i(0x29, S6, 0, 0x88) /* sh */,
                  addiu(S0, S0, -1), bne(S0, 0, -4), addu(S2, S2, S4) /* slot */, sw(S5, S6, 0x84),
                  i(0x29, S6, S5, 0x88) /* sh */, addiu(S7, S7, -1), ori(S4, S4, 0x40), bne(S7, 0, -11),
                  addiu(S5, S5, 1) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // A steady self-loop inside an outer loop that leaves two registers the
    // loop never names of another kind on each of four laps in turn (a
    // seeded word's loaded, an integer, the empty one): each run's first
    // pass finds the verdict one before made, whatever those two hold.
    // (The outer block's multiply keeps it out of the legs.)
    c.push_back({"settled PGXP self-loop entered with registers it never names of other kinds each lap",
                 {lui(S6, 0x8010), lui(S3, 0x1234), addiu(S4, 0, 0x40), andi(T6, S4, 1) /* outer */, beq(T6, 0, 2),
                  addu(S5, 0, 0) /* slot */, lw(S5, S6, 0), andi(T6, S4, 2), beq(T6, 0, 2), addu(S7, 0, 0) /* slot */,
                  lui(S7, 0x5678), addiu(S0, 0, 0x80), sw(S3, S6, 0x84) /* inner */, i(0x29, S6, 0, 0x88) /* sh */,
                  addiu(S0, S0, -1), bne(S0, 0, -4), addu(S2, S2, S3) /* slot */, sw(S5, S6, 0x8C), sw(S7, S6, 0x90),
                  addiu(S4, S4, -1), special(S4, S4, 0, 0, 0x18) /* mult */, special(0, 0, T5, 0, 0x12) /* mflo */,
                  bne(S4, 0, -20), nop(), jr(RA), nop()},
                 k_stop, false, true});
    // A loop storing a register whose shadow is out already (a seeded
    // word's, loaded), which a side block every 32 passes reloads from one
    // of two seeded words of the same value and other halves in turn: the
    // stored word holds one shadow for 32 passes, then the other, its value
    // never changing, and each pass reads it back.
    c.push_back({"settled PGXP loop storing one shadow, then another of the same value a side block loaded, the game started",
                 {lui(S6, 0x8010), lw(S4, S6, 0), addiu(S0, 0, 0x300), sw(S4, S6, 0x80) /* loop */,
                  addu(S2, S2, S1), addiu(S0, S0, -1), i(0x0C, S0, T6, 0x1F) /* andi */, bne(T6, 0, 5),
                  lw(S1, S6, 0x80) /* slot */, i(0x0C, S0, 15, 0x20) /* side: andi */,
                  special(0, 15, 15, 1, 0x02) /* srl */, addu(15, 15, S6), lw(S4, 15, 0), bne(S0, 0, -11),
                  nop() /* slot */, jr(RA), nop()},
                 k_stop, false, true, true});
    c.push_back({"PGXP self-loop whose half store reaches the word it loads",
                 {lui(S6, 0x8010), lui(S0, 1), addiu(S4, 0, -8463), lw(S1, S6, 0x80) /* loop */, addu(S2, S2, S1),
                  i(0x29, S6, 0, 0x82) /* sh */, i(0x28, S6, S4, 0x8D) /* sb */, sw(S4, S6, 0x84), addiu(S0, S0, -1),
                  bne(S0, 0, -7), addiu(S3, S3, 1) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // Half stores of registers whose kinds their values decide, into both
    // halves of words live or dead: a loaded half XORed and stored back for
    // the next pass's load, a masked counter, its sum with a negative
    // immediate (a scalar, its halves lost below 0x40), a sum carrying past
    // 16 bits (a scalar that is no 16-bit value), a LUI's; the word loaded
    // back and summed, the sum's half stored in the slot. Then the same in
    // a self-loop inside an outer loop that stores the halves of its own.
    c.push_back({"PGXP self-loop storing halves of registers of kinds their values decide",
                 {lui(S6, 0x8010), addiu(S0, 0, 300), ori(T5, 0, 0xFFFF), ori(T3, 0, 0x7F),
                  i(0x25, S6, T1, 0x40) /* loop: lhu */, i(0x0E, T1, T2, 0x0155) /* xori */,
                  i(0x29, S6, T2, 0x40) /* sh */, addiu(T3, T3, -1), andi(T3, T3, 0x7F), i(0x29, S6, T3, 0x42),
                  addiu(T4, T3, -0x40), i(0x29, S6, T4, 0x44), addu(15, T3, T5), i(0x29, S6, 15, 0x46),
                  lui(T6, 0x1234), i(0x29, S6, T6, 0x48), lw(S1, S6, 0x40), addu(S2, S2, S1), addiu(S0, S0, -1),
                  bne(S0, 0, -16), i(0x29, S6, S2, 0x4A) /* slot: sh */, jr(RA), nop()},
                 k_stop, false, true});
    c.push_back({"cycle around a self-loop storing halves of registers of kinds their values decide",
                 {lui(S6, 0x8010), addiu(S7, 0, 40), ori(T5, 0, 0xFFFF), ori(T6, 0, 0x30), addiu(T0, 0, 5),
                  i(0x25, S6, T1, 0x60) /* inner: lhu */, i(0x0E, T1, T2, 0x0F0F) /* xori */,
                  i(0x29, S6, T2, 0x60) /* sh */, addiu(T0, T0, -1), andi(T3, T0, 0xFF), addu(15, T3, T5),
                  i(0x29, S6, 15, 0x62), bne(T0, 0, -8), i(0x29, S6, T3, 0x64) /* slot */, addiu(T6, T6, -1),
                  andi(T6, T6, 0x3F), addiu(T4, T6, -0x20), i(0x29, S6, T4, 0x66), lw(S1, S6, 0x60), addu(S2, S2, S1),
                  addiu(S7, S7, -1), bne(S7, 0, -17), addiu(T0, 0, 5) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // A CRC's inner loop: a constant LUI and ORI build XORed in on the passes
    // whose low bit is set, then AND, NOR, OR and XORI of it and of the
    // values it left; the halves each result keeps or loses as its low bits
    // decide, stored on every pass.
    c.push_back({"settled loop of bitwise steps on a constant's integer halves, branching on the low bit",
                 {lui(S5, 0xEDB8), ori(S5, S5, 0x8320), lui(S1, 0x1234), ori(S1, S1, 0x5678), lui(S6, 0x8010),
                  addiu(S0, 0, 40), i(0x0C, S1, T0, 1) /* loop */, addiu(S0, S0, -1), beq(T0, 0, 2),
                  special(0, S1, S1, 1, 0x02) /* slot */, special(S1, S5, S1, 0, 0x26),
                  special(S1, S5, T1, 0, 0x24), special(T1, S1, T2, 0, 0x27), special(T2, S5, T3, 0, 0x25),
                  i(0x0E, T3, T4, 0xFF), i(0x0D, T1, T5, 0x30), bne(S0, 0, -11), sw(T4, S6, 0x80) /* slot */,
                  jr(RA), nop()},
                 k_stop, false, true});
    // A halfword counter masked by ANDI and stepped by ADDIU, which in CPU
    // mode gives it a scalar, then copied on by each copy form (OR, ADDU
    // from rt, ADDIU 0, SUBU of r0) and stored, down past 0 (a borrow) and
    // on from 0xFFFF; XORI and ORI of the copies, and of two copies onto
    // themselves (which keep the bytes of the scalar they drop), on every pass.
    c.push_back({"settled loop copying a masked counter's scalar through every copy form",
                 {lui(S6, 0x8010), addiu(S0, 0, 40), ori(T0, 0, 20), i(0x0C, T0, T1, 0xFFFF) /* loop */,
                  addiu(T2, T1, -1), special(T2, 0, T3, 0, 0x25) /* or t3, t2, zero */, addu(T4, 0, T3),
                  addiu(T5, T4, 0), special(T5, 0, T6, 0, 0x23) /* subu t6, t5, zero */, sw(T6, S6, 0x80),
                  i(0x0E, T4, S1, 0x0800) /* xori */, ori(S2, S1, 0x7FF), ori(S3, T3, 0), addiu(T0, T6, 0),
                  i(0x0E, T3, T3, 0x55) /* xori onto itself */, i(0x0C, T5, T5, 0xFF) /* andi onto itself */,
                  addiu(S0, S0, -1), bne(S0, 0, -15), sw(S2, S6, 0x84) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // The same counter in a loop of register steps alone (whose kinds carry
    // their scalars to their write): a copy of a scalar written
    // this pass, one of a register's from before the loop onto a register
    // whose own its kind carried earlier in the pass, a bitwise step that drops a
    // copy's scalar (its bytes stay), and an ADDIU 0 of a masked byte.
    c.push_back({"settled self-loop of register steps alone carrying a masked counter's scalars",
                 {ori(T0, 0, 20), addiu(S0, 0, 300), i(0x0C, T0, T1, 0xFFFF), addiu(S1, T1, 5),
                  addiu(T2, T1, -1) /* loop */, special(T1, 0, T3, 0, 0x25) /* or t3, t1, zero */, addu(T4, 0, T2),
                  i(0x0C, T4, T5, 0xFF), addiu(T6, T5, 0), i(0x0C, T3, T3, 0x7FF) /* andi onto itself */,
                  addiu(S2, T2, 1), special(S1, 0, S2, 0, 0x25) /* or s2, s1, zero */, addiu(S0, S0, -1),
                  bne(S0, 0, -10), i(0x0C, T2, T1, 0xFFFF) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // A counting self-loop whose registers' kinds carry scalars, as a C loop
    // counting a short down leaves them: an ADDIU of a masked counter, a
    // copy of it, the mask in the slot. Its passes go steady with their
    // kinds; the counter's low half borrows every 0x1000 passes, mid-run,
    // which drops its halves (and the copy's scalar gives way to the ADDIU's
    // own): those passes stop before the step, and the kinds come back. Its
    // last pass is one of them, so that the kinds it ends with show.
    c.push_back({"scalar-steady PGXP self-loop of a masked counter whose low half borrows mid-run",
                 {ori(T0, 0, 0x30), addiu(S0, 0, 0x5031), addiu(T2, T0, -1) /* loop */,
                  special(T0, 0, T3, 0, 0x25) /* or t3, t0, zero */, addiu(S0, S0, -1), bne(S0, 0, -4),
                  andi(T0, T2, 0xFFF) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // The same counter kept in a byte, as a C loop over a pointer it reads
    // through leaves it: a pointer loaded from a word whose shadow is a
    // register's, a word of a seeded register's precise shadow loaded through it, the mask
    // taking the loaded register in the load's delay. No kind a step reads
    // comes from those words, so its passes go steady with their kinds.
    // The mask makes 0 every 0x100 passes, mid-run: those passes stop before
    // it, just past the load it overwrites.
    c.push_back({"scalar-steady PGXP self-loop of a masked byte whose loads through a loaded pointer it overwrites",
                 {lui(S6, 0x8010), addiu(15, S6, 0x20), sw(15, S6, 0x40), sw(T5, S6, 0x24), ori(T0, 0, 0x30),
                  addiu(S0, 0, 0x5031), lw(T1, S6, 0x40) /* loop */, nop(), lw(T1, T1, 4), andi(T1, T0, 0xFF),
                  addiu(S0, S0, -1), bne(S0, 0, -6), addiu(T0, T1, 1) /* slot */, jr(RA), nop()},
                 k_stop,
                 false,
                 true});
    // Counters carrying scalars up across a carry of their low half (a
    // 16-bit one whose halves drop and whose scalar stays, a copy, its sum
    // one step on that carries two passes earlier, a shift of it), and a
    // masked one whose sum with a large integer passes 32 bits on every
    // other 0x100 passes (the hook's, the tracked steps meanwhile).
    c.push_back({"scalar-steady PGXP self-loop of counters carrying up across their low half and past 32 bits",
                 {ori(T6, 0, 0xFF00), ori(15, 0, 0), lui(S7, 0x7FFF), ori(S7, S7, 0xF000), addiu(S0, 0, 0x3000),
                  addiu(T6, T6, 1) /* loop */, addiu(24, 15, 0x10), andi(15, 24, 0x1FFF), addu(25, 15, S7),
                  special(0, T6, S1, 3, 0x00) /* sll */, special(T6, 0, S2, 0, 0x25) /* or s2, t6, zero */,
                  addiu(S0, S0, -1), bne(S0, 0, -8), addiu(S3, S2, 2) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // Guards whose step reads registers no other step writes: an ANDI and
    // an OR of a register into itself (the OR's other source left alone),
    // whose answers hold for the run once the step leaves its register as
    // it found it, beside guards that may not be answered once: a counter
    // stepped on itself, whose low half borrows late in the run, and an OR
    // into a large word of no kind whose other source, a mask of that
    // counter, comes to the word's low bits, which then take a precise half.
    c.push_back({"scalar-steady PGXP self-loop of guards whose sources stay, beside a counter and a mask that move",
                 {ori(T5, 0, 0x830), lui(S3, 1), ori(15, 0, 0xFF0), ori(T6, 0, 0x35), addiu(24, 0, 0x1234),
                  special(0, 24, 24, 12, 0x00) /* sll */, addiu(24, 24, 0x7FF), addiu(S0, 0, 0x900),
                  addiu(T5, T5, -1) /* loop */, andi(S1, T5, 0x7FF), special(S1, 24, 24, 0, 0x25) /* or t8, s1, t8 */,
                  andi(T6, T6, 0xF), special(S3, 15, 15, 0, 0x25) /* or t7, s3, t7 */, addiu(S0, S0, -1),
                  bne(S0, 0, -7), nop() /* slot */, jr(RA), nop()},
                 k_stop,
                 false,
                 true});
    // A guard whose register another step writes first in the pass (a
    // copy of a mask of the counter, masked again on itself): passes that
    // find the second mask leaving its register alone, then passes whose
    // copies the mask clears, which takes the low half precise, to the last.
    c.push_back({"scalar-rule PGXP self-loop masking on itself a copy of a mask that empties it late",
                 {ori(T4, 0, 0x20), addiu(S0, 0, 0x30), addiu(S0, S0, -1) /* loop */, addiu(T2, S0, 0x10),
                  andi(S1, T2, 0x3F), special(S1, 0, T4, 0, 0x25) /* or t4, s1, zero */, andi(T4, T4, 0x20),
                  bne(S0, 0, -6), nop() /* slot */, jr(RA), nop()},
                 k_stop,
                 false,
                 true});
    // Stores of kinds the values decide, as C loops over globals leave
    // them: a mask of a counter's copy ANDed into a word loaded through a
    // pointer loaded from a word, stored back and loaded again next pass
    // (its word's kind, a store's of the pass before, asked as each run
    // begins); and a word ANDed with a mask whose register the pass sets
    // again after the store, stored, loaded back in the same pass, NORed
    // and stored again, beside a dead load of the same word through
    // another base and a word copied through a loaded pointer.
    c.push_back({"scalar-steady PGXP self-loop storing a mask of its counter back through a loaded pointer",
                 {lui(S6, 0x8010), addiu(15, S6, 0x20), sw(15, S6, 0x40), ori(T1, 0, 0x1234), sw(T1, S6, 0x20),
                  ori(3, 0, 21), addiu(S0, 0, 0x1800), lw(4, S6, 0x40) /* loop */, addiu(5, 3, -4), lw(2, 4, 0), nop(),
                  special(2, 3, 2, 0, 0x24) /* and v0, v0, v1 */, sw(2, 4, 0), addiu(S0, S0, -1), bne(S0, 0, -8),
                  andi(3, 5, 0xFFFF) /* slot */, jr(RA), nop()},
                 k_stop,
                 false,
                 true});
    // A short inner self-loop storing back through a loaded pointer a word
    // it XORs with a constant: the word's value, and with it the XOR's
    // kind, turns from pass to pass, so the scalar rule's guard on the XOR
    // fails on the first pass its run makes from the values as they stand
    // (the verdict refuses it). Entered again each time round an outer loop.
    c.push_back({"PGXP self-loop storing back through a loaded pointer a word its XOR turns each pass",
                 {lui(S6, 0x8010),
                  addiu(15, S6, 0x20),
                  sw(15, S6, 0x40),
                  ori(T1, 0, 0x1234),
                  sw(T1, S6, 0x20),
                  addiu(13, 0, -5),
                  addiu(S0, 0, 0x300),
                  ori(2, 0, 6) /* outer */,
                  lw(4, S6, 0x40) /* inner */,
                  addiu(2, 2, -1),
                  lw(3, 4, 0),
                  andi(2, 2, 0xFF),
                  special(3, 13, 3, 0, 0x26) /* xor v1, v1, t5 */,
                  bne(2, 0, -6),
                  sw(3, 4, 0) /* slot */,
                  addiu(S0, S0, -1),
                  bne(S0, 0, -10),
                  nop(),
                  jr(RA),
                  nop()},
                 k_stop,
                 false,
                 true});
    c.push_back({"scalar-steady PGXP self-loop storing, reloading and storing again a word its masks decide",
                 {lui(S6, 0x8010),
                  special(S6, 0, S7, 0, 0x25) /* or s7, s6, zero */,
                  ori(T0, 0, 0x5A5A),
                  sw(T0, S6, 0x30),
                  addiu(15, S6, 0x60),
                  sw(15, S6, 0x44),
                  ori(T1, 0, 0x77),
                  sw(T1, S6, 0x48),
                  addiu(S0, 0, 0x1800),
                  ori(2, 0, 13),
                  lw(4, S6, 0x30) /* loop */,
                  lw(4, S7, 0x30),
                  ori(2, 2, 1),
                  special(2, 4, 2, 0, 0x24) /* and v0, v0, a0 */,
                  sw(2, S7, 0x30),
                  lw(4, S7, 0x30),
                  addiu(2, 0, 13),
                  special(0, 4, 4, 0, 0x27) /* nor a0, zero, a0 */,
                  sw(4, S7, 0x30),
                  lw(4, S6, 0x44),
                  lw(5, S6, 0x48),
                  nop(),
                  sw(5, 4, 0),
                  addiu(S0, S0, -1),
                  bne(S0, 0, -15),
                  nop() /* slot */,
                  jr(RA),
                  nop()},
                 k_stop,
                 false,
                 true});
    // A masked counter stepped on itself (its ADDIU's result of a kind with
    // a scalar, its ANDI's of one without), beside a store of a register of
    // a precise shadow no step writes through a pointer loaded on every
    // pass from a word no store of the loop reaches (the empty shadow for
    // it: the pointer, read from the code's words, stored from a register
    // of no shadow).
    c.push_back({"scalar-steady PGXP self-loop storing a register it leaves alone through a pointer it loads",
                 {lui(T2, 0x8010), lui(7, k_code >> 16), lw(5, 7, 17 * 4), nop(), sw(5, T2, 0x80) /* the pointer */,
                  addiu(S0, 0, 0x30), ori(2, 0, 0xC0) /* outer */, lw(4, T2, 0x80) /* loop */, addiu(2, 2, -1),
                  andi(2, 2, 0xFF), bne(2, 0, -4), sw(T3, 4, 0) /* slot */, addiu(S0, S0, -1), bne(S0, 0, -8), nop(),
                  jr(RA), nop(), 0x801000C0u /* the pointer's word */},
                 k_stop,
                 false,
                 true});
    // Counters masked on themselves, as C's unsigned short and narrower
    // ones compile: a 16-bit countdown, whose mask keeps every bit its
    // ADDIU leaves (the ADDIU's scalar stays, and is the value), beside a
    // count up by 3 masked to 12 bits, which wraps every 0x556 passes
    // mid-run and on the last pass (its ADDIU's scalar, 0x1001, left
    // behind the mask's 1).
    c.push_back(
        {"scalar-steady PGXP self-loop of counters masked on themselves, one past its mask's wrap",
         {ori(T5, 0, 0x9000), ori(T6, 0, 0), addiu(S0, 0, 0xAAB), addiu(T5, T5, -1) /* loop */, andi(T5, T5, 0xFFFF),
          addiu(T6, T6, 3), andi(T6, T6, 0xFFF), addiu(S0, S0, -1), bne(S0, 0, -6), nop() /* slot */, jr(RA), nop()},
         k_stop,
         false,
         true});
    // MFLO of a LO whose scalar a multiply or divide of known kinds worked
    // out: the product itself, a quotient's fraction, an unsigned product
    // past 31 bits, and the -0 of 0 times a negative integer; each read
    // back, summed and stored on every pass.
    c.push_back({"settled loop reading LO's scalars through MFLO",
                 {lui(S6, 0x8010), ori(T0, 0, 7), ori(T1, 0, 3), ori(T5, 0, 0xC000), ori(15, 0, 0),
                  addiu(24, 0, -3), addiu(S0, 0, 0x200), special(T0, T1, 0, 0, 0x18) /* mult */ /* loop */,
                  special(0, 0, T2, 0, 0x12) /* mflo */, special(T0, T1, 0, 0, 0x1A) /* div */,
                  special(0, 0, T3, 0, 0x12) /* mflo */, special(T5, T5, 0, 0, 0x19) /* multu */,
                  special(0, 0, T4, 0, 0x12) /* mflo */, special(15, 24, 0, 0, 0x18) /* mult */,
                  special(0, 0, 25, 0, 0x12) /* mflo */, addu(S1, T3, T2), addu(S2, 25, T4), sw(T3, S6, 0),
                  sw(T4, S6, 4), sw(25, S6, 8), sw(S1, S6, 12), addiu(T0, T0, 1), addiu(T5, T5, 0x11),
                  addiu(S0, S0, -1), bne(S0, 0, -18), addiu(T1, T1, 2) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // Pointers built by LUI and ADDIU, copied by OR, ADDIU 0 and ADDU with
    // r0, indexed by ADDU and SUBU, stored and loaded back and stepped again,
    // on every pass of a loop: their integer shadows, which CPU mode's steps
    // carry, stored and read back as the uncached steps make them.
    c.push_back({"settled loop building, copying, indexing, storing and reloading pointers",
                 {lui(S6, 0x8010), addiu(S7, 0, 6), addiu(T6, 0, 0x24) /* index */,
                  lui(S0, 0x8010) /* loop */, addiu(S0, S0, 0x120), special(S0, 0, S1, 0, 0x25), addiu(S2, S1, 0),
                  addu(S3, 0, S2), addu(S4, S3, T6), special(S4, T6, S5, 0, 0x23), sw(S4, S6, 0x80),
                  sw(S5, S6, 0x84), sw(S1, S6, 0x88), lw(24, S6, 0x80), addiu(24, 24, 8), sw(24, S6, 0x8C),
                  lw(25, S6, 0x88), special(25, 0, 15, 0, 0x25), addu(15, 15, 15), sw(15, S6, 0x90),
                  addiu(T6, T6, 4), addiu(S7, S7, -1), bne(S7, 0, -20), sw(S2, S6, 0x94) /* slot */, jr(RA),
                  nop()},
                 k_stop, false, true});
    // Sums of integer shadows whose result is a 16-bit value (whose shadow
    // gives it a scalar: the ADDIU after it carries one), whose low halves
    // carry or borrow into the high (the empty shadow), and a register whose
    // scalar a LUI leaves stale, live when the run ends.
    c.push_back({"settled loop whose pointer sums meet 16-bit results, carries and borrows",
                 {lui(S6, 0x8010), addiu(S7, 0, 5), addiu(T6, 0, 0x7FFF),
                  lui(S0, 0xFFFF) /* loop */, addiu(S0, S0, 1), addiu(S1, S0, 0x7FFF), addiu(S2, S1, 3),
                  sw(S1, S6, 0xA0), sw(S2, S6, 0xA4), addu(S3, S0, T6), addiu(S4, S3, 2), sw(S3, S6, 0xA8),
                  lui(S5, 0x8010), addiu(S5, S5, 0x7FF0), addiu(S5, S5, 0x7FF0), addiu(1, S5, 0x40),
                  special(S0, T6, 2, 0, 0x23), sw(1, S6, 0xAC), sw(2, S6, 0xB0), addiu(3, 1, 4), addiu(4, 2, 4),
                  sw(3, S6, 0xB4), sw(4, S6, 0xB8), lw(5, S6, 0xA0), addiu(5, 5, 1), sw(5, S6, 0xBC),
                  ori(6, 0, 5), addiu(6, 6, 1), lui(6, 0x8011), addiu(S7, S7, -1), bne(S7, 0, -28),
                  addiu(T6, T6, 1) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // A pointer whose integer shadow ORI wrote (not pending): its ADDIU
    // reads the shadow, with and without a carry.
    // An outer loop around a self-loop counting a byte down (ADDIU, then
    // ANDI 0xFF, as C's unsigned char counters go) and a word in memory
    // with it: the cycle's legs, the inner loop's kinds moving on its first
    // passes. Its count comes from the outer one's low bits, at times 0,
    // whose step wraps past the mask (255 passes more, the halves turning).
    c.push_back({"cycle around a self-loop counting a masked byte and a word in memory down",
                 {lui(S6, 0x8010), addiu(S7, 0, 40), addiu(T0, 0, 7), lw(T1, S6, 0x240) /* inner */,
                  addiu(T0, T0, -1), addiu(T1, T1, -1), andi(T0, T0, 0xFF), sw(T1, S6, 0x240), bne(T0, 0, -6),
                  nop(), addiu(S7, S7, -1), bne(S7, 0, -9), andi(T0, S7, 7) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // The same cycle, its outer pass going once each through three blocks
    // never run before: each build makes its legs' verdict afresh, in a
    // way of the verdicts kept whose last verdict was of these legs too.
    c.push_back({"cycle around a self-loop counting a masked byte and a word in memory down, blocks built between",
                 {lui(S6, 0x8010), addiu(S7, 0, 40), addiu(T0, 0, 7), lw(T1, S6, 0x240) /* inner */,
                  addiu(T0, T0, -1), addiu(T1, T1, -1), andi(T0, T0, 0xFF), sw(T1, S6, 0x240), bne(T0, 0, -6),
                  nop(), addiu(S7, S7, -1), addiu(1, S7, -30), beq(1, 0, 9), addiu(1, S7, -20) /* slot */,
                  beq(1, 0, 9), addiu(1, S7, -10) /* slot */, beq(1, 0, 9), nop(), bne(S7, 0, -16),
                  andi(T0, S7, 7) /* slot */, jr(RA), nop(), beq(0, 0, -5), nop(), beq(0, 0, -7), nop(),
                  beq(0, 0, -9), nop()},
                 k_stop, false, true});
    // The same counter storing a pointer through one it loads, then an
    // inner loop indexing a pointer LUI and ADDIU made (its integer halves)
    // by a counter shifted, storing a constant through it, in legs of one
    // cycle.
    c.push_back({"cycle of a masked counter storing through a loaded pointer and a loop indexing a built one",
                 {lui(S6, 0x8010), lui(S5, 0x8010), addiu(S5, S5, 0x284), addiu(T4, 0, 8), addiu(T5, 0, 10),
                  addiu(S4, S6, 0x300), sw(S4, S6, 0x260), addiu(S7, 0, 30), addiu(T0, 0, 5),
                  lw(T1, S6, 0x260) /* A */, addiu(T0, T0, -1), andi(T0, T0, 0xFF), bne(T0, 0, -4),
                  sw(S5, T1, 0) /* slot */, special(0, 0, T3, 0, 0x25) /* or t3, zero, zero */,
                  special(0, T3, T1, 2, 0x00) /* sll */, addu(T1, S5, T1) /* C */, addiu(T3, T3, 1), sw(T4, T1, 0),
                  bne(T3, T5, -4), special(0, T3, T1, 2, 0x00) /* slot */, addiu(S7, S7, -1), bne(S7, 0, -14),
                  addiu(T0, 0, 5) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // The first of them with its outer loop storing into the inner loop's
    // code between its runs: the word that steps the memory counter, by 1
    // and by 2 on alternate passes.
    c.push_back({"cycle around a self-loop counting a masked byte whose code its outer loop rewrites",
                 {lui(S6, 0x8010), lui(S1, k_code >> 16), lui(S2, addiu(T1, T1, -1) >> 16),
                  ori(S2, S2, addiu(T1, T1, -1) & 0xFFFFu), lui(S3, addiu(T1, T1, -2) >> 16),
                  ori(S3, S3, addiu(T1, T1, -2) & 0xFFFFu), addiu(S7, 0, 40), addiu(T0, 0, 7),
                  lw(T1, S6, 0x240) /* inner */, addiu(T0, T0, -1), addiu(T1, T1, -1) /* rewritten */,
                  andi(T0, T0, 0xFF), sw(T1, S6, 0x240), bne(T0, 0, -6), nop(), andi(T2, S7, 1), beq(T2, 0, 2),
                  special(S2, 0, T6, 0, 0x25) /* slot: or t6, s2, zero */, special(S3, 0, T6, 0, 0x25),
                  sw(T6, S1, 0x28), addiu(S7, S7, -1), bne(S7, 0, -14), andi(T0, S7, 7) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // An outer loop around a self-loop storing registers they only read,
    // whose kinds the store holds as the runs begin: a word loaded from a
    // precise shadow no kind holds, a pointer LUI and ADDIU made, a byte's
    // count with its scalar and a shift's fraction; the pointer stepped by
    // the outer loop between the inner one's runs.
    c.push_back({"cycle around a self-loop storing registers it only reads, of kinds the store holds",
                 {lui(S5, 0x8001), lw(S0, S5, 0x1020), lui(S1, 0x8010), addiu(S1, S1, 0x284), andi(S2, S1, 0xFF),
                  addiu(S2, S2, 1), andi(S3, S1, 0xFF), addiu(S3, S3, 3), special(0, S3, S3, 1, 0x03) /* sra */,
                  addiu(S7, 0, 30), addiu(T0, 0, 5), sw(S0, S5, 0x1040) /* inner */, sw(S1, S5, 0x1044),
                  addiu(T0, T0, -1), sw(S2, S5, 0x1048), bne(T0, 0, -5), sw(S3, S5, 0x1054) /* slot */,
                  addiu(S1, S1, 4), addiu(S7, S7, -1), bne(S7, 0, -10), nop(), jr(RA), nop()},
                 k_stop, false, true});
    c.push_back({"settled loop stepping a pointer an ORI made",
                 {lui(S6, 0x8010), addiu(S7, 0, 4), lui(S0, 0x8010) /* loop */, ori(S0, S0, 0xFFF0),
                  addiu(S1, S0, 8), addiu(S2, S0, 0x20), addiu(S3, S1, 4), sw(S1, S6, 0xC0), sw(S2, S6, 0xC4),
                  sw(S3, S6, 0xC8), addiu(S7, S7, -1), bne(S7, 0, -10), nop(), jr(RA), nop()},
                 k_stop, false, true});
    // 16-bit values masked and counted down through 0 (a borrow), up past
    // 0x8000 and down past 0xFFFF8000 (the scalar a 16-bit integer shadow
    // gives, carried onto a value that is no 16-bit one), combined, halves
    // loaded from words with no shadow and one with, stepped and stored:
    // steps reading shadows the steps before wrote as their values' integer
    // ones, or as halves of them.
    c.push_back({"settled loop masking and counting 16-bit values",
                 {lui(S6, 0x8010), addiu(S7, 0, 40), addiu(T0, 0, 3), lui(T1, 0xFFFF), ori(T1, T1, 0x8003),
                  addiu(T2, 0, 0x7FF0), i(0x0C, T0, T0, 0xFFFF) /* loop: andi */, addiu(T0, T0, -1),
                  addiu(T1, T1, -1), addiu(T2, T2, 1), i(0x0C, T1, T3, 0xFFFF), special(T3, T0, T4, 0, 0x26),
                  addiu(T4, T4, 5), i(0x25, S6, T5, 0x80) /* lhu */, i(0x21, S6, T6, 0x82) /* lh */,
                  i(0x25, S6, 15, 0) /* lhu of a word with a shadow */, addiu(T5, T5, 3), addiu(T6, T6, -2),
                  addiu(15, 15, 1), sw(T5, S6, 0x80), sw(T0, S6, 0x84), sw(T1, S6, 0x88), sw(T4, S6, 0x8C),
                  sw(T2, S6, 0x90), i(0x0D, T2, 24, 0x10), addiu(24, 24, 1), addiu(S7, S7, -1), bne(S7, 0, -22),
                  sw(T6, S6, 0x94) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // The same kinds of steps in a loop a branch never taken splits in two
    // blocks, which run as a cycle of legs.
    c.push_back({"settled two-block loop masking and counting 16-bit values",
                 {lui(S6, 0x8010), addiu(S7, 0, 50), addiu(T0, 0, 2), addiu(T1, 0, 0x7FFE), lui(S5, 0x1234),
                  i(0x0C, T0, T0, 0xFFFF) /* loop: andi */, addiu(T0, T0, -1), special(T0, T1, T2, 0, 0x26),
                  beq(T0, S5, 8), i(0x0E, T2, T3, 0x5A) /* slot: xori */, addiu(T1, T1, 1),
                  i(0x0C, T1, T1, 0xFFFF), addiu(T3, T3, -7), sw(T3, S6, 0x98), addiu(S7, S7, -1), bne(S7, 0, -11),
                  sw(T2, S6, 0x9C) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // A status poll: GPUSTAT and I_STAT read on every pass until the VBlank
    // bit comes up, a pass count in the delay slot.
    c.push_back({"settled loop polling GPUSTAT and I_STAT until a VBlank",
                 {lui(S7, 0x1F80), lw(T1, S7, 0x1814) /* loop */, lw(T2, S7, 0x1070), i(0x0C, T2, T2, 1),
                  beq(T2, 0, -4), addiu(T0, T0, 1) /* slot */, i(0x25, S7, T3, 0x1814), jr(RA), nop()},
                 k_stop, false, true});
    // A quiet poll: I_STAT alone, read on every pass until the VBlank bit
    // comes up, nothing else changing from pass to pass.
    c.push_back({"settled loop polling I_STAT alone until a VBlank",
                 {lui(S7, 0x1F80), addiu(T1, 0, 1), lw(T2, S7, 0x1070) /* loop */, nop(), special(T2, T1, T2, 0, 0x24),
                  beq(T2, 0, -4), nop(), lw(T3, S7, 0x1070), jr(RA), nop()},
                 k_stop, false, true});
    // Quiet polls of other registers whose answers hold until an event:
    // GPUSTAT until the VBlank turns its bit 31, the serial port's status
    // until a byte sent has shifted.
    c.push_back({"settled loop polling GPUSTAT alone until a VBlank",
                 {lui(S7, 0x1F80), lui(T1, 0x8000), lw(T3, S7, 0x1814), nop(), special(T3, T1, T3, 0, 0x24),
                  lw(T2, S7, 0x1814) /* loop */, nop(), special(T2, T1, T2, 0, 0x24), beq(T2, T3, -4), nop(), jr(RA),
                  nop()},
                 k_stop, false, true});
    c.push_back({"settled loop polling the serial port's status until a byte has shifted",
                 {lui(S7, 0x1F80), addiu(T1, 0, 3), i(0x29, S7, T1, 0x104A), addiu(T1, 0, 0x81),
                  i(0x28, S7, T1, 0x1040), i(0x25, S7, T2, 0x1044) /* loop */, nop(), andi(T2, T2, 2),
                  beq(T2, 0, -4), nop(), i(0x29, S7, 0, 0x104A), jr(RA), nop()},
                 k_stop, false, true, false, true});
    // The same status read twice a pass: both reads' answers hold until the
    // byte has shifted.
    c.push_back({"settled loop polling the serial port's status twice a pass until a byte has shifted",
                 {lui(S7, 0x1F80), addiu(T1, 0, 3), i(0x29, S7, T1, 0x104A), addiu(T1, 0, 0x81),
                  i(0x28, S7, T1, 0x1040), i(0x25, S7, T3, 0x1044) /* loop */, i(0x25, S7, T2, 0x1044), nop(),
                  andi(T2, T2, 2), beq(T2, 0, -5), nop(), i(0x29, S7, 0, 0x104A), jr(RA), nop()},
                 k_stop, false, true, false, true});
    // A driver talking to the drive: a Getstat each pass, the flag polled
    // and acknowledged after a wait one pass longer than the last, until
    // the wait outlasts the flag's way to I_STAT. Every port store but the
    // command's moves no device event. The waits count t7 by a unit step
    // to their exit, with their slot idle or storing the count to RAM: those
    // idle skip takes jump to the drive's events, with the passes they stand
    // for counted as the uncached loop runs them.
    {
        constexpr uint32_t T7 = 15;
        const uint32_t from_t6 = addu(T7, T6, 0), minus_t6 = r(0, 0, T6, T7, 0, 0x23) /* subu */;
        const uint32_t store = sw(T7, S6, 0x80);
        struct Wait {
            const char* name;
            uint32_t start, step, exit, slot;
        };
        const Wait waits[] = {
            {"settled loop commanding the drive until its interrupt reaches I_STAT", from_t6, addiu(T7, T7, -1),
             bne(T7, 0, -2), store},
            {"settled loop commanding the drive until its interrupt reaches I_STAT, waiting down to zero", from_t6,
             addiu(T7, T7, -1), bne(T7, 0, -2), nop()},
            {"settled loop commanding the drive until its interrupt reaches I_STAT, waiting down by two", from_t6,
             addiu(T7, T7, -2), bne(T7, 0, -2), nop()},
            {"settled loop commanding the drive until its interrupt reaches I_STAT, waiting down by two, storing",
             from_t6, addiu(T7, T7, -2), bne(T7, 0, -2), store},
            {"settled loop commanding the drive until its interrupt reaches I_STAT, waiting while above zero",
             from_t6, addiu(T7, T7, -1), i(7, T7, 0, uint32_t(-2)) /* bgtz */, nop()},
            {"settled loop commanding the drive until its interrupt reaches I_STAT, waiting while above zero, "
             "storing",
             from_t6, addiu(T7, T7, -1), i(7, T7, 0, uint32_t(-2)) /* bgtz */, store},
            {"settled loop commanding the drive until its interrupt reaches I_STAT, waiting up while below zero",
             minus_t6, addiu(T7, T7, 1), i(1, T7, 0, uint32_t(-2)) /* bltz */, nop()},
            {"settled loop commanding the drive until its interrupt reaches I_STAT, waiting up while below zero, "
             "storing",
             minus_t6, addiu(T7, T7, 1), i(1, T7, 0, uint32_t(-2)) /* bltz */, store},
        };
        for (const Wait& w : waits)
            c.push_back({w.name,
                         {lui(S7, 0x1F80), lui(S6, 0x8010), addiu(T0, 0, 0), addiu(T6, 0, 0), addiu(T1, 0, 1),
                          i(0x28, S7, T1, 0x1800), addiu(T4, 0, 0x1F), i(0x28, S7, T4, 0x1802),
                          i(0x28, S7, 0, 0x1800) /* loop */, i(0x28, S7, T1, 0x1801), i(0x28, S7, T1, 0x1800),
                          i(0x24, S7, T3, 0x1803) /* flag */, nop(), andi(T3, T3, 7), beq(T3, 0, -4), nop(),
                          addiu(T6, T6, 64), w.start, w.step /* wait */, w.exit, w.slot, i(0x28, S7, T4, 0x1803),
                          lw(T5, S7, 0x1070), addiu(T0, T0, 1), andi(T5, T5, 4), beq(T5, 0, -18), nop(), jr(RA),
                          nop()},
                         k_stop, false, true});
    }
    // A driver's Getstat round: the command block, then one block reading
    // the drive's flag, GPUSTAT and I_STAT (their values used at once) and
    // storing to RAM, twenty passes and on until the flag comes up, then
    // the acknowledge and the response byte: each device access at the
    // count the uncached loop makes it, the command's moving the drive's event.
    {
        constexpr uint32_t T7 = 15;
        c.push_back({"settled loop polling the drive, GPUSTAT and I_STAT from one block, a Getstat a turn",
                     {lui(S7, 0x1F80), lui(S6, 0x8010), addiu(T0, 0, 0), addiu(T1, 0, 1), addiu(S5, 0, 150),
                      i(0x28, S7, T1, 0x1800), addiu(T4, 0, 0x1F), i(0x28, S7, T4, 0x1802),
                      i(0x28, S7, 0, 0x1800) /* loop */, i(0x28, S7, T1, 0x1801), i(0x28, S7, T1, 0x1800),
                      addiu(T7, 0, 20), i(0x24, S7, T3, 0x1803) /* wait: flag */, lw(T2, S7, 0x1814),
                      lw(T5, S7, 0x1070), andi(T3, T3, 7), addu(T2, T2, T5), sw(T2, S6, 0x84), addiu(T0, T0, 1),
                      addiu(T7, T7, -1), i(7, T7, 0, uint32_t(-9)) /* bgtz */, nop(), beq(T3, 0, -11), nop(),
                      i(0x28, S7, T4, 0x1803) /* acknowledge */, i(0x24, S7, T6, 0x1801), i(0x28, S7, 0, 0x1800),
                      addiu(S5, S5, -1), bne(S5, 0, -21), sw(T6, S6, 0x88) /* slot */, jr(RA), nop()},
                     k_stop, false, true});
    }
    // One load whose base turns between the drive's status port and a RAM
    // word on each pass, the credits settled again by the pass's end: a
    // recording made at either does not run the other.
    c.push_back({"settled loop loading through a base that turns between the drive's status port and RAM",
                 {lui(S7, 0x1F80), lui(S6, 0x8010), special(S7, S6, S3, 0, 0x26) /* xor */, addu(S4, S7, 0),
                  addiu(S5, 0, 300), addiu(T0, 0, 0),
                  i(0x24, S4, T3, 0x1800) /* loop */, addu(T0, T0, T3), i(0x28, S6, T3, 0x90),
                  special(S4, S3, S4, 0, 0x26) /* xor */, i(0x24, S6, T5, 0x94) /* folds the batch */,
                  addiu(T4, T4, 1), addiu(T4, T4, 1), addiu(T4, T4, 1),
                  addiu(T4, T4, 1), addiu(T4, T4, 1), addiu(T4, T4, 1), addiu(T4, T4, 1), addiu(T4, T4, 1),
                  addiu(S5, S5, -1), bne(S5, 0, -15), nop(), jr(RA), nop()},
                 k_stop, false, true});
    // A root counter's value turns on every pass; the passes are foretold
    // from the values it will have.
    c.push_back({"settled loop polling root counter 0 until it passes a mark",
                 {lui(S7, 0x1F80), i(0x29, S7, 0, 0x1104), i(0x25, S7, T2, 0x1100) /* loop */, nop(),
                  i(0x0B, T2, T2, 0x3000), bne(T2, 0, -4), nop(), i(0x25, S7, T2, 0x1100), jr(RA), nop()},
                 k_stop, false, true, false, true});
    // The same with the counter shifted and added into a sum beside its
    // test, both of which stay as they were from pass to pass while the
    // counter's shadow goes into them on each.
    c.push_back({"settled loop polling root counter 0 beside a sum of a shift of it until it passes a mark",
                 {lui(S7, 0x1F80), i(0x29, S7, 0, 0x1104), i(0x25, S7, T2, 0x1100) /* loop */, nop(),
                  special(0, T2, T3, 14, 2) /* srl 14 */, addu(T4, T4, T3), i(0x0B, T2, T2, 0x3000), bne(T2, 0, -6),
                  nop(),
                  i(0x25, S7, T2, 0x1100), jr(RA), nop()},
                 k_stop, false, true, false, true});
    // The same counter read through a base the pass moves before the load
    // and puts back after it: the register at a pass's end is not the
    // address the load read.
    c.push_back({"settled loop polling root counter 0 through a base moved and put back each pass",
                 {lui(S7, 0x1F80), i(0x29, S7, 0, 0x1104), addiu(S7, S7, 0x100) /* loop */,
                  i(0x25, S7, T2, 0x1000), addiu(S7, S7, -0x100), i(0x0B, T2, T2, 0x3000), bne(T2, 0, -5), nop(),
                  i(0x25, S7, T2, 0x1100), jr(RA), nop()},
                 k_stop, false, true, false, true});
    // The loop's first load and its store reach RAM and the scratchpad on
    // alternate passes; its last load, always RAM, leaves every pass's exit
    // state the same. A pass entered in the recorded state that meets the
    // other memory part-way through finishes with the full bookkeeping.
    // A wait on a RAM word nothing changes, up to the guard: a pass that
    // leaves every register as it found it stands for all the passes after
    // it. The same with the flag's register set before the loop (its first
    // pass changes it), and with a register that turns every pass (no pass
    // ever leaves them all as it found them).
    c.push_back({"settled wait on a RAM word, every pass the same",
                 {lui(S6, 0x8010), lw(T1, S6, 0x80) /* loop */, nop(), beq(T1, 0, -3), nop()}, 0, true, true});
    c.push_back({"settled wait on a RAM word whose first pass changes a register, the game started",
                 {lui(S6, 0x8010), addiu(T1, 0, 5), lw(T1, S6, 0x80) /* loop */, nop(), beq(T1, 0, -3), nop()}, 0,
                 true, true, true});
    c.push_back({"settled wait on two RAM words, every pass the same",
                 {lui(S6, 0x8010), lw(T1, S6, 0x80) /* loop */, lw(T2, S6, 0x84), nop(), special(T1, T2, T1, 0, 0x25),
                  beq(T1, 0, -5), nop()},
                 0, true, true});
    c.push_back({"settled wait on a RAM word turning a register every pass",
                 {lui(S6, 0x8010), lw(T1, S6, 0x80) /* loop */, i(0x0E, T2, T2, 1), beq(T1, 0, -3), nop()}, 0, true,
                 true});
    // Waits on a RAM halfword with a precise shadow: its value sign-extended
    // by shifts of 16 and stepped in the slot, or loaded beside the register
    // an endless branch ignores. Under PGXP each pass writes the same
    // shadows, so a pass that leaves them as it found them stands for the rest.
    c.push_back({"settled wait on a RAM halfword sign-extended by shifts, every pass the same",
                 {lui(S6, 0x8010), i(0x25, S6, T1, 0) /* loop */, nop(), special(0, T1, T1, 16, 0),
                  special(0, T1, T1, 16, 3), beq(T1, 0, -5), addiu(T2, T1, 1) /* slot */},
                 0, true, true});
    c.push_back({"settled wait on a RAM halfword's upper half, the branch endless",
                 {lui(S6, 0x8010), i(0x21, S6, T3, 6) /* loop */, beq(0, 0, -2), addu(T4, 0, 0) /* slot */}, 0,
                 true, true});
    // Loops of register steps and loads under PGXP that stand still or turn
    // back: an endless branch copying a precise word's register in its slot;
    // a precise halfword's value flipped in the slot, or XORed with another
    // register, every pass (the value comes back every second pass); two
    // loads summed in the slot. And ones that never come back: three
    // registers holding 0 passing their shadows round (each a different
    // one's every pass), and a countdown through ANDI, to its end.
    c.push_back({"settled endless self-loop copying a precise word's register",
                 {lui(S6, 0x8010), lw(T0, S6, 0), addiu(T1, 0, 1), bne(T1, 0, -1) /* loop */,
                  special(T0, 0, T2, 0, 0x25) /* slot */},
                 0, true, true});
    c.push_back({"settled endless self-loop flipping a precise halfword's low bit",
                 {lui(S6, 0x8010), i(0x25, S6, T1, 0), addiu(T2, 0, 1), bne(T2, 0, -1) /* loop */,
                  i(0x0E, T1, T1, 1) /* slot */},
                 0, true, true});
    c.push_back({"settled endless self-loop XORing a precise halfword with a seeded register",
                 {lui(S6, 0x8010), i(0x25, S6, T1, 0), i(0x0D, T3, T3, 0x50), addiu(T2, 0, 1),
                  bne(T2, 0, -1) /* loop */, special(T1, T3, T1, 0, 0x26) /* slot */},
                 0, true, true});
    c.push_back({"settled wait on two RAM words summed in the slot",
                 {lui(S6, 0x8010), lw(T1, S6, 0) /* loop */, i(0x25, S6, T2, 4), beq(T1, 0, -3),
                  addu(T3, T1, T2) /* slot */},
                 0, true, true});
    c.push_back({"settled endless self-loop turning three zeros' shadows round",
                 {lui(S6, 0x8010), i(0x25, S6, T0, 0), addiu(T2, 0, 1), special(T0, 0, T4, 0, 0x25) /* loop */,
                  special(T1, 0, T0, 0, 0x25), special(T3, 0, T1, 0, 0x25), bne(T2, 0, -4),
                  special(T4, 0, T3, 0, 0x25) /* slot */},
                 0, true, true});
    c.push_back({"settled countdown through ANDI to its end",
                 {addiu(T1, 0, 42), i(0x0C, T1, T1, 0xFFFF) /* loop */, bne(T1, 0, -2), addiu(T1, T1, -1) /* slot */,
                  jr(RA), nop()},
                 k_stop, false, true});
    c.push_back({"settled loop alternating RAM and scratchpad memory",
                 {lui(S4, 0x8010), lui(S7, 0x1F80), special(S7, S4, S5, 0, 0x23), addiu(T0, 0, 9),
                  i(0x0C, T0, T4, 1) /* loop: andi */, special(0, T4, T4, 0, 0x23), special(S5, T4, T5, 0, 0x24),
                  addu(S6, S4, T5), lw(T1, S6, 0x10), addiu(T2, T2, 1), addiu(T2, T2, 1), addiu(T2, T2, 1),
                  addiu(T2, T2, 1), addiu(T2, T2, 1), addiu(T2, T2, 1), addu(T2, T2, T1), sw(T2, S6, 0x20),
                  lw(T3, S4, 0), addiu(T0, T0, -1), addu(T3, T3, T2), bne(T0, 0, -17), nop(), jr(RA), nop()},
                 k_stop, false, true});
    // Steps reading what the step before wrote: a load's value, r0 after a
    // write to it, both operands at once, and a branch on a register its
    // step before set, with a scratchpad load in the delay slot.
    c.push_back({"settled loop reading the register the step before wrote",
                 {lui(S6, 0x8010), lui(S7, 0x1F80), addiu(T0, 0, 7), sw(T0, S7, 0x40), sw(T0, S6, 0),
                  lw(T1, S6, 0) /* loop */, addu(T2, T1, T1), addu(0, T2, T1), addu(T3, 0, T2),
                  special(T3, T3, T4, 0, 0x26) /* xor t4, t3, t3 */, addu(T4, T4, T3), sw(T4, S6, 0),
                  addiu(T0, T0, -1), bne(T0, 0, -9), lw(T5, S7, 0x40) /* slot */, addu(T5, T5, T4), jr(RA), nop()},
                 k_stop, false, true});
    // Bitwise steps on untracked sources whose results have zero halves or
    // not, an ORI on a low half of zero, moves, stores and a shift of them.
    c.push_back({"settled loop of bitwise steps on untracked values",
                 {lui(S6, 0x8010), addiu(T0, 0, 6), special(0, T0, 14, 16, 0x00) /* loop: sll t6, t0, 16 */,
                  i(0x0D, 14, 15, 0x1234) /* ori t7, t6 */, special(T0, T0, S5, 0, 0x26) /* xor s5, t0, t0 */,
                  special(S5, T0, 24, 0, 0x25) /* or t8, s5, t0 */, i(0x0C, T0, 25, 1) /* andi t9, t0, 1 */,
                  addu(S4, 25, 0), sw(S5, S6, 0x30), sw(14, S6, 0x34), special(0, S5, 19, 3, 0x00) /* sll s3, s5 */,
                  special(14, 0, 18, 0, 0x25) /* or s2, t6, zero */, sw(18, S6, 0x38),
                  special(14, 14, 17, 0, 0x27) /* nor s1, t6, t6 */, sw(17, S6, 0x3C),
                  i(0x0E, 25, 16, 1) /* xori s0, t9 */, sw(16, S6, 0x2C), addiu(T0, T0, -1), bne(T0, 0, -17), nop(),
                  jr(RA), nop()},
                 k_stop, false, true});
    // Shifts by 16 in CPU mode of sources whose kinds the steps know: a
    // halfword sign-extended (SLL then SRA, a scalar carried), an SRL of a
    // value negative on some passes, a right shift whose scalar would keep a
    // fraction, one into its own source, the variable forms by a register
    // holding 16, and a shift of r0.
    c.push_back({"settled loop of shifts by 16 of known kinds",
                 {lui(S6, 0x8010), lui(S1, 0x1234), ori(S1, S1, 0x5678), addiu(T0, 0, 8),
                  i(0x0C, S1, T1, 0x7FFF) /* loop: andi t1, s1 */, special(0, T1, T2, 16, 0x00) /* sll t2, t1, 16 */,
                  special(0, T2, T3, 16, 0x03) /* sra t3, t2, 16 */, special(0, T1, T4, 16, 0x03) /* sra t4, t1 */,
                  special(0, T4, T4, 16, 0x00) /* sll t4, t4 */, special(0, S1, S0, 16, 0x03) /* sra s0, s1 */,
                  special(0, T3, T5, 16, 0x02) /* srl t5, t3 */, addu(14, T3, T0), addiu(14, 14, -0x567C),
                  special(0, 14, 15, 16, 0x00) /* sll t7, t6 */, special(0, 15, 24, 16, 0x02) /* srl t8, t7 */,
                  special(0, 15, 25, 16, 0x03) /* sra t9, t7 */, addiu(S2, 0, 16),
                  special(S2, T1, S3, 0, 0x04) /* sllv s3, t1, s2 */, special(S2, S3, S4, 0, 0x07) /* srav s4 */,
                  special(0, 0, S5, 16, 0x00) /* sll s5, zero, 16 */, sw(T3, S6, 0x40), sw(T4, S6, 0x44),
                  sw(T5, S6, 0x48), sw(24, S6, 0x4C), sw(25, S6, 0x50), sw(S4, S6, 0x54), addu(S7, 25, T3),
                  sw(S7, S6, 0x58), sw(S0, S6, 0x60), addiu(T0, T0, -1), bne(T0, 0, -27),
                  sw(S5, S6, 0x5C) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // Bitwise steps with r0 as a source (a NOT, an AND and XOR with r0, a NOR
    // of r0 with itself, one into its own source) of a stored word's integer
    // halves loaded back, their results stored and the NOT loaded again on
    // the next pass, as a C program's `*p ^= -1` on a volatile word does.
    c.push_back({"settled loop of bitwise steps with r0 as a source",
                 {lui(S6, 0x8010), lui(S1, 0x1234), ori(S1, S1, 0x5600), sw(S1, S6, 0xD0), addiu(T0, 0, 6),
                  lw(S2, S6, 0xD0) /* loop */, special(0, S2, T1, 0, 0x27) /* nor t1, zero, s2 */,
                  special(T1, 0, T2, 0, 0x24) /* and t2, t1, zero */, special(0, S1, T3, 0, 0x26) /* xor t3, zero, s1 */,
                  special(0, 0, T4, 0, 0x27) /* nor t4, zero, zero */, i(0x0D, T3, T5, 1) /* ori t5, t3, 1 */,
                  special(T5, S2, 14, 0, 0x24) /* and t6, t5, s2 */, special(0, 14, 14, 0, 0x27) /* nor t6 */,
                  sw(T1, S6, 0xD0), sw(T2, S6, 0xD4), sw(T3, S6, 0xD8), sw(T4, S6, 0xDC), sw(14, S6, 0xE0),
                  addiu(T0, T0, -1), bne(T0, 0, -15), sw(T5, S6, 0xE4) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // Bitwise steps reading registers with live shadows (a pointer LUI and
    // ORI built, a stored word loaded back) more than once, then those
    // registers rewritten by a sum of them and by a load of an untracked
    // word, and read by bitwise steps again.
    c.push_back({"settled loop of bitwise steps rereading tracked registers after they are rewritten",
                 {lui(S6, 0x8010), lui(S1, 0x1234), ori(S1, S1, 0x5670), sw(S1, S6, 0xB0), addiu(T0, 0, 6),
                  lw(S2, S6, 0xB0) /* loop */, i(0x0C, S1, T1, 0xFF0) /* andi t1, s1 */,
                  special(S1, S2, T2, 0, 0x26) /* xor t2, s1, s2 */, special(S2, S1, T3, 0, 0x24) /* and t3 */,
                  addu(S1, S1, T0), special(S1, T1, T4, 0, 0x25) /* or t4, s1, t1 */,
                  lw(S2, S6, 0xC0) /* untracked */, special(S2, S1, T5, 0, 0x27) /* nor t5, s2, s1 */,
                  i(0x0E, S2, 14, 0x55) /* xori t6, s2 */, sw(T2, S6, 0xB4), sw(T4, S6, 0xB8), sw(T5, S6, 0xBC),
                  sw(14, S6, 0xC4), addiu(T0, T0, -1), bne(T0, 0, -15), sw(T3, S6, 0xC8) /* slot */, jr(RA),
                  nop()},
                 k_stop, false, true});
    // Shifts of bitwise results (one precise zero half) by 16 and not, of 0
    // and not, by a register that reaches 16, one over its own source.
    c.push_back({"settled loop of shifts of bitwise results",
                 {lui(S6, 0x8010), addiu(T0, 0, 20), addiu(14, 0, 0x4000), addu(14, 14, 14),
                  addu(14, 14, 14) /* t6 = 0x10000 */, i(0x0C, T0, 25, 3) /* loop: andi t9, t0, 3 */,
                  special(0, 25, 19, 2, 0x00) /* sll s3, t9, 2 */, special(0, 25, 18, 16, 0x02) /* srl s2, t9, 16 */,
                  special(T0, 25, 17, 0, 0x04) /* sllv s1, t9, t0 */, special(14, 14, 15, 0, 0x24) /* and t7 */,
                  special(0, 15, 16, 4, 0x02) /* srl s0, t7, 4 */, special(0, 15, 24, 16, 0x03) /* sra t8, t7, 16 */,
                  special(0, 25, 25, 1, 0x00) /* sll t9, t9, 1 */, sw(19, S6, 0x40), sw(17, S6, 0x44),
                  sw(25, S6, 0x48), addiu(T0, T0, -1), bne(T0, 0, -13), nop(), jr(RA), nop()},
                 k_stop, false, true});
    // Sums and a difference over bitwise results (one precise zero half),
    // one of two of them: CPU mode's arithmetic carries that half.
    c.push_back({"settled loop of sums of bitwise results",
                 {lui(S6, 0x8010), addiu(T0, 0, 6), i(0x0C, T0, 25, 3) /* loop: andi t9, t0, 3 */,
                  addu(S4, 25, T0), addiu(19, 25, 0x100) /* addiu s3, t9 */,
                  special(T0, 25, 18, 0, 0x23) /* subu s2, t0, t9 */, i(0x0D, 0, 15, 0x7000) /* ori t7 */,
                  addu(17, 15, 25) /* addu s1, t7, t9 */, sw(S4, S6, 0x50), sw(19, S6, 0x54), sw(18, S6, 0x58),
                  sw(17, S6, 0x5C), addiu(T0, T0, -1), bne(T0, 0, -12), nop(), jr(RA), nop()},
                 k_stop, false, true});
    // Register steps into r0 of each class (a shift, a comparison, a bitwise
    // step, a sum, a move, LUI), each followed by a step that reads r0: none
    // may leave r0 or the next step's operand other than 0.
    c.push_back({"settled loop of register steps into r0",
                 {lui(S6, 0x8010), addiu(T0, 0, 6), lui(T1, 0x8012), special(0, T1, 0, 4, 0x00) /* loop: sll r0 */,
                  addu(T2, 0, T0) /* addu t2, r0, t0 */, special(T0, T1, 0, 0, 0x2A) /* slt r0 */,
                  addu(T3, T0, 0), special(T1, T0, 0, 0, 0x25) /* or r0 */, addiu(T4, 0, 7),
                  addu(0, T1, T0), addu(T5, 0, T1), i(0x0D, T1, 0, 0x10) /* ori r0 */, sw(0, S6, 0x60),
                  lui(0, 0x1234), addiu(T2, T2, 0) /* a copy */, addiu(0, T1, 8), sw(T2, S6, 0x64),
                  sw(T3, S6, 0x68), sw(T5, S6, 0x6C), addiu(T0, T0, -1), bne(T0, 0, -18), nop(), jr(RA), nop()},
                 k_stop, false, true});
    // Byte and halfword loads of live and untracked words in RAM and the
    // scratchpad, a move of one, and stores of each width from them.
    c.push_back({"settled loop of byte and halfword loads",
                 {lui(S6, 0x8010), lui(S7, 0x1F80), addiu(T0, 0, 5), i(0x21, S6, T1, 2) /* loop: lh t1, 2(s6) */,
                  i(0x25, S6, T2, 0x80) /* lhu t2, 0x80(s6) */, i(0x20, S6, T3, 5) /* lb t3, 5(s6) */,
                  i(0x24, S7, T4, 0x42) /* lbu t4, 0x42(s7) */, i(0x21, S7, T5, 0x100) /* lh t5, 0x100(s7) */,
                  addu(14, T1, 0), sw(14, S6, 0x90), sw(T3, S6, 0x94), i(0x29, S6, T2, 0x98) /* sh */,
                  i(0x28, S6, T4, 0x9C) /* sb */, addu(T1, T1, T5), sw(T1, S6, 0xA0), addiu(T0, T0, -1),
                  bne(T0, 0, -14), nop(), jr(RA), nop()},
                 k_stop, false, true});
    // The link written over a register a plain step wrote just before, and
    // left so to the end.
    c.push_back({"settled loop linking after a plain write of the link register",
                 {lui(S6, 0x8010), addiu(T0, 0, 6), lui(14, 0x8000), ori(14, 14, 0x1000) /* t6: the stop */,
                  addiu(RA, T0, 3) /* loop */, i(1, T0, 16, 1) /* bltzal t0: not taken, links */, nop(),
                  addiu(T1, T1, 1), addiu(T0, T0, -1), bne(T0, 0, -6), nop(), jr(14), nop()},
                 k_stop, false, true});
    // A loop filling a whole block, its delay slot a RAM load past the 32nd step.
    {
        std::vector<uint32_t> w = {lui(S6, 0x8010), addiu(T0, 0, 5), sw(T0, S6, 0)};
        for (int k = 0; k < 30; ++k) w.push_back(addiu(T1 + k % 4, T1 + k % 4, k + 1));
        w.push_back(addiu(T0, T0, -1));
        w.push_back(bne(T0, 0, -32));
        w.push_back(lw(T5, S6, 0));
        w.push_back(addu(T5, T5, T1));
        w.push_back(jr(RA));
        w.push_back(nop());
        c.push_back({"settled loop of a full block with a load in its delay slot", w, k_stop, false, true});
    }
    // Once the game has started the store filter may drop word stores: the
    // ones into the low scratch words take the bus, the rest stay direct. A
    // self-loop's word stores, a copy loop's and a loop of two blocks (a
    // never-taken branch in the middle), with a store into the low words on
    // one loop's every pass.
    const std::vector<uint32_t> word_store_loop = {
        lui(S6, 0x8010), addiu(S0, 0, 0x900), lw(T1, S6, 0) /* loop */, addu(T2, T2, T1),
        special(T2, S0, T3, 0, 0x26), special(0, T3, T4, 3, 0), sw(T4, S6, 4), addiu(S0, S0, -1), bne(S0, 0, -7),
        i(0x0B, T4, T3, 100) /* slot */, jr(RA), nop()};
    for (const bool started : {false, true})
        c.push_back({started ? "settled self-loop of word stores, the game started"
                             : "settled self-loop of word stores, the game not started",
                     word_store_loop, k_stop, false, true, started});
    c.push_back({"settled copy loop of four word loads and stores, the game started",
                 {lui(S6, 0x8010), lui(S7, 0x8011), addiu(T0, 0, 0x40), addu(S4, S6, 0), addu(S5, S7, 0),
                  lw(T1, S4, 0) /* loop */, lw(T2, S4, 4), lw(T3, S4, 8), lw(T4, S4, 12), sw(T1, S5, 0),
                  sw(T2, S5, 4), sw(T3, S5, 8), sw(T4, S5, 12), addiu(S4, S4, 16), addiu(T0, T0, -1), bne(T0, 0, -11),
                  addiu(S5, S5, 16) /* slot */, jr(RA), nop()},
                 k_stop, false, true, true});
    c.push_back({"settled loop of two blocks storing words and into the low words, the game started",
                 {lui(S6, 0x8010), addiu(S0, 0, 0x300), lw(T1, S6, 0) /* loop */, addu(T2, T2, T1),
                  beq(S0, 0, 7) /* never taken */, nop(), special(T2, S0, T3, 0, 0x26), sw(T3, 0, 8) /* low word */,
                  sw(T3, S6, 8), addiu(S0, S0, -1), bne(S0, 0, -9), i(0x0B, T3, T4, 100) /* slot */, jr(RA), nop()},
                 k_stop, false, true, true});
    // Blocks whose memos begin where the one before leaves: a loop of two
    // blocks (a never-taken branch in the middle), and one whose middle
    // branch turns every 256 passes between a J through a third block and a
    // block of its own, each pass's stores into RAM, with the game started.
    c.push_back({"settled loop of two linked blocks, the game started",
                 {lui(S6, 0x8010), addiu(S0, 0, 0x900), lw(T1, S6, 0) /* loop */, addu(T2, T2, T1),
                  beq(S0, 0, 6) /* never taken */, nop(), special(T2, S0, T3, 0, 0x26), sw(T3, S6, 8),
                  addiu(S0, S0, -1), bne(S0, 0, -8), i(0x0B, T3, T4, 100) /* slot */, jr(RA), nop()},
                 k_stop, false, true, true});
    c.push_back({"settled loop of linked blocks whose middle branch turns, the game started",
                 {lui(S6, 0x8010), addiu(S0, 0, 0x900), lw(T1, S6, 0) /* loop */, andi(T5, S0, 0x100),
                  bne(T5, 0, 4), addu(T2, T2, T1) /* slot */, special(T2, S0, T3, 0, 0x26),
                  j(k_code + 4 * 10), sw(T3, S6, 8) /* slot */, special(0, T2, T3, 2, 0) /* turned */,
                  addiu(S0, S0, -1) /* tail */, bne(S0, 0, -10), i(0x0B, T3, T4, 100) /* slot */, jr(RA), nop()},
                 k_stop, false, true, true});
    // Rings of linked blocks split by never-taken branches: four blocks, the
    // most a steady cycle runs at once, and five, one more than it takes.
    c.push_back({"settled loop of four linked blocks in a ring, the game started",
                 {lui(S6, 0x8010), addiu(S0, 0, 0x900), lw(T1, S6, 0) /* loop */, addu(T2, T2, T1),
                  beq(S0, 0, 10) /* never taken */, nop(), addiu(T3, T3, 3), beq(S0, 0, 7), sw(T3, S6, 8) /* slot */,
                  special(T2, S0, T5, 0, 0x26), beq(S0, 0, 4), nop(), addiu(S0, S0, -1), bne(S0, 0, -12),
                  addiu(T6, T6, 1) /* slot */, jr(RA), nop()},
                 k_stop, false, true, true});
    c.push_back({"settled loop of five linked blocks in a ring, the game started",
                 {lui(S6, 0x8010), addiu(S0, 0, 0x900), lw(T1, S6, 0) /* loop */, addu(T2, T2, T1),
                  beq(S0, 0, 13) /* never taken */, nop(), addiu(T3, T3, 3), beq(S0, 0, 10), sw(T3, S6, 8) /* slot */,
                  addiu(T4, T4, 5), beq(S0, 0, 7), nop(), special(T2, S0, T5, 0, 0x26), beq(S0, 0, 4), nop(),
                  addiu(S0, S0, -1), bne(S0, 0, -15), addiu(T6, T6, 1) /* slot */, jr(RA), nop()},
                 k_stop, false, true, true});
    // Rings of legs whose PGXP kinds settle: once a lap from the first leg
    // leaves them as it found them the legs run with only their stores
    // tracked. In CPU mode the shift in the middle leg meets a 0 on one lap:
    // that leg stops before it, the lap's kinds replayed up to there, and the
    // run goes on tracked. The first leg's slot stores nothing, a register
    // the ring leaves alone with a precise shadow (stored whole on every
    // lap), or into the word the first leg loads an empty register (the
    // empty shadow, which the load takes as it takes none) or that precise
    // one (never steady).
    for (const auto& [name, slot] :
         {std::pair{"steady PGXP ring of three legs whose shift meets a 0 on one lap", nop()},
          std::pair{"steady PGXP ring of three legs storing a precise register it leaves alone", sw(T1, S6, 0x88)},
          std::pair{"steady PGXP ring of three legs storing an empty register into the word its first leg loads",
                    sw(S2, S6, 0x80)},
          std::pair{"PGXP ring of three legs storing a precise register into the word its first leg loads",
                    sw(T1, S6, 0x80)}})
        c.push_back({name,
                     {lui(S6, 0x8010), lui(S0, 1), addiu(S2, 0, 0x80), lw(S1, S6, 0x80) /* loop */,
                      special(0, S2, S2, 0, 0), beq(S0, 0, 8) /* never taken */, slot, special(S2, S0, S3, 0, 0x26),
                      special(0, S3, T6, 3, 0), beq(S0, 0, 4), sw(T6, S6, 0x84) /* slot */, addiu(S0, S0, -1),
                      bne(S0, 0, -10), i(0x0B, T6, S3, 100) /* slot */, jr(RA), nop()},
                     k_stop, false, true, true});
    // The same ring inside an outer loop that sets the register the first
    // leg stores to 0 on one lap and copies a precise shadow into it on the
    // next: the kinds each run of the ring meets change from lap to lap.
    // (The outer block's multiply keeps it out of the legs.)
    c.push_back({"steady PGXP ring storing a register whose kind an outer loop changes",
                 {lui(S6, 0x8010), addiu(S4, 0, 8), andi(T6, S4, 1) /* outer */, beq(T6, 0, 2),
                  addu(S5, 0, 0) /* slot */, addu(S5, T1, 0), addiu(S0, 0, 0x1000), addiu(S2, 0, 0x80),
                  lw(S1, S6, 0x80) /* inner */, special(0, S2, S2, 0, 0), beq(S0, 0, 13) /* never taken */,
                  sw(S5, S6, 0x88) /* slot */, special(S2, S0, S3, 0, 0x26), special(0, S3, T6, 3, 0),
                  beq(S0, 0, 9), sw(T6, S6, 0x84) /* slot */, addiu(S0, S0, -1), bne(S0, 0, -10),
                  i(0x0B, T6, S3, 100) /* slot */, addiu(S4, S4, -1), special(S4, S4, 0, 0, 0x18) /* mult */,
                  special(0, 0, T5, 0, 0x12) /* mflo */, bne(S4, 0, -21), nop(), jr(RA), nop()},
                 k_stop, false, true, true});
    // A 64-bit count stepped down once a lap, as C compilers make a long
    // long's countdown: the low word's borrow by SLTU summed into the high
    // word's ADDIU, copies of both, in a ring of three legs (the two short
    // ones split by branches never taken). Its kinds carry scalars that
    // move on every lap, so no lap repeats the one before; the low word's
    // low half borrows mid-run, which stops the lap before the step. The
    // ring ends in its long leg, past the copy into the register whose
    // scalar a short leg's ADDIU wrote last (its bytes stay).
    {
        constexpr uint32_t V0 = 2, V1 = 3, A0 = 4, A2 = 6, A3 = 7, T4 = 12, S5 = 21;
        const auto move = [](uint32_t d, uint32_t s) { return special(s, 0, d, 0, 0x25); };
        // The ring with more steps in its long leg (pre: before the loop,
        // S0 a RAM word's address): word stores and a word load of a base
        // no step writes, and half and byte stores, of registers no step
        // writes (the same shadows on every lap).
        const auto ring = [&](const char* name, std::vector<uint32_t> pre, const std::vector<uint32_t>& lap) {
            std::vector<uint32_t> w = {ori(A2, 0, 0x3000),   ori(A3, 0, 5), addiu(T1, A3, -1),
                                       addiu(T4, 0, -0x100), nop(),         lui(T2, 0x7FFF),
                                       addu(T6, 0, 0)};
            w.insert(w.end(), pre.begin(), pre.end());
            const int32_t top = int32_t(w.size()) + 2, end = top + 12 + int32_t(lap.size());
            const std::vector<uint32_t> legs = {j(k_code + 4 * uint32_t(top + 4)),
                                                nop(),
                                                bne(T6, 0, end - top - 1) /* leg: never taken */,
                                                ori(V0, V0, 1) /* slot */,
                                                beq(A0, T2, end - top - 3) /* leg: never taken */,
                                                addiu(T1, V1, -1) /* slot */,
                                                special(0, A2, V1, 0, 0x2B) /* leg: sltu v1, zero, a2 */,
                                                addu(V1, V1, T1),
                                                addiu(A0, A2, -1),
                                                move(T1, A2),
                                                move(S5, A3),
                                                move(A2, A0)};
            w.insert(w.end(), legs.begin(), legs.end());
            w.insert(w.end(), lap.begin(), lap.end());
            const std::vector<uint32_t> tail = {bne(T1, T4, top - end + 1) /* the end */, move(A3, V1) /* slot */,
                                                jr(RA), nop()};
            w.insert(w.end(), tail.begin(), tail.end());
            c.push_back({name, w, k_stop, false, true, true});
        };
        ring("scalar-steady PGXP ring of legs counting 64 bits down with a borrow", {}, {});
        const auto sh = [](uint32_t rt, uint32_t base, int32_t off) { return i(0x29, base, rt, uint32_t(off)); };
        const auto sb = [](uint32_t rt, uint32_t base, int32_t off) { return i(0x28, base, rt, uint32_t(off)); };
        ring(
            "scalar-steady PGXP ring of legs counting 64 bits down, loading a word an LUI's register stored, "
            "storing another apart",
            {lui(S0, 0x8010), sw(T2, S0, 0)}, {lw(S1, S0, 0), sw(T4, S0, 16), addu(S2, S1, 0)});
        ring("scalar-steady PGXP ring of legs counting 64 bits down, storing halves and bytes apart", {lui(S0, 0x8010)},
             {sh(T4, S0, 6), sb(T2, S0, 9)});
        ring("scalar-steady PGXP ring of legs counting 64 bits down, storing words apart", {lui(S0, 0x8010)},
             {sw(T4, S0, 16), sw(T2, S0, 20)});
        ring("scalar-steady PGXP ring of legs counting 64 bits down, storing two words into one", {lui(S0, 0x8010)},
             {sw(T4, S0, 24), sw(T2, S0, 24)});
    }
    // A loop nest as C compilers make it from a loop on a counter kept in
    // memory (legs of a cycle that is no ring: the outer loop's head, the
    // inner loop on itself, the outer loop's tail; a multiply on the way out
    // keeps the exit out of them): each inner pass loads the counter and a
    // probe word, sums an index into a base with precise halves and stores
    // a register at the sum. The stored register empty and the stores apart
    // from the probe: the legs run with only their stores tracked. A precise
    // register stored, the stores reaching the probe half-way through.
    for (const auto& [name, value, base] :
         {std::tuple{"steady PGXP legs of a loop nest storing an empty register at a sum from a base with precise halves",
                     addiu(S5, 0, 0x55), ori(S4, S4, 0x1000)},
          std::tuple{"PGXP legs of a loop nest storing a precise register at moving addresses over a word they load",
                     ori(S5, S4, 0x0123), ori(S4, S4, 0x0044 - 0x200 + 0x10000)}})
        c.push_back({name,
                     {lui(S6, 0x8010), lui(S4, 0x800F), base, value, addiu(T0, 0, 0x60), addu(T3, 0, 0),
                      sw(0, S6, 0x600) /* outer */, lw(T1, S6, 0x600), nop(), i(0x0A, T1, T1, 4), beq(T1, 0, 17),
                      special(0, T3, T2, 2, 0) /* slot: sll */, lw(T1, S6, 0x600) /* inner */, lw(T5, S6, 0x44),
                      addu(T1, T2, T1), special(0, T1, T1, 2, 0) /* sll */, addu(T1, S4, T1), sw(S5, T1, 0),
                      addu(T6, T6, T5), lw(T1, S6, 0x600), nop(), addiu(T1, T1, 1), sw(T1, S6, 0x600),
                      lw(T1, S6, 0x600), nop(), i(0x0A, T1, T1, 4), bne(T1, 0, -15), nop(),
                      addiu(T3, T3, 1) /* tail */, bne(T3, T0, -24), nop(), special(T3, T3, 0, 0, 0x18) /* mult */,
                      special(0, 0, T4, 0, 0x12) /* mflo */, sw(T6, S6, 0x84), jr(RA), nop()},
                     k_stop, false, true, true});
    // A loop nest's legs as C compilers make them (its head, an inner loop
    // on itself counting a masked byte down and a tail it leaves from; a
    // multiply on the way out keeps the exit out of them) storing registers
    // no leg writes, a pointer LUI and ADDIU made and an empty one, at fixed
    // words, one of them stored the same from the head and the inner loop:
    // in CPU mode, once each leg has run whole, its stores leave the shadows
    // as they found them. Then the head storing another register, or a
    // byte of another, into the word the inner loop stores: the word's
    // shadow is that of its last store, whichever leg a run began in.
    for (const auto& [name, other] :
         {std::pair{"followed PGXP legs storing registers they only read at fixed words", sw(S1, S6, 0x10)},
          std::pair{"followed PGXP legs storing two registers into one word from two legs", sw(S0, S6, 0x10)},
          std::pair{"followed PGXP legs storing a word and a byte of it from two legs", i(0x28, S6, S0, 0x11) /* sb */}})
        c.push_back({name,
                     {lui(S6, 0x8010), lui(S1, 0x8001), addiu(S1, S1, 0x11EC), addiu(S0, 0, 0x55), addiu(S7, 0, 0x100),
                      other /* head */, bne(S7, 0, 5), andi(T0, S7, 7) /* slot */, special(S7, S7, 0, 0, 0x18), nop(),
                      jr(RA), nop(), addiu(T0, T0, -1) /* inner */, andi(T0, T0, 0xFF), lw(T1, S6, 0x40),
                      sw(S1, S6, 0x10), sw(S1, S6, 0x10), sw(S0, S6, 0x14), sw(S1, S6, 0x18), sw(S0, S6, 0x1C),
                      bne(T0, 0, -9), nop(), addiu(S7, S7, -1) /* tail */, bne(S7, 0, -19), nop(),
                      special(S7, S7, 0, 0, 0x18) /* mult */, special(0, 0, T4, 0, 0x12) /* mflo */, jr(RA), nop()},
                     k_stop, false, true});
    // An inner loop of two linked blocks split by a never-taken branch, three
    // passes each time an outer block with a multiply (no leg: its entry keys
    // on the unit) comes round: each lap's search finds the legs the last one
    // found, unchanged, and takes them as they are.
    c.push_back({"settled short inner cycle inside an outer loop with a multiply, the game started",
                 {lui(S6, 0x8010), addiu(S0, 0, 0x300), addiu(T0, 0, 3) /* outer */, lw(T1, S6, 0) /* inner */,
                  addu(T2, T2, T1), beq(S0, 0, 11) /* never taken */, nop(), addiu(T3, T3, 3), addiu(T0, T0, -1),
                  bne(T0, 0, -7), nop(), special(T2, T3, 0, 0, 0x18) /* mult */, special(0, 0, T4, 0, 0x12) /* mflo */,
                  sw(T4, S6, 8), addiu(S0, S0, -1), bne(S0, 0, -14), addu(T5, T5, T4) /* slot */, jr(RA), nop()},
                 k_stop, false, true, true});
    // A ring of two blocks counting down from 29, the block its count
    // runs out in loading it again, round for several of idle skip's rest
    // periods: a window's runs of the legs begin where its notes left the
    // chain, and one begins on the last lap and leaves the ring at once.
    c.push_back({"settled ring counting down, across rest periods, the game started",
                 {lui(S6, 0x8010), addiu(S0, 0, 0x7000), addiu(T0, 0, 29) /* reload */, lw(T1, S6, 0) /* head */,
                  addiu(T0, T0, -1), andi(T0, T0, 0xFFFF), addu(T2, T2, T1), lw(T3, S6, 8), beq(T0, 0, -7),
                  addu(T4, T4, T3) /* slot */, addiu(S0, S0, -1) /* back */, bne(S0, 0, -9), nop(), jr(RA), nop()},
                 k_stop,
                 false,
                 true,
                 true});
    // A loop on itself going round three times, entered from the block it
    // sits in the middle of, each time an outer block with a multiply (no
    // cycle's leg) comes round: the search from the entry finds legs it never
    // comes back to and makes no search again each lap, and the run of linked
    // memos goes through the loop in place, its passes counted at once, with
    // no stop of the chain each lap.
    c.push_back({"settled three-pass loop on itself inside an outer loop with a multiply, the game started",
                 {lui(S6, 0x8010), addiu(S0, 0, 0x300), addiu(T0, 0, -12) /* outer */, addiu(T0, T0, 8),
                  i(0x0A, T0, T1, 7) /* self: slti */, bne(T1, 0, -2), addiu(T0, T0, 8) /* slot */,
                  special(T2, T0, 0, 0, 0x18) /* mult */, special(0, 0, T4, 0, 0x12) /* mflo */, sw(T4, S6, 8),
                  addiu(S0, S0, -1), bne(S0, 0, -10), addu(T5, T5, T4) /* slot */, jr(RA), nop()},
                 k_stop, false, true, true});
    // A five-pass loop on itself inside an outer loop, round for several of
    // idle skip's rest periods: the legs (the loop, the block it sits at the
    // end of, the outer block) are no ring, and nothing in them waits.
    c.push_back({"settled five-pass loop on itself inside an outer loop, across rest periods, the game started",
                 {lui(S6, 0x8010), addiu(S0, 0, 0x7000), addiu(T0, 0, 5) /* outer */, addiu(T0, T0, -1) /* self */,
                  bne(T0, 0, -2), addu(T2, T2, T0) /* slot */, lw(T1, S6, 0), addu(T3, T3, T1), addiu(S0, S0, -1),
                  bne(S0, 0, -8), addu(T5, T5, T3) /* slot */, jr(RA), nop()},
                 k_stop, false, true, true});
    // A loop of two blocks, the first cut short of a transfer (32 steps) and
    // falling into the second, whose branch goes back to the first, round
    // for several of idle skip's rest periods: its store moves the idle
    // note's activity every pass, so nothing in it waits, and its passes
    // run memo to memo through the fall and the branch.
    {
        std::vector<uint32_t> w = {lui(S6, 0x8010), addiu(S0, 0, 0x4000)};
        for (int k = 0; k < 15; ++k) w.insert(w.end(), {addu(T2, T2, S0), special(T3, T2, T3, 0, 0x26) /* xor */});
        w.insert(w.end(), {sw(T3, S6, 0), addu(T4, T4, T3) /* falls */, lw(T1, S6, 4), addu(T5, T5, T1),
                           addiu(S0, S0, -1), bne(S0, 0, -36), addu(T6, T6, T2) /* slot */, jr(RA), nop()});
        c.push_back({"settled loop of a block falling into the next and branching back, across rest periods, the "
                     "game started",
                     w, k_stop, false, true, true});
    }
    // Address arithmetic on the whole integer shadows a LUI leaves, as game
    // code does it: sums with and without a carry or borrow out of the low
    // half, an integer plus and minus an empty index, two integers, copies,
    // shifts of 16-bit values with and without a shadow that gives them a
    // scalar, products of seeded and of empty registers read through MFLO,
    // and stores of the results.
    c.push_back({"settled loop of address arithmetic on integer shadows",
                 {lui(S6, 0x8010), lui(S7, 0x8011), ori(S7, S7, 0xFFF0), special(T5, T1, 25, 0, 0x18) /* mult */,
                  addiu(T0, 0, 0x40), special(0, 0, 24, 0, 0x12) /* mflo of seeded */, lui(S0, 0),
                  addiu(S4, S6, 0x7FF0) /* loop */, addiu(S5, S7, 0x20) /* carries */,
                  addiu(S3, S6, -4) /* borrows */, special(0, T0, T1, 2, 0x00) /* sll */, addu(T2, S6, T1),
                  special(T2, T1, T3, 0, 0x23) /* subu */, addu(T4, T2, S4), special(T2, 0, T5, 0, 0x25) /* move */,
                  addu(S2, 0, S4), special(0, S4, 24, 16, 0x00) /* sll by 16 */, special(0, T0, 25, 3, 0x03) /* sra */,
                  special(0, S0, 15, 2, 0x00) /* sll of a 16-bit integer */, addiu(S0, S0, 1),
                  special(T0, T1, 0, 0, 0x18) /* mult */, special(0, 0, S1, 0, 0x12) /* mflo */, sw(T2, S6, 0),
                  sw(S5, S6, 4), sw(T5, S6, 8), sw(T4, S6, 12), sw(S1, S6, 16), sw(S0, S6, 20),
                  addiu(T0, T0, -1), bne(T0, 0, -23), addiu(S3, S3, 4) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // Words stored from registers whose shadows their values decide (a
    // pointer LUI and ADDIU build, an empty counter) and loaded back, beside
    // a seeded word and its halves: sums of what the loads left, one into
    // its own source, halfword loads of an integer half and of a seeded one,
    // a copy of a 16-bit value that gives it a scalar, shifts of that scalar
    // exact and with a fraction, and stores of each.
    c.push_back({"settled loop storing and loading back words of value-decided shadows",
                 {lui(S6, 0x8010), lui(S7, 0x8011), addiu(S7, S7, 0x120), addiu(T0, 0, 0x30), sw(S7, S6, 0x40),
                  sw(T0, S6, 0x44), lw(T1, S6, 0x40) /* loop */, lw(T2, S6, 0x44), lw(T3, S6, 0x08), addu(T4, T1, T2),
                  addiu(T1, T1, 0x7FF0), addu(T5, T4, T3), i(0x21, S6, T6, 0x40) /* lh */,
                  i(0x21, S6, 15, 0x0A) /* lh of a seeded half */, addu(24, T6, 0) /* copy */,
                  special(0, 24, 25, 20, 0x00) /* sll */, special(0, 24, S1, 7, 0x03) /* sra, a fraction */,
                  addu(T1, T1, T6), sw(T1, S6, 0x48), sw(24, S6, 0x4C), sw(S1, S6, 0x50), addiu(T0, T0, -1),
                  bne(T0, 0, -17), sw(T5, S6, 0x54) /* slot */, jr(RA), nop()},
                 k_stop, false, true});
    // A block linked from the one before it and rewritten every 256 passes
    // (to another word each time) from a block of its own: the link must
    // fall when the block is decoded again.
    c.push_back({"settled loop of two linked blocks, the second rewritten every 256 passes, the game started",
                 {lui(S6, 0x8010), addiu(S0, 0, 0x900), lui(S7, k_code >> 16), ori(S7, S7, (k_code + 4 * 13) & 0xFFFF),
                  lui(T6, addiu(T3, T3, 0) >> 16), ori(T6, T6, addiu(T3, T3, 0) & 0xFFFF), lw(T1, S6, 0) /* loop */,
                  andi(T5, S0, 0xFF), bne(T5, 0, 4), special(0, S0, T5, 8, 0x02) /* slot: srl t5, s0, 8 */,
                  andi(T5, T5, 1), addu(T4, T5, T6), sw(T4, S7, 0) /* rewrites the next word */,
                  addiu(T3, T3, 0) /* rewritten */, sw(T3, S6, 8), addiu(S0, S0, -1), bne(S0, 0, -11),
                  addu(T2, T2, T1) /* slot */, jr(RA), nop()},
                 k_stop, false, true, true});
    // Calls that stay in the block chain: a JAL to a leaf (its slot the
    // call's argument) that returns through JR RA, pass after pass, with the
    // game started and not.
    const std::vector<uint32_t> leaf_call_loop = {
        lui(S6, 0x8010), addiu(T0, 0, 0x300), special(RA, 0, S3, 0, 0x25) /* or s3, ra, zero */,
        lw(T1, S6, 0) /* loop */, addu(T2, T2, T1), jal(k_code + 4 * 13), special(T2, T0, T3, 0, 0x26) /* slot */,
        sw(T4, S6, 4), addiu(T0, T0, -1), bne(T0, 0, -7), i(0x0B, T4, T3, 100) /* slot */, jr(S3), nop(),
        special(0, T3, T4, 3, 0) /* leaf */, jr(RA), addu(T4, T4, T1) /* slot */};
    for (const bool started : {false, true})
        c.push_back({started ? "settled loop calling a leaf through JAL and JR RA, the game started"
                             : "settled loop calling a leaf through JAL and JR RA",
                     leaf_call_loop, k_stop, false, true, started});
    // One leaf called from two sites in turn, each entering it in the same
    // state: its JR's target moves every call between the two blocks after
    // the calls.
    c.push_back({"settled loop calling one leaf from two sites, the game started",
                 {lui(S6, 0x8010), addiu(T0, 0, 0x300), special(RA, 0, S3, 0, 0x25) /* or s3, ra, zero */,
                  lw(T1, S6, 0) /* loop */, jal(k_code + 4 * 15), addu(T2, T2, T1) /* slot */,
                  lw(T1, S6, 8) /* second site */, jal(k_code + 4 * 15), addu(T2, T2, T1) /* slot */,
                  sw(T4, S6, 4), addiu(T0, T0, -1), bne(T0, 0, -9), i(0x0B, T4, T3, 100) /* slot */, jr(S3),
                  nop(), special(T2, T0, T3, 0, 0x26) /* leaf */, jr(RA), special(0, T3, T4, 3, 0) /* slot */},
                 k_stop, false, true, true});
    // Two linked blocks that form no cycle (a load in the second's delay
    // slot), their passes memo to memo, then a wait counting a register down
    // that idle skip takes: its note after the linked run is as the run's
    // last transfer left it. The linked run fills the first 8 K cycles with
    // nothing like a wait, so the idle notes rest to the end of that period
    // of guest time; the wait lasts past it.
    c.push_back({"linked blocks with no cycle, then a countdown wait, the game started",
                 {lui(S6, 0x8010), lui(S7, 0x1F80), addiu(T0, 0, 0x200), lui(T5, 1),
                  lw(T1, S6, 0) /* loop */, sw(T1, S7, 0x100), i(0x21, S6, T2, 2) /* lh */,
                  i(0x28, S7, T2, 0x104) /* sb */, lw(T3, S7, 0x100), beq(T3, 0, 1), i(0x29, S6, T3, 8) /* sh, slot */,
                  i(0x24, S7, T4, 0x104) /* lbu */, sw(T4, S6, 12), addiu(T0, T0, -1), bne(T0, 0, -11),
                  lw(T1, S6, 4) /* slot */, addiu(T5, T5, -1) /* wait */, bne(T5, 0, -2), nop(), jr(RA), nop()},
                 k_stop, false, true, true});
    // An outer loop of seven blocks (too many for cycle legs) that stores,
    // around a three-pass inner loop of loads entered first by a jump (so
    // the outer words fall into it): with idle skip on, the inner loop's
    // passes back into itself move nothing, and the check's note at each
    // (tracking starts afresh, then the snapshot) is made where the links or
    // the memo's exit take the transfer.
    {
        std::vector<uint32_t> w = {lui(S6, 0x8010), addiu(T0, 0, 0x200), addiu(T1, 0, 3), j(k_code + 4 * 25), nop(),
                                   sw(T0, S6, 0) /* outer */};
        for (int k = 0; k < 6; ++k) w.insert(w.end(), {beq(0, 0, 1), nop(), nop() /* skipped */});
        w.insert(w.end(), {addiu(T1, 0, 3), lw(T2, S6, 4) /* inner */, addiu(T1, T1, -1), lw(T3, S6, 8),
                           bne(T1, 0, -4), nop(), addiu(T0, T0, -1), bne(T0, 0, -27), nop(), jr(RA), nop()});
        c.push_back({"settled seven-block loop around a three-pass inner loop of loads, the game started", w, k_stop,
                     false, true, true});
    }
    // A shift-and-subtract divide by 37 of a numerator turning each pass:
    // seven blocks whose branches go either way by the data, too many for
    // cycle legs, so its passes run memo to memo through their links for
    // many of the chain's debug polls, guards and check polls.
    c.push_back({"linked blocks of a divide whose branches turn by the data, the game started",
                 {lui(S6, 0x8010), addiu(T0, 0, 0x200), special(0, T0, T1, 7, 0x00) /* outer: sll */,
                  special(T1, T0, T1, 0, 0x26) /* xor */, addiu(T2, 0, 0), addiu(T3, 0, 0), addiu(T4, 0, 31),
                  special(T4, T1, T5, 0, 0x06) /* inner: srlv */, andi(T5, T5, 1), special(0, T2, T2, 1, 0x00),
                  beq(T5, 0, 2), nop(), ori(T2, T2, 1), i(0x0B, T2, T5, 37) /* sltiu */, bne(T5, 0, 9), nop(),
                  addiu(T2, T2, -37), andi(T6, T4, 1), beq(T6, 0, 2), nop(), addiu(S7, S7, 1), addiu(T5, 0, 1),
                  special(T4, T5, T5, 0, 0x04) /* sllv */, special(T3, T5, T3, 0, 0x25) /* or */,
                  addiu(T4, T4, -1) /* skip */, i(1, T4, 1, uint32_t(-19)) /* bgez inner */, nop(), addu(S4, S4, T3),
                  addu(S5, S5, T2), addiu(T0, T0, -1), bne(T0, 0, -29), nop(), sw(S4, S6, 0), sw(S5, S6, 4),
                  sw(S7, S6, 8), jr(RA), nop()},
                 k_stop, false, true, true});
    // Calls through a register: JALR RA to one of two leaves, the target
    // turning every pass; the second leaf returns through a JALR that links
    // another register.
    c.push_back({"settled loop calling two leaves in turn through JALR, the game started",
                 jalr_leaf_loop(), k_stop, false, true, true});
    // A leaf called from four sites in turn, its JR RA going to each
    // caller's next block, then a JALR through a table of four targets by
    // the count's low bits, each returning to one place: exits with more
    // targets than a memo's two links.
    {
        constexpr uint32_t leaf = k_code + 4 * 29, table = k_code + 4 * 32;
        std::vector<uint32_t> w = {
            lui(S6, 0x8010), addiu(T0, 0, 0x300), special(RA, 0, S3, 0, 0x25) /* or s3, ra, zero */,
            lui(S2, table >> 16), ori(S2, S2, table & 0xFFFF), lw(T1, S6, 0) /* loop */, jal(leaf),
            addu(T2, T2, T1) /* slot */, addiu(T4, T4, 1), jal(leaf), addu(T2, T2, T4) /* slot */,
            special(T5, T2, T5, 0, 0x26) /* xor */, jal(leaf), addiu(T4, T4, 3) /* slot */, addu(T5, T5, T3),
            jal(leaf), nop(), andi(T6, T0, 3), special(0, T6, T6, 4, 0x00) /* sll 4 */, addu(T6, T6, S2),
            jalr(RA, T6), nop(), sw(T4, S6, 4), sw(T5, S6, 8), addiu(T0, T0, -1), bne(T0, 0, -21), nop(),
            jr(S3), nop(), special(T2, T0, T3, 0, 0x26) /* leaf: xor */, jr(RA), addu(T4, T4, T3) /* slot */};
        const int fn[4] = {0x21 /* addu */, 0x26 /* xor */, 0x23 /* subu */, 0x25 /* or */};
        for (uint32_t k = 0; k < 4; ++k) {
            const std::vector<uint32_t> t = {addiu(T5, T5, int32_t(1u + 2u * k)), jr(RA),
                                             special(T2, T5, T2, 0, uint32_t(fn[k])) /* slot */, nop()};
            w.insert(w.end(), t.begin(), t.end());
        }
        c.push_back({"settled loop calling a leaf from four sites and a table of four through JALR, the game started",
                     w, k_stop, false, true, true});
    }
    // A JAL to a leaf and, 64 words on, a JALR to another: the two sites
    // share a slot of the route answers, each pass's JALR answer putting out
    // the JAL's and the JAL's the JALR's.
    {
        std::vector<uint32_t> w = {lui(S6, 0x8010), addiu(T0, 0, 0x300), special(RA, 0, S3, 0, 0x25) /* or */,
                                   lui(S2, k_code >> 16), ori(S2, S2, (k_code & 0xFFFF) + 4 * 15),
                                   lw(T1, S6, 0) /* loop */, jal(k_code + 4 * 12), addu(T2, T2, T1) /* slot */,
                                   sw(T4, S6, 4), j(k_code + 4 * 68), nop(), nop(),
                                   special(T2, T0, T3, 0, 0x26) /* leaf a */, jr(RA), special(0, T3, T4, 3, 0),
                                   special(0, T2, T3, 1, 0x02) /* leaf b */, jr(RA), addu(T4, T4, T3)};
        w.resize(68, nop());
        const std::vector<uint32_t> tail = {addiu(T5, T5, 1), addu(T6, T6, T1), jalr(RA, S2) /* JAL's word + 64 */,
                                            sw(T5, S6, 8) /* slot */, addiu(T0, T0, -1), bne(T0, 0, 5 - 74),
                                            i(0x0B, T4, T3, 100) /* slot */, jr(S3), nop()};
        w.insert(w.end(), tail.begin(), tail.end());
        c.push_back({"settled loop calling through JAL and JALR sites sharing a route slot, the game started", w,
                     k_stop, false, true, true});
    }
    // A switch's dispatch: a JR to one of `n` cases by the count, each case
    // loading into its own register before it branches back, so the loop's
    // top is entered from n blocks in n credit states, in turn. With eight,
    // more states than its block keeps recordings of: they are recorded
    // again in turn while the others are taken back.
    const auto switch_loop = [](uint32_t n, const std::vector<uint32_t>& load_to) {
        std::vector<uint32_t> w = {lui(S6, 0x8010), addiu(T0, 0, 0x300), special(RA, 0, S3, 0, 0x25) /* or */,
                                   lui(S5, k_code >> 16), ori(S5, S5, (k_code & 0xFFFF) + 4 * 16),
                                   andi(T4, T0, n - 1) /* top */, special(0, T4, T4, 5, 0x00) /* sll 5 */,
                                   addu(T4, S5, T4), jr(T4), addiu(T0, T0, -1) /* slot */};
        w.resize(16, nop());
        for (uint32_t k = 0; k < n; ++k) {
            const int32_t at = int32_t(16 + 8 * k);
            const std::vector<uint32_t> one = {lw(load_to[k], S6, int32_t(4 * k)), addu(T6, T6, T1),
                                               bne(T0, 0, 5 - (at + 3)), addu(S4, S4, load_to[k]) /* slot */,
                                               jr(S3), nop(), nop(), nop()};
            w.insert(w.end(), one.begin(), one.end());
        }
        return w;
    };
    c.push_back({"settled switch dispatching through JR to four cases in turn, the game started",
                 switch_loop(4, {T1, T2, T3, T5}), k_stop, false, true, true});
    c.push_back({"settled switch dispatching through JR to eight cases in turn, the game started",
                 switch_loop(8, {T1, T2, T3, T5, 15, S0, S1, S2}), k_stop, false, true, true});
    // Two blocks that branch back to one top in turn, each leaving its own
    // credits: every transfer into the top takes the other recording of its
    // memo, and the top's exits go to each in the state its entry left.
    c.push_back({"settled loop whose top is entered in turn from two blocks in two credit states, the game started",
                 {lui(S6, 0x8010), addiu(T0, 0, 0x300), special(RA, 0, S3, 0, 0x25) /* or */,
                  andi(T4, T0, 1) /* top */, beq(T4, 0, 12 - 5), addiu(T0, T0, -1) /* slot */,
                  lw(T1, S6, 0), addu(T6, T6, T1), bne(T0, 0, 3 - 9), addu(S4, S4, T1) /* slot */, jr(S3), nop(),
                  lw(T2, S6, 4), lw(T3, S6, 8), bne(T0, 0, 3 - 15), addu(S4, S4, T2) /* slot */, jr(S3), nop()},
                 k_stop, false, true, true});
    // The same with a product at the top, read at once: the top's
    // recordings both have unit steps, the one not standing as its memo
    // among the spares, where each transfer into the top goes on into it.
    c.push_back({"settled loop whose top of a product is entered in turn from two blocks in two credit states, the game "
                 "started",
                 {lui(S6, 0x8010), addiu(T0, 0, 0x300), special(RA, 0, S3, 0, 0x25) /* or */,
                  andi(T4, T0, 1) /* top */, special(T0, T0, 0, 0, 0x18) /* mult */,
                  special(0, 0, S7, 0, 0x12) /* mflo */, addu(S5, S5, S7), beq(T4, 0, 15 - 8),
                  addiu(T0, T0, -1) /* slot */, lw(T1, S6, 0), addu(T6, T6, T1), bne(T0, 0, 3 - 12),
                  addu(S4, S4, T1) /* slot */, jr(S3), nop(), lw(T2, S6, 4), lw(T3, S6, 8), bne(T0, 0, 3 - 18),
                  addu(S4, S4, T2) /* slot */, jr(S3), nop()},
                 k_stop, false, true, true});
    // A four-pass inner loop of loads and a byte store inside an outer
    // loop: its first pass, entered from the outer block, leaves other
    // credits than it began in, so the transfer back to its top goes on
    // into the recording made for the passes after it.
    c.push_back({"settled four-pass inner loop of loads and a byte store inside an outer loop, the game started",
                 {lui(S6, 0x8010), addiu(T0, 0, 0x200), special(RA, 0, S3, 0, 0x25) /* or */, addiu(T1, 0, 4),
                  i(0x24, S6, T2, 0) /* inner: lbu */, addiu(T1, T1, -1), lw(T3, S6, 4), i(0x28, S6, T2, 8) /* sb */,
                  lw(T4, S6, 4), addu(S4, S4, T4), bne(T1, 0, 4 - 11), nop(), addiu(T0, T0, -1),
                  bne(T0, 0, 4 - 14), addiu(T1, 0, 4) /* slot */, jr(S3), nop()},
                 k_stop, false, true, true});
    // Linked blocks whose last one stops its bare run part-way: a load that
    // turns from RAM to the scratchpad and back every 256 passes, in the
    // second of two blocks and in the third of three (never-taken branches
    // split them). The credits the linked memos handed on unread must be
    // made at the stop as the steps would have left them.
    c.push_back({"two linked blocks looping, the second's load leaving RAM every 256 passes, the game started",
                 {lui(S4, 0x8010), lui(S7, 0x1F80), special(S7, S4, S5, 0, 0x23) /* subu s5, s7, s4 */,
                  addiu(S0, 0, 0x900), lw(T1, S4, 0) /* loop */, addu(T2, T2, T1), beq(S0, 0, 12) /* never taken */,
                  nop(), andi(T4, S0, 0x100) /* second block */, special(0, T4, T4, 8, 0x02) /* srl */,
                  special(0, T4, T4, 0, 0x23) /* subu t4, zero, t4 */, special(S5, T4, T5, 0, 0x24) /* and */,
                  addu(S6, S4, T5), lw(T3, S6, 0x10) /* RAM or scratchpad */, addu(T2, T2, T3), sw(T2, S4, 8),
                  addiu(S0, S0, -1), bne(S0, 0, -14), addiu(T6, T6, 1) /* slot */, jr(RA), nop()},
                 k_stop, false, true, true});
    // A second block dearer than the batch limit's reach (thirteen loads): a
    // deadline it could meet ends the linked run at the transfer into it.
    {
        std::vector<uint32_t> w = {lui(S4, 0x8010), addiu(S0, 0, 0x900), lw(T1, S4, 0) /* loop */, addu(T2, T2, T1),
                                   beq(S0, 0, 31) /* never taken */, nop()};
        for (int k = 0; k < 13; ++k) {
            w.push_back(lw(T3, S4, 4 * k));
            w.push_back(addu(T2, T2, T3));
        }
        for (const uint32_t x : {sw(T2, S4, 8), addiu(S0, S0, -1), bne(S0, 0, -33), addiu(T6, T6, 1) /* slot */,
                                 jr(RA), nop()})
            w.push_back(x);
        c.push_back({"two linked blocks looping, the second dearer than the batch limit's reach, the game started", w,
                     k_stop, false, true, true});
    }
    c.push_back({"three linked blocks looping, the third's load leaving RAM every 256 passes, the game started",
                 {lui(S4, 0x8010), lui(S7, 0x1F80), special(S7, S4, S5, 0, 0x23) /* subu s5, s7, s4 */,
                  addiu(S0, 0, 0x900), lw(T1, S4, 0) /* loop */, addu(T2, T2, T1), beq(S0, 0, 13) /* never taken */,
                  nop(), andi(T4, S0, 0x100) /* second block */, special(0, T4, T4, 8, 0x02) /* srl */,
                  special(0, T4, T4, 0, 0x23) /* subu t4, zero, t4 */, beq(S0, 0, 8) /* never taken */,
                  special(S5, T4, T5, 0, 0x24) /* slot: and */, addu(S6, S4, T5) /* third block */,
                  lw(T3, S6, 0x10) /* RAM or scratchpad */, addu(T2, T2, T3), sw(T2, S4, 8), addiu(S0, S0, -1),
                  bne(S0, 0, -15), addiu(T6, T6, 1) /* slot */, jr(RA), nop()},
                 k_stop, false, true, true});
    // The multiply unit inside lean blocks: HI read before any product (a
    // wait only a restored record leaves), products of every latency (the
    // factor doubles each pass, through a negative one to 0), each result read
    // at once (its interlock), a divide's long one, a divide by zero, moves to
    // HI and LO, a load's credit before them and an MFLO in the delay slot.
    c.push_back({"settled loop of multiplies, divides and HI/LO moves",
                 {special(0, 0, T6, 0, 0x10) /* mfhi */, lui(S6, 0x8010), addiu(T0, 0, 48), addiu(T1, 0, 1), lw(T2, S6, 0) /* loop */,
                  special(T1, T0, 0, 0, 0x18) /* mult */, special(0, 0, T3, 0, 0x12) /* mflo */,
                  special(0, T1, T1, 1, 0x00) /* sll t1, t1, 1 */, special(T3, T2, 0, 0, 0x19) /* multu */,
                  addu(T4, T4, T3), special(0, 0, T5, 0, 0x10) /* mfhi */, special(T3, T0, 0, 0, 0x1A) /* div */,
                  sw(T5, S6, 4), special(T4, 0, 0, 0, 0x11) /* mthi */, special(0, 0, T2, 0, 0x10) /* mfhi */,
                  special(0, 0, T5, 0, 0x12) /* mflo */, special(T0, 0, 0, 0, 0x1B) /* divu by 0 */,
                  special(T1, 0, 0, 0, 0x13) /* mtlo */, addiu(T0, T0, -1), bne(T0, 0, -16),
                  special(0, 0, T4, 0, 0x12) /* slot: mflo */, sw(T4, S6, 8), jr(RA), nop()},
                 k_stop, false, true});
    // gcc's guard around a divide by a variable: the divide in the delay slot
    // of the branch over a BREAK, its HI and LO read at once by the block the
    // branch reaches (their interlock across the transfer); a multiply in a
    // taken branch's slot the same way.
    c.push_back({"settled loop of divides and multiplies in delay slots",
                 {lui(S6, 0x8010), addiu(T0, 0, 40), addiu(T1, T0, 3) /* loop */, bne(T1, 0, 2),
                  special(T0, T1, 0, 0, 0x1A) /* slot: div */, 0x0007000Du /* break 7 */,
                  special(0, 0, T2, 0, 0x12) /* mflo */, special(0, 0, T3, 0, 0x10) /* mfhi */,
                  addu(T4, T4, T2), addu(T4, T4, T3), sw(T4, S6, 0), beq(0, 0, 1),
                  special(T4, T0, 0, 0, 0x19) /* slot: multu */, nop(), special(0, 0, T5, 0, 0x12) /* mflo */,
                  special(T5, T1, 0, 0, 0x1B) /* divu */, addiu(T0, T0, -1), bne(T0, 0, -16),
                  special(T0, T1, 0, 0, 0x1B) /* slot: divu */, special(0, 0, T6, 0, 0x10) /* mfhi */,
                  sw(T6, S6, 4), sw(T5, S6, 8), jr(RA), nop()},
                 k_stop, false, true});
    // The same guard and products in the slots of linked blocks, the game
    // started: each block's whole memo runs its slot's unit step, the reads
    // of HI and LO at the top of the block the branch reaches wait on it,
    // and the product's operand grows past each latency's bound.
    c.push_back({"linked loop of divides and multiplies in delay slots, the game started",
                 {lui(S6, 0x8010), addiu(T0, 0, 300), addiu(T1, 0, 7), addiu(T2, T0, 5) /* loop */, bne(T2, 0, 2),
                  special(T0, T2, 0, 0, 0x1B) /* slot: divu */, 0x0007000Du /* break 7 */,
                  special(0, 0, T3, 0, 0x10) /* mfhi */, addu(T4, T4, T3), andi(T5, T0, 3), beq(T5, 0, 2),
                  special(S1, T1, 0, 0, 0x18) /* slot: mult */, special(0, 0, T6, 0, 0x12) /* mflo */,
                  special(0, 0, S4, 0, 0x12) /* mflo */, addu(S1, S1, S4), addu(S2, S2, T6), addiu(T0, T0, -1),
                  bne(T0, 0, -15), special(T0, T4, 0, 0, 0x19) /* slot: multu */,
                  special(0, 0, S3, 0, 0x10) /* mfhi */, sw(S1, S6, 0), sw(S2, S6, 4), sw(S3, S6, 8), jr(RA),
                  nop()},
                 k_stop, false, true, true});
    // Linked blocks of divides and products whose sources were set before
    // the loop (a 16-bit value whose halves make a scalar, a constant, a
    // value past 16 bits) or load the quotients the pass before stored, so
    // their kinds change after the first pass, and a divisor that grows for
    // the last passes: each run of linked memos meets the sources with no
    // kind of theirs known yet.
    c.push_back({"linked loop of divides and products of sources set before it, the game started",
                 {lui(S6, 0x8010), addiu(T0, 0, 300), ori(T1, 0, 0x1234), addiu(T2, 0, 7), lui(T3, 3),
                  ori(T4, 0, 0x0800), lw(T5, S6, 0), special(T1, T2, 0, 0, 0x1B) /* loop: divu */,
                  special(0, 0, S1, 0, 0x12) /* mflo */, special(0, 0, S2, 0, 0x10) /* mfhi */,
                  i(1, T0, 0, 18) /* bltz: never taken */, nop(), lw(T5, S6, 4),
                  special(T3, T4, 0, 0, 0x18) /* mult */, special(0, 0, S3, 0, 0x12) /* mflo */,
                  special(T5, T1, 0, 0, 0x19) /* multu */, special(0, 0, S4, 0, 0x10) /* mfhi */,
                  special(T5, T2, 0, 0, 0x1A) /* div */, special(0, 0, S5, 0, 0x12) /* mflo */,
                  i(0x0B, T0, T6, 150) /* sltiu */, addu(T2, T2, T6), sw(S1, S6, 4), sw(S2, S6, 8),
                  sw(S3, S6, 12), sw(S4, S6, 16), sw(S5, S6, 20), addiu(T0, T0, -1), bne(T0, 0, -21),
                  sw(T1, S6, 0) /* slot */, jr(RA), nop()},
                 k_stop, false, true, true});
    // Divides and products of flags, counters and constants (the kinds of
    // value a lean run decides alone), as gcc's guard leaves them: a flag
    // divided in a slot and its remainder read, a counter's product, INT_MIN
    // by -1, a divide by zero, an unsigned product of -1 and a negative quotient.
    c.push_back({"settled loop of divides and products of flags and counters",
                 {lui(S6, 0x8010), addiu(T0, 0, 40), addiu(S0, 0, 30), addiu(S1, 0, 32458), lui(S4, 0x8000),
                  special(T0, S1, 0, 0, 0x18) /* loop: mult */, special(0, 0, T4, 0, 0x12) /* mflo */,
                  addu(S3, S3, T4), addiu(T5, 0, -1), special(S4, T5, 0, 0, 0x1A) /* div INT_MIN by -1 */,
                  special(0, 0, T6, 0, 0x12) /* mflo */, addu(S3, S3, T6), special(T0, 0, 0, 0, 0x1A) /* div by 0 */,
                  special(0, 0, T6, 0, 0x10) /* mfhi */, addu(S3, S3, T6), special(T5, T0, 0, 0, 0x19) /* multu */,
                  special(0, 0, T6, 0, 0x10) /* mfhi */, special(T0, T5, 0, 0, 0x1A) /* div by -1 */,
                  special(0, 0, T6, 0, 0x12) /* mflo */, sw(T6, S6, 0), ori(T1, T0, 1), addiu(T1, T1, 1),
                  andi(T1, T1, 0xFFFF), special(T1, S0, T1, 0, 0x2B) /* sltu */, i(0x0E, T1, T1, 1) /* xori */,
                  andi(T2, S1, 0xFF), bne(T2, 0, 2), special(T1, T2, 0, 0, 0x1B) /* slot: divu */,
                  0x0007000Du /* break 7 */, special(0, 0, T3, 0, 0x10) /* mfhi */, addu(S2, S2, T3),
                  sw(T3, S6, 4), addiu(T0, T0, -1), bne(T0, 0, -29), nop(), sw(S2, S6, 8), sw(S3, S6, 12), jr(RA),
                  nop()},
                 k_stop, false, true});
    // GTE transfers and commands inside lean blocks: the rotation and
    // translation (CTC2), a vertex (MTC2), RTPS read back at once (its
    // interlock) and its flags, an MFC2 result used by the next step (its
    // delay), a push into the screen FIFO, NCLIP, and an MFC2 in the slot.
    constexpr uint32_t rtps = 0x4A180001u, rtpt = 0x4A280030u, nclip = 0x4B400006u;
    const auto cop2 = [](uint32_t rs, uint32_t rt, uint32_t rd) { return r(0x12, rs, rt, rd, 0, 0); };
    c.push_back({"settled loop of GTE transfers and commands",
                 {lui(S6, 0x8010), addiu(T0, 0, 40), ori(T1, 0, 0x1000), cop2(6, T1, 0) /* loop: ctc2 */,
                  cop2(6, T1, 2), cop2(6, T1, 4), cop2(6, T0, 5), cop2(6, T0, 7), addiu(T2, T0, 0x40),
                  cop2(4, T2, 0) /* mtc2 */, cop2(4, T0, 1), rtps, cop2(0, T3, 25) /* mfc2 */, cop2(0, T4, 19),
                  cop2(2, T5, 31) /* cfc2 */, addu(T6, T3, T4), sw(T6, S6, 0), sw(T5, S6, 4), cop2(4, T6, 15),
                  nclip, cop2(0, T3, 24), addiu(T0, T0, -1), bne(T0, 0, -20), cop2(0, T4, 14) /* slot */,
                  sw(T4, S6, 8), sw(T3, S6, 12), jr(RA), nop()},
                 k_stop, false, true});
    // GTE results read back into registers and used at once: MAC1..3 and
    // SZ3 after RTPS (no shadow there) into registers with precise shadows,
    // then a multiply of one, transfers of others back to the GTE, stores of
    // them and of the product, additions, the precise screen point added in,
    // and an MFC2 in the slot.
    c.push_back({"settled loop of GTE results read back and used at once",
                 {lui(S6, 0x8010), addiu(T0, 0, 40), ori(T1, 0, 0x1000), cop2(6, T1, 0) /* ctc2 */, cop2(6, T1, 2),
                  cop2(6, T1, 4), addiu(T2, T0, 0x40) /* loop */, cop2(4, T2, 0) /* mtc2 */, cop2(4, T0, 1), rtps,
                  cop2(0, T3, 25) /* mfc2 */, special(T3, T0, 0, 0, 0x18) /* mult */, cop2(0, T4, 19),
                  cop2(4, T4, 9) /* mtc2 ir1 */, cop2(0, T5, 26), cop2(6, T5, 5) /* ctc2 trx */,
                  special(0, 0, T6, 0, 0x12) /* mflo */, sw(T3, S6, 0), sw(T6, S6, 4), cop2(0, T1, 14) /* mfc2 sxy2 */,
                  addu(S1, S1, T1), addu(S1, S1, T5), addiu(T0, T0, -1), bne(T0, 0, -18),
                  cop2(0, T2, 27) /* slot */, sw(T2, S6, 8), sw(S1, S6, 12), jr(RA), nop()},
                 k_stop, false, true});
    // MTC2s from registers of kinds still to be written (halves an ORI and a
    // LUI make, a 16-bit value's scalar of its own, a sum of such, one past
    // 16 bits, a half loaded back from a word of such a kind) into VXY0, VZ0,
    // IR0..IR3, SXY1 and SXY2's mirror, each read back by MFC2 and stored
    // before RTPS and after it.
    {
        std::vector<uint32_t> w = {lui(S6, 0x8010), addiu(T0, 0, 40), ori(T1, 0, 0x1000),
                                   cop2(6, T1, 0),  cop2(6, T1, 2),   cop2(6, T1, 4)};
        const int32_t top = int32_t(w.size());
        w.insert(w.end(), {ori(T1, 0, 300),
                           special(0, T1, T2, 2, 0x00) /* sll */,
                           addu(T4, T2, T0),
                           lui(T3, 0x0012),
                           ori(T3, T3, 0x0034),
                           sw(T3, S6, 64),
                           i(0x21, S6, T5, 64) /* lh */,
                           special(0, T4, T6, 14, 0x00) /* past 16 bits */,
                           cop2(4, T3, 0) /* mtc2 vxy0 */,
                           cop2(4, T4, 1),
                           cop2(4, T4, 8),
                           cop2(4, T2, 9),
                           cop2(4, T6, 10),
                           cop2(4, T5, 11),
                           cop2(4, T2, 13),
                           cop2(4, T2, 14) /* sxy2's mirror: the hook */,
                           cop2(0, S0, 0),
                           cop2(0, S1, 1),
                           cop2(0, S2, 8),
                           cop2(0, S3, 9),
                           cop2(0, S4, 10),
                           cop2(0, S5, 11),
                           cop2(0, S7, 13),
                           sw(S0, S6, 0),
                           sw(S1, S6, 4),
                           sw(S2, S6, 8),
                           sw(S3, S6, 12),
                           sw(S4, S6, 16),
                           sw(S5, S6, 20),
                           sw(S7, S6, 24),
                           rtps,
                           cop2(0, S0, 14),
                           cop2(0, S1, 9),
                           cop2(0, S2, 25),
                           sw(S0, S6, 28),
                           sw(S1, S6, 32),
                           sw(S2, S6, 36),
                           addiu(T0, T0, -1)});
        w.push_back(bne(T0, 0, top - int32_t(w.size()) - 1));
        w.insert(w.end(), {nop(), jr(RA), nop()});
        c.push_back({"settled loop of MTC2s from registers of kinds still to be written", w, k_stop, false, true});
    }
    // Products and GTE transfers of registers whose empty shadows are still
    // pending: products of them (HI and LO left pending, across the branch
    // back too), HI/LO read back into registers and moved to the GTE as data,
    // control and the SXY FIFO's mirrors (a push among them),
    // a product of a precise register and one of a zero a mask left pending
    // with both halves over a stored shadow with neither (their scalars),
    // MTHI and MTLO between a divide and reads of each, MTHI of a pending
    // register, and the GTE's copies read back into pending registers and
    // stored.
    {
        std::vector<uint32_t> w = {lui(S6, 0x8010), addiu(S0, 0, 40)};
        const int32_t top = int32_t(w.size());
        w.insert(w.end(), {addiu(S1, S0, 3), special(S1, S0, 0, 0, 0x18) /* mult */,
                           special(0, 0, S2, 0, 0x12) /* mflo */, special(0, 0, S3, 0, 0x10) /* mfhi */,
                           cop2(4, S2, 9) /* mtc2 ir1 */, cop2(6, S3, 5) /* ctc2 trx */, cop2(4, S1, 14),
                           addu(T5, T1, S0), cop2(4, T5, 13) /* mtc2 sxy1, precise */,
                           cop2(4, S0, 15) /* mtc2 sxyp: a push */,
                           cop2(0, T6, 12) /* mfc2 sxy0 */, special(T0, T1, 0, 0, 0x18) /* mult, precise */,
                           special(0, 0, S4, 0, 0x12), cop2(0, S5, 9) /* its empty copy, stored */, nop(),
                           andi(S5, S0, 0), special(S5, T2, 0, 0, 0x19) /* multu */,
                           special(0, 0, S7, 0, 0x12), special(S1, S0, 0, 0, 0x1A) /* div */,
                           special(S4, 0, 0, 0, 0x11) /* mthi */, special(0, 0, T3, 0, 0x10),
                           special(0, 0, T4, 0, 0x12), special(T1, 0, 0, 0, 0x13) /* mtlo */,
                           special(0, 0, S5, 0, 0x12), special(S2, 0, 0, 0, 0x11) /* mthi */, cop2(0, S2, 9) /* mfc2 */,
                           cop2(2, T5, 5) /* cfc2 */, cop2(0, S3, 14), cop2(0, S1, 13), sw(S2, S6, 0),
                           sw(S3, S6, 4), sw(T3, S6, 8), sw(T4, S6, 12), sw(T5, S6, 16), sw(S7, S6, 20),
                           sw(S4, S6, 24), sw(S1, S6, 28), sw(S5, S6, 36), sw(T6, S6, 40), special(S0, S1, 0, 0, 0x18) /* mult */,
                           addiu(S0, S0, -1)});
        w.push_back(bne(S0, 0, top - int32_t(w.size()) - 1));
        w.insert(w.end(), {special(0, 0, S1, 0, 0x12) /* slot: mflo */, sw(S1, S6, 32), jr(RA), nop()});
        c.push_back({"settled loop of products and GTE transfers of pending registers", w, k_stop, false, true});
    }
    // Products whose latency turns from pass to pass (the factor's size
    // steps through 7, 10 and 14 cycles), read before they are ready: at
    // once, after a load, after a gap some latencies outlast; a GTE command
    // before the multiply whose wait the next transfer meets later or sooner
    // after it, a divide left busy at the block's end. The loop's second
    // block (no unit steps) is linked from it.
    // GTE loads and stores inside a settled loop: LWC2 of a vertex and a
    // screen point (into the FIFO, from a precise shadow), RTPS, SWC2 of its
    // results read back by the loop's loads, an SWC2 in the branch's slot.
    {
        const auto lwc2 = [](uint32_t rt, uint32_t base, uint32_t off) { return i(0x32, base, rt, off); };
        const auto swc2 = [](uint32_t rt, uint32_t base, uint32_t off) { return i(0x3A, base, rt, off); };
        constexpr uint32_t avsz3 = 0x4B58002Du;
        c.push_back({"settled loop of GTE loads and stores",
                     {lui(S6, 0x8010), addiu(T0, 0, 40), ori(T1, 0, 0x1000), cop2(6, T1, 0) /* ctc2 */,
                      cop2(6, T1, 4), sw(T0, S6, 0) /* loop */, lwc2(0, S6, 0), lwc2(1, S6, 4), rtps,
                      lwc2(15, S6, 8), swc2(14, S6, 16), swc2(19, S6, 20), swc2(25, S6, 24), lw(T2, S6, 16),
                      lw(T3, S6, 24), addu(T4, T4, T2), addu(T4, T4, T3), sw(T4, S6, 4), addiu(T0, T0, -1),
                      bne(T0, 0, -15), swc2(12, S6, 28) /* slot */, lw(T5, S6, 28), jr(RA), nop()},
                     k_stop, false, true});
        // The same words from RAM and the scratchpad on alternate passes
        // (the memo's recording met the other memory: the rest of the pass
        // goes to the steps), screen points from the precise shadows there;
        // RAM alone at the pass's end, which leaves the same state either way.
        c.push_back({"settled loop of GTE loads and stores alternating RAM and scratchpad",
                     {lui(S4, 0x8010), lui(S7, 0x1F80), special(S7, S4, S5, 0, 0x23), addiu(T0, 0, 9),
                      ori(T1, 0, 0x1000), cop2(6, T1, 0), cop2(6, T1, 4), i(0x0C, T0, T4, 1) /* loop: andi */,
                      special(0, T4, T4, 0, 0x23), special(S5, T4, T5, 0, 0x24), addu(S6, S4, T5),
                      sw(T0, S6, 0x60), lwc2(0, S6, 0x60), lwc2(1, S6, 0x44), lwc2(15, S6, 0x48), rtps,
                      swc2(13, S6, 0x70), swc2(14, S6, 0x74), lw(T2, S6, 0x70), addu(T3, T3, T2),
                      lwc2(14, S4, 0x4C), swc2(14, S4, 0x78), lw(T5, S4, 0x78), addiu(T0, T0, -1), bne(T0, 0, -18),
                      swc2(25, S4, 0x7C) /* slot */, jr(RA), nop()},
                     k_stop, false, true});
        // Stores waiting on the command before them (RTPT's and AVSZ3's
        // interlocks), a load into the GTE waiting the same way.
        c.push_back({"settled loop of GTE stores and loads meeting the interlock",
                     {lui(S6, 0x8010), addiu(T0, 0, 30), ori(T1, 0, 0x1000), cop2(6, T1, 0), cop2(6, T1, 4),
                      lwc2(0, S6, 0) /* loop */, lwc2(1, S6, 4), lwc2(2, S6, 8), lwc2(3, S6, 12), lwc2(4, S6, 0),
                      lwc2(5, S6, 4), rtpt, swc2(12, S6, 0x20), swc2(13, S6, 0x24), swc2(15, S6, 0x28), avsz3,
                      lwc2(1, S6, 0x24), swc2(7, S6, 0x2C), lw(T2, S6, 0x2C), addu(T3, T3, T2), sw(T0, S6, 0),
                      addiu(T0, T0, -1), bne(T0, 0, -18), addu(T4, T4, T3) /* slot */, jr(RA), nop()},
                     k_stop, false, true});
        // The last pass's LWC2 reads a device register and its SWC2 goes into
        // the kernel area: both leave for the settled step.
        c.push_back({"settled loop of GTE loads and stores leaving RAM on the last pass",
                     {lui(S4, 0x8010), lui(S7, 0x9F70), ori(S7, S7, 0x1070), lui(S5, 0xFFF0), ori(S5, S5, 0x800),
                      addiu(T0, 0, 5), ori(T1, 0, 0x1000), cop2(6, T1, 0), cop2(6, T1, 4),
                      i(0x0B, T0, T4, 2) /* loop: sltiu */, special(0, T4, T4, 0, 0x23), special(S7, T4, T5, 0, 0x24),
                      addu(S6, S4, T5), special(S5, T4, T6, 0, 0x24), addu(S3, S4, T6), sw(T0, S4, 0),
                      lwc2(0, S6, 0), lwc2(1, S4, 4), rtps, swc2(14, S3, 0x40), swc2(25, S4, 0x44), lw(T2, S4, 0x44),
                      addu(S2, S2, T2), addiu(T0, T0, -1), bne(T0, 0, -16), nop(), jr(RA), nop()},
                     k_stop, false, true});
        // The last pass's SWC2 goes into the running block, a later word of
        // which it rewrites (an ADDIU the next step runs).
        c.push_back({"settled loop of GTE stores rewriting a later word of the running block",
                     {lui(S4, 0x8010), lui(S7, 0xFFF2), ori(S7, S7, 4 * 13), addiu(T0, 0, 4), lui(T3, 0x2529),
                      ori(T3, T3, 5), cop2(4, T3, 2) /* mtc2 vxy1 */, i(0x0B, T0, T4, 2) /* loop: sltiu */,
                      special(0, T4, T5, 0, 0x23), special(T5, S7, T5, 0, 0x24), addu(S6, S4, T5),
                      lwc2(0, S4, 0x10), swc2(2, S6, 0), addiu(T1, T1, 1) /* rewritten */, swc2(0, S4, 0x14),
                      addiu(T0, T0, -1), bne(T0, 0, -10), nop(), jr(RA), nop()},
                     k_stop, false, true});
    }
    // Two blocks with unit steps, each reading what the other left busy: the
    // first's MFC2 meets the RTPS the second ends with, the second's MFLO the
    // product the first ends with, across each transfer.
    c.push_back({"settled loop of two blocks with unit steps, each reading what the other left busy",
                 {lui(S6, 0x8010), addiu(S0, 0, 0x400), ori(T1, 0, 0x1000), cop2(6, T1, 0) /* ctc2 */,
                  cop2(6, T1, 4), rtps, cop2(0, T4, 25) /* loop: mfc2 */, lw(T1, S6, 0), addu(T2, T2, T4),
                  special(T1, S0, 0, 0, 0x18) /* mult */, beq(S0, 0, 9) /* never taken */, nop(),
                  special(0, 0, T3, 0, 0x12) /* mflo */, addu(T2, T2, T3), cop2(4, S0, 0) /* mtc2 */,
                  sw(T2, S6, 8), rtps, addiu(S0, S0, -1), bne(S0, 0, -13), nop(), jr(RA), nop()},
                 k_stop, false, true, true});
    // Three blocks in turn, the last two reading at once what the one before
    // left busy: the second's MFLO the first's product (its latency turning
    // every 64 passes, the factor's size stepping), the third's MFC2 the
    // second's RTPS; the second also reads its own product early. Each
    // transfer goes memo to memo, into the blocks with unit steps too.
    c.push_back({"settled loop of three linked blocks, the last two reading the units the one before left busy",
                 {lui(S6, 0x8010), addiu(T0, 0, 0x300), ori(T1, 0, 0x1000), cop2(6, T1, 0) /* ctc2 */,
                  cop2(6, T1, 4), rtps, andi(T2, T0, 0xC0) /* loop */, special(0, T2, T2, 3, 0x02) /* srl */,
                  special(T2, T0, T1, 0, 0x04) /* sllv t1, t0, t2 */, special(T1, T0, 0, 0, 0x18) /* mult */,
                  beq(T0, 0, 15) /* never taken */, nop(), special(0, 0, T3, 0, 0x12) /* mflo at once */,
                  addu(S1, S1, T3), special(T3, T1, 0, 0, 0x19) /* multu */,
                  special(0, 0, S0, 0, 0x10) /* mfhi before ready */, cop2(4, T0, 0) /* mtc2 */, rtps,
                  beq(T0, 0, 7) /* never taken */, addu(S2, S2, S0) /* slot */, cop2(0, T4, 25) /* mfc2 at once */,
                  addu(S3, S3, T4), sw(S1, S6, 4), addiu(T0, T0, -1), bne(T0, 0, -19), addu(S4, S4, S1) /* slot */,
                  jr(RA), nop()},
                 k_stop, false, true, true});
    // The second form loads between the product and its read: a wait the
    // drift changes leaves another credit there, and those passes go to the steps.
    for (const bool load_before_read : {false, true}) {
        const uint32_t load = lw(T5, S6, 0), pad = addiu(S2, S2, 11);
        c.push_back({load_before_read ? "settled loop of products whose latency turns each pass, a load before a read"
                                      : "settled loop of products whose latency turns each pass, read before ready",
                     {lui(S6, 0x8010), addiu(T0, 0, 60), andi(T2, T0, 3) /* loop */, special(0, T2, T2, 3, 0x00),
                      special(T2, T0, T1, 0, 0x04) /* sllv t1, t0, t2 */, cop2(4, T0, 1) /* mtc2 */, rtps,
                      special(T1, T0, 0, 0, 0x18) /* mult */, special(0, 0, T3, 0, 0x12) /* mflo */,
                      cop2(4, T3, 2) /* mtc2 */, special(T3, T1, 0, 0, 0x19) /* multu */,
                      load_before_read ? load : pad, special(0, 0, S0, 0, 0x10) /* mfhi */,
                      special(T1, T1, 0, 0, 0x18) /* mult */, pad, addiu(S2, S2, 1), addiu(S2, S2, 3),
                      special(0, 0, S3, 0, 0x12) /* mflo after a gap */, load_before_read ? pad : load,
                      cop2(0, T4, 25) /* mfc2 */, special(S3, T0, 0, 0, 0x1A) /* div */,
                      beq(T0, 0, 9) /* never taken */, addu(S1, S1, S0), addu(S1, S1, T3), addu(S1, S1, T4),
                      addu(S1, S1, S3), sw(S1, S6, 4), addu(S4, S4, T5), addiu(T0, T0, -1), bne(T0, 0, -28),
                      addu(S4, S4, S2) /* slot */, special(0, 0, S5, 0, 0x10) /* mfhi */, sw(S4, S6, 8),
                      sw(S5, S6, 12), jr(RA), nop()},
                     k_stop, false, true});
    }
    // A loop body longer than a block: its first block ends at the step
    // bound, not at a transfer, and falls into the next one, with a
    // multiply and a load before the bound and a store after it.
    {
        std::vector<uint32_t> w = {lui(S6, 0x8010), addiu(T0, 0, 30), lw(T1, S6, 0) /* loop */,
                                   special(T1, T0, 0, 0, 0x18) /* mult */};
        for (int k = 0; k < 34; ++k) w.push_back(addiu(T2 + k % 3, T2 + k % 3, k + 1));
        w.push_back(special(0, 0, T5, 0, 0x12) /* mflo */);
        w.push_back(sw(T5, S6, 4));
        w.push_back(addiu(T0, T0, -1));
        w.push_back(bne(T0, 0, -40));
        w.push_back(addu(T1, T1, T5));
        w.push_back(jr(RA));
        w.push_back(nop());
        c.push_back({"settled loop longer than a block, falling from one block into the next", w, k_stop, false, true});
    }
    // The same where the step bound falls on unit steps: the rotation's
    // and the vertex's transfers and RTPS up to the first block's bound,
    // its results read at once past it, and an MFLO at the next block's
    // bound; the game started, so the blocks' memos run linked.
    {
        std::vector<uint32_t> w = {lui(S6, 0x8010), addiu(T0, 0, 30), ori(T1, 0, 0x1000)};
        const int32_t top = int32_t(w.size());
        w.push_back(lw(T2, S6, 0) /* loop */);
        w.push_back(special(T2, T0, 0, 0, 0x18) /* mult */);
        for (int k = 0; k < 20; ++k) w.push_back(addiu(T4 + k % 2, T4 + k % 2, k + 1));
        w.insert(w.end(), {cop2(6, T1, 0) /* ctc2 */, cop2(6, T1, 2), cop2(6, T1, 4), cop2(6, T0, 5),
                           cop2(6, T0, 7), addiu(T2, T0, 0x40), cop2(6, T4, 6), cop2(4, T2, 0) /* mtc2 */,
                           cop2(4, T0, 1), rtps /* the first block's bound */, cop2(0, T3, 25) /* mfc2 */,
                           cop2(0, T4, 19), cop2(2, T5, 31) /* cfc2 */, addu(T6, T3, T4), sw(T6, S6, 4),
                           special(T3, T0, 0, 0, 0x18) /* mult */});
        for (int k = 0; k < 21; ++k) w.push_back(addiu(S1 + k % 2, S1 + k % 2, k + 3));
        w.push_back(special(0, 0, S3, 0, 0x12) /* mflo: the next block's bound */);
        w.push_back(sw(S3, S6, 8));
        w.push_back(sw(T5, S6, 12));
        w.push_back(addiu(T0, T0, -1));
        w.push_back(bne(T0, 0, top - int32_t(w.size()) - 1));
        w.push_back(special(0, 0, S4, 0, 0x12) /* slot: mflo */);
        w.push_back(sw(S4, S6, 16));
        w.push_back(jr(RA));
        w.push_back(nop());
        c.push_back({"linked loop longer than a block, its step bounds on GTE steps and an MFLO, the game started", w,
                     k_stop, false, true, true});
    }
    // Commands and products back to back, each read at once: every read
    // waits out the one before it, so a block's waits add up to more than
    // any one interlock's (the bound a deadline is kept outside of).
    c.push_back({"linked loop of GTE commands and products each read at once, the game started",
                 {lui(S6, 0x8010), addiu(T0, 0, 300), ori(T1, 0, 0x1000), cop2(6, T1, 0), cop2(6, T1, 2),
                  cop2(6, T1, 4), cop2(4, T0, 0) /* loop: mtc2 */, rtpt, cop2(0, T3, 25), rtpt, cop2(0, T4, 19),
                  rtpt, cop2(0, T5, 24), rtpt, cop2(0, T6, 14), special(T3, T0, 0, 0, 0x18) /* mult */,
                  special(0, 0, S1, 0, 0x12) /* mflo */, special(T4, S1, 0, 0, 0x1A) /* div */,
                  special(0, 0, S2, 0, 0x10) /* mfhi */, special(S2, T0, 0, 0, 0x19) /* multu */,
                  special(0, 0, S3, 0, 0x12), addu(S4, S4, S3), addu(S4, S4, T5), sw(S4, S6, 0), sw(T6, S6, 4),
                  addiu(T0, T0, -1), bne(T0, 0, -21), addu(S5, S5, S1) /* slot */, sw(S5, S6, 8), jr(RA), nop()},
                 k_stop, false, true, true});
    // The automatic backdrop detection's pattern (the camera half times
    // 0x66666667, its high word shifted right by 5, two offsets added to it)
    // around a loop holding the far offset and an SH of it: with the sites
    // on, a detected backdrop value and a backdrop x store each pass.
    constexpr uint32_t T7 = 15, T8 = 24, T9 = 25;
    c.push_back({"settled loop with a detected backdrop offset and a backdrop x store",
                 {addiu(T0, 0, 0x40), lui(S6, 0x8010), addu(S4, S6, 0), addiu(S7, 0, 1), lui(T5, 0x6666),
                  ori(T5, T5, 0x6667), lui(T6, 0x1F80), i(0x25, T6, T7, 0x176), special(T5, T7, 0, 0, 0x18),
                  special(0, 0, T8, 0, 0x10), special(0, T8, T9, 5, 0x03), addiu(T4, T9, 100), lw(T1, S6, 0),
                  addu(T2, T2, T1), addu(T3, T2, T1), addiu(T3, T9, 200), addu(S1, S1, T3), i(0x29, S6, T3, 8),
                  i(0x25, S6, T6, 8), addiu(T9, T9, 1), addu(S2, S2, T6), addiu(T0, T0, -1), bne(T0, 0, -11), nop(),
                  jr(RA), nop()},
                 k_stop, false, true});
    c.push_back({"settled loop of copies and bitwise steps", copy_bitwise_loop(), k_stop, false, true});
    c.push_back({"settled loop of shifts by 16", shift16_loop(), k_stop, false, true});
    return c;
}

// The cycle sampler's calls in a run: the count each was made at and its periods.
std::vector<uint64_t> s_samples;
void note_sample(uint64_t now, uint32_t periods) {
    s_samples.push_back(now);
    s_samples.push_back(periods);
}

uint32_t word_at(const std::vector<uint8_t>& ram, uint32_t address) {
    uint32_t v;
    std::memcpy(&v, &ram[address & 0x1FFFFF], 4);
    return v;
}

struct Snapshot {
    int rc = 0;
    CPUState cpu{};
    std::vector<uint8_t> ram, scratch;
    uint64_t cycles = 0, insns = 0, guard_yields = 0, blocks = 0, midblock = 0;
    uint32_t last_pc = 0, last_insn = 0, chain = 0;
    std::string reason;
    IrqStats irq{};
    uint32_t irq_polls = 0, batch = 0, batch_limit = 0;
    uint64_t count = 0;
    uint64_t irq_checks = 0, irq_check_cycle = 0;
    std::vector<uint32_t> exec_words, dirty;
    uint64_t stores = 0;
    uint64_t mmio = 0, openbus = 0;
    uint32_t istat = 0;
    std::vector<uint32_t> devices;  // the read counts and state the device registers keep
    // PGXP: register shadows and scalars, the word shadows of the data,
    // scratchpad and code, and the counters.
    std::vector<uint8_t> shadows;
    std::vector<uint8_t> store_ring;  // the entries the run added, and their count
    uint64_t store_ring_total = 0;
    std::vector<uint64_t> pgxp_counters;
    uint32_t precise_regs = 0;  // live register shadows with a precise half
    std::vector<uint64_t> samples;  // the cycle sampler's calls
};

class BlockCacheDispatch : public InterpTest {
protected:
    // A fast cycle limit (only a restored record sets one) switches the
    // settled steps to their other charging form.
    uint64_t fast_limit = 0;
    // Widescreen sites on every third word of the case (inside its loops and
    // out of them) and in lists far from it, with a margin; PGXP tracking: 0
    // off, 1 on, 2 on with CPU mode.
    bool with_sites = false;
    int pgxp_mode = 0;
    // A reader of the PGXP store ring (the debug server): without one, stores record nothing.
    bool ring_reader = true;
    // PGXP under a checkpoint opened before the run and rolled back after
    // it: the shadows are compared both before and after the rollback.
    bool checkpoint = false;
    // Words in [stale_lo, stale_hi) seeded with precise shadows of values
    // RAM no longer holds (as a DMA or a handler leaves them), compared too.
    uint32_t stale_lo = 0, stale_hi = 0;
    // Idle skip on (PSX_IDLE_SKIP), its tracking from power-on for each run.
    bool idle_skip = false;
    // The multiply unit and the GTE busy that many cycles ahead at the start,
    // as only a restored record leaves them (past the lean runner's bound).
    uint64_t units_ahead = 0;
    // The call-return ring armed over [ring_lo, ring_hi) for the run (none when equal).
    uint32_t ring_lo = 0, ring_hi = 0;
    // A cycle sampler of that period (0: none): each device deadline comes
    // at most a period apart, and the catch-up that serves it calls the
    // sampler with its count.
    uint32_t sample_period = 0;

    static void configure_sites(const std::vector<uint32_t>& words) {
        gpu_ws_sites_settings_reset_for_test();
        std::vector<uint32_t> inside, keep_addr, keep_word, ones, far;
        for (uint32_t k = 1; k < words.size(); k += 3) inside.push_back(k_code + 4 * k);
        for (uint32_t k = 2; k < words.size(); k += 5) {
            keep_addr.push_back(k_code + 4 * k);
            keep_word.push_back(words[k]);
            ones.push_back(1);
        }
        for (uint32_t k = 0; k < 64; ++k) far.push_back(0x80180000u + 8 * k);
        gpu_ws_set_depth_cull_sites(inside.data(), int32_t(inside.size()));
        gpu_ws_set_cull_keep_sites(keep_addr.data(), keep_word.data(), ones.data(), int32_t(keep_addr.size()));
        gpu_ws_set_branch_cull_sites(far.data(), 64, far.data(), 64, far.data(), 64);
        gpu_ws_set_angle_sites(far.data(), far.data(), 64);
        gpu_ws_set_margin_override(53);
        // Native-wide gameplay with the automatic backdrop detection
        // (adaptive), and the case's SH words backdrop x sites.
        std::vector<uint32_t> sh;
        for (uint32_t k = 0; k < words.size() && sh.size() < 16; ++k)
            if ((words[k] >> 26) == 0x29) sh.push_back(k_code + 4 * k);
        gpu_ws_configure(16, 9, 0, 0, 2);
        gpu_ws_set_full_2d(1);
        gpu_ws_set_auto_hooks(0, 1);
        gpu_ws_set_adaptive_backdrop_preload(1);
        psx_ws_set_backdrop_sites(sh.data(), int32_t(sh.size()));
    }

    // Precise shadows on the data words, the scratchpad words and the
    // temporaries, so loads, moves and stores carry something.
    void seed_shadows() {
        PGXPValue v{};
        v.flags = 0x03;
        for (uint32_t k = 0; k < 16; ++k) {
            v.x16 = int32_t(0x8000 + 0x10000 * (k & 3));
            v.y16 = int32_t(0x4000 * k);
            v.value = uint32_t(v.x16 >> 16) & 0xFFFF;
            pgxp_test_seed_word(0x80100000u + 4 * k, &v);
            pgxp_test_seed_word(0x1F800040u + 4 * k, &v);
            pgxp_test_seed_word(0x1F800100u + 4 * k, &v);
        }
        for (uint32_t a = stale_lo; a < stale_hi; a += 4) {
            v.value = 0x00050003u + (a - stale_lo);
            v.x16 = int32_t(v.value << 16 | 0x4000);
            v.y16 = int32_t((v.value & 0xFFFF0000u) | 0x8000);
            pgxp_test_seed_word(a, &v);
        }
        v.flags = 0x03;
        for (uint32_t r = 8; r <= 13; ++r) {
            v.value = cpu.gpr[r];
            v.x16 = int32_t(0x2000 * r);
            v.y16 = 0;
            pgxp_test_seed_gpr(r, &v);
        }
    }

    void snapshot_shadows(Snapshot& s, size_t code_words) const {
        const auto put = [&s](const void* p, size_t n) {
            const uint8_t* b = static_cast<const uint8_t*>(p);
            s.shadows.insert(s.shadows.end(), b, b + n);
        };
        for (uint32_t r = 0; r < 34; ++r) {
            const PGXPValue* v = pgxp_test_gpr(r);
            s.precise_regs += v->generation == pgxp_test_generation() && (v->flags & 3);
            put(v, sizeof(PGXPValue));
            // A dead scalar reads as none, as BlockCache's outcomes take it:
            // nothing reads the bytes it left.
            PGXPScalar sc = *pgxp_test_gpr_scalar(r);
            if (sc.generation != pgxp_test_generation()) sc = {};
            put(&sc, sizeof sc);
        }
        // The GTE's data registers, which its transfers copy to and from.
        for (uint32_t r = 0; r < 32; ++r) {
            put(pgxp_test_gte(r), sizeof(PGXPValue));
            put(pgxp_test_gte_scalar(r), sizeof(PGXPScalar));
        }
        const auto words = [&](uint32_t from, uint32_t to) {
            for (uint32_t a = from; a < to; a += 4)
                if (const PGXPValue* e = pgxp_test_word(a)) put(e, sizeof *e);
        };
        words(0x80100000u, 0x80100100u);
        words(stale_lo, stale_hi);
        words(0x1F800000u, 0x1F800400u);
        words(k_code, k_code + 4 * uint32_t(code_words));
        s.pgxp_counters.assign(27, 0);
        pgxp_get_stats(s.pgxp_counters.data());
        const PgxpStoreRingEntry* ring = nullptr;
        uint32_t cap = 0;
        s.store_ring_total = pgxp_store_ring(&ring, &cap);
        s.store_ring.clear();
        if (ring && cap)
            for (uint64_t k = 0; k < s.store_ring_total && k < cap; ++k) {
                const uint8_t* b = reinterpret_cast<const uint8_t*>(&ring[k]);
                s.store_ring.insert(s.store_ring.end(), b, b + sizeof *ring);
            }
    }

    // The switch as on says, read afresh: the process keeps the first read
    // of each switch, so a run after one with the other setting would
    // otherwise run with that one.
    static void idle_switch(bool on) {
        if (on)
            setenv("PSX_IDLE_SKIP", "1", 1);
        else
            unsetenv("PSX_IDLE_SKIP");
        env_reset_for_test();
        g_idle_skip_enabled = -1;
        psx_idle_skip_power_on_reset();
    }
    // c run cached again with idle skip off from the start (the chain takes
    // an unread switch as on).
    Snapshot run_case_without_idle_skip(const Case& c) {
        idle_skip = false;
        idle_switch(false);
        g_idle_skip_enabled = 0;
        const Snapshot p = run_case(c, true);
        idle_skip = true;
        return p;
    }
    Snapshot run_case(const Case& c, bool cached) {
        SetUp();
        fntrace_restore_game_started(c.game_started ? 1 : 0);
        psx_cycles_reset_for_boot();
        interrupts_init();  // both runs start from the same check history
        gpu_power_on_reset();  // and the same interlace field (GPUSTAT bit 31)
        sio_power_on_reset();  // and the same serial port, drive and root counters
        cdrom_power_on_reset();
        timers_power_on_reset();
        g_psx_cycle_fast_limit = fast_limit;
        s_samples.clear();
        if (sample_period) {
            psx_cycle_sample_period = sample_period;
            psx_cycle_sample_hook = note_sample;
        }
        interp_block_cache_set_enabled(cached);
        idle_switch(idle_skip);
        if (with_sites) configure_sites(c.words);
        if (pgxp_mode) {
            pgxp_power_on_reset();
            pgxp_set_enabled(1);
            pgxp_set_cpu_mode(pgxp_mode == 2);
            pgxp_store_ring_record(ring_reader);
            seed_shadows();
            if (checkpoint) pgxp_checkpoint_begin();
        }
        put_words(k_code, c.words);
        if (units_ahead) cpu.muldiv_ready_cycle = cpu.gte_ready_cycle = psx_cycle_count + units_ahead;
        if (ring_hi > ring_lo) {
            std::memset(g_callret_ring, 0, sizeof g_callret_ring);
            g_callret_seq = 0;
            g_callret_lo = ring_lo;
            g_callret_hi = ring_hi;
        }
        Snapshot s;
        const uint64_t stores_before = g_guest_store_count;
        const uint64_t mmio_before = g_mmio_access_count, openbus_before = g_io_openbus_reads;
        if (c.one_dispatch) {
            cpu.gpr[31] = k_stop;
            s.rc = dirty_ram_dispatch(&cpu, k_code, c.stop);
        } else {
            s.rc = run(k_code, c.stop) ? 1 : 0;
        }
        s.cpu = cpu;
        s.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + 0x200000);
        s.cycles = psx_get_cycle_count();
        s.insns = g_dirty_ram_insns_run;
        s.guard_yields = g_dirty_ram_guard_yields;
        s.blocks = g_dirty_ram_blocks_run;
        s.midblock = g_dirty_ram_unsupported_midblock;
        s.last_pc = g_dirty_ram_last_unsupported_pc;
        s.last_insn = g_dirty_ram_last_unsupported_insn;
        s.chain = g_dirty_interp_chain_target;
        s.reason = g_dirty_ram_last_unsupported_reason ? g_dirty_ram_last_unsupported_reason : "";
        s.irq = g_irq_stats;
        s.count = psx_cycle_count;
        s.batch = g_psx_cyc_batch;
        s.batch_limit = g_psx_cyc_batch_limit;
        s.irq_polls = g_irq.fast_maintenance;
        s.irq_checks = g_irq.total_checks;
        s.irq_check_cycle = g_irq.last_check_cycle;
        s.exec_words.assign(g_dirty_ram_exec_pc_bitmap, g_dirty_ram_exec_pc_bitmap + 0x40000 / 4);
        for (uint32_t k = 0; k < 64; ++k) s.dirty.push_back(dirty_ram_get_bitmap_word(k));
        s.stores = g_guest_store_count - stores_before;
        s.mmio = g_mmio_access_count - mmio_before;
        s.openbus = g_io_openbus_reads - openbus_before;
        s.istat = i_stat;
        s.devices = {gpu_gpustat_poll_count(), sio_reads_room(), sio_peek_stat(), sio_get_seq()};
        s.scratch.assign(memory_get_scratchpad_ptr(), memory_get_scratchpad_ptr() + 0x400);
        s.samples = s_samples;
        psx_cycle_sample_period = 0;
        psx_cycle_sample_hook = nullptr;
        if (pgxp_mode) snapshot_shadows(s, c.words.size());
        if (pgxp_mode && checkpoint) {
            Snapshot back;
            pgxp_checkpoint_rollback();
            snapshot_shadows(back, c.words.size());
            s.shadows.insert(s.shadows.end(), back.shadows.begin(), back.shadows.end());
        }
        return s;
    }
    void TearDown() override {
        idle_switch(false);
        fntrace_restore_game_started(0);
        g_psx_cycle_fast_limit = 0;
        interp_block_cache_set_enabled(1);
        gpu_ws_sites_settings_reset_for_test();
        gpu_ws_settings_reset_for_test();
        gpu_ws_set_margin_override(-1);
        pgxp_power_on_reset();
        // The store ring's reader is the debug server's and outlives a
        // power-on: the next test's runs start with none, as a fresh process.
        pgxp_store_ring_record(0);
        g_interp_legs_gen_verify = false;
    }
    void expect_cases_match();
};

void BlockCacheDispatch::expect_cases_match() {
    uint32_t precise = 0;
    for (const Case& c : cases()) {
        if (with_sites && c.device_halfword_store) continue;
        const Snapshot a = run_case(c, false);
        const uint64_t uncached_skips = g_idle_skip_count;
        const Snapshot b = run_case(c, true);
        EXPECT_EQ(0u, g_interp_block_stats.cycle_stamp_wrong) << c.name << ": kept legs the moves count kept wrongly";
        const uint64_t skips = g_idle_skip_count;
        precise += b.precise_regs;
        const std::string mode = std::string(with_sites ? " (sites" : " (no sites") + ", PGXP " +
                                 std::to_string(pgxp_mode) + (checkpoint ? ", checkpoint)" : ")");
        if (c.lean) {
            EXPECT_GT(g_interp_block_stats.entries, 0u) << c.name << mode << ": the case ran from cached blocks";
        }
        // A fast limit lasts until a device service, which a loop's quiet
        // device reads need not bring, and keeps blocks off the lean runner.
        // (The statistics below are those of blocks no site splits.)
        if (c.lean && fast_limit == 0 && !with_sites) {
            EXPECT_GT(g_interp_block_stats.lean, 0u) << c.name << ": the lean runner took it";
        }
        if (std::string(c.name) == "delay-slot store rewriting a block the chain already took" ||
            std::string(c.name) == "delay-slot SWL rewriting a block the chain already took") {
            EXPECT_EQ(5u + 5u, b.cpu.gpr[T1]) << "the last pass ran the word its slot had just written";
            if (fast_limit == 0 && !with_sites) {
                EXPECT_GT(g_interp_block_stats.chained, 3u) << "blocks ran chained";
            }
        }
        if ((std::string(c.name) == "linked loop of divides and multiplies in delay slots, the game started" ||
             std::string(c.name) == "linked loop of divides and products of sources set before it, the game started") &&
            fast_limit == 0 && !with_sites && units_ahead == 0) {
            EXPECT_GT(g_interp_block_stats.linked, 300u) << mode << ": the blocks with units in their slots linked";
        }
        // After each of the chain's polls its next blocks are new to the
        // epoch: a link into one the epoch has not taken yet holds at once,
        // with no turn of the chain first.
        if (std::string(c.name) == "linked blocks of a divide whose branches turn by the data, the game started" &&
            fast_limit == 0 && !with_sites && pgxp_mode == 0 && !idle_skip && units_ahead == 0) {
            EXPECT_LT(g_interp_block_stats.chained - g_interp_block_stats.linked, 320u)
                << mode << ": transfers into blocks new to the epoch stayed linked";
        }
        if (std::string(c.name) == "settled self-loop of register steps alone carrying a masked counter's scalars" &&
            pgxp_mode == 2 && fast_limit == 0 && !with_sites) {
            if (!checkpoint) {
                EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 250u)
                    << mode << ": its passes ran steady, their kinds carrying the scalars";
            }
        }
        if (std::string(c.name).starts_with("scalar-steady PGXP self-loop") && pgxp_mode == 2 && !checkpoint &&
            fast_limit == 0 && !with_sites) {
            // (The other's tracked runs meet its sums past 32 bits and take no steady pass before they end.)
            const uint64_t most =
                std::string(c.name).ends_with("borrows mid-run") || std::string(c.name).ends_with("it overwrites")
                    ? 0x4000u
                    : 0x200u;
            EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, most)
                << c.name << mode << ": passes whose kinds carry scalars ran steady";
            if (std::string(c.name).ends_with("a mask that move")) {
                EXPECT_GT(g_interp_block_stats.pgxp_guards_held, 0u)
                    << mode << ": guards of sources that stay held once";
            }
        }
        if (std::string(c.name) == "settled stores into the kernel area, the scratchpad and RAM") {
            EXPECT_NE(0u, b.dirty[0] & 1u) << "the kernel page was marked";
            EXPECT_EQ(5u * 5u, b.stores) << "four stores and the slot's on each pass";
            EXPECT_EQ(1u, word_at(b.ram, 0x80000840)) << "the last pass stored into the kernel area";
        }
        if (std::string(c.name) == "settled loads and stores going on through KSEG2") {
            EXPECT_EQ(293u * 0x12345678u, b.cpu.gpr[S1]) << mode << ": words read through KSEG2 are 0";
            EXPECT_EQ(293u * 0x1234u, b.cpu.gpr[S2]) << mode << ": halves";
            EXPECT_EQ(293u * 0x56u, b.cpu.gpr[S3]) << mode << ": bytes";
            EXPECT_EQ(293u * 0x5678u, b.cpu.gpr[S5]) << mode << ": signed halves";
            EXPECT_EQ(8u, word_at(b.ram, 0x80100040)) << mode << ": the last store through KSEG0 stands";
            if (!with_sites) {  // (a site on the SH stores its own value)
                EXPECT_EQ(8u, word_at(b.ram, 0x80100044) & 0xFFFFu) << mode;
            }
            EXPECT_EQ(8u, word_at(b.ram, 0x80100048) & 0xFFu) << mode;
            if (fast_limit == 0 && !with_sites) {
                EXPECT_GT(g_interp_block_stats.memo_runs, 100u) << mode << ": recorded passes ran bare";
            }
        }
        if (std::string(c.name) == "settled loop storing unaligned words by SWL and SWR") {
            // The stores' merges, pass by pass.
            const auto swl_at = [](uint32_t m, uint32_t a, uint32_t r) {
                const uint32_t sh = 8 * (3 - (a & 3));
                return (m & ~(0xFFFFFFFFu >> sh)) | (r >> sh);
            };
            const auto swr_at = [](uint32_t m, uint32_t a, uint32_t r) {
                const uint32_t sh = 8 * (a & 3);
                return (m & ~(0xFFFFFFFFu << sh)) | (r << sh);
            };
            uint32_t t1 = 0x11223344u, r0 = t1, r4 = t1, s20 = t1, s24 = t1, s0 = 0, s1 = 0, s2 = 0;
            for (int k = 0; k < 300; ++k) {
                t1 += 0x101;
                r4 = swl_at(r4, 5, t1);
                r0 = swr_at(r0, 2, t1);
                s20 = swl_at(s20, 3, t1);
                s24 = swr_at(s24, 1, t1);
                s0 += r0, s1 += s24, s2 += r4;
                r4 = swr_at(r4, 7, t1);
            }
            EXPECT_EQ(s0, b.cpu.gpr[S0]) << mode << ": an SWR's half word in RAM";
            EXPECT_EQ(s1, b.cpu.gpr[S1]) << mode << ": an SWR's three bytes in the scratchpad";
            EXPECT_EQ(s2, b.cpu.gpr[S2]) << mode << ": an SWL's half word and the slot's SWR byte";
            EXPECT_EQ(r0, word_at(b.ram, 0x80100000)) << mode;
            EXPECT_EQ(r4, word_at(b.ram, 0x80100004)) << mode;
            EXPECT_EQ(s20, word_at(b.scratch, 0x20)) << mode << ": an SWL of the whole word";
            EXPECT_EQ(4u + 5u * 300u, b.stores) << mode << ": each SWL and SWR one store";
            if (fast_limit == 0 && !with_sites && pgxp_mode == 0) {
                EXPECT_GT(g_interp_block_stats.memo_runs, 100u) << mode << ": recorded passes ran bare";
            }
        }
        if (std::string(c.name) == "settled loop reading unaligned words by LWL and LWR") {
            EXPECT_EQ(300u * 0x88112233u, b.cpu.gpr[S0]) << mode << ": the unaligned RAM word";
            EXPECT_EQ(300u * 0x66778844u, b.cpu.gpr[S1]) << mode << ": an LWL merging with the LW before it";
            EXPECT_EQ(300u * 0x0718A1B2u, b.cpu.gpr[S2]) << mode << ": the unaligned scratchpad word";
            EXPECT_EQ(299u * 0x55661122u, b.cpu.gpr[S3]) << mode << ": the slot's LWR";
            if (fast_limit == 0 && !with_sites) {
                EXPECT_GT(g_interp_block_stats.memo_runs, 100u) << mode << ": recorded passes ran bare";
            }
        }
        if (std::string(c.name).starts_with("settled loop whose top is entered in turn") && fast_limit == 0 &&
            !with_sites) {
            EXPECT_GT(g_interp_block_stats.memo_takes + g_interp_block_stats.memo_named, 0x100u)
                << mode << ": the top's recordings were taken back";
            // A linked run goes into the recording its link names where it stands: none is copied in.
            EXPECT_GT(g_interp_block_stats.memo_named, 0x100u) << mode << ": the links named the spare recordings";
            EXPECT_LT(g_interp_block_stats.memo_takes, 0x20u) << mode << ": few recordings were swapped in";
            EXPECT_GT(g_interp_block_stats.linked, 0x400u) << mode << ": transfers into the top stayed linked";
        }
        if (std::string(c.name).starts_with("settled loop whose top of a product") && fast_limit == 0 &&
            !with_sites && units_ahead == 0) {
            EXPECT_EQ(0u, b.cpu.gpr[T0]) << mode;
            // The unit recording among the spares was run where it stands, not swapped in.
            EXPECT_GT(g_interp_block_stats.memo_named, 0x100u) << mode << ": the links named the unit recordings";
            EXPECT_LT(g_interp_block_stats.memo_takes, 0x20u) << mode << ": few recordings were swapped in";
            EXPECT_GT(g_interp_block_stats.linked, 0x400u) << mode << ": transfers into the top stayed linked";
        }
        if (std::string(c.name).starts_with("settled four-pass inner loop") && fast_limit == 0 && !with_sites) {
            EXPECT_GT(g_interp_block_stats.linked, 3u * 0x1F0u) << mode << ": each pass back to the top stayed linked";
        }
        if (std::string(c.name) == "settled loop longer than a block, its top cut short of its branch" &&
            fast_limit == 0 && !with_sites) {
            EXPECT_GT(g_interp_block_stats.memo_whole, 500u) << mode << ": both blocks ran whole, the cut one too";
        }
        // (Idle skip finds this loop a wait and skips its passes.)
        if (std::string(c.name) == "settled loop of loads, stores and a product across many device deadlines") {
            EXPECT_GT(b.cycles, 20u * 0x4000u) << mode << ": the loop ran across many deadlines";
            if (fast_limit == 0 && !with_sites && sample_period == 0) {
                EXPECT_GT(g_interp_block_stats.deadline_served, 20u) << mode << ": the lean charges served them";
            }
        }
        if (std::string(c.name) == "long chain across the check's poll interval" && !idle_skip) {
            EXPECT_GT(b.irq.cp_fast_empty, 0x4000u) << "the loop's checks crossed a poll";
            if (fast_limit == 0 && !with_sites) {
                EXPECT_GT(g_interp_block_stats.steady_passes, 0x8000u) << mode << ": passes ran back to back";
            }
        }
        if (std::string(c.name).starts_with("steady PGXP self-loop") && pgxp_mode != 0 && !checkpoint &&
            fast_limit == 0 && !with_sites) {
            const bool walks = std::string(c.name).ends_with("into the code page");
            if (pgxp_mode == 1 || !walks) {
                EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, walks ? 0x80u : 0x8000u)
                    << c.name << mode << ": passes ran with only their stores tracked";
            }
        }
        if (std::string(c.name).starts_with("followed PGXP self-loop") && pgxp_mode == 2 && !checkpoint &&
            fast_limit == 0 && !with_sites) {
            EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 0x8000u) << c.name << mode << ": passes ran steady";
            // (A count whose stored kind has both halves runs under the scalar rule.)
            if (!std::string(c.name).ends_with("beside a load no step reads")) {
                EXPECT_GT(g_interp_block_stats.pgxp_follow_loads, 0x8000u)
                    << c.name << mode << ": they loaded the count back";
            }
        }
        // (Before the verdicts went by the registers a block names, its four
        // laps' kinds took one afresh on nearly every lap: 11 here.)
        if (std::string(c.name) == "settled PGXP self-loop entered with registers it never names of other kinds each lap" &&
            pgxp_mode != 0 && !checkpoint && fast_limit == 0 && !with_sites) {
            EXPECT_EQ(0u, b.cpu.gpr[S4]) << mode << ": every lap ran";
            if (pgxp_mode == 1) {
                EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 0x400u) << mode << ": the loop's runs went steady";
            }
            EXPECT_LT(g_interp_block_stats.pgxp_steady_verdicts, 6u) << mode << ": the runs found the verdicts kept";
        }
        if (std::string(c.name).starts_with("steady PGXP legs") && pgxp_mode != 0 && !checkpoint && fast_limit == 0 &&
            !with_sites) {
            EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 0x100u) << c.name << mode << ": legs ran with only their stores tracked";
        }
        if (std::string(c.name).find("PGXP ring") != std::string::npos ||
            std::string(c.name).find("PGXP inner ring") != std::string::npos) {
            if (pgxp_mode != 0 && !checkpoint && fast_limit == 0 && !with_sites) {
                if (std::string(c.name).starts_with("steady")) {
                    EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 0x100u)
                        << c.name << mode << ": legs ran with only their stores tracked";
                } else if (std::string(c.name).starts_with("scalar-steady")) {
                    EXPECT_EQ(0xFFFFFEFFu, b.cpu.gpr[6]) << mode << ": the low word counted down to its end";
                    EXPECT_EQ(4u, b.cpu.gpr[7]) << mode << ": the high word borrowed once";
                    if (pgxp_mode == 2) {
                        EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 0x6000u)
                            << c.name << mode << ": laps whose kinds carry scalars ran steady";
                        // Stores apart skip their shadows from the second steady lap, unless the store ring reads them.
                        if (!ring_reader && std::string(c.name).ends_with(" apart")) {
                            EXPECT_GT(g_interp_block_stats.pgxp_quiet_legs, 0x6000u)
                                << c.name << mode << ": the laps' stores went quiet";
                        } else {
                            EXPECT_EQ(0u, g_interp_block_stats.pgxp_quiet_legs)
                                << c.name << mode << ": every store tracked";
                        }
                    }
                    if (std::string(c.name).find("loading a word") != std::string::npos) {
                        EXPECT_EQ(0x7FFF0000u, b.cpu.gpr[S2]) << mode << ": the lap loaded the word";
                    }
                } else {
                    EXPECT_EQ(0u, g_interp_block_stats.pgxp_steady_legs) << c.name << mode << ": no leg ran steady";
                }
            }
        }
        // A steady run of legs skips its fixed stores' shadows once each leg
        // ran whole, unless the ring has a reader or two stores meet on a word.
        if (std::string(c.name).starts_with("followed PGXP legs storing") && pgxp_mode == 2 && !checkpoint &&
            fast_limit == 0 && !with_sites) {
            EXPECT_EQ(0u, b.cpu.gpr[S7]) << c.name << mode << ": every lap ran";
            EXPECT_GT(g_interp_block_stats.pgxp_steady_legs, 0x100u) << c.name << mode << ": legs ran steady";
            if (ring_reader || !std::string(c.name).ends_with("at fixed words")) {
                EXPECT_EQ(0u, g_interp_block_stats.pgxp_quiet_legs) << c.name << mode << ": every store tracked";
            } else {
                EXPECT_GT(g_interp_block_stats.pgxp_quiet_legs, 0u) << c.name << mode << ": the legs' stores went quiet";
            }
        }
        // Stores the same on every pass skip their shadows' writes after the
        // first, unless the store ring has a reader.
        if ((std::string(c.name).starts_with("steady PGXP self-loop with half and byte stores") ||
             std::string(c.name).starts_with("steady PGXP self-loop storing the same words")) &&
            pgxp_mode != 0 && !checkpoint && fast_limit == 0 && !with_sites) {
            if (ring_reader) {
                EXPECT_EQ(0u, g_interp_block_stats.pgxp_quiet_passes) << c.name << mode << ": the ring reads every store";
            } else {
                EXPECT_GT(g_interp_block_stats.pgxp_quiet_passes, 0x8000u)
                    << c.name << mode << ": passes after the first left the stores' shadows alone";
            }
        }
        // The runs after the first (whose LUI's kind is still to be written)
        // track their first passes and go steady, their stores quiet after
        // each one's first steady pass. (CPU mode's counter has a scalar.)
        if (std::string(c.name) == "settled PGXP self-loop storing the same words, run again after another store took them" &&
            pgxp_mode == 1 && !checkpoint && fast_limit == 0 && !with_sites) {
            const uint64_t steady = g_interp_block_stats.pgxp_steady_passes;
            EXPECT_GT(steady, 2u * 0x1F0u) << mode << ": the runs went steady";
            if (!ring_reader) {
                EXPECT_GT(g_interp_block_stats.pgxp_quiet_passes, 2u * 0x1E0u) << mode << ": their stores stayed quiet";
            }
        }
        if (std::string(c.name).starts_with("settled loop of GTE") && fast_limit == 0 && !with_sites &&
            units_ahead == 0) {
            EXPECT_GT(g_interp_block_stats.memo_runs, 0u) << c.name << mode << ": recorded passes ran bare";
            if (std::string(c.name).ends_with("alternating RAM and scratchpad")) {
                EXPECT_GT(g_interp_block_stats.memo_partial, 0u) << "passes met the other memory part-way";
            }
        }
        // (A site on the rewritten ADDIU adds its margin.)
        if (std::string(c.name) == "settled loop of GTE stores rewriting a later word of the running block" &&
            !with_sites) {
            EXPECT_EQ(3u + 5u, b.cpu.gpr[T1]) << "the last pass ran the word its SWC2 had just written";
        }
        if (std::string(c.name) == "settled loop alternating RAM and scratchpad memory" && fast_limit == 0 &&
            !with_sites) {
            EXPECT_GT(g_interp_block_stats.memo_runs, 0u) << "recorded passes ran bare";
            EXPECT_GT(g_interp_block_stats.memo_partial, 0u) << "passes met the other memory part-way";
        }
        if (std::string(c.name) == "settled loop reading the register the step before wrote" && fast_limit == 0 &&
            !with_sites) {
            EXPECT_GT(g_interp_block_stats.memo_whole, 0u) << "passes ran bare with their transfer and slot";
        }
        if (std::string(c.name) == "settled loop polling GPUSTAT alone until a VBlank" ||
            std::string(c.name) == "settled loop polling the serial port's status until a byte has shifted" ||
            std::string(c.name) ==
                "settled loop polling the serial port's status twice a pass until a byte has shifted" ||
            std::string(c.name) == "settled loop polling root counter 0 until it passes a mark") {
            EXPECT_GT(b.mmio, 20u) << c.name << ": the loop polled";
            // (A site on the loop's test changes what ends it.)
            if (!with_sites) {
                EXPECT_NE(0u, b.cpu.gpr[T2]) << c.name << ": the answer ended the loop";
            }
            // (While PGXP tracks, the counter's passes too: their steps past the load leave no shadow.)
            if (fast_limit == 0 && !with_sites && sample_period == 0 &&
                (pgxp_mode == 0 || std::string(c.name) == "settled loop polling root counter 0 until it passes a mark")) {
                const bool twice = std::string(c.name).find("twice a pass") != std::string::npos;
                const uint64_t passes = twice ? b.mmio / 2 : b.mmio;
                EXPECT_GT(g_interp_block_stats.poll_skips, passes / 2) << c.name << ": most passes were counted at once";
            }
        }
        if (std::string(c.name) == "settled loop polling I_STAT alone until a VBlank") {
            EXPECT_EQ(1u, b.cpu.gpr[T2]) << "the VBlank bit ended the loop";
            EXPECT_GT(b.mmio, 10000u) << "the loop polled across a frame";
            if (fast_limit == 0 && !with_sites && sample_period == 0) {
                EXPECT_GT(g_interp_block_stats.poll_skips, b.mmio / 2) << "most passes were counted at once";
            }
        }
        if ((std::string(c.name) == "spin on itself writing no register until the dispatch ends" ||
             std::string(c.name) == "spin on itself setting a constant until the dispatch ends") &&
            fast_limit == 0 && !with_sites && !idle_skip && !checkpoint) {
            EXPECT_GT(g_interp_block_stats.steady_at_once, 0x800u) << mode << ": the spin's passes were counted at once";
        }
        if (std::string(c.name) == "spin on itself setting a constant until the dispatch ends") {
            EXPECT_EQ(0x25930000u, b.cpu.gpr[S1]) << mode;
        }
        if (std::string(c.name) == "spin on itself toggling a bit until the dispatch ends" && fast_limit == 0 &&
            !with_sites && !idle_skip && !checkpoint && pgxp_mode == 0) {
            EXPECT_EQ(0u, g_interp_block_stats.steady_at_once) << mode << ": no pass ended as it began";
        }
        if (std::string(c.name).starts_with("poll on itself of a RAM word") && fast_limit == 0 && !with_sites &&
            !idle_skip && !checkpoint) {
            if (std::string(c.name).find("counting") != std::string::npos) {
                EXPECT_EQ(0u, g_interp_block_stats.steady_at_once) << mode << ": each pass moved the count";
                EXPECT_GT(g_interp_block_stats.steady_passes, 0x800u) << mode << ": the passes ran back to back";
                EXPECT_EQ(0u, b.cpu.gpr[S3] % 3u) << mode << ": the count moved by its step";
                if (pgxp_mode != 0) {
                    EXPECT_GT(g_interp_block_stats.pgxp_steady_passes, 0x800u)
                        << mode << ": the passes after the first tracked only their stores";
                }
            } else {
                EXPECT_GT(g_interp_block_stats.steady_at_once, 0x800u)
                    << mode << ": the poll's passes were counted at once";
                EXPECT_EQ(0u, g_interp_block_stats.pgxp_steady_passes) << mode << ": no pass ran one at a time";
            }
        }
        if (std::string(c.name).starts_with("settled self-loop of word stores") && fast_limit == 0 && !with_sites &&
            pgxp_mode == 0) {
            EXPECT_GT(g_interp_block_stats.steady_passes, 0x800u) << c.name << ": passes ran back to back";
        }
        if (std::string(c.name).starts_with("settled three-pass loop on itself inside an outer loop")) {
            EXPECT_EQ(20u, b.cpu.gpr[T0]) << mode << ": the last lap left the loop past its bound";
            if (fast_limit == 0 && !with_sites) {
                EXPECT_GT(g_interp_block_stats.links_self, 0x300u / 2u)
                    << mode << (idle_skip ? ", idle skip" : "") << ": the links went through the loop";
            }
        }
        if (std::string(c.name).starts_with("settled loop of two blocks storing words")) {
            EXPECT_EQ(2u * 0x300u, b.stores) << "every store counted, the low word's too";
        }
        if (std::string(c.name).starts_with("settled loop of two linked blocks") && fast_limit == 0 && !with_sites &&
            sample_period == 0) {
            EXPECT_GT(g_interp_block_stats.linked, 2u * 0x800u) << c.name << mode << (idle_skip ? ", idle skip" : "")
                                                                 << ": memo to memo";
        }
        if (std::string(c.name).starts_with("settled loop of linked blocks whose middle") && fast_limit == 0 &&
            !with_sites) {
            EXPECT_GT(g_interp_block_stats.linked, 2u * 0x800u) << c.name << mode << ": memo to memo";
            EXPECT_EQ(1279u, b.stores) << c.name << ": the J's slot stored on the passes that took it";
        }
        if ((std::string(c.name) == "settled loop of multiplies, divides and HI/LO moves" ||
             std::string(c.name) == "settled loop of GTE transfers and commands" ||
             std::string(c.name) == "settled loop of GTE results read back and used at once" ||
             std::string(c.name) == "settled loop of products and GTE transfers of pending registers") &&
            fast_limit == 0 && !with_sites) {
            EXPECT_GT(g_interp_block_stats.memo_runs, 0u) << c.name << mode << ": passes with unit steps ran bare";
        }
        if (std::string(c.name).starts_with("settled loop of three linked blocks") && fast_limit == 0 &&
            !with_sites && units_ahead == 0) {
            EXPECT_GT(g_interp_block_stats.linked, 2u * 0x300u) << c.name << mode << ": memo to memo";
        }
        if (std::string(c.name) == "settled loop of products whose latency turns each pass, read before ready" &&
            fast_limit == 0 && !with_sites && units_ahead == 0) {
            EXPECT_GT(g_interp_block_stats.memo_runs, 40u) << c.name << mode << ": passes ran bare";
            EXPECT_LT(g_interp_block_stats.memo_partial, 20u) << c.name << mode << ": another latency stops no run";
        }
        if (std::string(c.name).starts_with("settled loop longer than a block") && fast_limit == 0 && !with_sites) {
            EXPECT_GT(g_interp_block_stats.chained, 50u) << c.name << mode << ": each pass fell into its second block";
        }
        if (std::string(c.name).starts_with("settled loop calling a leaf") && fast_limit == 0 && !with_sites) {
            EXPECT_GT(g_interp_block_stats.chained, 2u * 0x300u) << c.name << mode << ": the calls ran chained";
            EXPECT_GT(g_interp_block_stats.linked, 2u * 0x300u) << c.name << mode << ": call and return memo to memo";
        }
        if (std::string(c.name).starts_with("settled loop calling one leaf from two sites")) {
            EXPECT_EQ(0x300u, b.stores) << c.name << ": one store a pass";
            if (fast_limit == 0 && !with_sites) {
                EXPECT_GT(g_interp_block_stats.linked, 4u * 0x300u) << c.name << mode << ": each return memo to memo";
            }
        }
        if (std::string(c.name).starts_with("settled three-pass loop on itself inside an outer loop")) {
            if (fast_limit == 0 && !with_sites) {
                EXPECT_LT(g_interp_block_stats.cycle_kept, 0x300u / 8u) << c.name << mode << ": few searches";
            }
        }
        if (std::string(c.name).starts_with("settled short inner cycle inside an outer loop")) {
            if (fast_limit == 0 && !with_sites) {
                EXPECT_GT(g_interp_block_stats.cycle_kept, 0x300u / 2u) << c.name << mode << ": repeat searches kept";
            }
        }
        if (std::string(c.name).starts_with("linked blocks with no cycle, then a countdown wait")) {
            EXPECT_EQ(0u, b.cpu.gpr[T5]) << c.name << ": the wait counted down";
            if (fast_limit == 0 && !with_sites) {
                EXPECT_GT(g_interp_block_stats.linked, 0x200u) << c.name << mode << ": passes memo to memo";
            }
            if (idle_skip) {
                EXPECT_GT(g_idle_skip_count, 0u) << c.name << mode << ": idle skip took the wait";
            }
        }
        if (std::string(c.name).starts_with("two linked blocks looping, the second dearer") && fast_limit == 0 &&
            !with_sites) {
            EXPECT_GT(g_interp_block_stats.linked, 0x900u) << c.name << mode << ": memo to memo";
        }
        if (std::string(c.name).ends_with("load leaving RAM every 256 passes, the game started")) {
            EXPECT_EQ(0x900u, b.cpu.gpr[T6]) << c.name << ": every pass ran its slot";
            if (fast_limit == 0 && !with_sites) {
                EXPECT_GT(g_interp_block_stats.linked, 0x900u) << c.name << mode << ": memo to memo";
                EXPECT_GT(g_interp_block_stats.memo_partial, 4u) << c.name << mode << ": runs stopped at the load";
            }
        }
        if (std::string(c.name).starts_with("settled loop calling two leaves in turn through JALR")) {
            EXPECT_EQ(2u * 0x300u, b.stores) << c.name << ": two stores a pass";
            EXPECT_EQ(k_code + 4 * 27, b.cpu.gpr[S5]) << c.name << ": leaf b's JALR linked s5";
            if (fast_limit == 0 && !with_sites) {
                EXPECT_GT(g_interp_block_stats.linked, 2u * 0x300u) << c.name << mode << ": calls memo to memo";
            }
        }
        if (std::string(c.name).starts_with("settled loop calling a leaf from four sites")) {
            EXPECT_EQ(2u * 0x300u, b.stores) << c.name << ": two stores a pass";
            if (fast_limit == 0 && !with_sites) {
                EXPECT_GT(g_interp_block_stats.linked, 8u * 0x300u) << c.name << mode << ": calls memo to memo";
            }
        }
        if (std::string(c.name).starts_with("settled loop calling through JAL and JALR sites sharing")) {
            EXPECT_EQ(0x300u, b.cpu.gpr[T5]) << c.name << ": every pass ran";
            EXPECT_EQ(2u * 0x300u, b.stores) << c.name << ": two stores a pass";
            if (fast_limit == 0 && !with_sites) {
                EXPECT_GT(g_interp_block_stats.linked, 2u * 0x300u) << c.name << mode << ": calls memo to memo";
            }
        }
        if (std::string(c.name) == "store rewriting a later word of the running block") {
            EXPECT_EQ(1u + 1u + 1u + 5u, b.cpu.gpr[T1]) << "the last pass ran the word it had just written";
        }
        if (std::string(c.name) == "settled loop polling GPUSTAT and I_STAT until a VBlank") {
            EXPECT_GT(b.cpu.gpr[T0], 1000u) << "the loop polled across a frame";
            EXPECT_EQ(2u * b.cpu.gpr[T0] + 1u, b.mmio) << "every read went through the bus's counts";
            EXPECT_EQ(1u, b.cpu.gpr[T2]) << "the VBlank bit ended the loop";
            if (fast_limit == 0 && !with_sites && sample_period == 0) {
                EXPECT_GT(g_interp_block_stats.quiet_reads, 2000u) << "the reads stayed inside the chain";
                EXPECT_GT(g_interp_block_stats.chained, 1000u) << "the loop ran chained";
            }
        }
        if (std::string(c.name) == "settled loop polling the drive, GPUSTAT and I_STAT from one block, a Getstat a turn") {
            EXPECT_GE(b.cpu.gpr[T0], 150u * 20u) << c.name << ": each Getstat's flag was polled";
            EXPECT_EQ(0u, b.cpu.gpr[S5]) << c.name << ": every turn ran";
            if (fast_limit == 0 && !with_sites && sample_period == 0 && pgxp_mode == 0) {
                EXPECT_GT(g_interp_block_stats.memo_runs, 2000u) << c.name << ": the device blocks ran bare";
            }
        }
        if (std::string(c.name).starts_with("settled loop commanding the drive until its interrupt reaches I_STAT")) {
            const std::string name = c.name;
            const bool storing = name.ends_with("I_STAT") || name.ends_with("storing");
            const uint32_t step = name.find("by two") != std::string::npos ? 2u : 1u;
            EXPECT_GT(b.cpu.gpr[T0], 20u) << c.name << ": the waits grew pass by pass";
            EXPECT_EQ(4u, b.cpu.gpr[T5]) << c.name << ": the drive's interrupt ended the loop";
            EXPECT_EQ(0u, b.cpu.gpr[15]) << c.name << ": the last wait ended at its exit";
            const uint32_t wait_stores = storing ? b.cpu.gpr[T6] * (b.cpu.gpr[T0] + 1u) / 2u / step : 0u;
            EXPECT_EQ(2u + 4u * b.cpu.gpr[T0] + wait_stores, b.stores)
                << c.name << ": four port stores a pass and one a turn of its wait that stores";
            if (fast_limit == 0 && !with_sites && sample_period == 0) {
                EXPECT_GT(g_interp_block_stats.quiet_stores, 3u * b.cpu.gpr[T0])
                    << c.name << ": the stores stayed in the chain";
            }
        }
        EXPECT_EQ(a.rc, b.rc) << c.name;
        EXPECT_EQ(a.devices, b.devices) << c.name << ": device read counts";
        EXPECT_EQ(0, std::memcmp(a.cpu.gpr, b.cpu.gpr, sizeof a.cpu.gpr)) << c.name << ": registers";
        for (uint32_t r = 0; r < 32; ++r) EXPECT_EQ(a.cpu.gpr[r], b.cpu.gpr[r]) << c.name << ": r" << r;
        EXPECT_EQ(a.cpu.pc, b.cpu.pc) << c.name;
        EXPECT_EQ(a.cpu.hi, b.cpu.hi) << c.name;
        EXPECT_EQ(a.cpu.lo, b.cpu.lo) << c.name;
        EXPECT_EQ(0, std::memcmp(a.cpu.cop0, b.cpu.cop0, sizeof a.cpu.cop0)) << c.name << ": COP0";
        EXPECT_EQ(0, std::memcmp(a.cpu.load_credit, b.cpu.load_credit, sizeof a.cpu.load_credit)) << c.name;
        EXPECT_EQ(a.cpu.credit_slot, b.cpu.credit_slot) << c.name;
        EXPECT_EQ(a.cpu.delay_reg, b.cpu.delay_reg) << c.name;
        EXPECT_EQ(a.cpu.muldiv_ready_cycle, b.cpu.muldiv_ready_cycle) << c.name;
        EXPECT_TRUE(a.ram == b.ram) << c.name << ": RAM";
        EXPECT_EQ(a.cycles, b.cycles) << c.name << ": guest time";
        EXPECT_EQ(a.insns, b.insns) << c.name;
        EXPECT_EQ(a.guard_yields, b.guard_yields) << c.name;
        EXPECT_EQ(a.blocks, b.blocks) << c.name;
        EXPECT_EQ(a.midblock, b.midblock) << c.name;
        EXPECT_EQ(a.last_pc, b.last_pc) << c.name;
        EXPECT_EQ(a.last_insn, b.last_insn) << c.name;
        EXPECT_EQ(a.reason, b.reason) << c.name;
        EXPECT_EQ(a.chain, b.chain) << c.name;
        EXPECT_EQ(0, std::memcmp(&a.irq, &b.irq, sizeof a.irq)) << c.name << ": interrupt check counts";
        EXPECT_EQ(a.irq_polls, b.irq_polls) << c.name;
        EXPECT_EQ(a.count, b.count) << c.name << ": count without the batch";
        EXPECT_EQ(a.batch, b.batch) << c.name;
        EXPECT_EQ(a.batch_limit, b.batch_limit) << c.name;
        EXPECT_EQ(a.irq_checks, b.irq_checks) << c.name;
        EXPECT_EQ(a.irq_check_cycle, b.irq_check_cycle) << c.name;
        EXPECT_TRUE(a.exec_words == b.exec_words) << c.name << ": executed words";
        EXPECT_EQ(a.dirty, b.dirty) << c.name << ": dirty pages";
        EXPECT_EQ(a.stores, b.stores) << c.name << ": store count";
        EXPECT_TRUE(a.scratch == b.scratch) << c.name << ": scratchpad";
        EXPECT_EQ(a.mmio, b.mmio) << c.name << ": device register accesses";
        EXPECT_EQ(a.openbus, b.openbus) << c.name << ": open-bus reads";
        EXPECT_EQ(a.istat, b.istat) << c.name << ": I_STAT";
        EXPECT_EQ(a.samples, b.samples) << c.name << mode << ": the cycle sampler's calls";
        ASSERT_EQ(a.shadows.size(), b.shadows.size()) << c.name;
        for (size_t k = 0; k < a.shadows.size(); ++k)
            if (a.shadows[k] != b.shadows[k]) {
                ADD_FAILURE() << c.name << mode << ": PGXP shadows differ at byte " << k;
                break;
            }
        EXPECT_EQ(a.pgxp_counters, b.pgxp_counters) << c.name << mode << ": PGXP counters";
        EXPECT_EQ(a.store_ring_total, b.store_ring_total) << c.name << mode << ": PGXP stores recorded";
        EXPECT_TRUE(a.store_ring == b.store_ring) << c.name << mode << ": PGXP store records";
        if (!ring_reader) {
            EXPECT_EQ(a.store_ring_total, 0u) << c.name << mode << ": stores recorded with no reader";
        }
        // With idle skip on, the notes' rests end every period, where the
        // legs go on as with the skip off: no more runs of them (each but the
        // first begins with a search answered by the legs kept) than without it
        // but for the few each rest's end costs, where the runs begun past it
        // stop at the device deadline as the run without the skip does, not
        // hundreds. A rest's end costs the runs the idle verdict makes from it
        // (a run of legs with a loop on itself stops there) up to the first
        // deadline past the notes' window (0x4000 cycles on), each
        // PSX_IDLE_OBSERVED_MAX transfers (six an outer pass) that the note
        // observes once, where the run without the skip makes one; and two
        // more: the run the rest's end cuts, and the one the deadline cuts.
        if (idle_skip && std::string(c.name).starts_with("settled five-pass loop on itself inside an outer loop") &&
            fast_limit == 0 && !with_sites && sample_period == 0 && pgxp_mode == 0 && units_ahead == 0) {
            EXPECT_EQ(0u, b.cpu.gpr[S0]) << mode << ": every outer pass ran";
            EXPECT_GT(b.cycles, 4u * 0x20000u) << mode << ": round for several periods";
            const uint64_t kept = g_interp_block_stats.cycle_kept;
            const Snapshot p = run_case_without_idle_skip(c);
            const uint64_t plain_kept = g_interp_block_stats.cycle_kept;
            EXPECT_GT(plain_kept, 0u) << mode << ": the legs ran at once";
            const uint64_t rests = b.cycles / 0x20000u;
            const uint64_t run = uint64_t(PSX_IDLE_OBSERVED_MAX) * b.cycles / (6u * 0x7000u);
            const uint64_t per_rest = (0x4000u + run - 1u) / run + 2u;
            EXPECT_LE(kept, plain_kept + plain_kept / 64u + 8u + per_rest * rests) << mode << ": runs of the legs with the skip";
            EXPECT_EQ(p.cycles, b.cycles) << mode << ": guest time without the skip";
            EXPECT_EQ(p.insns, b.insns) << mode << ": instructions without the skip";
            EXPECT_EQ(0, std::memcmp(p.cpu.gpr, b.cpu.gpr, sizeof p.cpu.gpr)) << mode << ": registers";
        }
        // The mark of no cycle that run left holds for its window alone: the
        // rest after it searches the legs again, as the run without the skip
        // (which never leaves them so) would.
        if (idle_skip && std::string(c.name).starts_with("settled ring counting down, across rest periods") &&
            fast_limit == 0 && !with_sites && sample_period == 0 && pgxp_mode == 0 && units_ahead == 0) {
            EXPECT_GT(b.cycles, 4u * 0x20000u) << mode << ": round for several periods";
            EXPECT_GT(g_interp_block_stats.cycle_idle_lifted, 0u) << mode << ": the window's mark lifted";
            const Snapshot p = run_case_without_idle_skip(c);
            EXPECT_EQ(p.cycles, b.cycles) << mode << ": guest time without the skip";
            EXPECT_EQ(p.insns, b.insns) << mode << ": instructions without the skip";
            EXPECT_EQ(0, std::memcmp(p.cpu.gpr, b.cpu.gpr, sizeof p.cpu.gpr)) << mode << ": registers";
        }
        // With idle skip on, the store moves the sample of each transfer after
        // a fall, so the runs of linked memos or of the ring the two blocks
        // make go on through the falls as with the skip off (a run begins
        // past a fall the chain took too): no more runs, and no fewer falls
        // inside them, than without it.
        if (idle_skip && std::string(c.name).starts_with("settled loop of a block falling into the next") &&
            fast_limit == 0 && !with_sites && sample_period == 0 && pgxp_mode == 0 && units_ahead == 0) {
            EXPECT_EQ(0u, b.cpu.gpr[S0]) << mode << ": every pass ran";
            EXPECT_GT(b.cycles, 4u * 0x20000u) << mode << ": round for several periods";
            const InterpBlockStats s = g_interp_block_stats;
            EXPECT_GT(s.links_idle_falls, 0x400u) << mode << ": falls with idle notes on";
            const Snapshot p = run_case_without_idle_skip(c);
            const InterpBlockStats ps = g_interp_block_stats;
            EXPECT_GT(ps.links_falls, 0x2000u) << mode << ": the runs fell into the next memo";
            EXPECT_LE(s.links_runs, ps.links_runs + ps.links_runs / 64u + 8u) << mode << ": runs with the skip";
            EXPECT_GE(s.links_falls + s.links_falls / 64u + 8u, ps.links_falls) << mode << ": falls inside the runs";
            EXPECT_EQ(p.cycles, b.cycles) << mode << ": guest time without the skip";
            EXPECT_EQ(p.insns, b.insns) << mode << ": instructions without the skip";
            EXPECT_EQ(0, std::memcmp(p.cpu.gpr, b.cpu.gpr, sizeof p.cpu.gpr)) << mode << ": registers";
        }
        // A jump counts what the passes it stands for would have: the waits'
        // instructions and quiet checks are those of the run without the skip.
        if (idle_skip && std::string(c.name).starts_with("settled loop commanding the drive")) {
            // (With a cycle sampler the cached run observes too few of these
            // waits' passes to jump them: the uncached run's jumps are asked for.)
            if (!std::string(c.name).ends_with("I_STAT") && !std::string(c.name).ends_with("storing")) {
                EXPECT_GT(sample_period ? uncached_skips : skips, 0u) << c.name << mode << ": idle skip took the waits";
            }
            idle_skip = false;
            const Snapshot p = run_case(c, true);
            idle_skip = true;
            EXPECT_EQ(p.cycles, b.cycles) << c.name << mode << ": guest time without the skip";
            EXPECT_EQ(p.insns, b.insns) << c.name << mode << ": instructions without the skip";
            EXPECT_EQ(p.irq.cp_entries, b.irq.cp_entries) << c.name << mode << ": checks without the skip";
            EXPECT_EQ(p.irq.cp_fast_empty, b.irq.cp_fast_empty) << c.name << mode;
            EXPECT_EQ(p.irq_polls, b.irq_polls) << c.name << mode;
            EXPECT_EQ(0, std::memcmp(p.cpu.gpr, b.cpu.gpr, sizeof p.cpu.gpr)) << c.name << mode << ": registers";
        }
        // A jump leaves the services a sampler is called from where the
        // passes it stands for would: each call as without the skip. (A
        // dispatch's instruction guard counts the instructions it ran, not
        // those jumped: a run the guard ends goes further with the skip.)
        if (idle_skip && sample_period) {
            const Snapshot p = run_case_without_idle_skip(c);
            if (p.insns == b.insns) {
                EXPECT_EQ(p.samples, b.samples) << c.name << mode << ": the sampler's calls without the skip";
            } else {
                EXPECT_LT(p.insns, b.insns) << c.name << mode << ": the guard ended the run without the skip first";
                ASSERT_LE(p.samples.size(), b.samples.size()) << c.name << mode;
                EXPECT_TRUE(std::equal(p.samples.begin(), p.samples.end(), b.samples.begin()))
                    << c.name << mode << ": the sampler's calls without the skip";
            }
        }
    }
    if (pgxp_mode) {
        EXPECT_GT(precise, 0u) << "precise values went through the registers";
    }
}

TEST_F(BlockCacheDispatch, CasesMatchTheUncachedLoop) { expect_cases_match(); }

TEST_F(BlockCacheDispatch, CasesMatchTheUncachedLoopUnderAFastCycleLimit) {
    fast_limit = uint64_t(1) << 40;
    expect_cases_match();
}

TEST_F(BlockCacheDispatch, CasesMatchTheUncachedLoopWithWidescreenSites) {
    with_sites = true;
    expect_cases_match();
}

// With idle skip on, links between memos and steady cycles of blocks run
// under the idle verdict (each transfer of the two-block loop goes to another
// pc than the one before), to what the uncached loop gives.
TEST_F(BlockCacheDispatch, CasesMatchTheUncachedLoopWithIdleSkip) {
    idle_skip = true;
    expect_cases_match();
}

// Each run takes the idle setting it asks for, whatever the run before it
// took: a run with the skip after one without it jumps the waits as the
// first did, and one without it after one with it jumps none.
TEST_F(BlockCacheDispatch, EachRunTakesTheIdleSettingItAsksFor) {
    const std::string wait = "settled loop commanding the drive until its interrupt reaches I_STAT, waiting down to zero";
    std::vector<Case> all = cases();
    const auto c = std::find_if(all.begin(), all.end(), [&](const Case& k) { return wait == k.name; });
    ASSERT_NE(c, all.end());
    sample_period = 997;
    Snapshot first[2][2];
    uint64_t first_skips[2][2] = {};
    for (int round = 0; round < 2; ++round)
        for (const bool idle : {false, true})
            for (const bool cached : {false, true}) {
                idle_skip = idle;
                const Snapshot s = run_case(*c, cached);
                const std::string name = std::string(idle ? "with" : "without") + " the skip, " +
                                         (cached ? "cached" : "uncached") + ", round " + std::to_string(round);
                if (idle) {
                    EXPECT_GT(g_idle_skip_count, 0u) << name << ": the waits were jumped";
                } else {
                    EXPECT_EQ(0u, g_idle_skip_count) << name << ": no wait was jumped";
                }
                if (round == 0) {
                    first[idle][cached] = s;
                    first_skips[idle][cached] = g_idle_skip_count;
                    continue;
                }
                EXPECT_EQ(first_skips[idle][cached], g_idle_skip_count) << name << ": jumps as in the first round";
                EXPECT_EQ(first[idle][cached].cycles, s.cycles) << name;
                EXPECT_EQ(first[idle][cached].insns, s.insns) << name;
                EXPECT_EQ(first[idle][cached].samples, s.samples) << name << ": the cycle sampler's calls";
            }
}

// The same with PGXP tracking too: a poll's passes taken at once leave
// idle skip's note and the shadows as the uncached passes do.
TEST_F(BlockCacheDispatch, CasesMatchTheUncachedLoopWithIdleSkipAndPgxp) {
    idle_skip = true;
    for (const int m : {1, 2}) {
        pgxp_mode = m;
        expect_cases_match();
    }
}

// Kept legs checked whole where the moves count says they stand (the cases
// count any it kept wrongly), plain, with idle skip and with PGXP tracking.
TEST_F(BlockCacheDispatch, CasesMatchTheUncachedLoopWithKeptLegsCheckedWhole) {
    g_interp_legs_gen_verify = true;
    expect_cases_match();
}

TEST_F(BlockCacheDispatch, CasesMatchTheUncachedLoopWithKeptLegsCheckedWholeAndIdleSkip) {
    g_interp_legs_gen_verify = true;
    idle_skip = true;
    expect_cases_match();
}

TEST_F(BlockCacheDispatch, CasesMatchTheUncachedLoopWithKeptLegsCheckedWholeAndPgxp) {
    g_interp_legs_gen_verify = true;
    pgxp_mode = 2;
    expect_cases_match();
}

// Device deadlines at most a sampler's period apart: a block chained or
// linked at a transfer must end short of the deadline, or the catch-up that
// serves it (and the sampler with its count) comes a block late.
TEST_F(BlockCacheDispatch, CasesMatchTheUncachedLoopWithACycleSampler) {
    sample_period = 997;
    expect_cases_match();
    pgxp_mode = 2;
    checkpoint = true;
    expect_cases_match();
}

// The same with idle skip on: no jump passes over a service the sampler is
// called from, cached or uncached.
TEST_F(BlockCacheDispatch, CasesMatchTheUncachedLoopWithIdleSkipAndACycleSampler) {
    idle_skip = true;
    sample_period = 997;
    expect_cases_match();
}

TEST_F(BlockCacheDispatch, CasesMatchTheUncachedLoopWithTheUnitsBusyFarAhead) {
    units_ahead = 5000;
    expect_cases_match();
}

TEST_F(BlockCacheDispatch, CasesMatchTheUncachedLoopWithPgxpTracking) {
    for (const int m : {1, 2}) {
        pgxp_mode = m;
        expect_cases_match();
    }
}

TEST_F(BlockCacheDispatch, CasesMatchTheUncachedLoopWithPgxpAndNoStoreRingReader) {
    ring_reader = false;
    for (const int m : {1, 2}) {
        pgxp_mode = m;
        expect_cases_match();
    }
}

TEST_F(BlockCacheDispatch, CasesMatchTheUncachedLoopWithPgxpUnderACheckpoint) {
    checkpoint = true;
    for (const int m : {1, 2}) {
        pgxp_mode = m;
        expect_cases_match();
    }
}

// A ring of legs whose word load walks a word a lap over shadows RAM no
// longer holds (as a DMA or a handler leaves them), a half of each word
// loaded too, under a checkpoint: each load's fix of its word's shadow is
// logged, so the rollback leaves the shadows as the uncached loop's does
// (an inline fix, which the shut gate forbids, would go unlogged and stay).
TEST_F(BlockCacheDispatch, LegsLoadingStaleShadowsUnderACheckpointRollBackAsTheUncachedLoop) {
    checkpoint = true;
    stale_lo = 0x80140080u;
    stale_hi = 0x80180080u;
    // The same of a tracked self-loop, its word load walking a word a pass:
    // the run of a shut gate tests it at each load, as the uncached loop's
    // hook does, so each fix is logged and rolled back.
    const struct {
        Case c;
        uint32_t result;  // the register the loop leaves its sum in
    } loops[] = {
        {{"PGXP ring of three legs walking a word a lap over stale shadows",
          {lui(S6, 0x8014), lui(S0, 1), addiu(S2, 0, 0x80), lw(S1, S6, 0x80) /* loop */, special(0, S2, S2, 0, 0),
           beq(S0, 0, 8) /* never taken */, addiu(S6, S6, 4) /* slot */, special(S2, S0, S3, 0, 0x26),
           special(0, S3, T6, 3, 0), beq(S0, 0, 4), i(0x21, S6, T5, 0x82) /* lh, slot */, addiu(S0, S0, -1),
           bne(S0, 0, -10), i(0x0B, T6, S3, 100) /* slot */, jr(RA), nop()},
          k_stop,
          false,
          true,
          true},
         T2},
        {{"PGXP self-loop walking a word a pass over stale shadows",
          {lui(S6, 0x8014), lui(S0, 1), addiu(S2, 0, 0x80), lw(S1, S6, 0x80) /* loop */, special(S2, S1, S3, 0, 0x26),
           special(0, S3, T6, 3, 0), addiu(S0, S0, -1), bne(S0, 0, -5), addiu(S6, S6, 4) /* slot */, jr(RA), nop()},
          k_stop,
          false,
          true,
          true},
         T6},
    };
    for (const auto& l : loops)
        for (const int m : {1, 2}) {
            SCOPED_TRACE(l.c.name);
            pgxp_mode = m;
            const Snapshot a = run_case(l.c, false), b = run_case(l.c, true);
            EXPECT_EQ(a.cpu.gpr[l.result], b.cpu.gpr[l.result]) << "PGXP " << m;
            EXPECT_EQ(a.cycles, b.cycles) << "PGXP " << m;
            EXPECT_TRUE(a.shadows == b.shadows) << "PGXP " << m << ": the shadows, before and after the rollback";
            EXPECT_GT(g_interp_block_stats.entries, 0u) << "PGXP " << m << ": the loop ran from cached blocks";
        }
}

// A loop of legs not in a ring (one pass in four skips a leg) storing a
// pointer (both halves precise) and bytes into its word: the live word's
// shadow takes each byte as the uncached loop's does; under a checkpoint
// each such change is logged (the shut gate leaves it to the hook), so the
// shadows before the rollback and after it are the uncached loop's too.
TEST_F(BlockCacheDispatch, LegsStoringBytesIntoLiveWordsMatchTheUncachedLoopAndRollBackAsIt) {
    const Case c{"PGXP loop of legs, no ring, storing bytes into a live word",
                 {lui(S6, 0x8010),
                  lui(S7, 0x8011),
                  addiu(T6, S6, 0x20),
                  i(0x2B, S6, T6, 0x30) /* the word's address */,
                  addiu(S0, 0, 0x100),
                  lui(T5, 0x8011) /* loop */,
                  i(0x2B, S6, T5, 0x20),
                  i(0x23, S6, T3, 0x30) /* lw */,
                  i(0x28, T3, S0, 1) /* sb through the loaded pointer */,
                  special(0, S0, T2, 2, 0) /* sll */,
                  special(T2, S7, T2, 0, 0x21) /* addu */,
                  i(0x2B, T2, T5, 0) /* a word a pass */,
                  i(0x2B, S6, T2, 0x28),
                  andi(T1, S0, 3),
                  i(0x2B, S6, T1, 0x24),
                  beq(T1, 0, 2) /* one pass in 4 the other way */,
                  i(0x28, S6, S0, 0x21) /* sb, slot */,
                  i(0x28, S6, T5, 0x22) /* sb */,
                  addiu(S0, S0, -1),
                  bne(S0, 0, -15),
                  i(0x28, S6, S0, 0x23) /* sb, slot */,
                  jr(RA),
                  nop()},
                 k_stop,
                 false,
                 true,
                 true};
    for (const bool ck : {false, true}) {
        checkpoint = ck;
        for (const int m : {1, 2}) {
            pgxp_mode = m;
            const std::string what = "PGXP " + std::to_string(m) + (ck ? ", checkpoint" : "");
            const Snapshot a = run_case(c, false), b = run_case(c, true);
            EXPECT_EQ(a.cpu.gpr[S0], b.cpu.gpr[S0]) << what;
            EXPECT_EQ(a.cycles, b.cycles) << what;
            EXPECT_TRUE(a.ram == b.ram) << what << ": RAM";
            EXPECT_TRUE(a.shadows == b.shadows) << what << ": the shadows (and after a rollback)";
            EXPECT_GT(g_interp_block_stats.entries, 0u) << what << ": the loop ran from cached blocks";
        }
    }
}

TEST_F(BlockCacheDispatch, CasesMatchTheUncachedLoopWithSitesAndPgxp) {
    with_sites = true;
    pgxp_mode = 2;
    expect_cases_match();
    pgxp_mode = 1;
    fast_limit = uint64_t(1) << 40;
    expect_cases_match();
}

TEST_F(BlockCacheDispatch, AllKindsProgramComputesWhatItShould) {
    const Snapshot s = run_case(cases()[0], true);
    ASSERT_EQ(1, s.rc);
    EXPECT_EQ(0u, s.cpu.gpr[0]);
    EXPECT_EQ(7u, s.cpu.gpr[T1]) << "BLTZ was taken after its delay slot";
    EXPECT_NE(99u, s.cpu.gpr[T3]) << "the instruction after a taken branch's slot is skipped";
    EXPECT_EQ(k_stop, s.cpu.gpr[RA]) << "returned through JR";
    EXPECT_GT(g_interp_block_stats.entries, 5u) << "the program ran from cached blocks";
}

// The call-return ring watching the loop's JALR (not leaf b's): the full
// step writes its entry on every pass, with the cache on as with it off,
// while the blocks it does not watch run in the lean runner.
TEST_F(BlockCacheDispatch, JalrCallsTheRingWatchesWriteTheSameEntries) {
    const Case c{"settled loop calling two leaves in turn through JALR, the ring armed", jalr_leaf_loop(), k_stop,
                 false, true, true};
    struct RingRun {
        Snapshot s;
        std::vector<uint8_t> ring;
        uint64_t seq;
    };
    ring_lo = k_code;
    ring_hi = k_code + 4 * 16;
    const auto ring_run = [&](bool cached) {
        RingRun r{run_case(c, cached), {}, g_callret_seq};
        const uint8_t* b = reinterpret_cast<const uint8_t*>(g_callret_ring);
        r.ring.assign(b, b + sizeof g_callret_ring);
        g_callret_lo = g_callret_hi = 0;
        return r;
    };
    const RingRun a = ring_run(false);
    const RingRun b = ring_run(true);
    EXPECT_GT(g_interp_block_stats.lean, 0u) << "the lean runner took the blocks the ring does not watch";
    EXPECT_EQ(0x300u, a.seq) << "one entry a pass";
    EXPECT_EQ(a.seq, b.seq);
    EXPECT_TRUE(a.ring == b.ring) << "the ring's entries";
    EXPECT_EQ(k_code + 4 * 21, g_callret_ring[(b.seq - 1) % 64].target) << "the last pass called leaf a";
    EXPECT_EQ(0, std::memcmp(a.s.cpu.gpr, b.s.cpu.gpr, sizeof a.s.cpu.gpr)) << "registers";
    EXPECT_EQ(a.s.cycles, b.s.cycles) << "guest time";
    EXPECT_EQ(a.s.insns, b.s.insns);
    EXPECT_EQ(a.s.blocks, b.s.blocks);
    EXPECT_TRUE(a.s.ram == b.s.ram) << "RAM";
}

// Sites are decided per block: the loop's compare at a cull-keep site gives
// the forced result inside its cached block, and a change of
// the tables forgets the blocks whose range it touches and no other.
TEST_F(BlockCacheDispatch, SiteTablesDecideTheBlocksTheyTouch) {
    const uint32_t sltiu_t2 = i(0x0B, T1, T2, 0);  // t1 < 0 unsigned: never
    put_words(k_code, {lui(S6, 0x8010), addiu(T0, 0, 20), addiu(T1, T1, 1) /* loop */, sltiu_t2,
                       addu(T3, T3, T2), addiu(T0, T0, -1), bne(T0, 0, -5), nop(), j(k_code + 0x200), nop()});
    put_words(k_code + 0x200, {addiu(T4, T4, 1), jr(RA), nop()});
    const auto pass = [&] {
        for (uint32_t r = T0; r <= T4; ++r) cpu.gpr[r] = 0;
        EXPECT_TRUE(run(k_code));
        EXPECT_EQ(1u, cpu.gpr[T4]);
        return cpu.gpr[T3];
    };
    const auto block_at = [](uint32_t pc) {
        return &g_interp_block_table[(pc >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    };
    EXPECT_EQ(0u, pass()) << "no site: the plain compare";
    const uint64_t lean_before = g_interp_block_stats.lean;
    EXPECT_GT(lean_before, 0u);
    ASSERT_EQ(k_code + 0x200, block_at(k_code + 0x200)->pc);
    ASSERT_EQ(k_code, block_at(k_code)->pc);

    const uint32_t addr = k_code + 12, one = 1;
    gpu_ws_set_cull_keep_sites(&addr, &sltiu_t2, &one, 1);
    gpu_ws_set_margin_override(53);
    interp_block_sites_check();
    EXPECT_EQ(0u, block_at(k_code)->pc) << "a block holding the site is decoded again";
    EXPECT_EQ(k_code + 0x200, block_at(k_code + 0x200)->pc) << "a block far from it stays";
    EXPECT_EQ(20u, pass()) << "every pass took the site's forced result";
    EXPECT_GT(g_interp_block_stats.lean, lean_before) << "the steps around the site ran lean";
    const InterpBlock* loop = block_at(k_code + 8);
    ASSERT_EQ(k_code + 8, loop->pc);
    EXPECT_EQ(5u, loop->steps) << "the record's rule runs inside its block";
    EXPECT_EQ(INTERP_OP_SLTI_SITE, loop->ops[1].kind);

    gpu_ws_set_cull_keep_sites(nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(0u, pass()) << "the site gone, the plain compare again";
    EXPECT_EQ(5u, block_at(k_code + 8)->steps) << "the loop is one block again";
}

// A bias or compare site whose rule rests on the sorted lists is decided when
// its block is decoded and runs inline without ending the block, with the
// margin read as it stands, also where a record the step does not take names
// its address. Either way the guest sees what the uncached loop gives it.
TEST_F(BlockCacheDispatch, SortedListSitesRunInsideTheirBlock) {
    const std::vector<uint32_t> prog = {
        addiu(T0, 0, 20),   addiu(T1, T1, 2) /* loop: bias */, addiu(T2, T2, 3) /* lower bias */,
        i(0x0B, T1, T4, 200) /* sltiu t4, t1, 200: range */,   addu(T5, T5, T4),
        addiu(T3, T3, 1) /* bias, keep list */,                addiu(T0, T0, -1),
        bne(T0, 0, -7),     nop(),
        jr(RA),             nop()};
    const uint32_t loop = k_code + 4, bias[] = {k_code + 4, k_code + 20}, lower = k_code + 8, range = k_code + 12,
                   keep = k_code + 20, one = 1;
    const auto block_at = [](uint32_t pc) {
        return &g_interp_block_table[(pc >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
    };
    struct Result {
        uint32_t t1, t2, t3, t5;
        uint64_t cycles, insns;
    };
    const auto pass = [&](bool cached, bool with_keep, int32_t margin) {
        SetUp();
        psx_cycles_reset_for_boot();
        interp_block_cache_set_enabled(cached);
        gpu_ws_sites_settings_reset_for_test();
        gpu_ws_set_explicit_cull_sites(bias, 2, nullptr, 0, &range, 1);
        gpu_ws_set_bias_lower_cull_sites(&lower, 1);
        if (with_keep) gpu_ws_set_cull_keep_sites(&keep, &prog[5], &one, 1);
        gpu_ws_set_margin_override(margin);
        put_words(k_code, prog);
        EXPECT_TRUE(run(k_code));
        return Result{cpu.gpr[T1], cpu.gpr[T2], cpu.gpr[T3], cpu.gpr[T5], psx_get_cycle_count(), g_dirty_ram_insns_run};
    };
    const auto below_range = [](uint32_t m) {
        uint32_t n = 0;
        for (uint32_t k = 1; k <= 20; ++k) n += k * (2 + m) < 200 + 2 * m;
        return n;
    };
    for (const bool with_keep : {false, true}) {
        const Result plain = pass(false, with_keep, 53);
        const Result cached = pass(true, with_keep, 53);
        const uint32_t m = uint32_t(psx_ws_activation_margin());
        ASSERT_GT(m, 0u);
        EXPECT_EQ(20u * (2 + m), plain.t1);
        EXPECT_EQ(20u * (3 - m), plain.t2);
        EXPECT_EQ(20u * (1 + m), plain.t3);
        EXPECT_EQ(below_range(m), plain.t5);
        EXPECT_EQ(plain.t1, cached.t1);
        EXPECT_EQ(plain.t2, cached.t2);
        EXPECT_EQ(plain.t3, cached.t3);
        EXPECT_EQ(plain.t5, cached.t5);
        EXPECT_EQ(plain.cycles, cached.cycles) << "guest time";
        EXPECT_EQ(plain.insns, cached.insns);
        const InterpBlock* b = block_at(loop);
        ASSERT_EQ(loop, b->pc);
        EXPECT_EQ(INTERP_OP_ADDIU_BIAS, b->ops[0].kind);
        EXPECT_EQ(INTERP_OP_ADDIU_BIAS, b->ops[1].kind);
        EXPECT_EQ(INTERP_OP_SLTI_SITE, b->ops[2].kind);
        // A record on a bias site's address that no ADDIU takes (a cull-keep
        // record) leaves its bias inline too.
        EXPECT_EQ(7u, b->steps) << "the sorted-list sites keep the loop one block";
        EXPECT_EQ(INTERP_OP_ADDIU_BIAS, b->ops[4].kind);
        EXPECT_EQ(0, b->ops[4].flags & INTERP_OPF_SITE);
    }
    // The margin moves without a new decode; the block follows it.
    pass(true, false, 53);
    const uint64_t builds = g_interp_block_stats.builds;
    gpu_ws_set_margin_override(20);
    const uint32_t m = uint32_t(psx_ws_activation_margin());
    for (uint32_t r = T0; r <= T5; ++r) cpu.gpr[r] = 0;
    ASSERT_TRUE(run(k_code));
    EXPECT_EQ(builds, g_interp_block_stats.builds) << "no block was decoded again";
    EXPECT_EQ(20u * (2 + m), cpu.gpr[T1]);
    EXPECT_EQ(20u * (3 - m), cpu.gpr[T2]);
    EXPECT_EQ(below_range(m), cpu.gpr[T5]);
    gpu_ws_sites_settings_reset_for_test();
}

// Automatic backdrop detection with its preload on (native-wide gameplay),
// adaptive: the margin moves the detected values. And a backdrop x site in
// the same mode.
void bd_native_wide(uint32_t, uint32_t) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_full_2d(1);
    gpu_ws_set_auto_hooks(0, 1);
    gpu_ws_set_adaptive_backdrop_preload(1);
}
// The same with the values as the detection finds them (not adaptive).
void bd_native_wide_found(uint32_t, uint32_t) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_full_2d(1);
    gpu_ws_set_auto_hooks(0, 1);
}
void bd_x_store(uint32_t a, uint32_t) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_full_2d(1);
    psx_ws_set_backdrop_sites(&a, 1);
}

// The gameplay-state word at 0x8010000C holding the 4:3 gate open for 5 to 12.
void bd_gameplay_gate() {
    const int32_t open[] = {5, 6, 7, 8, 9, 10, 11, 12};
    gpu_ws_set_gameplay_state_gate(0x8010000Cu, open, 8);
}
void bd_x_store_watched(uint32_t a, uint32_t w) {
    bd_x_store(a, w);
    bd_gameplay_gate();
    g_ram_read_watch_active = 1;
}
void bd_gameplay_gated(uint32_t a, uint32_t w) {
    bd_native_wide(a, w);
    bd_gameplay_gate();
}
// A mod's predicate the runtime cannot see into, here reading the same word.
int32_t bd_word_in_play() {
    uint32_t v;
    std::memcpy(&v, memory_get_ram_ptr() + 0x10000C, 4);
    return v >= 5 && v <= 12;
}
void bd_scene_predicate(uint32_t, uint32_t) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_auto_hooks(0, 1);
    psx_mod_set_world_scene_predicate(bd_word_in_play);
}
void bd_mode_switch() { gpu_ws_configure(16, 9, 0, 0, 1); }
// Native-wide with the game's scenes told by its GTE projections: the gate
// opens at the frame's third projection.
void bd_gte_gated(uint32_t, uint32_t) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_gte_game_mode(1);
    gpu_ws_set_auto_hooks(0, 1);
    gpu_ws_set_adaptive_backdrop_preload(1);
}

// A site of each kind in a loop, with no margin and with one: the rule is
// found when the block is decoded and applied inline, the block runs on past
// it, and the guest sees what the uncached loop gives it. The first loop has
// a compare, a cull-keep record, automatic cull detection, a BLTZ list, a
// branch keep, a masked-reject record, an x-clip LW and a clip-edge LH; the
// second the rules that read live state or count their hits (viewport-width
// and plane loads, an angle and an aspect-cone record, an NCLIP branch), the
// signed-bound and screen-x constants, the SLT and SLTU records, a negated
// SUBU, an AND of a vertex fold and a REGIMM with both a base rule and a
// masked-reject record; the third an offset the automatic backdrop
// detection finds and an SH at a backdrop x site. Their hit counters, ring
// notes and (where a row tracks them) PGXP shadows come out as the uncached
// loop's do.
TEST_F(BlockCacheDispatch, EveryInlineSiteKindMatchesTheUncachedLoop) {
    constexpr uint32_t T7 = 15, T8 = 24, T9 = 25;
    const std::vector<uint32_t> prog = {
        addiu(T0, 0, 20),          lui(S6, 0x8010),
        lw(T1, S6, 0) /* loop */,  i(0x21, S6, T6, 4) /* lh */,
        addiu(T7, T0, -10),        i(0x0B, T1, T4, 200) /* sltiu */,
        i(0x0A, T1, T5, 320) /* slti against the width */,
        i(1, T7, 0, 2) /* bltz t7 */, nop(),
        addiu(T2, T2, 1),          addu(T3, T3, T4),
        addu(T3, T3, T5),          addu(T3, T3, T1),
        addu(T3, T3, T6),          addiu(T0, T0, -1),
        bne(T0, 0, -14),           nop(),
        jr(RA),                    nop(),
        i(0x0A, T9, T9, 224) /* never run: the height compare detection looks for */};
    const std::vector<uint32_t> live = {
        addiu(T0, 0, 20),          lui(S6, 0x8010),
        lw(T1, S6, 0) /* loop */,  lui(T6, 0x0040),
        ori(T7, 0, 100),           addiu(T4, 0, 300),
        special(T1, T4, T5, 0, 0x2A) /* slt */, special(T6, T6, T3, 0, 0x2B) /* sltu */,
        special(0, T0, T2, 0, 0x23) /* subu t2, zero, t0 */, i(0x0A, T4, T8, 500) /* slti */,
        addu(S0, S0, T1),          addu(S0, S0, T6),
        special(T1, T7, T9, 0, 0x24) /* and t9, t1, t7 */, addu(S1, S1, T4),
        addu(S1, S1, T5),          addu(S1, S1, T3),
        addu(S1, S1, T2),          addu(S1, S1, T8),
        i(1, T4, 1, 2) /* bgez t4: past the addiu */, nop(),
        addiu(S2, S2, 1),          addiu(T0, T0, -1),
        i(7, T0, 0, uint32_t(-21)) /* bgtz t0, loop */, nop(),
        jr(RA),                    nop()};
    // The detection's pattern: the camera half times 0x66666667, its high
    // word shifted right by 5, then two offsets added to it (the near one
    // before the loop, the far one in it).
    const std::vector<uint32_t> backdrop = {
        addiu(T0, 0, 20),          lui(S6, 0x8010),
        addu(S4, S6, 0) /* the list base */, addiu(S7, 0, 1) /* its extent */,
        lui(T5, 0x6666),           ori(T5, T5, 0x6667),
        lui(T6, 0x1F80),           i(0x25, T6, T7, 0x176) /* lhu t7: the camera */,
        special(T5, T7, 0, 0, 0x18) /* mult */, special(0, 0, T8, 0, 0x10) /* mfhi */,
        special(0, T8, T9, 5, 0x03) /* sra t9, t8, 5 */, addiu(T4, T9, 100) /* the near offset */,
        lw(T1, S6, 0) /* loop */,  addu(T2, T2, T1),
        addu(T3, T2, T1) /* a plain value the offset replaces */,
        addiu(T3, T9, 200) /* the far offset */, addu(S1, S1, T3),
        i(0x29, S6, T3, 8) /* sh t3 */, i(0x25, S6, T6, 8) /* lhu t6 */,
        addiu(T9, T9, 1),          addu(S2, S2, T6),
        addiu(T0, T0, -1),         bne(T0, 0, -11),
        nop(),                     jr(RA),
        nop()};
    // The same with the loop writing t0 to the gameplay-state word (0x8010000C) in place of its first addu.
    std::vector<uint32_t> gated = backdrop;
    gated[13] = i(0x2B, S6, T0, 12);
    // And with an RTPS in place of its last addu: one projection a pass.
    std::vector<uint32_t> projected = backdrop;
    projected[20] = 0x4A180001u;
    // And with the far offset written to a register its note reads after
    // the write: the dl (s0, whose byte at +3 is the count), the list base
    // (s4) or its extent (s7).
    std::vector<uint32_t> to_dl = backdrop, to_base = backdrop, to_extent = backdrop;
    to_dl[15] = addiu(S0, T9, 200);
    to_base[15] = addiu(S4, T9, 200);
    to_extent[15] = addiu(S7, T9, 200);
    const uint32_t at_bd_loop = k_code + 48, at_bd_far = k_code + 60, at_bd_sh = k_code + 68;
    const uint32_t at_lw = k_code + 8, at_lh = k_code + 12, at_sltiu = k_code + 20, at_slti = k_code + 24,
                   at_bltz = k_code + 28, at_bne = k_code + 60;
    const uint32_t at_lui = k_code + 12, at_ori = k_code + 16, at_addiu = k_code + 20, at_slt = k_code + 24,
                   at_sltu = k_code + 28, at_subu = k_code + 32, at_cone = k_code + 36, at_and = k_code + 48,
                   at_bgez = k_code + 72,
                   at_bgtz = k_code + 88;
    struct Kind {
        const char* name;
        const std::vector<uint32_t>* prog;
        uint32_t site;
        void (*configure)(uint32_t site, uint32_t word);
        int pgxp = 0;  // PGXP tracking: 0 off, 1 on, 2 with CPU mode
        void (*between)() = nullptr;  // when set, called between two runs of the program
    } kinds[] = {
        {"range compare", &prog, at_sltiu, [](uint32_t a, uint32_t) { gpu_ws_set_explicit_cull_sites(nullptr, 0, nullptr, 0, &a, 1); }},
        {"cull-keep record", &prog, at_sltiu,
         [](uint32_t a, uint32_t w) {
             const uint32_t one = 1;
             gpu_ws_set_cull_keep_sites(&a, &w, &one, 1);
         }},
        {"detected cull", &prog, at_slti, [](uint32_t, uint32_t) { gpu_ws_set_auto_hooks(1, 0); }},
        {"bltz list", &prog, at_bltz, [](uint32_t a, uint32_t) { gpu_ws_set_branch_cull_sites(&a, 1, nullptr, 0, nullptr, 0); }},
        {"branch keep", &prog, at_bne, [](uint32_t a, uint32_t) { gpu_ws_set_branch_cull_sites(nullptr, 0, nullptr, 0, &a, 1); }},
        {"masked-reject record", &prog, at_bne,
         [](uint32_t a, uint32_t w) {
             const uint32_t mask = 0x10;
             gpu_ws_set_masked_reject_sites(&a, &w, &mask, 1);
         }},
        {"x-clip load", &prog, at_lw, [](uint32_t a, uint32_t) { gpu_ws_set_xclip_load_sites(&a, 1); }},
        {"clip-edge load", &prog, at_lh, [](uint32_t a, uint32_t) { gpu_ws_set_clip_edge_x_load_sites(&a, 1, 320); }},
        {"viewport-width record", &live, at_lw, [](uint32_t a, uint32_t) { gpu_ws_set_local_viewport_width_sites(&a, 1); }},
        {"plane load", &live, at_lw,
         [](uint32_t a, uint32_t) {
             gpu_ws_configure(16, 9, 0, 0, 0);
             gpu_ws_set_plane_nx_sites(&a, 1);
         }},
        {"screen-x lui", &live, at_lui, [](uint32_t a, uint32_t) { gpu_ws_set_cull_screen_x_sites(&a, 1); }},
        {"signed-bound lui", &live, at_lui, [](uint32_t a, uint32_t w) { gpu_ws_set_signed_x_bound_sites(&a, &w, 1); }},
        {"signed-bound ori", &live, at_ori, [](uint32_t a, uint32_t w) { gpu_ws_set_signed_x_bound_sites(&a, &w, 1); }},
        {"signed-bound addiu", &live, at_addiu, [](uint32_t a, uint32_t w) { gpu_ws_set_signed_x_bound_sites(&a, &w, 1); }},
        {"angle record", &live, at_addiu, [](uint32_t a, uint32_t w) { gpu_ws_set_angle_sites(&a, &w, 1); }},
        {"slt cull-keep record", &live, at_slt,
         [](uint32_t a, uint32_t w) {
             const uint32_t one = 1;
             gpu_ws_set_cull_keep_sites(&a, &w, &one, 1);
         }},
        {"slt scale record", &live, at_slt,
         [](uint32_t a, uint32_t w) {
             const uint32_t rt = 1, half = 160;
             gpu_ws_set_cull_scale_sites(&a, &w, &rt, &half, 1);
         }},
        {"sltu packed-x record", &live, at_sltu, [](uint32_t a, uint32_t w) { gpu_ws_set_packed_x_sites(&a, &w, 1); }},
        {"sltu screen-x band", &live, at_sltu, [](uint32_t a, uint32_t) { gpu_ws_set_cull_screen_x_sites(&a, 1); }},
        {"negated subu", &live, at_subu, [](uint32_t a, uint32_t) { gpu_ws_set_negsub_cull_sites(&a, 1); }},
        {"aspect-cone record", &live, at_cone,
         [](uint32_t a, uint32_t w) {
             const uint32_t cosine = 900, object = S6, x = T1, z = T4, y = T6, guard = 0;
             const int32_t offsets[3] = {16, 18, 20};
             gpu_ws_set_aspect_cone(&a, &w, &cosine, &object, &x, &z, &y, &guard, 1, 0x80100000u, offsets, 0, 8, 0,
                                    nullptr, nullptr, nullptr);
         }},
        {"regimm base rule and masked-reject record", &live, at_bgez,
         [](uint32_t a, uint32_t w) {
             const uint32_t mask = 0x10;
             gpu_ws_set_branch_cull_sites(nullptr, 0, &a, 1, nullptr, 0);
             gpu_ws_set_masked_reject_sites(&a, &w, &mask, 1);
         }},
        {"vertex fold and", &live, at_and,
         [](uint32_t a, uint32_t w) {
             // The fold's chain: two more folds and the consumer, as the loop has them.
             const uint32_t kinds = 3, folds[4] = {a, k_code + 40, k_code + 44, 0},
                            words[4] = {w, addu(S0, S0, T1), addu(S0, S0, T6), 0}, regs[4] = {T7, T1, T6, 0},
                            consumer = k_code + 52, consumer_word = addu(S1, S1, T4);
             gpu_ws_set_sxy_cull_sites(&kinds, folds, words, regs, &consumer, &consumer_word, 1);
         }},
        {"nclip record", &live, at_bgtz,
         [](uint32_t a, uint32_t w) {
             gpu_ws_set_precise_nclip(1);
             psx_mod_set_native_wide_nclip_sites(&a, &w, 1);
         }},
        {"backdrop detection", &backdrop, at_bd_far, bd_native_wide},
        {"backdrop detection, PGXP", &backdrop, at_bd_far, bd_native_wide, 1},
        {"backdrop detection, PGXP CPU mode", &backdrop, at_bd_far, bd_native_wide, 2},
        {"backdrop detection with its preload off, on the bias list", &backdrop, at_bd_far,
         [](uint32_t a, uint32_t) {
             gpu_ws_configure(16, 9, 0, 0, 1);
             gpu_ws_set_auto_hooks(0, 1);
             gpu_ws_set_explicit_cull_sites(&a, 1, nullptr, 0, nullptr, 0);
         },
         2},
        {"backdrop x store", &backdrop, at_bd_sh, bd_x_store},
        {"backdrop x store, PGXP CPU mode", &backdrop, at_bd_sh, bd_x_store, 2},
        // The 4:3 gate's inputs moving while the loop runs: the gameplay-state
        // word the guest writes (the gate holds for 5 to 12), a mod's scene
        // predicate reading that word, the mode switched between two runs.
        {"backdrop detection, the guest writing the gameplay word", &gated, at_bd_far, bd_gameplay_gated},
        {"backdrop detection, the guest writing the gameplay word, PGXP CPU mode", &gated, at_bd_far,
         bd_gameplay_gated, 2},
        {"backdrop detection, a scene predicate", &gated, at_bd_far, bd_scene_predicate, 1},
        {"backdrop detection, the mode switched", &backdrop, at_bd_far, bd_native_wide, 0, bd_mode_switch},
        {"backdrop x store, the guest writing the gameplay word", &gated, at_bd_sh,
         [](uint32_t a, uint32_t w) {
             bd_x_store(a, w);
             bd_gameplay_gate();
         }},
        {"backdrop x store, the mode switched, PGXP CPU mode", &backdrop, at_bd_sh, bd_x_store, 2, bd_mode_switch},
        {"backdrop detection, the GTE's projections opening the gate", &projected, at_bd_far, bd_gte_gated},
        {"backdrop detection, the GTE's projections opening the gate, PGXP CPU mode", &projected, at_bd_far,
         bd_gte_gated, 2},
        // The values as found (the bare steps make their notes inline), and
        // into each register a note reads.
        {"backdrop detection, the values as found", &backdrop, at_bd_far, bd_native_wide_found},
        {"backdrop detection, the values as found, the gameplay word", &gated, at_bd_far,
         [](uint32_t a, uint32_t w) {
             bd_native_wide_found(a, w);
             bd_gameplay_gate();
         }},
        {"backdrop detection into the note's dl", &to_dl, at_bd_far, bd_native_wide_found},
        {"backdrop detection into the note's list base", &to_base, at_bd_far, bd_native_wide_found},
        {"backdrop detection into the note's extent", &to_extent, at_bd_far, bd_native_wide_found},
        {"backdrop detection into the note's extent, adaptive", &to_extent, at_bd_far, bd_native_wide},
        // A RAM read watch sees the gate's words read: the run keeps no gate.
        {"backdrop x store, a RAM read watch armed", &gated, at_bd_sh, bd_x_store_watched},
        {"backdrop x store, a RAM read watch armed, PGXP CPU mode", &gated, at_bd_sh, bd_x_store_watched, 2},
    };
    constexpr uint32_t k_regs[] = {T0, T1, T2, T3, T4, T5, T6, T7, T8, S0, S1, S2, T9};
    constexpr int k_nregs = int(sizeof k_regs / sizeof k_regs[0]);
    struct Result {
        uint32_t r[k_nregs];
        uint64_t cycles, insns;
        uint64_t angle_calls, cone[8], rescues;
        std::string ring;  // the backdrop ring's notes
        uint32_t bd_lo, bd_hi;
        Snapshot pgxp;  // its shadows and counters
    };
    const auto pass = [&](const Kind& k, bool cached, int32_t margin) {
        SetUp();
        g_ram_read_watch_active = 0;
        psx_cycles_reset_for_boot();
        interp_block_cache_set_enabled(cached);
        gpu_ws_sites_settings_reset_for_test();
        gpu_ws_settings_reset_for_test();
        gpu_ws_power_on_reset();  // the scene counters a run before left
        put_words(k_code, *k.prog);
        put_words(0x80100000u, {350, 320, 0, 0, 0x00200010u, 0x00000100u});
        const uint16_t camera = 1000;
        std::memcpy(memory_get_scratchpad_ptr() + 0x176, &camera, 2);
        pgxp_power_on_reset();
        pgxp_set_enabled(k.pgxp != 0);
        pgxp_set_cpu_mode(k.pgxp == 2);
        pgxp_store_ring_record(1);
        if (k.pgxp) seed_shadows();
        uint64_t calls0, ident, cone0[8];
        uint32_t vmax, wmax, high[3];
        gpu_ws_angle_stats(&calls0, &ident, &vmax, &wmax);
        gpu_ws_aspect_cone_totals(cone0, high);
        k.configure(k.site, (*k.prog)[(k.site - k_code) / 4]);
        gpu_ws_set_margin_override(margin);
        EXPECT_TRUE(run(k_code)) << k.name;
        if (k.between) {
            k.between();
            EXPECT_TRUE(run(k_code)) << k.name;
        }
        g_ram_read_watch_active = 0;
        Result res{};
        for (int j = 0; j < k_nregs; ++j) res.r[j] = cpu.gpr[k_regs[j]];
        res.cycles = psx_get_cycle_count();
        res.insns = g_dirty_ram_insns_run;
        gpu_ws_angle_stats(&res.angle_calls, &ident, &vmax, &wmax);
        res.angle_calls -= calls0;
        gpu_ws_aspect_cone_totals(res.cone, high);
        for (int c = 0; c < 8; ++c) res.cone[c] -= cone0[c];
        res.rescues = gpu_ws_native_wide_nclip_rescues();
        std::vector<char> ring(1 << 16);
        psx_ws_backdrop_ring_json(ring.data(), int32_t(ring.size()));
        res.ring = ring.data();
        res.bd_lo = g_ws_backdrop_lo;
        res.bd_hi = g_ws_backdrop_hi;
        if (k.pgxp) snapshot_shadows(res.pgxp, k.prog->size());
        pgxp_set_enabled(0);
        return res;
    };
    for (const Kind& k : kinds)
        for (const int32_t margin : {0, 53}) {
            const Result plain = pass(k, false, margin);
            const Result cached = pass(k, true, margin);
            const std::string what = std::string(k.name) + ", margin " + std::to_string(margin);
            for (int j = 0; j < k_nregs; ++j) EXPECT_EQ(plain.r[j], cached.r[j]) << what << ", register " << k_regs[j];
            EXPECT_EQ(plain.cycles, cached.cycles) << what << ": guest time";
            EXPECT_EQ(plain.insns, cached.insns) << what;
            EXPECT_EQ(plain.angle_calls, cached.angle_calls) << what << ": angle hits";
            for (int c = 0; c < 8; ++c) EXPECT_EQ(plain.cone[c], cached.cone[c]) << what << ": cone counter " << c;
            EXPECT_EQ(plain.rescues, cached.rescues) << what << ": NCLIP rescues";
            EXPECT_EQ(plain.ring, cached.ring) << what << ": backdrop ring";
            EXPECT_EQ(plain.bd_lo, cached.bd_lo) << what;
            EXPECT_EQ(plain.bd_hi, cached.bd_hi) << what;
            EXPECT_TRUE(plain.pgxp.shadows == cached.pgxp.shadows) << what << ": PGXP shadows";
            EXPECT_EQ(plain.pgxp.pgxp_counters, cached.pgxp.pgxp_counters) << what << ": PGXP counters";
            EXPECT_EQ(plain.pgxp.store_ring_total, cached.pgxp.store_ring_total) << what;
            EXPECT_TRUE(plain.pgxp.store_ring == cached.pgxp.store_ring) << what << ": PGXP store ring";
            // The block holding the site: the loop's top, or (past the
            // first loop's BLTZ or the second's BGEZ) the block after it.
            const InterpBlock* blk = nullptr;
            for (const uint32_t top : {at_lw, at_bltz + 8, at_bgez + 8, at_bgez + 12, at_bd_loop}) {
                const InterpBlock* b = &g_interp_block_table[(top >> 2) & (INTERP_BLOCK_TABLE_SIZE - 1)];
                if (b->pc == top && k.site >= top && k.site < top + 4 * b->steps) blk = b;
            }
            ASSERT_NE(nullptr, blk) << what;
            const InterpOp& o = blk->ops[(k.site - blk->pc) / 4];
            EXPECT_EQ(0, o.flags & INTERP_OPF_SITE) << what << ": no full step";
            EXPECT_TRUE(o.kind == INTERP_OP_SLTI_SITE || o.kind == INTERP_OP_ALU_SITE || (o.flags & INTERP_OPF_WSITE))
                << what;
            const uint8_t last = blk->ops[blk->steps - 1].kind;
            EXPECT_TRUE(last >= INTERP_OP_BEQ && last <= INTERP_OP_BGEZ) << what << ": the site ends no block";
        }
    // With the margin the rules changed what the guest saw.
    EXPECT_NE(pass(kinds[6], false, 0).r[1], pass(kinds[6], false, 53).r[1]) << "the x-clip bound";
    EXPECT_NE(pass(kinds[7], false, 0).r[6], pass(kinds[7], false, 53).r[6]) << "the clip edge";
    EXPECT_EQ(1u, pass(kinds[2], true, 53).r[5]) << "the detected compare's margin";
    EXPECT_NE(pass(kinds[10], true, 0).r[9], pass(kinds[10], true, 53).r[9]) << "the screen-x lui";
    EXPECT_NE(pass(kinds[19], true, 0).r[10], pass(kinds[19], true, 53).r[10]) << "the negated subu";
    EXPECT_NE(pass(kinds[9], true, 0).r[9], pass(kinds[9], true, 53).r[9]) << "the plane load";
    EXPECT_NE(pass(kinds[17], true, 0).r[10], pass(kinds[17], true, 53).r[10]) << "the packed-x record";
    EXPECT_EQ(20u, pass(kinds[14], true, 53).angle_calls) << "an angle hit a pass, each counted";
    EXPECT_NE(0u, pass(kinds[21], true, 53).r[11]) << "the masked-reject record over the bgez rule";
    // A backdrop note a pass and one before the loop, the far offset moved
    // by the margin; the x store changes what the loop reads back.
    const Result detected = pass(kinds[24], true, 53);
    EXPECT_NE(std::string::npos, detected.ring.find("\"seq\":21,")) << detected.ring.substr(0, 100);
    EXPECT_NE(detected.r[10], pass(kinds[24], true, 0).r[10]) << "the far offset's value";
    EXPECT_EQ(detected.r[10], detected.r[11]) << "no x site: the loop reads back what it stored";
    EXPECT_EQ(uint32_t(0x80100000u + 320 + 1024), detected.bd_hi) << "the extent's end";
    EXPECT_NE(std::string::npos, pass(kinds[27], true, 53).ring.find("\"seq\":0,")) << "the preload off";
    const Result stored = pass(kinds[28], true, 53);
    EXPECT_NE(stored.r[10], stored.r[11]) << "the x site's value went to memory";
    // The guest's word held the gate open for passes 10 to 17 (the word
    // written a pass before), the predicate the same; a switch to the plain
    // widened mode turns the preload off for the second run.
    EXPECT_NE(std::string::npos, pass(kinds[30], true, 53).ring.find("\"seq\":8,")) << "the gameplay word";
    EXPECT_NE(std::string::npos, pass(kinds[32], true, 53).ring.find("\"seq\":8,")) << "the scene predicate";
    EXPECT_NE(std::string::npos, pass(kinds[33], true, 53).ring.find("\"seq\":21,")) << "the mode switched";
    // The watch changes nothing the guest sees.
    const Result watched = pass(kinds[sizeof kinds / sizeof kinds[0] - 2], true, 53), unwatched = pass(kinds[34], true, 53);
    for (int j = 0; j < k_nregs; ++j) EXPECT_EQ(unwatched.r[j], watched.r[j]) << "watched, register " << k_regs[j];
    EXPECT_NE(watched.r[10], watched.r[11]) << "the watched x site's value went to memory";
    // Closed before the loop and for its first three passes, open from the
    // third projection on: a note each for the other 17.
    const std::string projected_ring = pass(kinds[36], true, 53).ring;
    EXPECT_NE(std::string::npos, projected_ring.find("\"seq\":17,")) << projected_ring.substr(0, 100);
    EXPECT_EQ(std::string::npos, projected_ring.find("\"pc\":\"8002002c\"")) << "no note before the loop";
    // Detection rests on the code around the compare: with the height compare
    // gone the block is decoded again, and the compare is the plain one.
    pass(kinds[2], true, 53);
    const uint64_t builds = g_interp_block_stats.builds;
    put_words(k_code + 4 * 19, {nop()});
    for (uint32_t r = T0; r <= T7; ++r) cpu.gpr[r] = 0;
    ASSERT_TRUE(run(k_code));
    EXPECT_GT(g_interp_block_stats.builds, builds);
    EXPECT_EQ(0u, cpu.gpr[T5]);
    gpu_ws_sites_settings_reset_for_test();
    gpu_ws_settings_reset_for_test();
}

TEST_F(BlockCacheDispatch, HostWritesToCodeAreSeenOnTheNextEntry) {
    put_words(k_code, {addiu(T0, 0, 1), addiu(T1, 0, 2), jr(RA), nop()});
    ASSERT_TRUE(run(k_code));
    EXPECT_EQ(2u, cpu.gpr[T1]);
    const uint64_t builds = g_interp_block_stats.builds;
    ASSERT_TRUE(run(k_code));
    EXPECT_EQ(builds, g_interp_block_stats.builds) << "an unchanged block is reused";
    const uint32_t patched = addiu(T1, 0, 9);
    std::memcpy(memory_get_ram_ptr() + (k_code & 0x1FFFFFFF) + 4, &patched, 4);  // no store path, no mark
    ASSERT_TRUE(run(k_code));
    EXPECT_EQ(9u, cpu.gpr[T1]);
    EXPECT_EQ(1u, g_interp_block_stats.stale);
}

// A mod's function override standing in for a leaf: its calls switch PGXP
// tracking on at the third, to CPU mode at the fifth and off at the seventh,
// from inside the run.
constexpr uint32_t k_switch_leaf = k_code + 4 * 14;
int s_switch_calls = 0;
int switch_pgxp_on_calls(CPUState*, uint32_t phys) {
    if (phys != (k_switch_leaf & 0x1FFFFFFF)) return 0;
    ++s_switch_calls;
    if (s_switch_calls == 3) pgxp_set_enabled(1);
    if (s_switch_calls == 5) pgxp_set_cpu_mode(1);
    if (s_switch_calls == 7) pgxp_set_enabled(0);
    return 1;
}

// Ten passes of a loop whose call to k_switch_leaf an override completes,
// with `slot` in the call's delay slot and each pass's T3 stored.
Case override_loop(const char* name, uint32_t slot) {
    return Case{name,
                {lui(S6, 0x8010), addiu(T0, 0, 10), lui(T3, 0x0012) /* loop */, jal(k_switch_leaf), slot,
                 sw(T3, S6, 0), addiu(S6, S6, 4), addiu(T0, T0, -1), bne(T0, 0, -7), nop(), lui(RA, 0x8000),
                 ori(RA, RA, 0x1000), jr(RA), nop(), jr(RA) /* the leaf, never run */, nop()},
                k_stop, false, true, true};
}

// A mode switched by a call inside the run holds from the next instruction,
// with the cache on as with it off: the stores of the passes whose value was
// made between the switches, and only those, leave valid shadows, in the
// same guest time.
TEST_F(BlockCacheDispatch, ModesSwitchedInsideTheRunHoldFromTheNextInstruction) {
    const Case c = override_loop("loop calling an overridden leaf that switches PGXP tracking", ori(T3, T3, 0x3456));
    struct SwitchRun {
        Snapshot s;
        std::vector<int> shadowed;
        std::vector<uint8_t> shadows;
    };
    const auto switch_run = [&](bool cached) {
        pgxp_power_on_reset();
        s_switch_calls = 0;
        g_psx_func_override_hook = switch_pgxp_on_calls;
        SwitchRun r{run_case(c, cached), {}, {}};
        g_psx_func_override_hook = nullptr;
        for (uint32_t k = 0; k < 10; ++k) {
            const PGXPValue* e = pgxp_test_word(k_results + 4 * k);
            r.shadowed.push_back(e && e->flags);
            if (e && e->flags) {
                const uint8_t* b = reinterpret_cast<const uint8_t*>(e);
                r.shadows.insert(r.shadows.end(), b, b + sizeof *e);
            }
        }
        return r;
    };
    const SwitchRun a = switch_run(false);
    const SwitchRun b = switch_run(true);
    EXPECT_EQ(10, s_switch_calls);
    EXPECT_GT(g_interp_block_stats.lean, 0u) << "the lean runner took the loop's blocks";
    EXPECT_EQ((std::vector<int>{0, 0, 0, 1, 1, 1, 0, 0, 0, 0}), a.shadowed) << "passes 3 to 5 tracked";
    EXPECT_EQ(a.shadowed, b.shadowed);
    EXPECT_TRUE(a.shadows == b.shadows) << "the shadows";
    EXPECT_EQ(0, std::memcmp(a.s.cpu.gpr, b.s.cpu.gpr, sizeof a.s.cpu.gpr)) << "registers";
    EXPECT_TRUE(a.s.ram == b.s.ram) << "RAM";
    EXPECT_EQ(a.s.insns, b.s.insns) << "instructions";
    EXPECT_EQ(a.s.cycles, b.s.cycles) << "cycles";
}

// A call an override completes goes on at its return address: its delay
// slot, which counts the passes here, runs once with the cache on as off.
TEST_F(BlockCacheDispatch, AnOverriddenCallRunsItsSlotOnce) {
    const Case c = override_loop("loop calling an overridden leaf, its slot counting", addiu(T4, T4, 1));
    Snapshot s[2];
    for (int cached = 0; cached < 2; ++cached) {
        s_switch_calls = 0;
        g_psx_func_override_hook = [](CPUState*, uint32_t phys) {
            if (phys != (k_switch_leaf & 0x1FFFFFFF)) return 0;
            ++s_switch_calls;
            return 1;
        };
        s[cached] = run_case(c, cached);
        g_psx_func_override_hook = nullptr;
        EXPECT_EQ(10, s_switch_calls) << "cached " << cached;
        EXPECT_EQ(10u, s[cached].cpu.gpr[T4]) << "cached " << cached;
    }
    EXPECT_EQ(86u, s[0].insns);
    EXPECT_EQ(s[0].insns, s[1].insns);
    EXPECT_EQ(s[0].cycles, s[1].cycles);
    EXPECT_GT(g_interp_block_stats.lean, 0u) << "the lean runner took the loop's blocks";
}

// Stores of each width into the kernel area, a guarded text page, the page
// of the running code and the scratchpad, then loads back: the decoded steps'
// direct path must leave every hook's trace the bus leaves.
struct StoreTrace {
    Snapshot s;
    uint64_t stores = 0;
    uint32_t last_addr = 0, last_val = 0;
    std::vector<uint32_t> dirty, text_modified, exec_pages, exec_words;
    std::vector<uint8_t> scratch;
};

TEST_F(BlockCacheDispatch, StoresLeaveTheBusHooksTraces) {
    const std::vector<uint32_t> prog = {
        lui(S6, 0x8000), lui(S7, 0x1F80), lui(T0, 0x1234), ori(T0, T0, 0x5678),
        sw(T0, S6, 0x1000), i(0x29, S6, T0, 0x1008), i(0x28, S6, T0, 0x100B),  // kernel area
        lui(T5, 0x8003), sw(T0, T5, 0), i(0x29, T5, T0, 8), i(0x28, T5, T0, 0x11),  // guarded text
        lui(T4, 0x8002), sw(T0, T4, 0x800), i(0x28, T4, T0, 0x805),  // the running code's page
        sw(T0, S7, 0x100), i(0x29, S7, T0, 0x104), i(0x28, S7, T0, 0x107),  // scratchpad
        lw(T1, S7, 0x100), i(0x21, S7, T2, 0x104), i(0x24, S7, T3, 0x107), i(0x20, S6, T4, 0x100B),
        jr(RA), nop(),
    };
    struct Variant {
        const char* name;
        int track_last_store;  // sends every store the bus's way
    };
    const Variant variants[] = {{"plain", 0}, {"last store tracked", 1}};
    for (const Variant& v : variants) {
        StoreTrace t[2];
        for (int cached = 0; cached < 2; ++cached) {
            const std::vector<uint8_t> image(0x100, 0);
            SetUp();
            dirty_ram_register_text_image(0x30000, image.data(), uint32_t(image.size()));
            g_psx_track_last_store = v.track_last_store;
            const uint64_t stores_before = g_guest_store_count;
            psx_cycles_reset_for_boot();
            interp_block_cache_set_enabled(cached);
            put_words(k_code, prog);
            StoreTrace& o = t[cached];
            o.s.rc = run(k_code, k_stop) ? 1 : 0;
            o.s.cpu = cpu;
            o.s.cycles = psx_get_cycle_count();
            o.s.insns = g_dirty_ram_insns_run;
            o.s.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + 0x200000);
            o.stores = g_guest_store_count - stores_before;
            o.last_addr = g_guest_last_store_addr;
            o.last_val = g_guest_last_store_val;
            for (uint32_t k = 0; k < 64; ++k) {
                o.dirty.push_back(dirty_ram_get_bitmap_word(k));
                o.text_modified.push_back(dirty_ram_text_modified_bitmap_word(k));
                o.exec_pages.push_back(g_dirty_ram_exec_page_bitmap[k]);
            }
            o.exec_words.assign(g_dirty_ram_exec_pc_bitmap, g_dirty_ram_exec_pc_bitmap + 0x40000 / 4);
            o.scratch.assign(memory_get_scratchpad_ptr(), memory_get_scratchpad_ptr() + 0x400);
            g_psx_track_last_store = 0;
        }
        const StoreTrace& a = t[0];
        const StoreTrace& b = t[1];
        ASSERT_EQ(1, a.s.rc) << v.name;
        EXPECT_EQ(a.s.rc, b.s.rc) << v.name;
        EXPECT_EQ(0, std::memcmp(a.s.cpu.gpr, b.s.cpu.gpr, sizeof a.s.cpu.gpr)) << v.name << ": registers";
        EXPECT_EQ(0, std::memcmp(a.s.cpu.load_credit, b.s.cpu.load_credit, sizeof a.s.cpu.load_credit)) << v.name;
        EXPECT_EQ(a.s.cycles, b.s.cycles) << v.name << ": guest time";
        EXPECT_EQ(a.s.insns, b.s.insns) << v.name;
        EXPECT_TRUE(a.s.ram == b.s.ram) << v.name << ": RAM";
        EXPECT_TRUE(a.scratch == b.scratch) << v.name << ": scratchpad";
        EXPECT_EQ(a.stores, b.stores) << v.name << ": store count";
        EXPECT_EQ(11u, b.stores) << v.name;
        EXPECT_EQ(a.last_addr, b.last_addr) << v.name;
        EXPECT_EQ(a.last_val, b.last_val) << v.name;
        EXPECT_EQ(a.dirty, b.dirty) << v.name << ": kernel writes mark their page";
        EXPECT_NE(0u, b.dirty[0] & 2u) << v.name << ": page 1 marked";
        EXPECT_EQ(a.text_modified, b.text_modified) << v.name << ": text guard";
        EXPECT_NE(0u, b.text_modified[1] & (1u << 16)) << v.name << ": page 0x30 modified";
        EXPECT_EQ(a.exec_pages, b.exec_pages) << v.name << ": executed pages";
        EXPECT_TRUE(a.exec_words == b.exec_words) << v.name << ": executed words";
        EXPECT_EQ(0x5678u, b.s.cpu.gpr[T2]) << v.name;
        EXPECT_EQ(0x78u, b.s.cpu.gpr[T3]) << v.name;
    }
}

TEST_F(BlockCacheDispatch, SwitchResetTurnsTheCacheBackOn) {
    interp_block_cache_set_enabled(0);
    EXPECT_EQ(0, interp_block_cache_enabled());
    put_words(k_code, {addiu(T0, 0, 1), jr(RA), nop()});
    ASSERT_TRUE(run(k_code));
    EXPECT_EQ(0u, g_interp_block_stats.builds);
    env_reset_for_test();
    dirty_ram_latches_reset_for_test();
    EXPECT_EQ(1, interp_block_cache_enabled());
    ASSERT_TRUE(run(k_code));
    EXPECT_EQ(1u, g_interp_block_stats.builds);
}

}  // namespace interp_cases

// Timer interrupts landing in a loop of legs not in a ring that walks an
// array of LUIs' words through a pointer it steps, meeting words of no
// shadow and of sums past 32 bits at indices that move walk by walk; in the
// second program the load behind the pointer is in the leg past the one
// that steps it, so that a run of the legs may begin in the leg whose load
// asks its word's kind: plain, in PGXP geometry and CPU modes, the state,
// the words' and registers' shadows and scalars and each interrupt's
// instruction as the uncached loop leaves them; in CPU mode the legs run on
// a verdict that follows their kinds, each load asking its word's kind,
// stopped where it meets another.
TEST_F(BlockCache, LegsWalkingWordsOfLiveShadowsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110100);
    watch_words(0x80110400, 0x80110500);
    watch_words(0x80110C00, 0x80111000);  // the handler's log
    for (const char* program : {"interp_pgxp_legs_step_kinds", "interp_pgxp_legs_asked_first"}) {
        SCOPED_TRACE(program);
        scalars_too = true;
        against_uncached_then_cpu(program, 50);
        EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 2000u) << "the legs followed their kinds";
        EXPECT_GT(g_interp_block_stats.pgxp_asked_loads, 20u) << "the runs asked the loads' words' kinds";
        EXPECT_GT(g_interp_block_stats.pgxp_asked_stops, 20u) << "runs stopped at words of other kinds";
        modes_off();
    }
}

// Counts a loop on itself among legs steps by an ADDIU and masks by an ANDI
// (interp_pgxp_legs_count_ranges): down by one to 0, down by one past 0,
// and up by 3 past the mask. Plain, in PGXP geometry and CPU modes, the
// state, the words' and registers' shadows and scalars and each
// interrupt's instruction as the uncached loops leave them. In CPU mode
// the legs' followed runs take the counts' steps of their ranges' kinds
// once an ANDI has left kind 3.
TEST_F(BlockCache, MaskedCountsInLoopsOfLegsMatchTheUncachedLoopsUnderInterrupts) {
    watch_words(0x80110000, 0x80110060);
    watch_words(0x80110400, 0x80110800);  // the sums by value
    watch_words(0x80110C00, 0x80111000);  // the handler's log
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_legs_count_ranges", 20);
    EXPECT_EQ(word_at(o, 0x80110040), 0u) << "the count down ran to 0";
    EXPECT_EQ(word_at(o, 0x80110048), 0xF0u) << "the count past 0 ran to its end";
    EXPECT_EQ(word_at(o, 0x80110038), 0u) << "the outer laps ran to their ends";
    EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 2000u) << "the legs followed their kinds";
    EXPECT_GT(g_interp_block_stats.pgxp_count_arms, 1000u) << "the counts' ANDIs armed their steps";
    modes_off();
}

// A loop on itself counting by an ADDIU and an ANDI inside an outer loop
// whose bottom leg counts a halfword so too (interp_pgxp_legs_count_self).
// Plain, in PGXP geometry and CPU modes, the state, the words' and
// registers' shadows and scalars and each interrupt's instruction as the
// uncached loop leaves them. In CPU mode a followed run begun in the bottom
// leg takes the inner loop's count, which its passes keep armed, not the
// bottom leg's, whose arm every turn to the top leg drops.
TEST_F(BlockCache, CountsOfLegsOnThemselvesTakenPastOtherLegsMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110060);
    watch_words(0x80110C00, 0x80111000);  // the handler's log
    scalars_too = true;
    const Outcome o = against_uncached_then_cpu("interp_pgxp_legs_count_self", 20);
    EXPECT_EQ(word_at(o, 0x80110030), 0xF000u) << "the outer count ran past 0 to its end";
    EXPECT_EQ(word_at(o, 0x80110038), 0x41u) << "the inner passes ORed the flag in";
    EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 2000u) << "the legs followed their kinds";
    EXPECT_GT(g_interp_block_stats.pgxp_count_selfs, 0u) << "a run begun in the bottom leg took the inner count";
    EXPECT_GT(g_interp_block_stats.pgxp_count_arms, 500u) << "the counts' ANDIs armed their steps";
    modes_off();
}

// Loops of legs whose inner pass loads the word its pass before stored,
// through a pointer it loads again each pass: a handler that clears the
// word (interp_pgxp_legs_store_carry), and a leg that clears it through
// another base one pass in 4 (interp_pgxp_legs_store_carry_alias), and a
// loop on itself, its count kept, whose SW or SB through another base
// writes the word between its store and its load while the handler points
// that base there (interp_pgxp_legs_store_carry_other, _other_sb). Plain, in PGXP
// geometry and CPU modes, the state, the words' and registers' shadows and
// scalars and each interrupt's instruction as the uncached loops leave
// them: in CPU mode a load after the run's store of the word takes the
// kind it left, and one after another write asks it again.
TEST_F(BlockCache, LoadsOfWordsTheirLegsStoredMatchTheUncachedLoopUnderInterrupts) {
    watch_words(0x80110000, 0x80110060);
    watch_words(0x80110C00, 0x80111000);  // the handler's log
    for (const char* program :
         {"interp_pgxp_legs_store_carry", "interp_pgxp_legs_store_carry_alias", "interp_pgxp_legs_store_carry_flip",
          "interp_pgxp_legs_store_carry_other", "interp_pgxp_legs_store_carry_other_sb"}) {
        SCOPED_TRACE(program);
        scalars_too = true;
        against_uncached_then_cpu(program, 20);
        EXPECT_GT(g_interp_block_stats.pgxp_follow_legs, 1000u) << "the legs followed their kinds";
        if (std::strstr(program, "alias")) {
            EXPECT_GT(g_interp_block_stats.pgxp_asked_stops, 100u) << "runs stopped at the cleared word";
        }
        if (std::strcmp(program, "interp_pgxp_legs_store_carry_other") == 0) {
            EXPECT_GT(g_interp_block_stats.pgxp_asked_stops, 50u) << "runs stopped at the word written aside";
        }
        modes_off();
    }
}
