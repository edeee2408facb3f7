/*
 * Runs the disc image reader against images built in a scratch directory, from track layout and
 * sector reads up to ISO directories and the C-style handle functions. The fixture builds one list
 * of 2048-byte sectors, which the tests write out as a cooked image, a raw image or a cue set and
 * then compare with what the reader returns. Tests that need a damaged disc alter the sectors
 * before writing the image, or resize the file before opening it. Addresses count from the first
 * sector of track 1 and run on through gaps and later tracks.
 */
#include "runtime/cdrom/image/iso_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "runtime/cdrom/image/iso_iface.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

namespace fs = std::filesystem;
using namespace kelvane_test;

// Holds the sector list that serves both as the source of the images and as the expected result of
// reads. SetUp rebuilds it for each test, so a test may modify sectors freely.
class DiscImages : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_out_dir();
        sectors = build_iso_sectors(sample_iso_files(), "MY DISC", 4);
    }
    std::string path(const std::string& n) const { return (fs::path(dir) / n).string(); }
    // data.bin (raw data track) + audio.bin, described by game.cue.
    std::string make_cue_set(uint32_t audio_sectors = 20) {
        write_raw_image(path("data.bin"), sectors);
        // The audio file is generated for disc address size + 150 because the two-second PREGAP
        // adds 150 sectors that are in no file. Sector content depends on the address, so a layout
        // that is off by even one sector shows up in the comparisons.
        write_audio_track(path("audio.bin"), uint32_t(sectors.size()) + 150, audio_sectors);
        write_text(path("game.cue"),
                   "FILE \"data.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                   "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n");
        return path("game.cue");
    }
    std::string dir;
    std::vector<std::vector<uint8_t>> sectors;
};

TEST_F(DiscImages, AllKindsReadTheSameUserData) {
    write_cooked_image(path("disc.iso"), sectors);
    write_raw_image(path("disc.img"), sectors);
    const std::string cue = make_cue_set();
    for (const std::string& p : {path("disc.iso"), path("disc.img"), cue}) {
        PS1::ISOReader r;
        ASSERT_TRUE(r.Open(p)) << p << ": " << r.GetLastError();
        // The disc was built as "MY DISC"; the reader removes the space inside the name as well as
        // any padding.
        EXPECT_EQ("MYDISC", r.GetVolumeID()) << p;
        uint8_t buf[2048];
        for (uint32_t lba = 0; lba < sectors.size(); ++lba) {
            ASSERT_TRUE(r.ReadSector(lba, buf)) << p << " lba " << lba;
            ASSERT_EQ(0, std::memcmp(buf, sectors[lba].data(), 2048)) << p << " lba " << lba;
        }
    }
}

// A cooked image stores 2048 user bytes per sector, so there is no 2352-byte form to hand out and
// the raw read fails instead of inventing headers. The sector count is one past the last valid
// address, hence the failing read at sectors.size().
TEST_F(DiscImages, CookedIsoHasNoRawSectors) {
    write_cooked_image(path("disc.iso"), sectors);
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(path("disc.iso")));
    uint8_t raw[2352], user[2048];
    EXPECT_FALSE(r.ReadRawSector(16, raw));
    EXPECT_TRUE(r.ReadSector(16, user));
    EXPECT_EQ(sectors.size(), r.GetSectorCount());
    EXPECT_EQ(1u, r.TrackCount());
    EXPECT_EQ(0, r.TrackStartLBA(1));
    // A missing track reports 0, the same value as the start of track 1, so callers must check
    // TrackCount to tell the two apart.
    EXPECT_EQ(0, r.TrackStartLBA(7));  // missing track
    EXPECT_FALSE(r.ReadSector(uint32_t(sectors.size()), user));
}

