// The effective disc: appended extents and audio tracks, the guarded sector
// patches the drive's reads get, and the ISO 9660 file access through it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mods/session/mod_plugin_devices.h"
#include "mods/session/mod_runtime.h"
#include "mods/session/mod_runtime_state.h"
#include "runtime/cdrom/drive/cdrom.h"
#include "runtime/cdrom/image/iso_iface.h"
#include "runtime/cdrom/image/iso_reader.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

namespace {
using namespace Kelvane;
using namespace kelvane_test;
using Write = ModResolution::Write;

// Checks the disc as mods and the drive see it, against a small ISO image that the fixture writes
// for each test. SetUp fills the shared runtime state with a plan, a current plug-in and an open
// registration. Tests then add resources, append extents or audio tracks, or install patches, and
// call mod_runtime_enable_disc_patches before expecting drive reads to show them. Results are read
// back through the iso_ functions as the drive does, or by file name as a plug-in does. Refusals
// are checked as closely as successes, including what they leave in the output arguments.
std::vector<uint8_t> text_bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// `sectors` stored 2336-byte sectors whose subheaders are copied (unless
// `bad` names one) and whose data bytes derive from the sector number.
std::vector<uint8_t> stored_sectors(uint32_t sectors, int bad = -1) {
    // 2336 bytes is a raw 2352-byte sector without its 12 sync and 4 header bytes, which are built
    // when the sector is read.
    std::vector<uint8_t> out(size_t(sectors) * 2336);
    for (uint32_t k = 0; k < sectors; ++k) {
        uint8_t* s = out.data() + size_t(k) * 2336;
        const uint8_t sub[4] = {1, 0, 0x08, 0};
        std::memcpy(s, sub, 4);
        std::memcpy(s + 4, sub, 4);
        // Byte 6 is the third byte of the second subheader copy; 0x09 against 0x08 makes the two
        // copies disagree.
        if (int(k) == bad) s[6] = 0x09;
        // The sector number shifts the pattern, so a read from the wrong sector shows: byte 8 is 8
        // in sector 0 and 39 in sector 1.
        for (uint32_t i = 8; i < 2336; ++i) s[i] = uint8_t(k * 31 + i);
    }
    return out;
}

class ModEffectiveDisc : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_out_dir();
        // One byte over 2 MiB: the file takes 1025 sectors, crosses the 2 MiB mark and ends in a
        // sector with a single byte of data.
        std::vector<uint8_t> big(2 * 1024 * 1024 + 1);
        for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
        files = {{"SYSTEM.CNF", text_bytes("BOOT = cdrom:\\PSX.EXE;1\r\n")},
                 {"DATA/LEVEL1.BIN", text_bytes(std::string(3000, 'L'))},
                 {"DATA/BIG.BIN", big}};
        // Fills lbas with the first sector of each file, in the order of files.
        sectors = build_iso_sectors(files, "KELVANE", 0, &lbas);
        disc = dir + "/disc.bin";
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs on a
        // missing image.
        ASSERT_TRUE(write_raw_image(disc, sectors));
        RuntimeMods& s = mod_runtime_state();
        s.initialized = true;
        s.session_disc = disc;
        s.plan.ok = true;
        // The guard failure message quotes this fingerprint.
        s.plan.fingerprint = "fp-disc";
        plugin.id = "disc.p";
        plugin.package = "pkg";
        plugin.feature = "main";
        s.plan.plugins = {plugin};
        // Points into the vector that was just assigned, so it has to be set after it, and
        // replacing plan.plugins later would leave it dangling.
        s.current_plugin = &s.plan.plugins[0];
        s.registration_open = true;
        empty_drive();
    }
    void TearDown() override {
        // The hook is a process-wide function pointer that would otherwise stay set for the next
        // test.
        mod_runtime_set_progress_hook(nullptr);
        empty_drive();
    }
    // The drive keeps its disc over power-on and over cdrom_init(nullptr), so
    // another case's would be read; an image that does not open leaves none.
    void empty_drive() { cdrom_init((dir + "/no-such-disc.bin").c_str()); }
    // The default package matches the fixture's plug-in, so its resources can be used; another
    // package name makes one it may not use.
    void add_resource(const std::string& id, std::vector<uint8_t> bytes, const std::string& package = "pkg") {
        ModResolution::Resource r;
        r.package = package;
        r.feature = "main";
        r.id = id;
        r.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
        mod_runtime_state().plan.resources.push_back(r);
    }
    // Puts writes and overlays into the plan and indexes them.
    void install(std::vector<Write> writes, std::vector<ModResolution::Overlay> overlays = {}) {
        RuntimeMods& s = mod_runtime_state();
        s.plan.writes = std::move(writes);
        s.plan.overlays = std::move(overlays);
        // The index is built from the plan, so it has to follow both assignments.
        build_disc_index();
    }
    // expected holds the bytes that must be on the disc before replacement is written; a mismatch
    // is a guard failure.
    static Write disc_write(ModPatchTarget target, uint64_t address, std::vector<uint8_t> expected,
                            std::vector<uint8_t> replacement) {
        Write w;
        w.target = target;
        w.address = address;
        w.expected = std::move(expected);
        w.replacement = std::move(replacement);
        return w;
    }
    // Reads in two calls: a null buffer with capacity 0 asks for the size, then a buffer of that
    // size takes the bytes. An empty result stands for a failure of either call.
    std::vector<uint8_t> file_bytes(const char* path) {
        uint32_t size = 0;
        if (!psx_mod_read_disc_file(path, nullptr, 0, &size)) return {};
        std::vector<uint8_t> out(size);
        if (!psx_mod_read_disc_file(path, out.data(), size, &size)) return {};
        return out;
    }
    std::string dir, disc;
    std::vector<IsoFile> files;
    // The user data of the image, kept so that tests can rewrite the disc with changes; its size
    // is also the image's sector count.
    std::vector<std::vector<uint8_t>> sectors;
    std::vector<uint32_t> lbas;
    ModResolution::Plugin plugin;
};

