// Every orderly end of a game window leaves the exit trace beside the program,
// and the last-run report names how it ended: the window's close and the
// in-game menu's quit end outside the guest scheduler's return.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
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

// Handed to the program with --window-title and then used to find its window among those on the
// private display.
const char* const k_title = "kelvane orderly exit test";

class OrderlyExitTrace : public ::testing::Test {
protected:
    // Builds a fresh game folder for each test: the program, a disc set booting the pad_word_view
    // guest, and a settings file. The tests read the trace, the report and stdout.txt back from
    // this same folder.
    void SetUp() override {
        dir = test_out_dir();
        exe = program_beside(dir);
        const std::string cnf = "BOOT = cdrom:\\PSX.EXE;1\r\n";
        const std::vector<IsoFile> files = {{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())},
                                            {"PSX.EXE", read_file_bytes(guest_exe_path("pad_word_view"))}};
        // A set of two discs, so the built-in game menu attaches.
        ASSERT_TRUE(write_two_disc_game(dir, files, "Exit Test"));
        ASSERT_TRUE(write_text(dir + "/settings.toml", "[video]\nwindow_width = 640\n"));
    }

    std::string dir, exe;
};

// What an earlier case left must not pass for this one's.
void forget_last_run(const std::string& dir) {
    // Removing a file that is not there is no error, so this also works before the first run. The
    // old stdout.txt must go as well: the tests poll it for "in-game menu ready", and a line from
    // the previous case would end that wait too early.
    fs::remove(dir + "/psx_cps_exit_trace.json");
    fs::remove(dir + "/psx_last_run_report.json");
    fs::remove(dir + "/stdout.txt");
}

// A clean exit that left the trace beside the program and a report naming
// `origin`; a stop signal's with the signal's code, never 0.
void expect_orderly_end(const std::string& dir, const ToolRun& r, const char* origin) {
    // SIGTERM is 15 on Linux, so a stopped run is expected to return 143, as a shell reports it.
    // The other origins must return 0.
    EXPECT_EQ(r.exit_code, std::string(origin) == "signal_sigterm" ? 128 + SIGTERM : 0) << r.out << r.err;
    // The match ends at "0x", so it proves that a program counter was written without tying the
    // test to its value.
    EXPECT_NE(slurp(dir + "/psx_cps_exit_trace.json").find("\"final_pc\": \"0x"), std::string::npos)
        << "no exit trace\n" << r.err;
    const std::string report = slurp(dir + "/psx_last_run_report.json");
    EXPECT_NE(report.find(std::string("\"exit_origin\": \"") + origin + "\""), std::string::npos)
        << report.substr(0, 400);
}