// Ten bytes do not fill a single sector. Opening still succeeds, with zero sectors and an empty
// volume ID, so a successful Open does not promise readable data.
TEST_F(DiscImages, TinyImageOpensWithNoSectors) {
    write_text(path("tiny.img"), "0123456789");
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(path("tiny.img")));
    EXPECT_EQ(0u, r.GetSectorCount());
    EXPECT_EQ("", r.GetVolumeID());
    // Starts as true so that the check below proves the function wrote its result. The return
    // value says whether the file could be examined; the flag carries the answer.
    bool raw = true;
    ASSERT_TRUE(PS1::ISOReader::FirstFileIsRaw(path("tiny.img"), &raw));
    EXPECT_FALSE(raw);
}

// Each sheet fails for its own reason: a sector size of 2336, a WAVE payload, two sector sizes
// within one file, and a payload that is not on disk. The last name is a plain image that does not
// exist. After a failure the reader must be closed and have an error text.
TEST_F(DiscImages, RefusedCueSheets) {
    write_raw_image(path("d.bin"), sectors);
    write_text(path("m2336.cue"), "FILE d.bin BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n");
    write_text(path("wave.cue"), "FILE d.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nFILE a.wav WAVE\n"
                                 "TRACK 02 AUDIO\nINDEX 01 00:00:00\n");
    // Here the two tracks share d.bin but disagree on 2352 and 2048 bytes per sector, so a frame
    // number no longer maps to one byte offset in the file.
    write_text(path("mixed.cue"),
               "FILE d.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nTRACK 02 MODE1/2048\nINDEX 01 00:10:00\n");
    write_text(path("missing.cue"), "FILE nothere.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
    for (const char* n : {"m2336.cue", "wave.cue", "mixed.cue", "missing.cue", "absent.iso"}) {
        PS1::ISOReader r;
        EXPECT_FALSE(r.Open(path(n))) << n;
        EXPECT_FALSE(r.IsOpen());
        EXPECT_FALSE(r.GetLastError().empty()) << n;
    }
}

// With n data sectors, the pregap covers n to n + 149, audio starts at n + 150 and the disc ends
// after 20 more sectors. The gap belongs to track 2 but has no bytes in audio.bin, so the reader
// has to supply it.
TEST_F(DiscImages, CueTrackLayoutWithPregapAndAudio) {
    const std::string cue = make_cue_set(20);
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(cue));
    const int32_t n = int32_t(sectors.size());
    ASSERT_EQ(2u, r.TrackCount());
    EXPECT_EQ(n, r.TrackPregapLBA(2));
    EXPECT_EQ(n + 150, r.TrackStartLBA(2));
    EXPECT_TRUE(r.TrackIsAudio(2));
    EXPECT_EQ(uint32_t(n + 150 + 20), r.GetSectorCount());
    uint8_t raw[2352];
    ASSERT_TRUE(r.ReadRawSector(uint32_t(n + 10), raw));  // pregap gap reads as zeros
    EXPECT_EQ(std::vector<uint8_t>(2352, 0), std::vector<uint8_t>(raw, raw + 2352));
    // Three sectors into the audio track must be the fourth sector of audio.bin. If the gap were
    // not subtracted when mapping the address to the file, this read would land 150 sectors too
    // far.
    ASSERT_TRUE(r.ReadRawSector(uint32_t(n + 150 + 3), raw));
    EXPECT_EQ(make_audio_sector(uint32_t(n + 150 + 3)), std::vector<uint8_t>(raw, raw + 2352));
}

TEST_F(DiscImages, IndexZeroInsideFileGivesPregapAndStart) {
    // Track 2 with INDEX 00 at 40:00:00 and INDEX 01 at 40:02:00 in the same (sparse) file.
    const std::string bin = path("big.bin");
    write_raw_image(bin, sectors);
    // Extends the file to 180200 sectors without writing them, enough to place both indexes inside
    // it with 50 sectors left after INDEX 01.
    fs::resize_file(bin, uint64_t(180200) * 2352);
    write_text(path("big.cue"), "FILE big.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
                                "INDEX 00 40:00:00\nINDEX 01 40:02:00\n");
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(path("big.cue")));
    // Since INDEX 00 lies inside the file, the pregap is already stored there and adds nothing to
    // the layout: the total stays 180200. A PREGAP line, by contrast, would lengthen the disc by
    // its own duration.
    EXPECT_EQ(180000, r.TrackPregapLBA(2));
    EXPECT_EQ(180150, r.TrackStartLBA(2));
    EXPECT_EQ(180200u, r.GetSectorCount());
}

