// A plain disc (no game.toml) played in a real game window: the game's start,
// read from the disc, releases the 4:3 hold, so with 16:9 chosen the window's
// picture is widescreen; slot 1 saves and loads back in the same window.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/loopback_client.h"
#include "tests/frontend/x_window.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/png_stored_reader.h"
#include "tests/support/private_x.h"
#include "tests/support/tool_run.h"

using namespace kelvane_test;

namespace {

// A flat quad past both sides of the screen: a picture held at 4:3 shows
// black bars beside it, a widescreen one fills the window. The scene is 2D, so
// PSX_WS_FORCE_2D asks widescreen to widen it as a 3D game's would be.
const char* const k_guest = "ws_wide_scene";

class PlainDiscWindow : public ::testing::Test {
protected:
    // Under CI (KELVANE_GL_REQUIRED=1) a display that does not start fails the test.
    static bool x_started(PrivateXServer& x) {
        if (x.start()) return true;
        const char* req = std::getenv("KELVANE_GL_REQUIRED");
        if (req && req[0] == '1') ADD_FAILURE() << "Xvfb did not start under CI";
        return false;
    }

    void SetUp() override {
        dir = test_out_dir();
        exe = program_beside(dir);
        ASSERT_TRUE(write_boot_disc(dir, read_file_bytes(guest_exe_path(k_guest))));
    }