TEST_F(ModEffectiveDisc, ExtentRegistrationRules) {
    add_resource("ext", stored_sectors(4));
    // Sector 2 has mismatched subheader copies, so a request that covers it must be refused.
    add_resource("bad", stored_sectors(3, 2));
    add_resource("other", stored_sectors(4), "another-package");
    RuntimeMods& s = mod_runtime_state();
    const uint32_t image = uint32_t(sectors.size());
    uint32_t start = 77;
    struct Case {
        const char* name;
        const char* resource;
        uint64_t offset;
        uint32_t count;
    } const refused[] = {
        {"a subheader copy differs", "bad", 0, 3},
        {"no sectors", "ext", 0, 0},
        {"past the resource's end", "ext", 2336, 4},
        {"offset beyond the resource", "ext", 5 * 2336, 1},
        {"another package's resource", "other", 0, 1},
        {"no such resource", "none", 0, 1},
    };
    // Offsets are in bytes and counts in sectors. The row starting at 2336 with 4 sectors needs 5
    // * 2336 = 11680 bytes, but the resource has 4 * 2336 = 9344.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // Set again for each row, so the 0 expected after a refusal must have been written by that
        // call.
        start = 77;
        EXPECT_EQ(0, psx_mod_append_disc_extent(c.resource, c.offset, c.count, &start));
        EXPECT_EQ(0u, start);
        EXPECT_TRUE(s.disc_extents.empty());
    }
    EXPECT_EQ(0, psx_mod_append_disc_extent("ext", 0, 1, nullptr));

    ASSERT_EQ(1, psx_mod_append_disc_extent("ext", 0, 2, &start));
    EXPECT_EQ(image, start);
    ASSERT_EQ(1, psx_mod_append_disc_extent("ext", 2 * 2336, 2, &start));
    EXPECT_EQ(image + 2, start) << "the second extent follows the first, not the image";
    // The base stays at the first extent's start when a second one is added.
    EXPECT_EQ(image, s.disc_extent_base);

    s.registration_open = false;
    EXPECT_EQ(0, psx_mod_append_disc_extent("ext", 0, 1, &start));
    s.registration_open = true;
    // Without a current plug-in there is no package to find the resource in, so the call is
    // refused even while registration is open.
    s.current_plugin = nullptr;
    EXPECT_EQ(0, psx_mod_append_disc_extent("ext", 0, 1, &start));
}

