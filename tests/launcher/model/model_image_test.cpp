// Image selection: header skips, verdicts and their words, the host's disc
// check, sizes, the sidecars commit and setup write, and their readers.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "launcher/services/checksums.h"
#include "tests/launcher/model/model_fixture.h"

namespace {

using Info = VivovaLauncherCGameInfo;

// Fills n bytes from index and seed, so equal arguments give equal files and another seed gives
// other bytes. With seed 1 the bytes begin 1, 32, 63.
std::string pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return s;
}

// Computes the expected CRC over what follows the first skip bytes, as eight upper-case hex
// digits. The buffer's ninth byte is for the terminator.
std::string crc_text(const std::string& bytes, size_t skip) {
    char t[9];
    std::snprintf(t, sizeof t, "%08X", tesselui_crc32_compute(bytes.data() + skip, bytes.size() - skip));
    return t;
}

std::string headline(const LauncherModel& m) {
    char b[128];
    launcher_model_rom_headline(&m, b, sizeof b);
    return b;
}

// The expected CRC leaves out the header, which shows where fingerprinting begins. A size that is
// 512 over a multiple of 1024 marks a copier header. The second row is 1536 bytes long and so fits
// that rule too, but its NES signature wins and 16 bytes are skipped rather than 512.
TEST_F(ModelTest, HeadersAreSkippedBeforeFingerprinting) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t skip;
    } cases[] = {
        {"copier header", pattern(1048576 + 512, 1), 512},
        {"NES header on a 512-odd size", "NES\x1A" + pattern(1024 + 512 - 4, 2), 16},
        {"NES header", "NES\x1A" + pattern(40960 - 4, 3), 16},
        {"plain", pattern(4096, 4), 0},
    };
    Info g = host();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file("game.sfc", c.bytes);
        init(&g, nullptr, path.c_str());
        EXPECT_EQ(model->image_crc32, crc_text(c.bytes, c.skip));
        // With neither a known dump nor a build CRC to compare against, the image is neither
        // accepted nor refused.
        EXPECT_EQ(model->verdict, 2);
        EXPECT_EQ(headline(*model), "ROM not verified");
    }
}

