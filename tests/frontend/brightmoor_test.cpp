// Runs the real program and checks its start-up phases from the outside.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

// Member order matters: run() fills this by position with exit code, stdout, then stderr. Swapping
// the two strings would still compile and quietly exchange the streams.
struct RunResult {
    int exit_code = -1;
    std::string out, err;
};

// The folder name carries the process id, so test processes running side by side do not share
// files. Tests within one process reuse the same path one after another, which is why both SetUp()
// and TearDown() remove it.
class Brightmoor : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(KELVANE_TEST_OUT_DIR) / ("brightmoor_" + std::to_string(::getpid()));
        // A killed run leaves its folder behind, and a later process can get the same id.
        // remove_all() does not fail when there is nothing to remove.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // PSX_HEADLESS=1 goes into every run made here, so these tests need no display. Tests that
    // care about a missing display or a file dialog use run_beside() further down, which leaves
    // the environment to its caller.
    RunResult run(const std::vector<std::string>& args) {
        const kelvane_test::ToolRun r = kelvane_test::run_program(
            {kelvane_test::program_beside(dir.string()), args, dir.string(), true, {"PSX_HEADLESS=1"}, {}});
        return RunResult{r.exit_code, r.out, r.err};
    }
    fs::path dir;
};

}  // namespace

TEST_F(Brightmoor, BannerCarriesTheBuildIdentity) {
    const RunResult r = run({"--audit-mod-plugins"});
    // Position 0 means that stderr opens with this line; finding it further along would not do.
    EXPECT_EQ(0u, r.err.find("kelvane: main() entered\n")) << r.err;
    const std::string key = "kelvane: execution=ENHANCED identity=";
    const size_t at = r.err.find(key);
    // Stops the test here, because npos plus the key length wraps round to a small offset and the
    // cut below would pick unrelated text.
    ASSERT_NE(std::string::npos, at) << r.err;
    // Takes the text between the key and the end of its line. With the key at 24, right after the
    // 24-byte first line, and 37 bytes long, the value starts at 61; a newline at 125 gives 125 -
    // 24 - 37 = 64 characters.
    const std::string identity = r.err.substr(at + key.size(), r.err.find('\n', at) - at - key.size());
    EXPECT_EQ(64u, identity.size()) << identity;
    // An empty string would pass this check too, so the length check above is needed beside it.
    // Upper-case digits are refused.
    EXPECT_EQ(std::string::npos, identity.find_first_not_of("0123456789abcdef")) << identity;
}

// The program's eleven built-in plug-ins survive the static link: a tree of
// manifests that declares them all passes, and so does a package that asks
// for no plug-in (the built-ins it leaves undeclared are named, not failed);
// one asking for a plug-in the program lacks fails; nothing checked never
// passes.
const char* const k_builtin_ids[] = {
    "psx.8mb-ram",      "psx.bezel",       "psx.cd-speed",        "psx.crt-filter",          "psx.enhanced-audio",
    "psx.fast-loading", "psx.hd-textures", "psx.image-filtering", "psx.internal-resolution", "psx.pgxp",
    "psx.rewind",
};

