// XA-ADPCM streams from a test disc: the sector formats the drive decodes,
// the file/channel filter, end of file, auto-pause, and the sector ring when
// the guest does not take its data.
#include <gtest/gtest.h>

#include <set>

#include "tests/runtime/cdrom/drive/cdrom_test_support.h"

using namespace cdtest;
using kelvane_test::XaSectorSpec;

namespace {
constexpr uint64_t k_sector = 451584;
constexpr uint32_t k_xa_sectors = 8;

XaSectorSpec constant_sector(uint8_t coding, int16_t left, int16_t right) {
    XaSectorSpec s;
    s.coding = coding;
    const size_t n = (coding & 1) ? 2016 : 4032;
    s.left.assign(n, left);
    if (coding & 1) s.right.assign(n, right);
    return s;
}

struct SectorNote {
    int32_t lba;
    bool delivered, decoded, filtered;
};
std::vector<SectorNote> sector_notes() {
    const CdromSectorHistoryRecord* ring = nullptr;
    const uint64_t n = cdrom_debug_get_sector_history(&ring);
    std::vector<SectorNote> out;
    for (uint64_t i = 0; i < n && ring; ++i)
        out.push_back({ring[i].lba, ring[i].delivered != 0, ring[i].xa_decoded != 0, ring[i].xa_filtered != 0});
    return out;
}
}  // namespace

class CdromXa : public DriveTest {
protected:
    // A volume whose MUSIC.XA file is XA audio: each of its sectors comes from
    // `xa` (the last entry repeats); the data sectors around it stay data.
    void mount_xa(const std::vector<XaSectorSpec>& xa) {
        std::vector<kelvane_test::IsoFile> files = kelvane_test::sample_iso_files();
        files.push_back({"XA/MUSIC.XA", std::vector<uint8_t>(k_xa_sectors * 2048, 0)});
        std::vector<uint32_t> lbas;
        auto user = kelvane_test::build_iso_sectors(files, "XATEST", 20, &lbas);
        xa_lba = lbas.back();
        auto raw = kelvane_test::make_raw_sectors(user);
        for (uint32_t i = 0; i < k_xa_sectors; ++i)
            raw[xa_lba + i] = kelvane_test::make_xa_audio_sector(xa_lba + i, xa[std::min<size_t>(i, xa.size() - 1)]);
        kelvane_test::write_raw_sectors(dir + "/xa.bin", raw);
        mount("xa.bin");
    }
    void read_from(uint32_t lba, uint8_t mode, uint8_t file = 1, uint8_t channel = 0) {
        ask(0x0D, {file, channel});
        ask(0x0E, {mode});
        setloc_lba(lba);
        ask(0x06);
        cdrom_debug_clear_sector_history();
    }
    uint32_t xa_lba = 0;
};

// Decoded output frames per sector at 44.1 kHz, for constant channels.
TEST_F(CdromXa, MonoStereoAndHalfRateSectorsDecode) {
    struct Case {
        const char* what;
        uint8_t coding;
        size_t frames;
        int16_t left, right;
    } cases[] = {
        {"mono 37.8 kHz", 0x00, 4704, 768, 768},
        {"mono 18.9 kHz", 0x04, 9408, -1536, -1536},
        {"stereo 37.8 kHz", 0x01, 2352, 768, -5120},
        {"stereo 18.9 kHz", 0x05, 4704, -112, 7168},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cdrom_power_on_reset();
        mount_xa({constant_sector(c.coding, c.left, c.right)});
        read_from(xa_lba, 0x48);
        captured_audio().clear();
        advance(2 * k_sector);
        ASSERT_EQ(c.frames * 2, captured_audio().size());
        std::set<std::pair<int16_t, int16_t>> seen;
        for (size_t i = 0; i < c.frames; ++i) seen.insert({captured_audio()[2 * i], captured_audio()[2 * i + 1]});
        EXPECT_EQ((std::set<std::pair<int16_t, int16_t>>{{c.left, c.right}}), seen);
        EXPECT_EQ(1, cdrom_xa_stream_active());
        EXPECT_EQ(0, irq_flag());  // audio sectors are not data
    }
}

// A stereo file whose left channel steps down halfway through each sector:
// even units carry the left channel, odd ones the right, and the resampler
// puts at most one frame between the two levels.
TEST_F(CdromXa, StereoFileFromTheDiscDecodesToItsSamples) {
    XaSectorSpec s = constant_sector(0x01, 0, -5120);
    for (size_t i = 0; i < 2016; ++i) s.left[i] = i < 1008 ? 768 : -768;
    mount_xa({s});
    read_from(xa_lba, 0x48);
    captured_audio().clear();
    advance(2 * k_sector + 3 * k_sector);
    ASSERT_EQ(size_t(4 * 2352 * 2), captured_audio().size());
    for (int sector = 0; sector < 4; ++sector) {
        SCOPED_TRACE(sector);
        int between = 0;
        for (size_t i = 0; i < 2352; ++i) {
            const int16_t l = captured_audio()[size_t(sector) * 4704 + 2 * i];
            const int16_t r = captured_audio()[size_t(sector) * 4704 + 2 * i + 1];
            EXPECT_EQ(-5120, r);
            if (i < 1170) EXPECT_EQ(768, l) << i;
            else if (i > 1178) EXPECT_EQ(-768, l) << i;
            else if (l != 768 && l != -768) ++between;
        }
        EXPECT_LE(between, 1);
    }
}