TEST_F(ModelTest, VerdictsFollowTheBuildAndTheCatalogue) {
    const std::string rom = pattern(8192, 9);
    const std::string path = file("game.sfc", rom);
    const std::string sha1 = sha1_text(rom), crc = crc_text(rom, 0);
    // This dump and the beta share one SHA-1 and differ in the accepted flag, 1 here and 0 there.
    // The rows can therefore test whether an accepted match wins whatever the order of the list.
    VivovaLauncherCKnownDump good{"Game (USA)", nullptr, sha1.c_str(), nullptr, 1, nullptr};
    VivovaLauncherCKnownDump beta{"Game (Beta)", nullptr, sha1.c_str(), nullptr, 0, "Betas crash."};
    VivovaLauncherCKnownDump other{"Game (Europe)", nullptr, "00112233445566778899aabbccddeeff00112233", nullptr, 1,
                                   nullptr};
    struct Case {
        const char* name;
        std::vector<VivovaLauncherCKnownDump> dumps;
        bool crc_build;
        int verdict;
        const char* identified;
    } cases[] = {
        {"accepted after a beta", {beta, good}, false, 1, "Game (USA)"},
        {"accepted before a beta", {good, beta}, false, 1, "Game (USA)"},
        {"only a wrong dump matches", {beta, other}, false, 3, "Game (Beta)"},
        {"nothing matches", {other}, false, 4, ""},
        {"the build's CRC wins over a catalogue", {other}, true, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Info g = host();
        g.known_dumps = c.dumps.data();
        g.known_dump_count = static_cast<int32_t>(c.dumps.size());
        g.has_built_from_crc32 = c.crc_build;
        // The matching CRC is set in every row but counts just where the flag above is on. That is
        // why the beta row still gives verdict 3 and the unmatched row verdict 4.
        g.built_from_crc32 = tesselui_crc32_compute(rom.data(), rom.size());
        init(&g, nullptr, path.c_str());
        EXPECT_EQ(model->verdict, c.verdict);
        EXPECT_STREQ(model->identified_as, c.identified);
    }
    Info g = host();
    // The message is put together in a fixed order: what the file is, which accepted dump is
    // needed, the matched dump's own note, then the host's note.
    VivovaLauncherCKnownDump wrong[] = {beta, other};
    g.known_dumps = wrong;
    g.known_dump_count = 2;
    g.identify_note = "See the manual.";
    init(&g, nullptr, path.c_str());
    EXPECT_EQ(headline(*model), "Wrong ROM");
    EXPECT_STREQ(model->verdict_message,
                 "This is Game (Beta). Test Game needs Game (Europe) (SHA-1 "
                 "00112233445566778899aabbccddeeff00112233). Betas crash. See the manual.");
    char report[2048];
    const int len = launcher_model_rom_report(model.get(), report, sizeof report);
    // The returned length leaves out the terminator, as strlen does.
    EXPECT_EQ(len, static_cast<int>(std::strlen(report)));
    EXPECT_NE(std::strstr(report, "Test Game: Wrong ROM\n"), nullptr);
    EXPECT_NE(std::strstr(report, ("SHA-1: " + sha1 + "\n").c_str()), nullptr);
    EXPECT_NE(std::strstr(report, ("CRC32: " + crc + "\n").c_str()), nullptr);
    EXPECT_NE(std::strstr(report, "Identified as: Game (Beta)\n"), nullptr);
    EXPECT_NE(std::strstr(report, "Required: Game (Europe)"), nullptr);
}

// Stands in for a host that can say something about an unknown image. Returning 1 tells the model
// that the buffer holds a sentence to use, and the size in it shows which byte count was passed.
int name_unmatched(void*, const void*, size_t size, char* out, size_t n) {
    std::snprintf(out, n, "It looks like a %zu-byte prototype.", size);
    return 1;
}

TEST_F(ModelTest, AnUnmatchedImageMayBeNamedByTheHost) {
    const std::string path = file("game.sfc", pattern(2048, 5));
    Info g = host();
    g.has_built_from_crc32 = 1;
    // A CRC that the file does not have, so the image ends up unmatched. With no dump list, the
    // message has to name the requirement by this CRC.
    g.built_from_crc32 = 0x12345678;
    init(&g, nullptr, path.c_str());
    EXPECT_EQ(model->verdict, 4);
    EXPECT_STREQ(model->verdict_message,
                 "This file matches no known dump: it may be another revision or region, a hack, a translation or a "
                 "bad dump. Test Game needs the ROM it was built from (CRC32 12345678).");
    // The host's sentence takes the place of the general guess about revisions, hacks and bad
    // dumps. The sentences before and after it stay.
    g.identify_unmatched = name_unmatched;
    init(&g, nullptr, path.c_str());
    EXPECT_STREQ(model->verdict_message,
                 "This file matches no known dump. It looks like a 2048-byte prototype. Test Game needs the ROM it was "
                 "built from (CRC32 12345678).");
}

// The archive verdict gives way to a fingerprint match: the same ZIP file gets verdict 5 while the
// catalogue lacks its hash, and verdict 1 once an accepted dump carries the hash of the ZIP bytes
// themselves.
TEST_F(ModelTest, ArchivesAreNamedUnlessTheirBytesAreAnAcceptedDump) {
    const std::string zip = std::string("PK\x03\x04", 4) + pattern(1000, 7);
    const std::string path = file("game.zip", zip);
    const std::string sha1 = sha1_text(zip);
    VivovaLauncherCKnownDump accepted{"Game", nullptr, sha1.c_str(), nullptr, 1, nullptr};
    // A hash that differs from the file's keeps the catalogue non-empty without a match.
    VivovaLauncherCKnownDump other{"Game", nullptr, "ffffffffffffffffffffffffffffffffffffffff", nullptr, 1, nullptr};
    Info g = host();
    g.known_dumps = &other;
    g.known_dump_count = 1;
    init(&g, nullptr, path.c_str());
    EXPECT_EQ(model->verdict, 5);
    EXPECT_EQ(headline(*model), "Archive, not a ROM");
    EXPECT_STREQ(model->verdict_message,
                 "This is a ZIP archive, not a ROM. Extract it first, then select the ROM file that was inside.");
    g.known_dumps = &accepted;
    init(&g, nullptr, path.c_str());
    EXPECT_EQ(model->verdict, 1);
    EXPECT_TRUE(launcher_model_rom_verified(model.get()));

    // Each kind is recognised by its first bytes, since all are saved under the same neutral name
    // "a.bin". The explicit lengths fix how many signature bytes go in front of the filler.
    struct Kind {
        std::string start;
        const char* name;
    } kinds[] = {{std::string("\x37\x7A\xBC\xAF\x27\x1C", 6), "7-Zip"},
                 {std::string("Rar!\x1A\x07", 6), "RAR"},
                 {std::string("\x1F\x8B", 2), "gzip"},
                 {std::string("PK\x07\x08", 4), "ZIP"}};
    // Emptying the catalogue shows that archives are detected without any fingerprint to compare.
    // Clearing the count together with the pointer keeps the pair consistent.
    g.known_dumps = nullptr;
    g.known_dump_count = 0;
    // The host's noun replaces "ROM" in the message, as the expected "not a cartridge" shows.
    g.media_noun = "cartridge";
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string p = file("a.bin", k.start + pattern(100, 1));
        init(&g, nullptr, p.c_str());
        EXPECT_EQ(model->verdict, 5);
        EXPECT_NE(std::strstr(model->verdict_message, (std::string("a ") + k.name + " archive, not a cartridge").c_str()),
                  nullptr);
    }
}

