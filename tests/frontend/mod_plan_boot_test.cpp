// A feature-style mod package, installed from an archive beside a copy of the
// program, whose plan patches a lui/ori constant in RAM from an option and a
// data file on the disc with a guarded write and an overlay: the guest prints
// what it sees. A wrong guard byte boots the game unmodified.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "tests/debug/loopback_client.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"
#include "tests/support/zip_writer.h"

namespace fs = std::filesystem;
using namespace kelvane_test;
using Kelvane::fingerprint_text;

namespace {

// Tests a package that patches both RAM and disc data, by booting a probe that prints a constant
// from its own code and the first 16 bytes of a file on its disc. build_disc() comes first in
// every test, since the manifest takes its address, offsets and disc hash from what that call
// leaves behind. install_package() then installs and enables the package, and run() boots it in a
// child process. Several tests rewrite the installed manifest afterwards; state.toml keeps the
// package selected, so the next start meets the altered text.
const std::string k_stock_data = "DATA1234stockxyz and the rest of the file";
// Eight bytes long, to cover exactly "stockxyz" at offset 8 of the stock data. Together with the
// four-byte patch at offset 0, "DATA1234stockxyz" becomes "MODS1234OVERLAY!", and the untouched
// "1234" shows that neither write spills over.
const std::string k_overlay = "OVERLAY!";
// Passed with --game on every run. Its load address is the same 0x80010000 that build_disc() uses
// to turn a file offset into a RAM address.
const char* const k_game_toml =
    "[game]\nname = \"Plan Test\"\nid = \"SLUS-00001\"\nexe = \"PSX.EXE\"\nload_address = \"0x80010000\"\n"
    "entry_pc = \"0x80010000\"\ntext_size = \"0x800\"\n\n[codegen]\nseeds = \"s.toml\"\n";

class ModPlanBoot : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_out_dir();
        exe = program_beside(dir);
        rom = std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin";
        fs::create_directories(dir + "/mods");
        fs::create_directories(dir + "/cfg");
        ASSERT_TRUE(write_text(dir + "/cfg/game.toml", k_game_toml));
    }

    // The probe on a disc with DATA.BIN; the probe learns the file's LBA.
    // `high` replaces the constant's upper half; `spin` keeps the guest running.
    void build_disc(uint16_t high = 0x1234, bool spin = false) {
        std::vector<uint8_t> program = read_file_bytes(guest_exe_path("mod_plan_probe"));
        // Byte patterns that stand in the probe's image as placeholders. The first is overwritten
        // with the data file's sector number, the second with the flag that keeps the guest
        // running.
        const uint8_t marker[4] = {0xA0, 0x1B, 0x7A, 0xDA}, loop_marker[4] = {0x60, 0x1A, 0x0F, 0x10};
        const auto at = std::search(program.begin(), program.end(), marker, marker + 4);
        ASSERT_NE(at, program.end());
        const auto loop = std::search(program.begin(), program.end(), loop_marker, loop_marker + 4);
        ASSERT_NE(loop, program.end());
        const uint32_t loop_value = spin ? 1 : 0;
        std::memcpy(&*loop, &loop_value, 4);
        // The instructions lui 0x1234 and ori 0x5678 as they lie in little-endian memory, with
        // each 16-bit immediate in the first two bytes of its word.
        const uint8_t lui_ori[8] = {0x34, 0x12, 0x02, 0x3C, 0x78, 0x56, 0x42, 0x34};
        const auto code = std::search(program.begin(), program.end(), lui_ori, lui_ori + 8);
        ASSERT_NE(code, program.end());
        // Overwrites the immediate of the lui alone, so 0x1111 makes the guest print 11115678. It
        // must follow the search, which looks for the stock bytes.
        std::memcpy(&*code, &high, 2);
        // A PS-X executable starts with a 2048-byte header that is not loaded, so file offset 2048
        // lands at 0x80010000 and offset 2448, for example, at 0x80010190.
        constant_address = 0x80010000u + uint32_t(code - program.begin() - 2048);
        const std::string cnf = "BOOT = cdrom:\\PSX.EXE;1\r\n";
        std::vector<IsoFile> files = {{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())},
                                      {"PSX.EXE", program},
                                      {"DATA.BIN", std::vector<uint8_t>(k_stock_data.begin(), k_stock_data.end())}};
        std::vector<uint32_t> lbas;
        // The first pass only finds out where the files land. The probe needs the sector of
        // DATA.BIN inside its own image, and that is unknown until the disc has been laid out
        // once.
        build_iso_sectors(files, "KELVANE", 0, &lbas);
        // Index 2 is DATA.BIN's place in the list above, so reordering the files means changing
        // this too.
        data_lba = lbas[2];
        // The file list holds its own copy of the program, so the sector number goes into that
        // copy, at the offset where the placeholder was found in the original.
        std::memcpy(&*(files[1].data.begin() + (at - program.begin())), &data_lba, 4);
        std::vector<uint32_t> again;
        ASSERT_TRUE(write_raw_image(dir + "/test.bin", build_iso_sectors(files, "KELVANE", 0, &again)));
        // Filling in the number changes no file size, so the second layout must match the first.
        // If it did not, the probe would read the wrong sector.
        ASSERT_EQ(lbas, again);
        ASSERT_TRUE(
            write_text(dir + "/test.cue", "FILE \"test.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
    }

    // Needs build_disc() to have run, because it hashes test.bin and uses the constant's address
    // and the file's sector. The guard is the list of bytes, in memory order, that must be found
    // at the address before the patch is written. Tests pass a wrong one to have the plan refused.
    std::string manifest(const std::string& guard) const {
        char address[16];
        std::snprintf(address, sizeof address, "0x%08X", constant_address);
        // Offsets for disc_user count the 2048 data bytes of each sector and not the raw 2352. A
        // file at sector 24 would start at 49152, and its overlay at 49160.
        const uint64_t file = uint64_t(data_lba) * 2048;
        // The option's default, 305419896, is 0x12345678, the constant already in the probe. With
        // the default, the patch would change nothing visible, so install_package() selects
        // another value. The maximum of 4000000000 lies above the signed 32-bit range.
        return "format_version = 3\nid = \"plan.mod\"\nversion = \"1.0.0\"\nname = \"Plan mod\"\n"
               "[[target]]\ngame_id = \"*\"\ndisc_sha256 = \"" + fingerprint_text(slurp(dir + "/test.bin")) + "\"\n"
               "[[feature]]\nid = \"main\"\nname = \"Main\"\n"
               "[[option]]\nfeature = \"main\"\nid = \"value\"\nlabel = \"Value\"\ntype = \"integer\"\nmin = 0\n"
               "max = 4000000000\ndefault = 305419896\n"
               "[[patch]]\nfeature = \"main\"\ntarget = \"main_exe\"\naddress = " + std::string(address) +
               "\nexpected = \"" + guard + "\"\n"
               "replace_from = { option = \"value\", encoding = \"mips_lui_ori_u32\" }\n"
               "[[patch]]\nfeature = \"main\"\ntarget = \"disc_user\"\noffset = " + std::to_string(file) +
               "\nexpected = \"44415441\"\nreplace = \"4d4f4453\"\n"
               "[[overlay]]\nfeature = \"main\"\ntarget = \"disc_user\"\noffset = " + std::to_string(file + 8) +
               "\nfile = \"payload/overlay.bin\"\nsha256 = \"" + fingerprint_text(k_overlay) + "\"\n";
    }

    // 64 choice options whose lists fill a line each, about 4 MB in all.
    static std::string long_option_lines() {
        std::string text;
        for (int option = 0; option < 64; ++option) {
            text += "[[option]]\nfeature = \"main\"\nid = \"pad" + std::to_string(option) +
                    "\"\nlabel = \"Pad\"\ntype = \"choice\"\ndefault = \"v0\"\nchoice = [";
            const size_t start = text.size();
            // Entries are added until the list reaches 63000 characters, which takes about 1800 of
            // them. With 64 options that is at least 64 * 63000 = 4032000 bytes, just above the
            // 4000000 the test asks for. The default "v0" is the first entry of each list.
            for (int i = 0; text.size() - start < 63000; ++i)
                text += "{value = \"v" + std::to_string(i) + "\", label = \"L" + std::to_string(i) + "\"}, ";
            text += "]\n";
        }
        return text;
    }

    // The extra text goes behind the last overlay table, so it has to open with a table header of
    // its own, or its keys would belong to that overlay.
    void install_package(const std::string& extra = "") {
        const std::string text = manifest("3412023c 78564234") + extra;
        const std::vector<uint8_t> zip = zip_archive(
            {ZipFile("manifest.toml", bytes_of(text)), ZipFile("payload/overlay.bin", bytes_of(k_overlay))});
        const std::string archive = dir + "/plan-mod.psxmod";
        // The temporary stream closes at the end of the statement, so the archive is complete on
        // disk before the manager reads it.
        std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), zip.size());
        Kelvane::ModPackageManager manager(dir + "/mods");
        std::string error, id, version;
        ASSERT_TRUE(manager.scan(&error)) << error;
        ASSERT_TRUE(manager.install_archive(archive, &id, &version, &error)) << error;
        ASSERT_TRUE(manager.set_feature_enabled("plan.mod", "main", true, &error)) << error;
        // 195948557 is 0x0BADF00D. The lui_ori encoding puts 0x0BAD into the lui and 0xF00D into
        // the ori; ori does not sign-extend, so the upper half needs no correction for a lower
        // half above 0x7FFF.
        ASSERT_TRUE(manager.set_feature_option("plan.mod", "main", "value", "195948557", &error)) << error;
        ASSERT_TRUE(manager.save_state(&error)) << error;
    }

    // Extra arguments follow the fixed ones, and the environment entries apply to this child
    // alone. The spec is built apart from run() so that a test can also start the program in the
    // background.
    ProgramSpec spec(std::vector<std::string> extra = {}, std::vector<std::string> env = {}) const {
        std::vector<std::string> args = {"--headless", "--game", dir + "/cfg/game.toml", "--bios", rom,
                                         "--disc",     dir + "/test.cue"};
        args.insert(args.end(), extra.begin(), extra.end());
        return {exe, args, dir, true, env, {"PSX_EXIT_HALT=", "PSX_LOAD_SLOT"}};
    }
    ToolRun run() { return run_program(spec()); }

    // Waits up to a minute for `text` in the running child's standard error.
    bool wait_for_err(const std::string& text) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            // The child's standard error goes to this file while it runs, so the whole file is
            // read again on each pass, every 20 milliseconds.
            if (slurp(dir + "/stderr.txt").find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Ends a child whose guest was built to spin and would not finish by itself. finish_program
    // then collects its output for the checks.
    ToolRun stop(pid_t child) const {
        ::kill(child, SIGTERM);
        return finish_program(child, dir);
    }

    std::string dir, exe, rom;
    uint32_t constant_address = 0, data_lba = 0;
};

