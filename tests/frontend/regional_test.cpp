// The regional edition router in temporary package trees: copies of the
// program as one edition, a small script as the other that records its
// arguments, discs from our writer, and catalogues good and bad.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/regional.h"
#include "runtime/cdrom/hash.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using namespace kelvane_test;

namespace {

// Runs the edition router as a real child process and checks its exit code, output and the files
// it leaves. The fixture builds a package tree with two editions, three disc images and a
// catalogue that lists two of those discs by digest and size. Tests may then overwrite the
// catalogue, start a copy of the program and read back the selection file or the arguments the
// other edition recorded. The discs must exist before a catalogue entry is made, since the entry
// is computed from the image. The last test stands apart: it calls the Windows argument quoting
// directly, without the package tree.
struct ProgramRun {
    int exit_code = -1;
    std::string out, err;
};

// Gives the digest as 64 lower-case hex digits, high half of each byte first, so a byte 0xA7
// becomes "a7". A file that cannot be hashed gives an empty string, which would then land in the
// catalogue entry as an empty digest.
std::string sha_hex(const fs::path& p) {
    uint8_t d[32];
    if (psx_sha256_file(p.c_str(), d) != 0) return {};
    static const char k_hex[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) {
        s += k_hex[b >> 4];
        s += k_hex[b & 15];
    }
    return s;
}

// A final newline ends the last line and does not open another, so "a\n\nb\n" gives "a", "" and
// "b". Empty lines in the middle are kept, which lets an empty argument show up in a recorded
// list.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        out.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return out;
}

class Regional : public ::testing::Test {
protected:
    // Order matters here: the folders come before the files put in them, and the images before the
    // catalogue, because profile() reads each image for its digest and size. The third disc is
    // left out of the catalogue on purpose and serves as the unknown disc.
    void SetUp() override {
        pkg = fs::path(test_out_dir()) / "pkg";
        fs::create_directories(pkg / "us");
        fs::create_directories(pkg / "eu");
        us_exe = place_program(pkg / "us" / "brightmoor");
        // The edition outlives the program that started it, whose group the
        // harness ends when it exits: it leaves that group before writing.
        write_text((pkg / "eu" / "edition.sh").string(),
                   "#!/bin/sh\n[ -n \"$EDITION_ALONE\" ] || EDITION_ALONE=1 exec setsid \"$0\" \"$@\"\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/argv.tmp\"\n"
                   "mv \"$(dirname \"$0\")/argv.tmp\" \"$(dirname \"$0\")/argv.txt\"\n");
        // The script is started as a program in its own right, through its #! line, so it needs
        // the execute bit.
        fs::permissions(pkg / "eu" / "edition.sh", fs::perms::owner_all, fs::perm_options::add);
        us_disc = write_disc("us", "SLUS_000.01");
        eu_disc = write_disc("eu", "SLES_064.82");
        other_disc = write_disc("other", "SCES_000.02");
        write_catalogue(profile("SLUS-00001", "us", "us/brightmoor") + profile("SLES-06482", "eu", "eu/edition.sh"));
    }

    // The program copied to at, a folder's "brightmoor".
    fs::path place_program(const fs::path& at) {
        fs::create_directories(at.parent_path());
        return kelvane_test::program_beside(at.parent_path().string());
    }

    // A BIN/CUE disc whose SYSTEM.CNF names the boot file (the run_return program).
    std::string write_disc(const std::string& name, const std::string& boot_file) {
        // The boot program is the same on each disc. The boot file name, here and in the file
        // list, is what makes the images differ, and with them the digests the catalogue goes by.
        const std::string cnf = "BOOT = cdrom:\\" + boot_file + ";1\r\n";
        const std::vector<IsoFile> files = {{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())},
                                            {boot_file, read_file_bytes(guest_exe_path("run_return"))}};
        fs::create_directories(pkg / "discs");
        EXPECT_TRUE(write_raw_image((pkg / "discs" / (name + ".bin")).string(), build_iso_sectors(files, "KELVANE")));
        const fs::path cue = pkg / "discs" / (name + ".cue");
        EXPECT_TRUE(write_text(cue.string(),
                               "FILE \"" + name + ".bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
        return cue.string();
    }

    // The digest and size are taken from the .bin as it is now, while the tests pass the .cue on
    // the command line. The image must already exist, or file_size throws. The block ends with a
    // blank line, so entries can be joined with + into one catalogue.
    std::string profile(const std::string& id, const std::string& disc, const std::string& backend) {
        const fs::path bin = pkg / "discs" / (disc + ".bin");
        return "[[profile]]\nid = \"" + id + "\"\nsha256 = \"" + sha_hex(bin) + "\"\nsize = " +
               std::to_string(fs::file_size(bin)) + "\nbackend = \"" + backend + "\"\n\n";
    }
    void write_catalogue(const std::string& text) { write_text((pkg / "regional-launch.toml").string(), text); }

    ProgramRun run(const fs::path& exe, const std::vector<std::string>& args) {
        const ToolRun r = run_program({exe.string(), args, pkg.string(), true, {"PSX_HEADLESS=1"}, {}});
        return ProgramRun{r.exit_code, r.out, r.err};
    }

    // Polls every 20 ms for up to 60 seconds. The script writes argv.tmp and then renames it, so
    // once argv.txt exists it is complete and can be read at once.
    std::string wait_for(const fs::path& p) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(p) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return slurp(p.string());
    }

