// Vsync-query emulation: the native query path against the same routine run
// in the bus interpreter, the counted fallbacks, the horizon sites and the
// CD-ROM horizon jump with its window.
#include "runtime/core/dispatch/vsync_hle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/cdrom/drive/cdrom_internal.h"
#include "runtime/core/dispatch/precise_slice.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/timing/icache.h"
#include "tests/runtime/core/timing/irq_fixture.h"

namespace {

// Plants a small MIPS routine in guest RAM and checks that the native answer to its query mode
// leaves what the interpreted routine leaves: registers, stack stores, program counter and cycle
// count. The fixture resets the emulator, writes the routine and its four variables, and hands
// their addresses to the native path. The tests then vary mode, pointers, switches, return address
// and the next interrupt, and read the outcome from the CPU, the clock and the counters. Almost
// everything is process-wide state, so resets must come before configuration, and horizon costs
// are measured as differences between two runs.
constexpr uint32_t k_routine = 0x80050000;
constexpr uint32_t k_vars = 0x80060000;  // counter, GPUSTAT pointer, timer 1 pointer, timer 1 cache
constexpr uint32_t k_counter = k_vars, k_gpustat_ptr = k_vars + 4, k_timer1_ptr = k_vars + 8, k_cache = k_vars + 12;
// Return address for calls that are not at a horizon site, and the address at which the
// interpreted run stops.
constexpr uint32_t k_ret = 0x80010F00;
// A site is known by the caller's return address, not by the routine's own: the tests place these
// values in ra before the call.
constexpr uint32_t k_site = 0x80012340, k_extra_site = 0x80012380;
constexpr uint32_t k_sp = 0x801FFF00;

namespace m {
// Packs an immediate-format instruction. The mask keeps a negative immediate from spilling into
// the register fields: addiu(29, 29, -32) gives 0x27BDFFE0, with 0xFFE0 as its low half.
constexpr uint32_t i(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
constexpr uint32_t lui(uint32_t rt, uint32_t imm) { return i(0x0F, 0, rt, imm); }
constexpr uint32_t lw(uint32_t rt, uint32_t base, int32_t off) { return i(0x23, base, rt, uint32_t(off)); }
constexpr uint32_t sw(uint32_t rt, uint32_t base, int32_t off) { return i(0x2B, base, rt, uint32_t(off)); }
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, int32_t imm) { return i(9, rs, rt, uint32_t(imm)); }
constexpr uint32_t andi(uint32_t rt, uint32_t rs, uint32_t imm) { return i(0x0C, rs, rt, imm); }
// Opcode 1 is shared by several branches, and the value 1 in the rt field selects bgez. The offset
// counts words from the delay slot, not from the branch itself.
constexpr uint32_t bgez(uint32_t rs, int32_t words) { return i(1, rs, 1, uint32_t(words)); }
constexpr uint32_t subu(uint32_t rd, uint32_t rs, uint32_t rt) { return rs << 21 | rt << 16 | rd << 11 | 0x23; }
// Keeps target bits 2 to 27, and the CPU takes the top four bits from the program counter. For
// 0x80050130 the result is 0x0801404C.
constexpr uint32_t j(uint32_t target) { return 2u << 26 | ((target >> 2) & 0x3FFFFFF); }
constexpr uint32_t jr(uint32_t rs) { return rs << 21 | 8; }
}  // namespace m

// The video-sync routine as the game has it: query path, then the shared epilogue.
void put_routine() {
    // The variables begin at a 64 KiB boundary, so 0x8006 serves as the upper half for each of
    // them and the small offsets need no carry.
    const uint32_t hi = k_vars >> 16;
    // On the query path v0 ends as the counter and v1 keeps the timer cache, while s0 and s1 are
    // only scratch that the epilogue restores. The word 0 after the cache load fills the load
    // delay slot before subu uses v1. The branch sits at 0x38 and its delay slot at 0x3C, so 49
    // words lead to 0x100; a negative a0 falls through to the counter load.
    const uint32_t body[] = {
        m::lui(2, hi),
        m::lw(2, 2, 4),
        m::lui(3, hi),
        m::lw(3, 3, 8),
        m::addiu(29, 29, -32),
        m::sw(31, 29, 24),
        m::sw(17, 29, 20),
        m::sw(16, 29, 16),
        m::lw(16, 2, 0),
        m::lw(2, 3, 0),
        m::lui(3, hi),
        m::lw(3, 3, 12),
        0,
        m::subu(2, 2, 3),
        m::bgez(4, (0x100 - 0x3C) / 4),
        m::andi(17, 2, 0xFFFF),
        m::lui(2, hi),
        m::lw(2, 2, 0),
        m::j(k_routine + 0x130),
        0,
    };
    // Six words from offset 0x130, so the routine ends at 0x148, the length used for the code
    // range and the text image. The last word is the delay slot of jr.
    const uint32_t tail[] = {m::lw(31, 29, 24),    m::lw(17, 29, 20), m::lw(16, 29, 16),
                             m::addiu(29, 29, 32), m::jr(31),         0};
    // Masking with 0x1FFFFF turns a guest address into an offset in the 2 MiB of RAM: 0x80050000
    // becomes 0x50000.
    uint8_t* ram = memory_get_ram_ptr();
    std::memcpy(ram + (k_routine & 0x1FFFFF), body, sizeof body);
    std::memcpy(ram + ((k_routine + 0x100) & 0x1FFFFF), "\x0D\0\0\0", 4);  // other modes: break
    std::memcpy(ram + ((k_routine + 0x130) & 0x1FFFFF), tail, sizeof tail);
    std::memset(ram + (k_ret & 0x1FFFFF), 0, 4);
}

// Runs every address in the bus interpreter: the reference for the routine.
const PsxBiosDispatchTable k_interp_table = {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, interp_exec_bus};

// The compiled routine: counted so a fallback is seen reaching it.
int g_compiled_runs = 0;
// Returns to the caller without touching v0, so a result of 0x1234 there can only come from the
// native path.
void func_routine(CPUState* cpu) {
    ++g_compiled_runs;
    cpu->pc = cpu->gpr[31];
}
const PsxGameDispatchRow k_rows[] = {{k_routine, 0, 0, 1, func_routine}};
const uint16_t k_index[4] = {1, 0, 0, 0};
const PsxCodeRange k_ranges[] = {{k_routine, 0x148}};
const PsxGameTables k_tables = {k_rows, 1, k_index, 4, 0x50000, 0x5000C, k_ranges, 1, 0x50000, 0x1000};

void cdrom_hold_still(uint32_t) {}

class VsyncHle : public irq_test::IrqTest {
protected:
    // Order matters. RAM is cleared before the routine and its variables are written, or they
    // would be wiped, and the query state is reset before it is configured, because a reset
    // forgets the routine.
    void SetUp() override {
        IrqTest::SetUp();
        psx_vsync_query_hle_power_on_reset();
        psx_precise_slice_power_on_reset();
        interp_power_on_reset();
        cdrom_power_on_reset();
        dirty_ram_boot_clear();
        std::memset(memory_get_ram_ptr(), 0, g_psx_ram_size);
        put_routine();
        irq_test::put_word(k_counter, 0x1234);
        // These two words must hold the GPUSTAT and timer 1 register addresses for the native path
        // to accept a call. The fallback table moves each of them in turn.
        irq_test::put_word(k_gpustat_ptr, 0x1F801814);
        irq_test::put_word(k_timer1_ptr, 0x1F801110);
        // Differs from the counter value, so v0 and v1 cannot be confused when the results are
        // compared.
        irq_test::put_word(k_cache, 0x77);
        psx_vsync_query_hle_configure(k_routine, k_counter, k_gpustat_ptr, k_timer1_ptr, k_cache);
        fresh_cpu(k_ret);
        i_mask = 0;
        g_compiled_runs = 0;
    }
    // The tables, switches and drive state are global and would carry over into the next test, so
    // they are put back before the base fixture tears down.
    void TearDown() override {
        psx_set_game_tables(nullptr);
        psx_vsync_query_hle_power_on_reset();
        cdrom_power_on_reset();
        g_precise_mode = 0;
        IrqTest::TearDown();
    }
    // Gives each register its own pattern, such as 0x10101010 in r16 and 0x11111111 in r17, so a
    // swapped or lost register shows up. Then a0 is set to -1 for the query mode, and sp and ra
    // get real addresses. SR is 0, which keeps interrupts from being taken during a call.
    void fresh_cpu(uint32_t ret) {
        psx_cpu_state_construct(&cpu);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        for (uint32_t r = 1; r < 32; ++r) cpu.gpr[r] = 0x01010101u * r;
        cpu.gpr[4] = 0xFFFFFFFFu;
        cpu.gpr[29] = k_sp;
        cpu.gpr[31] = ret;
        cpu.cop0[PSX_COP0_SR] = 0;
    }
    // Batched cycles are flushed before the count is read; otherwise a difference between two
    // readings could miss cycles still pending.
    uint64_t now() {
        psx_cyc_batch_flush();
        return psx_get_cycle_count();
    }
    // A CD-ROM read whose next interrupt is `cd_cycles` away, with the drive
    // itself held still so only the clock moves.
    void cd_loading(uint32_t cd_cycles) {
        // Static because the pointer stays registered after this function returns. Tests that call
        // this pass nullptr to psx_cycles_set_device_ops when they are done.
        static PsxDeviceOps ops{};
        ops.cdrom_advance = cdrom_hold_still;
        psx_cycles_set_device_ops(&ops);
        Kelvane::g_cdrom.reading = 1;
        Kelvane::g_cdrom.read_delay = int32_t(cd_cycles);
    }
    // Unmasks only VBlank, bit 0 of the mask, and moves the elapsed time so that the given number
    // of cycles remains. The argument must not exceed one VBlank period, because the subtraction
    // is unsigned.
    void vblank_in(uint32_t cycles) {
        i_mask = 1;
        interrupts_set_cycles_since_vblank(g_psx_vblank_cycles - cycles);
    }
    // Returns a copy of the whole RAM, so a snapshot stays as it was while later calls write to
    // memory.
    std::vector<uint8_t> ram() const { return {memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size}; }
};

// The interpreted run sets the reference and the native call must match it from an identical
// start. Both cache settings are tried because instruction fetch costs depend on them.
TEST_F(VsyncHle, QueryGivesTheRoutinesRegistersStoresAndCycles) {
    const int saved_icache = g_psx_icache_active;
    for (int icache = 0; icache < 2; ++icache) {
        SCOPED_TRACE(icache ? "instruction cache on" : "instruction cache off");
        g_psx_icache_active = icache;
        // Restarts the clock before each of the two runs, so both read the timer and GPU registers
        // from the same point in time.
        psx_cycles_power_on_reset();
        psx_vsync_query_hle_power_on_reset();
        psx_vsync_query_hle_configure(k_routine, k_counter, k_gpustat_ptr, k_timer1_ptr, k_cache);
        std::memset(memory_get_ram_ptr() + (k_sp & 0x1FFFFF) - 32, 0, 32);
        fresh_cpu(k_ret);
        psx_icache_reset();
        const uint64_t t0 = now();
        psx_dispatch_loop(&k_interp_table, &cpu, k_routine, k_ret);
        const uint64_t ran = now() - t0;
        ASSERT_GT(ran, 30u);  // every instruction costs at least one cycle
        const CPUState want = cpu;
        const std::vector<uint8_t> want_ram = ram();
        EXPECT_EQ(0x1234u, want.gpr[2]);
        EXPECT_EQ(0x77u, want.gpr[3]);

        // The same start again, answered natively.
        psx_cycles_power_on_reset();
        // Clears the 32-byte stack frame that the interpreted run filled. Without this its
        // leftover saves would make the RAM comparison pass even if the native path stored
        // nothing.
        std::memset(memory_get_ram_ptr() + (k_sp & 0x1FFFFF) - 32, 0, 32);
        fresh_cpu(k_ret);
        // Both runs must begin with a cold instruction cache, or the second would be charged fewer
        // misses than the first.
        psx_icache_reset();
        const uint64_t t1 = now();
        ASSERT_EQ(1, psx_vsync_query_hle_try(&cpu, k_routine));
        EXPECT_EQ(ran, now() - t1);
        EXPECT_EQ(0, std::memcmp(want.gpr, cpu.gpr, sizeof cpu.gpr));
        // The memcmp above already decides the matter; this loop names the register that differs.
        for (uint32_t r = 0; r < 32; ++r) EXPECT_EQ(want.gpr[r], cpu.gpr[r]) << "r" << r;
        EXPECT_EQ(k_ret, cpu.pc);
        EXPECT_TRUE(ram() == want_ram);
        // The frame starts at 0x801FFEE0, so ra lies at 0x801FFEF8. The words stay in RAM after
        // the frame is released, and the native path has to leave them there too.
        EXPECT_EQ(k_ret, psx_read_word(k_sp - 32 + 24));  // ra below the caller's stack
        EXPECT_EQ(0x01010101u * 17, psx_read_word(k_sp - 32 + 20));
        EXPECT_EQ(0x01010101u * 16, psx_read_word(k_sp - 32 + 16));

        PsxVsyncQueryStats s;
        psx_vsync_query_hle_stats(&s);
        // The interpreted run does not pass through the query counters, so just the native call is
        // counted.
        EXPECT_EQ(1u, s.calls);
        EXPECT_EQ(1u, s.handled);
    }
    g_psx_icache_active = saved_icache;
}

TEST_F(VsyncHle, CompiledDispatchAsksFirstAndFallsBackToTheRoutine) {
    // The routine's text registered as the game's, below the overlay floor.
    const uint32_t floor = g_overlay_region_floor;
    // 0x200000 is the end of the 2 MiB RAM, which puts the routine at 0x50000 below the floor.
    g_overlay_region_floor = 0x200000;
    std::vector<uint8_t> text(memory_get_ram_ptr() + (k_routine & 0x1FFFFF),
                              memory_get_ram_ptr() + (k_routine & 0x1FFFFF) + 0x148);
    dirty_ram_register_text_image(k_routine & 0x1FFFFFFF, text.data(), uint32_t(text.size()));
    psx_set_game_tables(&k_tables);
    ASSERT_EQ(1, psx_dispatch_game_compiled(&cpu, k_routine));
    // The dispatcher reports success although the compiled function never ran, so the answer came
    // from the native path.
    EXPECT_EQ(0, g_compiled_runs);
    EXPECT_EQ(0x1234u, cpu.gpr[2]);
    EXPECT_EQ(k_ret, cpu.pc);

    fresh_cpu(k_ret);
    cpu.gpr[4] = 0;  // another mode: the compiled routine answers
    ASSERT_EQ(1, psx_dispatch_game_compiled(&cpu, k_routine));
    EXPECT_EQ(1, g_compiled_runs);

    // A routine address of 0 switches recognition off but leaves the counters alone, so the two
    // earlier calls can still be read below.
    psx_vsync_query_hle_configure(0, k_counter, k_gpustat_ptr, k_timer1_ptr, k_cache);
    fresh_cpu(k_ret);
    ASSERT_EQ(1, psx_dispatch_game_compiled(&cpu, k_routine));
    EXPECT_EQ(2, g_compiled_runs);
    PsxVsyncQueryStats s;
    psx_vsync_query_hle_stats(&s);
    // The first call was handled and the second fell back on its mode; the third went straight to
    // the compiled function.
    EXPECT_EQ(2u, s.calls);  // an unconfigured routine is never asked
    EXPECT_EQ(1u, s.handled);
    EXPECT_EQ(1u, s.fallback_mode);
    // Drops the registered text image, then the saved floor goes back, so later tests see the
    // usual memory rules.
    dirty_ram_power_on_reset();
    g_overlay_region_floor = floor;
}

// One refused call: the argument, switch, slice state and pointer words to set up, then the
// expected value of each fallback counter. Each row departs from an accepted call in one respect.
struct Fallback {
    const char* name;
    uint32_t a0;
    int enabled;
    int in_slice;
    uint32_t gpustat_ptr, timer1_ptr;
    uint64_t mode, slice, layout;
};

// A call made while the native path is switched off is counted under mode, together with calls
// that ask for another mode.
const Fallback k_fallbacks[] = {
    {"another mode", 0, 1, 0, 0x1F801814, 0x1F801110, 1, 0, 0},
    {"switched off", 0xFFFFFFFF, 0, 0, 0x1F801814, 0x1F801110, 1, 0, 0},
    {"inside a precise slice", 0xFFFFFFFF, 1, 1, 0x1F801814, 0x1F801110, 0, 1, 0},
    {"GPUSTAT pointer moved", 0xFFFFFFFF, 1, 0, 0x1F801810, 0x1F801110, 0, 0, 1},
    {"timer pointer moved", 0xFFFFFFFF, 1, 0, 0x1F801814, 0x1F801120, 0, 0, 1},
};

TEST_F(VsyncHle, UnusualCallsFallBackCountedAndUntouched) {
    for (const Fallback& f : k_fallbacks) {
        SCOPED_TRACE(f.name);
        // Each row starts with zeroed counters and a fresh configuration, so the expected totals
        // are for a single call.
        psx_vsync_query_hle_power_on_reset();
        psx_vsync_query_hle_configure(k_routine, k_counter, k_gpustat_ptr, k_timer1_ptr, k_cache);
        psx_vsync_query_hle_set_enabled(f.enabled);
        g_precise_mode = f.in_slice;
        // The pointer words are written after configuration, so a moved pointer has to be noticed
        // at the time of the call. Both are rewritten in each row, which undoes the move made by
        // the row before.
        irq_test::put_word(k_gpustat_ptr, f.gpustat_ptr);
        irq_test::put_word(k_timer1_ptr, f.timer1_ptr);
        fresh_cpu(k_ret);
        cpu.gpr[4] = f.a0;
        const CPUState before = cpu;
        const std::vector<uint8_t> before_ram = ram();
        const uint64_t t = now();
        // A result of 0 leaves the call to the ordinary routine, so the clock, the registers and
        // RAM must be exactly as they were.
        EXPECT_EQ(0, psx_vsync_query_hle_try(&cpu, k_routine));
        g_precise_mode = 0;
        EXPECT_EQ(t, now());
        EXPECT_EQ(0, std::memcmp(before.gpr, cpu.gpr, sizeof cpu.gpr));
        EXPECT_TRUE(before_ram == ram());
        PsxVsyncQueryStats s;
        psx_vsync_query_hle_stats(&s);
        EXPECT_EQ(1u, s.calls);
        EXPECT_EQ(0u, s.handled);
        EXPECT_EQ(f.mode, s.fallback_mode);
        EXPECT_EQ(f.slice, s.fallback_slice);
        EXPECT_EQ(f.layout, s.fallback_layout);
    }
    EXPECT_EQ(0, psx_vsync_query_hle_try(&cpu, k_routine + 4));  // not the routine's entry
}

// One polling call: who calls, what is due and which switches are on, followed by the extra cycles
// expected. The last field tells whether the jump belongs to the extra-site counters or to the
// ordinary ones.
struct Horizon {
    const char* name;
    uint32_t ret;
    int loading;
    uint32_t vblank;  // 0: no unmasked event
    uint32_t cd;
    int horizon, extra, any;
    uint64_t jump;
    int extra_counted;
};

// The jump goes to the next event if that lies beyond the floor, and otherwise to the CD
// interrupt. With events at 64 and 5000 it is 5000; with 2000 and 5000 it is 2000. A CD interrupt
// 64 cycles away is too near and 65 is enough, while 1200000 is the furthest that still gives a
// jump. The any switch admits an extra site even when the extra switch is off, and still counts it
// as extra.
const Horizon k_horizons[] = {
    {"next event near, CD interrupt further", k_site, 1, 64, 5000, 1, 1, 0, 5000, 0},
    {"next event beyond the floor", k_site, 1, 2000, 5000, 1, 1, 0, 2000, 0},
    {"extra site", k_extra_site, 1, 64, 5000, 1, 1, 0, 5000, 1},
    {"extra site switched off", k_extra_site, 1, 64, 5000, 1, 0, 0, 0, 0},
    {"extra site under any caller", k_extra_site, 1, 64, 5000, 1, 0, 1, 5000, 1},
    {"not a site", k_ret, 1, 64, 5000, 1, 1, 0, 0, 0},
    {"any caller", k_ret, 1, 64, 5000, 1, 1, 1, 5000, 0},
    {"no load running", k_site, 0, 64, 5000, 1, 1, 0, 0, 0},
    {"horizon off", k_site, 1, 64, 5000, 0, 1, 0, 0, 0},
    {"CD interrupt too near", k_site, 1, 64, 64, 1, 1, 0, 0, 0},
    {"CD interrupt at the floor", k_site, 1, 64, 65, 1, 1, 0, 65, 0},
    {"CD interrupt at the ceiling", k_site, 1, 64, 1200000, 1, 1, 0, 1200000, 0},
    {"CD interrupt past the ceiling: no jump, not a clamped one", k_site, 1, 64, 1200001, 1, 1, 0, 0, 0},
};

TEST_F(VsyncHle, HorizonJumpsOnlyInsideItsWindow) {
    for (const Horizon& h : k_horizons) {
        SCOPED_TRACE(h.name);
        uint64_t cost[2] = {};
        // The first pass has the horizon off and the second uses the row's switch. The query's own
        // cost is in both, so the difference is the jump alone.
        for (int with = 0; with < 2; ++with) {
            psx_cycles_power_on_reset();
            psx_vsync_query_hle_power_on_reset();
            psx_vsync_query_hle_configure(k_routine, k_counter, k_gpustat_ptr, k_timer1_ptr, k_cache);
            psx_vsync_query_hle_add_event_horizon_site(k_site);
            psx_vsync_query_hle_add_extra_event_horizon_site(k_extra_site);
            psx_vsync_query_hle_set_horizon_enabled(with ? h.horizon : 0);
            psx_vsync_query_hle_set_extra_horizon_enabled(h.extra);
            psx_vsync_query_hle_set_horizon_any(h.any);
            // Also stops a read begun by the previous pass, so rows without a load really have
            // none.
            cdrom_power_on_reset();
            if (h.loading) cd_loading(h.cd);
            if (h.vblank)
                vblank_in(h.vblank);
            else
                i_mask = 0;
            fresh_cpu(h.ret);
            const uint64_t t = now();
            ASSERT_EQ(1, psx_vsync_query_hle_try(&cpu, k_routine));
            cost[with] = now() - t;
            EXPECT_EQ(0x1234u, cpu.gpr[2]);
            EXPECT_EQ(h.ret, cpu.pc);
            psx_cycles_set_device_ops(nullptr);
        }
        EXPECT_EQ(h.jump, cost[1] - cost[0]);
        // The counters are reset at the start of each pass, so these figures describe only the
        // second one.
        PsxVsyncQueryStats s;
        psx_vsync_query_hle_stats(&s);
        const uint64_t hit = h.jump ? 1 : 0;
        // A jump is entered in one pair of counters and the other pair stays at zero.
        EXPECT_EQ(h.extra_counted ? 0 : hit, s.horizon_hits);
        EXPECT_EQ(h.extra_counted ? 0 : h.jump, s.horizon_cycles);
        EXPECT_EQ(h.extra_counted ? hit : 0, s.extra_horizon_hits);
        EXPECT_EQ(h.extra_counted ? h.jump : 0, s.extra_horizon_cycles);
        // The starting 9 is no expected result, so a zero below shows that the call really wrote
        // its outputs. The totals cover ordinary and extra sites together.
        uint64_t hits = 9, cycles = 9;
        psx_vsync_query_hle_horizon_totals(&hits, &cycles);
        EXPECT_EQ(hit, hits);
        EXPECT_EQ(h.jump, cycles);
        // Either output may be null when the caller does not want it.
        psx_vsync_query_hle_horizon_totals(nullptr, nullptr);
    }
}

TEST_F(VsyncHle, SiteListsKeepEachAddressOnceUpToFortyEight) {
    psx_vsync_query_hle_add_event_horizon_site(0);
    // Offers 49 addresses, each twice. The first 48 fill the list, and the last, 0x80020180, finds
    // no room.
    for (uint32_t k = 0; k < 49; ++k) {
        psx_vsync_query_hle_add_event_horizon_site(0x80020000 + 8 * k);
        psx_vsync_query_hle_add_event_horizon_site(0x80020000 + 8 * k);
    }
    // The extra sites have a list of their own, where the second add of an address leaves the
    // count at 1.
    psx_vsync_query_hle_add_extra_event_horizon_site(0x80030000);
    psx_vsync_query_hle_add_extra_event_horizon_site(0x80030000);
    char buf[1024];
    const int n = psx_vsync_query_hle_stats_json(buf, sizeof buf);
    ASSERT_GT(n, 0);
    EXPECT_EQ(size_t(n), std::strlen(buf));
    const std::string j(buf);
    EXPECT_NE(std::string::npos, j.find("\"horizon_sites\":48,")) << j;
    EXPECT_NE(std::string::npos, j.find("\"extra_horizon_sites\":1,")) << j;

    // The 49th address is not a site: its caller polls as usual.
    cd_loading(5000);
    // With a VBlank 64 cycles away and a CD interrupt at 5000, a listed site would jump 5000
    // cycles. Zero hits can therefore only be due to the address.
    vblank_in(64);
    fresh_cpu(0x80020000 + 8 * 48);
    ASSERT_EQ(1, psx_vsync_query_hle_try(&cpu, k_routine));
    uint64_t hits = 9;
    psx_vsync_query_hle_horizon_totals(&hits, nullptr);
    EXPECT_EQ(0u, hits);
    psx_cycles_set_device_ops(nullptr);
}

TEST_F(VsyncHle, SwitchesAndStatisticsAsJson) {
    // The switches return the new state, not the previous one, and reduce any nonzero argument to
    // 1: passing 7 gives 1.
    EXPECT_EQ(0, psx_vsync_query_hle_set_horizon_enabled(0));
    EXPECT_EQ(1, psx_vsync_query_hle_set_horizon_any(7));
    EXPECT_EQ(0, psx_vsync_query_hle_set_extra_horizon_enabled(0));
    EXPECT_EQ(1, psx_vsync_query_hle_set_enabled(2));
    // Mode 3 is not the query, so this call adds one to the calls and one to the mode fallbacks.
    cpu.gpr[4] = 3;
    psx_vsync_query_hle_try(&cpu, k_routine);
    char buf[1024];
    psx_vsync_query_hle_stats_json(buf, sizeof buf);
    // The text is a list of members without enclosing braces, so a caller can place it inside a
    // larger object.
    EXPECT_STREQ(
        "\"enabled\":1,\"horizon_enabled\":0,\"extra_horizon_enabled\":0,\"horizon_any\":1,\"calls\":1,"
        "\"handled\":0,\"fallback_mode\":1,\"fallback_diagnostic\":0,\"fallback_layout\":0,\"horizon_sites\":0,"
        "\"horizon_hits\":0,\"horizon_cycles\":0,\"extra_horizon_sites\":0,\"extra_horizon_hits\":0,"
        "\"extra_horizon_cycles\":0",
        buf);
    char small[16];
    // When the buffer is too small, the result is the length actually written, 15 characters plus
    // the terminator in 16 bytes. This differs from snprintf, which returns the length it needed.
    const int n = psx_vsync_query_hle_stats_json(small, sizeof small);
    EXPECT_EQ(15, n);
    EXPECT_EQ(15u, std::strlen(small));
    EXPECT_EQ(0, psx_vsync_query_hle_stats_json(nullptr, 8));
}

TEST_F(VsyncHle, PowerOnForgetsTheRoutineAndTheSites) {
    psx_vsync_query_hle_add_event_horizon_site(k_site);
    psx_vsync_query_hle_set_enabled(0);
    // Leaves a count of one behind, so the zero checked after the reset means something.
    psx_vsync_query_hle_try(&cpu, k_routine);
    psx_vsync_query_hle_power_on_reset();
    // The routine address is gone, so the call is refused before it is counted.
    EXPECT_EQ(0, psx_vsync_query_hle_try(&cpu, k_routine));
    PsxVsyncQueryStats s;
    psx_vsync_query_hle_stats(&s);
    EXPECT_EQ(0u, s.calls);
    char buf[512];
    psx_vsync_query_hle_stats_json(buf, sizeof buf);
    // A match at position 0 means the text begins with the defaults: the three switches on and the
    // any-caller option off.
    EXPECT_EQ(0u, std::string(buf).find(
                      "\"enabled\":1,\"horizon_enabled\":1,\"extra_horizon_enabled\":1,\"horizon_any\":0,"));
    EXPECT_NE(nullptr, std::strstr(buf, "\"horizon_sites\":0,"));
}

}  // namespace
