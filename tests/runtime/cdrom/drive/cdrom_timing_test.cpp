/*
 * Checks the exact cycle at which the drive raises its interrupts, and what it hands over with
 * them: data sectors, DMA words, CD audio and decoded XA audio. Each test writes a small image,
 * mounts it, sends commands through the ports and then moves guest time with advance() or
 * wait_irq(). Port writes do not move psx_cycle_count in these helpers, so a wait counted after a
 * command starts at that command. Sound arrives through a sink in g_audio, which the tests share
 * and SetUp clears.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "tests/runtime/cdrom/drive/cdrom_test_support.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

using namespace cdtest;
using namespace kelvane_test;

namespace {
std::vector<int16_t> g_audio;
// The sink gets only samples and a count, so the target has to live outside the fixture. n counts
// stereo frames, hence 2 * n values.
void capture(const int16_t* f, int n) { g_audio.insert(g_audio.end(), f, f + 2 * n); }
}  // namespace

class CdromTiming : public ::testing::Test {
protected:
    void SetUp() override {
        cdrom_power_on_reset();
        dir = test_out_dir();
        sectors = build_iso_sectors(sample_iso_files(), "CDTEST", 40);
        psx_cycle_count = 1000;
        i_stat = 0;
        g_audio.clear();
        cdrom_set_audio_sink(capture);
        // Tests may change the divisor and the rate, so both are set again before each one. With
        // divisor 1 a single-speed sector takes 451584 cycles, which is 33868800 / 75.
        g_disc_speed_divisor = 1;
        cdrom_set_instant_rate(32);
    }
    void TearDown() override {
        cdrom_set_audio_sink(nullptr);
        g_disc_speed_divisor = 1;
        cdrom_init(nullptr);
    }
    void mount_raw() {
        write_raw_image(dir + "/disc.bin", sectors);
        cdrom_init((dir + "/disc.bin").c_str());
    }
    // Data track plus two 5-sector audio tracks.
    void mount_cue_with_audio() {
        write_raw_image(dir + "/data.bin", sectors);
        const uint32_t n = uint32_t(sectors.size());
        write_audio_track(dir + "/a2.bin", n, 5);
        write_audio_track(dir + "/a3.bin", n + 5, 5);
        write_text(dir + "/game.cue",
                   "FILE \"data.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                   "FILE \"a2.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
                   "FILE \"a3.bin\" BINARY\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n");
        cdrom_init((dir + "/game.cue").c_str());
    }
    // Sets the mode, seeks and starts reading, acknowledging each INT3 so that none holds back the
    // first sector. The position is BCD 00:02:16: 2 * 75 + 16 - 150 = LBA 16, which is why the
    // tests compare with sectors[16].
    void start_read(uint8_t mode) {
        command(0x0E, {mode});
        ack();
        command(0x02, {0x00, 0x02, 0x16});
        ack();
        command(0x06);
        ack();
    }
    std::string dir;
    std::vector<std::vector<uint8_t>> sectors;
};

// Double speed halves 451584 to 225792, and divisor 2 halves that to 112896. Divisor 0 splits a 60
// Hz frame of 564480 cycles by the rate: 564480 / 32 = 17640, while 564480 / 4096 = 137 is raised
// to the minimum of 500. Either XA mode bit keeps the full time whatever the divisor.
TEST_F(CdromTiming, SectorIntervalsBySpeed) {
    struct Case {
        uint8_t mode;
        int32_t divisor;
        int32_t rate;
        uint64_t interval;
    } cases[] = {
        {0x80, 2, 32, 112896},   // double speed, divisor 2
        {0x00, 0, 32, 17640},    // fast read, 32 per frame
        {0x00, 0, 4096, 500},    // 137 becomes 500
        {0x40, 2, 32, 451584},   // XA-ADPCM mode: full base time
        {0x08, 0, 32, 451584},   // XA filter: full base time
        {0x00, 1, 32, 451584},
    };
    for (const auto& c : cases) {
        mount_raw();
        start_read(c.mode);
        g_disc_speed_divisor = c.divisor;
        cdrom_set_instant_rate(c.rate);
        wait_irq();
        ack();
        // Timed from the first sector's interrupt, because that sector also carries the start-up
        // delay. It is already acknowledged, as an open interrupt would hold back the next sector.
        const uint64_t first = psx_cycle_count;
        wait_irq();
        EXPECT_EQ(c.interval, psx_cycle_count - first) << int(c.mode) << "/" << c.divisor << "/" << c.rate;
        ack();
    }
}

TEST_F(CdromTiming, FirstSectorAfterTwiceTheBaseTime) {
    mount_raw();
    start_read(0x00);
    EXPECT_EQ(903168u, wait_irq());
}

// The sector falls due 10 cycles after the command but may not overwrite INT3. It shows as INT1
// 500 cycles after the acknowledge, however long that took, and the interrupt line into i_stat
// follows 5000 cycles later.
TEST_F(CdromTiming, SectorHeldBehindUnacknowledgedIrq) {
    mount_raw();
    start_read(0x00);
    advance(903168 - 10);
    command(0x01);  // INT3 outstanding when the sector arrives
    advance(20);
    EXPECT_EQ(3, irq_flag());
    advance(100000);
    // Clears what INT3 may have left, so the bit tested below can only come from INT1.
    i_stat = 0;
    ack();
    EXPECT_EQ(0, irq_flag());
    advance(499);
    EXPECT_EQ(0, irq_flag());
    advance(1);
    EXPECT_EQ(1, irq_flag());
    advance(4999);
    EXPECT_FALSE(i_stat & 4);
    advance(1);
    EXPECT_TRUE(i_stat & 4);
}

// Only one sector can wait behind an open interrupt. LBA 16 and 17 both fall due before the
// acknowledge, so both count as pended, one as lost, and the data read afterwards is that of LBA
// 17.
TEST_F(CdromTiming, SecondHeldSectorReplacesTheFirst) {
    mount_raw();
    start_read(0x00);
    advance(903168 - 10);
    command(0x01);
    advance(451584 + 20);  // two sectors produced while INT3 waits
    CdromDebugSnapshot snap;
    cdrom_debug_snapshot(&snap);
    EXPECT_EQ(1u, snap.int1_lost);
    EXPECT_EQ(2u, snap.int1_pended);
    ack();
    advance(500);
    EXPECT_EQ(1, irq_flag());
    port(0, 0);
    port(3, 0x80);  // want data
    std::vector<uint8_t> head;
    for (int i = 0; i < 16; ++i) head.push_back(rd(2));
    EXPECT_EQ(std::vector<uint8_t>(sectors[17].begin(), sectors[17].begin() + 16), head);  // LBA 16 was lost
}

// A 2048-byte image stores no sector headers, so the drive builds 12 bytes: BCD minute, second and
// frame, mode 2, then eight zero subheader bytes. With the user data that makes 12 + 2048 = 2060
// bytes, or 515 words.
TEST_F(CdromTiming, WholeSectorReadOfCookedImageGetsMadeUpHeader) {
    write_cooked_image(dir + "/disc.iso", sectors);
    cdrom_init((dir + "/disc.iso").c_str());
    start_read(0x20);
    wait_irq();
    port(0, 0);
    port(3, 0x80);
    EXPECT_EQ(515u, cdrom_dma_sector_word_count());  // 2060 bytes
    std::vector<uint8_t> head;
    for (int i = 0; i < 12; ++i) head.push_back(rd(2));
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x02, 0x16, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}), head);
    EXPECT_EQ(sectors[16][0], rd(2));
}

TEST_F(CdromTiming, DmaWordsFollowTheRing) {
    mount_raw();
    start_read(0x00);
    wait_irq();
    EXPECT_EQ(0, cdrom_dma_ready());  // data not requested yet
    port(0, 0);
    port(3, 0x80);
    ASSERT_EQ(1, cdrom_dma_ready());
    EXPECT_EQ(512u, cdrom_dma_sector_word_count());
    uint32_t w = cdrom_dma_read();
    uint32_t expect;
    std::memcpy(&expect, sectors[16].data(), 4);
    EXPECT_EQ(expect, w);
    // One word is already taken, so 511 more empty the 2048-byte sector; after that the port is
    // not ready and reads as 0.
    for (int i = 1; i < 512; ++i) (void)cdrom_dma_read();
    EXPECT_EQ(0, cdrom_dma_ready());
    EXPECT_EQ(0u, cdrom_dma_read());
}

TEST_F(CdromTiming, CdAudioContinuesIntoNextTrackThenStops) {
    mount_cue_with_audio();
    command(0x03, {0x02});
    EXPECT_EQ(std::vector<uint8_t>({0x82}), response());
    ack();
    const uint64_t waited = wait_irq(20000000);
    EXPECT_EQ(4, irq_flag());
    // Tracks 2 and 3 play through without a gap, 5 + 5 sectors. Each holds 588 stereo frames (2352
    // / 4), so the sink gets 10 * 588 * 2 values.
    EXPECT_EQ(10u * 451584u, waited);
    EXPECT_EQ(size_t(10 * 588 * 2), g_audio.size());
    const auto first = make_audio_sector(uint32_t(sectors.size()));
    int16_t s0;
    std::memcpy(&s0, first.data(), 2);
    EXPECT_EQ(s0, g_audio[0]);
    EXPECT_FALSE(response()[0] & 0x80);
}

// Mode bit 0x02 ends play after the 5 sectors of track 2, where the test above runs on into track
// 3.
TEST_F(CdromTiming, AutoPauseStopsAtTrackEnd) {
    mount_cue_with_audio();
    command(0x0E, {0x02});
    ack();
    command(0x03, {0x02});
    ack();
    EXPECT_EQ(5u * 451584u, wait_irq(20000000));
    EXPECT_EQ(4, irq_flag());
}

TEST_F(CdromTiming, ReportEveryTenSectorsAlternatingPositions) {
    mount_cue_with_audio();
    // A longer track so several reports fire.
    write_audio_track(dir + "/a2.bin", uint32_t(sectors.size()), 40);
    // Mounted again because the first mount saw a 5-sector track 2, too short for three reports
    // ten sectors apart.
    cdrom_init((dir + "/game.cue").c_str());
    command(0x0E, {0x04});
    ack();
    command(0x03, {0x02});
    ack();
    std::vector<std::vector<uint8_t>> reports;
    for (int i = 0; i < 3; ++i) {
        wait_irq(20000000);
        if (irq_flag() != 1) break;
        reports.push_back(response());
        ack();
    }
    ASSERT_EQ(3u, reports.size());
    for (const auto& r : reports) {
        ASSERT_EQ(8u, r.size());
        EXPECT_EQ(0x02, r[1]);
        EXPECT_EQ(0x01, r[2]);
        if (!(r[4] & 0x80)) {
            EXPECT_EQ(0, (r[5] & 0x0F));  // absolute frame: units digit 0
        }
    }
    // Alternation: one of each two consecutive reports carries the relative flag.
    EXPECT_NE(bool(reports[0][4] & 0x80), bool(reports[1][4] & 0x80));
    EXPECT_NE(bool(reports[1][4] & 0x80), bool(reports[2][4] & 0x80));
}

// XA: one mono 37.8 kHz sector whose every sample decodes to 1.
static std::vector<uint8_t> xa_sector(uint32_t lba, uint8_t file, uint8_t channel, uint8_t submode, uint8_t param,
                                      uint8_t nibble_byte) {
    std::vector<uint8_t> user(2048, 0);
    auto raw = make_raw_sector(lba, user);
    // The four subheader bytes are stored twice, so both copies are kept equal.
    raw[16] = raw[20] = file;
    raw[17] = raw[21] = channel;
    raw[18] = raw[22] = submode;
    raw[19] = raw[23] = 0x00;  // mono, 37800 Hz, 4-bit
    // 18 groups of 128 bytes, each with 16 parameter bytes and 112 data bytes. At two samples a
    // byte that is 18 * 224 = 4032 mono samples, or 4032 * 7 / 6 = 4704 frames at 44.1 kHz.
    for (int g = 0; g < 18; ++g) {
        uint8_t* grp = raw.data() + 24 + g * 128;
        for (int u = 0; u < 8; ++u) grp[4 + u] = param;
        for (int i = 16; i < 128; ++i) grp[i] = nibble_byte;
    }
    return raw;
}

TEST_F(CdromTiming, XaSectorDecodesAndResamples) {
    auto all = sectors;
    std::vector<std::vector<uint8_t>> raw;
    for (uint32_t i = 0; i < all.size(); ++i) raw.push_back(make_raw_sector(i, all[i]));
    // The low four bits of the parameter shift right a nibble placed at the top of 16 bits: 0x0C
    // gives 0x1000 >> 12 = 1, and 0x18 below gives 0x1000 >> 8 = 16 before its filter.
    raw[20] = xa_sector(20, 1, 2, 0x64, 0x0C, 0x11);  // filter 0, shift 0, nibbles 1
    raw[21] = xa_sector(21, 1, 3, 0x64, 0x0C, 0x11);  // other channel: filtered out
    raw[22] = xa_sector(22, 1, 2, 0x64, 0x18, 0x11);  // filter 1, shift 4
    {
        std::ofstream f(dir + "/xa.bin", std::ios::binary);
        for (auto& s : raw) f.write(reinterpret_cast<const char*>(s.data()), 2352);
    }
    cdrom_init((dir + "/xa.bin").c_str());
    command(0x0D, {1, 2});
    ack();
    command(0x0E, {0x48});  // XA-ADPCM + filter
    ack();
    command(0x02, {0x00, 0x02, 0x20});
    ack();
    command(0x06);
    ack();
    // Time for LBA 20, 21 and 22. The middle one is filtered out, so two sectors of 4704 stereo
    // frames are expected.
    advance(903168 + 451584 * 2 + 10);
    ASSERT_EQ(size_t(2 * 4704 * 2), g_audio.size());
    for (int i = 0; i < 4704 * 2; ++i) ASSERT_EQ(1, g_audio[i]) << i;
    // Filter 1 with shift 4: 16, then 16 + (16*60+32)>>6 = 31, then 16 + (31*60+32)>>6 = 45.
    // The stream continues from the first sector's history (last sample 1): 16 + (60+32)>>6 = 17.
    EXPECT_EQ(17, g_audio[4704 * 2]);
    EXPECT_TRUE(cdrom_xa_stream_active());
}
