// The program boots the project's boot ROM and a disc headless, from a copy of
// the executable in a temporary folder: device order, the drive, the guest's
// own exit, the exit trace, memory cards, refusals and a stop signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/loopback_client.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using namespace kelvane_test;

namespace {

const char* const k_game_toml =
    "[game]\nname = \"Boot Test\"\nid = \"SLUS-00001\"\nexe = \"PSX.EXE\"\nload_address = \"0x80010000\"\n"
    "entry_pc = \"0x80010000\"\ntext_size = \"0x800\"\n\n[codegen]\nseeds = \"s.toml\"\n";

struct ProgramRun {
    int exit_code = -1;
    std::string out, err;
};

class BootSequence : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_out_dir();
        exe = program_beside(dir);
        rom = std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin";
    }

    // A BIN/CUE disc whose boot file is the named guest program.
    std::string write_disc(const std::string& guest, const std::string& exe_name = "PSX.EXE") {
        const std::string cnf = "BOOT = cdrom:\\" + exe_name + ";1\r\n";
        const std::vector<IsoFile> files = {{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())},
                                            {exe_name, read_file_bytes(guest_exe_path(guest))}};
        const auto sectors = build_iso_sectors(files, "KELVANE");
        EXPECT_TRUE(write_raw_image(dir + "/game.bin", sectors));
        EXPECT_TRUE(write_text(dir + "/game.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
        return dir + "/game.cue";
    }

    pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        return start_program({exe, args, dir, true, env, {"PSX_EXIT_HALT="}});
    }

    ProgramRun finish(pid_t child) {
        const ToolRun r = finish_program(child, dir);
        return ProgramRun{r.exit_code, r.out, r.err};
    }

    ProgramRun run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        return finish(start(args, env));
    }

    std::string dir, exe, rom;
};

