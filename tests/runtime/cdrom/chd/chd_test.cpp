/*
 * Checks CHD reading from two sides: ready-made samples must read back like a bin/cue of the same
 * disc, and images written on the spot by write_chd must return the sectors they were built from.
 * Most checks go through PS1::ISOReader, which opens cue and CHD alike; the decoder test goes
 * below it to chd_open_file and chd_read_hunk to reach single hunks. ChdWriter::SetUp builds one
 * data and one audio track, and its tests vary the tracks or the write options before writing.
 * Refusal messages, damaged hunks and cut files are covered as well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/cdrom/chd/chd.h"
#include "runtime/cdrom/image/iso_reader.h"
#include "tests/support/chd_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

namespace fs = std::filesystem;
using namespace kelvane_test;

static std::string sample(const std::string& name) { return std::string(KELVANE_TEST_DATA_DIR) + "/chd/" + name; }

class ChdSamples : public ::testing::TestWithParam<const char*> {};

TEST_P(ChdSamples, ReadBackTheBinSectorsAndCueLayout) {
    PS1::ISOReader bin, chd;
    ASSERT_TRUE(bin.Open(sample("sample.cue"))) << bin.GetLastError();
    ASSERT_TRUE(chd.Open(sample(GetParam()))) << chd.GetLastError();
    ASSERT_EQ(bin.TrackCount(), chd.TrackCount());
    for (int t = 1; t <= int(bin.TrackCount()); ++t) {
        EXPECT_EQ(bin.TrackStartLBA(t), chd.TrackStartLBA(t)) << t;
        EXPECT_EQ(bin.TrackPregapLBA(t), chd.TrackPregapLBA(t)) << t;
        EXPECT_EQ(bin.TrackIsAudio(t), chd.TrackIsAudio(t)) << t;
    }
    ASSERT_EQ(bin.GetSectorCount(), chd.GetSectorCount());
    EXPECT_EQ(bin.GetVolumeID(), chd.GetVolumeID());
    uint8_t a[2352], b[2352];
    for (uint32_t lba = 0; lba < bin.GetSectorCount(); ++lba) {
        ASSERT_TRUE(bin.ReadRawSector(lba, a));
        ASSERT_TRUE(chd.ReadRawSector(lba, b)) << lba;
        ASSERT_EQ(0, std::memcmp(a, b, 2352)) << "lba " << lba;
        // The track is worked out from the LBA: below the start of track 2 it is track 1, so a
        // pregap counts with track 1. Only data sectors have the 2048-byte form, so audio is
        // compared raw only.
        if (!bin.TrackIsAudio(lba < uint32_t(bin.TrackStartLBA(2)) ? 1 : 2)) {
            ASSERT_TRUE(bin.ReadSector(lba, a));
            ASSERT_TRUE(chd.ReadSector(lba, b));
            ASSERT_EQ(0, std::memcmp(a, b, 2048)) << "lba " << lba;
        }
    }
    PS1::ISOFileEntry e;
    EXPECT_TRUE(chd.FindFile("SYSTEM.CNF", &e));
    uint8_t q1[12], q2[12];
    int v1 = 0, v2 = 0;
    ASSERT_TRUE(bin.ReadSubChannelQ(400, q1, &v1));
    ASSERT_TRUE(chd.ReadSubChannelQ(400, q2, &v2));
    EXPECT_EQ(0, std::memcmp(q1, q2, 12));
    EXPECT_FALSE(chd.ReadRawSector(bin.GetSectorCount(), b));
}

// Each file is compared with the one sample.cue, so a sample added here must hold the same disc.
INSTANTIATE_TEST_SUITE_P(AllWriters, ChdSamples,
                         ::testing::Values("sample.chd", "sample-cdzl.chd", "sample-cdfl.chd", "sample-none.chd"));

TEST(ChdPieces, Crc16AndEccVector) {
    // 0x29B1 is the usual check value of CRC-16 with polynomial 0x1021 and start value 0xFFFF; the
    // length of 9 leaves out the string's closing zero.
    EXPECT_EQ(0x29B1, Kelvane::chd_crc16(reinterpret_cast<const uint8_t*>("123456789"), 9));
    uint8_t s[2352] = {0};
    // A mode 1 sector at 00:02:00, LBA 0, with zero user data. The four bytes from 0x810 are its
    // EDC, which the parity also covers, so they must be in place before the call.
    s[12] = 0x00;
    s[13] = 0x02;
    s[14] = 0x00;
    s[15] = 0x01;
    s[0x810] = 0xC5;
    s[0x811] = 0x13;
    s[0x812] = 0x68;
    s[0x813] = 0x2B;
    Kelvane::chd_regenerate_ecc(s);
    EXPECT_EQ(0x00, s[0x81C]);
    EXPECT_EQ(0xF7, s[0x81D]);
    EXPECT_EQ(0x00, s[0x81E]);
    EXPECT_EQ(0xF5, s[0x81F]);
    EXPECT_EQ(0x00, s[0x8C8]);
    EXPECT_EQ(0x41, s[0x8C9]);
    // The bytes above check only the start of the P parity at 0x81C and of the Q parity at 0x8C8;
    // the CRC over the whole sector pins the rest.
    EXPECT_EQ(0xF035, Kelvane::chd_crc16(s, 2352));
}

class ChdWriter : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_out_dir();
        auto iso = build_iso_sectors(sample_iso_files(), "CHDTEST", 7);
        ChdTrackSpec data;
        for (uint32_t i = 0; i < iso.size(); ++i) data.sectors.push_back(make_raw_sector(i, iso[i]));
        ChdTrackSpec audio;
        audio.type = "AUDIO";
        // Audio sector i is built from seed 1000 + i, which lets PregapKinds rebuild the first one
        // for comparison.
        for (uint32_t i = 0; i < 13; ++i) audio.sectors.push_back(make_audio_sector(1000 + i));
        tracks = {data, audio};
    }
    std::string path(const std::string& n) { return dir + "/" + n; }
    void expect_round_trip(const std::string& file) {
        PS1::ISOReader r;
        ASSERT_TRUE(r.Open(file)) << r.GetLastError();
        uint32_t lba = 0;
        uint8_t buf[2352];
        for (const auto& t : tracks) {
            // The track number comes from the element's place in the vector, so t must stay a
            // reference; a copy would have another address. Starting again at each track's start
            // LBA also steps over a pregap.
            lba = uint32_t(r.TrackStartLBA(int32_t(&t - &tracks[0]) + 1));
            for (const auto& s : t.sectors) {
                ASSERT_TRUE(r.ReadRawSector(lba, buf)) << lba;
                ASSERT_EQ(0, std::memcmp(buf, s.data(), 2352)) << file << " lba " << lba;
                ++lba;
            }
        }
    }
    std::string dir;
    std::vector<ChdTrackSpec> tracks;
};

TEST_F(ChdWriter, CodecsAndHunkSizesRoundTrip) {
    struct Case {
        ChdCodec codec;
        // Hunks hold whole 2448-byte frames, 2352 of sector and 96 of subcode: 7344 is 3 frames,
        // 19584 is 8 and 78336 is 32.
        uint32_t hunk;
    } cases[] = {{ChdCodec::Zlib, 19584}, {ChdCodec::Huff, 19584}, {ChdCodec::None, 19584},
                 {ChdCodec::Zlib, 2448},  {ChdCodec::Huff, 7344},  {ChdCodec::None, 7344},
                 {ChdCodec::Zstd, 19584}, {ChdCodec::Zstd, 2448},  {ChdCodec::Cdzl, 2448},
                 {ChdCodec::Cdzl, 19584}, {ChdCodec::Cdlz, 2448},  {ChdCodec::Cdlz, 19584},
                 {ChdCodec::Cdzs, 2448},  {ChdCodec::Cdzs, 78336}, {ChdCodec::Cdlz, 78336},
                 {ChdCodec::Cdfl, 2448},  {ChdCodec::Cdfl, 19584}, {ChdCodec::CdMixed, 2448},
                 {ChdCodec::CdMixed, 19584}};
    int n = 0;
    for (const auto& c : cases) {
        ChdWriteOptions o;
        o.codec = c.codec;
        o.hunk_bytes = c.hunk;
        std::string f = std::to_string(n++);
        f = path(f + ".chd");
        ASSERT_TRUE(write_chd(f, tracks, o));
        expect_round_trip(f);
    }
}

TEST_F(ChdWriter, PregapKinds) {
    tracks[1].pregap = 5;
    tracks[1].pgtype = "VAUDIO";  // pregap frames stored inside the track
    ASSERT_TRUE(write_chd(path("v.chd"), tracks, {}));
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(path("v.chd")));
    const int32_t n = int32_t(tracks[0].sectors.size());
    EXPECT_EQ(n, r.TrackPregapLBA(2));
    EXPECT_EQ(n + 5, r.TrackStartLBA(2));
    // The 5 pregap frames are the first of the 13 stored ones, so the total is n + 13 and 8 frames
    // follow the start.
    EXPECT_EQ(uint32_t(n + 13), r.GetSectorCount());

    tracks[1].pgtype = "AUDIO";  // pregap inserted as silence before the track
    ASSERT_TRUE(write_chd(path("g.chd"), tracks, {}));
    PS1::ISOReader g;
    ASSERT_TRUE(g.Open(path("g.chd")));
    EXPECT_EQ(n, g.TrackPregapLBA(2));
    EXPECT_EQ(n + 5, g.TrackStartLBA(2));
    // Here the 5 frames come on top of the 13, so the disc ends at n + 18 while the start LBA is
    // unchanged.
    EXPECT_EQ(uint32_t(n + 5 + 13), g.GetSectorCount());
    uint8_t buf[2352];
    ASSERT_TRUE(g.ReadRawSector(uint32_t(n + 2), buf));
    EXPECT_EQ(std::vector<uint8_t>(2352, 0), std::vector<uint8_t>(buf, buf + 2352));
    ASSERT_TRUE(g.ReadRawSector(uint32_t(n + 5), buf));
    EXPECT_EQ(make_audio_sector(1000), std::vector<uint8_t>(buf, buf + 2352));  // little-endian again
}

TEST_F(ChdWriter, RefusedFilesNameTheReason) {
    struct Case {
        const char* name;
        ChdWriteOptions opts;
        const char* reason;
    };
    ChdWriteOptions bad_crc;
    bad_crc.corrupt_map_crc = true;
    ChdWriteOptions v4;
    v4.version = 4;
    ChdWriteOptions parent;
    parent.parent = true;
    ChdWriteOptions avhu;
    avhu.codec_tag_override = "avhu";
    ChdWriteOptions odd;
    // 4996 bytes, which is not a whole number of 2448-byte frames.
    odd.hunk_bytes = 2448 * 2 + 100;
    const Case cases[] = {{"crc.chd", bad_crc, "map CRC mismatch"},
                          {"v4.chd", v4, "CHD version 4 not supported (v5 only)"},
                          {"parent.chd", parent, "parent CHD not supported"},
                          {"avhu.chd", avhu, "unsupported codec avhu"},
                          {"odd.chd", odd, "not a CD image"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(write_chd(path(c.name), tracks, c.opts));
        PS1::ISOReader r;
        EXPECT_FALSE(r.Open(path(c.name))) << c.name;
        EXPECT_NE(std::string::npos, r.GetLastError().find(c.reason)) << c.name << ": " << r.GetLastError();
        EXPECT_NE(std::string::npos, r.GetLastError().find(c.name)) << r.GetLastError();
    }
    write_text(path("junk.chd"), "not a chd at all");
    PS1::ISOReader r;
    EXPECT_FALSE(r.Open(path("junk.chd")));
}

TEST_F(ChdWriter, CorruptHunkFailsTheRead) {
    ChdWriteOptions o;
    o.corrupt_hunk_data = true;
    ASSERT_TRUE(write_chd(path("bad.chd"), tracks, o));
    PS1::ISOReader r;
    uint8_t buf[2352];
    if (r.Open(path("bad.chd"))) {
        EXPECT_FALSE(r.ReadRawSector(0, buf));  // the PVD lives in hunk 0 too
    }
}

// A hunk that fails to decode leaves the file's decoders fit for the next one,
// and hunks read in any order decode the same.
TEST_F(ChdWriter, DecodersRecoverAfterABadHunkAndReadInAnyOrder) {
    for (ChdCodec codec : {ChdCodec::Zlib, ChdCodec::Zstd, ChdCodec::Huff, ChdCodec::Cdzl, ChdCodec::Cdlz,
                           ChdCodec::Cdzs, ChdCodec::Cdfl, ChdCodec::CdMixed}) {
        SCOPED_TRACE(int(codec));
        ChdWriteOptions o;
        o.codec = codec;
        o.hunk_bytes = 2448;
        // A self reference takes a hunk's data from another, equal hunk; without them the damage
        // to hunk 0 cannot spread to other hunks.
        o.use_self_refs = false;
        ASSERT_TRUE(write_chd(path("good.chd"), tracks, o));
        o.corrupt_hunk_data = true;
        ASSERT_TRUE(write_chd(path("bad.chd"), tracks, o));
        std::string error;
        Kelvane::ChdFile* good = Kelvane::chd_open_file(path("good.chd"), error);
        Kelvane::ChdFile* bad = Kelvane::chd_open_file(path("bad.chd"), error);
        ASSERT_TRUE(good && bad) << error;
        const uint32_t hunks = Kelvane::chd_hunk_count(good);
        std::vector<uint8_t> a(2448), b(2448);
        // Read first, so that each later read from bad runs on decoders that have already failed
        // once.
        EXPECT_FALSE(Kelvane::chd_read_hunk(bad, 0, b.data(), error));
        for (uint32_t i = 0; i < hunks; ++i) {
            // The step of 7 gives hunks 3, 10, 17 and so on, reduced by the count; it reaches each
            // hunk once as long as the count is not a multiple of 7.
            const uint32_t h = (i * 7 + 3) % hunks;  // out of order
            ASSERT_TRUE(Kelvane::chd_read_hunk(good, h, a.data(), error)) << error;
            if (h == 0) continue;
            ASSERT_TRUE(Kelvane::chd_read_hunk(bad, h, b.data(), error)) << h << ": " << error;
            EXPECT_EQ(a, b) << h;
        }
        Kelvane::chd_close_file(good);
        Kelvane::chd_close_file(bad);
    }
}

TEST_F(ChdWriter, TruncatedFilesNeverCrash) {
    ASSERT_TRUE(write_chd(path("full.chd"), tracks, {}));
    const auto full = fs::file_size(path("full.chd"));
    // The cuts fall inside the header, right after the 124-byte v5 header, a little further on, at
    // the middle and 5 bytes before the end.
    for (uint64_t cut : {uint64_t(10), uint64_t(0x7C), uint64_t(0x100), full / 2, full - 5}) {
        fs::copy_file(path("full.chd"), path("cut.chd"), fs::copy_options::overwrite_existing);
        fs::resize_file(path("cut.chd"), cut);
        PS1::ISOReader r;
        // A cut file may still open; then any read result is accepted as long as the reads return.
        // A refusal must leave a message.
        if (r.Open(path("cut.chd"))) {
            uint8_t buf[2352];
            for (uint32_t lba = 0; lba < r.GetSectorCount(); ++lba) (void)r.ReadRawSector(lba, buf);
        } else {
            EXPECT_FALSE(r.GetLastError().empty()) << cut;
        }
    }
}
