// The shell: opening it stops the drive and raises INT5, the drive refuses
// the disc while it is open, and it closes by itself two seconds later with
// the shell-opened bit kept until a Getstat has reported it.
#include <gtest/gtest.h>

#include "tests/runtime/cdrom/drive/cdrom_test_support.h"

using namespace cdtest;

namespace {
constexpr uint64_t k_lid_open = 67737600;
}

class CdromLid : public DriveTest {};

TEST_F(CdromLid, OpeningRaisesInt5WithTheShellStatus) {
    mount_raw();
    debug_force_cd_reinsert();
    EXPECT_EQ(5, irq_flag());
    EXPECT_EQ((std::vector<uint8_t>{0x11, 0x08}), response());
    EXPECT_EQ(0, cdrom_has_disc());
    advance(4999);
    EXPECT_FALSE(i_stat & 4);
    advance(1);
    EXPECT_TRUE(i_stat & 4);  // the usual presentation delay
    ack();
    EXPECT_EQ(std::vector<uint8_t>{0x11}, ask(0x01));  // open: the latch stays
    EXPECT_EQ(std::vector<uint8_t>{0x11}, ask(0x01));
}

TEST_F(CdromLid, OpeningWhileAFlagIsPendingWaitsForTheAcknowledge) {
    mount_raw();
    command(0x01);
    debug_force_cd_reinsert();
    EXPECT_EQ(3, irq_flag());
    EXPECT_EQ(std::vector<uint8_t>{0x02}, response());
    ack(0x01);  // part of INT3 only: the lid still waits
    EXPECT_EQ(2, irq_flag());
    ack(0x02);
    EXPECT_EQ(5, irq_flag());
    EXPECT_EQ((std::vector<uint8_t>{0x11, 0x08}), response());
}

TEST_F(CdromLid, CommandsThatNeedTheDiscAreRefusedWhileOpen) {
    mount_cue({5});
    debug_force_cd_reinsert();
    ack();
    struct Case {
        uint8_t cmd;
        std::vector<uint8_t> params;
        std::vector<uint8_t> reply;
    } cases[] = {
        {0x06, {}, {0x11}},           // ReadN
        {0x1B, {}, {0x11}},           // ReadS
        {0x15, {}, {0x15}},           // SeekL
        {0x16, {}, {0x15}},           // SeekP
        {0x03, {0x02}, {0x11}},       // Play
        {0x14, {0x01}, {0x11, 0x80}}  // GetTD
    };
    for (const auto& c : cases) {
        command(c.cmd, c.params);
        EXPECT_EQ(5, irq_flag()) << int(c.cmd);
        EXPECT_EQ(c.reply, response()) << int(c.cmd);
        ack();
    }
    EXPECT_EQ(0, cdrom_data_read_active());
    command(0x1A);  // GetID: INT3, then no disc
    EXPECT_EQ(3, irq_flag());
    ack();
    const Irq id = next_irq();
    EXPECT_EQ(5, id.type);
    EXPECT_EQ((std::vector<uint8_t>{0x19, 0x80}), id.response);
}

TEST_F(CdromLid, OpeningStopsAReadAndCdAudio) {
    struct Case {
        const char* what;
        bool audio;
    } cases[] = {{"read", false}, {"audio", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cdrom_power_on_reset();
        mount_cue({20});
        if (c.audio) {
            ask(0x03, {0x02});
            advance(451584 * 2);
        } else {
            setloc_lba(16);
            ask(0x06);
        }
        captured_audio().clear();
        debug_force_cd_reinsert();
        EXPECT_EQ(5, irq_flag());
        ack();
        EXPECT_EQ(0, cdrom_data_read_active());
        advance(451584 * 6);
        EXPECT_EQ(0, irq_flag());  // no sector, no report, no end of track
        EXPECT_TRUE(captured_audio().empty());
        EXPECT_EQ(std::vector<uint8_t>{0x11}, ask(0x01));  // playing and reading bits gone
    }
}

// After two seconds the shell closes; the first Getstat still shows it was
// opened, and clears that.
TEST_F(CdromLid, ClosingKeepsTheShellBitForOneGetstat) {
    struct Case {
        bool mounted;
        std::vector<uint8_t> getstats;
    } cases[] = {{true, {0x12, 0x02, 0x02}}, {false, {0x10, 0x10, 0x10}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mounted);
        cdrom_power_on_reset();
        psx_cycle_count = 1000;
        if (c.mounted) mount_raw();
        else mount("missing.bin");
        debug_force_cd_reinsert();
        ack();
        advance(k_lid_open - 10);
        EXPECT_EQ(std::vector<uint8_t>{0x11}, ask(0x01));
        advance(10);
        EXPECT_EQ(c.mounted ? 1 : 0, cdrom_has_disc());
        for (uint8_t want : c.getstats) EXPECT_EQ(std::vector<uint8_t>{want}, ask(0x01));
    }
}

TEST_F(CdromLid, ReadsWorkAgainOnceClosed) {
    mount_raw();
    debug_force_cd_reinsert();
    ack();
    advance(k_lid_open);
    setloc_lba(16);
    EXPECT_EQ(std::vector<uint8_t>{0x32}, ask(0x06));  // shell bit still set, now reading
    const Irq first = next_irq();
    EXPECT_EQ(1, first.type);
    EXPECT_EQ(903168u, first.waited);
}

// The shell does not close while its INT5 still waits to be shown.
TEST_F(CdromLid, ClosingWaitsForTheOpeningInterrupt) {
    mount_raw();
    command(0x01);
    debug_force_cd_reinsert();
    advance(k_lid_open + 1000);
    EXPECT_EQ(0, cdrom_has_disc());
    ack();  // INT3 goes, the lid's INT5 follows
    EXPECT_EQ(5, irq_flag());
    ack();
    advance(1);
    EXPECT_EQ(1, cdrom_has_disc());
    EXPECT_EQ(std::vector<uint8_t>{0x12}, ask(0x01));
}

// A lid held open, as at a power-on with the shell open: the drive reports it
// as it does any open shell, and it never closes by itself.
TEST_F(CdromLid, AHeldLidStaysOpen) {
    mount_raw();
    cdrom_hold_lid_open();
    EXPECT_EQ(5, irq_flag());
    EXPECT_EQ((std::vector<uint8_t>{0x11, 0x08}), response());
    ack();
    advance(k_lid_open * 3);
    EXPECT_EQ(0, cdrom_has_disc());
    EXPECT_EQ(std::vector<uint8_t>{0x11}, ask(0x01));
    command(0x06);
    EXPECT_EQ(5, irq_flag());
    ack();
}

// A failed drive takes every command and answers none.
TEST_F(CdromLid, AnUnresponsiveDriveAnswersNothing) {
    mount_raw();
    cdrom_set_unresponsive(1);
    for (uint8_t cmd : {0x01, 0x0A, 0x1A, 0x06}) {
        command(cmd);
        EXPECT_GE(wait_irq(2000000), 2000000u) << int(cmd);
        EXPECT_EQ(0, irq_flag()) << int(cmd);
        EXPECT_TRUE(response().empty()) << int(cmd);
    }
    cdrom_set_unresponsive(0);
    EXPECT_EQ(std::vector<uint8_t>{0x02}, ask(0x01));
}
