// Where the program keeps its files: beside the executable when it may write
// there, else in the user's XDG folders, and never in whatever folder it was
// started from.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "frontend/launch_paths.h"
#include "tests/debug/loopback_client.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using namespace kelvane_test;

namespace {

// Checks the choice of folder twice: kept_files_dir_for over a table of made-up places, then the
// real program run as a headless child process. KeptFilesRun builds prog, run and home folders
// under a scratch root; start() launches the program with a chosen environment, and
// save_and_stop() follows its log files and debug port until a state is saved, then ends it with
// SIGTERM. The tests compare the file trees left behind. A test that wants a read-only program
// folder has to lock it after the setup has filled it and before start().
TEST(KeptFiles, TheFolderOfEachKind) {
    // The third row has a null config folder and an empty data folder, and both count as unset.
    // The last has no home either, so the program folder is returned although it is not writable.
    const struct {
        const char* what;
        bool writable;
        const char* config_home;
        const char* data_home;
        const char* home;
        const char* config;
        const char* data;
    } cases[] = {
        {"a writable program folder", true, "/x/cfg", "/x/data", "/home/u", "/opt/bm", "/opt/bm"},
        {"the XDG folders", false, "/x/cfg", "/x/data", "/home/u", "/x/cfg/brightmoor", "/x/data/brightmoor"},
        {"their defaults", false, nullptr, "", "/home/u", "/home/u/.config/brightmoor",
         "/home/u/.local/share/brightmoor"},
        {"relative XDG folders count as unset", false, "cfg", "data", "/home/u", "/home/u/.config/brightmoor",
         "/home/u/.local/share/brightmoor"},
        {"no home at all", false, nullptr, nullptr, nullptr, "/opt/bm", "/opt/bm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeptFilesPlace place;
        place.exe_dir = "/opt/bm";
        place.exe_dir_writable = c.writable;
        place.xdg_config_home = c.config_home;
        place.xdg_data_home = c.data_home;
        place.home = c.home;
        EXPECT_EQ(fs::path(c.config), kept_files_dir_for(place, KeptFiles::Config));
        EXPECT_EQ(fs::path(c.data), kept_files_dir_for(place, KeptFiles::Data));
    }
}

// Every file under `dir`, relative to it.
std::set<std::string> files_under(const fs::path& dir) {
    std::set<std::string> out;
    std::error_code ec;
    // The error_code forms do not throw: a missing folder gives an empty set, and an error on the
    // way ends the walk with what was found so far.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (!it->is_directory()) out.insert(fs::relative(it->path(), dir).string());
    return out;
}

// The length is compared first, as n.size() - tail.size() would wrap round for a name shorter than
// the tail.
bool any_ends_with(const std::set<std::string>& names, const std::string& tail) {
    for (const std::string& n : names)
        if (n.size() >= tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0) return true;
    return false;
}

// The program in prog/, started from run/, with its home in home/.
class KeptFilesRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        root = scratch.path();
        ::chmod(root.c_str(), 0755);  // others may walk in: the run may not be ours
        for (const char* d : {"prog", "run", "home"}) fs::create_directories(root / d);
        exe = program_beside((root / "prog").string());
        // The disc goes beside the program, so it has to be written before a test takes the write
        // permission away.
        ASSERT_TRUE(write_boot_disc((root / "prog").string(), read_file_bytes(guest_exe_path("gpu_demo"))));
        rom = std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin";
    }

    void TearDown() override { ::chmod((root / "prog").c_str(), 0755); }  // so the scratch folder can go

    // A folder the program's user cannot write, whoever runs the test: as
    // root, mode bits bind nobody, so the run goes as the nobody user.
    void program_folder_read_only() {
        ASSERT_EQ(0, ::chmod((root / "prog").c_str(), 0555));
        if (::geteuid() == 0) {
            if (::access("/usr/bin/setpriv", X_OK) != 0)
                GTEST_SKIP() << "running as root without setpriv: no user the folder's mode binds";
            as_nobody = true;
            // 65534 is the same user that start() switches to. These two folders must be writable
            // for it, while prog stays with root.
            for (const char* d : {"run", "home"}) ASSERT_EQ(0, ::chown((root / d).c_str(), 65534, 65534));
        }
    }

    pid_t start(int port, const std::vector<std::string>& env = {}) const {
        std::vector<std::string> args = {"--headless", "--bios", rom, "--disc", (root / "prog/game.cue").string(),
                                         "--no-launcher", "--debug-port", std::to_string(port)};
        std::string program = exe;
        if (as_nobody) {
            // setpriv takes its own options first and then the command, so exe and the arguments
            // already listed end up behind them.
            args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", exe});
            program = "/usr/bin/setpriv";
        }
        // The dummy SDL drivers need no display or sound device, and HOME keeps the run away from
        // the real home folder.
        std::vector<std::string> vars = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                         "HOME=" + (root / "home").string()};
        vars.insert(vars.end(), env.begin(), env.end());
        return start_program({program, args, (root / "run").string(), true, vars,
                              {"PSX_EXIT_HALT=", "PSX_LOAD_SLOT", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}});
    }

    // Reads the whole log again every 20 ms until the text turns up, and gives up with false after
    // 60 seconds.
    bool wait_for(const std::string& file, const std::string& text) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (slurp((root / "run" / file).string()).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    bool game_started(int port) const {
        return loopback::request_until(port, "{\"cmd\":\"turbo_loads\",\"id\":9}\n", "\"game_started\":1");
    }

    // Runs to the game, saves slot 1, and ends the run with a stop signal.
    ToolRun save_and_stop(const std::vector<std::string>& env = {}) const {
        const int port = loopback::free_port();
        const pid_t child = start(port, env);
        if (child <= 0) return {};
        // Each step runs only if the one before it worked, so no save is asked for until the game
        // is running.
        bool saved = wait_for("stdout.txt", "executing from PC=") && game_started(port);
        saved = saved && loopback::request(port, "{\"cmd\":\"savestate\",\"id\":2,\"slot\":1,\"op\":\"save\"}\n", 5000)
                                 .find("\"ok\":true") != std::string::npos;
        // The reply alone is not enough: the signal below waits for the log line that says the
        // slot was saved.
        saved = saved && wait_for("stderr.txt", "savestate: SAVED slot 1");
        ::kill(child, SIGTERM);
        // Also reached when a step failed, so the child is still collected and its output is there
        // for the failure message.
        ToolRun r = finish_program(child, (root / "run").string());
        // -2 replaces the program's own exit code, and callers test for it before anything else.
        if (!saved) r.exit_code = -2;
        return r;
    }

    ScratchDir scratch{"kelvane-kept-"};
    fs::path root;
    std::string exe, rom;
    bool as_nobody = false;
};