TEST_F(DiscImages, SubchannelQFrames) {
    const std::string cue = make_cue_set(20);
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(cue));
    const uint32_t n = uint32_t(sectors.size());
    uint8_t q[12];
    int valid = 0;
    // Picks the sector 80 frames after the start of track 2, so the relative time has both a
    // non-zero second and a non-zero frame.
    ASSERT_TRUE(r.ReadSubChannelQ(n + 150 + 80, q, &valid));
    EXPECT_EQ(1, valid);
    // The high four bits hold the control flags, 0 for audio and 4 for data, and the low four bits
    // are the mode, 1 for position. That is why sector 5 of the data track gives 0x41 further
    // down.
    EXPECT_EQ(0x01, q[0]);
    EXPECT_EQ(0x02, q[1]);
    EXPECT_EQ(0x01, q[2]);
    EXPECT_EQ(0x00, q[3]);
    EXPECT_EQ(0x01, q[4]);  // 80 frames = 1 s 5 f
    EXPECT_EQ(0x05, q[5]);
    // Absolute time counts from two seconds before address 0, hence the second 150 on top of the
    // pregap.
    const uint32_t abs = n + 150 + 80 + 150;
    // One minute is 60 * 75 = 4500 frames, and each byte is packed decimal: minute 12 would be
    // stored as 0x12.
    EXPECT_EQ(((abs / 4500) / 10) << 4 | ((abs / 4500) % 10), q[6]);
    // The checksum covers the first ten bytes and is stored inverted, with the low byte of the
    // computed value first.
    const uint16_t crc = uint16_t(~PS1::subq_crc16(q, 10));
    EXPECT_EQ(uint8_t(crc), q[10]);
    EXPECT_EQ(uint8_t(crc >> 8), q[11]);
    ASSERT_TRUE(r.ReadSubChannelQ(5, q, &valid));
    EXPECT_EQ(0x41, q[0]);
    EXPECT_EQ(0x01, q[1]);
    EXPECT_FALSE(r.ReadSubChannelQ(5, nullptr, &valid));
}

TEST_F(DiscImages, IsoPathsAndListings) {
    write_cooked_image(path("disc.iso"), sectors);
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(path("disc.iso")));
    PS1::ISOFileEntry e;
    // Lookup ignores case, accepts one leading slash of either kind, and returns the name without
    // its ";1" version.
    for (const char* p : {"SYSTEM.CNF", "/system.cnf", "\\SYSTEM.CNF"}) {
        ASSERT_TRUE(r.FindFile(p, &e)) << p;
        EXPECT_EQ("SYSTEM.CNF", e.name);
        EXPECT_FALSE(e.directory);
    }
    EXPECT_TRUE(r.FindFile("data/level1.bin", &e));
    EXPECT_EQ(5000u, e.size);
    EXPECT_TRUE(r.FindFile("DATA/SUB", &e));
    EXPECT_TRUE(e.directory);
    EXPECT_FALSE(r.FindFile("DATA/SUB/DEEP.TXT", &e));  // two levels never match
    auto root = r.ListFiles("");
    ASSERT_EQ(3u, root.size());
    EXPECT_EQ(2u, r.ListFiles("data").size());
    EXPECT_TRUE(r.ListFiles("nope").empty());

    // The filler makes overruns visible. The file takes 5000 = 2 * 2048 + 904 bytes, so the copy
    // from its third sector must be cut short; byte 5000 still being 0xEE proves it was, even
    // though the buffer had room for more.
    std::vector<uint8_t> buf(8000, 0xEE);
    EXPECT_EQ(0u, r.ReadFile("DATA/LEVEL1.BIN", buf.data(), 0));
    EXPECT_EQ(5000u, r.ReadFile("DATA/LEVEL1.BIN", buf.data(), buf.size()));
    // 4999 is 0x1387, so the expected byte is 0x87 ^ 0x5A = 0xDD, which cannot be mistaken for the
    // 0xEE filler.
    EXPECT_EQ(uint8_t(4999 ^ 0x5A), buf[4999]);
    EXPECT_EQ(0xEE, buf[5000]);
    EXPECT_EQ(0u, r.ReadFile("DATA/LEVEL1.BIN", nullptr, 10));
    EXPECT_EQ(5000u, r.GetFileSize("DATA/LEVEL1.BIN"));
    EXPECT_EQ(0u, r.GetFileSize("NOPE"));
}

