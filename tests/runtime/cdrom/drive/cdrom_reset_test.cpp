// Power-on reset of the drive: machine state, counters and every diagnostic
// ring go back to their first state; the disc stays in the tray.
#include <gtest/gtest.h>

#include "tests/runtime/cdrom/drive/cdrom_test_support.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

using namespace cdtest;
using namespace kelvane_test;

namespace {
std::vector<int16_t> g_audio;
void capture(const int16_t* f, int n) { g_audio.insert(g_audio.end(), f, f + 2 * n); }

// Leaves a drive that has read, played, counted and logged.
void dirty_the_drive() {
    port(0, 2);
    port(2, 0x40);  // left to left at half volume
    port(0, 3);
    port(3, 0x20);  // apply
    port(0, 1);
    port(2, 0x07);  // enable INT1-3 only
    command(0x0E, {0x80});
    ack();
    command(0x02, {0x00, 0x02, 0x16});
    ack();
    command(0x06);
    ack();
    advance(451584 - 10);
    command(0x01);  // INT3 outstanding while sectors arrive: held and lost INT1s
    advance(2 * 225792 + 20);
}
}  // namespace

class CdromReset : public ::testing::Test {
protected:
    void SetUp() override {
        cdrom_power_on_reset();
        cdrom_diag_record(1);  // a reader, so the trace has records to clear
        psx_cycle_count = 1000;
        i_stat = 0;
        g_audio.clear();
        dir = test_out_dir();
        sectors = build_iso_sectors(sample_iso_files(), "CDRESET", 40);
        write_raw_image(dir + "/reset.bin", sectors);
        cdrom_init((dir + "/reset.bin").c_str());
    }
    void TearDown() override {
        cdrom_diag_record(0);
        cdrom_set_audio_sink(nullptr);
        cdrom_power_on_reset();
    }
    std::string dir;
    std::vector<std::vector<uint8_t>> sectors;
};

TEST_F(CdromReset, PowerOnClearsStateCountersAndRings) {
    dirty_the_drive();
    CdromDebugSnapshot before;
    cdrom_debug_snapshot(&before);
    ASSERT_GT(before.int1_lost, 0u);
    ASSERT_GT(cdrom_debug_get_trace(nullptr), 0u);
    ASSERT_GT(cdrom_debug_get_command_history(nullptr), 0u);
    ASSERT_GT(cdrom_debug_get_sector_history(nullptr), 0u);
    ASSERT_GT(cdrom_timing_total(), 0u);
    ASSERT_GT(cdrom_get_burst_total(), 0u);
    cdrom_set_instant_rate(7);
    cdrom_set_game_speed(4);
    g_disc_speed_divisor = 0;

    cdrom_power_on_reset();

    CdromDebugSnapshot s;
    cdrom_debug_snapshot(&s);
    EXPECT_EQ(0x1F, s.irq_enable);
    EXPECT_EQ(0, s.irq_flag);
    EXPECT_EQ(0x02, s.stat_reg);  // disc present, lid closed
    EXPECT_EQ(0, s.mode_reg);
    EXPECT_EQ(0, s.reading);
    EXPECT_EQ(0, s.param_count);
    EXPECT_EQ(0, s.response_count);
    EXPECT_EQ(0, s.queued_valid);
    EXPECT_EQ(0, s.fifo_size);
    EXPECT_EQ(0, s.pending_dataready);
    EXPECT_EQ(-1, s.last_lba);
    EXPECT_EQ(1, s.speed_divisor);
    EXPECT_EQ(0u, s.int1_pended);
    EXPECT_EQ(0u, s.int1_lost);
    EXPECT_EQ(0u, s.ring_starved);
    EXPECT_EQ(0u, s.ring_dropped);
    EXPECT_EQ(0u, cdrom_get_dataready_fires());
    EXPECT_EQ(-1, cdrom_get_setloc_lba());
    EXPECT_EQ(-1, cdrom_get_delivered_lba());
    EXPECT_EQ(0, cdrom_xa_stream_active());
    EXPECT_EQ(0u, cdrom_debug_get_trace(nullptr));
    EXPECT_EQ(0u, cdrom_debug_get_command_history(nullptr));
    EXPECT_EQ(0u, cdrom_debug_get_sector_history(nullptr));
    EXPECT_EQ(0u, cdrom_timing_total());
    EXPECT_EQ(0u, cdrom_get_burst_total());
    EXPECT_EQ(32, cdrom_get_instant_rate());
    EXPECT_EQ(1, g_game_divisor);
    EXPECT_EQ(1, cdrom_has_disc());  // the disc stays in the tray
    EXPECT_EQ(0, cdrom_load_in_progress());
}

TEST_F(CdromReset, DriveWorksAfterPowerOnAsAfterBringUp) {
    dirty_the_drive();
    cdrom_power_on_reset();
    command(0x02, {0x00, 0x02, 0x16});
    ack();
    command(0x06);
    ack();
    EXPECT_EQ(903168u, wait_irq());  // single speed again, first sector after twice the base time
    EXPECT_EQ(1, irq_flag());
}

// Unity volume after power-on; a re-init keeps the matrix the guest applied.
TEST_F(CdromReset, VolumeMatrixIsUnityAtPowerOnAndSurvivesReinit) {
    const uint32_t n = uint32_t(sectors.size());
    write_raw_image(dir + "/data.bin", sectors);
    write_audio_track(dir + "/a2.bin", n, 2);
    write_text(dir + "/reset.cue",
               "FILE \"data.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
               "FILE \"a2.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n");
    cdrom_set_audio_sink(capture);
    const auto sector = make_audio_sector(n);
    const int16_t* expect = reinterpret_cast<const int16_t*>(sector.data());
    auto play_first_frame = [&]() {
        cdrom_init((dir + "/reset.cue").c_str());
        g_audio.clear();
        command(0x03, {0x02});
        ack();
        advance(451584);
        EXPECT_FALSE(g_audio.empty());
        return g_audio.empty() ? std::vector<int16_t>{} : std::vector<int16_t>{g_audio[0], g_audio[1]};
    };
    port(0, 2);
    port(2, 0x00);  // left to left silenced
    port(0, 3);
    port(3, 0x20);
    EXPECT_EQ((std::vector<int16_t>{0, expect[1]}), play_first_frame());
    cdrom_power_on_reset();
    EXPECT_EQ((std::vector<int16_t>{expect[0], expect[1]}), play_first_frame());
}