// Lays out four manifest trees and a malformed game.toml, then compares the audit's whole stdout
// with a table. A new built-in plug-in needs its id in k_builtin_ids and a new count in every
// expected "11".
TEST_F(Brightmoor, PluginAuditReportsManifestsAndPasses) {
    // The manifests sit at different depths: two folders down here, one in plain and wants, none
    // in broken. The audit has to find each of them from the folder named on the command line.
    fs::create_directories(dir / "mods" / "a" / "1.0.0");
    std::ofstream manifest(dir / "mods" / "a" / "1.0.0" / "manifest.toml");
    manifest << "format_version = 11\nid = \"a\"\nversion = \"1.0.0\"\nname = \"A\"\n[[target]]\ngame_id = \"*\"\n"
             << "[[feature]]\nid = \"f\"\nname = \"F\"\n";
    for (const char* id : k_builtin_ids) manifest << "[[plugin]]\nfeature = \"f\"\nid = \"" << id << "\"\n";
    // The stream lives until the end of the test, so without this close the program could read a
    // manifest still partly in the buffer. The unnamed streams below close at the end of their own
    // statement.
    manifest.close();
    // Built in array order, which is alphabetical, and compared exactly, so the program must list
    // the ids in that order as well.
    std::string undeclared;
    for (const char* id : k_builtin_ids) undeclared += std::string("  UNDECLARED (can never run): ") + id + "\n";
    fs::create_directories(dir / "broken");
    std::ofstream(dir / "broken" / "manifest.toml") << "[game\n";
    std::ofstream(dir / "game.toml") << "[game\n";
    // A valid manifest without any [[plugin]] table. The wants tree appends one to the same text,
    // so that request is the only difference in content between the passing and the failing
    // package.
    const std::string plain = "format_version = 11\nid = \"p\"\nversion = \"1.0.0\"\nname = \"P\"\n"
                              "[[target]]\ngame_id = \"*\"\n[[feature]]\nid = \"f\"\nname = \"F\"\n";
    fs::create_directories(dir / "plain" / "p");
    std::ofstream(dir / "plain" / "p" / "manifest.toml") << plain;
    fs::create_directories(dir / "wants" / "w");
    std::ofstream(dir / "wants" / "w" / "manifest.toml") << plain << "[[plugin]]\nfeature = \"f\"\nid = \"x.none\"\n";
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string out;
    };
    // Only the start of the line is fixed. The error text that follows is not pinned down, which
    // keeps this tree out of the exact-match table.
    const std::string broken_line = "  manifest error: broken/manifest.toml: ";
    // Folders are taken up to the next option: in the second row "broken" follows --x, is not
    // audited, and the count stays at 1. In the last row the missing folder fails the audit, yet
    // mods is still read and counted.
    const Case cases[] = {
        {{"--audit-mod-plugins", "mods"}, 0,
         "mod plugin audit: 1 manifest(s), 11 declared id(s), 11 registered id(s)\nmod plugin audit: PASS\n"},
        // Read before any configuration: a broken game.toml does not matter.
        {{"--game", "game.toml", "--audit-mod-plugins", "mods", "--x", "broken"}, 0,
         "mod plugin audit: 1 manifest(s), 11 declared id(s), 11 registered id(s)\nmod plugin audit: PASS\n"},
        {{"--audit-mod-plugins", "plain"}, 0,
         "mod plugin audit: 1 manifest(s), 0 declared id(s), 11 registered id(s)\n" + undeclared +
             "mod plugin audit: PASS\n"},
        {{"--audit-mod-plugins", "wants"}, 1,
         "mod plugin audit: 1 manifest(s), 1 declared id(s), 11 registered id(s)\n" + undeclared +
             "  UNAVAILABLE (not built into this program): x.none\nmod plugin audit: FAIL\n"},
        {{"--audit-mod-plugins"}, 1,
         "mod plugin audit: 0 manifest(s), 0 declared id(s), 11 registered id(s)\n" + undeclared +
             "mod plugin audit: FAIL\n"},
        {{"--audit-mod-plugins", "/does/not/exist", "mods"}, 1,
         "mod plugin audit: 1 manifest(s), 11 declared id(s), 11 registered id(s)\n"
         "  manifest error: /does/not/exist: not a directory\nmod plugin audit: FAIL\n"},
    };
    for (const Case& c : cases) {
        // The label is the last argument, so the second row shows up as "broken" and the first and
        // last rows both as "mods".
        SCOPED_TRACE(c.args.back());
        const RunResult r = run(c.args);
        EXPECT_EQ(c.exit_code, r.exit_code);
        EXPECT_EQ(c.out, r.out);
        // The game.toml in this folder is malformed, so this message would show that the
        // configuration had been read.
        EXPECT_EQ(std::string::npos, r.err.find("failed to load")) << r.err;
    }
    const RunResult r = run({"--audit-mod-plugins", "broken"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_NE(std::string::npos, r.out.find(broken_line)) << r.out;
    EXPECT_TRUE(r.out.ends_with("mod plugin audit: FAIL\n")) << r.out;
}

TEST_F(Brightmoor, BrokenGameConfigExitsWithItsMessage) {
    std::ofstream(dir / "game.toml") << "[game\nname = \n";
    const RunResult r = run({"--game", "game.toml"});
    EXPECT_EQ(1, r.exit_code);
    // The program's copy finds game.toml beside itself and names it so.
    EXPECT_NE(std::string::npos, r.err.find("kelvane: failed to load --game " + (dir / "game.toml").string() + ": "))
        << r.err;
}

// Counterpart to the test above: with no such file beside the program, the message repeats the
// path just as it was typed.
TEST_F(Brightmoor, MissingRelativeGameConfigIsPassedOnAndFails) {
    const RunResult r = run({"--game", "nowhere/game.toml"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_NE(std::string::npos, r.err.find("kelvane: failed to load --game nowhere/game.toml: ")) << r.err;
}

// Exit code 1 is also what a bad configuration gives, so the messages decide: the BIOS complaint
// shows that start-up got past the configuration step.
TEST_F(Brightmoor, NoGameConfigKeepsTheDefaults) {
    const RunResult r = run({"--headless"});
    EXPECT_EQ(std::string::npos, r.out.find("loaded game config")) << r.out;
    EXPECT_EQ(std::string::npos, r.err.find("failed to load")) << r.err;
    // Without a BIOS named or remembered, a headless run cannot ask for one.
    EXPECT_EQ(1, r.exit_code);
    EXPECT_NE(std::string::npos, r.err.find("kelvane: no BIOS selected; exiting.\n")) << r.err;
}

TEST_F(Brightmoor, ADebugPortThatIsNotAPortNumberEndsWithExitTwo) {
    // One value is a number above 65535, the other no number at all. Both must end with 2, not the
    // 1 that configuration and BIOS failures give.
    for (const char* port : {"70000", "abc"}) {
        const RunResult r = run({"--headless", "--debug-port", port});
        EXPECT_EQ(2, r.exit_code) << port;
        EXPECT_NE(std::string::npos, r.err.find(std::string("kelvane: --debug-port '") + port +
                                                "' is not a port number (0..65535)\n"))
            << r.err;
        EXPECT_EQ(std::string::npos, r.out.find("LISTENING")) << r.out;
        // A headless run without a BIOS prints this later in start-up, so its absence shows that
        // the program stopped at the bad port.
        EXPECT_EQ(std::string::npos, r.err.find("no BIOS selected")) << "the run went on: " << r.err;
    }
}

namespace {

// The program copied beside its files in a fresh folder, run there.
kelvane_test::ToolRun run_beside(const std::string& dir, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env, const std::vector<std::string>& drop) {
    const std::string exe = kelvane_test::program_beside(dir);
    const pid_t pid = kelvane_test::start_program({exe, args, dir, true, env, drop});
    kelvane_test::ToolRun r;
    // The output files are read only after this wait, since a program still running could have
    // written just part of them.
    r.exit_code = kelvane_test::wait_exit(pid, 60000);
    r.out = kelvane_test::slurp(dir + "/stdout.txt");
    r.err = kelvane_test::slurp(dir + "/stderr.txt");
    return r;
}

}  // namespace

// An ssh session or a script has no display: one line says how to run
// without a window, instead of a launcher nobody sees that never ends.
TEST(BrightmoorStart, NoDisplayNamesHeadlessAndExitsWithTwo) {
    const std::string dir = kelvane_test::test_out_dir();
    // PSX_HEADLESS is dropped along with the display variables, because an inherited value would
    // select the headless path and hide the message under test.
    const auto r = run_beside(dir, {}, {}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "PSX_HEADLESS"});
    EXPECT_EQ(2, r.exit_code) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.err.find("kelvane: no display to open a window on (DISPLAY and WAYLAND_DISPLAY "
                                            "are unset); use --headless to run without one\n"))
        << r.err;
}

TEST(BrightmoorStart, HelpListsTheOptionsOneLineEach) {
    const std::string dir = kelvane_test::test_out_dir();
    for (const char* flag : {"--help", "-h"}) {
        const auto r = run_beside(dir, {flag}, {}, {"PSX_"});
        EXPECT_EQ(0, r.exit_code) << flag << r.err;
        EXPECT_EQ(0u, r.out.find("usage: brightmoor [options] [BIOS]\n")) << r.out;
        // Each needle starts at a line break and ends with a space, so "--headless " cannot be
        // satisfied by a longer name such as --headless-opengl.
        for (const char* option : {"\n  --disc IMAGE ", "\n  --bios FILE ", "\n  --headless ", "\n  --debug-port N ",
                                   "\n  -h, --help "})
            EXPECT_NE(std::string::npos, r.out.find(option)) << option << r.out;
        EXPECT_EQ(std::string::npos, r.err.find("no BIOS selected")) << "the run went on: " << r.err;
    }
    // Other unknown options are still passed over.
    const auto skipped = run_beside(dir, {"--headless", "--no-such-option"}, {}, {"PSX_"});
    EXPECT_EQ(std::string::npos, skipped.out.find("usage: brightmoor")) << skipped.out;
}

// The first plain argument is the BIOS; a disc image there is named as one.
TEST(BrightmoorStart, ADiscImageGivenAsTheBiosIsNamedAsOne) {
    const std::string dir = kelvane_test::test_out_dir();
    // Asserted, so that a failed write is not mistaken for the program's own complaint about the
    // file.
    ASSERT_TRUE(kelvane_test::write_cooked_image(
        dir + "/game.iso", kelvane_test::build_iso_sectors(kelvane_test::sample_iso_files(), "GAME")));
    const auto r = run_beside(dir, {"--headless", "game.iso"}, {}, {"PSX_"});
    EXPECT_EQ(1, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("game.iso looks like a disc image; give it with --disc\n")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("BIOS Mismatch")) << r.err;
}

// Without the dialog program a picker says so instead of doing nothing.
TEST(BrightmoorStart, AMissingFileDialogIsNamed) {
    const std::string dir = kelvane_test::test_out_dir();
    std::filesystem::create_directories(dir + "/empty");
    // PATH holds only the empty folder, so zenity is not found even where it is installed. SDL's
    // dummy drivers stand in for screen and sound, and no headless switch is given because a
    // headless run ends without asking for a BIOS.
    const auto r = run_beside(dir, {"--no-launcher"},
                              {"PATH=" + dir + "/empty", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, {"PSX_"});
    EXPECT_EQ(1, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("kelvane: Cannot open a file dialog: zenity is not installed")) << r.err;
}