TEST_F(ModelTest, MissingEmptyAndLockedImages) {
    Info g = host();
    // A path that cannot be opened is still kept as the image, with its file name shown and "--"
    // for the size.
    init(&g, nullptr, (dir + "/gone.sfc").c_str());
    EXPECT_EQ(model->verdict, 6);
    EXPECT_EQ(headline(*model), "ROM unreadable");
    EXPECT_STREQ(model->verdict_message, "This file could not be opened. It may have been moved or deleted.");
    EXPECT_STREQ(model->image_size_text, "--");
    EXPECT_STREQ(model->image_name, "gone.sfc");

    // A folder is handled like a missing file, with the same verdict and message.
    launcher_model_set_rom(model.get(), dir.c_str());
    EXPECT_EQ(model->verdict, 6);
    EXPECT_STREQ(model->verdict_message, "This file could not be opened. It may have been moved or deleted.");

    const std::string empty = file("empty.sfc", "");
    // Opening succeeds here but there is nothing to identify, so the verdict is the same 6 with
    // words of its own.
    launcher_model_set_rom(model.get(), empty.c_str());
    EXPECT_EQ(model->verdict, 6);
    EXPECT_STREQ(model->verdict_message, "This file is empty.");

    const std::string a = file("a.sfc", pattern(1024, 1)), b = file("b.sfc", pattern(1024, 2));
    // The lock keeps the image given at start. Neither another path nor null replaces it, while
    // naming the current path again leaves it loaded with verdict 2.
    g.disc_selection_locked = 1;
    init(&g, nullptr, a.c_str());
    EXPECT_TRUE(model->image_locked);
    launcher_model_set_rom(model.get(), b.c_str());
    EXPECT_EQ(model->image_path, a);
    launcher_model_set_rom(model.get(), nullptr);
    EXPECT_EQ(model->image_path, a);
    launcher_model_set_rom(model.get(), a.c_str());
    EXPECT_EQ(model->verdict, 2);
}

// Chooses what the stub below answers: 0 for failure, 1 for success, 2 for success with a regional
// pick. It is a global because the callback's signature has no user pointer.
int s_verify_result;
// Fills the result even when it returns 0, so the test can tell whether the model drops the output
// of a failed check.
int verify(const char*, VivovaLauncherCDiscVerify* out) {
    std::strcpy(out->serial, "SLUS-01234");
    std::strcpy(out->region, "NTSC-J");
    out->iso_found = 1;
    out->verdict = 2;
    out->reserved0 = 5;
    out->checked = 1;
    std::strcpy(out->title, "Brightmoor");
    std::strcpy(out->message, "CRC differs");
    out->regional_pick = s_verify_result == 2;
    return s_verify_result ? 1 : 0;
}