TEST_F(DiscImages, DirectoryEndingBeforeLastSectorAndHugeSizes) {
    // A copy of the root directory placed before zero sectors: listed with a
    // 3-sector size it yields the root's records and stops at the next sector
    // boundary. A crafted giant size is bounded instead of allocating gigabytes.
    const uint32_t copy_lba = uint32_t(sectors.size()) - 4;
    // Must happen before the image is written, as the reader sees the file and not this vector.
    // Sector 18 is the root directory, which the check on root.lba confirms.
    sectors[copy_lba] = sectors[18];
    write_cooked_image(path("disc.iso"), sectors);
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(path("disc.iso")));
    auto root = r.GetRootDirectory();
    EXPECT_EQ(18u, root.lba);
    auto listed = r.ListFilesByLBA(root.lba, root.size);
    ASSERT_EQ(3u, listed.size());
    // The 3 * 2048 bytes span the copied directory and two following sectors. Those add no
    // entries, so the count equals that of the real root.
    auto copy = r.ListFilesByLBA(copy_lba, 3 * 2048);
    ASSERT_EQ(3u, copy.size());
    EXPECT_EQ(listed[0].name, copy[0].name);
    // This size is 16 short of 2^32; rounding it up to whole sectors by adding 2047 in 32 bits
    // would wrap around to 2031 and make it look like a single sector.
    EXPECT_TRUE(r.ListFilesByLBA(root.lba, 0xFFFFFFF0u).empty());  // runs off the image: empty, no crash
    EXPECT_TRUE(r.ListFilesByLBA(0, 2048).empty());
}

TEST_F(DiscImages, RecordsNamedOnlyByAVersionAreSkipped) {
    // "SYSTEM.CNF;1" becomes ";YSTEM.CNF;1": nothing is left before the version.
    std::vector<uint8_t>& root = sectors[18];
    const char* name = "SYSTEM.CNF;1";
    auto at = std::search(root.begin(), root.end(), name, name + std::strlen(name));
    ASSERT_NE(root.end(), at);
    *at = ';';
    write_cooked_image(path("disc.iso"), sectors);
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(path("disc.iso")));
    const auto listed = r.ListFiles("");
    ASSERT_EQ(2u, listed.size());
    for (const auto& e : listed) EXPECT_FALSE(e.name.empty());
    PS1::ISOFileEntry e;
    // If the record were listed with an empty name, an empty path would match it and find a file
    // that has no name.
    EXPECT_FALSE(r.FindFile("", &e));
    EXPECT_TRUE(r.FindFile("DATA/LEVEL1.BIN", &e));
}

TEST_F(DiscImages, VolumeIdDropsSpacesAndTruncatedImagesFailReads) {
    write_cooked_image(path("disc.iso"), sectors);
    // Sectors 0 to 17 stay whole, and 100 bytes of sector 18 are left. The volume descriptor at 16
    // survives, so opening and the volume ID still work, while the partial sector is not counted
    // and cannot be read.
    fs::resize_file(path("disc.iso"), 2048 * 18 + 100);  // truncated mid-sector
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(path("disc.iso")));
    EXPECT_EQ("MYDISC", r.GetVolumeID());
    EXPECT_EQ(18u, r.GetSectorCount());
    uint8_t buf[2048];
    EXPECT_FALSE(r.ReadSector(18, buf));
    PS1::ISOFileEntry e;
    EXPECT_FALSE(r.FindFile("SYSTEM.CNF", &e));  // root directory sector is gone
}

