/*
 * Talks to the memory card over the serial port byte by byte and checks the replies, the card's
 * file and the saved port state. Tests start with a card file in the test output directory and a
 * pad on slot 0. Commands are built as byte lists and sent through the register helpers; replies
 * are compared by position, since each byte sent brings one back. Some tests also save the port to
 * a buffer, alter or shorten it and load it again, so they depend on the section's layout. The
 * device state is global, so tests that need a clean machine call the power-on resets themselves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "runtime/devices/sio/memcard.h"
#include "tests/runtime/devices/sio/sio_test_support.h"
#include "tests/support/guest_exe.h"

using namespace siotest;
namespace fs = std::filesystem;

// The section as this build writes it; older payloads end at 549, 547, 545 and 537 bytes.
constexpr uint32_t k_sio_bytes = 553;

class Card : public ::testing::Test {
protected:
    void SetUp() override {
        dir = kelvane_test::test_out_dir();
        memcard_init_slots(dir.c_str(), nullptr);
        sio_init();
        sio_set_pad_connected(0, 1);
    }
    // Deselecting at the end makes the next call start a new command at its first byte. Tests that
    // must leave an exchange open use ctrl() and send() instead.
    std::vector<Reply> run(const std::vector<uint8_t>& bytes, uint16_t c = 0x1003) {
        auto r = exchange(bytes, c);
        deselect();
        return r;
    }
    // The command is 141 bytes long: 10 up to the echoed sector number, 128 that clock out the
    // data, and 3 more. The data is therefore at replies 10 to 137, the checksum at 138 and the
    // end status at 139.
    static std::vector<uint8_t> read_cmd(uint16_t sector) {
        std::vector<uint8_t> b = {0x81, 0x52, 0x00, 0x00, uint8_t(sector >> 8), uint8_t(sector), 0, 0, 0, 0};
        b.insert(b.end(), 128 + 3, 0x00);
        return b;
    }
    static std::vector<uint8_t> write_cmd(uint16_t sector, const std::vector<uint8_t>& data, int checksum_delta = 0) {
        // With 128 data bytes this makes 138: data from index 6, the checksum at 134, then three
        // zeros, the last of which clocks out the end status.
        std::vector<uint8_t> b(6 + data.size() + 4, 0x00);
        const uint8_t head[6] = {0x81, 0x57, 0x00, 0x00, uint8_t(sector >> 8), uint8_t(sector)};
        std::copy(head, head + 6, b.begin());
        std::copy(data.begin(), data.end(), b.begin() + 6);
        // The checksum covers both sector bytes as well as the data. Sector 0x3FF starts it at
        // 0x03 ^ 0xFF = 0xFC.
        uint8_t x = uint8_t((sector >> 8) ^ (sector & 0xFF));
        for (uint8_t d : data) x ^= d;
        b[6 + data.size()] = uint8_t(x + checksum_delta);
        return b;
    }
    std::string dir;
};

TEST_F(Card, ReadSectorZeroOfFormattedCard) {
    const auto r = rx_of(run(read_cmd(0)));
    const std::vector<uint8_t> head = {0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x00, 0x5C, 0x5D, 0x00, 0x00};
    EXPECT_EQ(head, std::vector<uint8_t>(r.begin(), r.begin() + 10));
    uint8_t formatted[MEMCARD_IMAGE_BYTES];
    memcard_format(formatted);
    EXPECT_EQ(std::vector<uint8_t>(formatted, formatted + 128), std::vector<uint8_t>(r.begin() + 10, r.begin() + 138));
    // Both bytes of sector number 0 are zero, so the XOR of the data alone gives the card's
    // checksum.
    uint8_t x = 0;
    for (int i = 0; i < 128; ++i) x ^= formatted[i];
    EXPECT_EQ(x, r[138]);
    EXPECT_EQ(0x47, r[139]);
    EXPECT_EQ(0x08, rx_of(run({0x81, 0x52}))[1]);  // FLAG unchanged by a read
}

TEST_F(Card, WriteThenReadBackAndFlagClears) {
    std::vector<uint8_t> data(128);
    // Values wrap at 256: index 86 gives 258, stored as 2.
    for (int i = 0; i < 128; ++i) data[i] = uint8_t(i * 3);
    const auto w = run(write_cmd(0x3FF, data));
    EXPECT_EQ(0x47, w.back().rx);
    EXPECT_FALSE(w.back().ack);
    const auto r = rx_of(run(read_cmd(0x3FF)));
    EXPECT_EQ(0x00, r[1]);  // FLAG after a completed write
    EXPECT_EQ(data, std::vector<uint8_t>(r.begin() + 10, r.begin() + 138));
    // Published to the file at once.
    std::ifstream f(dir + "/card1.mcd", std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(size_t(MEMCARD_IMAGE_BYTES), file.size());
    // Sector 0x3FF is the highest valid one and covers file bytes 130944 to 131071.
    EXPECT_EQ(data, std::vector<uint8_t>(file.begin() + 0x3FF * 128, file.begin() + 0x400 * 128));
}

TEST_F(Card, BadChecksumAndOutOfRangeSectors) {
    std::vector<uint8_t> data(128, 0x77);
    EXPECT_EQ(0x4E, run(write_cmd(5, data, 1)).back().rx);
    uint8_t sector[128], formatted[MEMCARD_IMAGE_BYTES];
    memcard_format(formatted);
    // Reads the slot directly, not through the port, to show that the refused write left the
    // formatted contents in place.
    ASSERT_EQ(0, memcard_read_sector(0, 5, sector));
    EXPECT_EQ(std::vector<uint8_t>(formatted + 5 * 128, formatted + 6 * 128), std::vector<uint8_t>(sector, sector + 128));
    const auto r = rx_of(run(read_cmd(0x400)));
    EXPECT_EQ(std::vector<uint8_t>(128, 0xFF), std::vector<uint8_t>(r.begin() + 10, r.begin() + 138));
    // An even number of 0xFF bytes cancels out under XOR, which leaves 0x04 ^ 0x00 from the sector
    // number.
    EXPECT_EQ(0x04, r[138]);
    EXPECT_EQ(0xFF, r[139]);
}

TEST_F(Card, Identification) {
    const auto r = run({0x81, 0x53, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x08, 0x5A, 0x5D, 0x04, 0x00, 0x00, 0x80}), rx_of(r));
    EXPECT_TRUE(r[6].ack);
    EXPECT_FALSE(r[7].ack);
}

// Leaves the port with no device routed, as a restored machine state can.
static void route_to_nobody() {
    std::vector<uint8_t> buf(k_sio_bytes);
    sio_snapshot_write(buf.data(), k_sio_bytes);
    // These are the last four bytes of the third section, which spans offsets 34 to 470. The rest
    // of the state goes back as it was saved, so the open exchange survives.
    buf[467] = buf[468] = buf[469] = buf[470] = 0;
    ASSERT_EQ(1, sio_snapshot_read(buf.data(), k_sio_bytes));
}

TEST_F(Card, PadPollParksAndResumesExchange) {
    // Sent by hand because run() would deselect at the end and close the exchange that has to be
    // parked.
    ctrl(0x1003);
    for (uint8_t b : {0x81, 0x52, 0x00, 0x00}) send(b);
    EXPECT_TRUE(sio_card_protocol_active());
    route_to_nobody();
    // A pad poll on slot 1 parks the card exchange.
    const auto p = std::vector<Reply>{send(0x01), send(0x42), send(0x00), send(0x00), send(0x00)};
    // A braced list is evaluated left to right, so the five bytes go out in order and p[1] is the
    // reply to 0x42.
    EXPECT_EQ(0x41, p[1].rx);
    EXPECT_TRUE(sio_card_protocol_active());
    route_to_nobody();
    // The next card byte on slot 1 resumes at the same state (sector MSB of a read).
    const Reply msb = send(0x00);
    EXPECT_EQ(0x00, msb.rx);
    EXPECT_TRUE(msb.ack);
    // The reply to the low sector byte echoes the high byte sent before it. With sector 0x0007
    // complete, the next reply is 0x5C, as in an uninterrupted read.
    EXPECT_EQ(0x00, send(0x07).rx);
    EXPECT_EQ(0x5C, send(0x00).rx);
    deselect();
    EXPECT_FALSE(sio_card_protocol_active());
}

TEST_F(Card, StateSectionSizesAndRefusals) {
    EXPECT_EQ(553u, sio_snapshot_bytes());
    uint32_t ends[5];
    ASSERT_EQ(5, sio_snapshot_section_ends(ends, 5));
    EXPECT_EQ((std::vector<uint32_t>{10, 34, 471, 529, 553}), std::vector<uint32_t>(ends, ends + 5));
    sio_set_pad_type(0, 2, 0x80, 0x80, 0x80, 0x80);
    run({0x01, 0x42, 0x00, 0x35, 0x00, 0x00, 0x00, 0x00, 0x00});
    std::vector<uint8_t> buf(k_sio_bytes);
    ASSERT_EQ(1, sio_snapshot_write(buf.data(), k_sio_bytes));
    for (uint32_t n : {553u, 549u, 547u, 545u, 537u}) EXPECT_EQ(1, sio_snapshot_validate(buf.data(), n)) << n;
    for (uint32_t n : {552u, 548u, 546u, 0u, 600u}) EXPECT_EQ(0, sio_snapshot_validate(buf.data(), n)) << n;
    ASSERT_EQ(1, sio_snapshot_read(buf.data(), 545));
    // Starting at 9 shows that the zero was really reported and is not just the variable's initial
    // value.
    uint8_t cmd = 9, strength = 9;
    sio_get_pad_jogcon_motor(0, &cmd, &strength);
    EXPECT_EQ(0, cmd);  // JogCon fields zero for a 545-byte payload
    // A data index far outside the sector buffer refuses the whole section.
    std::vector<uint8_t> bad = buf;
    // The offset is 34 + 141 = 175, just after the 128-byte sector buffer in the third section. An
    // index of 200 would point beyond that buffer.
    bad[34 + 4 + 4 + 1 + 2 + 1 + 1 + 128] = 200;
    const uint32_t stat_before = sio_peek_stat();
    EXPECT_EQ(0, sio_snapshot_read(bad.data(), k_sio_bytes));
    EXPECT_EQ(stat_before, sio_peek_stat());
    std::vector<uint8_t> again(k_sio_bytes);
    sio_snapshot_write(again.data(), k_sio_bytes);
    ASSERT_EQ(1, sio_snapshot_read(buf.data(), k_sio_bytes));
}

TEST_F(Card, SectionWrittenAfterAReadIsByteIdentical) {
    sio_set_pad_type(0, 2, 0x90, 0x70, 0x80, 0x80);
    run({0x01, 0x43, 0x00, 0x01, 0x00});
    run({0x01, 0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
    run({0x01, 0x43, 0x00, 0x00, 0x00});
    run({0x01, 0x42, 0x00, 0x35, 0x00, 0x00, 0x00, 0x00, 0x00});
    // Slot 1 parked mid-read and a byte still shifting: every part of the section moves.
    ctrl(0x1003);
    // Twelve bytes stop the read of sector 0x0021 after its first two data bytes, replies 10 and
    // 11.
    for (uint8_t b : {0x81, 0x52, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) send(b);
    sio_write(kData, 0x00);
    // Only 500 of the byte's 1088 cycles pass, so the section is saved with 588 still to go.
    sio_advance(500);
    std::vector<uint8_t> first(k_sio_bytes);
    ASSERT_EQ(1, sio_snapshot_write(first.data(), k_sio_bytes));
    const uint32_t seq = sio_get_seq();

    power_on();
    ASSERT_EQ(1, sio_snapshot_read(first.data(), k_sio_bytes));
    // The byte counter comes back as it ran, not as the pending byte's number.
    EXPECT_EQ(seq, sio_get_seq());
    std::vector<uint8_t> second(k_sio_bytes);
    ASSERT_EQ(1, sio_snapshot_write(second.data(), k_sio_bytes));
    EXPECT_EQ(first, second);
    std::vector<uint8_t> fresh(k_sio_bytes);
    power_on();
    sio_snapshot_write(fresh.data(), k_sio_bytes);
    // Guards the comparison above: if the set-up had changed nothing, equal sections would prove
    // little.
    EXPECT_NE(fresh, first);

    // Older, shorter payloads: the fields they carry come back unchanged.
    for (uint32_t n : {549u, 547u, 545u, 537u}) {
        // Resetting on each pass keeps fields beyond n from lingering from the previous load. Only
        // the first n bytes are compared below.
        power_on();
        ASSERT_EQ(1, sio_snapshot_read(first.data(), n)) << n;
        std::vector<uint8_t> again(k_sio_bytes);
        sio_snapshot_write(again.data(), k_sio_bytes);
        EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + n), std::vector<uint8_t>(again.begin(), again.begin() + n)) << n;
    }
}

TEST_F(Card, PowerOnResetsClearPortPadCardsAndCounters) {
    std::vector<uint8_t> fresh(k_sio_bytes);
    // The reference section is taken with no card inserted; everything after it is there to move
    // the state away from this.
    power_on();
    sio_snapshot_write(fresh.data(), k_sio_bytes);
    memcard_init_slots(dir.c_str(), nullptr);
    sio_set_pad_connected(0, 1);
    sio_set_pad_state_slot(0, 0x1234);
    sio_set_legacy_cfg(1);
    run(read_cmd(2));
    run({0x81, 0x52, 0x00});
    // Leaves the port selected with a card command begun, so the reset has to end an open
    // exchange.
    ctrl(0x1003);
    send(0x81);
    ASSERT_NE(0u, sio_get_mc_probe_count());
    ASSERT_NE(0u, sio_get_tx_writes());
    ASSERT_NE(0u, sio_get_seq());
    const auto card_file = [&] {
        // Opens the file anew on each call, so the comparison sees what is on disk and not the
        // slot's memory.
        std::ifstream f(dir + "/card1.mcd", std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    const auto file_before = card_file();

    sio_pad_power_on_reset();
    EXPECT_EQ(0, sio_get_pad_connected(0));
    // Buttons are active low, so 0xFFFF means that none is pressed.
    EXPECT_EQ(0xFFFF, sio_get_pad_buttons());
    EXPECT_EQ(0, sio_get_legacy_cfg());

    sio_power_on_reset();
    EXPECT_EQ(0u, sio_get_mc_probe_count());
    EXPECT_EQ(0u, sio_get_mc_read_count());
    EXPECT_EQ(0u, sio_get_mc_max_state());
    EXPECT_EQ(0u, sio_get_tx_writes());
    EXPECT_EQ(0u, sio_get_seq());
    EXPECT_EQ(0u, sio_get_card_txns(nullptr, nullptr, nullptr));
    EXPECT_EQ(0, sio_card_handoff_armed());
    EXPECT_FALSE(sio_card_protocol_active());
    std::vector<uint8_t> now(k_sio_bytes);
    sio_snapshot_write(now.data(), k_sio_bytes);
    // The cards are still inserted here, unlike when the reference was taken, so card presence
    // does not show in this section.
    EXPECT_EQ(fresh, now);

    ASSERT_TRUE(memcard_is_present(0));
    memcard_power_on_reset();
    EXPECT_FALSE(memcard_is_present(0));
    EXPECT_FALSE(memcard_is_present(1));
    uint8_t sector[128];
    EXPECT_EQ(-1, memcard_read_sector(0, 0, sector));
    EXPECT_EQ(file_before, card_file());  // the card's file stays as it was
}