TEST_F(ModPlanBoot, ThePlanPatchesRamAndTheDiscAndAWrongGuardBootsUnmodified) {
    build_disc();
    // The run without a package sets the baseline: it shows that the probe finds its constant and
    // its file before any patch is involved.
    ToolRun r = run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("tty: mod probe: const=12345678\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tty: mod probe: file=DATA1234stockxyz\n"), std::string::npos) << r.err;

    install_package();
    r = run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("kelvane: applied mod plan "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("tty: mod probe: const=0BADF00D\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tty: mod probe: file=MODS1234OVERLAY!\n"), std::string::npos) << r.err;

    const std::string installed = dir + "/mods/installed/plan.mod/1.0.0/manifest.toml";
    ASSERT_TRUE(fs::exists(installed));
    // The guard now expects 35 where the code has 34. Everything else in the package still fits,
    // so this single byte has to turn the whole plan down.
    ASSERT_TRUE(write_text(installed, manifest("3512023c 78564234")));
    r = run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    char rejected[128];
    std::snprintf(rejected, sizeof rejected, " rejected at 0x%08X (expected-byte guard failed; booting unmodified)\n",
                  constant_address);
    // The refusal must give the same address the manifest was built with, which ties the message
    // to this patch.
    EXPECT_NE(r.err.find(rejected), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("kelvane: applied mod plan "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("tty: mod probe: const=12345678\n"), std::string::npos) << r.err;
}