TEST_F(DiscImages, HandleInterface) {
    // Queries on a null handle return fixed defaults rather than failing. The track count is 1 and
    // not 0, so code that loops over tracks sees one track even without a disc.
    EXPECT_EQ(1u, iso_track_count(nullptr));
    EXPECT_EQ(0u, iso_sector_count(nullptr));
    EXPECT_EQ(0, iso_track_start_lba(nullptr, 1));
    EXPECT_EQ(nullptr, iso_open(path("absent.iso").c_str()));
    const std::string cue = make_cue_set(20);
    IsoHandle* h = iso_open(cue.c_str());
    ASSERT_NE(nullptr, h);
    uint8_t buf[2352];
    // The caller passes its buffer size, and anything below a full sector is refused instead of
    // partly filled: 2048 bytes for user data, 2352 for raw sectors and 12 for subchannel Q.
    EXPECT_EQ(0, iso_read_sector(h, 16, buf, 2047));
    EXPECT_EQ(1, iso_read_sector(h, 16, buf, 2048));
    EXPECT_EQ(0, std::memcmp(buf, sectors[16].data(), 2048));
    EXPECT_EQ(0, iso_read_raw_sector(h, 16, buf, 2048));
    EXPECT_EQ(1, iso_read_raw_sector(h, 16, buf, 2352));
    EXPECT_EQ(2u, iso_track_count(h));
    EXPECT_EQ(2u, iso_cdda_track_count(h));
    EXPECT_EQ(1, iso_cdda_track_is_audio(h, 2));
    EXPECT_EQ(iso_sector_count(h), iso_cdda_sector_count(h));
    const uint32_t n = uint32_t(sectors.size());
    EXPECT_EQ(1, iso_read_cdda_sector(h, n + 150, buf, 2352));
    EXPECT_EQ(make_audio_sector(n + 150), std::vector<uint8_t>(buf, buf + 2352));
    uint8_t q[12];
    int valid = 0;
    EXPECT_EQ(0, iso_read_subq(h, 0, q, 11, &valid));
    EXPECT_EQ(1, iso_read_subq(h, 0, q, 12, &valid));
    // Releases the handle from iso_open, which must not be used afterwards. Closing null is
    // allowed, so a failed open needs no special case in cleanup code.
    iso_close(h);
    iso_close(nullptr);
}

// Gaps that push a layout past what a disc address holds refuse the sheet;
// so does a time out of range.
TEST_F(DiscImages, LayoutBeyondADiscAddressIsRefused) {
    write_raw_image(path("d.bin"), sectors);
    // Four sectors suffice, because the sheets below fail on their gap lengths and times and not
    // on the amount of audio.
    write_audio_track(path("a.bin"), 0, 4);
    struct Case {
        const char* name;
        const char* tail;
        const char* reason;
    } cases[] = {
        {"gaps.cue",
         "FILE a.bin BINARY\nTRACK 02 AUDIO\nPREGAP 400000:00:00\nINDEX 01 00:00:00\n"
         "TRACK 03 AUDIO\nPREGAP 400000:00:00\nINDEX 01 00:01:00\n",
         "track layout too large"},
        {"postgaps.cue",
         "FILE a.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nPOSTGAP 477217:00:00\n"
         "TRACK 03 AUDIO\nINDEX 01 00:01:00\nPOSTGAP 477217:00:00\n",
         "track layout too large"},
        {"time.cue", "FILE a.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 99999999:00:00\n", "line 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(path(c.name), std::string("FILE d.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n") + c.tail);
        PS1::ISOReader r;
        EXPECT_FALSE(r.Open(path(c.name)));
        EXPECT_NE(std::string::npos, r.GetLastError().find(c.reason)) << r.GetLastError();
        // Whatever tracks remain after the refusal, no start may have wrapped to a negative
        // address.
        for (int t = 1; t <= int(r.TrackCount()); ++t) EXPECT_GE(r.TrackStartLBA(t), 0);
    }
}