// Walks one disc image through a failed check, a good one, one with a regional pick, a start
// without the callback, and no image at all. The general verdict stays 0 and no SHA-256 is stored
// for a disc under the callback; its identity comes from the host's result.
TEST_F(ModelTest, TheHostsDiscCheckIsTheOnlyIdentity) {
    const std::string disc = file("game.cue", "FILE \"game.bin\" BINARY\n");
    Info g = host("PLAYSTATION");
    g.region_label = "PAL";
    g.media_noun = "Disc";
    g.disc_verify = verify;
    s_verify_result = 0;
    init(&g, nullptr, disc.c_str());
    // The stub wrote a serial and verdict 2, yet none of it reaches the model, because the return
    // value was 0.
    EXPECT_EQ(model->disc_verdict, 0);
    EXPECT_STREQ(model->disc_serial, "");
    EXPECT_FALSE(model->disc_identified);
    EXPECT_EQ(model->verdict, 0);
    EXPECT_EQ(model->image_sha256[0], '\0');
    EXPECT_STREQ(model->image_name, "game.cue");
    EXPECT_STRNE(model->image_size_text, "--");
    EXPECT_EQ(headline(*model), "Disc not recognized");

    s_verify_result = 1;
    launcher_model_set_rom(model.get(), disc.c_str());
    EXPECT_STREQ(model->disc_serial, "SLUS-01234");
    EXPECT_STREQ(model->disc_version, "NTSC-J");
    EXPECT_EQ(model->disc_verdict, 2);
    // The model's match value comes from the result's reserved0 field, and disc_examined from
    // checked.
    EXPECT_EQ(model->disc_match, 5);
    EXPECT_EQ(model->disc_examined, 1);
    EXPECT_STREQ(model->disc_identity_text, "Brightmoor");
    EXPECT_FALSE(model->mods_blocked);

    s_verify_result = 2;
    // The path is unchanged, but setting it runs the check again, so the new stub result takes
    // effect. A regional pick blocks mods and sets the exit action.
    launcher_model_set_rom(model.get(), disc.c_str());
    EXPECT_TRUE(model->mods_blocked);
    EXPECT_EQ(model->exit_action, 2);

    g.disc_verify = nullptr;
    init(&g, nullptr, disc.c_str());
    EXPECT_STREQ(model->disc_serial, "SCUS-97158");
    // Without the callback the version text is the host's region label.
    EXPECT_STREQ(model->disc_version, "PAL");
    EXPECT_EQ(model->disc_verdict, 1);
    launcher_model_set_rom(model.get(), nullptr);
    EXPECT_STREQ(model->disc_serial, "");
    EXPECT_EQ(headline(*model), "No Disc loaded");
}

TEST_F(ModelTest, LargeImagesShowTheirTrueMbitFigure) {
    const std::string path = dir + "/big.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Extending the file with ftruncate sets its size without writing 600 MB of data. The size is
    // 629,145,600 bytes, or 5,033,164,800 bits, which no longer fits in 32 bits; divided by
    // 1,048,576 it gives 4800 Mbit.
    ASSERT_EQ(ftruncate(fileno(f), 600LL * 1048576), 0);
    std::fclose(f);
    Info g = host("PLAYSTATION");
    init(&g, nullptr, path.c_str());
    EXPECT_STREQ(model->image_size_text, "600.00 MB (4800 Mbit)");
}