    fs::path pkg, us_exe;
    std::string us_disc, eu_disc, other_disc;
};

TEST_F(Regional, DiscOfAnotherEditionStartsThatEditionWithTheOtherArguments) {
    const std::string odd = "quote\"and trailing\\\\";
    const pid_t child = start_program({us_exe.string(),
                                       {"--game", "ignored.toml", "--disc", eu_disc, "--headless", odd, "$(x) y"},
                                       pkg.string(),
                                       true,
                                       {"PSX_HEADLESS=1"},
                                       {}});
    ASSERT_GT(child, 0);
    // The edition runs on after the program has handed over and ended; the
    // clean-up of its process group must wait until the edition has written.
    const std::string written = wait_for(pkg / "eu" / "argv.txt");
    const ToolRun r = finish_program(child, pkg.string());
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    const std::vector<std::string> argv = lines_of(written);
    // "--game" and its value are gone: they belong to the edition that was started first. The rest
    // keeps its order.
    EXPECT_EQ(argv, (std::vector<std::string>{"--disc", eu_disc, "--headless", odd, "$(x) y"}));
    const std::string selection = slurp((pkg / "europe-selection.toml").string());
    EXPECT_NE(selection.find("SLES-06482"), std::string::npos) << selection;
    EXPECT_NE(selection.find(eu_disc), std::string::npos) << selection;
}

TEST_F(Regional, ProbeAndSelectOnly) {
    ProgramRun r = run(us_exe, {"--regional-probe", "--disc", eu_disc});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "regional profile=SLES-06482 backend=edition.sh\n");
    // Probing only reports the match; the selection file appears with the select-only run below.
    EXPECT_FALSE(fs::exists(pkg / "europe-selection.toml"));
    r = run(us_exe, {"--regional-select-only", "--disc", eu_disc});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "regional profile=SLES-06482 backend=edition.sh\n");
    EXPECT_TRUE(fs::exists(pkg / "europe-selection.toml"));
    // The selection is replaced through the file writer: it keeps the mode
    // the user gave it and leaves no temporary behind.
    ASSERT_EQ(0, ::chmod((pkg / "europe-selection.toml").c_str(), 0600));
    r = run(us_exe, {"--regional-select-only", "--disc", eu_disc});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    struct stat st;
    ASSERT_EQ(0, ::stat((pkg / "europe-selection.toml").c_str(), &st));
    // The mask drops the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(0600u, st.st_mode & 07777);
    for (const auto& e : fs::directory_iterator(pkg)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    // Without a disc, probing reads the remembered one; an unknown disc is refused.
    r = run(us_exe, {"--regional-probe"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    r = run(us_exe, {"--regional-probe", "--disc", other_disc});
    EXPECT_EQ(r.exit_code, 1);
    // The message is 45 characters long with its newline, so finding it at size minus 45 means it
    // is the last thing written.
    EXPECT_EQ(r.err.find("Unsupported European disc or missing backend\n"), r.err.size() - 45) << r.err;
}

TEST_F(Regional, DiscOfThisEditionContinuesAndIsRememberedForTheNextStart) {
    ProgramRun r = run(us_exe, {"--regional-exec-probe", "--disc", us_disc});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "regional entered=SLUS-00001\n");

    // Start-up goes on with game.toml beside this edition and the routed disc.
    write_text((pkg / "us" / "game.toml").string(),
               "[game]\nname = \"US\"\nid = \"SLUS-00001\"\nexe = \"SLUS_000.01\"\nload_address = \"0x80010000\"\n"
               "text_size = \"0x800\"\n\n"
               "[codegen]\nseeds = \"s.toml\"\n");
    const std::string rom = std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin";
    r = run(us_exe, {"--disc", us_disc, "--bios", rom});
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("kelvane runtime: CD-ROM drive mounted " + us_disc + "\n"), std::string::npos) << r.out;
    EXPECT_NE(slurp((pkg / "europe-selection.toml").string()).find(us_disc), std::string::npos);
    // No disc is named this time, so the mounted one can only come from the selection saved by the
    // run before.
    r = run(us_exe, {"--bios", rom});
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("kelvane runtime: CD-ROM drive mounted " + us_disc + "\n"), std::string::npos) << r.out;
}

TEST_F(Regional, UnknownDiscNamedOnTheCommandLineEndsStartUp) {
    const ProgramRun r = run(us_exe, {"--disc", other_disc});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Unsupported European disc or missing backend\n"), std::string::npos) << r.err;
    // The refusal must come before the normal start-up, whose first line would otherwise be in the
    // error output.
    EXPECT_EQ(r.err.find("kelvane: main() entered"), std::string::npos) << r.err;
}