// Sends the keys one at a time, each through its own xdotool process that focuses the window and
// waits for the focus before typing. It stops at the first command that fails, so a false result
// can mean that some of the keys were already delivered.
bool type_keys(const std::string& display, Window win, const std::vector<std::string>& keys) {
    for (const std::string& k : keys) {
        const std::string cmd =
            "DISPLAY=" + display + " xdotool windowfocus --sync " + std::to_string(win) + " key " + k;
        if (std::system(cmd.c_str()) != 0) return false;
        // One menu step per host frame at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    return true;
}

TEST_F(OrderlyExitTrace, AWindowCloseAndTheMenusQuitLeaveTheTraceAndTheirOrigin) {
    // Without an X display the test returns here and passes with nothing checked.
    if (!x_display_present()) return;
    ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";
    PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    // Declared after the server, so it is destroyed first: the connection closes while the server
    // object still exists. The deleter is not called when XOpenDisplay returned null.
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(xserver.display().c_str()), XCloseDisplay);
    Display* d = display.get();
    ASSERT_NE(d, nullptr);
    // Each row pairs a way of ending the game with the origin the report must name. The callbacks
    // return whether the request could be sent; a false there skips the wait and leads to the
    // kill.
    const struct {
        const char* name;
        std::function<bool(Window)> end;
        const char* origin;
    } cases[] = {
        {"window close",
         [&](Window w) {
             send_window_close(d, w);
             return true;
         },
         "sdl_window_close"},
        // System is the second page; its rows wrap up to "Quit game", which
        // asks to be pressed twice.
        {"menu quit",
         [&](Window w) {
             // F10 opens the menu, Down and Return enter the second page, Up wraps from its first
             // row to the last, and the two Returns are the press and its confirmation.
             return type_keys(xserver.display(), w, {"F10", "Down", "Return", "Up", "Return", "Return"});
         },
         "menu_quit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forget_last_run(dir);
        const pid_t child = start_program({exe,
                                           {"--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin", "--game",
                                            dir + "/cfg/game.toml", "--disc", dir + "/game.cue", "--no-launcher",
                                            "--window-title", k_title},
                                           dir,
                                           true,
                                           // The leak checker's tracer can stop on the driver's threads at exit.
                                           {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                            "DISPLAY=" + xserver.display(), "LSAN_OPTIONS=detect_leaks=0"},
                                           {"PSX_EXIT_HALT=", "PSX_HEADLESS", "PSX_NO_LAUNCHER"}});
        ASSERT_GT(child, 0);
        Window win = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        // Ready means two things at once: the window is viewable and the program has printed that
        // its menu is up. Keys sent on the strength of the window alone could arrive before there
        // is a menu to take them.
        while (std::chrono::steady_clock::now() < deadline) {
            win = find_window(d, DefaultRootWindow(d), k_title);
            XWindowAttributes a{};
            if (win && XGetWindowAttributes(d, win, &a) && a.map_state == IsViewable &&
                slurp(dir + "/stdout.txt").find("in-game menu ready") != std::string::npos)
                break;
            // A window that is found but not yet ready is forgotten, so after a timeout win is 0
            // and the checks below treat it as never shown.
            win = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Each step depends on the one before: with no window nothing is sent, and with nothing
        // sent there is no 120 second wait for an end that was not asked for.
        const bool asked = win && c.end(win);
        const bool ended = asked && ends_within(child, 120);
        // A run that did not end is killed and collected before any assertion, because a fatal
        // assertion returns at once and would leave the child running. It also lets the failure
        // messages include the child's output.
        if (!ended) ::kill(child, SIGKILL);
        const ToolRun r = finish_program(child, dir);
        ASSERT_TRUE(win) << "the window never showed\n" << r.out << r.err;
        ASSERT_TRUE(ended) << "the run did not end\n" << r.out << r.err;
        expect_orderly_end(dir, r, c.origin);
    }
}

// Headless, the debug server's quit and a stop signal while the host is
// paused end outside the scheduler's return as well.
TEST_F(OrderlyExitTrace, TheDebugQuitAndAStopWhilePausedLeaveTheTraceAndTheirOrigin) {
    // Both cases use this port, one after the other; the first child is collected before the
    // second starts.
    const int port = loopback::free_port();
    ASSERT_GT(port, 0);
    const struct {
        const char* name;
        std::function<void(pid_t)> stop;
        const char* origin;
    } cases[] = {
        {"debug quit", [&](pid_t) { loopback::request(port, "{\"cmd\":\"quit\",\"id\":2}\n", 5000); },
         "tcp_quit"},
        {"SIGTERM while paused",
         [&](pid_t child) {
             // The reply with depth 1 confirms that the pause has taken hold before the signal
             // goes out. Without waiting for it, the signal could reach a host that is still
             // running, which is not the case under test.
             const std::string reply = loopback::request(port, "{\"cmd\":\"host_pause\",\"id\":3,\"on\":1}\n", 5000);
             EXPECT_NE(reply.find("\"depth\":1"), std::string::npos) << reply;
             ::kill(child, SIGTERM);
         },
         "signal_sigterm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forget_last_run(dir);
        const pid_t child = start_program({exe,
                                           {"--headless", "--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin",
                                            "--game", dir + "/cfg/game.toml", "--disc", dir + "/game.cue",
                                            "--no-launcher", "--debug-port", std::to_string(port)},
                                           dir,
                                           true,
                                           {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                                           {"PSX_EXIT_HALT="}});
        ASSERT_GT(child, 0);
        // Headless there is no window to wait for, so a successful answer to a frame request is
        // the sign that the run is up and can take the stop.
        const bool running = loopback::request_until(port, "{\"cmd\":\"frame\",\"id\":1}\n", "\"ok\":true");
        if (running) c.stop(child);
        // If the server did not answer, the stop is not sent and the child is killed right away,
        // then reported as a run that did not end.
        const bool ended = running && ends_within(child, 120);
        if (!ended) ::kill(child, SIGKILL);
        const ToolRun r = finish_program(child, dir);
        ASSERT_TRUE(ended) << "the run did not end\n" << r.out << r.err;
        expect_orderly_end(dir, r, c.origin);
    }
}

// The launcher, before any game runs, ends on a stop signal as well.
TEST_F(OrderlyExitTrace, TheLauncherEndsOnAStopSignal) {
    if (!x_display_present()) return;
    PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(xserver.display().c_str()), XCloseDisplay);
    ASSERT_NE(display.get(), nullptr);
    // The same game and discs as in the other tests, but with --launcher, so the run stays in the
    // launcher and no game has started when the signal comes.
    const pid_t child = start_program({exe,
                                       {"--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin", "--game",
                                        dir + "/cfg/game.toml", "--disc", dir + "/game.cue", "--launcher"},
                                       dir,
                                       true,
                                       {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                        "DISPLAY=" + xserver.display(), "LSAN_OPTIONS=detect_leaks=0"},
                                       {"PSX_NO_LAUNCHER", "PSX_HEADLESS"}});
    ASSERT_GT(child, 0);
    Window win = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (!win && std::chrono::steady_clock::now() < deadline) {
        // The escaped bytes are the UTF-8 form of the em dash in the window's title.
        win = find_window(display.get(), DefaultRootWindow(display.get()),
                          "Brightmoor \xE2\x80\x94 Setup & Configuration Launcher");
        if (!win) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The loop ends as soon as the window exists, without asking whether it is viewable. The pause
    // gives the launcher some time to run before it is told to stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(child, SIGTERM);
    const bool ended = ends_within(child, 120);
    if (!ended) ::kill(child, SIGKILL);
    const ToolRun r = finish_program(child, dir);
    ASSERT_TRUE(win) << "the launcher never showed\n" << r.out << r.err;
    ASSERT_TRUE(ended) << "the launcher did not end on SIGTERM\n" << r.out << r.err;
    // Only the exit code and the report are checked here. No game ran, so no exit trace is asked
    // for.
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
    EXPECT_NE(slurp(dir + "/psx_last_run_report.json").find("\"exit_origin\": \"signal_sigterm\""),
              std::string::npos);
}

// The menu's "Return to launcher" closes the game in order and shows the
// launcher, also when the run began without it; a stop signal then ends that.
TEST_F(OrderlyExitTrace, ReturnToLauncherClosesTheGameAndOpensTheLauncher) {
    if (!x_display_present()) return;
    ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";
    PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(xserver.display().c_str()), XCloseDisplay);
    Display* d = display.get();
    ASSERT_NE(d, nullptr);
    forget_last_run(dir);
    const pid_t child = start_program({exe,
                                       {"--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin", "--game",
                                        dir + "/cfg/game.toml", "--disc", dir + "/game.cue", "--no-launcher",
                                        "--window-title", k_title},
                                       dir,
                                       true,
                                       {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + xserver.display(),
                                        "LSAN_OPTIONS=detect_leaks=0"},
                                       {"PSX_EXIT_HALT=", "PSX_HEADLESS", "PSX_NO_LAUNCHER"}});
    ASSERT_GT(child, 0);
    Window win = 0;
    // Not const, because the wait for the launcher below starts a new 180 second limit.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (std::chrono::steady_clock::now() < deadline) {
        win = find_window(d, DefaultRootWindow(d), k_title);
        XWindowAttributes a{};
        if (win && XGetWindowAttributes(d, win, &a) && a.map_state == IsViewable &&
            slurp(dir + "/stdout.txt").find("in-game menu ready") != std::string::npos)
            break;
        // As in the window close test, a window that is not ready yet does not count, so a timeout
        // leaves 0 here.
        win = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(win) << "the game window never showed\n" << slurp(dir + "/stdout.txt");
    // System is the second page; "Return to launcher" is its third row and
    // asks to be pressed twice.
    ASSERT_TRUE(type_keys(xserver.display(), win, {"F10", "Down", "Return", "Down", "Down", "Return", "Return"}));
    // The launcher is looked for on the same display while the same child process is still
    // running; it was started with --no-launcher, so this window can only come from the menu's
    // request.
    Window launcher = 0;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (!launcher && std::chrono::steady_clock::now() < deadline) {
        launcher = find_window(d, DefaultRootWindow(d), "Brightmoor \xE2\x80\x94 Setup & Configuration Launcher");
        if (!launcher) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Both files are read before the signal. Ending the launcher with SIGTERM writes a report with
    // the origin signal_sigterm, which would replace the menu_launcher one that this test is
    // after.
    const std::string out = slurp(dir + "/stdout.txt");
    const std::string report = slurp(dir + "/psx_last_run_report.json");
    ::kill(child, SIGTERM);
    const bool ended = ends_within(child, 120);
    const ToolRun r = finish_program(child, dir);
    ASSERT_TRUE(launcher) << "no launcher after the game closed\n" << r.out << r.err;
    EXPECT_NE(out.find("kelvane: in-game menu -> launcher"), std::string::npos) << out;
    // The trace comes from the game's own close, since forget_last_run removed any older one
    // before the start.
    EXPECT_NE(slurp(dir + "/psx_cps_exit_trace.json").find("\"final_pc\": \"0x"), std::string::npos)
        << "the game left no exit trace";
    EXPECT_NE(report.find("\"exit_origin\": \"menu_launcher\""), std::string::npos) << report.substr(0, 400);
    EXPECT_TRUE(ended) << "the launcher did not end on SIGTERM";
    // The status belongs to the launcher's end, not the game's, so it is 143 even though the game
    // itself closed in order.
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
}

}  // namespace
