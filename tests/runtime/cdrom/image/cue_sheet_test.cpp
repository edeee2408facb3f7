/*
 * Exercises cue sheet parsing, extension matching and the choice of which disc path to mount. The
 * fixture writes small cue sheets and placeholder payloads into a scratch directory.
 * parse_cue_sheet turns such a sheet into files and tracks with positions in frames, 75 to the
 * second, while resolve_disc_path starts from a requested path and reports what to mount, how it
 * got there and a message for the user. Resolution looks at what is on disk, so the payloads a
 * test names must be written, or deliberately left out, before the call. Message texts are
 * compared whole, so rewording one in the resolver breaks these tests.
 */
#include "runtime/cdrom/image/cue_sheet.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"

namespace fs = std::filesystem;
using kelvane_test::write_text;

class CueTest : public ::testing::Test {
protected:
    void SetUp() override { dir = kelvane_test::test_out_dir(); }
    // Writes one file below dir and returns its full path. The one-byte default text is enough for
    // payloads, because these tests look at names and existence rather than disc content. Parent
    // folders are created first so that names such as "img/disc.bin" work. Loops call it again
    // with the same name and rely on the old text being replaced.
    fs::path file(const std::string& name, const std::string& text = "x") {
        fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        write_text(p.string(), text);
        return p;
    }
    fs::path dir;
};

// Uses CRLF line ends, where the other sheets use bare newlines, so a stray carriage return must
// not end up in a type word or a time.
TEST_F(CueTest, ParsesTracksIndexesAndGaps) {
    file("game.bin");
    auto cue = file("game.cue",
                    "FILE \"game.bin\" BINARY\r\n"
                    "  TRACK 01 MODE2/2352\r\n"
                    "    INDEX 01 00:00:00\r\n"
                    "  TRACK 02 AUDIO\r\n"
                    "    PREGAP 00:02:00\r\n"
                    "    INDEX 00 40:00:00\r\n"
                    "    INDEX 01 40:02:00\r\n"
                    "  POSTGAP 00:01:00\r\n"
                    "  TRACK 03 MODE1/2048\r\n"
                    "  POSTGAP 00:01:00\r\n"
                    "    INDEX 01 50:00:00\r\n");
    auto s = Kelvane::parse_cue_sheet(cue);
    ASSERT_TRUE(s.opened);
    ASSERT_EQ(1u, s.files.size());
    EXPECT_TRUE(s.files[0].binary);
    EXPECT_TRUE(s.files[0].exists);
    ASSERT_EQ(3u, s.tracks.size());
    EXPECT_EQ(2352u, s.tracks[0].sector_size);
    EXPECT_FALSE(s.tracks[0].audio);
    EXPECT_TRUE(s.tracks[1].audio);
    EXPECT_EQ(2352u, s.tracks[1].sector_size);
    EXPECT_TRUE(s.tracks[1].has_index0);
    // Times become frames as (minutes * 60 + seconds) * 75 + frames: 40:00:00 is 2400 * 75 =
    // 180000, and two seconds more give 180150. These are positions within the file; the PREGAP of
    // 150 is kept in its own field and not added to them.
    EXPECT_EQ(180000, s.tracks[1].index0);
    EXPECT_EQ(180150, s.tracks[1].index1);
    EXPECT_EQ(150, s.tracks[1].pregap);
    EXPECT_EQ(75, s.tracks[1].postgap);
    EXPECT_EQ(2048u, s.tracks[2].sector_size);
    EXPECT_EQ(0, s.tracks[2].postgap);  // POSTGAP after the next TRACK line is ignored
    EXPECT_TRUE(s.usable());
}

