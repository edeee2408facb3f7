// Launch preparation from the outside (a copy of the program in a temporary
// folder: broken settings, the launcher disc check, game mode, the launcher
// decision) and the launcher bridge's callbacks in-process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontend/disc_bios.h"
#include "frontend/launch_paths.h"
#include "frontend/launch_prepare.h"
#include "frontend/launcher_host.h"
#include "runtime/cdrom/hash.h"
#include "runtime/core/dispatch/dispatch.h"
#include "runtime/overlay/bios_module.h"
#include "tests/support/app_image.h"
#include "tests/support/disc_writer.h"
#include "tests/support/forged_image.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using namespace kelvane_test;

namespace {

// Creates missing parent folders and returns false when the file cannot be opened, written in full
// or closed.
bool write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    // The error is dropped on purpose: if the folder is missing, the open below fails and reports
    // it.
    fs::create_directories(p.parent_path(), ec);
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close stands first so that it runs even after a short write; the other way round, a
    // false `ok` would skip it. Its result counts because buffered bytes may fail to reach the
    // disk only then.
    return std::fclose(f) == 0 && ok;
}
bool write_string(const fs::path& p, const std::string& text) {
    return write_bytes(p, std::vector<uint8_t>(text.begin(), text.end()));
}

struct ProgramRun {
    // Holds -1 until a run fills it in, so an unused result does not look like success.
    int exit_code = -1;
    std::string out, err;
};

// A BIN/CUE disc whose SYSTEM.CNF names the boot file.
std::string write_disc(const fs::path& dir, const std::string& name, const std::string& boot_file) {
    // For SLUS_000.01 this gives BOOT = cdrom:\SLUS_000.01;1, where ;1 is the ISO 9660 file
    // version.
    const std::string cnf = "BOOT = cdrom:\\" + boot_file + ";1\r\n";
    const std::vector<IsoFile> files = {{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())},
                                        {boot_file, read_file_bytes(guest_exe_path("run_return"))}};
    // EXPECT and not ASSERT, because an ASSERT returns without a value and can only stand in a
    // void function.
    EXPECT_TRUE(write_raw_image((dir / (name + ".bin")).string(), build_iso_sectors(files, "KELVANE")));
    const fs::path cue = dir / (name + ".cue");
    // The FILE entry is a bare name, found next to the cue. MODE2/2352 declares raw sectors, as
    // the image above was written.
    EXPECT_TRUE(
        write_text(cue.string(), "FILE \"" + name + ".bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
    return cue.string();
}

// Starts the real program as a child process in its own folder and judges it by exit code, output
// and the files it leaves.
class LaunchPrepare : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(test_out_dir());
        exe = program_beside(dir.string());
    }

    // Runs the program with the surrounding settings that could change the launcher decision taken
    // out. Some names are both dropped and added again, such as PSX_HEADLESS, so the added entries
    // must win over the dropped ones.
    ProgramRun run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                   bool headless = true) {
        // No display either: a windowed run must not open a box anyone has to click.
        std::vector<std::string> drop;
        for (const char* name : {"PSX_HEADLESS", "PSX_HIDDEN_WINDOW", "PSX_GAME_MODE", "PSX_NO_LAUNCHER",
                                 "XDG_CURRENT_DESKTOP", "GAMESCOPE_WAYLAND_DISPLAY", "SteamGamepadUI", "DISPLAY",
                                 "WAYLAND_DISPLAY"})
            drop.push_back(std::string(name) + "=");
        std::vector<std::string> add;
        // Tests of the launcher decision turn this off, since a headless run neither enters game
        // mode nor tries the launcher.
        if (headless) add.push_back("PSX_HEADLESS=1");
        // SDL's dummy driver gives the program a video system without a real screen.
        add.push_back("SDL_VIDEODRIVER=dummy");
        add.insert(add.end(), env.begin(), env.end());
        const ToolRun r = run_program({exe.string(), args, dir.string(), true, add, drop});
        return ProgramRun{r.exit_code, r.out, r.err};
    }

    fs::path dir, exe;
};

