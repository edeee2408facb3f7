// The disc a game remembers belongs to that game: disc 2 chosen while game A
// runs is kept with A's id in settings.toml, and game B, whose configuration
// names a disc of its own, boots that disc and not A's.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runtime/config/user_settings.h"
#include "tests/debug/loopback_client.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using namespace kelvane_test;

namespace {

class RememberedDisc : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_out_dir();
        exe = program_beside(dir);
        rom = std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin";
        const std::vector<uint8_t> demo = read_file_bytes(guest_exe_path("gpu_demo"));
        for (const char* d : {"a1", "a2", "b"}) {
            fs::create_directories(dir + "/" + d);
            ASSERT_TRUE(write_boot_disc(dir + "/" + d, demo));
            // Each its own name: a roster finds the mounted disc by its name.
            fs::rename(dir + "/" + d + "/game.cue", dir + "/" + d + "/" + d + ".cue");
        }
    }

    void game(const std::string& id, const std::vector<std::string>& discs) const {
        std::string list;
        for (const std::string& d : discs) list += (list.empty() ? "\"" : ", \"") + dir + "/" + d + "/" + d + ".cue\"";
        ASSERT_TRUE(write_text(dir + "/game.toml", "[game]\nname = \"Game " + id + "\"\nid = \"" + id +
                                                       "\"\nexe = \"PSX.EXE\"\nload_address = \"0x80010000\"\n"
                                                       "entry_pc = \"0x80010000\"\ntext_size = \"0x800\"\ndiscs = [" +
                                                       list + "]\n\n[codegen]\nseeds = \"s.toml\"\n"));
    }

    pid_t start(int port) const {
        return start_program({exe,
                              {"--headless", "--bios", rom, "--no-launcher", "--debug-port", std::to_string(port)},
                              dir,
                              true,
                              {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                              {"PSX_EXIT_HALT=", "PSX_LOAD_SLOT"}});
    }

    bool wait_running() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (slurp(dir + "/stdout.txt").find("executing from PC=") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    bool game_started(int port) const {
        return loopback::request_until(port, "{\"cmd\":\"turbo_loads\",\"id\":9}\n", "\"game_started\":1");
    }

    // The disc the drive holds, as the debug server names it.
    std::string mounted(int port) const {
        const std::string reply = loopback::request(port, "{\"cmd\":\"disc_select\",\"id\":1}\n", 5000);
        const std::string key = "\"selected\":";
        const size_t at = reply.find(key);
        if (at == std::string::npos) return "(no reply) " + reply;
        const int n = std::atoi(reply.c_str() + at + key.size());
        size_t list = reply.find("\"discs\":[");
        if (list == std::string::npos) return "(no discs) " + reply;
        list += 9;
        for (int i = 1; i < n; ++i) list = reply.find(',', list) + 1;
        const size_t end = reply.find('"', list + 1);
        return reply.substr(list + 1, end - list - 1);
    }

    ToolRun stop(pid_t child) const {
        ::kill(child, SIGTERM);
        return finish_program(child, dir);
    }

    std::string dir, exe, rom;
};

TEST_F(RememberedDisc, AnotherGamesDiscDoesNotBootThisGame) {
    // Game A: disc 2 is chosen while it runs.
    game("SLUS-00010", {"a1", "a2"});
    int port = loopback::free_port();
    pid_t child = start(port);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(wait_running()) << slurp(dir + "/stdout.txt") << slurp(dir + "/stderr.txt");
    // The swap waits for the game: a lid opened under the boot ROM stops it.
    ASSERT_TRUE(game_started(port));
    const std::string reply = loopback::request(port, "{\"cmd\":\"disc_select\",\"id\":2,\"n\":2}\n", 5000);
    EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
    ToolRun r = stop(child);
    const Kelvane::UserSettings saved = Kelvane::load_user_settings(dir + "/settings.toml");
    EXPECT_EQ(2, saved.disc_selected);
    EXPECT_EQ(fs::path(dir + "/a2/a2.cue"), fs::path(dir) / saved.disc_path) << r.out << r.err;
    EXPECT_EQ("SLUS-00010", saved.disc_game);

    // Game A again: its remembered disc 2 boots.
    port = loopback::free_port();
    child = start(port);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(wait_running()) << slurp(dir + "/stderr.txt");
    EXPECT_EQ(dir + "/a2/a2.cue", mounted(port));
    stop(child);

    // Game B, with discs of its own, boots its first: neither A's disc nor A's
    // disc number.
    game("SLUS-00020", {"b", "a1"});
    port = loopback::free_port();
    child = start(port);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(wait_running()) << slurp(dir + "/stderr.txt");
    EXPECT_EQ(dir + "/b/b.cue", mounted(port));
    r = stop(child);
    EXPECT_NE(r.out.find("kelvane: settings.toml [disc] was chosen for SLUS-00010; booting SLUS-00020's own disc\n"),
              std::string::npos)
        << r.out;
}

// The start-up lines of a run up to the machine's start: what each step said.
std::vector<std::string> startup_lines(const std::string& out) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find("executing from PC=") != std::string::npos) break;
        lines.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

TEST_F(RememberedDisc, ARememberedPlainDiscStartsAsOneNamedOnTheCommandLine) {
    // No game.toml: the disc's facts stand in for it, whether the disc comes
    // from --disc or from settings.toml.
    // A program that ends by itself, so both runs end as the game does.
    fs::create_directories(dir + "/t");
    ASSERT_TRUE(write_boot_disc(dir + "/t", read_file_bytes(guest_exe_path("mod_tty"))));
    const std::string disc = dir + "/t/game.cue";
    const std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    const ToolRun named = run_program({exe, {"--headless", "--bios", rom, "--disc", disc}, dir, true, env, {"PSX_"}});
    ASSERT_TRUE(write_text(dir + "/settings.toml", "[disc]\npath = \"" + disc + "\"\n"));
    const ToolRun remembered = run_program({exe, {"--headless", "--bios", rom}, dir, true, env, {"PSX_"}});
    // The remembered disc is known only after the settings step, so its facts
    // line comes later: the same lines, in another order.
    std::vector<std::string> a = startup_lines(named.out), b = startup_lines(remembered.out);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    ASSERT_NE(named.out.find("executing from PC="), std::string::npos) << named.out << named.err;
    ASSERT_NE(remembered.out.find("executing from PC="), std::string::npos) << remembered.out << remembered.err;
    EXPECT_EQ(a, b) << "--disc:\n" << named.out << "\nremembered:\n" << remembered.out;
}

}  // namespace
