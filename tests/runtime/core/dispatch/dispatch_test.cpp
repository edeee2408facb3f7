// Dispatch loop of a table-driven backend, the compiled game lookup and the
// built-in interpreted BIOS, driven by hand-written functions that keep the
// generated-code contract.
#include "runtime/core/dispatch/dispatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "mods/session/mod_runtime.h"
#include "runtime/core/dispatch/bios_hle.h"
#include "runtime/core/memory/coherence.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/core/timing/irq.h"
#include "runtime/core/cpu/interp.h"
#include "runtime/core/memory/memory.h"
#include "runtime/core/cpu/traps.h"
#include "runtime/host/env.h"
#include "tests/support/fatal_trap.h"

namespace {

constexpr uint32_t kLog = 64;
uint32_t g_log[kLog];
uint32_t g_log_n = 0;
void note(uint32_t v) {
    if (g_log_n < kLog) g_log[g_log_n++] = v;
}

// Hand-written stand-ins for translated functions.
void fn_return(CPUState* cpu) {  // jr ra
    note(0x1);
    cpu->pc = cpu->gpr[31];
}
void fn_end(CPUState* cpu) {  // leaves the chain
    note(0x2);
    cpu->pc = 0;
}
void fn_b0_table(CPUState* cpu) {
    note(0xB0);
    cpu->pc = 0;
}
void fn_kernel_600(CPUState* cpu) {
    note(0x600);
    cpu->pc = 0;
}
void fn_target(CPUState* cpu) {
    note(0x7A);
    cpu->pc = 0;
}

uint32_t g_sp0 = 0;
uint32_t g_stop = 0;
// Callee that returns to stop_pc with another stack pointer.
void fn_wrong_sp(CPUState* cpu) {
    note(0x5);
    cpu->gpr[29] -= 0x20;
    cpu->pc = g_stop;
}
// The function at stop_pc: repairs the stack and returns there again.
void fn_at_stop(CPUState* cpu) {
    note(0x6);
    cpu->gpr[29] = g_sp0;
    cpu->pc = g_stop;
}
// Callee that switches its stack between scratchpad and RAM.
void fn_to_scratch(CPUState* cpu) {
    note(0x7);
    cpu->gpr[29] = 0x1F8003F0;
    cpu->pc = g_stop;
}
// Callee that leaves with pc 0 without returning to its caller.
void fn_wild_exit(CPUState* cpu) {
    note(0x8);
    cpu->gpr[31] = 0x1FC00600;  // clobbered: the return goes elsewhere
    cpu->pc = 0;
}
// Caller that makes a nested guest call whose callee bails.
void fn_nested_caller(CPUState* cpu) {
    note(0x9);
    cpu->gpr[31] = 0x1FC00400;  // where the caller expects the callee to return
    psx_dispatch_call(cpu, 0x1FC00300, 0x1FC00400);
    note(g_psx_call_bail ? 0x90 : 0x91);
}
// A callee whose inner level raised a bail but that does come back to stop_pc.
void fn_resolving(CPUState* cpu) {
    note(0xA);
    g_psx_call_bail = 1;
    cpu->pc = g_stop;
}

const PsxBiosDispatchEntry k_entries[] = {
    {0xB0, fn_b0_table},        {0x540, fn_return},          {0x600, fn_kernel_600},
    {0x1000, fn_target},        {0x1FC00100, fn_end},        {0x1FC00200, fn_wrong_sp},
    {0x1FC00204, fn_to_scratch}, {0x1FC00208, fn_resolving},  {0x1FC00300, fn_wild_exit},
    {0x1FC00400, fn_at_stop},   {0x1FC00500, fn_nested_caller}, {0x1FC00600, fn_end},
};

const PsxBiosDispatchTable k_table = {
    k_entries, sizeof k_entries / sizeof k_entries[0],
    0x1FC1E4D4, 0x46A0, 0x500,   // kernel copy in ROM
    0, 0,                        // no bless window
    0x30000, 0x13D44, 0x1FC0A500,  // shell
    nullptr,
};

void fake_dispatch(CPUState* cpu, uint32_t pc) { psx_dispatch_loop(&k_table, cpu, pc, 0); }
void fake_dispatch_call(CPUState* cpu, uint32_t pc, uint32_t stop) { psx_dispatch_loop(&k_table, cpu, pc, stop); }

const PsxBiosImage k_fake_image = {0x500, 0x4BA0, 0x1E4D4, 0x30000, 0, 0x80000, 0, 0, "", "FAKE", 1};
const PsxBiosBackend k_fake_backend = {&k_fake_image, fake_dispatch, fake_dispatch_call, nullptr, 0, nullptr, 0};

class Dispatch : public ::testing::Test {
protected:
    CPUState cpu{};
    void SetUp() override {
        unsetenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH");
        env_reset_for_test();
        traps_power_on_reset();
        std::memset(memory_get_ram_ptr(), 0, 0x800000);
        psx_dispatch_reset_for_test();
        fntrace_reset_for_test();
        g_psx_bios_hle_hook = nullptr;
        g_psx_func_override_hook = nullptr;
        std::memset(&cpu, 0, sizeof cpu);
        cpu.delay_reg = 32;
        cpu.read_word = psx_read_word;
        cpu.write_word = psx_write_word;
        cpu.read_half = psx_read_half;
        cpu.write_half = psx_write_half;
        cpu.read_byte = psx_read_byte;
        cpu.write_byte = psx_write_byte;
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        interrupts_init();
        cpu.gpr[29] = 0x801FFF00;
        g_log_n = 0;
        ASSERT_TRUE(psx_bios_activate(&k_fake_backend));
    }
    void TearDown() override {
        psx_irq_set_cause_ptr(nullptr);
        unsetenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH");
        env_reset_for_test();
        traps_power_on_reset();
        g_psx_bios_hle_hook = nullptr;
        g_psx_func_override_hook = nullptr;
        psx_dispatch_reset_for_test();
    }
    std::vector<uint32_t> log() const { return std::vector<uint32_t>(g_log, g_log + g_log_n); }
};

TEST_F(Dispatch, B0WithoutStubPatternIsLookedUpInTheTable) {
    psx_write_word(0xB0, 0x12345678);
    psx_dispatch(&cpu, 0xB0);
    EXPECT_EQ(log(), (std::vector<uint32_t>{0xB0}));
    EXPECT_EQ(0xB0u, g_debug_current_func_addr);
    EXPECT_EQ(1u, g_dispatch_static_hits);
    EXPECT_EQ(0, g_psx_dispatch_depth);
}

// No kernel in RAM: a call through an all-zero vector stops at once, naming
// the vector and the function number, instead of sliding through zeros.
TEST_F(Dispatch, EmptyKernelVectorStopsWithOneLine) {
    struct Case {
        uint32_t vector, function;
        const char* message;
    };
    const Case cases[] = {
        {0xA0, 0x44, "kernel call A0 function 0x44 (t1): the vector at 0x000000A0 is empty, no kernel in RAM"},
        {0xB0, 0x3D, "kernel call B0 function 0x3D (t1): the vector at 0x000000B0 is empty, no kernel in RAM"},
        {0xC0, 0x1C, "kernel call C0 function 0x1C (t1): the vector at 0x000000C0 is empty, no kernel in RAM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vector);
        g_psx_dispatch_depth = 0;
        g_log_n = 0;
        cpu.gpr[9] = c.function;
        const std::string msg = kelvane_test::fatal_message_of([&] { psx_dispatch(&cpu, 0x80000000u | c.vector); });
        EXPECT_EQ(c.message, msg);
        EXPECT_TRUE(log().empty());
    }
    // One non-zero word is not empty: the call goes on to the table.
    g_psx_dispatch_depth = 0;
    psx_write_word(0xBC, 1);
    EXPECT_EQ("", kelvane_test::fatal_message_of([&] { psx_dispatch(&cpu, 0xB0); }));
    EXPECT_EQ(log(), (std::vector<uint32_t>{0xB0}));
}

TEST_F(Dispatch, VectorStubsAreFollowedWithoutTheTable) {
    struct Case {
        uint32_t vec, w0, w1, w2, w3;
    };
    const Case cases[] = {
        {0xA0, 0x3C080000, 0x25081000, 0x01000008, 0},  // lui t0,0 / addiu t0,t0,0x1000 / jr t0 / nop
        {0xC0, 0x24081000, 0x01000008, 0, 0},           // addiu t0,zero,0x1000 / jr t0 / nop / nop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vec);
        g_log_n = 0;
        psx_write_word(c.vec, c.w0);
        psx_write_word(c.vec + 4, c.w1);
        psx_write_word(c.vec + 8, c.w2);
        psx_write_word(c.vec + 12, c.w3);
        cpu.gpr[8] = 0;
        const uint64_t before = psx_get_cycle_count();
        psx_dispatch(&cpu, c.vec);
        EXPECT_EQ(0x1000u, cpu.gpr[8]);
        // Each stub instruction is charged at least its one cycle.
        EXPECT_GE(psx_get_cycle_count() - before, c.vec == 0xA0 ? 4u : 3u);
        EXPECT_EQ(log(), (std::vector<uint32_t>{0x7A}));
    }
}

TEST_F(Dispatch, Kseg0KernelAddressIsFoundUnderItsPhysicalKey) {
    cpu.gpr[31] = 0x1FC00100;
    psx_dispatch(&cpu, 0x80000540);
    EXPECT_EQ(log(), (std::vector<uint32_t>{0x1, 0x2}));
    EXPECT_EQ(0x1FC00100u, g_debug_current_func_addr);
    EXPECT_EQ(2u, g_dispatch_static_hits);
    EXPECT_EQ(0x80000540u, g_disp_tail[0].target);
}

TEST_F(Dispatch, RomKernelCopyIsFoundUnderItsRamKey) {
    psx_dispatch(&cpu, 0xBFC1E5D4);  // ROM offset 0x1E5D4 = RAM 0x600
    EXPECT_EQ(log(), (std::vector<uint32_t>{0x600}));
    EXPECT_EQ(0x600u, g_debug_current_func_addr);
}

TEST_F(Dispatch, DispatchCallFinishesWhenCalleeReturnsWithStackRestored) {
    cpu.gpr[31] = 0x1FC00400;
    g_stop = 0x1FC00400;
    psx_dispatch_call(&cpu, 0x80000540, 0x1FC00400);
    EXPECT_EQ(log(), (std::vector<uint32_t>{0x1}));
    EXPECT_EQ(0u, cpu.pc);
    EXPECT_EQ(0, g_psx_dispatch_depth);
}

TEST_F(Dispatch, DispatchCallWithAnotherStackDispatchesStopPcAgain) {
    g_sp0 = cpu.gpr[29];
    g_stop = 0x1FC00400;
    cpu.gpr[31] = 0x1FC00400;
    psx_dispatch_call(&cpu, 0x1FC00200, 0x1FC00400);
    EXPECT_EQ(log(), (std::vector<uint32_t>{0x5, 0x6}));
    EXPECT_EQ(0u, cpu.pc);
}

TEST_F(Dispatch, DispatchCallFinishesWhenStackMovedBetweenScratchpadAndRam) {
    g_stop = 0x1FC00400;
    cpu.gpr[31] = 0x1FC00400;
    psx_dispatch_call(&cpu, 0x1FC00204, 0x1FC00400);
    EXPECT_EQ(log(), (std::vector<uint32_t>{0x7}));

    // Without r31 = stop_pc the same move is not accepted.
    g_log_n = 0;
    g_sp0 = cpu.gpr[29] = 0x801FFF00;
    cpu.gpr[31] = 0x1FC00600;
    psx_dispatch_call(&cpu, 0x1FC00204, 0x1FC00400);
    EXPECT_EQ(log(), (std::vector<uint32_t>{0x7, 0x6}));
}

TEST_F(Dispatch, NestedCallThatLeavesWithPc0BailsAndOuterLoopFlattens) {
    cpu.gpr[31] = 0x1FC00600;
    psx_dispatch(&cpu, 0x1FC00500);
    // Caller, wild callee (the nested level returns with the bail still set),
    // then the outer loop clears it and continues at the callee's r31.
    EXPECT_EQ(log(), (std::vector<uint32_t>{0x9, 0x8, 0x90, 0x2}));
    EXPECT_EQ(1u, g_psx_bail_first);
    EXPECT_EQ(1u, g_psx_bail_flattened);
    EXPECT_EQ(0, g_psx_call_bail);
    EXPECT_EQ(0, g_psx_dispatch_depth);
}

TEST_F(Dispatch, PendingBailIsResolvedByTheMatchingLevel) {
    g_stop = 0x1FC00400;
    psx_dispatch_call(&cpu, 0x1FC00208, 0x1FC00400);
    EXPECT_EQ(log(), (std::vector<uint32_t>{0xA}));
    EXPECT_EQ(0, g_psx_call_bail);
    EXPECT_EQ(1u, g_psx_bail_resolved);
    EXPECT_EQ(0u, cpu.pc);
}

int hle_hook(CPUState*, uint32_t phys) { return phys == 0x1234 ? 1 : 0; }
int override_hook(CPUState*, uint32_t phys) { return phys == 0x2000 ? 1 : 0; }

TEST_F(Dispatch, HleAndOverrideHooksContinueAtReturnAddress) {
    g_psx_bios_hle_hook = hle_hook;
    g_psx_func_override_hook = override_hook;
    cpu.gpr[31] = 0x1FC00100;
    psx_dispatch(&cpu, 0x80001234);
    EXPECT_EQ(log(), (std::vector<uint32_t>{0x2}));
    g_log_n = 0;
    cpu.gpr[31] = 0x1FC00100;
    psx_dispatch(&cpu, 0xA0002000);
    EXPECT_EQ(log(), (std::vector<uint32_t>{0x2}));
}

TEST_F(Dispatch, UnknownAddressStopsOrEndsTheChain) {
    const std::string msg = kelvane_test::fatal_message_of([&] { psx_dispatch(&cpu, 0x80012340); });
    EXPECT_EQ(0u, msg.find("FAIL-FAST unknown dispatch: addr=0x80012340 phys=0x00012340")) << msg;

    setenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0", 1);
    env_reset_for_test();
    traps_power_on_reset();
    g_psx_dispatch_depth = 0;
    psx_dispatch(&cpu, 0x80012340);
    EXPECT_EQ(0u, g_log_n);
    EXPECT_EQ(0u, cpu.pc);
    EXPECT_EQ(0, g_psx_dispatch_depth);
}

TEST_F(Dispatch, NothingRunsWithoutActiveBackend) {
    psx_dispatch_reset_for_test();
    cpu.pc = 0x1234;
    psx_dispatch(&cpu, 0x1FC00100);
    psx_dispatch_call(&cpu, 0x1FC00100, 4);
    EXPECT_EQ(0u, g_log_n);
    EXPECT_EQ(0x1234u, cpu.pc);
}

// ---- compiled game lookup --------------------------------------------------

uint32_t g_game_entry_pc_seen = 0xFFFFFFFF;
void func_80136D98(CPUState* cpu) {
    g_game_entry_pc_seen = cpu->pc;
    cpu->pc = 0;
}

const PsxGameDispatchRow k_rows[] = {
    {0x80136D98, 0, 0, 1, func_80136D98},
    {0x80136DA0, 0x80136DA0, 0, 1, func_80136D98},
    {0x80136DA8, 0, 1, 1, func_80136D98},  // text no longer native (empty range)
};
const uint16_t k_index[] = {1, 0, 2, 0, 3};
const PsxCodeRange k_ranges[] = {{0x80136D98, 0x10}, {0x80136DA8, 0}};
const PsxGameTables k_game = {k_rows,  3, k_index, 5, 0x136D98, 0x136DA8, k_ranges, 2, 0x0F6000, 0x103000};

// Puts the translated text into RAM, registers it as the game's text image and
// keeps the text below the overlay floor.
class GameText : public Dispatch {
protected:
    uint32_t saved_floor = 0;
    void SetUp() override {
        Dispatch::SetUp();
        saved_floor = g_overlay_region_floor;
        g_overlay_region_floor = 0x200000;
        uint8_t image[0x18];
        for (uint32_t i = 0; i < sizeof image; ++i) image[i] = uint8_t(0x40 + i);
        std::memcpy(memory_get_ram_ptr() + 0x136D98, image, sizeof image);
        dirty_ram_register_text_image(0x136D98, image, sizeof image);
        psx_set_game_tables(&k_game);
    }
    void TearDown() override {
        g_overlay_region_floor = saved_floor;
        Dispatch::TearDown();
    }
};

TEST_F(GameText, CompiledGameLookupRunsEntriesAndResumePoints) {
    EXPECT_EQ(1, psx_dispatch_game_compiled(&cpu, 0x80136D98));
    EXPECT_EQ(0u, g_game_entry_pc_seen);
    EXPECT_EQ(1, psx_dispatch_game_compiled(&cpu, 0x80136DA0));
    EXPECT_EQ(0x80136DA0u, g_game_entry_pc_seen);
    EXPECT_EQ(1, psx_game_is_function_entry(0x80136DA0));
    EXPECT_EQ(1, psx_game_text_native_ok(0x80136D98));
    EXPECT_EQ(1, psx_game_text_native_ok_full(0x80136D98));
}

TEST_F(GameText, CompiledGameLookupRejects) {
    const uint32_t rejected[] = {
        0x80136D9A,  // misaligned
        0x80136D9C,  // no row
        0x00136D98,  // row belongs to another segment
        0x80136DA8,  // empty code range
        0x80136DAC,  // past the indexed text
        0x80136D94,  // before it
    };
    for (uint32_t pc : rejected) {
        SCOPED_TRACE(pc);
        EXPECT_EQ(0, psx_dispatch_game_compiled(&cpu, pc));
        EXPECT_EQ(0, psx_game_text_native_ok(pc));
    }
}

TEST_F(GameText, OverwrittenTextIsRejectedAndReachesTheInterpreter) {
    setenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0", 1);
    env_reset_for_test();
    traps_power_on_reset();
    psx_write_word(0x80136D98, 0x03E00008);  // jr ra
    psx_write_word(0x80136D9C, 0);           // nop
    EXPECT_EQ(0, psx_dispatch_game_compiled(&cpu, 0x80136D98));
    g_game_entry_pc_seen = 0xFFFFFFFF;
    cpu.gpr[31] = 0x1FC00100;
    psx_dispatch(&cpu, 0x80136D98);
    EXPECT_EQ(0xFFFFFFFFu, g_game_entry_pc_seen);  // the compiled body did not run
    EXPECT_EQ(log(), (std::vector<uint32_t>{0x2}));  // the interpreted jr ra returned
}

TEST_F(Dispatch, GeneratedGameTablesAreEmpty) {
    const PsxGameTables* g = psx_game_tables();
    EXPECT_EQ(0u, g->row_count);
    EXPECT_EQ(0u, k_psx_game_dispatch_count);
    EXPECT_EQ(0, psx_dispatch_game_compiled(&cpu, 0x80136D98));
    EXPECT_EQ(0, psx_game_is_function_entry(0x80136D98));
}

TEST_F(Dispatch, GameTextPages) {
    EXPECT_EQ(1, psx_game_address_in_text(0x800F6000));
    EXPECT_EQ(0, psx_game_address_in_text(0x800F5FFC));
    EXPECT_EQ(1, psx_game_address_in_text(0x801F8FFC));
    EXPECT_EQ(0, psx_game_address_in_text(0x801F9000));
    EXPECT_EQ(1, psx_game_address_in_text(0x001F8000));
}

// ---- built-in interpreted BIOS ---------------------------------------------

TEST_F(Dispatch, InterpretedBiosRunsRomCodeThroughTheBus) {
    setenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0", 1);
    env_reset_for_test();
    traps_power_on_reset();
    psx_dispatch_reset_for_test();
    const PsxBiosBackend* b = psx_bios_find("LLE (interpreted BIOS)");
    ASSERT_NE(nullptr, b);
    ASSERT_TRUE(psx_bios_activate(b));
    uint8_t* rom = memory_get_bios_ptr();
    ASSERT_NE(nullptr, rom);
    const uint32_t program[] = {0x24020055, 0x03E00008, 0};  // addiu v0,zero,0x55 / jr ra / nop
    std::memcpy(rom, program, sizeof program);
    const uint32_t bad = 0xFC000000;  // primary opcode 0x3F: not an instruction
    std::memcpy(rom + 0x100, &bad, 4);

    cpu.gpr[31] = 0;
    psx_dispatch(&cpu, 0xBFC00000);
    EXPECT_EQ(0x55u, cpu.gpr[2]);
    EXPECT_EQ(0u, cpu.pc);
    EXPECT_EQ(0, g_psx_dispatch_depth);

    // An address the executor cannot run is reported as unknown.
    psx_dispatch(&cpu, 0xBFC00100);
    EXPECT_EQ(0u, cpu.pc);
    EXPECT_EQ(0xBFC00100u, g_disp_tail[(g_disp_tail_seq - 1) & (PSX_DISP_TAIL_SIZE - 1)].target);
    std::memset(rom, 0, 0x104);
}

// Wild jumps: device space, unmapped regions and KSEG2 hold no code, so the
// interpreted BIOS stops with the unknown-dispatch report instead of running
// whatever the bus returns there.
TEST_F(Dispatch, InterpretedBiosStopsAtTargetsOutsideRomAndRam) {
    env_reset_for_test();
    traps_power_on_reset();
    const PsxBiosBackend* b = psx_bios_find("LLE (interpreted BIOS)");
    ASSERT_NE(nullptr, b);
    ASSERT_TRUE(psx_bios_activate(b));
    struct Case {
        uint32_t pc;
        const char* report;
    };
    const Case cases[] = {
        {0x1F900000, "FAIL-FAST unknown dispatch: addr=0x1F900000 phys=0x1F900000"},  // expansion region 2
        {0xC0000000, "FAIL-FAST unknown dispatch: addr=0xC0000000 phys=0x00000000"},  // KSEG2
        {0x1F801814, "FAIL-FAST unknown dispatch: addr=0x1F801814 phys=0x1F801814"},  // GPU status register
        {0x9F801070, "FAIL-FAST unknown dispatch: addr=0x9F801070 phys=0x1F801070"},  // I_STAT through KSEG0
        {0x20000000, "FAIL-FAST unknown dispatch: addr=0x20000000 phys=0x00000000"},  // KUSEG past 512 MB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pc);
        cpu.gpr[31] = 0;
        g_psx_dispatch_depth = 0;
        const std::string msg = kelvane_test::fatal_message_of([&] { psx_dispatch(&cpu, c.pc); });
        EXPECT_EQ(0u, msg.rfind(c.report, 0)) << msg;
    }
}

TEST_F(Dispatch, BusRouteCoversRomAndUntranslatedRamOnly) {
    struct Case {
        uint32_t pc;
        int allowed;
    };
    const Case cases[] = {
        {0xBFC00000, 1}, {0x9FC7FFFC, 1}, {0x1FC00180, 1}, {0xBFC80000, 0},  // ROM and just past it
        {0x80000080, 1}, {0x0000FFFC, 1}, {0xA0010000, 1}, {0x801FFFFC, 1},  // RAM without game code
        {0x807FFFFC, 1}, {0x80800000, 0}, {0x1F000000, 0}, {0x1F800000, 0},  // mirrors; expansion; scratchpad
        {0xFFFE0130, 0}, {0xC0000000, 0}, {0x20000000, 0}, {0x7FC00000, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.allowed, interp_bus_route_allowed(c.pc)) << std::hex << c.pc;
}

TEST_F(GameText, WithTranslatedGameCodeTheBusRouteKeepsToRomAndTheKernelArea) {
    const uint32_t allowed[] = {0xBFC00000, 0x80000080, 0x8000FFFC};
    const uint32_t refused[] = {0x80010000, 0x80136D98, 0x801FFFFC};
    for (uint32_t pc : allowed) EXPECT_EQ(1, interp_bus_route_allowed(pc)) << std::hex << pc;
    for (uint32_t pc : refused) EXPECT_EQ(0, interp_bus_route_allowed(pc)) << std::hex << pc;
}

TEST(DispatchDebug, IdleInterpreterDebugInterface) {
    EXPECT_EQ(0u, interp_init());
    EXPECT_EQ(0xFFFFFFFFu, interp_break_add(0x80010000));
    EXPECT_EQ(0u, interp_trace_count());
}

}  // namespace
