// The program opens SDL where it first needs it: with SDL unloadable a headless
// run plays as ever and never tries, while the game window ends the run with
// the reason instead of the loader refusing to start the program at all.
#include <gtest/gtest.h>

#include <signal.h>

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
using namespace kelvane_test;

namespace {

bool wait_for(const std::string& path, const std::string& text, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (slurp(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(SdlOnDemand, OnlyTheWindowTriesToOpenSdl) {
    const std::string dir = test_out_dir();
    const std::string exe = program_beside(dir);
    const std::string rom = std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin";
    ASSERT_TRUE(write_boot_disc(dir, read_file_bytes(guest_exe_path("gpu_demo"))));
    // A libSDL2-2.0.so.0 that is no library (longer than an ELF header, so the
    // loader reads it and refuses it), first on the library path.
    const std::string libs = dir + "/libs";
    fs::create_directories(libs);
    std::ofstream(libs + "/libSDL2-2.0.so.0") << std::string(256, 'x');
    const std::string refusal = "SDL2 could not be loaded: " + libs + "/libSDL2-2.0.so.0: invalid ELF header";
    const struct {
        std::vector<std::string> extra;
        int exit_code;     // 0: runs until stopped
        const char* line;  // expected in what it printed; null: SDL is never opened
    } cases[] = {
        {{"--headless"}, 0, nullptr},
        {{"--renderer", "software"}, 1, "SDL_Init failed: "},
        {{}, 1, "SDL_Init failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "headless");
        fs::remove(dir + "/stdout.txt");
        std::vector<std::string> args = {"--bios", rom, "--disc", dir + "/game.cue", "--no-launcher"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const pid_t child =
            start_program({exe,
                           args,
                           dir,
                           true,
                           {"LD_LIBRARY_PATH=" + libs, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                           {"PSX_EXIT_HALT="}});
        ASSERT_GT(child, 0);
        bool running = true;
        if (c.exit_code == 0) {
            running = wait_for(dir + "/stdout.txt", "executing from PC=", 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ::kill(child, SIGTERM);
        }
        const ToolRun r = finish_program(child, dir);
        ASSERT_TRUE(running) << r.out << r.err;
        // A run that goes on until stopped ends with the stop signal's code.
        EXPECT_EQ(r.exit_code, c.exit_code == 0 ? 128 + SIGTERM : c.exit_code) << r.err << r.out;
        const std::string all = r.out + r.err;
        if (c.line) {
            EXPECT_NE(all.find(c.line + refusal + "\n"), std::string::npos) << all;
        } else {
            EXPECT_EQ(all.find("SDL2 could not be loaded"), std::string::npos) << all;
        }
    }
}

}  // namespace