TEST_F(ModEffectiveDisc, ExtentsEndAtMsf100AndNeedRoomForATrack) {
    add_resource("ext", stored_sectors(60));
    RuntimeMods& s = mod_runtime_state();
    uint32_t start = 0;
    // Minute 100 begins at LBA 100 * 60 * 75 - 150 = 449850. The extent pushed here ends at
    // 449800, so 50 more sectors reach the limit exactly and 51 pass it.
    s.disc_extent_base = 449000;
    // The data pointer may be null because nothing reads these sectors; the position and length
    // are what count.
    s.disc_extents.push_back({449000, 800, nullptr});
    EXPECT_EQ(0, psx_mod_append_disc_extent("ext", 0, 51, &start));
    EXPECT_EQ(1, psx_mod_append_disc_extent("ext", 0, 50, &start));
    EXPECT_EQ(449800u, start);

    // A cue sheet with 99 tracks leaves no number for the extent's track.
    s.disc_extents.clear();
    ASSERT_TRUE(write_audio_track(dir + "/audio.bin", 0, 98));
    std::string cue = "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                      "FILE \"audio.bin\" BINARY\n";
    // Each audio track starts one sector after the one before. Track 99 starts at sector 97,
    // written as 00:01:22.
    for (int t = 2; t <= 99; ++t) {
        char line[96];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 00:%02d:%02d\n", t, (t - 2) / 75,
                      (t - 2) % 75);
        cue += line;
    }
    ASSERT_TRUE(write_text(dir + "/99.cue", cue));
    // Proves that the cue sheet opens and has 99 tracks, so the refusal below cannot come from an
    // unreadable disc.
    PS1::ISOReader probe;
    ASSERT_TRUE(probe.Open(dir + "/99.cue"));
    ASSERT_EQ(99u, probe.TrackCount());
    s.session_disc = dir + "/99.cue";
    EXPECT_EQ(0, psx_mod_append_disc_extent("ext", 0, 1, &start));
    s.session_disc = disc;
    // The same request succeeds on the one-track disc, which pins the refusal on the track count.
    EXPECT_EQ(1, psx_mod_append_disc_extent("ext", 0, 1, &start));
}

TEST_F(ModEffectiveDisc, TheDriveSeesExtentsOnlyOnceEnabled) {
    add_resource("ext", stored_sectors(3));
    uint32_t start = 0;
    ASSERT_EQ(1, psx_mod_append_disc_extent("ext", 0, 3, &start));
    // The handle is opened before patches are enabled and used on both sides of that call, so the
    // switch must take effect on a disc that is already open.
    IsoHandle* h = iso_open(disc.c_str());
    ASSERT_NE(nullptr, h);
    const uint32_t image = uint32_t(sectors.size());
    uint8_t raw[2352], cooked[2048];
    EXPECT_EQ(image, iso_sector_count(h));
    EXPECT_EQ(1u, iso_track_count(h));
    // The extent is registered but not yet visible, so its first sector still lies past the end of
    // the disc.
    EXPECT_EQ(0, iso_read_raw_sector(h, start, raw, sizeof raw));
    EXPECT_EQ(0u, mod_runtime_disc_extent_start());

    mod_runtime_enable_disc_patches();
    EXPECT_EQ(image + 3, iso_sector_count(h));
    EXPECT_EQ(2u, iso_track_count(h));
    // The extent appears as a track of its own, numbered after the image's single track.
    EXPECT_EQ(int32_t(start), iso_track_start_lba(h, 2));
    ASSERT_EQ(1, iso_read_raw_sector(h, start + 1, raw, sizeof raw));
    const std::vector<uint8_t> stored = stored_sectors(3);
    // The 2336 stored bytes follow the 16 bytes of sync and header in a raw sector. Reading start
    // + 1 must give the second stored sector.
    EXPECT_EQ(0, std::memcmp(raw + 16, stored.data() + 2336, 2336));
    ASSERT_EQ(1, iso_read_sector(h, start + 2, cooked, sizeof cooked));
    EXPECT_EQ(0, std::memcmp(cooked, stored.data() + 2 * 2336 + 8, 2048)) << "stored bytes 8-2055";
    // One past the extent's last sector.
    EXPECT_EQ(0, iso_read_raw_sector(h, start + 3, raw, sizeof raw));
    // The second argument selects raw (1) or cooked (0) data. A buffer one byte short of 2352 or
    // 2048 is refused, and so is a null one.
    EXPECT_EQ(0, mod_runtime_read_disc_extent(start, 1, raw, 2351));
    EXPECT_EQ(0, mod_runtime_read_disc_extent(start, 0, cooked, 2047));
    EXPECT_EQ(0, mod_runtime_read_disc_extent(start, 1, nullptr, 2352));
    iso_close(h);
}