TEST_F(ModelTest, CommitWritesTheSidecarAsNamedAndBesideTheExecutable) {
    const std::string rom = file("roms/game.sfc", pattern(4096, 3));
    Info g = host();
    g.sidecar_name = "brightmoor_rom.cfg";
    // The start path is relative, but the sidecars must hold the full path, so that they still
    // lead to the image from another working directory.
    init(&g, nullptr, "roms/game.sfc");
    VivovaLauncherCSettings out{};
    model->settings.Volume = 77;
    // Commit does two jobs: it hands the edited settings back to the host and writes the sidecar
    // to the working directory and to the executable's folder.
    launcher_model_commit(model.get(), &out);
    EXPECT_EQ(out.Volume, 77);
    EXPECT_EQ(read(dir + "/brightmoor_rom.cfg"), rom + "\n");
    EXPECT_EQ(read(exe + "/brightmoor_rom.cfg"), rom + "\n");

    // The next start finds it again, from the executable's folder too.
    std::filesystem::remove(dir + "/brightmoor_rom.cfg");
    init(&g, nullptr, nullptr);
    EXPECT_EQ(model->image_path, rom);

    // A build with fingerprints commits only a verified image.
    std::filesystem::remove(exe + "/brightmoor_rom.cfg");
    // The file's CRC is not 1, so the image fails verification and commit has to leave the sidecar
    // unwritten. The old copies are gone by now, so a file found here could only be a new one.
    g.has_built_from_crc32 = 1;
    g.built_from_crc32 = 1;
    init(&g, nullptr, rom.c_str());
    // A null settings target is allowed; the sidecar part of commit does not depend on it.
    launcher_model_commit(model.get(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(exe + "/brightmoor_rom.cfg"));
}

TEST_F(ModelTest, CommitOfTheRealExecutableFolder) {
    // Drops the override from SetUp, so commit has to find the folder of the running test program
    // itself.
    lm_set_exe_dir_for_test(nullptr);
    const std::string rom = file("game.sfc", pattern(1024, 8));
    // The process id keeps test programs that run at the same time from sharing one file in that
    // folder.
    const std::string name = "kv_lm_commit_" + std::to_string(getpid()) + ".cfg";
    Info g = host();
    g.sidecar_name = name.c_str();
    init(&g, nullptr, rom.c_str());
    launcher_model_commit(model.get(), nullptr);
    // Linux exposes the running program's path through this link, which gives an expected folder
    // independent of the model's own lookup.
    const std::string beside =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/" + name;
    EXPECT_EQ(read(beside), rom + "\n");
    // This file lies outside the scratch folder and has to be removed by hand. The check above is
    // non-fatal, so removal happens even if it fails.
    std::filesystem::remove(beside);
}

TEST_F(ModelTest, CachedPathsFollowTheSidecarRules) {
    const std::string rom = file("game.sfc", "x");
    // The sidecar exists but names a file that does not, so it yields no path.
    file("sub/disc.cfg", "gone.bin\n");
    char buffer[1024] = {};
    Info g = host();
    g.sidecar_name = "sub/disc.cfg";
    EXPECT_EQ(lm_load_cached_rom_path(&g, nullptr, buffer), 0);
    // The general rom.cfg is tried after the host's own sidecar fails. The line ending is CR LF,
    // and both characters must be stripped for the path to match.
    file("rom.cfg", rom + "\r\n");
    EXPECT_EQ(lm_load_cached_rom_path(&g, nullptr, buffer), 1);
    EXPECT_EQ(std::string(buffer), rom);
    // With a path already given, nothing is loaded from the cache and the result is 0.
    EXPECT_EQ(lm_load_cached_rom_path(&g, rom.c_str(), buffer), 0);
    std::filesystem::remove(dir + "/rom.cfg");
    file("disc.cfg", rom + "\n");
    // The sidecar's own name is disc.cfg: it is not tried again at the top.
    EXPECT_EQ(lm_load_cached_rom_path(&g, nullptr, buffer), 0);
    // Without a host record there is no sidecar name to exclude, so the same disc.cfg at the top
    // is now read.
    EXPECT_EQ(lm_load_cached_rom_path(nullptr, nullptr, buffer), 1);

    // Sixteen bytes hold "dir/name" with room to spare, but "a-long-folder/name" needs 18
    // characters and a terminator, so the last call reports failure. A name that already has a
    // slash or a drive prefix is used as it stands, without the folder.
    char out[16];
    EXPECT_EQ(lm_cache_candidate_path("dir", "name", out, sizeof out), 1);
    EXPECT_STREQ(out, "dir/name");
    EXPECT_EQ(lm_cache_candidate_path("dir", "a/name", out, sizeof out), 1);
    EXPECT_STREQ(out, "a/name");
    EXPECT_EQ(lm_cache_candidate_path("dir", "C:x", out, sizeof out), 1);
    EXPECT_STREQ(out, "C:x");
    EXPECT_EQ(lm_cache_candidate_path("a-long-folder", "name", out, sizeof out), 0);
}

TEST_F(ModelTest, AnUnwritableSidecarKeepsTheOldOne) {
    // A folder with a file in it cannot be replaced by a plain file, which makes the write fail
    // without relying on permissions, so the test works for root too.
    std::filesystem::create_directory(dir + "/rom.cfg");
    file("rom.cfg/keep", "old");
    testing::internal::CaptureStderr();
    lm_write_sidecar_in_dir(nullptr, "rom.cfg", "new.sfc");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/rom.cfg"));
    EXPECT_EQ(read(dir + "/rom.cfg/keep"), "old");
    // The failure is reported as exactly one line on stderr, with the launcher's prefix.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(err.rfind("[launcher] ", 0), 0u);
    lm_write_sidecar_in_dir(dir.c_str(), "b.cfg", "x");
    EXPECT_EQ(read(dir + "/b.cfg"), "x\n");
    // An empty value deletes the sidecar instead of writing a blank line. The folder may end in a
    // slash.
    lm_write_sidecar_in_dir((dir + "/").c_str(), "b.cfg", "");
    EXPECT_FALSE(std::filesystem::exists(dir + "/b.cfg"));
}

std::vector<std::string> s_persisted;
// Records the disc paths in slot order and then the BIOS path, so one vector comparison checks the
// contents, the order and the number of calls.
void persist_discs(void*, const char* const* paths, int32_t n, const char* bios) {
    for (int i = 0; i < n; ++i) s_persisted.push_back(paths[i]);
    s_persisted.push_back(std::string("bios=") + bios);
}

TEST_F(ModelTest, SetupSidecarsRememberImageDiscsAndBios) {
    const std::string d1 = file("d1.cue", "1"), d2 = file("d2.cue", "2");
    const VivovaLauncherCDisc discs[] = {{1, nullptr, d1.c_str()}, {2, nullptr, d2.c_str()}};
    Info g = host("PLAYSTATION");
    g.discs = discs;
    g.disc_count = 2;
    g.bios_offered = 1;
    g.persist_setup_discs = persist_discs;
    VivovaLauncherCSettings s{};
    std::strcpy(s.bios_path, "scph1001.bin");
    init(&g, &s, d1.c_str());
    // Names a program in a third folder. The program itself is not created; its folder is enough
    // for the sidecars.
    std::strcpy(model->built_exe_path, (dir + "/build/brightmoor").c_str());
    std::filesystem::create_directory(dir + "/build");
    // A leftover BIOS sidecar shows that setup replaces old contents instead of keeping or
    // extending them.
    file("bios.cfg", "stale\n");
    s_persisted.clear();
    lm_persist_setup_sidecars(model.get());
    // The same three sidecars go to the working directory, the executable's folder and the built
    // program's folder. The disc file has one path per line in slot order.
    for (const std::string& where : {dir, exe, dir + "/build"}) {
        SCOPED_TRACE(where);
        EXPECT_EQ(read(where + "/rom.cfg"), d1 + "\n");
        EXPECT_EQ(read(where + "/disc.cfg"), d1 + "\n" + d2 + "\n");
        EXPECT_EQ(read(where + "/bios.cfg"), "scph1001.bin\n");
    }
    EXPECT_EQ(s_persisted, (std::vector<std::string>{d1, d2, "bios=scph1001.bin"}));

    // Once the BIOS is no longer used, the next save must delete its sidecar, or a later start
    // could pick up the old path.
    model->bios_used = false;
    lm_persist_setup_sidecars(model.get());
    EXPECT_FALSE(std::filesystem::exists(dir + "/bios.cfg"));
}

}  // namespace
