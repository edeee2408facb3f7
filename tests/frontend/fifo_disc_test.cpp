// A FIFO given as the disc: the program says the image does not open and goes
// on, where it used to wait for a writer forever. A child still running at the
// deadline is killed, so a regression fails rather than hangs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

using namespace kelvane_test;

namespace {

TEST(FifoDisc, AFifoAsTheDiscIsRefusedWithTheImageMessage) {
    const std::string rom = std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin";
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"game.cue", "Disc Image Not Found: The cue sheet \"game.cue\" could not be read."},
        {"game.bin", "Disc Image Not Found: Could not open the disc image or its CUE-referenced BIN file."},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        const std::string dir = test_out_dir();
        const std::string exe = program_beside(dir);
        const std::string disc = dir + "/" + name;
        ASSERT_EQ(::mkfifo(disc.c_str(), 0600), 0);
        const pid_t pid = start_program({exe, {"--headless", "--no-launcher", "--bios", rom, "--disc", disc}, dir, true,
                                         {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, {"PSX_"}});
        ASSERT_GT(pid, 0);
        ASSERT_NE(wait_exit(pid, 60000), -1) << "still waiting on the FIFO";
        EXPECT_NE(slurp(dir + "/stderr.txt").find(message), std::string::npos) << slurp(dir + "/stderr.txt");
    }
}

}  // namespace
