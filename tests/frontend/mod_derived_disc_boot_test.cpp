// A legacy mod package that carries a derived disc, installed from an archive
// and enabled in state.toml beside a copy of the program: the run builds the
// disc once, boots from it, reuses it, and refuses a changed patch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"
#include "tests/support/zip_writer.h"

namespace fs = std::filesystem;
using namespace kelvane_test;
using Kelvane::fingerprint_text;

namespace {

// Runs the program against a package whose disc is made by applying a delta to the stock one, and
// tells the two discs apart by the line the guest prints. disc_image() makes both images from one
// probe executable, and install_package() encodes the delta between them, then installs and
// enables the package through the package manager. Each run is a separate child process, so what
// carries over from one to the next is what lies on disk: the installed package, state.toml and
// the cache. Tests that need no package write the stock disc and cue themselves.
class ModDerivedDiscBoot : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_out_dir();
        exe = program_beside(dir);
        rom = std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin";
        fs::create_directories(dir + "/mods");
    }

    // The raw image of a disc booting the probe, with its text replaced.
    std::string disc_image(const std::string& text) {
        // The probe is read afresh on each call, so one image's text never carries over into the
        // next.
        std::vector<uint8_t> program = read_file_bytes(guest_exe_path("mod_tty"));
        const std::string stock = "mod probe: stock disc\n";
        std::string body(program.begin(), program.end());
        const size_t at = body.find(stock);
        EXPECT_NE(at, std::string::npos);
        // The replacement must have the same length, 22 bytes with the newline, because the text
        // is overwritten in place. A longer or shorter one would shift everything behind it in the
        // executable. These checks are EXPECT and not ASSERT because the function returns a
        // string.
        EXPECT_EQ(text.size(), stock.size());
        body.replace(at, stock.size(), text);
        const std::string cnf = "BOOT = cdrom:\\PSX.EXE;1\r\n";
        const std::vector<IsoFile> files = {{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())},
                                            {"PSX.EXE", std::vector<uint8_t>(body.begin(), body.end())}};
        // Naming the file after its text gives the stock and the modded image different paths, so
        // both can exist while the delta is made.
        const std::string path = dir + "/" + fingerprint_text(text).substr(0, 8) + ".bin";
        EXPECT_TRUE(write_raw_image(path, build_iso_sectors(files, "KELVANE")));
        return path;
    }

    // `declared`: the manifest's output size when it is to differ from the
    // disc the delta makes.
    void install_package(int64_t declared = -1) {
        // The stock image must become test.bin before the delta is encoded, since the cue and the
        // encoder's source argument both use that name.
        const std::string stock = disc_image("mod probe: stock disc\n");
        fs::rename(stock, dir + "/test.bin");
        EXPECT_TRUE(write_text(dir + "/test.cue", "FILE \"test.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
        const std::string modded = disc_image("mod probe: mod's disc\n");
        const std::string patch = dir + "/disc.vcdiff";
        // Encodes (-e) the modded image against the stock one as source (-s), overwriting an
        // earlier patch (-f). The single quotes keep paths with spaces in one piece.
        const std::string cmd = "/usr/bin/xdelta3 -e -f -s '" + dir + "/test.bin' '" + modded + "' '" + patch + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const std::string patch_bytes = slurp(patch), out_bytes = slurp(modded);
        // The hashes and the size are taken from the files just made, so by default the manifest
        // describes the delta exactly. Any declared value from 0 up replaces the size alone;
        // output_sha256 still belongs to the full disc.
        const std::string manifest = "format_version = 1\nid = \"disc.mod\"\nversion = \"1.0.0\"\nname = \"Disc mod\"\n"
                                     "[[target]]\ngame_id = \"*\"\n[[derived_disc]]\npatch = \"disc.vcdiff\"\n"
                                     "patch_sha256 = \"" + fingerprint_text(patch_bytes) + "\"\noutput_size = " +
                                     std::to_string(declared >= 0 ? uint64_t(declared) : out_bytes.size()) +
                                     "\noutput_sha256 = \"" +
                                     fingerprint_text(out_bytes) + "\"\n";
        const std::vector<uint8_t> zip = zip_archive({ZipFile("manifest.toml", bytes_of(manifest)),
                                                      ZipFile("disc.vcdiff", bytes_of(patch_bytes))});
        const std::string archive = dir + "/disc-mod.zip";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before install_archive opens the file.
        std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), zip.size());
        Kelvane::ModPackageManager manager(dir + "/mods");
        std::string error, id, version;
        ASSERT_TRUE(manager.scan(&error)) << error;
        ASSERT_TRUE(manager.install_archive(archive, &id, &version, &error)) << error;
        // The package is switched on as a whole because its manifest has no feature table. The
        // choice reaches the child process only through save_state.
        ASSERT_TRUE(manager.set_enabled("disc.mod", true, &error)) << error;
        ASSERT_TRUE(manager.save_state(&error)) << error;
    }

    ToolRun run(const std::vector<std::string>& env = {}) {
        return run_program({exe, {"--headless", "--bios", rom, "--disc", dir + "/test.cue"}, dir, true, env,
                            {"PSX_EXIT_HALT=", "KELVANE_XDELTA3"}});
    }

    std::string dir, exe, rom;
};

