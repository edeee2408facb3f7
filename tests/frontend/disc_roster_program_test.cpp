// A disc set whose images share one file name in folders of their own: the
// drive reports the disc the run was started with, not the first one.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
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

// Writes two raw images with the same content and the same file name into separate folders, starts
// the program on the second and asks it over the debug port which disc is selected. Both cue
// sheets are listed in game.toml by full path, so nothing but the folder tells the discs apart.
// The request is repeated until the port answers, then the child is ended by signal and its exit
// code checked.
TEST(DiscRosterProgram, TheMountedDiscOfASetWithOneFileNameIsReportedByItsNumber) {
    const std::string dir = test_out_dir();
    const std::string exe = program_beside(dir);
    const std::string cnf = "BOOT = cdrom:\\PSX.EXE;1\r\n";
    const std::vector<IsoFile> files = {{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())},
                                        {"PSX.EXE", read_file_bytes(guest_exe_path("pad_word_view"))}};
    for (const char* folder : {"disc1", "disc2"}) {
        fs::create_directories(dir + "/" + folder);
        ASSERT_TRUE(write_raw_image(dir + "/" + folder + "/game.bin", build_iso_sectors(files, "KELVANE")));
        ASSERT_TRUE(write_text(dir + "/" + folder + "/game.cue",
                               "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
    }
    ASSERT_TRUE(write_text(dir + "/game.toml",
                           "[game]\nname = \"Roster Test\"\nexe = \"PSX.EXE\"\nload_address = \"0x80010000\"\n"
                           "entry_pc = \"0x0\"\ntext_size = \"0x800\"\ndiscs = [\"" +
                               dir + "/disc1/game.cue\", \"" + dir + "/disc2/game.cue\"]\n\n[codegen]\nseeds = "
                               "\"s.toml\"\n"));
    const int port = loopback::free_port();
    ASSERT_GT(port, 0);
    // The --disc path is the second entry of the discs list, so a match by file name alone would
    // stop at entry 1.
    const pid_t child = start_program({exe,
                                       {"--headless", "--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin",
                                        "--game", dir + "/game.toml", "--disc", dir + "/disc2/game.cue",
                                        "--no-launcher", "--debug-port", std::to_string(port)},
                                       dir,
                                       true,
                                       {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                                       {"PSX_EXIT_HALT="}});
    ASSERT_GT(child, 0);
    // Number 0 asks nothing of the tray: the reply only reports the set.
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // An empty reply means the port has not answered yet. If the deadline passes, reply stays
    // empty and the search below fails, printing the child's error output.
    while (reply.empty() && std::chrono::steady_clock::now() < deadline) {
        reply = loopback::request(port, "{\"cmd\":\"disc_select\",\"id\":1,\"n\":0}\n", 2000);
        if (reply.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(child, SIGTERM);
    const ToolRun r = finish_program(child, dir);
    // The selected number counts from 1, so disc2 is 2.
    EXPECT_NE(reply.find("\"count\":2,\"selected\":2"), std::string::npos) << reply << "\n" << r.err;
    // An end by signal is expected as 128 plus its number, 143 where SIGTERM is 15.
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
}

}  // namespace
