// A plain run of the program opens its game window: under X (Xvfb in
// scripts/test.sh) the window shows the booted picture and closing it ends the
// run with 0 and written cards; on SDL's dummy driver the run presents without
// an error, also when OpenGL is asked for and cannot be had.
#include <gtest/gtest.h>

#include <fstream>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/runtime/state/state_machine_support.h"
#include "tests/support/disc_writer.h"
#include "tests/support/fake_zenity.h"
#include "tests/support/guest_exe.h"
#include "tests/frontend/x_window.h"
#include "tests/support/private_x.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using namespace kelvane_test;

namespace {

const char* const k_title = "kelvane window test";

class BootWindowProcess : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_out_dir();
        exe = program_beside(dir);
        rom = std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin";
        // A 640-pixel window holds the 640 x 480 presentation exactly.
        ASSERT_TRUE(write_text(dir + "/settings.toml", "[video]\nwindow_width = 640\n"));
        ASSERT_TRUE(write_boot_disc(dir, read_file_bytes(guest_exe_path("gpu_demo"))));
    }

    pid_t start(const std::vector<std::string>& extra, const std::string& driver, const std::string& env = {},
                const std::vector<std::string>& more_env = {}) {
        std::vector<std::string> args = {"--bios", rom, "--disc", dir + "/game.cue", "--no-launcher",
                                         "--window-title", k_title};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<std::string> vars = {"SDL_VIDEODRIVER=" + driver, "SDL_AUDIODRIVER=dummy"};
        if (!env.empty()) vars.push_back(env);
        vars.insert(vars.end(), more_env.begin(), more_env.end());
        return start_program({exe, args, dir, true, vars,
                              {"PSX_EXIT_HALT="}});
    }

    // Waits until the guest runs (or the deadline, far above a sanitized
    // build's start on a loaded machine, passes).
    bool wait_running(const std::function<bool()>& extra = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        while (std::chrono::steady_clock::now() < deadline) {
            if (slurp(dir + "/stdout.txt").find("executing from PC=") != std::string::npos && (!extra || extra()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string dir, exe, rom;
};

using kelvane_test::ends_within;
using kelvane_test::find_window;
using kelvane_test::send_window_close;

// The demo picture as the headless run captures it.
std::vector<uint8_t> demo_capture() {
    std::vector<uint8_t> rgb(size_t(BOOT_DISPLAY_MAX_PIXELS) * 3);
    CPUState cpu{};
    if (!state_test::boot_guest(&cpu, "gpu_demo")) return {};
    BootRunResult run{};
    boot_run_frames(&cpu, 10, nullptr, nullptr, &run);
    int w = 0, h = 0;
    if (!boot_capture_display(rgb.data(), rgb.size(), &w, &h) || w != 320 || h != 240) return {};
    rgb.resize(size_t(w) * h * 3);
    return rgb;
}

// Guest pixels whose neighbours share their colour show that colour in their
// whole 2 x 2 block whatever the scaling filter. The moving square's rows
// (8..15) are left out: the two runs stand at different frames.
void count_mismatches(const std::vector<uint8_t>& capture, XImage* image, int tolerance, int& compared, int& bad) {
    compared = 0;
    bad = 0;
    for (int y = 1; y < 239; ++y) {
        if (y >= 6 && y <= 17) continue;
        for (int x = 1; x < 319; ++x) {
            const uint8_t* c = &capture[(size_t(y) * 320 + x) * 3];
            bool flat = true;
            for (int dy = -1; dy <= 1 && flat; ++dy)
                for (int dx = -1; dx <= 1 && flat; ++dx)
                    flat = std::equal(c, c + 3, &capture[(size_t(y + dy) * 320 + x + dx) * 3]);
            if (!flat) continue;
            ++compared;
            for (int by = 0; by < 2; ++by)
                for (int bx = 0; bx < 2; ++bx) {
                    const unsigned long p = XGetPixel(image, 2 * x + bx, 2 * y + by);
                    const uint8_t got[3] = {uint8_t((p & image->red_mask) >> 16), uint8_t((p & image->green_mask) >> 8),
                                            uint8_t(p & image->blue_mask)};
                    for (int k = 0; k < 3; ++k)
                        if (std::abs(int(c[k]) - int(got[k])) > tolerance) {
                            ++bad;
                            break;
                        }
                }
        }
    }
}

TEST_F(BootWindowProcess, TheWindowShowsThePictureAndClosingItEndsTheRunWithZero) {
    if (!x_display_present()) return;
    const std::vector<uint8_t> capture = demo_capture();
    ASSERT_FALSE(capture.empty());
    // Its own X server: windows of tests running alongside cannot cover it.
    kelvane_test::PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    Display* d = XOpenDisplay(xserver.display().c_str());
    ASSERT_NE(d, nullptr);

    // Software draws the capture exactly; the OpenGL surfaces hold 5-bit
    // colour and may land one step of 255 away.
    const struct {
        std::vector<std::string> args;
        int tolerance;
        const char* line;
        const char* live;  // shows the backend really drew
        std::vector<std::string> env = {};
        const char* threads = "";  // shows the render and present threads ran
        const char* settings = nullptr;  // settings.toml in place of the plain one
        bool blended = false;  // frames past the game's entry blend, so they differ from the capture
    } cases[] = {
        {{"--renderer", "software"}, 0, "kelvane: renderer backend requested: software\n",
         "kelvane: renderer backend requested: software\n"},
        {{}, 1, "kelvane: renderer backend requested: opengl\n", "kelvane: GL GPU pipeline ready"},
        // The same picture through the render thread and the present thread.
        {{}, 1, "kelvane: present thread on (3 slots)\n", "kelvane: GL GPU pipeline ready",
         {"PSX_RENDER_THREAD=1", "PSX_PRESENT_THREAD=1"}, "kelvane: render thread on (OpenGL, 2 frame(s) in flight)\n"},
        // Frame generation captures on the render thread; the real frames still show.
        {{}, 1, "kelvane: render thread on (OpenGL, 2 frame(s) in flight)\n", "kelvane: GL GPU pipeline ready",
         {"PSX_RENDER_THREAD=1", "PSX_FRAME_GEN=1"},
         "kelvane: Smooth motion (frame generation) on (render thread, from surplus only)\n"},
        // Dynamic resolution between 1x and 2x runs its controller.
        {{}, 1, "kelvane: renderer backend requested: opengl\n", "kelvane: GL GPU pipeline ready",
         {"PSX_DYNRES=1", "PSX_INTERNAL_RESOLUTION=480", "PSX_DYNRES_MIN=240", "PSX_DYNRES_TRACE=" + dir + "/dynres.csv"},
         "kelvane: dynamic resolution on: 1x..2x (240..480 lines)\n"},
        // Blending configured from settings.toml. The title owns the setting, so
        // only the environment switches it back on; the disc's facts give the
        // game's entry, past which frames blend.
        {{}, 1, "kelvane: GL temporal frame blending enabled: ", "kelvane: GL GPU pipeline ready",
         {"PSX_FRAME_INTERPOLATION=1"}, "kelvane: Frame interpolation is mod-owned for this title",
         "[video]\nwindow_width = 640\nframe_interpolation = true\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const bool dynres = std::string(c.threads).find("dynamic resolution") != std::string::npos;
        ASSERT_TRUE(write_text(dir + "/settings.toml", c.settings ? c.settings : "[video]\nwindow_width = 640\n"));
        // The leak checker's tracer sometimes stops on the GL driver's own
        // threads at exit, which fails a run that drew correctly; it stays off.
        std::vector<std::string> env = c.env;
        env.push_back("LSAN_OPTIONS=detect_leaks=0");
        const pid_t child = start(c.args, "x11", "DISPLAY=" + xserver.display(), env);
        ASSERT_GT(child, 0);
        Window win = 0;
        const bool running = wait_running([&] {
            win = find_window(d, DefaultRootWindow(d), k_title);
            XWindowAttributes a{};
            return win && XGetWindowAttributes(d, win, &a) && a.map_state == IsViewable;
        });
        // Frames keep coming at the guest's rate; under load the first present can
        // take a while, so the window is read until it shows the picture (a
        // blended one until it has its size and the run has said what it blends).
        XWindowAttributes attr{};
        XImage* image = nullptr;
        int compared = 0, bad = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (running && win && std::chrono::steady_clock::now() < deadline) {
            if (image) XDestroyImage(image);
            image = nullptr;
            if (!XGetWindowAttributes(d, win, &attr)) break;
            image = XGetImage(d, win, 0, 0, unsigned(attr.width), unsigned(attr.height), AllPlanes, ZPixmap);
            if (image && attr.width == 640 && attr.height == 480) {
                count_mismatches(capture, image, c.tolerance, compared, bad);
                if (!c.blended && bad == 0) break;
                const std::string out = slurp(dir + "/stdout.txt");
                if (c.blended && out.find(c.line) != std::string::npos && out.find(c.live) != std::string::npos &&
                    out.find(c.threads) != std::string::npos)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        if (win) {
            send_window_close(d, win);
        }
        const bool ended = win && ends_within(child, 60);
        if (!ended) ::kill(child, SIGKILL);
        const ToolRun r = finish_program(child, dir);
        EXPECT_TRUE(ended) << "the window close did not end the run";
        ASSERT_TRUE(running) << r.out << r.err;
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(attr.width, 640);
        EXPECT_EQ(attr.height, 480);

        if (!c.blended) {
            EXPECT_EQ(bad, 0) << "the window does not show the headless capture";
        }
        XDestroyImage(image);
        EXPECT_GT(compared, 40000);

        EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.live), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.threads), std::string::npos) << r.out;
        EXPECT_EQ(fs::file_size(dir + "/card1.mcd"), 131072u);
        EXPECT_EQ(fs::file_size(dir + "/card2.mcd"), 131072u);
        if (dynres) {
            // The trace opened with its header. The demo disc's game has no
            // known entry point, so every sample counts as boot and is held.
            std::ifstream in(dir + "/dynres.csv");
            std::string line;
            ASSERT_TRUE(std::getline(in, line));
            EXPECT_EQ(line, "t_s,level,load,late,vblank_hz,decision");
            EXPECT_NE(r.out.find("kelvane: GL dynamic resolution: levels 1x..2x"), std::string::npos) << r.out;
        }
    }
    XCloseDisplay(d);
}

TEST_F(BootWindowProcess, TheDummyDriverPresentsWithoutAnError) {
    const struct {
        std::vector<std::string> args;
        const char* driver;
        const char* line;  // expected on standard output
        int exit_code;     // 0: runs until stopped
        const char* env = "";
    } cases[] = {
        {{"--renderer", "software"}, "dummy", "kelvane: renderer backend requested: software\n", 0},
        // OpenGL is the default; with no OpenGL on this driver the software
        // picture takes over.
        {{}, "dummy", "kelvane: renderer backend requested: opengl\n", 0},
        {{"--renderer", "opengl"}, "dummy", "kelvane: renderer backend requested: opengl\n", 0},
        // Headless runs never start SDL's video, so no driver is needed.
        {{"--headless"}, "none-such", "kelvane: headless frontend enabled\n", 0},
        // Hidden OpenGL validation refuses to fall back.
        {{"--headless-opengl"}, "dummy", "kelvane: hidden OpenGL window failed: ", 1},
        // With a display it runs frames in its hidden window.
        // SDL_Quit unloads Mesa's driver at the end, so the leak checker can no
        // longer name the driver's own start-up allocations; it stays off here.
        {{"--headless-opengl"}, "x11", "kelvane: hidden OpenGL headless enabled", 0, "LSAN_OPTIONS=detect_leaks=0"},
    };
    const char* display_name = std::getenv("DISPLAY");
    const bool have_display = display_name && *display_name;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        if (std::string(c.driver) == "x11" && !have_display) continue;
        fs::remove(dir + "/stdout.txt");
        const pid_t child = start(c.args, c.driver, c.env);
        ASSERT_GT(child, 0);
        bool running = true;
        if (c.exit_code == 0) {
            running = wait_running();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ::kill(child, SIGTERM);
        }
        const ToolRun r = finish_program(child, dir);
        ASSERT_TRUE(running) << r.out << r.err;
        // A run that goes on until stopped ends with the stop signal's code.
        EXPECT_EQ(r.exit_code, c.exit_code == 0 ? 128 + SIGTERM : c.exit_code) << r.err << r.out;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        if (c.exit_code != 0) {
            EXPECT_EQ(r.out.find("executing from PC="), std::string::npos) << r.out;
            continue;
        }
        EXPECT_NE(r.out.find("kelvane runtime: execution completed, PC=0x"), std::string::npos) << r.out;
        for (const char* fault : {"SDL_CreateRenderer failed", "SDL_CreateTexture failed", "staging buffer",
                                  "SDL_Init failed"})
            EXPECT_EQ((r.out + r.err).find(fault), std::string::npos) << fault;
    }
}

// A display no server answers at is refused before any window, launcher or
// game, as no display at all is.
TEST_F(BootWindowProcess, ADisplayWithNoServerEndsWithTwoAndSaysSo) {
    int number = 5000 + int(::getpid() % 3000);
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
    for (const bool launcher : {false, true}) {
        SCOPED_TRACE(launcher ? "launcher" : "game");
        std::vector<std::string> args = {"--bios", rom, "--disc", dir + "/game.cue", "--window-title", k_title,
                                         launcher ? "--launcher" : "--no-launcher"};
        const pid_t child = start_program({exe, args, dir, true,
                                           {"DISPLAY=:" + std::to_string(number), "SDL_AUDIODRIVER=dummy"},
                                           {"PSX_EXIT_HALT=", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "PSX_NO_LAUNCHER"}});
        ASSERT_GT(child, 0);
        EXPECT_TRUE(ends_within(child, 30)) << "the program went on without a display";
        const ToolRun r = finish_program(child, dir);
        EXPECT_EQ(2, r.exit_code) << r.err;
        EXPECT_NE(r.err.find("kelvane: cannot open the display :" + std::to_string(number)), std::string::npos)
            << r.err;
    }
}

// A Wayland display nobody serves is refused as a dead X display is, game and
// launcher alike; where an X server answers at DISPLAY the program uses it.
TEST_F(BootWindowProcess, AWaylandDisplayWithNoCompositorEndsWithTwoOrTakesTheXDisplay) {
    const std::string runtime = dir + "/xdg";
    fs::create_directories(runtime);
    for (const bool launcher : {false, true}) {
        SCOPED_TRACE(launcher ? "launcher" : "game");
        std::vector<std::string> args = {"--bios", rom, "--disc", dir + "/game.cue", "--window-title", k_title,
                                         launcher ? "--launcher" : "--no-launcher"};
        const pid_t child = start_program({exe, args, dir, true,
                                           {"WAYLAND_DISPLAY=wayland-nobody", "XDG_RUNTIME_DIR=" + runtime,
                                            "SDL_AUDIODRIVER=dummy"},
                                           {"PSX_EXIT_HALT=", "SDL_VIDEODRIVER", "DISPLAY", "PSX_NO_LAUNCHER"}});
        ASSERT_GT(child, 0);
        EXPECT_TRUE(ends_within(child, 30)) << "the program went on without a display";
        const ToolRun r = finish_program(child, dir);
        EXPECT_EQ(2, r.exit_code) << r.err;
        EXPECT_NE(r.err.find("kelvane: cannot open the Wayland display wayland-nobody (no compositor answers there)"),
                  std::string::npos)
            << r.err;
    }
    kelvane_test::PrivateXServer xserver;
    if (!xserver.start()) return;
    fs::remove(dir + "/stdout.txt");
    const pid_t child = start_program(
        {exe,
         {"--bios", rom, "--disc", dir + "/game.cue", "--no-launcher", "--renderer", "software", "--window-title",
          k_title},
         dir,
         true,
         {"WAYLAND_DISPLAY=" + runtime + "/absent", "DISPLAY=" + xserver.display(), "SDL_AUDIODRIVER=dummy",
          "LSAN_OPTIONS=detect_leaks=0"},
         {"PSX_EXIT_HALT=", "SDL_VIDEODRIVER", "PSX_NO_LAUNCHER"}});
    ASSERT_GT(child, 0);
    ASSERT_TRUE(wait_running()) << slurp(dir + "/stderr.txt");
    ::kill(child, SIGTERM);
    const ToolRun r = finish_program(child, dir);
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
    EXPECT_NE(r.out.find("kelvane: the Wayland display " + runtime + "/absent does not answer; using the X display " +
                         xserver.display() + "\n"),
              std::string::npos)
        << r.out;
}

// A display that goes away mid-run ends it in order, the render thread on or
// off: the exit trace is written, and nothing waits for the lost server.
TEST_F(BootWindowProcess, ALostDisplayEndsTheRunInOrder) {
    for (const bool render_thread : {true, false}) {
        SCOPED_TRACE(render_thread ? "render thread" : "direct");
        kelvane_test::PrivateXServer xserver;
        if (!xserver.start()) {
            const char* req = std::getenv("KELVANE_GL_REQUIRED");
            if (req && req[0] == '1') GTEST_FAIL() << "Xvfb did not start under CI";
            GTEST_SKIP() << "Xvfb did not start";
        }
        for (const char* f : {"/stdout.txt", "/psx_cps_exit_trace.json", "/psx_last_run_report.json"})
            fs::remove(dir + f);
        const pid_t child =
            start({"--renderer", "opengl"}, "x11", "DISPLAY=" + xserver.display(),
                  {"LSAN_OPTIONS=detect_leaks=0", std::string("PSX_RENDER_THREAD=") + (render_thread ? "1" : "0")});
        ASSERT_GT(child, 0);
        // Lost once the run shows its window there.
        Display* d = XOpenDisplay(xserver.display().c_str());
        ASSERT_NE(d, nullptr);
        const bool running = wait_running([&] {
            const Window win = find_window(d, DefaultRootWindow(d), k_title);
            XWindowAttributes a{};
            return win && XGetWindowAttributes(d, win, &a) && a.map_state == IsViewable;
        });
        XCloseDisplay(d);
        ASSERT_TRUE(running) << slurp(dir + "/stderr.txt");
        xserver.stop();
        const bool ended = ends_within(child, 60);
        if (!ended) {
            ::kill(child, SIGTERM);
            if (!ends_within(child, 30)) ::kill(child, SIGKILL);
        }
        const ToolRun r = finish_program(child, dir);
        ASSERT_TRUE(ended) << "the run hung on the lost display\n" << r.err;
        EXPECT_EQ(1, r.exit_code) << r.err;
        EXPECT_NE(r.err.find("kelvane: the connection to the display was lost; ending the run"), std::string::npos)
            << r.err;
        // The render thread meets the loss while the guest runs on the main
        // thread: the guest stops before the cards are written.
        EXPECT_NE(r.err.find("kelvane: the emulation stopped before the memory cards were flushed"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(slurp(dir + "/psx_cps_exit_trace.json").find("\"final_pc\": \"0x"), std::string::npos)
            << "no exit trace";
        EXPECT_NE(slurp(dir + "/psx_last_run_report.json").find("\"exit_origin\": \"display_lost\""),
                  std::string::npos);
    }
}

// A box nobody clicks never holds the program: a stop signal closes it and
// the program ends.
TEST_F(BootWindowProcess, AStopSignalEndsTheProgramWhileItsBoxIsUp) {
    if (!x_display_present()) return;
    const std::string fatal = dir + "/fatal";
    fs::create_directories(fatal);
    ASSERT_TRUE(write_boot_disc(fatal, read_file_bytes(guest_exe_path("run_fatal"))));
    kelvane_test::PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    for (const int signo : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signo == SIGTERM ? "SIGTERM" : "SIGINT");
        kelvane_test::FakeZenity box;
        box.hold();
        const pid_t child = start_program(
            {exe,
             {"--bios", rom, "--disc", fatal + "/game.cue", "--no-launcher", "--renderer", "software",
              "--window-title", k_title},
             dir,
             true,
             {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + xserver.display(),
              "LSAN_OPTIONS=detect_leaks=0"},
             {"PSX_EXIT_HALT="}});
        ASSERT_GT(child, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        auto shown = [&] {
            for (const std::string& a : box.args())
                if (a.find("The game stopped") != std::string::npos) return true;
            return false;
        };
        while (!shown() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(shown()) << slurp(dir + "/stderr.txt");
        ::kill(child, signo);
        EXPECT_TRUE(ends_within(child, 60)) << "the box held the program";
        const ToolRun r = finish_program(child, dir);
        EXPECT_EQ(1, r.exit_code) << r.err;
    }
}

// A box of the start-up, before the game runs, ends with the program too: the
// "Disc Image Warning" of a disc without a volume descriptor, here held open,
// is closed by the stop signal and the program ends with the signal's code.
TEST_F(BootWindowProcess, AStopSignalDuringTheDiscWarningClosesItsBox) {
    if (!x_display_present()) return;
    const std::string blank = dir + "/blank.iso";
    ASSERT_TRUE(write_cooked_image(blank, std::vector<std::vector<uint8_t>>(40, std::vector<uint8_t>(2048, 0x11))));
    kelvane_test::PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    kelvane_test::FakeZenity box;
    box.hold();
    const pid_t child = start_program({exe,
                                       {"--bios", rom, "--disc", blank, "--no-launcher", "--renderer", "software",
                                        "--window-title", k_title},
                                       dir,
                                       true,
                                       {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + xserver.display(),
                                        "LSAN_OPTIONS=detect_leaks=0"},
                                       {"PSX_EXIT_HALT="}});
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    auto shown = [&] {
        for (const std::string& a : box.args())
            if (a == "--title=Disc Image Warning") return !box.pids().empty();
        return false;
    };
    while (!shown() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(shown()) << slurp(dir + "/stderr.txt");
    ::kill(child, SIGTERM);
    EXPECT_TRUE(ends_within(child, 60)) << "the box held the program";
    // Looked at before the test's own clean-up ends the process group.
    for (const int pid : box.pids()) EXPECT_NE(::kill(pid, 0), 0) << "the box " << pid << " was left up";
    const ToolRun r = finish_program(child, dir);
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
    EXPECT_NE(r.out.find("kelvane: stopped by SIGTERM before the game started\n"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// A fatal stop in a window shows its reason in a box (SDL's box goes through
// the desktop's dialog program, here the stand-in) before the run ends; a
// headless run shows none.
TEST_F(BootWindowProcess, AFatalStopShowsItsReasonBeforeTheWindowCloses) {
    if (!x_display_present()) return;
    const std::string fatal = dir + "/fatal";
    fs::create_directories(fatal);
    ASSERT_TRUE(write_boot_disc(fatal, read_file_bytes(guest_exe_path("run_fatal"))));
    kelvane_test::PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "window");
        kelvane_test::FakeZenity box;
        box.answer("", 0);
        std::vector<std::string> args = {"--bios", rom, "--disc", fatal + "/game.cue", "--no-launcher",
                                         "--renderer", "software", "--window-title", k_title};
        if (headless) args.push_back("--headless");
        const pid_t child = start_program({exe, args, dir, true,
                                           {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                            "DISPLAY=" + xserver.display(), "LSAN_OPTIONS=detect_leaks=0"},
                                           {"PSX_EXIT_HALT="}});
        ASSERT_GT(child, 0);
        EXPECT_TRUE(ends_within(child, 60));
        const ToolRun r = finish_program(child, dir);
        EXPECT_EQ(1, r.exit_code) << r.err;
        EXPECT_NE(r.err.find("FATAL: FAIL-FAST unknown dispatch"), std::string::npos) << r.err;
        std::string shown;
        for (const std::string& a : box.args()) shown += a + "\n";
        if (headless) {
            EXPECT_EQ(shown, "");
        } else {
            EXPECT_NE(shown.find("The game stopped"), std::string::npos) << shown;
            // What happened first, in a player's words; the address stays for a report.
            EXPECT_NE(shown.find("--text=The game jumped to 0x1F000000, where there is no code"), std::string::npos)
                << shown;
            EXPECT_NE(shown.find("FAIL-FAST unknown dispatch: addr=0x1F000000"), std::string::npos) << shown;
            EXPECT_EQ(shown.find("codegen/seeds"), std::string::npos) << shown;
        }
    }
}

}  // namespace
