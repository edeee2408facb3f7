// Commands whose answers depend on the drive's motion: Stop and MotorOn and
// their second responses, the position reports, Getparam and ReadS.
#include <gtest/gtest.h>

#include "tests/runtime/cdrom/drive/cdrom_test_support.h"

using namespace cdtest;

class CdromCommands : public DriveTest {};

// The motor delay scales with the speed divisor (or the fast-read rate), with
// 500 cycles at least.
TEST_F(CdromCommands, StopAndMotorOnSecondResponsesFollowTheMotorDelay) {
    struct Case {
        int32_t divisor;
        int32_t rate;
        uint64_t delay;
    } cases[] = {{1, 32, 30000}, {2, 32, 15000}, {4, 32, 7500}, {0, 32, 17640}, {0, 4096, 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "divisor " << c.divisor << " rate " << c.rate);
        cdrom_power_on_reset();
        mount_raw();
        g_disc_speed_divisor = c.divisor;
        cdrom_set_instant_rate(c.rate);
        // Motor running: MotorOn is an error, Stop answers and spins down.
        command(0x07);
        EXPECT_EQ(5, irq_flag());
        EXPECT_EQ((std::vector<uint8_t>{0x03, 0x20}), response());
        ack();
        EXPECT_EQ(std::vector<uint8_t>{0x02}, ask(0x08));
        Irq stopped = next_irq();
        EXPECT_EQ(2, stopped.type);
        EXPECT_EQ(c.delay, stopped.waited);
        EXPECT_EQ(std::vector<uint8_t>{0x00}, stopped.response);
        // Motor stopped: MotorOn answers, then reports the motor on.
        EXPECT_EQ(std::vector<uint8_t>{0x00}, ask(0x07));
        Irq started = next_irq();
        EXPECT_EQ(2, started.type);
        EXPECT_EQ(c.delay, started.waited);
        EXPECT_EQ(std::vector<uint8_t>{0x02}, started.response);
        EXPECT_EQ(std::vector<uint8_t>{0x02}, ask(0x01));
    }
}

TEST_F(CdromCommands, StopDuringAReadOrPlayEndsItAndClearsThoseBits) {
    struct Case {
        const char* what;
        bool audio;
        uint8_t first;  // Stop's first response
    } cases[] = {{"read", false, 0x02}, {"audio", true, 0x02}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cdrom_power_on_reset();
        mount_cue({30});
        if (c.audio) {
            ask(0x03, {0x02});
        } else {
            setloc_lba(16);
            ask(0x06);
        }
        advance(451584 * 3);
        if (irq_flag()) ack();
        captured_audio().clear();
        EXPECT_EQ(std::vector<uint8_t>{c.first}, ask(0x08));
        const Irq done = next_irq();
        EXPECT_EQ(2, done.type);
        EXPECT_EQ(30000u, done.waited);
        advance(451584 * 3);
        EXPECT_EQ(0, irq_flag());
        EXPECT_TRUE(captured_audio().empty());
    }
}