// Sector addresses count from 150 sectors before LBA 0. LBA 10000 becomes 10150, which is 135
// seconds and 25 frames, or 02:15:25, stored as the bytes 0x02, 0x15, 0x25.
TEST_F(ModEffectiveDisc, RawExtentSectorsCarryTheirMsfInBcd) {
    RuntimeMods& s = mod_runtime_state();
    const std::vector<uint8_t> stored = stored_sectors(1);
    struct Case {
        uint32_t lba;
        uint8_t m, sec, f;
    } const cases[] = {
        {0, 0x00, 0x02, 0x00}, {4350, 0x01, 0x00, 0x00}, {16, 0x00, 0x02, 0x16},
        {10000, 0x02, 0x15, 0x25}, {449849, 0x99, 0x59, 0x74},
    };
    mod_runtime_enable_disc_patches();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lba);
        // The extent goes straight into the state because appending would place it after the
        // image, and these cases need chosen LBAs. It points at the bytes of stored, which
        // outlives the loop.
        s.disc_extents = {{c.lba, 1, stored.data()}};
        s.disc_extent_base = c.lba ? c.lba : 1;
        uint8_t raw[2352];
        ASSERT_EQ(1, mod_runtime_read_disc_extent(c.lba, 1, raw, sizeof raw));
        const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
        EXPECT_EQ(0, std::memcmp(raw, sync, 12));
        EXPECT_EQ(c.m, raw[12]);
        EXPECT_EQ(c.sec, raw[13]);
        EXPECT_EQ(c.f, raw[14]);
        // The fourth header byte is the sector mode, 2 for these sectors.
        EXPECT_EQ(2, raw[15]);
    }
}

TEST_F(ModEffectiveDisc, AudioTracksAreAppendedAllOrNothing) {
    add_resource("music", std::vector<uint8_t>(1000 * 2352, 0x5A));
    RuntimeMods& s = mod_runtime_state();
    // Filled with 9 so that the zeros written by a refusal can be seen.
    uint32_t starts[3] = {9, 9, 9};
    int32_t lengths[3] = {9, 9, 9};
    // The third entry asks for a data track, so the two valid entries before it must be dropped as
    // well and all three outputs cleared.
    const PsxModCddaTrackSpec bad_third[3] = {
        {"music", 0, 10, 0}, {"music", 2352 * 10, 20, 0}, {nullptr, 0, 0, 1} /* track 1 is data */};
    EXPECT_EQ(0, psx_mod_append_cdda_tracks(bad_third, 3, starts, lengths));
    EXPECT_TRUE(s.audio_tracks.empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0u, starts[i]);
        EXPECT_EQ(0, lengths[i]);
    }
    struct Refused {
        const char* name;
        PsxModCddaTrackSpec spec;
    } const refused[] = {
        {"resource with a source track", {"music", 0, 10, 1}},
        {"resource without sectors", {"music", 0, 0, 0}},
        {"resource too short", {"music", 2352, 1000, 0}},
        {"image track with an offset", {nullptr, 4, 0, 1}},
        {"image track beyond the image", {nullptr, 0, 0, 2}},
    };
    // Each row breaks one rule. The row that is too short skips one sector and asks for 1000, but
    // the resource holds 1000 in all.
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(0, psx_mod_append_cdda_tracks(&r.spec, 1, starts, lengths));
        EXPECT_TRUE(s.audio_tracks.empty());
    }
    uint32_t untouched = 7;
    int32_t untouched_length = 7;
    EXPECT_EQ(0, psx_mod_append_cdda_tracks(bad_third, 0, &untouched, &untouched_length));
    // The array has three entries, so a count of 99 has to be refused before the entries are
    // walked. Unlike a refused entry, a refused count leaves the outputs as they were.
    EXPECT_EQ(0, psx_mod_append_cdda_tracks(bad_third, 99, &untouched, &untouched_length));
    EXPECT_EQ(7u, untouched);
    EXPECT_EQ(0, psx_mod_append_cdda_tracks(bad_third, 1, nullptr, lengths));

    const PsxModCddaTrackSpec one = {"music", 0, 1000, 0};
    ASSERT_EQ(1, psx_mod_append_cdda_tracks(&one, 1, starts, lengths));
    // Audio positions include the 150-sector lead-in, so the first appended track starts at 150
    // and not at 0.
    EXPECT_EQ(150u, starts[0]);
    EXPECT_EQ(1000, lengths[0]);
    EXPECT_EQ(0u, mod_runtime_cdda_track_count()) << "not before the disc patches are enabled";
    mod_runtime_enable_disc_patches();
    EXPECT_EQ(2u, mod_runtime_cdda_track_count());
    // Number 0 asks for the end of the last track: 150 + 1000 = 1150. The data track and numbers
    // past the count answer 0.
    EXPECT_EQ(1150u, mod_runtime_cdda_track_start(0));
    EXPECT_EQ(0u, mod_runtime_cdda_track_start(1));
    EXPECT_EQ(150u, mod_runtime_cdda_track_start(2));
    EXPECT_EQ(0u, mod_runtime_cdda_track_start(3));
    uint8_t raw[2352];
    uint32_t image_lba = 0;
    // A result of 1 means that the sector came from a resource and is now in raw.
    EXPECT_EQ(1, mod_runtime_read_cdda_sector(151, raw, sizeof raw, &image_lba));
    EXPECT_EQ(0x5A, raw[2351]);
    // Position 1150 is the end, so the last readable sector is 1149.
    EXPECT_EQ(0, mod_runtime_read_cdda_sector(1150, raw, sizeof raw, &image_lba));
    EXPECT_EQ(0, mod_runtime_read_cdda_sector(151, raw, 2351, &image_lba));
    EXPECT_EQ(0, mod_runtime_read_cdda_sector(151, raw, sizeof raw, nullptr));
    s.registration_open = false;
    EXPECT_EQ(0, psx_mod_append_cdda_tracks(&one, 1, starts, lengths));
}