    bool wait_for(const char* file, const std::string& text) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < deadline) {
            if (slurp(dir + "/" + file).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    bool ask_until(int port, const std::string& request, const std::string& want) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < deadline) {
            if (loopback::request(port, request, 2000).find(want) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The window's presented picture, as the presenter reads it back.
    std::string shoot(int port, const std::string& name, StoredPng* png) const {
        const std::string before = loopback::request(port, "{\"cmd\":\"present_shot_seq\",\"id\":1}\n", 2000);
        const std::string reply =
            loopback::request(port, "{\"cmd\":\"present_shot\",\"id\":2,\"path\":\"" + name + "\"}\n", 5000);
        if (reply.find("\"staged\":true") == std::string::npos) return "not staged: " + reply;
        const size_t at = reply.find("\"seq\":");
        const std::string want = "\"seq\":" + std::to_string(std::atoll(reply.c_str() + at + 6) + 1) + ",\"wrote\":1";
        if (!ask_until(port, "{\"cmd\":\"present_shot_seq\",\"id\":3}\n", want)) return "never written: " + before;
        return read_stored_png(dir + "/" + name, png);
    }

    // Whether the picture reaches the window's sides: a 4:3 picture in a
    // 16:9 window leaves black bars an eighth of the width wide each side.
    static bool fills_the_width(const StoredPng& png) {
        int lit_left = 0, lit_right = 0;
        for (int y = png.height / 4; y < png.height * 3 / 4; ++y) {
            const uint8_t* l = &png.rgb[(size_t(y) * png.width + png.width / 32) * 3];
            const uint8_t* r = &png.rgb[(size_t(y) * png.width + png.width - 1 - png.width / 32) * 3];
            lit_left += (l[0] | l[1] | l[2]) > 16;
            lit_right += (r[0] | r[1] | r[2]) > 16;
        }
        return lit_left > png.height / 4 && lit_right > png.height / 4;
    }

    std::string dir, exe;
};

TEST_F(PlainDiscWindow, SlotOneSavesAndLoadsAndSixteenNineIsWide) {
    PrivateXServer x;
    if (!x_started(x)) GTEST_SKIP() << "Xvfb did not start";
    ASSERT_TRUE(write_text(dir + "/settings.toml", "[video]\nwindow_width = 640\naspect_ratio = \"16:9\"\n"));
    const int port = loopback::free_port();
    const pid_t child = start_program(
        {exe,
         {"--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin", "--disc", dir + "/game.cue",
          "--no-launcher", "--window-title", "kelvane plain disc window", "--debug-port", std::to_string(port)},
         dir,
         true,
         {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + x.display(), "LSAN_OPTIONS=detect_leaks=0",
          "PSX_WS_FORCE_2D=1"},
         {"PSX_EXIT_HALT=", "PSX_LOAD_SLOT", "PSX_HEADLESS", "PSX_NO_LAUNCHER"}});
    ASSERT_GT(child, 0);
    ASSERT_TRUE(wait_for("stdout.txt", "executing from PC=")) << slurp(dir + "/stdout.txt") << slurp(dir + "/stderr.txt");
    EXPECT_TRUE(ask_until(port, "{\"cmd\":\"turbo_loads\",\"id\":4}\n", "\"game_started\":1"));
    EXPECT_TRUE(wait_for("stdout.txt", "kelvane: widescreen 16:9 engaged at game entry")) << slurp(dir + "/stdout.txt");

    StoredPng wide;
    ASSERT_EQ("", shoot(port, "wide.png", &wide));
    EXPECT_EQ(640, wide.width);
    EXPECT_EQ(360, wide.height);
    EXPECT_TRUE(fills_the_width(wide)) << "the picture keeps the 4:3 bars";

    std::string reply = loopback::request(port, "{\"cmd\":\"savestate\",\"id\":5,\"slot\":1,\"op\":\"save\"}\n", 5000);
    EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
    EXPECT_TRUE(wait_for("stderr.txt", "savestate: SAVED slot 1")) << slurp(dir + "/stderr.txt");
    reply = loopback::request(port, "{\"cmd\":\"savestate\",\"id\":6,\"slot\":1,\"op\":\"load\"}\n", 5000);
    EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
    EXPECT_TRUE(wait_for("stderr.txt", "savestate: LOADED slot 1")) << slurp(dir + "/stderr.txt");

    // The loaded game is past its entry too: still widescreen.
    StoredPng loaded;
    ASSERT_EQ("", shoot(port, "loaded.png", &loaded));
    EXPECT_TRUE(fills_the_width(loaded)) << "the picture went back to 4:3 after the load";

    ::kill(child, SIGTERM);
    const bool ended = ends_within(child, 30);
    if (!ended) ::kill(child, SIGKILL);
    const ToolRun r = finish_program(child, dir);
    EXPECT_TRUE(ended);
    EXPECT_EQ(r.err.find("Save states are not available yet"), std::string::npos) << r.err;
}

// A slot's thumbnail holds the frame that was saved, whatever draws it: the
// OpenGL renderer at 1x and 2x, directly and on the render thread.
TEST_F(PlainDiscWindow, SlotThumbnailShowsTheSavedFrame) {
    PrivateXServer x;
    if (!x.start()) {
        const char* req = std::getenv("KELVANE_GL_REQUIRED");
        if (req && req[0] == '1') GTEST_FAIL() << "Xvfb did not start under CI";
        GTEST_SKIP() << "Xvfb did not start";
    }
    struct Case {
        int scale;
        bool render_thread;
    };
    for (const Case c : {Case{1, false}, Case{2, false}, Case{1, true}, Case{2, true}}) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + (c.render_thread ? ", render thread" : ", direct"));
        const std::string run = dir + "/thumb_" + std::to_string(c.scale) + (c.render_thread ? "_rt" : "_direct");
        std::filesystem::create_directories(run);
        ASSERT_TRUE(write_text(run + "/settings.toml",
                               "[video]\nwindow_width = 640\ninternal_scale = " + std::to_string(c.scale) + "\n"));
        const std::string program = program_beside(run);
        const int port = loopback::free_port();
        const pid_t child = start_program(
            {program,
             {"--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin", "--disc", dir + "/game.cue",
              "--no-launcher", "--renderer", "opengl", "--window-title", "kelvane slot thumbnail", "--debug-port",
              std::to_string(port)},
             run,
             true,
             {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + x.display(), "LSAN_OPTIONS=detect_leaks=0",
              std::string("PSX_RENDER_THREAD=") + (c.render_thread ? "1" : "0")},
             {"PSX_EXIT_HALT=", "PSX_LOAD_SLOT", "PSX_HEADLESS", "PSX_NO_LAUNCHER"}});
        ASSERT_GT(child, 0);
        EXPECT_TRUE(ask_until(port, "{\"cmd\":\"turbo_loads\",\"id\":4}\n", "\"game_started\":1"));
        // A few frames past the start, so the scene is on the screen.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::string reply =
            loopback::request(port, "{\"cmd\":\"savestate\",\"id\":5,\"slot\":1,\"op\":\"save\"}\n", 5000);
        EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
        const std::string saved = "savestate: SAVED slot 1 @ pc=";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (slurp(run + "/stderr.txt").find(saved) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string err = slurp(run + "/stderr.txt");
        const size_t at = err.find(saved);
        ASSERT_NE(at, std::string::npos) << err;
        const size_t arrow = err.find(" -> ", at) + 4;
        std::string state = err.substr(arrow, err.find('\n', arrow) - arrow);
        const std::string thumb = state.substr(0, state.rfind('.')) + ".thumb";
        const std::string bytes = slurp(thumb);
        // The pixels, then what ties them to their state.
        const size_t end = 12u + 128u * 96u * 4u;
        ASSERT_GE(bytes.size(), end) << thumb;
        int lit = 0;
        for (size_t i = 12; i + 3 < end; i += 4)
            lit += (uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) | uint8_t(bytes[i + 2])) > 16;
        EXPECT_GT(lit, 128 * 96 / 4) << "the thumbnail is black: " << lit << " lit pixels";
        ::kill(child, SIGTERM);
        EXPECT_TRUE(ends_within(child, 30));
        finish_program(child, run);
    }
}

// A plain disc is a roster of one: the game menu attaches to its window and
// the disc can be changed (here inserted again) as a configured game's can.
TEST_F(PlainDiscWindow, APlainDiscHasTheGameMenuAndARosterOfOne) {
    PrivateXServer x;
    if (!x.start()) {
        const char* req = std::getenv("KELVANE_GL_REQUIRED");
        if (req && req[0] == '1') GTEST_FAIL() << "Xvfb did not start under CI";
        GTEST_SKIP() << "Xvfb did not start";
    }
    ASSERT_TRUE(write_text(dir + "/settings.toml", "[video]\nwindow_width = 640\n"));
    const int port = loopback::free_port();
    const pid_t child = start_program(
        {exe,
         {"--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin", "--disc", dir + "/game.cue",
          "--no-launcher", "--renderer", "opengl", "--window-title", "kelvane plain disc menu", "--debug-port",
          std::to_string(port)},
         dir,
         true,
         {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + x.display(), "LSAN_OPTIONS=detect_leaks=0"},
         {"PSX_EXIT_HALT=", "PSX_LOAD_SLOT", "PSX_HEADLESS", "PSX_NO_LAUNCHER"}});
    ASSERT_GT(child, 0);
    EXPECT_TRUE(wait_for("stdout.txt", "kelvane: in-game menu ready (tessel-ui)")) << slurp(dir + "/stdout.txt");
    EXPECT_TRUE(ask_until(port, "{\"cmd\":\"turbo_loads\",\"id\":4}\n", "\"game_started\":1"));
    const std::string reply = loopback::request(port, "{\"cmd\":\"disc_select\",\"id\":5,\"n\":1}\n", 5000);
    EXPECT_NE(reply.find("\"ok\":true,\"count\":1,\"selected\":1"), std::string::npos) << reply;
    ::kill(child, SIGTERM);
    EXPECT_TRUE(ends_within(child, 30));
    finish_program(child, dir);
}

}  // namespace