TEST_F(ModDerivedDiscBoot, BuildsOnceBootsTheDerivedDiscAndRefusesAChangedPatch) {
    install_package();
    // Only the cache folder is matched, which leaves the test independent of how the cached disc
    // is named inside it.
    const std::string cached_prefix = dir + "/mods/cache/";
    ToolRun r = run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("kelvane: building derived disc for disc.mod...\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("kelvane: cached derived disc " + cached_prefix), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("kelvane: stock disc remains " + dir + "/test.cue; mounting private mod cache " +
                         cached_prefix),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("tty: mod probe: mod's disc\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("tty: mod probe: stock disc"), std::string::npos) << r.err;

    // The cache is reused: a decoder that does not exist is never needed.
    r = run({"KELVANE_XDELTA3=" + dir + "/no-decoder"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("building derived disc"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("tty: mod probe: mod's disc\n"), std::string::npos) << r.err;

    // This changes the installed copy of the patch, not the one in the test folder. Its bytes no
    // longer match patch_sha256, and the next run must refuse although a good derived disc is
    // already cached, so the patch has to be checked on reuse as well.
    std::ofstream(dir + "/mods/installed/disc.mod/1.0.0/disc.vcdiff", std::ios::app) << "changed";
    r = run();
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("disc.mod: derived-disc patch checksum failed"), std::string::npos) << r.err;
}

// A delta that decodes to more than its manifest declares is stopped at the
// declared size and refused; nothing of it stays in the cache.
TEST_F(ModDerivedDiscBoot, ADeltaLargerThanDeclaredIsRefused) {
    if (!fs::exists("/usr/bin/xdelta3"))
        GTEST_SKIP() << "the xdelta3 tool makes the delta and is not installed (scripts/install-deps.sh)";
    // The real output is far larger than 4096 bytes: an ISO 9660 volume descriptor sits at sector
    // 16, so at least 16 * 2352 = 37632 bytes come before it.
    install_package(4096);
    const ToolRun r = run();
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("kelvane: cannot launch with selected mods: trusted xdelta3 decoder wrote more than the "
                         "declared output size of 4096 bytes\n"),
              std::string::npos)
        << r.err;
    // The cache folder itself has to exist for this to hold, so the run must have created it and
    // then removed the partial output.
    EXPECT_TRUE(fs::is_empty(dir + "/mods/cache"));
}

// A state.toml that cannot be read stops the game rather than run without
// the user's mods, and the refusal says which file and why.
TEST_F(ModDerivedDiscBoot, ABrokenStateFileStopsTheGameAndSaysWhy) {
    const std::string stock = disc_image("mod probe: stock disc\n");
    fs::rename(stock, dir + "/test.bin");
    ASSERT_TRUE(write_text(dir + "/test.cue", "FILE \"test.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
    // No package is installed here, so the version number in this file is the only thing that can
    // stop the run.
    ASSERT_TRUE(write_text(dir + "/mods/state.toml", "format_version = 9\n"));
    const ToolRun r = run();
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("kelvane: cannot establish save-state scope: Save-state mod catalog is unavailable: " + dir +
                         "/mods/state.toml: unsupported state format_version\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(slurp(dir + "/mods/state.toml"), "format_version = 9\n") << "the file is left for the user to mend";
}

// The counterpart of the broken state file: SetUp makes the mods folder but no state.toml, and
// that absence must count as "no mods" and not as an error.
TEST_F(ModDerivedDiscBoot, AnEmptyModsFolderBootsTheStockDisc) {
    const std::string stock = disc_image("mod probe: stock disc\n");
    fs::rename(stock, dir + "/test.bin");
    ASSERT_TRUE(write_text(dir + "/test.cue", "FILE \"test.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
    const ToolRun r = run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("tty: mod probe: stock disc\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("mounting private mod cache"), std::string::npos) << r.out;
}

}  // namespace