// The message is split around its one varying sentence, which says whether the file was moved or
// left in place.
const char k_message_head[] =
    "Settings file ignored: settings.toml has a TOML syntax error, so ALL settings in it were ignored this run "
    "(renderer, BIOS/disc paths, everything).\n\n";
const char k_message_tail[] =
    "\n\nFix the syntax error and restore the file, or set your options again from the launcher (a fresh "
    "settings.toml will be written).\n";

// The second pass begins with a copy already there, which the new broken file must replace instead
// of failing or taking another name.
TEST_F(LaunchPrepare, BrokenSettingsAreSetAsideReplacingAnOlderCopy) {
    const fs::path settings = dir / "settings.toml", bad = dir / "settings.toml.bad";
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "with an older copy" : "first copy");
        if (older) {
            ASSERT_TRUE(write_text(bad.string(), "older broken text"));
        }
        // The table header lacks its closing bracket, which makes the whole file invalid TOML.
        ASSERT_TRUE(write_text(settings.string(), "[video\nrenderer = 1\n"));
        const ProgramRun r = run({});
        EXPECT_NE(r.err.find(std::string(k_message_head) + "The broken file was preserved as:\n" + bad.string() +
                             k_message_tail),
                  std::string::npos)
            << r.err;
        // The run must not write a fresh settings.toml by itself either.
        EXPECT_FALSE(fs::exists(settings));
        // Finding the new text, and not "older broken text", shows that the old copy was replaced.
        EXPECT_EQ(slurp(bad.string()), "[video\nrenderer = 1\n");
    }
}

TEST_F(LaunchPrepare, BrokenSettingsThatCannotMoveStayInPlace) {
    const fs::path settings = dir / "settings.toml", bad = dir / "settings.toml.bad";
    // A folder with content in the way: the one rename fails and both stay.
    fs::create_directories(bad / "keep");
    // A file cannot be renamed over a folder that has content, so the program has to report the
    // original place.
    ASSERT_TRUE(write_text(settings.string(), "= broken"));
    const ProgramRun r = run({});
    EXPECT_NE(r.err.find(std::string(k_message_head) + "The broken file was left at:\n" + settings.string() +
                         k_message_tail),
              std::string::npos)
        << r.err;
    EXPECT_EQ(slurp(settings.string()), "= broken");
    // The obstacle must survive too; clearing it away to make room would lose the user's data.
    EXPECT_TRUE(fs::is_directory(bad / "keep"));
    // Good settings are left alone.
    fs::remove_all(bad);
    // The same setting as the broken text but with the bracket closed, so only the syntax decides
    // between the two outcomes.
    ASSERT_TRUE(write_text(settings.string(), "[video]\nrenderer = 1\n"));
    const ProgramRun ok = run({});
    EXPECT_EQ(ok.err.find("Settings file ignored"), std::string::npos) << ok.err;
    EXPECT_TRUE(fs::exists(settings));
}

