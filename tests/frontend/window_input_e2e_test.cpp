// A windowed run of the pad-word program under X: the window shows the pad
// word the guest draws and the guest's tone reaches the audio device (SDL's
// disk driver writes what the device is fed to a file). Keys pressed in the
// window reach pad 1, and the launcher hot key opens the built-in game menu
// which holds the guest until Escape closes it. A debug client drives the
// same run: injected keys, the host pause, screenshots and the display ring.
#include <gtest/gtest.h>

// Before Xlib, whose macros (Bool) would rename the JSON reader's kinds.
#include "tests/debug/debug_client.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/frontend/x_window.h"
#include "tests/support/png_stored_reader.h"
#include "tests/support/private_x.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using namespace kelvane_test;
using Clock = std::chrono::steady_clock;

namespace {

const char* const k_title = "kelvane input test";
// Cell i of the word: 16x16 guest pixels at x = 16 + 18 * i, y = 112, shown
// doubled in the 640 x 480 window.
constexpr int k_cell_x0 = 16, k_cell_step = 18, k_cell_y = 112;
// Default keyboard map of pad 1: X is Cross (bit 14), Z is Square (bit 15).
constexpr uint32_t k_cross_bit = 1u << 14, k_square_bit = 1u << 15;

bool wait_for(const std::function<bool()>& ok, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        if (ok()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

using kelvane_test::ends_within;
using kelvane_test::find_window;
using kelvane_test::send_window_close;

// The word the window shows; -1 when a cell holds neither white nor red (no
// picture yet, or something drawn over it).
int32_t word_in_window(Display* d, Window win) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, win, &a) || a.width != 640 || a.height != 480) return -1;
    XImage* image = XGetImage(d, win, 0, 2 * k_cell_y, 640, 32, AllPlanes, ZPixmap);
    if (!image) return -1;
    int32_t word = 0;
    for (int i = 0; i < 16 && word >= 0; ++i) {
        const unsigned long p = XGetPixel(image, 2 * (k_cell_x0 + k_cell_step * i + 8), 16);
        const int r = int((p & image->red_mask) >> 16), g = int((p & image->green_mask) >> 8),
                  b = int(p & image->blue_mask);
        if (r > 240 && g > 240 && b > 240) word |= 1 << i;
        else if (!(r > 240 && g < 16 && b < 16)) word = -1;
    }
    XDestroyImage(image);
    return word;
}

// The window's pixel as 0xRRGGBB, or -1 when it cannot be read.
long window_pixel(Display* d, Window win, int x, int y) {
    XImage* image = XGetImage(d, win, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    const unsigned long p = XGetPixel(image, 0, 0);
    const long rgb = long(((p & image->red_mask) >> 16) << 16 | ((p & image->green_mask) >> 8) << 8 |
                          (p & image->blue_mask));
    XDestroyImage(image);
    return rgb;
}

// Whether the pixel shows the menu's panel: the PlayStation panel colour
// (0.071, 0.094, 0.149) at 96 % over the window colour.
bool menu_panel_at(Display* d, Window win, int x, int y) {
    const long p = window_pixel(d, win, x, y);
    if (p < 0) return false;
    const int r = int(p >> 16), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return std::abs(r - 18) <= 3 && std::abs(g - 24) <= 3 && std::abs(b - 37) <= 3;
}

// One request line to the debug server; the reply, or "" when none came
// within the timeout.
std::string debug_request(int port, const std::string& line, int timeout_s) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return "";
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    timeval tv{timeout_s, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string msg = line + "\n";
        if (send(fd, msg.data(), msg.size(), MSG_NOSIGNAL) == ssize_t(msg.size())) {
            char buf[4096];
            for (;;) {
                const ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                reply.append(buf, size_t(n));
                if (reply.find('\n') != std::string::npos) break;
            }
        }
    }
    close(fd);
    return reply;
}

// The debug server's frame count, or -1 when it did not answer one. The
// emulation thread answers between guest instructions, so a guest held by a
// menu answers nothing.
long long debug_frame(int port, int timeout_s = 10) {
    const std::string r = debug_request(port, "ping", timeout_s);
    const size_t at = r.find("\"frame\":");
    if (at == std::string::npos) return -1;
    return std::atoll(r.c_str() + at + 8);
}

