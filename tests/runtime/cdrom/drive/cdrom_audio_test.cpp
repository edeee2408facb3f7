// CD audio: where Play starts, what the reports carry, the end of a track,
// Mute and the volume matrix on the way into the SPU, and the drive's next
// event while audio plays.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "runtime/devices/spu/spu.h"
#include "tests/runtime/cdrom/drive/cdrom_test_support.h"

using namespace cdtest;

namespace {
constexpr uint64_t k_sector = 451584;

int16_t sample_at(const std::vector<uint8_t>& sector, size_t word) {
    int16_t v;
    std::memcpy(&v, sector.data() + 2 * word, 2);
    return v;
}

// Largest left-channel magnitude of an audio sector, as the report carries it.
uint16_t left_peak(uint32_t lba) {
    const auto s = kelvane_test::make_audio_sector(lba);
    int32_t peak = 0;
    for (size_t i = 0; i < 588; ++i) {
        const int32_t v = sample_at(s, 2 * i);
        peak = std::max(peak, v < 0 ? -v : v);
    }
    return uint16_t(std::min(peak, 0x7FFF));
}
}  // namespace

class CdromAudio : public DriveTest {};

TEST_F(CdromAudio, PlayStartsAtTheTrackOrTheSetlocPosition) {
    mount_cue({5, 8});
    struct Case {
        const char* what;
        int setloc;                   // LBA for Setloc, or -1 for none
        std::vector<uint8_t> params;  // Play's parameters
        int first_lba;                // first sector played, or -1 for none
        std::vector<uint8_t> reply;
        uint8_t type;
    } cases[] = {
        {"track 2", -1, {0x02}, int(start_of(2)), {0x82}, 3},
        {"track 3", -1, {0x03}, int(start_of(3)), {0x82}, 3},
        {"setloc in track 3", int(start_of(3)) + 2, {}, int(start_of(3)) + 2, {0x82}, 3},
        {"track 0 means setloc", int(start_of(2)) + 1, {0x00}, int(start_of(2)) + 1, {0x82}, 3},
        {"setloc in the data track", 16, {}, -1, {0x82}, 3},
        {"no setloc since power-on", -1, {}, -1, {0x82}, 3},
        {"track beyond the last", -1, {0x04}, -1, {0x03, 0x10}, 5},
        {"data track", -1, {0x01}, -1, {0x03, 0x10}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cdrom_power_on_reset();
        mount_cue({5, 8});
        if (c.setloc >= 0) setloc_lba(uint32_t(c.setloc));
        captured_audio().clear();
        command(0x03, c.params);
        EXPECT_EQ(c.type, irq_flag());
        EXPECT_EQ(c.reply, response());
        ack();
        advance(k_sector);
        if (c.first_lba < 0) {
            EXPECT_TRUE(captured_audio().empty());
            continue;
        }
        ASSERT_EQ(size_t(588 * 2), captured_audio().size());
        const auto want = kelvane_test::make_audio_sector(uint32_t(c.first_lba));
        EXPECT_EQ(sample_at(want, 0), captured_audio()[0]);
        EXPECT_EQ(sample_at(want, 1175), captured_audio()[1175]);
    }
}

// The end of a track stops play with INT4 when auto-pause is on, at the last
// track, or before a data track; otherwise play runs into the next track.
TEST_F(CdromAudio, EndOfTrack) {
    struct Case {
        const char* what;
        std::vector<int> tracks;
        uint8_t mode;
        uint64_t sectors_played;
    } cases[] = {
        {"auto-pause", {5, 5}, 0x02, 5},
        {"into the next track", {5, 5}, 0x00, 10},
        {"last track", {5}, 0x00, 5},
        {"data track follows", {5, -5}, 0x00, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cdrom_power_on_reset();
        mount_cue(c.tracks);
        ask(0x0E, {c.mode});
        ask(0x03, {0x02});
        captured_audio().clear();
        const Irq end = next_irq(k_sector * 20);
        EXPECT_EQ(4, end.type);
        EXPECT_EQ(c.sectors_played * k_sector, end.waited);
        EXPECT_EQ(std::vector<uint8_t>{0x02}, end.response);  // playing bit gone
        EXPECT_EQ(size_t(c.sectors_played * 588 * 2), captured_audio().size());
    }
}

// Reports come on sectors whose frame number ends in 0: absolute MSF when the
// tens digit is even, track-relative (seconds | 0x80) when odd, then the
// left channel's peak.
TEST_F(CdromAudio, ReportsCarryPositionAndPeak) {
    mount_cue({60});
    ask(0x0E, {0x04});
    ask(0x03, {0x02});
    const uint32_t start = start_of(2);
    std::vector<std::vector<uint8_t>> want;
    for (uint32_t lba = start; lba < start + 60; ++lba) {
        const uint32_t abs = lba + 150, ff = abs % 75;
        if (ff % 10 != 0) continue;
        const uint16_t peak = left_peak(lba);
        std::vector<uint8_t> r = {0x82, 0x02, 0x01};
        if ((ff / 10) & 1) {
            const uint32_t rel = lba - start;
            r.insert(r.end(), {bcd(rel / 4500), uint8_t(bcd((rel / 75) % 60) | 0x80), bcd(rel % 75)});
        } else {
            r.insert(r.end(), {bcd(abs / 4500), bcd((abs / 75) % 60), bcd(ff)});
        }
        r.insert(r.end(), {uint8_t(peak), uint8_t(peak >> 8)});
        want.push_back(r);
    }
    ASSERT_GE(want.size(), 5u);
    std::vector<std::vector<uint8_t>> got;
    for (;;) {
        const Irq i = next_irq(k_sector * 20);
        if (i.type != 1) {
            EXPECT_EQ(4, i.type);
            break;
        }
        got.push_back(i.response);
    }
    EXPECT_EQ(want, got);
}

// Mute and the applied volume matrix shape what reaches the SPU's CD input.
TEST_F(CdromAudio, MuteAndVolumeMatrixReachTheSpuCdInput) {
    constexpr int16_t k_left = 30000, k_right = -20000;
    {
        std::ofstream f(dir + "/loud.bin", std::ios::binary);
        for (int i = 0; i < 588 * 4; ++i) {
            const int16_t lr[2] = {k_left, k_right};
            f.write(reinterpret_cast<const char*>(lr), 4);
        }
    }
    kelvane_test::write_raw_image(dir + "/data.bin", sectors);
    kelvane_test::write_text(dir + "/loud.cue",
                             "FILE \"data.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                             "FILE \"loud.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n");
    struct Case {
        const char* what;
        std::vector<uint8_t> commands;  // Mute 0x0B / Demute 0x0C, in order
        uint8_t vol[4];                 // L->L, L->R, R->L, R->R
        bool apply;
        int16_t left, right;
    } cases[] = {
        {"unity", {}, {0x80, 0, 0, 0x80}, true, k_left, k_right},
        {"muted", {0x0B}, {0x80, 0, 0, 0x80}, true, 0, 0},
        {"demuted", {0x0B, 0x0C}, {0x80, 0, 0, 0x80}, true, k_left, k_right},
        {"swapped", {}, {0, 0x80, 0x80, 0}, true, k_right, k_left},
        {"half", {}, {0x40, 0, 0, 0x40}, true, 15000, -10000},
        {"mixed", {}, {0x80, 0x80, 0x80, 0x80}, true, 10000, 10000},
        {"saturated", {}, {0xFF, 0, 0, 0xFF}, true, 32767, -32768},
        {"written, not applied", {}, {0, 0, 0, 0}, false, k_left, k_right},
    };
    cdrom_set_audio_sink(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cdrom_power_on_reset();
        mount("loud.cue");
        for (uint8_t cmd : c.commands) ask(cmd);
        port(0, 2);
        port(2, c.vol[0]);
        port(3, c.vol[1]);
        port(0, 3);
        port(1, c.vol[3]);
        port(2, c.vol[2]);
        port(3, c.apply ? 0x20 : 0x00);
        port(0, 0);
        ask(0x03, {0x02});
        spu_cd_audio_reset();
        advance(k_sector);  // one sector played: the newest 588 frames in the SPU's ring
        std::vector<uint8_t> ring(spu_cd_snapshot_bytes());
        spu_cd_snapshot_write(ring.data());
        uint32_t frames;
        std::memcpy(&frames, ring.data(), 4);
        ASSERT_GE(frames, 588u);
        for (uint32_t i = frames - 588; i < frames; i += 97) {
            int16_t lr[2];
            std::memcpy(lr, ring.data() + 4 + size_t(i) * 4, 4);
            EXPECT_EQ(c.left, lr[0]) << i;
            EXPECT_EQ(c.right, lr[1]) << i;
        }
        ask(0x09);
        next_irq();
    }
    spu_cd_audio_reset();
}

// Each enabled flag is an event at its presentation time; a masked one is not.
TEST_F(CdromAudio, PendingFlagIsAnEventExactlyWhenItWillBeRaised) {
    mount_raw();
    struct Case {
        uint8_t cmd;  // 0x01 gives INT3, 0x1F gives INT5
        uint8_t enable;
        bool raised;
    } cases[] = {
        {0x01, 0x1F, true}, {0x01, 0x01, true},  {0x01, 0x02, true},  {0x01, 0x04, false},
        {0x01, 0x18, false}, {0x1F, 0x04, true}, {0x1F, 0x01, true},  {0x1F, 0x02, false},
        {0x1F, 0x10, false}, {0x1F, 0x08, false}, {0x01, 0x00, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << int(c.cmd) << " enable " << int(c.enable));
        port(0, 1);
        port(2, c.enable);
        port(0, 0);
        command(c.cmd);
        i_stat = 0;
        const uint32_t d = cdrom_cycles_to_irq(0xFFFFFFFFu);
        EXPECT_EQ(c.raised ? 5000u : 0xFFFFFFFFu, d);
        psx_cycle_count += 5000;
        cdrom_advance(5000);
        EXPECT_EQ(c.raised, bool(i_stat & 4));
        ack();
    }
    EXPECT_EQ(0xFFFFFFFFu, cdrom_cycles_to_irq(0xFFFFFFFBu));  // CD-ROM masked in I_MASK
}

// A scheduler that skips idle time to the drive's next event, and jumps the
// whole budget when the drive reports none, still sees every report on its
// sector and the end of the track.
TEST_F(CdromAudio, IdleSkipToTheNextEventKeepsEveryReport) {
    mount_cue({60});
    ask(0x0E, {0x04});
    ask(0x03, {0x02});
    const uint64_t t0 = psx_cycle_count;
    uint64_t budget = k_sector * 70;
    std::vector<uint64_t> report_cycles;
    bool ended = false;
    while (budget && !ended) {
        const uint32_t d = cdrom_cycles_to_irq(0x04);
        uint64_t step = d == 0xFFFFFFFFu ? budget : (d ? d : 1);
        if (step > budget) step = budget;
        psx_cycle_count += step;
        cdrom_advance(uint32_t(step > 0xFFFFFFFFu ? 0xFFFFFFFFu : step));
        budget -= step;
        if (uint8_t f = irq_flag()) {
            if (f == 1) report_cycles.push_back(psx_cycle_count - t0);
            ended = f == 4;
            response();
            ack();
        }
    }
    EXPECT_TRUE(ended);
    std::vector<uint64_t> want;
    for (uint32_t n = 0; n < 60; ++n)
        if ((start_of(2) + n + 150) % 75 % 10 == 0) want.push_back((n + 1) * k_sector);
    EXPECT_EQ(want, report_cycles);
}
