/*
 * Checks how a disc image is turned into an identity: volume name, boot serial, region, table of
 * contents, CRC and the verdict for netplay. Most tests write an image as cue, raw, cooked or CHD
 * into the test folder, run identify_disc on it and compare the fields of the result. The serial
 * scan, the region lookup and the netplay checks are also called directly with tables of cases.
 * Failures are judged by their exact message in most places, so a changed wording in the code
 * under test breaks these tests.
 */
#include "runtime/cdrom/identify/disc_identify.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/cdrom/hash.h"
#include "tests/support/chd_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

namespace fs = std::filesystem;
using namespace kelvane_test;
using Kelvane::DiscIdentity;
using Kelvane::identify_disc;
using Kelvane::NetplayDiscExpect;

namespace {

// Replaces the content of the first sample file, the one that holds the boot line. The other files
// keep their names, including the one named after the serial.
std::vector<IsoFile> files_with_cnf(const std::string& boot_line) {
    std::vector<IsoFile> files = sample_iso_files();
    files[0].data.assign(boot_line.begin(), boot_line.end());
    return files;
}

std::string sha_hex(const std::string& text) {
    uint8_t d[32];
    psx_sha256_compute(text.data(), text.size(), d);
    char out[65];
    // Each call writes two digits and a terminator that the next call overwrites; the last one
    // lands in out[64], hence 65 bytes.
    for (int i = 0; i < 32; ++i) std::snprintf(out + 2 * i, 3, "%02x", d[i]);
    return out;
}

class Identify : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_out_dir();
        sectors = build_iso_sectors(sample_iso_files(), "IDENT DISC", 4);
    }
    std::string path(const std::string& n) const { return (fs::path(dir) / n).string(); }
    std::string write_cue_set() {
        write_raw_image(path("game.bin"), sectors);
        write_text(path("game.cue"), "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
        return path("game.cue");
    }
    std::string write_chd_image(const std::string& name) {
        ChdTrackSpec t;
        t.sectors = make_raw_sectors(sectors);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a string. A failed write therefore lets the test run on.
        EXPECT_TRUE(write_chd(path(name), {t}, {}));
        return path(name);
    }
    std::string dir;
    std::vector<std::vector<uint8_t>> sectors;
};

}  // namespace

// The same sectors are stored as 2352-byte raw, 2048-byte cooked and CHD, and every field must
// agree. The lead-out and the fingerprint count sectors, not bytes, so the container does not
// change them.
TEST_F(Identify, OneContentAsCueIsoAndChdGivesTheSameIdentity) {
    write_cooked_image(path("game.iso"), sectors);
    const std::string cue = write_cue_set();
    const std::string chd = write_chd_image("game.chd");
    std::string fingerprint;
    for (const std::string& p : {cue, path("game.iso"), chd}) {
        const DiscIdentity id = identify_disc(p, "SLES-12345", 0, false, false, nullptr);
        EXPECT_TRUE(id.image_opened) << p;
        EXPECT_TRUE(id.iso9660) << p;
        EXPECT_TRUE(id.toc_ok) << p;
        EXPECT_EQ("IDENT DISC", id.volume_id) << p;
        EXPECT_EQ("SLES-12345", id.boot_serial) << p;
        EXPECT_EQ("PAL", id.region) << p;
        EXPECT_TRUE(id.expected_id_found) << p;
        EXPECT_EQ(1, id.tracks) << p;
        EXPECT_EQ(sectors.size(), id.leadout) << p;
        EXPECT_EQ(64u, id.toc_fingerprint.size()) << p;
        EXPECT_EQ("", id.error) << p;
        // The first image sets the reference and the later ones are held to it. The text hashed
        // after the loop then fixes the value itself, so three equal but wrong fingerprints would
        // still fail.
        if (fingerprint.empty()) fingerprint = id.toc_fingerprint;
        EXPECT_EQ(fingerprint, id.toc_fingerprint) << p;
    }
    const std::string text =
        "kelvane-toc-v1\ntracks=1\nleadout=" + std::to_string(sectors.size()) + "\nt=1,a=0,start=0,pregap=0\n";
    EXPECT_EQ(sha_hex(text), fingerprint);
}