// A size of 0 marks a mode word whose sector size is not accepted, yet the track itself is still
// listed. That lets a caller tell an unsupported track from an absent one. AUDIO carries no number
// and gets 2352. The payload t.bin is never created here, which shows that tracks are parsed
// whether or not their file exists.
TEST_F(CueTest, SectorSizesFromModeWords) {
    struct Case {
        const char* type;
        uint32_t size;
    } cases[] = {{"MODE2/2352", 2352}, {"MODE1/2048", 2048}, {"MODE2/2336", 2336},
                 {"MODE2/2340", 0},    {"MODE2", 0},         {"AUDIO", 2352}};
    for (const auto& c : cases) {
        auto cue = file("t.cue", std::string("FILE t.bin BINARY\nTRACK 01 ") + c.type + "\nINDEX 01 00:00:00\n");
        auto s = Kelvane::parse_cue_sheet(cue);
        ASSERT_EQ(1u, s.tracks.size()) << c.type;
        EXPECT_EQ(c.size, s.tracks[0].sector_size) << c.type;
    }
}

TEST_F(CueTest, FileLineForms) {
    file("my track.bin");
    file("Plain.bin");
    auto cue = file("f.cue",
                    "FILE \"my track.bin\" BINARY\n"
                    "FILE plain.bin\n"                       // no type word: not binary; case-insensitive match
                    "FILE \"\" BINARY\n"                     // empty name: ignored
                    "FILE \"open.bin BINARY\n"               // no closing quote: ignored
                    "REM x FILE \"rem.bin\" BINARY\n"        // FILE anywhere on the line counts
                    "TITLE \"A FILE title\"\n"               // quote after FILE has no partner: ignored
                    "FILE sub\\track.bin BINARY\n");
    auto s = Kelvane::parse_cue_sheet(cue);
    // Seven lines go in and four entries come out: the quoted name, plain.bin, rem.bin and the
    // backslash path. rem.bin is not on disk but keeps its entry, so a missing payload can still
    // be reported by name.
    ASSERT_EQ(4u, s.files.size());
    EXPECT_EQ("my track.bin", s.files[0].name);
    EXPECT_TRUE(s.files[0].exists);
    EXPECT_EQ("plain.bin", s.files[1].name);
    EXPECT_FALSE(s.files[1].binary);
    EXPECT_TRUE(s.files[1].exists);
    // The name keeps the spelling from the sheet, while the path takes the spelling found on disk.
    // Opening the path therefore works on a case-sensitive file system too.
    EXPECT_EQ(dir / "Plain.bin", s.files[1].path);
    EXPECT_EQ("rem.bin", s.files[2].name);
    // The backslash in the sheet is treated as a folder separator, so a sheet with Windows-style
    // paths resolves on other platforms.
    EXPECT_EQ(dir / "sub/track.bin", s.files[3].path);
}

TEST_F(CueTest, MissingCueIsNotOpened) {
    auto s = Kelvane::parse_cue_sheet(dir / "none.cue");
    EXPECT_FALSE(s.opened);
    EXPECT_TRUE(s.files.empty());
}