TEST_F(KeptFilesRun, AReadOnlyProgramFolderKeepsItsFilesInTheXdgFolders) {
    program_folder_read_only();
    // A skip or failed assertion in the helper does not stop this test by itself.
    if (IsSkipped() || HasFatalFailure()) return;
    const std::set<std::string> program_files = files_under(root / "prog");
    const fs::path config = root / "home/cfg", data = root / "home/data";
    const std::vector<std::string> xdg = {"XDG_CONFIG_HOME=" + config.string(), "XDG_DATA_HOME=" + data.string()};
    ToolRun r = save_and_stop(xdg);
    ASSERT_NE(-2, r.exit_code) << r.out << r.err;
    EXPECT_NE(r.out.find("kelvane: " + (root / "prog").string() + " cannot be written; settings are kept in " +
                         (config / "brightmoor").string() + ", cards, save states and mods in " +
                         (data / "brightmoor").string() + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err.find("cannot write"), std::string::npos) << r.err;
    const std::set<std::string> kept = files_under(data / "brightmoor");
    EXPECT_TRUE(kept.count("card1.mcd")) << ::testing::PrintToString(kept);
    // Only the end of the name is fixed here; what comes before _slot01 is left open.
    EXPECT_TRUE(any_ends_with(kept, "_slot01.pst")) << ::testing::PrintToString(kept);
    EXPECT_TRUE(kept.count("psx_last_run_report.json")) << ::testing::PrintToString(kept);
    EXPECT_TRUE(kept.count("psx_cps_exit_trace.json")) << ::testing::PrintToString(kept);
    // Nothing lands beside the program or in the folder it was started from.
    EXPECT_EQ(program_files, files_under(root / "prog"));
    EXPECT_EQ((std::set<std::string>{"stderr.txt", "stdout.txt"}), files_under(root / "run"));

    // The settings are read from there too: the next run loads the slot and
    // takes the settings file's choice.
    ASSERT_TRUE(write_text((config / "brightmoor/settings.toml").string(), "[video]\nfov_scale = 9.0\n"));
    const int port = loopback::free_port();
    std::vector<std::string> env = xdg;
    env.push_back("PSX_LOAD_SLOT=1");
    const pid_t child = start(port, env);
    // Guards the kill below: a pid of 0 or -1 would signal a whole group of processes.
    ASSERT_GT(child, 0);
    // An expectation and not an assertion, so the child is still stopped and collected if the slot
    // never loads.
    EXPECT_TRUE(wait_for("stderr.txt", "savestate: LOADED slot 1")) << slurp((root / "run/stderr.txt").string());
    ::kill(child, SIGTERM);
    r = finish_program(child, (root / "run").string());
    // A complaint about the value 9 can only appear if this settings file was read.
    EXPECT_NE(r.err.find("kelvane: settings.toml [video] fov_scale 9 ignored"), std::string::npos) << r.err;

    // Without XDG folders named, the home folder's defaults.
    r = save_and_stop();
    ASSERT_NE(-2, r.exit_code) << r.out << r.err;
    EXPECT_TRUE(fs::exists(root / "home/.local/share/brightmoor/card1.mcd")) << r.out;
    EXPECT_TRUE(fs::is_directory(root / "home/.config/brightmoor")) << r.out;
}

TEST_F(KeptFilesRun, AWritableProgramFolderKeepsTodaysLayout) {
    // Both variables are set on purpose: with a writable program folder they must have no effect.
    const ToolRun r = save_and_stop({"XDG_CONFIG_HOME=" + (root / "home/cfg").string(),
                                     "XDG_DATA_HOME=" + (root / "home/data").string()});
    ASSERT_NE(-2, r.exit_code) << r.out << r.err;
    EXPECT_EQ(r.out.find("cannot be written"), std::string::npos) << r.out;
    const std::set<std::string> beside = files_under(root / "prog");
    EXPECT_TRUE(beside.count("card1.mcd")) << ::testing::PrintToString(beside);
    EXPECT_TRUE(any_ends_with(beside, "_slot01.pst")) << ::testing::PrintToString(beside);
    // The reports follow the program folder, not the working folder.
    EXPECT_TRUE(beside.count("psx_last_run_report.json")) << ::testing::PrintToString(beside);
    EXPECT_TRUE(beside.count("psx_cps_exit_trace.json")) << ::testing::PrintToString(beside);
    EXPECT_EQ((std::set<std::string>{"stderr.txt", "stdout.txt"}), files_under(root / "run"));
    // Not even an empty folder may be made in the XDG places.
    EXPECT_FALSE(fs::exists(root / "home/cfg"));
    EXPECT_FALSE(fs::exists(root / "home/data"));
}

}  // namespace