TEST_F(Regional, CataloguesThatAreRefused) {
    const std::string us = profile("SLUS-00001", "us", "us/brightmoor");
    std::string short_sha = us;
    // The key, the equals sign and the opening quote take 10 characters, so this removes the first
    // hex digit and leaves 63.
    short_sha.replace(short_sha.find("sha256 = \"") + 10, 1, "");
    std::string zero_size = us;
    // The replaced stretch stops short of the newline, so the next key stays on its own line.
    zero_size.replace(zero_size.find("size = "), zero_size.find('\n', zero_size.find("size = ")) - zero_size.find("size = "),
                      "size = 0");
    // The + 1 takes the newline along, so the whole line goes.
    std::string no_sha = us;
    no_sha.erase(no_sha.find("sha256"), no_sha.find('\n', no_sha.find("sha256")) + 1 - no_sha.find("sha256"));
    // Each text is a part of the expected message. "us/../us/brightmoor" counts as a duplicate
    // only if backends are compared after the path is resolved. In "not declared" the catalogue is
    // well formed but has no entry for the program being run.
    const struct {
        const char* name;
        std::string catalogue;
        const char* text;
    } cases[] = {
        {"digest not 64 characters", short_sha, "Invalid regional identity"},
        {"size 0", zero_size, "Invalid regional identity"},
        {"empty id", profile("", "us", "us/brightmoor"), "Invalid regional identity"},
        {"same id twice", us + profile("SLUS-00001", "eu", "eu/edition.sh"), "Duplicate regional profile"},
        {"same backend twice", us + profile("SLES-06482", "eu", "us/../us/brightmoor"), "Duplicate regional profile"},
        {"not declared", profile("SLES-06482", "eu", "eu/edition.sh"), "Executable not declared in regional catalog"},
        {"parent step", us + profile("SLES-06482", "eu", "../outside/edition.sh"), "Profile backend escapes package"},
        {"rooted", us + profile("SLES-06482", "eu", "/opt/edition.sh"), "Profile backend must be relative"},
        {"network", us + profile("SLES-06482", "eu", "//server/edition.sh"), "Profile backend must be relative"},
        {"drive", us + profile("SLES-06482", "eu", "C:/games/edition.sh"), "Profile backend must be relative"},
        {"empty backend", us + profile("SLES-06482", "eu", ""), "Profile backend must be relative"},
        {"missing key", no_sha, "sha256"},
        {"syntax error", "[[profile]\n", "TOML syntax error in "},
        {"no profiles", "disc_selection_locked = true\n", "profile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_catalogue(c.catalogue);
        // The disc is the one the fixture's own catalogue accepts, so a refusal here comes from
        // the changed catalogue.
        const ProgramRun r = run(us_exe, {"--disc", us_disc});
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_EQ(r.err.rfind("regional launcher: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    }
}

TEST_F(Regional, CatalogueIsSearchedAtMostThreeFoldersUp) {
    // From the program's folder c, the steps up are b, a and then the package folder: three, just
    // within reach.
    const fs::path deep3 = place_program(pkg / "a" / "b" / "c" / "brightmoor");
    write_catalogue(profile("SLUS-00001", "us", "a/b/c/brightmoor"));
    ProgramRun r = run(deep3, {"--regional-exec-probe", "--disc", us_disc});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "regional entered=SLUS-00001\n");

    const fs::path deep4 = place_program(pkg / "a" / "b" / "c" / "d" / "brightmoor");
    // The catalogue does declare this deeper program, so only the fourth step up keeps it from
    // being found. The program then starts as if there were no catalogue at all.
    write_catalogue(profile("SLUS-00001", "us", "a/b/c/d/brightmoor"));
    r = run(deep4, {"--regional-exec-probe", "--disc", us_disc});
    EXPECT_EQ(r.out.find("regional"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("kelvane: main() entered"), std::string::npos) << r.err;
}

TEST_F(Regional, AFailedCommitEndsStartUpAndLeavesNoTemporary) {
    // A folder in place of the selection file: the move over it fails.
    fs::create_directories(pkg / "europe-selection.toml" / "keep");
    const ProgramRun r = run(us_exe, {"--disc", us_disc});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("regional launcher: the package folder "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("regional launcher: Cannot commit regional selection\n"), std::string::npos) << r.err;
    for (const auto& e : fs::directory_iterator(pkg)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST(RegionalQuoting, WindowsCommandLineQuotingTable) {
    const struct {
        const char* arg;
        const char* quoted;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"two words", "\"two words\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir\\", "\"C:\\dir\\\\\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"back\\slash", "\"back\\slash\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Kelvane::regional::quote_windows_arg(c.arg), c.quoted) << c.arg;
}

}  // namespace