// A loopback port nobody listens on right now.
int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

// The program makes and drops windows while it sets up its GL context; a
// lookup that meets one just dropped must not end the test (Xlib's own
// handler exits the process on any error).
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

class WindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x_display_present()) return;
        ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";
        dir = test_out_dir();
        const std::string exe = program_beside(dir);
        ASSERT_TRUE(write_text(dir + "/settings.toml", "[video]\nwindow_width = 640\n"));
        const std::string cnf = "BOOT = cdrom:\\PSX.EXE;1\r\n";
        const std::vector<IsoFile> files = {{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())},
                                            {"PSX.EXE", read_file_bytes(guest_exe_path("pad_word_view"))}};
        // A set of two discs, so the built-in game menu attaches; the game's
        // configuration names them.
        ASSERT_TRUE(write_two_disc_game(dir, files, "Input Test"));
        port = free_port();
        ASSERT_GT(port, 0);
        // Its own X server: windows of tests running alongside cannot cover it.
        ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
        d = XOpenDisplay(xserver.display().c_str());
        ASSERT_NE(d, nullptr);
        XSetErrorHandler(ignore_x_error);
        child = start_program({exe,
                               {"--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin", "--game",
                                dir + "/cfg/game.toml", "--disc", dir + "/game.cue", "--no-launcher", "--window-title",
                                k_title, "--debug-port", std::to_string(port)},
                               dir,
                               true,
                               // LeakSanitizer's thread-stopping tracer can itself crash at exit while the
                               // GL driver's and SDL's threads wind down, turning a clean close into exit 1.
                               env(),
                               {"PSX_EXIT_HALT="}});
        ASSERT_GT(child, 0);
        // Under load the first present can take a while.
        const bool shown = wait_for(
            [&] {
                win = find_window(d, DefaultRootWindow(d), k_title);
                XWindowAttributes a{};
                return win && XGetWindowAttributes(d, win, &a) && a.map_state == IsViewable &&
                       word_in_window(d, win) == 0xFFFF;
            },
            60);
        ASSERT_TRUE(shown) << "the window never showed the released pad word\n" << slurp(dir + "/stdout.txt");
    }

    std::vector<std::string> env() const {
        std::vector<std::string> e = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk",
                                      "SDL_DISKAUDIOFILE=" + dir + "/audio.raw", "DISPLAY=" + xserver.display(),
                                      "LSAN_OPTIONS=detect_leaks=0"};
        e.insert(e.end(), extra_env.begin(), extra_env.end());
        return e;
    }

    void TearDown() override {
        if (child > 0) {
            if (win) {
                send_window_close(d, win);
            }
            const bool ended = win && ends_within(child, 30);
            if (!ended) ::kill(child, SIGKILL);
            result = finish_program(child, dir);
            EXPECT_TRUE(ended) << "closing the window did not end the run";
            EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
        }
        if (d) XCloseDisplay(d);
    }

    // xdotool keydown/keyup typed into the game window, focused first.
    void key(const char* action, const char* name) {
        const std::string cmd = "DISPLAY=" + xserver.display() + " xdotool windowfocus --sync " +
                                std::to_string(win) + " " + action + " " + name;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    bool word_becomes(uint32_t word, int seconds = 30) {
        return wait_for([&] { return word_in_window(d, win) == int32_t(word); }, seconds);
    }

    kelvane_test::PrivateXServer xserver;
    std::vector<std::string> extra_env;  // set by a derived fixture's constructor
    std::string dir;
    int port = 0;
    Display* d = nullptr;
    Window win = 0;
    pid_t child = -1;
    ToolRun result;
};

// The set-up already waited for the window to show the released word.
TEST_F(WindowInput, TheWindowShowsThePadWordAndTheToneReachesTheAudioDevice) {
    size_t loud = 0;
    const bool heard = wait_for(
        [&] {
            const std::vector<uint8_t> raw = read_file_bytes(dir + "/audio.raw");
            loud = 0;
            for (size_t i = 0; i + 1 < raw.size(); i += 2)
                if (int16_t(uint16_t(raw[i] | raw[i + 1] << 8)) != 0) ++loud;
            return loud > 4410;
        },
        30);
    EXPECT_TRUE(heard) << loud << " non-silent samples reached the device";
    EXPECT_EQ(word_in_window(d, win), 0xFFFF);
}