TEST_F(CueTest, IndexBeforeFileAndExtraIndexesIgnored) {
    file("a.bin");
    auto cue = file("i.cue",
                    "TRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                    "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 00 00:00:00\nINDEX 01 00:02:00\nINDEX 02 00:03:00\n");
    auto s = Kelvane::parse_cue_sheet(cue);
    // The first TRACK has no FILE before it and is dropped along with its INDEX. If it were kept,
    // there would be two tracks numbered 01.
    ASSERT_EQ(1u, s.tracks.size());
    EXPECT_TRUE(s.tracks[0].has_index0);
    EXPECT_EQ(0, s.tracks[0].index0);
    // INDEX 02 at 00:03:00 would be frame 225; the value stays at 150 because indexes above 01
    // must not overwrite the track start.
    EXPECT_EQ(150, s.tracks[0].index1);
}

TEST(CueExtension, CaseInsensitiveWholeExtension) {
    EXPECT_TRUE(Kelvane::path_has_extension_ci("a/B.CuE", ".cue"));
    EXPECT_FALSE(Kelvane::path_has_extension_ci("a/b.cue2", ".cue"));
    // An empty wanted extension matches a path that has none, so the comparison covers the whole
    // extension instead of testing for a suffix, which an empty string would always satisfy.
    EXPECT_TRUE(Kelvane::path_has_extension_ci("a/noext", ""));
    EXPECT_FALSE(Kelvane::path_has_extension_ci("a/noext", ".cue"));
}

// Asking for a raw track mounts the cue beside it, since the bare file would give no access to the
// other tracks. The three paths stay distinct: requested is what the caller passed, mount_path is
// the cue and data_path is the binary track.
TEST_F(CueTest, RawImageBesideOwningCueMountsCue) {
    file("track01.bin");
    file("track02.bin");
    file("track03.bin");
    file("game.cue",
         "FILE \"track01.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
         "FILE \"track02.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
         "FILE \"track03.bin\" BINARY\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n");
    auto r = Kelvane::resolve_disc_path(dir / "track01.bin");
    EXPECT_TRUE(r.is_cue);
    EXPECT_TRUE(r.owning_cue_used);
    EXPECT_EQ(dir / "track01.bin", r.requested);
    EXPECT_EQ(dir / "game.cue", r.mount_path);
    EXPECT_EQ(dir / "track01.bin", r.data_path);
    EXPECT_EQ("Mounting \"game.cue\" instead of \"track01.bin\" so the disc's 3 tracks (including CD audio) are "
              "available.",
              r.message);
}

// The cue is still preferred for a single track, but there are no further tracks to tell the user
// about, so the message stays empty.
TEST_F(CueTest, SingleTrackOwnerHasNoMessage) {
    file("solo.bin");
    file("solo.cue", "FILE solo.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
    auto r = Kelvane::resolve_disc_path(dir / "solo.bin");
    EXPECT_TRUE(r.owning_cue_used);
    EXPECT_EQ(dir / "solo.cue", r.mount_path);
    EXPECT_EQ("", r.message);
}

// The cue names the image by its path including the folder, so the reference itself does point at
// it. Ownership still fails because the cue lies in a different folder from the image.
TEST_F(CueTest, CueInAnotherFolderDoesNotOwn) {
    auto bin = file("img/disc.bin");
    file("other/x.cue", "FILE \"" + bin.string() + "\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
    auto r = Kelvane::resolve_disc_path(bin);
    EXPECT_FALSE(r.owning_cue_used);
    EXPECT_EQ(bin, r.mount_path);
}

// A WAVE payload makes the sheet unusable for mounting. With a BINARY file also present,
// resolution falls back to that file and warns about the lost audio; with none, mount_path stays
// on the cue and the message gives the reason.
TEST_F(CueTest, WaveCueFallsBackOrExplains) {
    file("w/data.bin");
    file("w/game.cue",
         "FILE data.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
         "FILE music.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n");
    auto r = Kelvane::resolve_disc_path(dir / "w/game.cue");
    EXPECT_TRUE(r.fell_back);
    EXPECT_EQ(dir / "w/data.bin", r.mount_path);
    EXPECT_EQ("The cue sheet \"game.cue\" does not resolve to a usable BINARY payload; falling back to \"data.bin\". "
              "CD audio tracks described by the cue will not be available.",
              r.message);

    file("v/game.cue", "FILE music.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    r = Kelvane::resolve_disc_path(dir / "v/game.cue");
    EXPECT_FALSE(r.fell_back);
    EXPECT_EQ(dir / "v/game.cue", r.mount_path);
    EXPECT_EQ("The cue sheet \"game.cue\" references a non-BINARY track payload (WAVE/MP3), which has no fixed sector "
              "geometry and cannot be mounted.",
              r.message);
}

TEST_F(CueTest, CueMessagesForMissingAndEmpty) {
    // Neither file is created, and the message must list both missing names in sheet order. The
    // sheet has no TRACK lines, so missing files are reported even without tracks.
    file("m/game.cue", "FILE \"a.bin\" BINARY\nFILE \"b.bin\" BINARY\n");
    auto r = Kelvane::resolve_disc_path(dir / "m/game.cue");
    EXPECT_EQ("The cue sheet \"game.cue\" references files that are not next to it: \"a.bin\", \"b.bin\".", r.message);
    file("e/empty.cue", "REM nothing\n");
    r = Kelvane::resolve_disc_path(dir / "e/empty.cue");
    EXPECT_EQ("The cue sheet \"empty.cue\" names no FILE.", r.message);
    r = Kelvane::resolve_disc_path(dir / "e/absent.cue");
    EXPECT_EQ("The cue sheet \"absent.cue\" could not be read.", r.message);
    // A raw image with the cue's stem is the last fallback.
    file("e/empty.IMG");
    // empty.IMG had to be absent for the earlier call on this cue, or that call would have fallen
    // back instead of reporting the missing FILE. The upper-case extension also checks that the
    // search by stem ignores case.
    r = Kelvane::resolve_disc_path(dir / "e/empty.cue");
    EXPECT_TRUE(r.fell_back);
    EXPECT_EQ(dir / "e/empty.IMG", r.mount_path);
}

TEST_F(CueTest, UnchangedForChdEmptyAndUnknown) {
    // None of these files exist. A path that is neither a cue nor a recognised raw image passes
    // through untouched and without a message, leaving any failure to whoever opens it.
    for (const char* p : {"x.chd", "x.CHD", "x.dat"}) {
        auto r = Kelvane::resolve_disc_path(dir / p);
        EXPECT_EQ(r.requested, r.mount_path);
        EXPECT_FALSE(r.is_cue || r.fell_back || r.owning_cue_used);
        EXPECT_EQ("", r.message);
    }
    auto r = Kelvane::resolve_disc_path("");
    EXPECT_EQ("", r.message);
}

TEST_F(CueTest, CaseOnlyDifferenceResolves) {
    file("c/TRACK.BIN");
    auto cue = file("c/g.cue", "FILE \"track.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
    auto s = Kelvane::parse_cue_sheet(cue);
    EXPECT_TRUE(s.usable());
    EXPECT_EQ(dir / "c/TRACK.BIN", s.files[0].path);
}

// Times whose minutes, seconds or frames are out of range refuse their line,
// naming it; the sheet keeps the first such refusal.
TEST_F(CueTest, OutOfRangeTimesAreRefusedWithTheLineNumber) {
    file("game.bin");
    struct Case {
        const char* line;
        const char* shown;  // the time as the refusal quotes it
    } cases[] = {
        {"    INDEX 01 99999999:00:00", "99999999:00:00"},
        {"    INDEX 01 00:60:00", "00:60:00"},
        {"    INDEX 01 00:00:75", "00:00:75"},
        {"    INDEX 01 -1:00:00", "-1:00:00"},
        {"    INDEX 00 477218:35:23", "477218:35:23"},  // 2^31 frames
        {"    PREGAP 99999999:99:99", "99999999:99:99"},
        {"    INDEX 01 99999999999999999999:00:00", "99999999999999999999:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto cue = file("game.cue", std::string("FILE \"game.bin\" BINARY\n  TRACK 01 AUDIO\n") + c.line +
                                        "\n    INDEX 01 00:02:00\n  POSTGAP 00:75:00\n");
        const auto s = Kelvane::parse_cue_sheet(cue);
        ASSERT_TRUE(s.opened);
        EXPECT_NE(std::string::npos, s.error.find("line 3")) << s.error;
        EXPECT_NE(std::string::npos, s.error.find(c.shown)) << s.error;
        // A refused line must leave its field alone: a wrapped or negative value here would reach
        // later address arithmetic. Parsing goes on after a refusal, so opened is true even though
        // error is set.
        for (const auto& t : s.tracks) {
            EXPECT_GE(t.index1, 0);
            EXPECT_GE(t.index0, 0);
            EXPECT_GE(t.pregap, 0);
            EXPECT_EQ(0, t.postgap);  // line 5 is refused too
        }
    }
    // The largest time that still fits a disc address is taken.
    auto cue = file("game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 477218:35:22\n");
    const auto s = Kelvane::parse_cue_sheet(cue);
    EXPECT_TRUE(s.error.empty()) << s.error;
    ASSERT_EQ(1u, s.tracks.size());
    EXPECT_EQ(2147483647, s.tracks[0].index1);
}
