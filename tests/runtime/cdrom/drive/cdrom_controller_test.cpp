/*
 * Tests the CD-ROM controller's port protocol on a small raw data image: commands go in, and
 * status, interrupt flag and response bytes come out. The fixture resets the drive and mounts a
 * fresh image for each test, so tests share no drive position. The usual cycle is command, check
 * the flag and response, then acknowledge; an unacknowledged flag holds back the next command.
 * Where a second response or a delay matters, guest time is moved by hand and i_stat bit 2 shows
 * whether the interrupt reached the CPU side.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/core/timing/irq.h"
#include "tests/runtime/cdrom/drive/cdrom_test_support.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

using namespace cdtest;
using namespace kelvane_test;

class CdromController : public ::testing::Test {
protected:
    void SetUp() override {
        cdrom_power_on_reset();
        dir = test_out_dir();
        auto sectors = build_iso_sectors(sample_iso_files(), "CDTEST", 40);
        write_raw_image(dir + "/disc.bin", sectors);
        // The clock starts at a fixed nonzero value, so delays are checked as differences from it
        // and not as absolute cycle counts.
        psx_cycle_count = 1000;
        cdrom_init((dir + "/disc.bin").c_str());
        i_stat = 0;
    }
    void TearDown() override { cdrom_init(nullptr); }
    std::string dir;
};

// The first INT3 stays latched, so the second command shows as busy in status bit 7 and the first
// response remains readable. The acknowledge alone releases the queued command; the test advances
// no time in between.
TEST_F(CdromController, CommandDuringUnacknowledgedIrqIsQueued) {
    command(0x01);
    EXPECT_EQ(3, irq_flag());
    command(0x19, {0x20});
    EXPECT_TRUE(rd(0) & 0x80);  // queued command waits
    EXPECT_EQ(std::vector<uint8_t>({0x02}), response());
    ack();
    EXPECT_FALSE(rd(0) & 0x80);
    EXPECT_EQ(3, irq_flag());
    EXPECT_EQ(std::vector<uint8_t>({0x94, 0x09, 0x19, 0xC0}), response());  // Test 0x20: no status byte
}

TEST_F(CdromController, NewCommandCancelsOutstandingSecondResponse) {
    command(0x0A);  // Init: INT2 after 131072 cycles
    ack();
    command(0x01);  // Getstat cancels it
    ack();
    // 200000 cycles go well past Init's 131072, so an INT2 that had survived the second command
    // would be latched by now.
    advance(200000);
    EXPECT_EQ(0, irq_flag());
}

TEST_F(CdromController, SetlocValidationAndTarget) {
    // The bytes are BCD minute, second and frame, and LBA 0 lies 150 frames in: 2 * 75 + 0 - 150 =
    // 0.
    command(0x02, {0x00, 0x02, 0x00});
    EXPECT_EQ(3, irq_flag());
    EXPECT_EQ(0, cdrom_get_setloc_lba());
    ack();
    // 0x1A has a low digit above 9, so it is not BCD. The command fails with INT5 and leaves the
    // earlier target in place.
    command(0x02, {0x1A, 0x00, 0x00});
    EXPECT_EQ(5, irq_flag());
    EXPECT_EQ(std::vector<uint8_t>({0x03, 0x10}), response());
    EXPECT_EQ(0, cdrom_get_setloc_lba());
    ack();
    command(0x02, {0x00, 0x02});  // too few bytes: nothing changes
    EXPECT_EQ(3, irq_flag());
    ack();
}

TEST_F(CdromController, GetlocPWithoutAudio) {
    command(0x02, {0x00, 0x02, 0x10});
    ack();
    command(0x15);  // SeekL moves the read position
    ack();
    wait_irq();
    ack();
    command(0x11);
    const auto r = response();
    ASSERT_EQ(8u, r.size());
    EXPECT_EQ(0x01, r[0]);
    EXPECT_EQ(0x01, r[1]);
    // Ten frames into the track, the relative time is 00:00:10, and the absolute time adds the two
    // seconds before LBA 0.
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0x10}), std::vector<uint8_t>(r.begin() + 2, r.begin() + 5));
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x02, 0x10}), std::vector<uint8_t>(r.begin() + 5, r.end()));
}

TEST_F(CdromController, PartialAcknowledgeKeepsTheLatch) {
    cdrom_write(0x1F801800, 1);
    command(0x01);
    advance(6000);
    EXPECT_TRUE(i_stat & 4);
    // Cleared by hand so that the later check can only see a new raise, not the one from the first
    // 6000 cycles.
    i_stat = 0;
    ack(0x01);  // INT3 = bits 0 and 1: only bit 0 acknowledged
    EXPECT_EQ(2, irq_flag());
    advance(6000);
    EXPECT_FALSE(i_stat & 4);  // still latched: no second raise
    ack(0x02);
    command(0x01);
    advance(6000);
    EXPECT_TRUE(i_stat & 4);
}

TEST_F(CdromController, ResponsesReachTheControllerAfterFiveThousandCycles) {
    command(0x01);
    advance(4999);
    EXPECT_FALSE(i_stat & 4);
    advance(1);
    EXPECT_TRUE(i_stat & 4);
}

TEST_F(CdromController, PauseAtLbaZeroSingleSpeed) {
    command(0x02, {0x00, 0x02, 0x00});
    ack();
    command(0x06);
    ack();
    EXPECT_TRUE(cdrom_data_read_active());
    command(0x09);  // read position is LBA 0
    ack();
    const uint64_t start = psx_cycle_count;
    EXPECT_EQ(2249168u, wait_irq());
    EXPECT_EQ(2, irq_flag());
    EXPECT_EQ(2249168u, psx_cycle_count - start);
}

TEST_F(CdromController, ErrorsForUnassignedCommandsAndNoDisc) {
    command(0x1F);
    EXPECT_EQ(5, irq_flag());
    EXPECT_EQ(std::vector<uint8_t>({0x03}), response());
    ack();
    cdrom_init(nullptr);
    // The image stays mounted across a null init; unmount by mounting a missing path.
    cdrom_init((dir + "/missing.bin").c_str());
    struct Case {
        uint8_t cmd;
        // A failed command still replies with its status byte. 0x15 is 0x11 with bit 2 also set,
        // and only command 0x14 adds a second byte here.
        std::vector<uint8_t> reply;
    } cases[] = {{0x06, {0x11}}, {0x14, {0x11, 0x80}}, {0x15, {0x15}}, {0x03, {0x11}}};
    for (const auto& c : cases) {
        command(c.cmd);
        EXPECT_EQ(5, irq_flag()) << int(c.cmd);
        EXPECT_EQ(c.reply, response()) << int(c.cmd);
        ack();
    }
    command(0x1A);  // GetID without disc: INT3 then INT5
    ack();
    wait_irq();
    EXPECT_EQ(5, irq_flag());
    EXPECT_EQ(std::vector<uint8_t>({0x18, 0x80}), response());
}

TEST_F(CdromController, GetIdAndTrackQueries) {
    command(0x1A);
    ack();
    EXPECT_EQ(33868u, wait_irq());
    EXPECT_EQ(2, irq_flag());
    const auto id = response();
    ASSERT_EQ(8u, id.size());
    EXPECT_EQ(0x20, id[2]);
    EXPECT_EQ('S', id[4]);
    ack();
    command(0x13);
    EXPECT_EQ(std::vector<uint8_t>({0x02, 0x01, 0x01}), response());
    ack();
    // The reply holds minutes and seconds but no frames: 59 + 150 = 209 frames is 2 seconds and 59
    // frames, so the seconds byte is 2.
    command(0x14, {0x00});  // lead-out of a 59-sector disc: 00:02:59 -> LBA 59 + 150
    const auto td = response();
    ASSERT_EQ(3u, td.size());
    EXPECT_EQ(0x00, td[1]);
    EXPECT_EQ(0x02, td[2]);
    ack();
}

// Status bit 4 is clear when the parameter FIFO is full and bit 3 is set when it is empty, so the
// two checks after the writes together mean full and not empty.
TEST_F(CdromController, FifoBoundsHoldWhateverTheGuestWrites) {
    for (int i = 0; i < 40; ++i) port(2, uint8_t(i));  // 17th byte onwards dropped
    EXPECT_FALSE(rd(0) & 0x10);                      // FIFO full
    EXPECT_FALSE(rd(0) & 0x08);
    for (int i = 0; i < 40; ++i) (void)rd(1);  // empty response FIFO reads 0
    EXPECT_EQ(0, rd(1));
    EXPECT_EQ(0, rd(2));  // no data
    ack(0x40);            // clears the parameter FIFO
    EXPECT_TRUE(rd(0) & 0x08);
}
