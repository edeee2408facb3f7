// A plain disc with no game.toml anywhere: the program reads the game facts
// off the disc, so the game start is seen, a slot saves, and the next run
// loads it back.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/loopback_client.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

using namespace kelvane_test;

namespace {

class PlainDiscBoot : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_out_dir();
        exe = program_beside(dir);
        rom = std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin";
        ASSERT_TRUE(write_text(dir + "/settings.toml", "[video]\naspect_ratio = \"16:9\"\n"));
        ASSERT_TRUE(write_boot_disc(dir, read_file_bytes(guest_exe_path("gpu_demo"))));
    }

    pid_t start(const std::vector<std::string>& extra, const std::vector<std::string>& env = {},
                const std::string& disc = "") const {
        std::vector<std::string> args = {"--headless", "--bios", rom, "--disc", disc.empty() ? dir + "/game.cue" : disc,
                                         "--no-launcher"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<std::string> vars = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
        vars.insert(vars.end(), env.begin(), env.end());
        return start_program({exe, args, dir, true, vars, {"PSX_EXIT_HALT=", "PSX_LOAD_SLOT"}});
    }

    bool wait_for(const char* file, const std::string& text) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (slurp(dir + "/" + file).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Asks until the reply holds `want` (the guest may not be there yet).
    bool ask_until(int port, const std::string& request, const std::string& want, std::string& reply) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            reply = loopback::request(port, request, 2000);
            if (reply.find(want) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    ToolRun stop(pid_t child) const {
        ::kill(child, SIGTERM);
        return finish_program(child, dir);
    }

    std::string dir, exe, rom;
};

TEST_F(PlainDiscBoot, TheDiscsFactsBringGameStartAndSlots) {
    const int port = loopback::free_port();
    pid_t child = start({"--debug-port", std::to_string(port)});
    ASSERT_GT(child, 0);
    ASSERT_TRUE(wait_for("stdout.txt", "executing from PC=")) << slurp(dir + "/stdout.txt") << slurp(dir + "/stderr.txt");
    std::string reply;
    EXPECT_TRUE(ask_until(port, "{\"cmd\":\"turbo_loads\",\"id\":1}\n", "\"game_started\":1", reply)) << reply;
    reply = loopback::request(port, "{\"cmd\":\"savestate\",\"id\":2,\"slot\":1,\"op\":\"save\"}\n", 5000);
    EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
    EXPECT_TRUE(wait_for("stderr.txt", "savestate: SAVED slot 1")) << slurp(dir + "/stderr.txt");
    ToolRun r = stop(child);
    EXPECT_NE(r.out.find("kelvane: no game.toml; game facts from the disc " + dir + "/game.cue (id game, region "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("entry_pc 0x80010000)"), std::string::npos) << r.out;
    // The 16:9 choice waits for the game's entry, which the disc's facts give.
    EXPECT_NE(r.out.find("kelvane: widescreen 16:9 ("), std::string::npos) << r.out;
    // What is simply absent (no game file) is not reported; the BIOS line says one thing.
    EXPECT_EQ(r.err.find("fov_scale ignored"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("kelvane: bios_backend=LLE (interpreted BIOS)  bios_boot="), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("translated BIOS"), std::string::npos) << r.out;

    child = start({}, {"PSX_LOAD_SLOT=1"});
    ASSERT_GT(child, 0);
    EXPECT_TRUE(wait_for("stderr.txt", "savestate: LOADED slot 1")) << slurp(dir + "/stderr.txt");
    r = stop(child);
    EXPECT_EQ(r.err.find("Save states are not available yet"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// Frame generation asked for without the render thread says it is off.
TEST_F(PlainDiscBoot, FrameGenerationWithoutTheRenderThreadSaysSo) {
    pid_t child = start({}, {"PSX_FRAME_GEN=1"});
    ASSERT_GT(child, 0);
    ASSERT_TRUE(wait_for("stdout.txt", "executing from PC=")) << slurp(dir + "/stderr.txt");
    const ToolRun r = stop(child);
    EXPECT_NE(r.out.find("kelvane: Smooth motion (frame generation) needs the render thread (render_thread = true "
                         "or PSX_RENDER_THREAD=1); off\n"),
              std::string::npos)
        << r.out;
}

// Two discs whose programs start at one address: the second's save to slot 5
// replaces nothing of the first's, and each loads its own slot back.
TEST_F(PlainDiscBoot, TwoDiscsAtOneAddressKeepTheirOwnSlots) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(fs::create_directories(dir + "/b"));
    ASSERT_TRUE(write_boot_disc(dir + "/b", read_file_bytes(guest_exe_path("hello"))));
    const std::string discs[2] = {dir + "/game.cue", dir + "/b/game.cue"};
    const auto slot5 = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.path().filename().string().find("_slot05.pst") != std::string::npos) found.push_back(e.path());
        std::sort(found.begin(), found.end());
        return found;
    };
    std::vector<uint8_t> first_state;
    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(discs[d]);
        const int port = loopback::free_port();
        const pid_t child = start({"--debug-port", std::to_string(port)}, {}, discs[d]);
        ASSERT_GT(child, 0);
        std::string reply;
        EXPECT_TRUE(ask_until(port, "{\"cmd\":\"turbo_loads\",\"id\":1}\n", "\"game_started\":1", reply)) << reply;
        reply = loopback::request(port, "{\"cmd\":\"savestate\",\"id\":2,\"slot\":5,\"op\":\"save\"}\n", 5000);
        EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
        EXPECT_TRUE(wait_for("stderr.txt", "savestate: SAVED slot 5")) << slurp(dir + "/stderr.txt");
        stop(child);
        const std::vector<std::string> files = slot5();
        ASSERT_EQ(size_t(d + 1), files.size()) << ::testing::PrintToString(files);
        if (d == 0) first_state = read_file_bytes(files[0]);
    }
    const std::vector<std::string> files = slot5();
    ASSERT_EQ(2u, files.size());
    EXPECT_TRUE(first_state == read_file_bytes(files[0]) || first_state == read_file_bytes(files[1]))
        << "the second disc's save replaced the first's";
    for (const std::string& disc : discs) {
        SCOPED_TRACE(disc);
        const pid_t child = start({}, {"PSX_LOAD_SLOT=5"}, disc);
        ASSERT_GT(child, 0);
        EXPECT_TRUE(wait_for("stderr.txt", "savestate: LOADED slot 5")) << slurp(dir + "/stderr.txt");
        stop(child);
    }
}

}  // namespace

namespace {

// A disc chosen in the launcher (kept in settings.toml), with no --disc and no
// game.toml, brings its facts too: the load of a slot is staged, not refused.
TEST_F(PlainDiscBoot, ADiscChosenInTheLauncherBringsItsFactsToo) {
    ASSERT_TRUE(write_text(dir + "/settings.toml", "[disc]\npath = \"game.cue\"\n"));
    pid_t child = start_program({exe, {"--headless", "--bios", rom, "--no-launcher"}, dir, true,
                                 {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "PSX_LOAD_SLOT=2"},
                                 {"PSX_EXIT_HALT="}});
    ASSERT_GT(child, 0);
    ASSERT_TRUE(wait_for("stdout.txt", "executing from PC=")) << slurp(dir + "/stderr.txt");
    const ToolRun r = stop(child);
    EXPECT_NE(r.out.find("kelvane: no game.toml; game facts from the disc " + dir + "/game.cue (id game, "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("kelvane: PSX_LOAD_SLOT=2 staged\n"), std::string::npos) << r.out << r.err;
}

// Disc changes asked for from the first moment the program answers, while the
// boot ROM is still reading the disc, never stop the run: the change waits
// for the game, which then starts and runs on the disc put in.
TEST_F(PlainDiscBoot, ADiscChangeDuringTheBootNeverStopsTheRun) {
    const int port = loopback::free_port();
    const pid_t child = start({"--debug-port", std::to_string(port)});
    ASSERT_GT(child, 0);
    int asked = 0, during_boot = 0;
    bool started = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!started && std::chrono::steady_clock::now() < deadline) {
        const std::string state = loopback::request(port, "{\"cmd\":\"turbo_loads\",\"id\":1}\n", 2000);
        started = state.find("\"game_started\":1") != std::string::npos;
        if (state.find("\"game_started\":0") != std::string::npos) ++during_boot;
        if (loopback::request(port, "{\"cmd\":\"disc_select\",\"id\":2,\"n\":1}\n", 2000).find("\"ok\":true") !=
            std::string::npos)
            ++asked;
    }
    EXPECT_TRUE(started) << slurp(dir + "/stderr.txt");
    EXPECT_GT(during_boot, 0) << "no request reached the program during the boot";
    EXPECT_GT(asked, 0);
    // The game runs on after the change that waited.
    std::string reply;
    EXPECT_TRUE(ask_until(port, "{\"cmd\":\"disc_tray_log\",\"id\":3}\n", "\"result\":\"ok\"", reply)) << reply;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const ToolRun r = stop(child);
    EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("boot ROM: the drive lid was opened"), std::string::npos) << r.out;
    EXPECT_EQ(128 + SIGTERM, r.exit_code) << r.err;
}

// The widescreen mode of a disc is the same however the disc was chosen (on
// the command line, or remembered from the last run) and run after run, and
// the game-entry line says what the player sees.
TEST_F(PlainDiscBoot, WidescreenTakesTheSameModeHoweverTheDiscWasChosen) {
    const int port = loopback::free_port();
    std::string lines[4];
    for (int run = 0; run < 4; ++run) {
        const bool remembered = run % 2 == 1;
        SCOPED_TRACE(std::string(remembered ? "remembered disc" : "--disc") + ", run " + std::to_string(run));
        ASSERT_TRUE(write_text(dir + "/settings.toml",
                               std::string("[video]\naspect_ratio = \"16:9\"\n") +
                                   (remembered ? "[disc]\npath = \"game.cue\"\n" : "")));
        std::vector<std::string> args = {"--headless", "--bios", rom, "--no-launcher", "--debug-port",
                                         std::to_string(port)};
        if (!remembered) {
            args.push_back("--disc");
            args.push_back(dir + "/game.cue");
        }
        const pid_t child = start_program({exe, args, dir, true, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                                           {"PSX_EXIT_HALT=", "PSX_LOAD_SLOT", "PSX_WS_"}});
        ASSERT_GT(child, 0);
        EXPECT_TRUE(wait_for("stdout.txt", "engaged at game entry")) << slurp(dir + "/stdout.txt");
        const ToolRun r = stop(child);
        const size_t at = r.out.find("kelvane: widescreen 16:9 engaged at game entry");
        ASSERT_NE(at, std::string::npos) << r.out;
        lines[run] = r.out.substr(at, r.out.find('\n', at) - at);
        EXPECT_EQ(lines[0], lines[run]);
    }
    EXPECT_EQ(lines[0],
              "kelvane: widescreen 16:9 engaged at game entry (native-wide, present 1:1); 3D scenes show wide, a scene "
              "drawn only in 2D shows at 4:3 (PSX_WS_FORCE_2D=1 widens 2D scenes too)");
}

}  // namespace

namespace {

// A debug port someone else holds: the game runs on without the server, and
// the run's last line says the server never listened (not only the bind line
// long scrolled past).
TEST_F(PlainDiscBoot, ADebugPortTakenEndsTheRunWithTheServerThatNeverListened) {
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a));
    ASSERT_EQ(0, listen(holder, 1));
    socklen_t len = sizeof a;
    getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string port = std::to_string(ntohs(a.sin_port));
    const pid_t child = start({"--debug-port", port});
    ASSERT_GT(child, 0);
    EXPECT_TRUE(wait_for("stdout.txt", "executing from PC=")) << slurp(dir + "/stderr.txt");
    const ToolRun r = stop(child);
    close(holder);
    EXPECT_EQ(128 + SIGTERM, r.exit_code) << r.err;
    EXPECT_NE(r.out.find("kelvane: debug server bind(" + port + ") FAILED: Address already in use"), std::string::npos)
        << r.out;
    const std::string last =
        "kelvane: the debug server never listened on port " + port + ": Address already in use; the run went on "
        "without it\n";
    EXPECT_TRUE(r.err.size() >= last.size() && r.err.compare(r.err.size() - last.size(), last.size(), last) == 0)
        << r.err;
}

}  // namespace
