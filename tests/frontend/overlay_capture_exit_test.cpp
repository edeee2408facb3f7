// With overlay captures on, every orderly end of the program leaves the final
// capture of the code a DMA brought into RAM: a stop signal (also while the
// host is paused) and the debug server's quit headless, the window's close
// under X.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/loopback_client.h"
#include "tests/frontend/x_window.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/private_x.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using namespace kelvane_test;

namespace {

const char* const k_title = "kelvane capture exit test";

class OverlayCaptureExit : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_out_dir();
        exe = program_beside(dir);
        rom = std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin";
        caps = dir + "/caps.json";
        // The disc tool puts the program's first sector right after its header,
        // where the guest reads it back by DMA.
        const ToolRun made = run_tool_in("mkpsxdisc", {dir + "/game.iso", guest_exe_path("overlay_dma")}, dir);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        ASSERT_TRUE(write_text(dir + "/game.toml",
                               "[game]\nname = \"Captures\"\nid = \"SLUS-00001\"\nexe = \"PSX.EXE\"\n"
                               "load_address = \"0x80010000\"\nentry_pc = \"0x80010000\"\ntext_size = \"0x800\"\n\n"
                               "[codegen]\nseeds = \"s.toml\"\n\n[runtime]\noverlay_cache = true\n"));
    }

    pid_t start(const std::vector<std::string>& extra, const std::vector<std::string>& env) const {
        std::vector<std::string> args = {"--bios", rom, "--disc", dir + "/game.iso", "--no-launcher",
                                         "--debug-port", std::to_string(port)};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<std::string> vars = {"SDL_AUDIODRIVER=dummy", "PSX_OVERLAY_AUTOCOMPILE_OFF=1",
                                         "PSX_OVERLAY_CAPTURES=" + caps};
        vars.insert(vars.end(), env.begin(), env.end());
        return start_program({exe, args, dir, true, vars, {"PSX_EXIT_HALT=", "PSX_OVERLAY_CAPTURE"}});
    }

    // The guest has called its copy once the done marker stands in RAM.
    bool wait_guest_done() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string reply = loopback::request(
                port, "{\"cmd\":\"read_ram\",\"id\":1,\"addr\":\"0x80100004\",\"len\":4}\n", 2000);
            if (reply.find("\"hex\":\"0d600000\"") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The final capture holds the copied page with the words that ran there.
    void expect_final_capture(const ToolRun& r, int code = 0) const {
        EXPECT_EQ(r.exit_code, code) << r.err << r.out;
        const std::string text = slurp(caps);
        const size_t at = text.find("\"load_addr\": \"0x80110000\"");
        ASSERT_NE(at, std::string::npos) << r.out << r.err << text.substr(0, 2000);
        const std::string entry = text.substr(at, text.find("\n  }", at) - at);
        EXPECT_NE(entry.find("\"executed_pcs\": [\"0x80110008\", \"0x8011000C\"]"), std::string::npos) << entry;
    }

    std::string dir, exe, rom, caps;
    int port = loopback::free_port();
};

TEST_F(OverlayCaptureExit, HeadlessStopSignalAndQuitLeaveTheFinalCapture) {
    const struct {
        const char* name;
        std::function<void(pid_t)> stop;
    } cases[] = {
        {"SIGTERM", [](pid_t child) { ::kill(child, SIGTERM); }},
        {"debug quit", [this](pid_t) { loopback::request(port, "{\"cmd\":\"quit\",\"id\":2}\n", 5000); }},
        // No VBlank comes while the host is paused; the pause loop ends the run.
        {"SIGTERM while paused",
         [this](pid_t child) {
             const std::string reply = loopback::request(port, "{\"cmd\":\"host_pause\",\"id\":3,\"on\":1}\n", 5000);
             EXPECT_NE(reply.find("\"depth\":1"), std::string::npos) << reply;
             ::kill(child, SIGTERM);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(caps);
        fs::remove_all(caps + ".d");
        const pid_t child = start({"--headless"}, {"SDL_VIDEODRIVER=dummy"});
        ASSERT_GT(child, 0);
        const bool done = wait_guest_done();
        c.stop(child);
        const bool ended = ends_within(child, 60);
        if (!ended) ::kill(child, SIGKILL);
        const ToolRun r = finish_program(child, dir);
        ASSERT_TRUE(done) << r.out << r.err;
        ASSERT_TRUE(ended) << r.out << r.err;
        // A stop signal ends with its own code; the quit asked for in words with 0.
        expect_final_capture(r, std::string(c.name).rfind("SIGTERM", 0) == 0 ? 128 + SIGTERM : 0);
    }
}

TEST_F(OverlayCaptureExit, ClosingTheWindowLeavesTheFinalCapture) {
    if (!x_display_present()) return;
    PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    Display* d = XOpenDisplay(xserver.display().c_str());
    ASSERT_NE(d, nullptr);
    // The leak checker's tracer can stop on the GL driver's own threads at exit.
    const pid_t child = start({"--renderer", "software", "--window-title", k_title},
                              {"SDL_VIDEODRIVER=x11", "DISPLAY=" + xserver.display(), "LSAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(child, 0);
    const bool done = wait_guest_done();
    Window win = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (done && !win && std::chrono::steady_clock::now() < deadline) {
        win = find_window(d, DefaultRootWindow(d), k_title);
        if (!win) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (win) send_window_close(d, win);
    const bool ended = win && ends_within(child, 60);
    if (!ended) ::kill(child, SIGKILL);
    const ToolRun r = finish_program(child, dir);
    XCloseDisplay(d);
    ASSERT_TRUE(done) << r.out << r.err;
    ASSERT_TRUE(ended) << "the window close did not end the run\n" << r.out << r.err;
    expect_final_capture(r);
}

}  // namespace