TEST_F(ModEffectiveDisc, ImageAudioTracksAreReadFromTheImage) {
    ASSERT_TRUE(write_audio_track(dir + "/audio.bin", 0, 40));
    ASSERT_TRUE(write_text(dir + "/two.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                             "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"));
    RuntimeMods& s = mod_runtime_state();
    s.session_disc = dir + "/two.cue";
    // A second reader opened on the same cue sheet supplies the expected positions independently
    // of the code under test.
    PS1::ISOReader image;
    ASSERT_TRUE(image.Open(s.session_disc.string()));
    // A null resource with a source track number picks a track of the image; offset and count stay
    // 0.
    const PsxModCddaTrackSpec spec = {nullptr, 0, 0, 2};
    uint32_t start = 0;
    int32_t length = 0;
    ASSERT_EQ(1, psx_mod_append_cdda_tracks(&spec, 1, &start, &length));
    EXPECT_EQ(150u, start);
    // Track 2 is the last one, so its length runs to the end of the image.
    EXPECT_EQ(int32_t(image.GetSectorCount()) - image.TrackStartLBA(2), length);
    mod_runtime_enable_disc_patches();
    uint8_t raw[2352];
    uint32_t image_lba = 0;
    // A result of 2 tells the caller to read the sector from the image at image_lba. Position 152
    // is 2 sectors into the track, so the LBA is the track's start plus 2.
    EXPECT_EQ(2, mod_runtime_read_cdda_sector(152, raw, sizeof raw, &image_lba));
    EXPECT_EQ(uint32_t(image.TrackStartLBA(2)) + 2, image_lba);
}

TEST_F(ModEffectiveDisc, GuardedPatchesReachCookedAndForm1RawReads) {
    const uint32_t lba = lbas[1];  // DATA/LEVEL1.BIN
    // User addresses count 2048 bytes per sector and raw addresses 2352, so the same file has a
    // different base in each.
    const uint64_t user = uint64_t(lba) * 2048, raw_base = uint64_t(lba) * 2352;
    ModResolution::Overlay overlay;
    overlay.target = ModPatchTarget::disc_user;
    // 8 of the 14 payload bytes fit before the sector ends at 2048; the other 6, "VERLAY", belong
    // at the start of the next sector.
    overlay.offset = user + 2040;  // runs into the next sector
    overlay.payload = text_bytes("OVERLAYOVERLAY");
    // One write uses user addresses and one raw. In a Mode 2 Form 1 sector user data starts at raw
    // byte 24, so the raw write lands on user byte 100.
    install({disc_write(ModPatchTarget::disc_user, user + 4, {'L', 'L'}, {'u', 's'}),
             disc_write(ModPatchTarget::disc_raw, raw_base + 24 + 100, {'L'}, {'r'})},
            {overlay});
    IsoHandle* h = iso_open(disc.c_str());
    ASSERT_NE(nullptr, h);
    uint8_t cooked[2048], raw[2352];
    ASSERT_EQ(1, iso_read_sector(h, lba, cooked, sizeof cooked));
    EXPECT_EQ('L', cooked[4]) << "nothing before the disc patches are enabled";

    mod_runtime_enable_disc_patches();
    ASSERT_EQ(1, iso_read_sector(h, lba, cooked, sizeof cooked));
    EXPECT_EQ(0, std::memcmp(cooked + 4, "us", 2));
    EXPECT_EQ(0, std::memcmp(cooked + 2040, "OVERLAYO", 8));
    ASSERT_EQ(1, iso_read_raw_sector(h, lba, raw, sizeof raw));
    EXPECT_EQ(0, std::memcmp(raw + 24 + 4, "us", 2)) << "the Form 1 second pass";
    // The raw write has to show in raw reads as well as in the file read at the end.
    EXPECT_EQ('r', raw[24 + 100]);
    ASSERT_EQ(1, iso_read_sector(h, lba + 1, cooked, sizeof cooked));
    EXPECT_EQ(0, std::memcmp(cooked, "VERLAY", 6));

    // Reading by file name must give the patched bytes too, at the same offsets within the file.
    const std::vector<uint8_t> level = file_bytes("data/level1.bin");
    ASSERT_EQ(3000u, level.size());
    EXPECT_EQ(0, std::memcmp(level.data() + 4, "us", 2));
    EXPECT_EQ('r', level[100]);
    iso_close(h);
}

TEST_F(ModEffectiveDisc, AGuardFailureStopsPatchingAndFileReads) {
    const uint32_t lba = lbas[1];
    const uint64_t user = uint64_t(lba) * 2048;
    // The file holds only the letter L, so the guard fails on its second byte, at user offset 9.
    // The next write has a guard that would match, which shows that patching stops for later
    // sectors too.
    install({disc_write(ModPatchTarget::disc_user, user + 8, {'L', 'X'}, {'a', 'b'}),
             disc_write(ModPatchTarget::disc_user, user + 2048 + 8, {'L'}, {'c'})});
    mod_runtime_enable_disc_patches();
    // Reading this file touches no guarded sector, so it works until the drive read below trips
    // the guard.
    EXPECT_FALSE(file_bytes("SYSTEM.CNF").empty());
    IsoHandle* h = iso_open(disc.c_str());
    ASSERT_NE(nullptr, h);
    uint8_t cooked[2048];
    testing::internal::CaptureStderr();
    // The read itself still succeeds; a failed guard costs the patches, not the sector.
    ASSERT_EQ(1, iso_read_sector(h, lba, cooked, sizeof cooked));
    EXPECT_EQ(
        "kelvane: disc mod plan fp-disc rejected at LBA " + std::to_string(lba) +
            "+9 (expected-byte guard failed; disc overlay disabled)\n",
        testing::internal::GetCapturedStderr());
    EXPECT_EQ('L', cooked[8]) << "the failing sector stays unpatched";
    ASSERT_EQ(1, iso_read_sector(h, lba + 1, cooked, sizeof cooked));
    EXPECT_EQ('L', cooked[8]) << "later sectors are not patched";
    uint32_t size = 5;
    // After the failure, reading by name is refused even for a file that no patch touches, and the
    // size is cleared.
    EXPECT_EQ(0, psx_mod_read_disc_file("SYSTEM.CNF", nullptr, 0, &size));
    EXPECT_EQ(0u, size);
    iso_close(h);
}

// Case is ignored, backslashes work as slashes, and repeated or leading separators are skipped. A
// folder is not a file, a file cannot be a path's parent, and a bare name is not searched for in
// subfolders.
TEST_F(ModEffectiveDisc, FileLookupNames) {
    struct Case {
        const char* path;
        int file;  // index into files, -1: not found
    } const cases[] = {
        // The entries' ";1" is dropped; a path names files without it.
        {"SYSTEM.CNF", 0},       {"system.cnf", 0},       {"\\system.cnf", 0}, {"\\data\\level1.bin", 1},
        {"Data/Level1.Bin", 1},  {"//DATA//BIG.BIN", 2},  {"DATA", -1},        {"DATA/NONE.BIN", -1},
        {"SYSTEM.CNF/X", -1},    {"LEVEL1.BIN", -1},      {"SYSTEM.CNF;1", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int32_t lba = 0, size = 0;
        EXPECT_EQ(c.file >= 0 ? 1 : 0, psx_mod_disc_file_extent(c.path, &lba, &size));
        // The outputs are compared for found files alone, since a failed lookup has no position to
        // check.
        if (c.file < 0) continue;
        EXPECT_EQ(int32_t(lbas[size_t(c.file)]), lba);
        EXPECT_EQ(int32_t(files[size_t(c.file)].data.size()), size);
    }
    int32_t lba = 0, size = 0;
    EXPECT_EQ(0, psx_mod_disc_file_extent("", &lba, &size));
    EXPECT_EQ(0, psx_mod_disc_file_extent("SYSTEM.CNF", nullptr, &size));
}

TEST_F(ModEffectiveDisc, DirectoryRecordsFromTheDiscAreBounded) {
    // Sector 16 holds the primary volume descriptor, whose root directory record starts at byte
    // 156 with its little-endian LBA at 158. Two bytes are enough for an image this small.
    const uint32_t root = uint32_t(sectors[16][158]) | uint32_t(sectors[16][159]) << 8;
    // Every edit starts from the untouched sectors, so damage from one case does not carry into
    // the next. The first byte of a record is its length, so s[0] + s[s[0]] skips the two records
    // for the folder itself and its parent and lands on the first real entry; the name length is
    // 32 bytes further on.
    auto root_records = [&](auto&& edit) {
        std::vector<std::vector<uint8_t>> changed = sectors;
        edit(changed[root]);
        ASSERT_TRUE(write_raw_image(disc, changed));
    };
    int32_t lba = 0, size = 0;
    // A record length of 20 fails the lookup instead of being skipped.
    root_records([](std::vector<uint8_t>& s) { s[s[0] + s[s[0]]] = 20; });
    EXPECT_EQ(0, psx_mod_disc_file_extent("SYSTEM.CNF", &lba, &size));
    // A name running past its record fails too.
    root_records([](std::vector<uint8_t>& s) { s[s[0] + s[s[0]] + 32] = 200; });
    EXPECT_EQ(0, psx_mod_disc_file_extent("SYSTEM.CNF", &lba, &size));
    // A zero length ends the sector's records: nothing after it is found, and nothing loops.
    root_records([](std::vector<uint8_t>& s) { s[s[0] + s[s[0]]] = 0; });
    EXPECT_EQ(0, psx_mod_disc_file_extent("SYSTEM.CNF", &lba, &size));
    // No primary volume descriptor.
    std::vector<std::vector<uint8_t>> changed = sectors;
    // Changes the first letter of the descriptor's "CD001" identifier.
    changed[16][1] = 'X';
    ASSERT_TRUE(write_raw_image(disc, changed));
    EXPECT_EQ(0, psx_mod_disc_file_extent("SYSTEM.CNF", &lba, &size));
}

int g_heartbeats = 0;
void heartbeat() { ++g_heartbeats; }

TEST_F(ModEffectiveDisc, ReadDiscFileSizesCapacityAndHeartbeat) {
    uint32_t size = 0;
    ASSERT_EQ(1, psx_mod_read_disc_file("DATA/BIG.BIN", nullptr, 0, &size));
    EXPECT_EQ(files[2].data.size(), size);
    std::vector<uint8_t> buffer(size);
    // One byte too little is refused outright, with no partial read, and the size is cleared.
    EXPECT_EQ(0, psx_mod_read_disc_file("DATA/BIG.BIN", buffer.data(), size - 1, &size));
    EXPECT_EQ(0u, size);
    // A null buffer asks for the size only when the capacity is 0.
    EXPECT_EQ(0, psx_mod_read_disc_file("DATA/BIG.BIN", nullptr, 4, &size));
    EXPECT_EQ(0, psx_mod_read_disc_file("DATA", nullptr, 0, &size));
    g_heartbeats = 0;
    mod_runtime_set_progress_hook(heartbeat);
    // The capacity comes from the buffer because the refused calls have set size to 0.
    ASSERT_EQ(1, psx_mod_read_disc_file("DATA/BIG.BIN", buffer.data(), uint32_t(buffer.size()), &size));
    EXPECT_EQ(files[2].data, buffer);
    EXPECT_EQ(3, g_heartbeats) << "at 0, at 2 MiB and after the last sector";
}

TEST_F(ModEffectiveDisc, ReadDiscFileSectorsReasons) {
    // Starts with three bytes of other content, so the result shows that the vector is replaced
    // and not appended to.
    std::vector<uint8_t> out(3, 1);
    uint32_t lba = 9, size = 9;
    std::string error;
    EXPECT_TRUE(mod_runtime_read_disc_file_sectors("DATA/LEVEL1.BIN", 0, out, lba, size, &error)) << error;
    // Whole sectors are returned: 3000 bytes take two, 2 * 2048 = 4096, while size still gives the
    // file's real length.
    EXPECT_EQ(4096u, out.size());
    EXPECT_EQ(lbas[1], lba);
    EXPECT_EQ(3000u, size);
    EXPECT_EQ(0, std::memcmp(out.data(), files[1].data.data(), 3000));

    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("DATA/LEVEL1.BIN", 2999, out, lba, size, &error));
    EXPECT_EQ("DATA/LEVEL1.BIN: unsupported size 3000", error);
    EXPECT_EQ(lbas[1], lba) << "the lookup's values stay";
    EXPECT_EQ(3000u, size);
    // The buffer filled by the earlier success is emptied, so a caller cannot mistake old bytes
    // for the result.
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("NOPE", 0, out, lba, size, &error));
    EXPECT_EQ("NOPE: not found on the disc", error);
    // Here the lookup itself failed, so lba is cleared, unlike in the size refusal above.
    EXPECT_EQ(0u, lba);
    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("DATA", 0, out, lba, size, &error));
    EXPECT_EQ("DATA: not found on the disc", error);

    RuntimeMods& s = mod_runtime_state();
    s.session_disc = dir + "/missing.bin";
    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("SYSTEM.CNF", 0, out, lba, size, &error));
    EXPECT_EQ("SYSTEM.CNF: cannot open disc", error);
    // SetUp left the drive empty, so with no session disc there is no other disc to fall back on.
    s.session_disc.clear();
    EXPECT_FALSE(mod_runtime_read_disc_file_sectors("SYSTEM.CNF", 0, out, lba, size, &error));
    EXPECT_EQ("SYSTEM.CNF: no disc mounted", error);
}