// Only 4-bit ADPCM at 37.8 or 18.9 kHz decodes; any other coding is left
// alone and, with the filter off, handed on as data.
TEST_F(CdromXa, OtherCodingsAreNotDecoded) {
    for (uint8_t coding : {uint8_t(0x10), uint8_t(0x20), uint8_t(0x08), uint8_t(0x0C), uint8_t(0x11)}) {
        SCOPED_TRACE(int(coding));
        cdrom_power_on_reset();
        mount_xa({constant_sector(coding, 768, 768)});
        read_from(xa_lba, 0x40);
        captured_audio().clear();
        const Irq i = next_irq();
        EXPECT_EQ(1, i.type);
        EXPECT_TRUE(captured_audio().empty());
        const auto notes = sector_notes();
        ASSERT_EQ(1u, notes.size());
        EXPECT_TRUE(notes[0].delivered);
        EXPECT_FALSE(notes[0].decoded);
    }
}

TEST_F(CdromXa, FileAndChannelFilter) {
    struct Case {
        const char* what;
        uint8_t mode;
        uint8_t filter_file, filter_channel;
        bool decoded, delivered, filtered;
    } cases[] = {
        {"filter matches", 0x48, 1, 0, true, false, false},
        {"other channel", 0x48, 1, 1, false, false, true},
        {"other file", 0x48, 2, 0, false, false, true},
        {"filter off", 0x40, 7, 7, true, false, false},
        {"no XA-ADPCM, filter off", 0x00, 1, 0, false, true, false},
        {"no XA-ADPCM, filter on", 0x08, 1, 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cdrom_power_on_reset();
        mount_xa({constant_sector(0x01, 768, -768)});
        read_from(xa_lba, c.mode, c.filter_file, c.filter_channel);
        captured_audio().clear();
        advance(2 * k_sector);
        if (irq_flag()) ack();
        const auto notes = sector_notes();
        ASSERT_EQ(1u, notes.size());
        EXPECT_EQ(int32_t(xa_lba), notes[0].lba);
        EXPECT_EQ(c.decoded, notes[0].decoded);
        EXPECT_EQ(c.delivered, notes[0].delivered);
        EXPECT_EQ(c.filtered, notes[0].filtered);
        EXPECT_EQ(c.decoded, !captured_audio().empty());
        EXPECT_EQ(c.delivered ? 1u : 0u, cdrom_get_dataready_fires());
    }
}

// The end-of-file bit answers INT4 in place of the sector's INT1; the stream
// stops there only with auto-pause.
TEST_F(CdromXa, EndOfFileAndAutoPause) {
    struct Case {
        const char* what;
        uint8_t mode;
        std::vector<uint8_t> irqs;  // per sector in turn; 0 = none
        bool keeps_reading;
    } cases[] = {
        {"XA-ADPCM, filtered", 0x48, {4, 0}, true},  // audio sectors have no INT1
        {"XA-ADPCM, filtered, auto-pause", 0x4A, {4, 0}, false},
        {"as data", 0x00, {1, 4, 1}, true},
        {"as data, auto-pause", 0x02, {1, 4, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cdrom_power_on_reset();
        XaSectorSpec eof = constant_sector(0x01, 768, -768);
        eof.submode = 0x64 | 0x81;
        mount_xa({constant_sector(0x01, 768, -768), eof, constant_sector(0x01, 768, -768)});
        read_from(xa_lba, c.mode);
        std::vector<uint8_t> irqs;
        while (irqs.size() < c.irqs.size()) irqs.push_back(next_irq(4 * k_sector).type);
        EXPECT_EQ(c.irqs, irqs);
        CdromDebugSnapshot s;
        cdrom_debug_snapshot(&s);
        EXPECT_EQ(c.keeps_reading ? 1 : 0, s.reading);
    }
}

// MotorOn while an XA stream plays waits the full motor time whatever the speed.
TEST_F(CdromXa, MotorOnDuringAnXaStreamIgnoresTheDivisor) {
    mount_xa({constant_sector(0x01, 768, -768)});
    g_disc_speed_divisor = 4;
    ask(0x08);
    EXPECT_EQ(7500u, next_irq().waited);  // Stop: the motor is off
    read_from(xa_lba, 0x48);
    advance(2 * k_sector);
    ASSERT_EQ(1, cdrom_xa_stream_active());
    ask(0x07);
    const Irq on = next_irq();
    EXPECT_EQ(2, on.type);
    EXPECT_EQ(30000u, on.waited);
}

// A sector's ring slot is reused after eight more sectors; if the guest never
// took its data the drop is counted.
TEST_F(CdromXa, RingDropsSectorsTheGuestDidNotTake) {
    struct Case {
        bool take_data;
        int sectors;
        uint64_t dropped;
    } cases[] = {{false, 8, 0}, {false, 9, 1}, {false, 12, 4}, {true, 12, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "take " << c.take_data << " sectors " << c.sectors);
        cdrom_power_on_reset();
        mount_raw();
        setloc_lba(16);
        ask(0x06);
        for (int n = 0; n < c.sectors; ++n) {
            EXPECT_EQ(1, next_irq().type);
            if (c.take_data) {
                port(3, 0x80);
                port(3, 0x00);
            }
        }
        CdromDebugSnapshot s;
        cdrom_debug_snapshot(&s);
        EXPECT_EQ(c.dropped, s.ring_dropped);
    }
}