// GetlocL answers with the last sector's header and subheader; GetlocP with
// the position of the next one.
TEST_F(CdromCommands, GetlocDuringARead) {
    struct Case {
        const char* image;
        std::vector<uint8_t> locl_before;  // nothing read yet: the Setloc target
        std::vector<uint8_t> locl_16, locl_17;
    } cases[] = {
        {"raw",
         {0x00, 0x02, 0x16, 0x02, 0, 0, 0, 0},
         {0x00, 0x02, 0x16, 0x02, 0, 0, 0x08, 0},
         {0x00, 0x02, 0x17, 0x02, 0, 0, 0x08, 0}},
        {"cooked",
         {0x00, 0x02, 0x16, 0x02, 0, 0, 0, 0},
         {0x00, 0x02, 0x16, 0x02, 0, 0, 0, 0},
         {0x00, 0x02, 0x17, 0x02, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        cdrom_power_on_reset();
        if (std::string(c.image) == "raw") {
            mount_raw();
        } else {
            kelvane_test::write_cooked_image(dir + "/disc.iso", sectors);
            mount("disc.iso");
        }
        setloc_lba(16);
        ask(0x15);  // SeekL takes the target as the read position
        EXPECT_EQ(2, next_irq().type);
        EXPECT_EQ(c.locl_before, ask(0x10));
        ask(0x06);
        EXPECT_EQ(1, next_irq().type);
        EXPECT_EQ(c.locl_16, ask(0x10));
        EXPECT_EQ((std::vector<uint8_t>{0x01, 0x01, 0x00, 0x00, 0x17, 0x00, 0x02, 0x17}), ask(0x11));
        EXPECT_EQ(1, next_irq().type);
        EXPECT_EQ(c.locl_17, ask(0x10));
        EXPECT_EQ((std::vector<uint8_t>{0x01, 0x01, 0x00, 0x00, 0x18, 0x00, 0x02, 0x18}), ask(0x11));
    }
}

// While CD audio plays, GetlocP follows the played sector within its track.
TEST_F(CdromCommands, GetlocPDuringCdAudio) {
    mount_cue({5, 80});
    struct Case {
        int track;
        uint32_t played;  // sectors played before asking
    } cases[] = {{2, 0}, {2, 3}, {3, 0}, {3, 77}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "track " << c.track << " after " << c.played);
        ask(0x03, {bcd(uint32_t(c.track))});
        advance(451584 * uint64_t(c.played));
        const uint32_t lba = start_of(c.track) + c.played;
        const uint32_t rel = c.played, abs = lba + 150;
        EXPECT_EQ((std::vector<uint8_t>{bcd(uint32_t(c.track)), 0x01, bcd(rel / 4500), bcd((rel / 75) % 60),
                                        bcd(rel % 75), bcd(abs / 4500), bcd((abs / 75) % 60), bcd(abs % 75)}),
                  ask(0x11));
        ask(0x09);
        next_irq();
    }
}

TEST_F(CdromCommands, GetparamReportsModeAndFilter) {
    mount_raw();
    struct Case {
        uint8_t mode, file, channel;
    } cases[] = {{0x00, 0, 0}, {0xA8, 3, 4}, {0x48, 1, 31}, {0xFF, 255, 255}};
    for (const auto& c : cases) {
        ask(0x0E, {c.mode});
        ask(0x0D, {c.file, c.channel});
        EXPECT_EQ((std::vector<uint8_t>{0x02, c.mode, 0x00, c.file, c.channel}), ask(0x0F)) << int(c.mode);
    }
    ask(0x0D, {9});  // one byte: the filter stays
    EXPECT_EQ((std::vector<uint8_t>{0x02, 0xFF, 0x00, 255, 255}), ask(0x0F));
}

// ReadS streams like ReadN; a repeated read command with no new target keeps
// the stream, a new target restarts it.
TEST_F(CdromCommands, ReadNAndReadSDeliverTheSameStream) {
    for (uint8_t cmd : {uint8_t(0x06), uint8_t(0x1B)}) {
        SCOPED_TRACE(int(cmd));
        cdrom_power_on_reset();
        mount_raw();
        setloc_lba(20);
        EXPECT_EQ(std::vector<uint8_t>{0x22}, ask(cmd));
        const Irq first = next_irq();
        EXPECT_EQ(1, first.type);
        EXPECT_EQ(903168u, first.waited);
        port(3, 0x80);
        std::vector<uint8_t> head;
        for (int i = 0; i < 8; ++i) head.push_back(rd(2));
        port(3, 0x00);
        EXPECT_EQ(std::vector<uint8_t>(sectors[20].begin(), sectors[20].begin() + 8), head);
        EXPECT_EQ(std::vector<uint8_t>{0x22}, ask(cmd));  // stream continues
        EXPECT_EQ(451584u, next_irq().waited);
        setloc_lba(22);  // the next position: nothing restarts
        ask(cmd);
        EXPECT_EQ(451584u, next_irq().waited);
        EXPECT_EQ(22, cdrom_get_delivered_lba());
        setloc_lba(30);  // elsewhere: a new stream
        ask(cmd);
        EXPECT_EQ(903168u, next_irq().waited);
        EXPECT_EQ(30, cdrom_get_delivered_lba());
    }
}
