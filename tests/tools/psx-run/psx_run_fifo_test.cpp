// A FIFO where the runner expects a file: it is refused with the file's own
// message, never waited on. A child that still runs after its deadline is a
// regression and is killed, so the case fails instead of hanging.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

using namespace kelvane_test;

namespace {

TEST(PsxRunFifo, AFifoInPlaceOfAnyInputFileIsRefusedAtOnce) {
    const std::string rom = std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin";
    struct Case {
        const char* what;
        const char* fifo;  // made in the case's folder
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    };
    const Case cases[] = {
        {"disc image", "disc.bin", {"--bios", rom, "--disc", "disc.bin"}, 2, "cannot open disc image disc.bin"},
        {"cue sheet", "disc.cue", {"--bios", rom, "--disc", "disc.cue"}, 2, "cannot open disc image disc.cue"},
        {"chd image", "disc.chd", {"--bios", rom, "--disc", "disc.chd"}, 2, "cannot open disc image disc.chd"},
        {"executable", "game.exe", {"--exe", "game.exe"}, 2, "Failed to open file: game.exe"},
        {"bios", "bios.bin", {"--bios", "bios.bin", "--drive", "empty"}, 2, "cannot open BIOS bios.bin: not a regular file"},
        {"memory card", "card1.mcd", {"--bios", rom, "--drive", "empty", "--memcard-dir", "."}, -2,
         "memcard: card 1 not loaded: ./card1.mcd (not a regular file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = test_out_dir();
        ASSERT_EQ(::mkfifo((dir + "/" + c.fifo).c_str(), 0600), 0);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--frames", "1"});
        const pid_t pid = start_tool_in("psx-run", args, dir);
        ASSERT_GT(pid, 0);
        const int code = wait_exit(pid, 20000);
        ASSERT_NE(code, -1) << "still waiting on the FIFO";
        if (c.exit_code >= 0) {
            EXPECT_EQ(code, c.exit_code);
        }
        EXPECT_NE(slurp(dir + "/stderr.txt").find(c.message), std::string::npos) << slurp(dir + "/stderr.txt");
    }
}

}  // namespace
