// Function-trace hook: rings, arming, the freeze at low addresses and game-start detection.
#include "runtime/core/dispatch/fntrace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "runtime/core/memory/coherence.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/core/memory/memory.h"
#include "runtime/host/env.h"

namespace {

// Calls fntrace_record by hand with chosen targets and register values, then reads back the
// globals it fills: the dispatch tail, the function-trace ring, the stack-domain ring and the
// game-started flag. These outlive a test, so SetUp zeroes RAM and resets the dispatch and trace
// state before the CPU record is prepared, and TearDown resets that state again. A test that
// changes PSX_FNTRACE_ALL calls env_reset_for_test and then fntrace_reset_for_test, in that order,
// before it records.
class FnTrace : public ::testing::Test {
protected:
    CPUState cpu{};
    void SetUp() override {
        unsetenv("PSX_FNTRACE_ALL");
        env_reset_for_test();
        std::memset(memory_get_ram_ptr(), 0, 0x800000);
        psx_dispatch_reset_for_test();
        fntrace_reset_for_test();
        std::memset(&cpu, 0, sizeof cpu);
        cpu.read_word = psx_read_word;
        cpu.write_word = psx_write_word;
    }
    void TearDown() override {
        unsetenv("PSX_FNTRACE_ALL");
        env_reset_for_test();
        fntrace_reset_for_test();
        psx_dispatch_reset_for_test();
    }
};

TEST_F(FnTrace, DispatchTailKeepsTargetAndRegisters) {
    cpu.gpr[31] = 0x80010010;
    cpu.gpr[29] = 0x801FFF00;
    // Three records more than the ring holds make it wrap, while g_disp_tail_seq keeps counting.
    // The newest entry is therefore at (seq - 1) masked by the size, here slot 2, and the mask
    // needs a power-of-two size.
    for (uint32_t i = 0; i < PSX_DISP_TAIL_SIZE + 3; ++i) fntrace_record(&cpu, 0x80020000 + 4 * i);
    EXPECT_EQ(PSX_DISP_TAIL_SIZE + 3u, g_disp_tail_seq);
    const PsxDispTailEntry& last = g_disp_tail[(g_disp_tail_seq - 1) & (PSX_DISP_TAIL_SIZE - 1)];
    EXPECT_EQ(0x80020000u + 4 * (PSX_DISP_TAIL_SIZE + 2), last.target);
    EXPECT_EQ(0x80010010u, last.r31);
    EXPECT_EQ(0x801FFF00u, last.r29);
}

TEST_F(FnTrace, NothingIsRecordedWhileUnarmed) {
    fntrace_record(&cpu, 0x80010000);
    EXPECT_EQ(0u, g_fntrace_seq);
}

TEST_F(FnTrace, LowAddressFreezesTheTraceAfterItsOwnEntry) {
    // 0xFFFFFFFF arms every target, so 0x80010000 is recorded without being listed.
    fntrace_arm(0xFFFFFFFF);
    fntrace_record(&cpu, 0x80010000);
    EXPECT_EQ(1u, g_fntrace_seq);
    ASSERT_NE(nullptr, g_fntrace_ring);
    cpu.gpr[4] = 0x44;
    fntrace_record(&cpu, 0x80000020);  // physical 0x20
    EXPECT_EQ(1u, g_insn_log_frozen);
    EXPECT_EQ(2u, g_fntrace_seq);
    EXPECT_EQ(0x80000020u, g_fntrace_ring[1].target);
    EXPECT_EQ(0x44u, g_fntrace_ring[1].a0);
    // The low dispatch was still written as entry 2; this later one is dropped, so the sequence
    // stays at 2.
    fntrace_record(&cpu, 0x80010000);
    EXPECT_EQ(2u, g_fntrace_seq);
}

TEST_F(FnTrace, ArmedTargetsOnly) {
    fntrace_arm(0x80010000);
    fntrace_arm(0x80010000);  // already listed
    EXPECT_EQ(1u, fntrace_arm_count());
    fntrace_record(&cpu, 0x80020000);
    fntrace_record(&cpu, 0x80010000);
    EXPECT_EQ(1u, g_fntrace_seq);
    // 39 further addresses would make 40, but the list stops at 32 and the rest are not added.
    // Arming 0 then empties it.
    for (uint32_t i = 1; i < 40; ++i) fntrace_arm(0x80030000 + 4 * i);
    EXPECT_EQ(32u, fntrace_arm_count());
    fntrace_arm(0);
    EXPECT_EQ(0u, fntrace_arm_count());
    EXPECT_EQ(0, fntrace_armed_all());
}

TEST_F(FnTrace, EnvironmentSwitchRecordsEverything) {
    setenv("PSX_FNTRACE_ALL", "1", 1);
    env_reset_for_test();
    fntrace_reset_for_test();
    fntrace_record(&cpu, 0x80020000);
    EXPECT_EQ(1u, g_fntrace_seq);
    setenv("PSX_FNTRACE_ALL", "0", 1);
    env_reset_for_test();
    fntrace_reset_for_test();
    fntrace_record(&cpu, 0x80020000);
    EXPECT_EQ(0u, g_fntrace_seq);
}

TEST_F(FnTrace, StackDomainChangeAddsOneEntry) {
    // The entry's tcb comes from two pointer steps: the word at 0x108 gives 0x80003000, and the
    // word there gives 0x80004000.
    psx_write_word(0x108, 0x80003000);
    psx_write_word(0x80003000, 0x80004000);
    cpu.gpr[29] = 0x801FFF00;
    fntrace_record(&cpu, 0x80010000);  // first dispatch: previous value 0
    EXPECT_EQ(0u, g_spdom_seq);
    cpu.gpr[29] = 0x801FFE00;  // same upper half
    fntrace_record(&cpu, 0x80010000);
    EXPECT_EQ(0u, g_spdom_seq);
    // The upper half goes from 0x801F to 0x1F80, which adds the entry. Its prev_sp is 0x801FFE00,
    // so the remembered stack pointer also moves on dispatches that add nothing.
    cpu.gpr[29] = 0x1F8003F0;
    fntrace_record(&cpu, 0x80010040);
    ASSERT_EQ(1u, g_spdom_seq);
    EXPECT_EQ(0x801FFE00u, g_spdom_ring[0].prev_sp);
    EXPECT_EQ(0x1F8003F0u, g_spdom_ring[0].new_sp);
    EXPECT_EQ(0x80010040u, g_spdom_ring[0].target);
    EXPECT_EQ(0x80004000u, g_spdom_ring[0].tcb);
}

TEST_F(FnTrace, GameStartAtTheEntry) {
    fntrace_set_game_range(0x80010000, 0x1234);
    fntrace_record(&cpu, 0x80020000);
    EXPECT_EQ(0, fntrace_is_game_started());
    fntrace_record(&cpu, 0x00010000);  // same physical address
    EXPECT_EQ(1, fntrace_is_game_started());
    EXPECT_EQ(0, fntrace_restore_game_started(0));
    // Any non-zero saved value is restored as 1.
    EXPECT_EQ(1, fntrace_restore_game_started(7));
}

TEST_F(FnTrace, WithoutAnEntryTheGameNeverStarts) {
    fntrace_set_game_range(0, 0);
    // An entry of 0 means none is set, so a dispatch to address 0 must not count as reaching it.
    fntrace_record(&cpu, 0);
    fntrace_record(&cpu, 0x80010000);
    fntrace_maybe_mark_game_started(&cpu, 0);
    EXPECT_EQ(0, fntrace_is_game_started());
    fntrace_mark_game_started(&cpu);
    EXPECT_EQ(1, fntrace_is_game_started());
}

const PsxGameDispatchRow k_rows[] = {{0x80136D98, 0, 0, 1, nullptr}};
// Index values are row numbers plus one, with 0 for no row.
const uint16_t k_index[] = {1};
const PsxCodeRange k_ranges[] = {{0x80136D98, 0x10}};
const PsxGameTables k_game = {k_rows, 1, k_index, 1, 0x136D98, 0x136D98, k_ranges, 1, 0x0F6000, 0x103000};

TEST_F(FnTrace, UnchangedCompiledTextMarksTheStartOnceTheImageIsRegistered) {
    psx_set_game_tables(&k_game);
    const uint32_t saved_floor = g_overlay_region_floor;
    g_overlay_region_floor = 0x200000;
    fntrace_set_game_range(0x80010000, 0);
    // The flag can stay clear here only while no text image is registered, so the check is skipped
    // if one is left from another test in the process.
    if (!dirty_ram_text_image_registered()) {
        fntrace_record(&cpu, 0x80136D98);
        EXPECT_EQ(0, fntrace_is_game_started());
    }
    uint8_t image[0x10] = {1, 2, 3, 4};
    std::memcpy(memory_get_ram_ptr() + 0x136D98, image, sizeof image);
    dirty_ram_register_text_image(0x136D98, image, sizeof image);
    ASSERT_EQ(1, psx_game_text_native_ok(0x80136D98));
    // This target is not the entry 0x80010000; the start is marked because the compiled text still
    // matches the registered image.
    fntrace_record(&cpu, 0x80136D98);
    EXPECT_EQ(1, fntrace_is_game_started());
    g_overlay_region_floor = saved_floor;
}

}  // namespace