// A manifest of long lines, each a list of thousands of values, is read in
// one pass at install and at every start, and its plan still applies.
TEST_F(ModPlanBoot, AManifestOfLongLinesIsReadAndItsPlanApplies) {
    build_disc();
    const std::string extra = long_option_lines();
    ASSERT_GT(extra.size(), 4000000u);
    install_package(extra);
    const ToolRun r = run();
    // Output is cut to 2000 characters here, since a message that quoted one of the long lines
    // would flood the test log.
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err.substr(0, 2000);
    EXPECT_NE(r.out.find("kelvane: applied mod plan "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("tty: mod probe: const=0BADF00D\n"), std::string::npos) << r.err.substr(0, 2000);
}

// Every launch commits the selection; one that changes nothing leaves
// state.toml as it was, not even replaced by an equal copy.
TEST_F(ModPlanBoot, ALaunchThatChangesNothingLeavesStateTomlAlone) {
    build_disc();
    install_package();
    const std::string state = dir + "/mods/state.toml";
    const std::string before = slurp(state);
    struct stat first{};
    ASSERT_EQ(0, ::stat(state.c_str(), &first));
    const ToolRun r = run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("tty: mod probe: const=0BADF00D\n"), std::string::npos) << r.err;
    struct stat after{};
    ASSERT_EQ(0, ::stat(state.c_str(), &after));
    // Equal contents alone would not show a rewrite. Replacing a file by renaming a new one over
    // it changes the inode number, so this check catches a copy with the same bytes.
    EXPECT_EQ(first.st_ino, after.st_ino);
    EXPECT_EQ(before, slurp(state));
}