TEST_F(Identify, RawAndCookedImagesFindTheirDescriptor) {
    write_cooked_image(path("c.iso"), sectors);
    write_raw_image(path("r.img"), sectors);
    for (const std::string& p : {path("c.iso"), path("r.img")}) {
        const DiscIdentity id = identify_disc(p, "", 0, false, false, nullptr);
        EXPECT_TRUE(id.iso9660) << p;
        EXPECT_EQ("SLES-12345", id.boot_serial) << p;
        EXPECT_FALSE(id.expected_id_given);
    }
}

TEST_F(Identify, TooSmallFileIsNeverChecked) {
    // The descriptor is sector 16, so a 2048-byte image needs 17 * 2048 = 34816 bytes to hold all
    // of it. The signature below is intact, so only the missing last byte can make the search
    // fail.
    std::vector<uint8_t> bytes(34815, 0);
    // A descriptor where a 2048-byte image keeps it, cut one byte short.
    bytes[32768] = 1;
    std::memcpy(&bytes[32769], "CD001", 5);
    bytes[32774] = 1;
    std::FILE* f = std::fopen(path("small.iso").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const DiscIdentity id = identify_disc(path("small.iso"), "SCUS-00001", 0, false, false, nullptr);
    EXPECT_TRUE(id.image_opened);
    EXPECT_FALSE(id.iso9660);
    EXPECT_EQ("No ISO9660 CD001 header was found at the standard PS1 disc locations.", id.error);
    EXPECT_EQ("NTSC-U", id.region);  // from the expected id
}

// The cue sheet exists but its track file does not. The error must name both files instead of
// giving a general open failure, and netplay_ok stays false even though no expectation was passed.
TEST_F(Identify, MissingBinFailsTocAndTakesTheResolutionMessage) {
    write_text(path("lost.cue"), "FILE \"lost.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    const DiscIdentity id = identify_disc(path("lost.cue"), "", 0, false, false, nullptr);
    EXPECT_FALSE(id.toc_ok);
    EXPECT_FALSE(id.image_opened);
    EXPECT_FALSE(id.netplay_ok);
    EXPECT_TRUE(id.toc_fingerprint.empty());
    EXPECT_FALSE(id.error.empty());
    EXPECT_EQ("The cue sheet \"lost.cue\" references files that are not next to it: \"lost.bin\".", id.error);
}

TEST_F(Identify, NoImageAtAllFailsWithTheOpenMessage) {
    const DiscIdentity id = identify_disc(path("nothing.iso"), "", 0, false, false, nullptr);
    EXPECT_FALSE(id.image_opened);
    EXPECT_FALSE(id.toc_ok);
    EXPECT_FALSE(id.error.empty());
}

TEST_F(Identify, TruncatedImageAndNoDataTrackEndInAnError) {
    write_raw_image(path("t.bin"), sectors);
    // Ten sectors remain and the descriptor would be sector 16, so the file is a readable image
    // without a volume.
    fs::resize_file(path("t.bin"), 2352 * 10);  // cut before the descriptor
    const DiscIdentity cut = identify_disc(path("t.bin"), "", 0, false, false, nullptr);
    EXPECT_FALSE(cut.iso9660);
    EXPECT_EQ("No ISO9660 CD001 header was found at the standard PS1 disc locations.", cut.error);

    ASSERT_TRUE(write_audio_track(path("audio.bin"), 0, 40));
    write_text(path("audio.cue"), "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    const DiscIdentity audio = identify_disc(path("audio.cue"), "", 0, false, false, nullptr);
    EXPECT_FALSE(audio.iso9660);
    EXPECT_FALSE(audio.error.empty());

    // A CHD with only an audio track opens but has no volume, and that has its own message. The
    // region still comes out, taken from the expected id, as nothing on the disc could supply it.
    ChdTrackSpec t;
    t.type = "AUDIO";
    for (uint32_t i = 0; i < 40; ++i) t.sectors.push_back(make_audio_sector(i));
    ASSERT_TRUE(write_chd(path("audio.chd"), {t}, {}));
    const DiscIdentity chd = identify_disc(path("audio.chd"), "SLUS-00001", 0, false, false, nullptr);
    EXPECT_TRUE(chd.image_opened);
    EXPECT_FALSE(chd.iso9660);
    EXPECT_EQ("No ISO9660 CD001 header was found in the CHD data track.", chd.error);
    EXPECT_EQ("NTSC-U", chd.region);

    // Text under a .chd name must fail while opening, with a different message from a good CHD
    // that lacks a volume.
    write_text(path("junk.chd"), "not a chd at all");
    const DiscIdentity junk = identify_disc(path("junk.chd"), "", 0, false, false, nullptr);
    EXPECT_EQ("Could not open or decode the CHD disc image.", junk.error);
    EXPECT_FALSE(junk.image_opened);
}

TEST_F(Identify, CrcOfFileAndChdCoverEveryByte) {
    const std::string cue = write_cue_set();
    const std::string chd = write_chd_image("c.chd");
    // The CHD was made from the same raw sectors as game.bin, so the CRC of its unpacked data must
    // equal that of the file's bytes, not that of the compressed file.
    const std::vector<uint8_t> bytes = read_file_bytes(path("game.bin"));
    const uint32_t want = crc32_compute(bytes.data(), bytes.size());
    for (const std::string& p : {cue, chd}) {
        const DiscIdentity id = identify_disc(p, "", want, true, true, nullptr);
        EXPECT_TRUE(id.crc_computed) << p;
        EXPECT_EQ(want, id.crc32) << p;
        EXPECT_TRUE(id.crc_matches) << p;
        // One flipped bit in the expected value has to clear crc_matches. In the call after it
        // both flags are off, and then no CRC is computed, so even the right value does not count
        // as a match.
        const DiscIdentity other = identify_disc(p, "", want ^ 1, true, true, nullptr);
        EXPECT_FALSE(other.crc_matches) << p;
        const DiscIdentity none = identify_disc(p, "", want, false, false, nullptr);
        EXPECT_FALSE(none.crc_computed);
        EXPECT_FALSE(none.crc_matches);
    }
}

TEST_F(Identify, ScanWithoutCrcReadsAtMostSixteenMiB) {
    // 20971520 / 2352 rounds down to 8916 sectors, slightly under 20 MiB; the volume's own sectors
    // lift the file above it, as the last check needs.
    const uint32_t pad = (20u << 20) / 2352;
    write_raw_image(path("big.bin"), build_iso_sectors(sample_iso_files(), "BIG", pad));
    // The id is not on the disc, so the search cannot end early with a hit and has to run up to
    // its limit. That is why more than 15 MiB is expected as well as no more than 16.
    const DiscIdentity id = identify_disc(path("big.bin"), "SLES-99999", 0, false, false, nullptr);
    EXPECT_TRUE(id.iso9660);
    EXPECT_FALSE(id.expected_id_found);
    EXPECT_LE(Kelvane::identify_disc_last_file_bytes(), 16ull << 20);
    EXPECT_GT(Kelvane::identify_disc_last_file_bytes(), 15ull << 20);
    // Asking for the CRC lifts the limit, since it has to cover the whole file. The byte count
    // belongs to the latest identify_disc call, so each check must follow its own call.
    identify_disc(path("big.bin"), "", 0, false, true, nullptr);
    EXPECT_GT(Kelvane::identify_disc_last_file_bytes(), 20ull << 20);
}

TEST_F(Identify, ExpectedIdIsFoundInItsBootFileForm) {
    write_cooked_image(path("g.iso"), build_iso_sectors(files_with_cnf("BOOT = cdrom:\\MAIN.EXE;1\r\n"), "G"));
    // The serial only appears as a file name: SLES_123.45.
    const DiscIdentity id = identify_disc(path("g.iso"), "sles-12345", 0, false, false, nullptr);
    // The lower-case id with a dash is matched against the upper-case file name SLES_123.45. The
    // boot line names MAIN.EXE, so boot_serial stays empty and the region has to come from the
    // expected id.
    EXPECT_TRUE(id.expected_id_given);
    EXPECT_TRUE(id.expected_id_found);
    EXPECT_EQ("", id.boot_serial);
    EXPECT_EQ("PAL", id.region);
    // Differs from the name on the disc in the last digit only, so a match on part of the id would
    // show here.
    const DiscIdentity miss = identify_disc(path("g.iso"), "SLES-12346", 0, false, false, nullptr);
    EXPECT_FALSE(miss.expected_id_found);
}

// The pregap field holds the sector where the pregap starts, not its length. With n data sectors
// and a gap of 00:02:00 (150 sectors), track 2 has its gap at n and starts at n + 150. Its 30
// sectors put track 3 at n + 180, and having no gap, that track repeats its start in the field.
TEST_F(Identify, ThreeTrackFingerprintFollowsEveryStartAndPregap) {
    auto make = [&](const std::string& name, const std::string& gap) {
        write_raw_image(path(name + ".bin"), sectors);
        write_audio_track(path(name + "_a.bin"), 0, 30);
        write_audio_track(path(name + "_b.bin"), 0, 30);
        write_text(path(name + ".cue"), "FILE \"" + name +
                                            ".bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                            "FILE \"" +
                                            name + "_a.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP " + gap +
                                            "\n    INDEX 01 00:00:00\nFILE \"" + name +
                                            "_b.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n");
        return identify_disc(path(name + ".cue"), "", 0, false, false, nullptr);
    };
    const DiscIdentity a = make("three", "00:02:00");
    ASSERT_TRUE(a.toc_ok);
    EXPECT_EQ(3, a.tracks);
    const int32_t n = int32_t(sectors.size());
    const std::string text = "kelvane-toc-v1\ntracks=3\nleadout=" + std::to_string(a.leadout) +
                             "\nt=1,a=0,start=0,pregap=0\nt=2,a=1,start=" + std::to_string(n + 150) +
                             ",pregap=" + std::to_string(n) + "\nt=3,a=1,start=" + std::to_string(n + 180) +
                             ",pregap=" + std::to_string(n + 180) + "\n";
    EXPECT_EQ(sha_hex(text), a.toc_fingerprint);
    // A gap of 75 sectors instead of 150 moves tracks 2 and 3 back by 75. The sectors written are
    // the same, so only the layout can change the fingerprint.
    const DiscIdentity b = make("shifted", "00:01:00");
    EXPECT_NE(a.toc_fingerprint, b.toc_fingerprint);
}

TEST(BootSerial, ScanTable) {
    struct Case {
        const char* text;
        const char* serial;
    } cases[] = {
        {"BOOT = cdrom:\\SLES_064.82;1\r\n", "SLES-06482"},
        {"BOOT=cdrom:SLUS_123.45;1", "SLUS-12345"},
        {"BOOT = CDROM:/SCPS_100.01;1", "SCPS-10001"},
        {"BOOT = cdrom:\\\\DIR\\SLPM_860.01;1", "SLPM-86001"},
        {"cdrom:SLES06482", "SLES-06482"},
        {"BOOT = cdrom:\\MAIN.EXE;1\nX cdrom:\\SCES_000.01;1", "SCES-00001"},
        {"BOOT = cdrom:\\MAIN.EXE;1", ""},
        {"BOOT = cdrom:\\SLE_12345.6;1", ""},
        {"cdrom:", ""},
        {"no boot line", ""},
        {"cdrom:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX/SLES_000.01", ""},
    };
    // The scan looks behind "cdrom:" in either case, passes over slashes and a short folder name,
    // and wants four letters and five digits, with or without the separators: SLES_064.82 becomes
    // SLES-06482. If the first "cdrom:" yields no serial, a later one is tried. Three letters, as
    // in SLE_12345.6, or a very long name before the slash give an empty result.
    for (const Case& c : cases) {
        const std::string t = c.text;
        EXPECT_EQ(c.serial, Kelvane::scan_boot_serial(reinterpret_cast<const uint8_t*>(t.data()), t.size()))
            << c.text;
    }
}

TEST(BootSerial, RegionTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"SCUS-94900", "NTSC-U"},
        {"slus-00001", "NTSC-U"},
        {"LSP9-00000", "NTSC-U"},
        {"SCES-00001", "PAL"},
        {"SLES-06482", "PAL"},
        {"SCED-00001", "PAL"},
        {"SLED-00001", "PAL"},
        {"SCPS-10001", "NTSC-J"},
        {"SLPS-00001", "NTSC-J"},
        {"SLPM-86001", "NTSC-J"},
        {"SCPM-00001", "NTSC-J"},
        {"ESPM-00001", "NTSC-J"},
        {"ABCD-00001", ""},
        {"SLE", ""},
        {"", ""},
    };
    // The prefix decides, in either case of letters. An unknown prefix, a text shorter than four
    // characters and an empty one all give an empty region, not a default.
    for (const auto& c : cases) EXPECT_EQ(c.second, Kelvane::region_from_serial(c.first)) << c.first;
}

TEST(NetplayExpect, ChecksRunInOrderAndTheFirstFailureSpeaks) {
    // An identity that meets every requirement below. Each case spoils it, often in several fields
    // at once, so that later checks would fail too and only the order decides which message
    // appears: table of contents, cue, tracks, lead-out, fingerprint.
    auto base = [] {
        DiscIdentity id;
        id.toc_ok = true;
        id.is_cue = true;
        id.tracks = 3;
        id.leadout = 1000;
        id.toc_fingerprint = "abc";
        return id;
    };
    NetplayDiscExpect all;
    all.require_cue = true;
    all.required_tracks = 3;
    all.check_leadout = true;
    all.required_leadout = 1000;
    all.required_fingerprint = "abc";
    struct Case {
        const char* what;
        void (*spoil)(DiscIdentity&);
        const char* message;
    } cases[] = {
        {"all fine", [](DiscIdentity&) {}, ""},
        {"no toc",
         [](DiscIdentity& d) {
             d.toc_ok = false;
             d.is_cue = false;
             d.tracks = 1;
         },
         "Disc TOC could not be opened for netplay."},
        {"bare bin",
         [](DiscIdentity& d) {
             d.is_cue = false;
             d.tracks = 1;
         },
         "Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump."},
        {"fell back", [](DiscIdentity& d) { d.fell_back = true; },
         "Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump."},
        {"tracks",
         [](DiscIdentity& d) {
             d.tracks = 1;
             d.leadout = 5;
         },
         "Disc has 1 track(s); netplay requires 3 (use the supported multi-track .cue dump)."},
        {"leadout",
         [](DiscIdentity& d) {
             d.leadout = 999;
             d.toc_fingerprint = "x";
         },
         "Disc lead-out LBA 999 != required 1000."},
        {"fingerprint", [](DiscIdentity& d) { d.toc_fingerprint = "abd"; },
         "Disc TOC fingerprint does not match this build's required dump."},
    };
    for (const Case& c : cases) {
        DiscIdentity id = base();
        c.spoil(id);
        // Starts from a failed verdict with an old message, so a pass has to set the flag and
        // empty the text, and a failure has to replace it.
        id.netplay_ok = false;
        id.netplay_message = "stale";
        Kelvane::apply_netplay_disc_expect(id, all);
        // An empty expected message stands for a pass.
        EXPECT_EQ(c.message[0] == 0, id.netplay_ok) << c.what;
        EXPECT_EQ(c.message, id.netplay_message) << c.what;
    }
}

TEST_F(Identify, BareBinFailsACueRequirement) {
    write_raw_image(path("bare.bin"), sectors);
    NetplayDiscExpect e;
    e.require_cue = true;
    const DiscIdentity id = identify_disc(path("bare.bin"), "", 0, false, false, &e);
    // The image itself is fine and its table of contents opens; the verdict fails only because a
    // cue sheet is required.
    EXPECT_TRUE(id.toc_ok);
    EXPECT_EQ(1, id.tracks);
    EXPECT_FALSE(id.netplay_ok);
    EXPECT_EQ("Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump.",
              id.netplay_message);
}

TEST_F(Identify, ChdIsHeldToTheNetplayExpectation) {
    const std::string chd = write_chd_image("n.chd");
    // Only the track count is required. Fields left at their defaults demand nothing, as the
    // passing call at the end shows for the cue and lead-out checks.
    NetplayDiscExpect e;
    e.required_tracks = 2;
    const DiscIdentity id = identify_disc(chd, "", 0, false, false, &e);
    EXPECT_TRUE(id.iso9660);
    EXPECT_FALSE(id.netplay_ok);
    EXPECT_EQ("Disc has 1 track(s); netplay requires 2 (use the supported multi-track .cue dump).", id.netplay_message);
    e.required_tracks = 1;
    // The fingerprint is taken from the same CHD in a run without expectations, so the last call
    // can only fail if the comparison itself is wrong.
    e.required_fingerprint = identify_disc(chd, "", 0, false, false, nullptr).toc_fingerprint;
    EXPECT_TRUE(identify_disc(chd, "", 0, false, false, &e).netplay_ok);
}
