// A guest program polls the pad and writes and reads a memory-card sector
// through the SIO registers, run by the interpreter with the port's timing.
#include <gtest/gtest.h>

#include "runtime/core/cpu/interp_block.h"
#include "runtime/core/timing/cycles.h"
#include "runtime/devices/sio/memcard.h"
#include "runtime/devices/sio/pad.h"
#include "runtime/devices/sio/sio.h"
#include "runtime/devices/timers/timers.h"
#include "tests/runtime/core/cpu/interp_harness.h"

class SioGuest : public interp_test::InterpTest {};

TEST_F(SioGuest, PadPollAndCardSectorRoundTrip) {
    const std::string dir = kelvane_test::test_out_dir();
    memcard_init_slots(dir.c_str(), nullptr);
    sio_init();
    sio_set_pad_connected(0, 1);
    sio_set_pad_state_slot(0, 0xBEEF);
    const uint32_t entry = load_guest("sio_pad_card");
    ASSERT_NE(0u, entry);
    ASSERT_TRUE(run(entry, interp_test::k_stop, 4000000));
    EXPECT_EQ(0x600Du, interp_test::ram_word(0x800FFFFC));
    const uint8_t* log = memory_get_ram_ptr() + 0x100000;
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x41, 0x5A, 0xEF, 0xBE}), std::vector<uint8_t>(log, log + 5));
    const uint8_t* w = log + 5;
    EXPECT_EQ(0x47, w[137]);  // write accepted
    const uint8_t* r = w + 138;
    EXPECT_EQ(0x00, r[1]);  // FLAG after the completed write
    EXPECT_EQ(std::vector<uint8_t>(128, 0x5A), std::vector<uint8_t>(r + 10, r + 138));
    EXPECT_EQ(0x47, r[139]);
    uint8_t sector[128];
    ASSERT_EQ(0, memcard_read_sector(0, 7, sector));
    EXPECT_EQ(0x5A, sector[0]);
}

// A card save whose port stores (the byte, the acknowledge, the control
// again) the decoded-block cache makes in its own steps where the devices
// are quiet at their count, each timed against root counter 0: the replies,
// the counter's values, the polls and the cycles as the uncached loop has
// them, and the cached run made most of the stores so.
TEST_F(SioGuest, CardSaveStoresTimedByTheCounterMatchTheUncachedLoop) {
    const std::string dir = kelvane_test::test_out_dir();
    uint32_t res[2][4] = {};
    uint64_t cycles[2] = {}, quiet[2] = {};
    std::vector<uint8_t> log[2];
    for (const int cached : {0, 1}) {
        SetUp();
        psx_cycles_reset_for_boot();
        timers_power_on_reset();
        interp_block_cache_set_enabled(cached);
        memcard_init_slots(dir.c_str(), nullptr);
        sio_init();
        const uint32_t entry = load_guest("sio_store_timed");
        ASSERT_NE(0u, entry);
        const uint64_t before = psx_get_cycle_count(), stores = g_interp_block_stats.quiet_stores;
        ASSERT_TRUE(run(entry, interp_test::k_stop, 4000000)) << "cached " << cached;
        cycles[cached] = psx_get_cycle_count() - before;
        quiet[cached] = g_interp_block_stats.quiet_stores - stores;
        for (int i = 0; i < 4; ++i) res[cached][i] = result(i);
        const uint8_t* at = memory_get_ram_ptr() + 0x101000;
        log[cached].assign(at, at + 2 * 138);
    }
    interp_block_cache_set_enabled(1);
    EXPECT_EQ(0x600Du, res[0][0]);
    EXPECT_EQ(0x47, log[0][137]) << "the first sector's write accepted";
    EXPECT_EQ(0x47, log[0][275]) << "the second's";
    for (int i = 1; i < 4; ++i) EXPECT_EQ(res[0][i], res[1][i]) << "result " << i;
    EXPECT_EQ(log[0], log[1]);
    EXPECT_EQ(cycles[0], cycles[1]);
    // Six port stores a byte (the control ones on either side of a sector aside).
    EXPECT_GT(quiet[1], 6u * 2u * 138u * 3u / 4u) << "the cached run's port stores were quiet";
}
