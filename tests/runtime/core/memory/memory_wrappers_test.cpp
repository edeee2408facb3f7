/*
 * Checks what a guest load or store does beyond moving data: charging pending cycles, following a
 * render pass or a replay trace, counting device accesses and aligning addresses. The modes are
 * global flags, so a test raises one, issues accesses and lowers it before reading RAM back
 * through the fixture.
 */
#include <gtest/gtest.h>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/dispatch/lockstep.h"
#include "runtime/core/memory/memory.h"
#include "runtime/overlay/overlay.h"
#include "tests/runtime/core/memory/bus_fixture.h"

using kelvane_test::BusTest;

namespace {

int s_flushes = 0;
void count_flush(void) { ++s_flushes; }

TEST_F(BusTest, PendingShardCyclesAreChargedBeforeEveryStore) {
    s_flushes = 0;
    g_overlay_flush_pending_cycles = count_flush;
    psx_write_word(0x80001000, 1);
    psx_write_half(0x80001000, 1);
    psx_write_byte(0x80001000, 1);
    psx_read_word(0x80001000);
    g_overlay_flush_pending_cycles = nullptr;
    // One flush for each of the three stores; the load adds none.
    EXPECT_EQ(3, s_flushes);
}

// During a pass the bus hands stores to the transaction's routing, which
// writes RAM itself (the checkpoint undoes it): the bus's own store path, with
// its counters and hooks, does not run.
TEST_F(BusTest, RenderPassStoresLeaveTheBusStorageAlone) {
    set_ram_word(0x1000, 7);
    const uint64_t stores = g_guest_store_count;
    g_psx_render_pass_active = 1;
    psx_write_word(0x80001000, 0x08080808u);
    psx_write_byte(0x80001000, 9);
    g_psx_render_pass_active = 0;
    EXPECT_EQ(0x08080809u, ram_word(0x1000));
    EXPECT_EQ(stores, g_guest_store_count);
}

TEST_F(BusTest, LockstepReplayAnswersFromTheTrace) {
    set_ram_word(0x1000, 7);
    uint64_t stores = g_guest_store_count;
    g_ls_mode = 2;
    uint32_t v = psx_read_word(0x80001000);  // the trace answers, not RAM
    psx_write_word(0x80001000, 8);
    g_ls_mode = 0;
    EXPECT_EQ(0u, v);
    EXPECT_EQ(7u, ram_word(0x1000));
    EXPECT_EQ(stores, g_guest_store_count);
}

TEST_F(BusTest, ShadowWatchCountsDeviceAccessesOnly) {
    uint64_t hits = g_shadow_mmio_hits;
    g_shadow_mmio_watch = 1;
    psx_read_word(0x1F801070);
    psx_write_half(0x1F801074, 0);
    psx_read_word(0x80000000);
    g_shadow_mmio_watch = 0;
    psx_read_word(0x1F801070);
    EXPECT_EQ(hits + 2, g_shadow_mmio_hits);
}

TEST_F(BusTest, MisalignedAddressesStayInsideTheirStorage) {
    boot(true);
    set_ram_word(0x7FFFFC, 0x89ABCDEF);
    // A word access drops the low two address bits (0x7FFFFF to 0x7FFFFC), a half only the lowest
    // (to 0x7FFFFE), which selects the upper half, 0x89AB.
    EXPECT_EQ(0x89ABCDEFu, psx_read_word(0x807FFFFF));
    EXPECT_EQ(0x89ABu, psx_read_half(0x807FFFFF));
    psx_write_word(0x807FFFFF, 0x01020304);
    psx_write_half(0x807FFFFF, 0xAAAA);
    // The half store replaces only the upper half of 0x01020304.
    EXPECT_EQ(0xAAAA0304u, ram_word(0x7FFFFC));
    psx_write_word(0x1F8003FF, 0x11223344);
    EXPECT_EQ(0x11223344u, psx_read_word(0x1F8003FC));
    EXPECT_NE(0u, psx_read_word(0xBFC7FFFF));
    mod_memory_used = 2;  // a word would straddle the used end
    // Two used bytes cannot hold a word, so the load answers all ones as the unmapped region does;
    // a half still fits and reads the arena.
    EXPECT_EQ(0xFFFFFFFFu, psx_read_word(0x1F000000));
    EXPECT_EQ(0u, psx_read_half(0x1F000000));
}

}  // namespace
