// Memory-card read summaries and the data-write watch, directly and through
// the guest store path and the commands.
#include <gtest/gtest.h>

#include <string>

#include "debug/rings/card_watch.h"
#include "debug/server/debug_server_core.h"
#include "runtime/core/memory/memory.h"
#include "tests/debug/json_lite.h"
#include "tests/debug/run_command.h"

namespace {

using json_lite::Value;

using rings_test::run;

// Checks two recorders with opposite limits: the read summaries stop at 32 entries and keep the
// oldest, while the data-write ring wraps and keeps the newest. The write watch is armed with one
// byte value and disarms on its first match, so a test must arm it again for each further record.
// Records are made by direct calls or by guest stores, then read through the accessors or the JSON
// commands. The fixture clears both recorders around each test.
class CardWatch : public testing::Test {
protected:
    void SetUp() override { card_watch_power_on_reset(); }
    void TearDown() override { card_watch_power_on_reset(); }
};

TEST_F(CardWatch, SummariesStopAt32UntilReset) {
    EXPECT_EQ(run("{\"cmd\":\"card_read_summary\",\"id\":1}")["cap"].num, 32);
    uint8_t data[128];
    // Gives the peek a known pattern: it shows the first 16 bytes, and byte 15 is 45, or 0x2D.
    for (int i = 0; i < 128; ++i) data[i] = uint8_t(i * 3);
    for (uint16_t s = 0; s < 33; ++s) card_read_summary_record(1, 0x52, s, 0x7E, 128, data);
    const CardReadSummary* a = nullptr;
    ASSERT_EQ(card_read_summary_get(&a), 32u);
    EXPECT_EQ(a[31].sector, 31u);  // the 33rd was not recorded
    // The destination goes to the newest stored entry, index 31 here.
    card_read_summary_set_dest(0x80100000u);
    Value v = run("{\"cmd\":\"card_read_summary\",\"id\":2}");
    ASSERT_EQ(v["entries"].items.size(), 32u);
    EXPECT_EQ(v["entries"][0]["cmd"].str, "0x52");
    EXPECT_EQ(v["entries"][0]["checksum"].str, "0x7E");
    EXPECT_EQ(v["entries"][0]["data_peek"].str, "000306090C0F1215181B1E2124272A2D");
    EXPECT_EQ(v["entries"][31]["dest_ram"].str, "0x80100000");
    EXPECT_TRUE(run("{\"cmd\":\"card_read_summary_reset\",\"id\":3}")["ok"].b);
    // A null data pointer is accepted and leaves the peek at zero. The sequence starts again at 0
    // after the reset.
    card_read_summary_record(0, 0x52, 40, 0, 128, nullptr);
    ASSERT_EQ(card_read_summary_get(&a), 1u);
    EXPECT_EQ(a[0].seq, 0u);
    EXPECT_EQ(a[0].data_peek[0], 0u);
}

// Only the low byte of the stored value is compared, whatever the width: 0x1234565A matches 0x5A,
// but 0x5A000000 has a low byte of 0 and does not. A match disarms the watch, and a miss leaves it
// armed.
TEST_F(CardWatch, ArmingTable) {
    static const struct {
        const char* name;
        uint8_t armed;
        uint32_t value, width;
        int recorded;
    } k_cases[] = {
        {"word with the byte low", 0x5A, 0x1234565A, 4, 1},
        {"byte match", 0x5A, 0x5A, 1, 1},
        {"byte elsewhere in the word", 0x5A, 0x5A000000, 4, 0},
        {"zero byte", 0x00, 0xABCD0000, 2, 1},
        {"other byte", 0x00, 0x01, 1, 0},
    };
    for (const auto& c : k_cases) {
        card_data_writes_reset();
        card_data_writes_arm(c.armed, 11, 5, 1);
        EXPECT_EQ(card_data_writes_check(0x80010000u, c.value, c.width), c.recorded) << c.name;
        EXPECT_EQ(g_card_data_watch_armed, c.recorded ? 0u : 1u) << c.name;
    }
}

TEST_F(CardWatch, GuestStoresAreWatchedOnce) {
    card_data_writes_arm(0x5A, 10, 3, 0);
    psx_write_word_raw(0x80001000u, 0xAABBCC5Au);
    psx_write_byte_raw(0x80001004u, 0x5A);  // disarmed now: not recorded
    const CardDataWrite* ring = nullptr;
    uint64_t total = 0;
    ASSERT_EQ(card_data_writes_get(&ring, &total, nullptr), 1u);
    EXPECT_EQ(ring[0].addr, 0x80001000u);
    EXPECT_EQ(ring[0].width, 4u);
    EXPECT_EQ(ring[0].mc_state, 10u);
    EXPECT_EQ(ring[0].mc_idx, 3u);
    // Arming does not clear the ring, so the next match becomes record 1. The low byte of 0x2211
    // is 0x11, which matches.
    card_data_writes_arm(0x11, 12, 4, 1);
    psx_write_half_raw(0x80001008u, 0x2211u);
    ASSERT_EQ(card_data_writes_get(&ring, &total, nullptr), 2u);
    EXPECT_EQ(ring[1].width, 2u);
    EXPECT_EQ(ring[1].slot, 1u);
}

TEST_F(CardWatch, CommandListsTheNewestOfAWrappedRing) {
    for (uint32_t i = 0; i < 5000; ++i) {
        // Each match disarms the watch, so without arming inside the loop only the first of the
        // 5000 writes would be recorded.
        card_data_writes_arm(0x01, 10, 0, 0);
        card_data_writes_check(0x80000000u + 4 * i, 0x01, 1);
    }
    Value v = run("{\"cmd\":\"card_data_writes\",\"id\":1,\"count\":2}");
    EXPECT_EQ(v["total_seq"].num, 5000);
    EXPECT_EQ(v["avail"].num, 4096);
    ASSERT_EQ(v["entries"].items.size(), 2u);
    // A sequence sent as a string would give -1 here, so this also checks that it is a JSON
    // number. The two newest records come oldest first.
    EXPECT_EQ(v["entries"][0]["seq"].str.empty() ? v["entries"][0]["seq"].num : -1, 4998);
    EXPECT_EQ(v["entries"][1]["seq"].num, 4999);
    // A count of 0 is raised to 1.
    v = run("{\"cmd\":\"card_data_writes\",\"id\":2,\"count\":0}");
    EXPECT_EQ(v["count"].num, 1);
    EXPECT_TRUE(run("{\"cmd\":\"card_data_writes_reset\",\"id\":3}")["ok"].b);
    // Each output pointer may be null when only the number of records is wanted.
    EXPECT_EQ(card_data_writes_get(nullptr, nullptr, nullptr), 0u);
}

}  // namespace