namespace {

// A game that names no window title opens its window under its own id (a
// plain disc's file name here), never another game's name.
TEST_F(PlainDiscWindow, TheWindowIsTitledWithTheGamesOwnId) {
    PrivateXServer x;
    if (!x_started(x)) GTEST_SKIP() << "Xvfb did not start";
    Display* d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    const pid_t child = start_program(
        {exe,
         {"--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin", "--disc", dir + "/game.cue",
          "--no-launcher"},
         dir,
         true,
         {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + x.display(), "LSAN_OPTIONS=detect_leaks=0"},
         {"PSX_EXIT_HALT=", "PSX_LOAD_SLOT", "PSX_HEADLESS", "PSX_NO_LAUNCHER"}});
    ASSERT_GT(child, 0);
    Window win = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!win && std::chrono::steady_clock::now() < deadline) {
        win = find_window(d, DefaultRootWindow(d), "game");
        if (!win) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(win, 0u) << slurp(dir + "/stdout.txt") << slurp(dir + "/stderr.txt");
    EXPECT_EQ(find_window(d, DefaultRootWindow(d), "Hollowmere IV Native"), 0u);
    ::kill(child, SIGTERM);
    const bool ended = ends_within(child, 30);
    if (!ended) ::kill(child, SIGKILL);
    finish_program(child, dir);
    XCloseDisplay(d);
    EXPECT_TRUE(ended);
}

}  // namespace

namespace {

// In a game window the widescreen mode and its game-entry line are the same
// with the render thread on or off as headless: what the player sees does not
// hang on which thread draws.
TEST_F(PlainDiscWindow, WidescreenSaysTheSameWithTheRenderThreadOnOrOff) {
    PrivateXServer x;
    if (!x_started(x)) GTEST_SKIP() << "Xvfb did not start";
    ASSERT_TRUE(write_text(dir + "/settings.toml", "[video]\nwindow_width = 640\naspect_ratio = \"16:9\"\n"));
    for (const char* render_thread : {"1", "0"}) {
        SCOPED_TRACE(std::string("PSX_RENDER_THREAD=") + render_thread);
        const pid_t child = start_program(
            {exe,
             {"--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin", "--disc", dir + "/game.cue",
              "--no-launcher", "--renderer", "opengl"},
             dir,
             true,
             {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + x.display(), "LSAN_OPTIONS=detect_leaks=0",
              std::string("PSX_RENDER_THREAD=") + render_thread},
             {"PSX_EXIT_HALT=", "PSX_LOAD_SLOT", "PSX_HEADLESS", "PSX_NO_LAUNCHER", "PSX_WS_"}});
        ASSERT_GT(child, 0);
        EXPECT_TRUE(wait_for("stdout.txt", "engaged at game entry")) << slurp(dir + "/stderr.txt");
        ::kill(child, SIGTERM);
        const bool ended = ends_within(child, 30);
        if (!ended) ::kill(child, SIGKILL);
        const ToolRun r = finish_program(child, dir);
        EXPECT_TRUE(ended);
        EXPECT_NE(r.out.find("kelvane: widescreen 16:9 (native-wide, present 1:1; engages at game entry)\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("kelvane: widescreen 16:9 engaged at game entry (native-wide, present 1:1); 3D scenes "
                             "show wide, a scene drawn only in 2D shows at 4:3 (PSX_WS_FORCE_2D=1 widens 2D scenes "
                             "too)\n"),
                  std::string::npos)
            << r.out;
    }
}

}  // namespace