// Off until a plain run gives pad 1 an input source: the keyboard is never
// sampled into port 1 outside the tests that set the source themselves.
TEST_F(WindowInput, AKeyHeldInTheWindowTurnsItsCellRedUntilReleased) {
    const struct {
        const char* key;
        uint32_t bit;
    } cases[] = {{"x", k_cross_bit}, {"z", k_square_bit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        key("keydown", c.key);
        EXPECT_TRUE(word_becomes(0xFFFF & ~c.bit)) << "held: " << word_in_window(d, win);
        key("keyup", c.key);
        EXPECT_TRUE(word_becomes(0xFFFF)) << "released: " << word_in_window(d, win);
    }
}

TEST_F(WindowInput, TheLauncherKeyOpensTheGameMenuWhichHoldsTheGuestUntilEscape) {
    // The guest runs: the frame count moves.
    long long before = -1;
    ASSERT_TRUE(wait_for([&] { return (before = debug_frame(port)) > 0; }, 30));
    ASSERT_TRUE(wait_for([&] { return debug_frame(port) > before; }, 30));

    // The built-in provider took the menu, not the fallback one.
    EXPECT_NE(slurp(dir + "/stdout.txt").find("kelvane: in-game menu ready (tessel-ui)"), std::string::npos)
        << slurp(dir + "/stdout.txt");
    key("key", "F10");
    // The menu shows: the page list's panel colour, nearly opaque over the
    // menu window, below its rows in the 640 x 480 window.
    EXPECT_TRUE(wait_for([&] { return menu_panel_at(d, win, 320, 360); }, 30))
        << "no menu panel: " << std::hex << window_pixel(d, win, 320, 360);
    // The guest's frames stop: no frame count answers while the menu is open,
    // or the same one every time.
    long long held = -2;
    const bool stopped = wait_for(
        [&] {
            const long long a = debug_frame(port, 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const long long b = debug_frame(port, 2);
            held = b;
            return a == b;
        },
        30);
    EXPECT_TRUE(stopped) << "the guest kept running with the menu open";
    EXPECT_TRUE(menu_panel_at(d, win, 320, 360)) << "the menu is still open";
    // A held key does not reach the guest while the menu is open.
    key("keydown", "z");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (held >= 0) {
        EXPECT_EQ(debug_frame(port, 2), held);
    }
    key("keyup", "z");

    // Escape is "back"; on the menu's page list that closes it.
    key("key", "Escape");
    EXPECT_TRUE(wait_for([&] { return debug_frame(port) > held && held >= -1; }, 30)) << "the guest did not resume";
    const long long resumed = debug_frame(port);
    EXPECT_TRUE(wait_for([&] { return debug_frame(port) > resumed; }, 30));
    // The menu is gone, and the keyboard reaches the pad again.
    EXPECT_TRUE(word_becomes(0xFFFF));
    key("keydown", "x");
    EXPECT_TRUE(word_becomes(0xFFFF & ~k_cross_bit));
    key("keyup", "x");
    EXPECT_TRUE(word_becomes(0xFFFF));
}

// A client on 127.0.0.1 drives the host commands of the windowed run.
TEST_F(WindowInput, TheDebugClientDrivesHostInputPauseAndImages) {
    using debug_client::ask;
    using debug_client::request;
    const auto cmd = [](const std::string& name, int id, const std::string& args) {
        return "{\"cmd\":\"" + name + "\",\"id\":" + std::to_string(id) + (args.empty() ? "" : "," + args) + "}";
    };
    const auto refused = [](int id, const std::string& text) {
        return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}\n";
    };
    // The key bound to Cross, pressed and released through SDL's queue.
    EXPECT_EQ(request(port, cmd("host_key", 1, "\"name\":\"X\",\"down\":1")), "{\"id\":1,\"ok\":true}\n");
    EXPECT_TRUE(word_becomes(0xFFFF & ~k_cross_bit)) << "pressed: " << word_in_window(d, win);
    EXPECT_EQ(request(port, cmd("host_key", 2, "\"name\":\"X\",\"down\":0")), "{\"id\":2,\"ok\":true}\n");
    EXPECT_TRUE(word_becomes(0xFFFF)) << "released: " << word_in_window(d, win);
    EXPECT_EQ(request(port, cmd("host_key", 3, "\"name\":\"NoSuchKey\"")), "{\"id\":3,\"ok\":false}\n");

    // Eight pauses held, the ninth refused; the client releases them again.
    for (int i = 1; i <= 9; ++i) {
        const json_lite::Value v = ask(port, cmd("host_pause", 10 + i, "\"on\":1"));
        EXPECT_EQ(v["ok"].b, i <= 8) << i;
        EXPECT_EQ(v["depth"].num, i <= 8 ? i : 8) << i;
    }
    for (int i = 7; i >= 0; --i) EXPECT_EQ(ask(port, cmd("host_pause", 30, "\"on\":0"))["depth"].num, i);
    const long long resumed = debug_frame(port);
    EXPECT_TRUE(wait_for([&] { return debug_frame(port) > resumed; }, 30)) << "the guest did not resume";

    EXPECT_EQ(request(port, cmd("window_size", 40, "\"w\":63,\"h\":480")),
              refused(40, "need a window and 64<=w,h<=16384"));
    EXPECT_EQ(request(port, cmd("video_set", 41, "\"internal_resolution\":0")),
              refused(41, "invalid internal_resolution (1 native, -1 match display, -2 auto, 2..8640 lines)"));
    EXPECT_EQ(request(port, cmd("dynres_force", 42, "\"scale\":2")), refused(42, "dynamic resolution is not on"));

    // The picture as a PNG: cell 0 of the released word is white, the background dark.
    json_lite::Value v = ask(port, cmd("screenshot_file", 50, "\"path\":\"shot.png\""));
    ASSERT_TRUE(v["ok"].b) << v["error"].str;
    kelvane_test::StoredPng png;
    ASSERT_EQ(kelvane_test::read_stored_png(dir + "/shot.png", &png), "");
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 240);
    const auto at = [&](int x, int y) { return &png.rgb[(size_t(y) * size_t(png.width) + size_t(x)) * 3]; };
    EXPECT_GT(at(24, 120)[0], 240);
    EXPECT_GT(at(24, 120)[2], 240);
    EXPECT_LT(at(4, 4)[0], 128);
    EXPECT_EQ(request(port, cmd("screenshot_file", 51, "\"path\":\"../x.png\"")),
              refused(51, "path must be a bare file name in the working folder"));
    EXPECT_FALSE(fs::exists(fs::path(dir).parent_path() / "x.png"));

    // A recent frame from the display ring; one 64 frames older is gone.
    v = ask(port, cmd("display_ring_stats", 60, ""));
    ASSERT_GT(v["valid"].num, 0);
    const long long newest = (long long)v["newest_frame"].num;
    v = ask(port, cmd("display_ring_get", 61, "\"frame\":" + std::to_string(newest) + ",\"path\":\"ring.png\""));
    ASSERT_TRUE(v["ok"].b) << v["error"].str;
    ASSERT_EQ(kelvane_test::read_stored_png(dir + "/ring.png", &png), "");
    EXPECT_EQ(png.width, 320);
    EXPECT_GT(at(24, 120)[1], 240);
    if (newest >= 64) {
        EXPECT_EQ(request(port, cmd("display_ring_get", 62,
                                    "\"frame\":" + std::to_string(newest - 64) + ",\"path\":\"old.png\"")),
                  refused(62, "frame not in display ring"));
    }
}

class WindowInputNoDisplayRing : public WindowInput {
protected:
    WindowInputNoDisplayRing() { extra_env = {"PSX_DISPLAY_RING=0"}; }
};

TEST_F(WindowInputNoDisplayRing, TheDisplayRingIsNeverStarted) {
    EXPECT_EQ(debug_client::request(port, "{\"cmd\":\"display_ring_get\",\"id\":1,\"frame\":3,\"path\":\"r.png\"}"),
              "{\"id\":1,\"ok\":false,\"error\":\"display ring not started\"}\n");
    EXPECT_FALSE(fs::exists(dir + "/r.png"));
}

}  // namespace