// This build has no netplay engine: --netplay commits the mods for netplay,
// reports the failed start and boots offline with the player's own plan.
TEST_F(ModPlanBoot, NetplayThatCannotStartBootsOfflineWithThePlan) {
    build_disc();
    const std::vector<std::string> netplay = {"--netplay", "--net-peer", "127.0.0.1:7778"};
    // The first run has no package, which separates the fallback to offline play from the plan
    // itself. The second run repeats it with the package and must show both patches.
    ToolRun r = run_program(spec(netplay));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("kelvane: netplay start failed (-1) "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("kelvane: netplay did not start; booting offline\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("cannot establish save-state scope"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tty: mod probe: const=12345678\n"), std::string::npos) << r.err;

    install_package();
    r = run_program(spec(netplay));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("kelvane: netplay start failed (-1) "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("kelvane: netplay did not start; booting offline\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("kelvane: applied mod plan "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("tty: mod probe: const=0BADF00D\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tty: mod probe: file=MODS1234OVERLAY!\n"), std::string::npos) << r.err;
}

// States are shared with unmodded sessions: a slot saved by a build whose
// constant differs, loaded once the plan is in, keeps its bytes.
TEST_F(ModPlanBoot, AnUnmoddedSlotLoadedUnderAMismatchingPlanKeepsItsBytes) {
    // This disc carries the constant 0x11115678, so the saved RAM holds bytes the package's guard
    // does not accept. The guest spins, because the program has to stay alive to take the save
    // command.
    build_disc(0x1111, true);
    const int port = loopback::free_port();
    pid_t child = start_program(spec({"--debug-port", std::to_string(port)}));
    ASSERT_GT(child, 0);
    // The file line shows that the guest has read its disc, so the state is taken after the
    // probe's work is done.
    ASSERT_TRUE(wait_for_err("tty: mod probe: file=")) << slurp(dir + "/stderr.txt");
    const std::string reply =
        loopback::request(port, "{\"cmd\":\"savestate\",\"id\":1,\"slot\":5,\"op\":\"save\"}\n", 5000);
    EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
    // The test waits for the saved line as well as the reply, so that the child is not stopped
    // before the slot is reported as saved.
    ASSERT_TRUE(wait_for_err("savestate: SAVED slot 5")) << slurp(dir + "/stderr.txt");
    ToolRun r = stop(child);
    EXPECT_NE(r.err.find("tty: mod probe: const=11115678\n"), std::string::npos) << r.err;

    // The stock constant is put back before the package is installed, because the manifest hashes
    // the disc as it is at that moment. The guard therefore fits the disc, and the mismatch comes
    // only from the RAM restored out of slot 5. The code has not moved, so constant_address is the
    // same for both discs.
    build_disc(0x1234, true);
    install_package();
    child = start_program(spec({}, {"PSX_LOAD_SLOT=5"}));
    ASSERT_GT(child, 0);
    ASSERT_TRUE(wait_for_err(" rejected after savestate restore at ")) << slurp(dir + "/stderr.txt");
    r = stop(child);
    char restore[128];
    std::snprintf(restore, sizeof restore, " rejected after savestate restore at 0x%08X (expected-byte guard failed)\n",
                  constant_address);
    EXPECT_NE(r.err.find(restore), std::string::npos) << r.err;
    // After a failed guard nothing may claim that the plan was put back, since the restored bytes
    // have to stay as they were saved.
    EXPECT_EQ(r.out.find("reapplied mod plan"), std::string::npos) << r.out;
}

// Input that once crashed every start or was silently misread: a settings
// file and mod manifests with a key of 20,000 parts, a header and a key as
// long, an inline table holding one, a number past 64 bits. Each is refused
// with a line naming its file and line; the other package's plan applies.
// A key nobody reads is named; a version in both roots names the copy used.
TEST_F(ModPlanBoot, HostileTomlIsRefusedWithALineAndTheGameStarts) {
    build_disc();
    install_package();
    std::string deep = "a";
    // One part plus 19999 more gives 20000 parts in 39999 characters, far past the nesting limit
    // of 512 named in the messages.
    for (int i = 1; i < 20000; ++i) deep += ".a";
    ASSERT_TRUE(write_text(dir + "/settings.toml", "[video]\n" + deep + " = 1\n"));
    const std::string head = "format_version = 3\nid = \"deep.x\"\nversion = \"1.0.0\"\nname = \"Deep\"\n";
    const struct {
        const char* id;
        std::string body;
        std::string reason;
    } hostile[] = {
        {"deep.key", deep + " = 1\n", "tables nested deeper than 512 on line 5"},
        {"deep.header", "[" + deep + "]\n" + deep + " = 1\n", "tables nested deeper than 512 on line 5"},
        {"deep.inline", "x = {" + deep + " = 1}\n", "tables nested deeper than 512 on line 5"},
        {"deep.number", "x = 0b1" + std::string(63, '0') + "\n", "is not representable in 64 bits"},
    };
    for (const auto& h : hostile) {
        std::string text = head + h.body;
        // Only the first "deep.x" is replaced, and that is the id in the head. Each manifest then
        // carries the id of the folder it is written to.
        text.replace(text.find("deep.x"), 6, h.id);
        fs::create_directories(dir + "/mods/installed/" + h.id + "/1.0.0");
        ASSERT_TRUE(write_text(dir + "/mods/installed/" + h.id + "/1.0.0/manifest.toml", text));
    }
    const std::string installed = dir + "/mods/installed/plan.mod/1.0.0/manifest.toml";
    ASSERT_TRUE(write_text(installed, "homepage = \"x\"\n" + manifest("3412023c 78564234")));
    fs::create_directories(dir + "/mods/bundled/plan.mod/1.0.0");
    // The copy gives one id and version in both roots, and the installed one is expected to win.
    fs::copy(dir + "/mods/installed/plan.mod/1.0.0", dir + "/mods/bundled/plan.mod/1.0.0",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);

    const ToolRun r = run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err.substr(0, 4000);
    EXPECT_NE(r.err.find("kelvane: settings file " + dir + "/settings.toml is not valid TOML, using defaults: "),
              std::string::npos)
        << r.err.substr(0, 4000);
    EXPECT_NE(r.err.find("tables nested deeper than 512 on line 2"), std::string::npos) << r.err.substr(0, 4000);
    for (const auto& h : hostile) {
        const std::string line = "kelvane: mod manifest ignored: " + dir + "/mods/installed/" + h.id +
                                 "/1.0.0/manifest.toml: ";
        const size_t at = r.err.find(line);
        ASSERT_NE(at, std::string::npos) << h.id << "\n" << r.err.substr(0, 4000);
        // Cuts out the text from this message up to the next "kelvane: ", so that a reason printed
        // for another manifest cannot satisfy the check. The search starts at at + 1 to step over
        // the message's own prefix. With no later message, the slice runs to the end.
        EXPECT_NE(r.err.substr(at, r.err.find("kelvane: ", at + 1) - at).find(h.reason), std::string::npos)
            << r.err.substr(at, 600);
        // Never selected, so never "not in this build's mod catalog" either.
    }
    EXPECT_NE(r.err.find("kelvane: mods: " + installed + " line 1: unknown key \"homepage\" is ignored\n"),
              std::string::npos)
        << r.err.substr(0, 4000);
    EXPECT_NE(r.err.find("kelvane: mods: plan.mod 1.0.0 is both installed and bundled; using " + installed +
                         " (the bundled " + dir + "/mods/bundled/plan.mod/1.0.0/manifest.toml is not used)\n"),
              std::string::npos)
        << r.err.substr(0, 4000);
    // A single quoted key of 39999 characters would already break this limit.
    EXPECT_LT(r.err.size(), 20000u) << "no error quotes a whole 40 KB line";
    EXPECT_NE(r.out.find("kelvane: applied mod plan "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("tty: mod probe: const=0BADF00D\n"), std::string::npos) << r.err.substr(0, 4000);
}

// A misspelt condition ("wehn") once applied its patch with the option off:
// the package is refused with the file, the line and the key, only that
// line names it, and the game boots unmodified.
TEST_F(ModPlanBoot, AMisspeltConditionRefusesThePackageWithItsLine) {
    build_disc();
    install_package();
    std::string text = manifest("3412023c 78564234");
    const std::string first_patch = "[[patch]]\nfeature = \"main\"\n";
    // Points just behind the feature line of the first patch, so the new key becomes part of that
    // patch's table.
    const size_t at = text.find(first_patch) + first_patch.size();
    text.insert(at, "wehn = { value = \"1\" }\n");
    const int line = int(std::count(text.begin(), text.begin() + at, '\n')) + 1;
    const std::string installed = dir + "/mods/installed/plan.mod/1.0.0/manifest.toml";
    ASSERT_TRUE(write_text(installed, text));
    const ToolRun r = run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("kelvane: mod manifest ignored: " + installed + ": patch has unknown field: wehn (line " +
                         std::to_string(line) + ")\n"),
              std::string::npos)
        << r.err;
    // state.toml still selects the package although its manifest was refused. Without this check,
    // a second and misleading message about it could go unnoticed.
    EXPECT_EQ(r.out.find("not in this build's mod catalog"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("kelvane: applied mod plan "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("tty: mod probe: const=12345678\n"), std::string::npos) << r.err;
}

// A dependency that is not there once stopped the boot: the package is left
// out with the reason and the game starts without it.
TEST_F(ModPlanBoot, AMissingDependencyLeavesThePackageOutAndTheGameStarts) {
    build_disc();
    install_package();
    const std::string installed = dir + "/mods/installed/plan.mod/1.0.0/manifest.toml";
    // The package stays enabled in state.toml and its patches still fit the disc, so the unmet
    // dependency alone keeps the plan out. The new table goes at the end, where it cannot split an
    // existing one.
    ASSERT_TRUE(write_text(installed, manifest("3412023c 78564234") + "[[dependency]]\nid = \"absent.lib\"\n"));
    const ToolRun r = run();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("kelvane: mod package left out, the game starts without it: plan.mod requires enabled "
                         "package absent.lib\n"),
              std::string::npos)
        << r.out << r.err;
    // The stock constant proves that the plan was not applied, beyond the message saying so.
    EXPECT_NE(r.err.find("tty: mod probe: const=12345678\n"), std::string::npos) << r.err;
}

}  // namespace