TEST_F(LaunchPrepare, LauncherDiscCheckLinesAndExitCodes) {
    const std::string good = write_disc(dir, "good", "SLUS_000.01");
    // Forty sectors reach past sector 16, where an ISO 9660 volume descriptor belongs, so the
    // check finds a sector there but no valid descriptor.
    ASSERT_TRUE(write_cooked_image((dir / "blank.iso").string(),
                                   std::vector<std::vector<uint8_t>>(40, std::vector<uint8_t>(2048, 0x11))));
    // The serial comes from the boot file name: SLUS_000.01 becomes SLUS-00001. A disc without a
    // descriptor and a missing one share verdict 3 and exit code 1. The config field is blank
    // because the folder holds no game.toml.
    const struct {
        const char* name;
        std::string disc;
        std::string line;
        int code;
    } cases[] = {
        {"good", good, "launcher-disc-check expected= serial=SLUS-00001 verdict=1 iso=1 handoff=0 crc_required=0 config=\n", 0},
        {"no volume descriptor", (dir / "blank.iso").string(),
         "launcher-disc-check expected= serial= verdict=3 iso=0 handoff=0 crc_required=0 config=\n", 1},
        {"missing", (dir / "absent.cue").string(),
         "launcher-disc-check expected= serial= verdict=3 iso=0 handoff=0 crc_required=0 config=\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun r = run({"--launcher-disc-check", "--disc", c.disc});
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    }
}

TEST_F(LaunchPrepare, LauncherDiscCheckOfAForeignEditionsDiscFails) {
    // This executable and another edition in one package.
    const fs::path pkg = dir;
    fs::create_directories(pkg / "eu");
    ASSERT_TRUE(write_text((pkg / "eu" / "edition.sh").string(), "#!/bin/sh\nexit 0\n"));
    fs::permissions(pkg / "eu" / "edition.sh", fs::perms::owner_all, fs::perm_options::add);
    const std::string ours = write_disc(pkg, "us", "SLUS_000.01");
    // Only the boot file and volume differ in name from the first disc, which is enough to give
    // the two images different hashes.
    const std::string theirs = write_disc(pkg, "eu", "SLES_064.82");
    // Builds one profile from the image as it was just written, so hash and size match whatever
    // the disc writer produced.
    auto profile = [&](const char* id, const char* disc, const char* backend) {
        uint8_t d[32];
        EXPECT_EQ(psx_sha256_file((pkg / (std::string(disc) + ".bin")).c_str(), d), 0);
        std::string hex;
        for (uint8_t b : d) {
            // Two digits and the closing zero; %02x keeps the leading zero, so 0x0a gives "0a".
            char two[3];
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        return std::string("[[profile]]\nid = \"") + id + "\"\nsha256 = \"" + hex + "\"\nsize = " +
               std::to_string(fs::file_size(pkg / (std::string(disc) + ".bin"))) + "\nbackend = \"" + backend + "\"\n";
    };
    // The first profile names this executable as its backend, the second the script of the other
    // edition.
    ASSERT_TRUE(write_text((pkg / "regional-launch.toml").string(),
                           profile("SLUS-00001", "us", "brightmoor") + profile("SLES-06482", "eu", "eu/edition.sh")));
    // The game's own first disc belongs to the other edition: the check says
    // so and fails, whatever the disc's own verdict.
    ASSERT_TRUE(write_text((pkg / "game.toml").string(),
                           "[game]\nname = \"US\"\nexe = \"SLUS_000.01\"\nload_address = \"0x80010000\"\n"
                           "text_size = \"0x800\"\ndiscs = [\"" + theirs + "\"]\n\n[codegen]\nseeds = \"s.toml\"\n"));
    // No --disc is given, so the disc comes from game.toml. It reads well (verdict=1) but its hash
    // belongs to the other profile, hence handoff=1 and exit code 1.
    ProgramRun r = run({"--launcher-disc-check"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.out.find("verdict=1 iso=0 handoff=1 crc_required=0 config=" + (pkg / "game.toml").string() + "\n"),
              std::string::npos)
        << r.out << r.err;
    // The game's own disc passes.
    r = run({"--launcher-disc-check", "--disc", ours, "--regional-exec-probe"});
    // The disc on the command line takes the place of the foreign one still listed in game.toml.
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// What the game launcher says when no window can be made.
const char k_no_launcher_window[] = "kelvane: launcher: no window could be created";

// With the display variables dropped, each try at the launcher leaves the "no window" line on
// stderr. Its presence or absence therefore shows whether the launcher was chosen.
TEST_F(LaunchPrepare, GameModeLineAndTheLauncherDecision) {
    const std::string disc = write_disc(dir, "g", "SLUS_000.01");
    // A disc is given, so game mode goes straight to the game.
    ProgramRun r = run({"--disc", disc}, {"PSX_GAME_MODE=1"}, false);
    EXPECT_NE(r.out.find("kelvane: game mode (PSX_GAME_MODE): fullscreen, no launcher\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(k_no_launcher_window), std::string::npos) << r.err;

    // Same folder as the run before, so this also needs a disc passed with --disc not to be
    // remembered as the set-up one.
    r = run({}, {"PSX_GAME_MODE=1"}, false);
    EXPECT_NE(r.out.find("kelvane: game mode (PSX_GAME_MODE): fullscreen, launcher first (no disc set up yet)\n"),
              std::string::npos)
        << r.out;
    // Without a display the launcher cannot open its window and start-up goes on.
    EXPECT_NE(r.err.find(k_no_launcher_window), std::string::npos) << r.err;

    // Headless wins over PSX_GAME_MODE: neither the game mode line nor a launcher.
    r = run({}, {"PSX_GAME_MODE=1"}, true);
    EXPECT_EQ(r.out.find("game mode"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(k_no_launcher_window), std::string::npos) << r.err;
    r = run({}, {"PSX_NO_LAUNCHER=1"}, false);
    EXPECT_EQ(r.err.find(k_no_launcher_window), std::string::npos) << r.err;
    // The command line option wins over the variable.
    r = run({"--no-game-mode"}, {"PSX_GAME_MODE=1"}, false);
    EXPECT_EQ(r.out.find("game mode"), std::string::npos) << r.out;
}

// The callbacks in-process, with the executable folder placed by APPIMAGE.
class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(test_out_dir());
        fs::create_directories(root / "app");
        // PATH may be unset, and building a std::string from a null pointer is undefined.
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        // Puts the executable in root/app, one level below the tools and galdren folders that the
        // disc test uses.
        appimage = std::make_unique<kelvane_test::ScopedAppImage>((root / "app" / "x.AppImage").string());
        g_lnch_argv0 = "brightmoor";
        g_openbios_allowed = true;
        // Cleared before and after each test, so a BIOS registered by one test is not found by the
        // next.
        psx_dispatch_reset_for_test();
    }
    void TearDown() override {
        appimage.reset();
        // The disc test puts a fake python3 first on PATH; later child processes must not pick it
        // up.
        setenv("PATH", old_path.c_str(), 1);
        g_lnch_argv0 = nullptr;
        psx_dispatch_reset_for_test();
    }
    fs::path root;
    std::string old_path;
    std::unique_ptr<kelvane_test::ScopedAppImage> appimage;
};

// Swaps python3 for a script that writes down its arguments, then walks through success, a failing
// tool, a tool that writes nothing, a missing dump and an empty path.
TEST_F(Bridge, PrepareDiscPassesTheDumpPathAsOneArgument) {
    ASSERT_TRUE(write_string(root / "tools" / "prepare_disc.py", "# not run\n"));
    const fs::path fake = root / "fakebin";
    // Writes each argument on its own line. $4 is the output folder, as the call is: script, dump,
    // --out-dir, folder. FAKE_EXIT ends it before any output; FAKE_NOTHING makes it succeed
    // without a file.
    ASSERT_TRUE(write_string(fake / "python3",
                           "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + (root / "argv.txt").string() +
                               "\"\n"
                               "[ -n \"$FAKE_EXIT\" ] && exit \"$FAKE_EXIT\"\n"
                               "[ -z \"$FAKE_NOTHING\" ] && : > \"$4/Galdren Arena (USA).bin\"\nexit 0\n"));
    fs::permissions(fake / "python3", fs::perms::owner_all, fs::perm_options::add);
    // The fake folder goes first so that it is found before a real python3; the old PATH stays
    // because the rest of the system tools are still needed.
    setenv("PATH", (fake.string() + ":" + old_path).c_str(), 1);
    // Spaces, both kinds of quotes and a command substitution: passed through a shell, the name
    // would split or run `touch pwned`.
    const fs::path dump = root / "my \"dump\" $(touch pwned) it's.img";
    ASSERT_TRUE(write_text(dump.string(), "raw"));

    char out[512], err[256];
    ASSERT_EQ(ae_prepare_disc(dump.c_str(), out, sizeof out, err, sizeof err), 1) << err;
    EXPECT_EQ(std::string(out), (root / "galdren" / "Galdren Arena (USA).bin").string());
    // One line per argument, so a dump path broken at its spaces would show up as extra lines.
    EXPECT_EQ(slurp((root / "argv.txt").string()), (root / "tools" / "prepare_disc.py").string() + "\n" +
                                                       dump.string() + "\n--out-dir\n" +
                                                       (root / "galdren").string() + "\n");
    // It is not fixed in which folder such a command would run, so both likely places are checked.
    EXPECT_FALSE(fs::exists(root / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));

    // The output of the first run would otherwise satisfy the search for a result in the runs
    // below.
    fs::remove(root / "galdren" / "Galdren Arena (USA).bin");
    setenv("FAKE_EXIT", "3", 1);
    EXPECT_EQ(ae_prepare_disc(dump.c_str(), out, sizeof out, err, sizeof err), 0);
    EXPECT_STREQ(err, "prepare_disc.py failed (exit 3). Check the dump is 2448 bytes/sector.");
    // Has to go before the next case, because the fake checks FAKE_EXIT first and would never
    // reach FAKE_NOTHING.
    unsetenv("FAKE_EXIT");
    setenv("FAKE_NOTHING", "1", 1);
    // Exit code 0 is not enough; the output file must be there as well.
    EXPECT_EQ(ae_prepare_disc(dump.c_str(), out, sizeof out, err, sizeof err), 0);
    EXPECT_STREQ(err, "prepare_disc finished but no .cue/.bin was written.");
    unsetenv("FAKE_NOTHING");
    EXPECT_EQ(ae_prepare_disc((root / "absent.img").c_str(), out, sizeof out, err, sizeof err), 0);
    EXPECT_STREQ(err, "Source dump not found.");
    EXPECT_EQ(ae_prepare_disc("", out, sizeof out, err, sizeof err), 0);
}

// Without an OpenBIOS to fall back on, the record names the BIOS, so the
// launcher's Settings, PLAY and wizard all call it required.
TEST_F(Bridge, TheRecordNamesTheBiosOnlyWithoutAnOpenBios) {
    // Static because the registration is given its address, which must stay valid beyond the loop
    // body.
    static ForgedBackend open_bios(0x0BADF00Du, 1, "OpenBIOS");
    // The pass without a backend must come first, since the registration lasts for the rest of the
    // test.
    for (bool bundled : {false, true}) {
        SCOPED_TRACE(bundled);
        if (bundled) psx_bios_register(&open_bios.backend);
        VivovaLauncherCBiosVerify none{};
        // With an empty path the call still returns 1, meaning it answered; `ok` then says whether
        // a fallback BIOS exists.
        ASSERT_EQ(ae_bios_verify("", &none), 1);
        ASSERT_EQ(none.ok, bundled ? 1 : 0);
        VivovaLauncherCGameInfo info{};
        ae_fill_psx_launcher_game_info(&info, "Brightmoor", nullptr, 2, 0, 0, 0, 1, nullptr, 0);
        EXPECT_STREQ(info.bios_required_name ? info.bios_required_name : "(none)",
                     bundled ? "(none)" : "PlayStation BIOS");
    }
}

TEST_F(Bridge, BiosVerifyTable) {
    std::vector<uint8_t> image(524288, 0x11);
    ASSERT_TRUE(write_bytes(root / "any.bin", image));
    // One byte over the 524288 limit, so the size test must be exact.
    ASSERT_TRUE(write_bytes(root / "long.bin", std::vector<uint8_t>(524289, 0)));
    // Taken from the same bytes that were written, so the expected message follows the image.
    const uint32_t crc = crc32_compute(image.data(), image.size());
    char mismatch[160];
    std::snprintf(mismatch, sizeof mismatch, "CRC32 %08X (this build expects SCPH-1001, CRC32 37157331).", crc);
    // A wrong CRC in an image of the right size is a warning and not a refusal: ok and
    // crc_mismatch are both 1. The other rows fail before the CRC matters.
    const struct {
        std::string path;
        int ok;
        int crc_mismatch;
        std::string message;
    } cases[] = {
        {"", 0, 0, "PlayStation BIOS required (SCPH1001.BIN)."},
        {(root / "absent.bin").string(), 0, 0, "BIOS file not found."},
        {(root / "long.bin").string(), 0, 0, "BIOS must be exactly 524288 bytes (got 524289). Use SCPH1001.BIN."},
        {(root / "any.bin").string(), 1, 1, mismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        VivovaLauncherCBiosVerify v;
        // Filled with junk so that a field the call forgets to write cannot pass for a zero.
        std::memset(&v, 0x7F, sizeof v);
        ASSERT_EQ(ae_bios_verify(c.path.c_str(), &v), 1);
        EXPECT_EQ(v.ok, c.ok);
        EXPECT_EQ(v.crc_mismatch, c.crc_mismatch);
        EXPECT_EQ(std::string(v.message), c.message);
        EXPECT_EQ(v.alt_ok, 0);
    }
    EXPECT_EQ(ae_bios_verify("x", nullptr), 0);
}

// The launcher's BIOS preparation builds a module with the launcher's own
// progress callback installed for the build only.
struct LauncherReports {
    // Kept in order of arrival, because the test compares the whole sequence.
    std::vector<std::pair<float, std::string>> seen;
};
void launcher_progress(void* user, float fraction, const char* text) {
    static_cast<LauncherReports*>(user)->seen.emplace_back(fraction, text ? text : "");
}

// Drives a whole build with a scripted toolchain, then checks the reports, the end of the
// callback's life and a refused image.
TEST_F(Bridge, BiosPrepareReportsTheBuildThroughTheLauncher) {
    static ForgedBackend built_in(0x0BADF00Du, 1, "OpenBIOS");
    psx_bios_register(&built_in.backend);
    const fs::path exe_dir = exe_dir_from_argv(g_lnch_argv0);
    // The links lead to the toolchain in the source tree, while the plan file is written into the
    // temporary folder so that the tree stays unchanged.
    const fs::path fake = fs::path(KELVANE_SOURCE_DIR) / "tests/runtime/overlay/fake_toolchain";
    const fs::path toolchain = exe_dir / "overlay_toolchain";
    fs::create_directories(toolchain / "python/bin");
    fs::create_symlink(fake / "python/bin/python3", toolchain / "python/bin/python3");
    fs::create_symlink(fake / "bios_module_build.py", toolchain / "bios_module_build.py");
    fs::create_symlink(fake / "kelvane-bios", toolchain / "kelvane-bios");
    // The "say" line becomes a progress report and the "module" line names a ready-made library,
    // so nothing is really compiled.
    ASSERT_TRUE(write_string(toolchain / "fake_bios_plan", "say compile: unit 1\nmodule " KELVANE_BIOS_MODULE_DIR
                                                            "/bios_module_good.so\n"));
    // Filler forced to the CRC32 that the verify messages name for SCPH-1001, so the image is
    // recognised by size and CRC.
    ASSERT_TRUE(write_bytes(root / "SCPH1001.BIN", forged_image(524288, 0x37157331u)));

    LauncherReports reports;
    // Starts non-empty, so the later check proves that success clears the text.
    char err[256] = "x";
    testing::internal::CaptureStdout();
    const int ok = ae_bios_prepare((root / "SCPH1001.BIN").c_str(), err, sizeof err, launcher_progress, &reports);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(ok, 1) << err;
    EXPECT_STREQ(err, "");
    // The bytes E2 80 A6 are the UTF-8 ellipsis. Exact float comparison works because the
    // fractions are passed on as constants and not computed.
    const std::vector<std::pair<float, std::string>> expected = {
        {0.02f, "Starting the BIOS build\xE2\x80\xA6"},
        {0.3f, "Compiling the BIOS backend (this is the long step)\xE2\x80\xA6"},
        {1.0f, "BIOS ready."},
    };
    EXPECT_EQ(reports.seen, expected);
    // The reporter is gone once the build is over.
    bios_module_report_line("dump: later");
    // Still three. A callback left installed would later write through `reports`, a local of its
    // caller that may be gone by then.
    EXPECT_EQ(reports.seen.size(), 3u);
    EXPECT_NE(psx_bios_find("SCPH-1001"), nullptr) << "registered";

    // A refusal reaches the launcher's error text.
    ASSERT_TRUE(write_bytes(root / "other.bin", forged_image(524288, 0x12345678u)));
    // Stricter than the verify call: an image of the right size with an unknown CRC is accepted
    // there but cannot be built here.
    EXPECT_EQ(ae_bios_prepare((root / "other.bin").c_str(), err, sizeof err, launcher_progress, &reports), 0);
    EXPECT_STREQ(err, "no shipped profile matches this image (size/CRC)");
}

TEST_F(Bridge, DiscVerifyAndMemcardInspect) {
    VivovaLauncherCDiscVerify d;
    // The pattern makes an untouched integer read 0x55555555, which shows that an empty path
    // leaves the record alone.
    std::memset(&d, 0x55, sizeof d);
    EXPECT_EQ(ae_disc_verify("", &d), 0);
    EXPECT_EQ(d.verdict, 0x55555555);  // untouched
    // A missing file still counts as answered: the call returns 1 and puts the failure in the
    // verdict.
    EXPECT_EQ(ae_disc_verify((root / "absent.cue").c_str(), &d), 1);
    EXPECT_EQ(d.verdict, 3);
    EXPECT_EQ(d.checked, 1);

    VivovaLauncherCMemcard m;
    // A card is 131072 bytes: 16 blocks of 8192. This one is all zeros and so lacks the "MC" mark,
    // which makes it unformatted with nothing in use.
    std::vector<uint8_t> card(131072, 0);
    ASSERT_TRUE(write_bytes(root / "plain.mcd", card));
    ASSERT_EQ(ae_memcard_inspect((root / "plain.mcd").c_str(), &m), 1);
    EXPECT_EQ(m.formatted, 0);
    EXPECT_EQ(m.used_blocks, 0u);
    card[0] = 'M';
    card[1] = 'C';
    // Directory frames are 128 bytes each. Frame 0 is the header and frame n describes block n, so
    // block 2 starts at byte 256; 0x51 marks the first block of a save.
    card[2 * 128] = 0x51;  // block 2 in use
    ASSERT_TRUE(write_bytes(root / "used.mcd", card));
    ASSERT_EQ(ae_memcard_inspect((root / "used.mcd").c_str(), &m), 1);
    EXPECT_EQ(m.formatted, 1);
    EXPECT_EQ(m.used_blocks, 1u);
    // The array counts from zero without the header block, so block 2 is entry 1.
    EXPECT_EQ(m.block_used[1], 1);
    EXPECT_EQ(m.block_used[0], 0);
    // As with discs, an absent card is an answer (1, not formatted), and only an empty path gives
    // 0.
    ASSERT_EQ(ae_memcard_inspect((root / "absent.mcd").c_str(), &m), 1);
    EXPECT_EQ(m.formatted, 0);
    EXPECT_EQ(ae_memcard_inspect("", &m), 0);
}

// Calls the function directly, without the program around it, and checks both wordings.
TEST(SettingsSetAside, MessageNamesTheCopyOrTheFileLeftInPlace) {
    const fs::path dir = fs::path(test_out_dir());
    ASSERT_TRUE(write_text((dir / "settings.toml").string(), "x"));
    const std::string moved = Kelvane::settings_set_aside(dir / "settings.toml");
    EXPECT_NE(moved.find("The broken file was preserved as:\n" + (dir / "settings.toml.bad").string()),
              std::string::npos);
    // The first call already moved the file, so there is nothing left to rename and the wording
    // for a failed move comes back.
    const std::string missing = Kelvane::settings_set_aside(dir / "settings.toml");
    EXPECT_NE(missing.find("The broken file was left at:\n" + (dir / "settings.toml").string()), std::string::npos);
}

}  // namespace
