// A FIFO given as the disc: the program says it is not a regular file and
// ends start-up, where it used to wait for a writer forever. A child still
// running at the deadline is killed, so a regression fails rather than hangs.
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
        {"game.cue", "Disc Image Not Usable: The disc image \"game.cue\" is not a regular file."},
        {"game.bin", "Disc Image Not Usable: The disc image \"game.bin\" is not a regular file."},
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
        const int code = wait_exit(pid, 60000);
        ASSERT_NE(code, -1) << "still waiting on the FIFO";
        const std::string err = slurp(dir + "/stderr.txt");
        EXPECT_NE(err.find(message), std::string::npos) << err;
        // Start-up ends there, before the boot ROM meets a disc it cannot read.
        EXPECT_EQ(code, 1) << err;
        EXPECT_NE(err.find("kelvane: no disc image selected; exiting.\n"), std::string::npos) << err;
        EXPECT_EQ(err.find("BREAK"), std::string::npos) << err;
    }
}

}  // namespace