// Positions of each line in order; npos where one is missing.
void expect_in_order(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& l : lines) {
        const size_t p = text.find(l, at);
        ASSERT_NE(p, std::string::npos) << "missing or out of order: " << l << "\n" << text;
        at = p + l.size();
    }
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST_F(BootSequence, BootsTheRomAndDiscAndEndsWithTheGuestsOwnExit) {
    const std::string disc = write_disc("run_return");
    const ProgramRun r = run({"--headless", "--bios", rom, "--disc", disc});
    ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
    expect_in_order(r.out, {
                               "kelvane runtime: loading BIOS from " + rom + "\n",
                               "kelvane runtime: memory initialised\n",
                               "kelvane runtime: GPU initialised\n",
                               "kelvane runtime: DMA initialised\n",
                               "kelvane runtime: MDEC initialised\n",
                               "kelvane runtime: timers initialised\n",
                               "kelvane runtime: interrupts initialised\n",
                               "kelvane runtime: SIO initialised\n",
                               "kelvane runtime: pad 1 initialised\n",
                               "kelvane runtime: SPU initialised\n",
                               "kelvane runtime: CD-ROM initialised\n",
                               "kelvane runtime: CD-ROM drive mounted " + disc + "\n",
                               "kelvane runtime: memory cards initialised\n",
                               "kelvane: bios_backend=",
                               "kelvane runtime: executing from PC=0xBFC00000\n",
                               "kelvane runtime: execution completed, PC=0x00000000\n",
                               "kelvane runtime: [slice diag] slice_fired=",
                           });
    EXPECT_NE(r.err.find("tty: Kelvane boot ROM 1.0\n"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_regular_file(dir + "/card1.mcd"));
    EXPECT_TRUE(fs::is_regular_file(dir + "/card2.mcd"));
    EXPECT_EQ(fs::file_size(dir + "/card1.mcd"), 131072u);

    // The exit trace: header, a tail of at most 128 records, 40 stack words.
    const std::string trace = slurp(dir + "/psx_cps_exit_trace.json");
    ASSERT_EQ(trace.rfind("{\n  \"final_pc\": \"0x00000000\",\n  \"final_ra\": \"0x", 0), 0u) << trace;
    const size_t tail_at = trace.find("  \"tail\": [\n");
    const size_t stack_at = trace.find("  ],\n  \"stack\": [\n");
    ASSERT_NE(tail_at, std::string::npos);
    ASSERT_NE(stack_at, std::string::npos);
    const std::string tail = trace.substr(tail_at, stack_at - tail_at);
    const std::string stack = trace.substr(stack_at);
    EXPECT_LE(count_of(tail, "{\"seq\":"), 128u);
    EXPECT_EQ(count_of(stack, "{\"addr\":"), 40u);
    EXPECT_EQ(count_of(stack, "},\n"), 39u);
    EXPECT_EQ(trace.substr(trace.size() - 6), "  ]\n}\n");
}

TEST_F(BootSequence, ADiscWithASerialShowsItsRegion) {
    const std::string disc = write_disc("run_return", "SLES_123.45");
    const ProgramRun r = run({"--headless", "--bios", rom, "--disc", disc});
    ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
    expect_in_order(r.out, {"kelvane runtime: CD-ROM initialised\n", "kelvane: disc region PAL (serial SLES-12345)\n",
                            "kelvane runtime: executing from PC=0xBFC00000\n"});
}

TEST_F(BootSequence, RefusalsEndWithExitOneAndTheirLines) {
    const std::string disc = write_disc("run_return");
    {
        SCOPED_TRACE("missing BIOS");
        const ProgramRun r = run({"--headless", "--bios", dir + "/none.bin", "--disc", disc});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("kelvane: headless \xE2\x80\x94 cannot prompt for '"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("kelvane: no BIOS selected; exiting.\n"), std::string::npos) << r.err;
    }
    {
        SCOPED_TRACE("BIOS of the wrong size");
        ASSERT_TRUE(write_text(dir + "/short.bin", std::string(1000, 'x')));
        const ProgramRun r = run({"--headless", "--bios", dir + "/short.bin", "--disc", disc});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("BIOS Mismatch: That file (1,000 bytes) is the wrong size for a BIOS.\n\nA PlayStation "
                             "BIOS image is a dump of the console's 512 KB ROM: exactly 524,288 bytes.\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("mismatched data"), std::string::npos) << r.err;
        // The picker's title is plain.
        EXPECT_EQ(r.err.find("select PlayStation BIOS ("), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("kelvane: no BIOS selected; exiting.\n"), std::string::npos) << r.err;
    }
    {
        SCOPED_TRACE("unreadable disc with a game configuration");
        // Not beside the executable, where it would be found by every later run.
        fs::create_directories(dir + "/cfg");
        ASSERT_TRUE(write_text(dir + "/cfg/game.toml", k_game_toml));
        const ProgramRun r =
            run({"--headless", "--game", dir + "/cfg/game.toml", "--bios", rom, "--disc", dir + "/absent.cue"});
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find("Disc Image Not Found: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("kelvane: no disc image selected; exiting.\n"), std::string::npos) << r.err;
    }
    {
        SCOPED_TRACE("fatal halt in the guest");
        const ProgramRun r = run({"--headless", "--bios", rom, "--disc", write_disc("run_fatal")});
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find("FATAL"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("execution completed"), std::string::npos) << r.out;
    }
}

// The guest writes a card sector and loops; each stop signal (a closed
// terminal too) ends the run through the orderly stop: the closing lines, the
// exit trace, and the written sector in the card's file.
TEST_F(BootSequence, StopSignalEndsTheRunCleanlyWithFlushedCards) {
    const std::string disc = write_disc("card_write_spin");
    const std::string written(128, '\x5A');
    auto sector7 = [&] {
        const std::string card = slurp(dir + "/card1.mcd");
        return card.size() == 131072 ? card.substr(7 * 128, 128) : std::string();
    };
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        fs::remove(dir + "/card1.mcd");
        fs::remove(dir + "/card2.mcd");
        fs::remove(dir + "/psx_cps_exit_trace.json");
        fs::remove(dir + "/stdout.txt");  // the last run's lines must not count
        const pid_t child = start({"--headless", "--bios", rom, "--disc", disc});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (sector7() != written && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(child, sig);
        const ProgramRun r = finish(child);
        EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
        EXPECT_NE(r.out.find("kelvane runtime: execution completed, PC=0x"), std::string::npos) << r.out;
        EXPECT_EQ(sector7(), written);
        EXPECT_EQ(fs::file_size(dir + "/card2.mcd"), 131072u);
        EXPECT_TRUE(fs::is_regular_file(dir + "/psx_cps_exit_trace.json"));
    }
}

// Started with standard output on a pipe nobody reads (`brightmoor | head`
// once head is gone), the program is not killed by SIGPIPE: the failed write
// asks for the orderly stop, so the run ends with 0, its exit trace and the
// report's origin.
TEST_F(BootSequence, AClosedStandardOutputEndsTheRunInOrder) {
    const std::string disc = write_disc("card_write_spin");
    fs::remove(dir + "/psx_cps_exit_trace.json");
    ProgramSpec spec{exe, {"--headless", "--bios", rom, "--disc", disc}, dir, true, {}, {"PSX_EXIT_HALT="}};
    spec.stdout_unread = true;
    const pid_t child = start_program(spec);
    ASSERT_GT(child, 0);
    const int code = wait_exit(child, 60000);
    const std::string err = slurp(dir + "/stderr.txt");
    EXPECT_EQ(code, 0) << err;
    EXPECT_TRUE(fs::is_regular_file(dir + "/psx_cps_exit_trace.json")) << err;
    const std::string report = slurp(dir + "/psx_last_run_report.json");
    EXPECT_NE(report.find("\"exit_origin\": \"stdout_closed\""), std::string::npos) << report.substr(0, 300);
}

// The BIOS plan starts from settings.toml over the game configuration, then
// the switches replace it; it is printed once. The boot ROM has no anchors, so
// each request the player made shows as its "unavailable" line.
TEST_F(BootSequence, TheBiosPlanFollowsTheSettingsThenTheSwitchesAndIsPrintedOnce) {
    // The boot file carries the game's serial, so the game configuration accepts the disc.
    const std::string disc = write_disc("run_return", "SLUS_000.01");
    fs::create_directories(dir + "/cfg");
    ASSERT_TRUE(write_text(dir + "/cfg/game.toml", k_game_toml));
    const std::string call_line = "kelvane: bios_hle kernel-call tier unavailable on ";
    const std::string skip_line = "kelvane: BIOS boot-skip unavailable on ";
    struct Row {
        const char* name;
        const char* settings;  // the [video] rows of settings.toml
        std::vector<std::string> env;
        bool game;  // with --game; the disc alone gives the entry point too, so HLE may skip either way
        bool call, skip;
    } const rows[] = {
        {"settings: HLE off", "bios_hle = false\n", {}, false, false, false},
        {"nothing asked: no news", "", {}, false, false, false},
        {"settings: HLE on", "bios_hle = true\n", {}, false, true, true},
        {"switch off over settings on", "bios_hle = true\n", {"PSX_BIOS_HLE=0"}, false, false, false},
        {"switch on over settings off", "bios_hle = false\n", {"PSX_BIOS_HLE=1"}, false, true, true},
        {"switch set but empty is off", "bios_hle = true\n", {"PSX_BIOS_HLE="}, false, false, false},
        {"game: fast boot", "bios_hle = false\nfast_boot = true\n", {}, true, false, true},
        {"game: no fast boot", "bios_hle = false\nfast_boot = false\n", {}, true, false, false},
        {"game: HLE skips the intro", "bios_hle = true\n", {}, true, true, true},
        {"game: HLE keeping the intro", "bios_hle = true\n", {"PSX_BIOS_HLE_KEEP_INTRO=1"}, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(write_text(dir + "/settings.toml", std::string("[video]\n") + row.settings));
        std::vector<std::string> args = {"--headless", "--bios", rom, "--disc", disc};
        if (row.game) args.insert(args.begin(), {"--game", dir + "/cfg/game.toml"});
        const ProgramRun r = run(args, row.env);
        EXPECT_EQ(count_of(r.out, "kelvane: bios_backend="), 1u) << r.out << r.err;
        EXPECT_EQ(count_of(r.out, call_line), row.call ? 1u : 0u) << r.out;
        EXPECT_EQ(count_of(r.out, skip_line), row.skip ? 1u : 0u) << r.out;
    }
    fs::remove(dir + "/settings.toml");
}

// PSX_LOAD_SLOT's answers. The slot is read only for a game with an entry
// point (none without a game configuration); a staged load of a slot the
// machine refuses names why on stderr.
TEST_F(BootSequence, LoadSlotAnswers) {
    const std::string disc = write_disc("hello");
    fs::create_directories(dir + "/cfg");
    ASSERT_TRUE(write_text(dir + "/cfg/game.toml", k_game_toml));
    std::string slot_path;  // learnt from the first refused load
    const struct {
        const char* name;
        const char* config;  // "": no game configuration
        const char* value;
        bool junk_slot;  // the slot file holds a header of another kind
        std::vector<std::string> err;
        std::vector<std::string> out;
    } cases[] = {
        {"above 11", "game.toml", "12", false, {"kelvane: PSX_LOAD_SLOT=12 ignored (expected 0..11)\n"}, {}},
        {"trailing letter", "game.toml", "3x", false, {"kelvane: PSX_LOAD_SLOT=3x ignored (expected 0..11)\n"}, {}},
        {"negative", "game.toml", "-1", false, {"kelvane: PSX_LOAD_SLOT=-1 ignored (expected 0..11)\n"}, {}},
        {"empty", "game.toml", "", false, {}, {}},
        // A plain disc's own facts make it a game too.
        {"plain disc", "", "12", false, {"kelvane: PSX_LOAD_SLOT=12 ignored (expected 0..11)\n"}, {}},
        {"empty slot", "game.toml", "11", false,
         {"boot_state: reject \xE2\x80\x94 missing ", "savestate: LOAD FAILED slot 11 "},
         {"kelvane: PSX_LOAD_SLOT=11 staged\n"}},
        {"foreign header", "game.toml", "11", true,
         {"boot_state: reject \xE2\x80\x94 magic=00000000(want 50535842)", "savestate: LOAD FAILED slot 11 "},
         {"kelvane: PSX_LOAD_SLOT=11 staged\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.junk_slot) {
            ASSERT_FALSE(slot_path.empty());
            ASSERT_TRUE(write_text(slot_path, std::string(64, '\0')));
        }
        fs::remove(dir + "/stdout.txt");
        fs::remove(dir + "/stderr.txt");
        std::vector<std::string> args = {"--headless", "--bios", rom, "--disc", disc};
        if (*c.config) args.insert(args.end(), {"--game", dir + "/cfg/" + c.config});
        const pid_t child = start(args, {"PSX_LOAD_SLOT=" + std::string(c.value)});
        // The guest loops: stop it once the run (and a staged load) got far enough.
        const std::string last = c.err.empty() ? "" : c.err.back();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((slurp(dir + "/stdout.txt").find("executing from PC=") == std::string::npos ||
                slurp(dir + "/stderr.txt").find(last) == std::string::npos) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(child, SIGTERM);
        const ProgramRun r = finish(child);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        expect_in_order(r.err, c.err);
        expect_in_order(r.out, c.out);
        if (c.err.empty()) {
            EXPECT_EQ(r.err.find("PSX_LOAD_SLOT"), std::string::npos) << r.err;
        }
        if (c.out.empty()) {
            EXPECT_EQ(r.out.find("PSX_LOAD_SLOT"), std::string::npos) << r.out;
        }
        const std::string failed = "savestate: LOAD FAILED slot 11 ";
        const size_t at = r.err.find(failed);
        if (at != std::string::npos)
            slot_path = r.err.substr(at + failed.size(), r.err.find('\n', at) - at - failed.size());
    }
}

TEST_F(BootSequence, ExitHaltTurnsANormalEndIntoAFatalHalt) {
    const std::string disc = write_disc("run_return");
    const ProgramRun r = run({"--headless", "--bios", rom, "--disc", disc}, {"PSX_EXIT_HALT=1"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("top-level dispatch returned PC=0"), std::string::npos) << r.err;
    const ProgramRun off = run({"--headless", "--bios", rom, "--disc", disc}, {"PSX_EXIT_HALT=0"});
    EXPECT_EQ(off.exit_code, 0) << off.err;
}

// Kept alive for the debug server after a fatal halt, the run still ends on a
// stop signal through the soft exit, and the report keeps the halt's reason.
TEST_F(BootSequence, AHaltedRunKeptForTheDebugServerEndsOnAStopSignal) {
    const std::string disc = write_disc("run_return");
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        fs::remove(dir + "/stderr.txt");
        const int port = loopback::free_port();
        const pid_t child = start({"--headless", "--bios", rom, "--disc", disc, "--debug-port", std::to_string(port)},
                                  {"PSX_EXIT_HALT=1"});
        ASSERT_GT(child, 0);
        bool halted = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!halted && std::chrono::steady_clock::now() < deadline) {
            halted = slurp(dir + "/stderr.txt").find("emulation halted") != std::string::npos;
            if (!halted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Still answering: the halt keeps the server for post-mortem queries.
        if (halted) {
            EXPECT_NE(loopback::request(port, "{\"cmd\":\"ping\",\"id\":1}\n", 5000).find("\"ok\":true"),
                      std::string::npos);
        }
        ::kill(child, sig);
        const int code = wait_exit(child, 30000);
        const std::string err = slurp(dir + "/stderr.txt");
        ASSERT_TRUE(halted) << err;
        EXPECT_EQ(code, 0) << "the halted run did not end on the signal\n" << err;
        const std::string report = slurp(dir + "/psx_last_run_report.json");
        EXPECT_NE(report.find("top-level dispatch returned PC=0"), std::string::npos) << report.substr(0, 400);
    }
}

}  // namespace

namespace {

// The disc tool that scripts/run.sh uses writes an image the program boots.
TEST_F(BootSequence, DiscFromTheDiscToolBoots) {
    const std::string iso = dir + "/tool.iso";
    const ToolRun made = run_tool_in("mkpsxdisc", {iso, guest_exe_path("run_return")}, dir);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const ProgramRun r = run({"--headless", "--bios", rom, "--disc", iso});
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("kelvane runtime: CD-ROM drive mounted " + iso + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("kelvane runtime: execution completed, PC=0x00000000\n"), std::string::npos) << r.out;
    const ToolRun bad = run_tool_in("mkpsxdisc", {iso, dir + "/tool.iso"}, dir);
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.err.find("is not a PS-X EXE"), std::string::npos) << bad.err;
}

}  // namespace
