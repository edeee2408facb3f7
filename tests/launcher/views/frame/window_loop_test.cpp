// The window loop through its demo driver, on a private X server: the smoke
// frame limit, the close during a commit and the in-game close path.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/private_x.h"
#include "tests/support/tool_run.h"

namespace {

using kelvane_test::PrivateXServer;
using kelvane_test::ToolRun;

// Runs the launcher-demo program as a separate process on a private X server and judges it by exit
// code, error output and the files it leaves. SetUp starts the server and prepares an empty
// directory per test; demo() then passes the frame limit and the script through environment
// variables and leaves each out when its text is empty. Exit code 2 stands for quitting, 1 for
// resuming the game and 5 for a refused flag. When the server does not start, tests are skipped
// unless KELVANE_GL_REQUIRED begins with 1, which turns the skip into a failure.
class LauncherDemo : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.start()) {
            const char* req = std::getenv("KELVANE_GL_REQUIRED");
            if (req && req[0] == '1') GTEST_FAIL() << "Xvfb did not start";
            GTEST_SKIP() << "Xvfb did not start";
        }
        dir = std::string(KELVANE_TEST_OUT_DIR) + "/launcher_demo_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Removes what an earlier run left, so an old shot.png cannot satisfy the screenshot test.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/game.bin", std::ios::binary) << std::string(2352, '\0');
    }
    ToolRun demo(const std::vector<std::string>& args, const std::string& frames, const std::string& script = "") {
        std::vector<std::string> env = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + x.display(),
                                        "LSAN_OPTIONS=detect_leaks=0", "QVL_TEST_HIDDEN=1"};
        if (!frames.empty()) env.push_back("QVL_SMOKE_FRAMES=" + frames);
        if (!script.empty()) env.push_back("QVL_SCRIPT=" + script);
        return kelvane_test::run_tool_in("launcher-demo", args, dir, env, {"QVL_", "PSX_"});
    }
    PrivateXServer x;
    std::string dir;
};

TEST_F(LauncherDemo, ThreeSmokeFramesQuitOrResumeInGame) {
    // The same limit of three frames ends both runs; only --in-game changes the result from
    // quitting to resuming.
    ToolRun r = demo({}, "3");
    EXPECT_EQ(r.exit_code, 2) << r.err;
    r = demo({"--in-game"}, "3");
    EXPECT_EQ(r.exit_code, 1) << r.err;
}

TEST_F(LauncherDemo, AFailingInGameCommitPrintsItsReasonAndStillResumes) {
    const ToolRun r = demo({"--in-game", "--fail-commit"}, "3");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("[vez] Demo commit failed.\n"), std::string::npos) << r.err;
}

TEST_F(LauncherDemo, ASucceedingInGameCommitPrintsNothingOfItsOwn) {
    const ToolRun r = demo({"--in-game", "--fake-mods"}, "3");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err.find("Demo commit"), std::string::npos) << r.err;
}

TEST_F(LauncherDemo, AScriptShootsTheWindowAndItsEndQuits) {
    // No frame limit is passed here, so the script's own quit has to end the run. Its three
    // commands are wait, shot and quit, the number the log line reports.
    const ToolRun r = demo({"--fake-netplay"}, "", "wait:2; shot:" + dir + "/shot.png; quit");
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_GT(std::filesystem::file_size(dir + "/shot.png"), 0u);
    EXPECT_NE(r.err.find("[dbg] script: 3 commands"), std::string::npos) << r.err;
}

// Needs the mod commit jobs: the background preparation queues the slow
// commit on the first frame, the smoke limit then only marks closing, and the
// window closes once the commit ends, without starting the game.
TEST_F(LauncherDemo, ClosingDuringASlowCommitWaitsForItAndQuits) {
    const auto start = std::chrono::steady_clock::now();
    // Three frames alone pass far sooner than 1500 ms, so the lower bound on the time holds only
    // if the loop waits for the commit.
    const ToolRun r = demo({"--slow-commit=1500", "--image=" + dir + "/game.bin"}, "3");
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_GE(ms, 1500);
    // Searched as one string, so the end has to follow the start directly with no other line
    // between them.
    EXPECT_NE(r.err.find("[demo] commit started\n[demo] commit done\n"), std::string::npos) << r.err;
}

TEST_F(LauncherDemo, ABadFlagIsRefused) {
    const ToolRun r = demo({"--no-such-flag"}, "3");
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_NE(r.err.find("unknown flag --no-such-flag"), std::string::npos) << r.err;
}

}  // namespace