// With no session disc and no front-end answer (no mod session) the files
// come from the drive's own disc.
TEST_F(ModEffectiveDisc, WithoutASessionDiscTheDrivesDiscIsRead) {
    mod_runtime_state().session_disc.clear();
    // Puts the image in the drive; the fixture's TearDown takes it out again.
    cdrom_init(disc.c_str());
    int32_t lba = 0, size = 0;
    EXPECT_EQ(1, psx_mod_disc_file_extent("DATA/LEVEL1.BIN", &lba, &size));
    EXPECT_EQ(int32_t(lbas[1]), lba);
}

// Global because mounted_path hands out a pointer into this string, which must stay valid after
// the callback returns.
std::string g_mounted;
const char* mounted_path() { return g_mounted.c_str(); }
int mounted_number() { return 2; }

TEST_F(ModEffectiveDisc, TheMountedDiscFollowsTheFrontEndsCallbacks) {
    // A derived disc whose SYSTEM.CNF differs stands for the session disc.
    std::vector<IsoFile> derived_files = files;
    // Seven bytes, a different length from the original, so the size alone tells which disc was
    // read.
    derived_files[0].data = text_bytes("derived");
    const std::string derived = dir + "/derived.bin";
    ASSERT_TRUE(write_raw_image(derived, build_iso_sectors(derived_files, "KELVANE")));
    RuntimeMods& s = mod_runtime_state();
    s.effective_disc = derived;
    EXPECT_EQ(7u, file_bytes("SYSTEM.CNF").size()) << "no callback: the effective disc";
    EXPECT_EQ(0, psx_mod_mounted_disc());

    mod_runtime_set_mounted_disc_resolver(mounted_path, mounted_number);
    EXPECT_EQ(2, psx_mod_mounted_disc());
    // The same file spelled differently, so comparing the path text alone would take it for
    // another disc.
    g_mounted = dir + "/./disc.bin";
    EXPECT_EQ(7u, file_bytes("SYSTEM.CNF").size()) << "the session disc by another name: the effective disc";
    const std::string other = dir + "/other.bin";
    ASSERT_TRUE(write_raw_image(other, sectors));
    // Its contents equal the original image, so the original size proves that the derived disc was
    // not used.
    g_mounted = other;
    EXPECT_EQ(files[0].data.size(), file_bytes("SYSTEM.CNF").size()) << "another disc as it is";
    g_mounted.clear();
    uint32_t size = 0;
    EXPECT_EQ(0, psx_mod_read_disc_file("SYSTEM.CNF", nullptr, 0, &size)) << "an empty answer: no disc";
    // The fixture's TearDown does not clear these callbacks, so the test has to do it.
    mod_runtime_set_mounted_disc_resolver(nullptr, nullptr);
}

}  // namespace
