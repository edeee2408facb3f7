// A guest that draws one picture and then only waits for VBlanks: the window's
// picture never changes, so the presenter skips its presents. A present_shot
// asked for long after the picture was drawn still arrives, is reported
// written and holds the picture, directly and with the render thread; one
// more to the same name is refused at once and leaves the file as it was.
// With temporal blending on, the still textured picture blended with itself
// is the plain present's, pixel for pixel, at 2x and at a non-integer scale.
// With frame generation on, a burst of shots holds the pictures shown, in the
// order shown: each in-between frame after the older real frame and before
// the newer one it leads to, which the generator held back meanwhile. A
// resize draws the still picture again at the new size, and a shot holds
// what the window shows; so is the part of a window brought back onto the
// screen.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/debug/debug_client.h"
#include <X11/Xutil.h>

#include "tests/frontend/x_window.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/png_stored_reader.h"
#include "tests/support/private_x.h"
#include "tests/support/tool_run.h"

using namespace kelvane_test;
using debug_client::ask;
using debug_client::ask_until;
using json_lite::Value;

namespace {

// The guest's frame count (at 0x80000100), or -1 when the server gave none.
long long guest_frames(int port) {
    const Value v = ask_until(port, "{\"cmd\":\"read_ram\",\"id\":1,\"addr\":\"0x80000100\",\"len\":4}",
                              [](const Value& r) { return r["hex"].str.size() == 8; });
    const std::string hex = v["hex"].str;
    if (hex.size() != 8) return -1;
    long long n = 0;
    for (int i = 3; i >= 0; --i) n = n << 8 | std::strtoll(hex.substr(size_t(i) * 2, 2).c_str(), nullptr, 16);
    return n;
}

// The program started on a disc of `program` with a debug port, run until
// the guest has counted `wait_frames` (by default 150 VBlanks: well past its
// picture and the start-up notices over it). The child, or 0 (the program ended) when it never got there.
pid_t start_still(const PrivateXServer& xserver, const std::string& dir, const char* program, const std::string& video,
                  const std::vector<std::string>& env, int port, long long wait_frames = 150, const char* title = nullptr) {
    std::filesystem::remove(dir + "/still.png");  // shots never replace a file
    if (!write_text(dir + "/settings.toml", "[video]\nrenderer = \"opengl\"\n" + video) ||
        !write_boot_disc(dir, read_file_bytes(guest_exe_path(program))))
        return 0;
    std::vector<std::string> vars = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + xserver.display(),
                                     "LSAN_OPTIONS=detect_leaks=0"};
    vars.insert(vars.end(), env.begin(), env.end());
    const pid_t child = start_program({program_beside(dir),
                                       {"--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin", "--disc",
                                        dir + "/game.cue", "--no-launcher", "--debug-port", std::to_string(port),
                                        "--window-title", title ? title : "brightmoor"},
                                       dir,
                                       true,
                                       vars,
                                       {"PSX_EXIT_HALT=", "PSX_PRESENT_SHOT"}});
    if (child <= 0) return 0;
    // A sanitized build on a loaded machine runs a few frames a second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    long long frames = -1;
    while (frames < wait_frames && std::chrono::steady_clock::now() < deadline) {
        frames = guest_frames(port);
        if (frames < wait_frames) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (frames >= wait_frames) return child;
    ::kill(child, SIGTERM);
    const ToolRun r = finish_program(child, dir);
    ADD_FAILURE() << "the guest never counted " << wait_frames << "\n" << r.out << r.err;
    return 0;
}

// A present_shot to `path`: the reply that staged it and the
// present_shot_seq reply that reported it done (the last one asked, when it
// never was).
struct Staged {
    Value staged, done;
};
Staged shoot(int port, const std::string& path = "still.png") {
    Staged s;
    s.staged = ask(port, "{\"cmd\":\"present_shot\",\"id\":2,\"path\":\"" + path + "\"}");
    const double before = s.staged["seq"].num;
    s.done = ask_until(port, "{\"cmd\":\"present_shot_seq\",\"id\":3}",
                       [&](const Value& v) { return v["seq"].num > before; });
    return s;
}

// The guest's picture shot once it has stood still a while; empty on failure.
struct StillShot {
    StoredPng png;
    std::string out;
};

StillShot shoot_still(const PrivateXServer& xserver, const char* program, const std::string& video,
                      const char* render_thread, const char* blend = "PSX_FRAME_INTERPOLATION=0", int width = 0,
                      int height = 0) {
    StillShot shot;
    const std::string dir = test_out_dir();
    for (int i = 0; i < 50; ++i) std::filesystem::remove(dir + "/still" + std::to_string(i) + ".png");
    const int port = loopback::free_port();
    const pid_t child =
        start_still(xserver, dir, program, video, {"PSX_HOST_REFRESH_HZ=60", render_thread, blend}, port);
    if (child <= 0) return shot;
    if (width > 0) {
        // The window made that size, as a user's resize would.
        const Value sized = ask(port, "{\"cmd\":\"window_size\",\"id\":5,\"w\":" + std::to_string(width) +
                                          ",\"h\":" + std::to_string(height) + "}");
        EXPECT_TRUE(sized["ok"].b) << sized["error"].str;
    }
    // A shot holds the window as it is: at a new size once the window has it.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const std::string name = "still" + std::to_string(attempt) + ".png";
        const Staged s = shoot(port, name);
        if (!s.staged["ok"].b || s.done["wrote"].num != 1) break;
        shot.png = StoredPng{};
        EXPECT_EQ(read_stored_png(dir + "/" + name, &shot.png), "");
        if (width <= 0 || (shot.png.width == width && shot.png.height == height)) break;
    }
    ::kill(child, SIGTERM);
    const ToolRun r = finish_program(child, dir);
    shot.out = r.out + r.err;
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << shot.out;
    return shot;
}

TEST(StillPresentShot, ABlendedStillPictureIsThePlainPresentAtEveryWindowSize) {
    if (!x_display_present()) return;
    PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    const struct {
        int width, height;  // height 0: the window as its width makes it
        const char* render_thread;
    } cases[] = {{640, 0, "PSX_RENDER_THREAD=0"},
                 {800, 0, "PSX_RENDER_THREAD=1"},
                 {1000, 700, "PSX_RENDER_THREAD=0"},
                 {1366, 768, "PSX_RENDER_THREAD=0"},
                 {1366, 768, "PSX_RENDER_THREAD=1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.render_thread);
        const std::string size = c.height ? "" : "window_width = " + std::to_string(c.width) + "\n";
        const int w = c.height ? c.width : 0, h = c.height;
        const StillShot plain = shoot_still(xserver, "gpu_textured", size, c.render_thread, "PSX_FRAME_INTERPOLATION=0", w, h);
        const StillShot blended =
            shoot_still(xserver, "gpu_textured", size, c.render_thread, "PSX_FRAME_INTERPOLATION=1", w, h);
        ASSERT_EQ(plain.png.width, c.width) << plain.out;
        ASSERT_EQ(blended.png.width, c.width) << blended.out;
        if (c.height) {
            ASSERT_EQ(plain.png.height, c.height);
            ASSERT_EQ(blended.png.height, c.height);
        }
        EXPECT_EQ(plain.out.find("temporal frame blending enabled"), std::string::npos);
        EXPECT_NE(blended.out.find("temporal frame blending enabled"), std::string::npos) << blended.out;
        ASSERT_EQ(blended.png.rgb.size(), plain.png.rgb.size());
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < plain.png.rgb.size(); ++i)
            if (plain.png.rgb[i] != blended.png.rgb[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << "first at pixel " << first / 3 % size_t(c.width) << ", " << first / 3 / size_t(c.width)
                              << ": " << int(plain.png.rgb[first]) << " plain, " << int(blended.png.rgb[first])
                              << " blended";
    }
}

TEST(StillPresentShot, AShotOfAnUnchangingPictureArrives) {
    if (!x_display_present()) return;
    PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    const struct {
        const char* name;
        const char* render_thread;
    } modes[] = {{"direct", "PSX_RENDER_THREAD=0"}, {"render thread", "PSX_RENDER_THREAD=1"}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        const std::string dir = test_out_dir();
        const int port = loopback::free_port();
        const pid_t child = start_still(xserver, dir, "still_picture", "window_width = 640\n", {m.render_thread}, port);
        ASSERT_GT(child, 0);
        const Staged s = shoot(port);
        ASSERT_TRUE(s.staged["ok"].b) << slurp(dir + "/stderr.txt");
        EXPECT_TRUE(s.staged["staged"].b);
        const double before = s.staged["seq"].num;
        const Value& done = s.done;
        EXPECT_GT(done["seq"].num, before) << "the shot never arrived";
        EXPECT_EQ(done["wrote"].num, 1);

        StoredPng png;
        if (done["seq"].num > before) {
            const std::string error = read_stored_png(dir + "/still.png", &png);
            EXPECT_EQ(error, "");
            ASSERT_GT(png.width, 0);
            // The yellow square sits at the middle of the picture.
            const uint8_t* p = &png.rgb[(size_t(png.height / 2) * size_t(png.width) + size_t(png.width / 2)) * 3];
            EXPECT_GT(p[0], 200);
            EXPECT_GT(p[1], 200);
            EXPECT_LT(p[2], 60);
        }
        std::error_code ec;
        const auto size = std::filesystem::file_size(dir + "/still.png", ec);
        const Value again = ask(port, "{\"cmd\":\"present_shot\",\"id\":4,\"path\":\"still.png\"}");
        EXPECT_FALSE(again["ok"].b);
        EXPECT_EQ(again["error"].str, "file exists (dumps never replace a file)");
        EXPECT_EQ(ask(port, "{\"cmd\":\"present_shot_seq\",\"id\":5}")["seq"].num, done["seq"].num)
            << "nothing was staged";
        EXPECT_EQ(std::filesystem::file_size(dir + "/still.png", ec), size);
        ::kill(child, SIGTERM);
        const ToolRun r = finish_program(child, dir);
        EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.out << r.err;
    }
}

// fg_square twice its size in a 640 x 480 window with frame generation
// forced on: the square's left edge on one of its red rows, -1 when none
// shows. It moves right 16 window pixels a real frame and starts again at 28
// after 31 steps.
int square_left(const StoredPng& png) {
    if (png.width != 640 || png.height != 480) return -1;
    for (int x = 0; x < png.width; ++x) {
        const uint8_t* c = &png.rgb[(size_t(216) * size_t(png.width) + size_t(x)) * 3];
        if (c[0] > 150 && c[1] < 100 && c[2] < 100) return x;
    }
    return -1;
}

TEST(StillPresentShot, ABurstDuringFrameGenerationHoldsThePicturesInTheOrderShown) {
    if (!x_display_present()) return;
    PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    const std::string dir = test_out_dir();
    const int port = loopback::free_port();
    // Forty frames in, the generator has its in-between frames.
    const pid_t child = start_still(xserver, dir, "fg_square", "window_width = 640\n",
                                    {"PSX_HOST_REFRESH_HZ=60", "PSX_RENDER_THREAD=1", "PSX_FRAME_GEN=1",
                                     "PSX_FRAME_GEN_FORCE=1", "PSX_PRESENT_SHOT_BURST=24"},
                                    port, 40);
    ASSERT_GT(child, 0);
    const Staged s = shoot(port, "burst");
    EXPECT_TRUE(s.staged["ok"].b);
    EXPECT_EQ(s.done["wrote"].num, 1);
    const Value fg = ask(port, "{\"cmd\":\"frame_gen\",\"id\":6}");
    ::kill(child, SIGTERM);
    const ToolRun r = finish_program(child, dir);
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.out << r.err;
    EXPECT_EQ(fg["enabled"].num, 1) << r.out;
    EXPECT_GT(fg["generated"].num, 0) << r.out;

    // "burst_NN_K_fN.png" in shooting order: K is r for a real frame, g for an
    // in-between one, N the count of real frames the generator had taken.
    struct Picture {
        int index;
        char kind;
        unsigned long long flip;
        int left;
    };
    std::vector<Picture> shots;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        Picture p{0, 0, 0, -1};
        if (std::sscanf(name.c_str(), "burst_%d_%c_f%llu.png", &p.index, &p.kind, &p.flip) != 3) continue;
        StoredPng png;
        EXPECT_EQ(read_stored_png(e.path().string(), &png), "") << name;
        p.left = square_left(png);
        shots.push_back(p);
    }
    std::sort(shots.begin(), shots.end(), [](const Picture& a, const Picture& b) { return a.index < b.index; });
    ASSERT_EQ(shots.size(), 24u);
    std::string seen;  // for the messages: kind, flip and left edge of each picture
    for (const Picture& p : shots) seen += p.kind + std::to_string(p.flip) + "@" + std::to_string(p.left) + " ";
    // An in-between frame is shown after the older real frame and before the
    // newer one, which the generator holds already; it shows the square past
    // the older position and not past the newer one.
    int judged = 0;
    const Picture* older = nullptr;
    std::vector<const Picture*> leading;
    for (const Picture& p : shots) {
        ASSERT_GE(p.left, 0) << p.index << p.kind << ": " << seen;
        if (p.kind != 'r') {
            if (older) {
                EXPECT_EQ(p.flip, older->flip + 1) << p.index << ": after the older real frame; " << seen;
            }
            leading.push_back(&p);
            continue;
        }
        if (older && p.flip == older->flip) {
            EXPECT_TRUE(leading.empty()) << p.index << ": nothing between one real frame; " << seen;
        } else if (older && p.left > older->left) {
            for (const Picture* g : leading) {
                EXPECT_EQ(g->flip, p.flip) << g->index << ": before its real frame; " << seen;
                EXPECT_GT(g->left, older->left) << g->index << ": past the older position; " << seen;
                EXPECT_LE(g->left, p.left) << g->index << ": not past the newer one; " << seen;
                ++judged;
            }
        }
        leading.clear();
        older = &p;
    }
    EXPECT_GE(judged, 1) << "in-between frames between real ones: " << seen;
}

// With the burst mode on, a burst to a name an earlier burst took is refused
// at once with the reason, as a single shot to a taken name is; the earlier
// pictures stay as they were.
TEST(StillPresentShot, ABurstToANameTakenIsRefusedAtOnce) {
    if (!x_display_present()) return;
    PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    const std::string dir = test_out_dir();
    const int port = loopback::free_port();
    const pid_t child = start_still(xserver, dir, "gpu_textured", "window_width = 640\n",
                                    {"PSX_HOST_REFRESH_HZ=60", "PSX_PRESENT_SHOT_BURST=3"}, port);
    ASSERT_GT(child, 0);
    auto pictures = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind("taken_", 0) == 0) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const Staged first = shoot(port, "taken");
    EXPECT_TRUE(first.staged["ok"].b) << first.staged["error"].str;
    EXPECT_EQ(first.done["wrote"].num, 1);
    const std::vector<std::string> before = pictures();
    EXPECT_EQ(before.size(), 3u);
    const Value again = ask(port, "{\"cmd\":\"present_shot\",\"id\":4,\"path\":\"taken\"}");
    EXPECT_FALSE(again["ok"].b);
    EXPECT_EQ(again["error"].str, "burst pictures of that name exist (dumps never replace a file)");
    EXPECT_EQ(pictures(), before);
    // Another name is served as before.
    EXPECT_EQ(shoot(port, "fresh").done["wrote"].num, 1);
    ::kill(child, SIGTERM);
    finish_program(child, dir);
}

// Frame generation forced on a GTE triangle that stands still, whose three
// sourced vertices are fewer pairs than the fit wants: every frame drawn
// between two real ones is the real frame again, so none is shown or counted
// as generated, and the statistics say why each was repeated.
TEST(StillPresentShot, FrameGenerationCountsOnlyTheInBetweenFramesItMade) {
    if (!x_display_present()) return;
    PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    const std::string dir = test_out_dir();
    const int port = loopback::free_port();
    // The guest flips every VBlank: a display twice as fast has room for one frame between.
    const pid_t child = start_still(xserver, dir, "fg_rtpt", "window_width = 640\n",
                                    {"PSX_HOST_REFRESH_HZ=120", "PSX_RENDER_THREAD=1", "PSX_FRAME_GEN=1",
                                     "PSX_FRAME_GEN_FORCE=1"},
                                    port, 40);
    ASSERT_GT(child, 0);
    const Value fg = ask_until(port, "{\"cmd\":\"frame_gen\",\"id\":6}",
                               [](const Value& v) { return v["repeated"].num >= 10; });
    ::kill(child, SIGTERM);
    const ToolRun r = finish_program(child, dir);
    EXPECT_EQ(fg["enabled"].num, 1) << r.out;
    EXPECT_GE(fg["repeated"].num, 10) << "generated " << fg["generated"].num << " real " << fg["real"].num << " flips "
                                      << fg["flips"].num << " not_planned " << fg["not_planned"].num << " "
                                      << fg["noplan_why"].str << " flushed " << fg["flushed"].num << " rejected "
                                      << fg["rejected"].num << " " << fg["reject_why"].str << " active "
                                      << fg["active"].num << " end_phase " << fg["end_phase"].num;
    EXPECT_EQ(fg["generated"].num, 0);
    EXPECT_EQ(fg["repeat_few_pairs"].num, fg["repeated"].num);
    EXPECT_EQ(fg["repeat_why"].str, "too few pairs");
    EXPECT_LT(fg["pairs"].num, 24);
}

// The window as X shows it, RGB rows top first; empty while it is not that size.
std::vector<uint8_t> window_rgb(Display* d, Window win, int w, int h) {
    XWindowAttributes a{};
    if (!win || !XGetWindowAttributes(d, win, &a) || a.map_state != IsViewable || a.width != w || a.height != h) return {};
    // The window may change under the request (a resize in flight): that is no picture yet.
    XSync(d, False);
    const auto previous = XSetErrorHandler(ignore_x_error_event);
    XImage* image = XGetImage(d, win, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    XSync(d, False);
    XSetErrorHandler(previous);
    if (!image) return {};
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t* o = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            o[0] = uint8_t(p >> 16), o[1] = uint8_t(p >> 8), o[2] = uint8_t(p);
        }
    XDestroyImage(image);
    return rgb;
}

// The still picture (blue, 4:3) laid out for a 1000x700 window: 933 wide at
// x 33, the pillars black.
bool laid_out_for_1000x700(const std::vector<uint8_t>& rgb) {
    if (rgb.size() != size_t(1000) * 700 * 3) return false;
    auto px = [&](int x, int y) { return &rgb[(size_t(y) * 1000 + size_t(x)) * 3]; };
    auto blue = [&](int x, int y) { return px(x, y)[2] > 100 && px(x, y)[0] < 60; };
    for (int y = 0; y < 700; y += 7)
        for (int x : {0, 16, 31, 968, 983, 999})
            if (px(x, y)[0] || px(x, y)[1] || px(x, y)[2]) return false;
    return blue(35, 2) && blue(964, 697) && blue(500, 690) && blue(40, 350);
}

// The window `name` moved to x, y once X has it there; 0 when it never showed.
Window window_moved_to(Display* d, const char* name, int x, int y) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Window win = 0;
    bool asked = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!win) win = find_window(d, DefaultRootWindow(d), name);
        XWindowAttributes a{};
        if (win && !asked) {
            XMoveWindow(d, win, x, y);
            asked = true;
        }
        if (win && XGetWindowAttributes(d, win, &a) && a.x == x && a.y == y) return win;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

// True once the window shows the still picture laid out for 1000x700.
bool shows_1000x700_within(Display* d, Window win, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!laid_out_for_1000x700(window_rgb(d, win, 1000, 700))) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The still picture's program with its window at the screen's corner, where
// X keeps the whole of it; 0 when it did not start.
pid_t start_cornered(const PrivateXServer& xserver, Display* d, const std::string& dir, const char* render_thread,
                     int port, Window* win) {
    const pid_t child = start_still(xserver, dir, "still_picture", "window_width = 640\n", {render_thread}, port, 150,
                                    "kelvane-resize");
    if (child <= 0) return 0;
    *win = window_moved_to(d, "kelvane-resize", 0, 0);
    EXPECT_NE(*win, 0u) << "the window never stood at the corner";
    return child;
}

// A guest that stopped flipping, then the window resized (as a user would,
// through the debug server's window_size): the last frame is drawn again at
// the new size at once, with black pillars, directly and with the render
// thread, without a shot asking for it; a present_shot then holds what the
// window shows.
TEST(StillPresentShot, AResizeRedrawsTheLastFrameAtTheNewSize) {
    if (!x_display_present()) return;
    PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    Display* d = XOpenDisplay(xserver.display().c_str());
    ASSERT_NE(d, nullptr);
    for (const char* render_thread : {"PSX_RENDER_THREAD=0", "PSX_RENDER_THREAD=1"}) {
        SCOPED_TRACE(render_thread);
        const std::string dir = test_out_dir();
        std::filesystem::remove(dir + "/resized.png");
        const int port = loopback::free_port();
        Window win = 0;
        const pid_t child = start_cornered(xserver, d, dir, render_thread, port, &win);
        ASSERT_GT(child, 0);
        const Value sized = ask(port, "{\"cmd\":\"window_size\",\"id\":5,\"w\":1000,\"h\":700}");
        EXPECT_TRUE(sized["ok"].b) << sized["error"].str;
        EXPECT_TRUE(shows_1000x700_within(d, win, 60)) << "the window never showed the frame at its new size";
        const Staged s = shoot(port, "resized.png");
        EXPECT_EQ(s.done["wrote"].num, 1);
        StoredPng png;
        EXPECT_EQ(read_stored_png(dir + "/resized.png", &png), "");
        EXPECT_EQ(png.width, 1000);
        EXPECT_EQ(png.height, 700);
        EXPECT_TRUE(laid_out_for_1000x700(png.rgb)) << "the shot's pillars or picture";
        const std::vector<uint8_t> now = window_rgb(d, win, 1000, 700);
        ASSERT_EQ(now.size(), png.rgb.size());
        size_t differ = 0;
        for (size_t i = 0; i < now.size() && i < png.rgb.size(); ++i) differ += now[i] != png.rgb[i];
        EXPECT_EQ(differ, 0u) << "the shot is not what the window shows";
        ::kill(child, SIGTERM);
        finish_program(child, dir);
    }
    XCloseDisplay(d);
}

// The still picture's window pushed partly off the screen and brought back:
// X kept nothing of the part that was off it, and the program draws the
// last frame again, though the guest draws nothing new.
TEST(StillPresentShot, AWindowBroughtBackOnTheScreenShowsTheLastFrameAgain) {
    if (!x_display_present()) return;
    PrivateXServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    Display* d = XOpenDisplay(xserver.display().c_str());
    ASSERT_NE(d, nullptr);
    for (const char* render_thread : {"PSX_RENDER_THREAD=0", "PSX_RENDER_THREAD=1"}) {
        SCOPED_TRACE(render_thread);
        const std::string dir = test_out_dir();
        const int port = loopback::free_port();
        Window win = 0;
        const pid_t child = start_cornered(xserver, d, dir, render_thread, port, &win);
        ASSERT_GT(child, 0);
        const Value sized = ask(port, "{\"cmd\":\"window_size\",\"id\":5,\"w\":1000,\"h\":700}");
        EXPECT_TRUE(sized["ok"].b) << sized["error"].str;
        ASSERT_TRUE(shows_1000x700_within(d, win, 60)) << "the window never showed the frame at its new size";
        // The presents forced by the resize long done (one a VBlank, a few in
        // flight), so only the program's answer to X can draw the part brought back.
        const long long settled = guest_frames(port) + 60;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (guest_frames(port) < settled && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_GE(guest_frames(port), settled) << "the guest stopped counting";
        // The right 400 columns off the screen's edge, then all of it back.
        const int off_x = DisplayWidth(d, DefaultScreen(d)) - 600;
        EXPECT_EQ(window_moved_to(d, "kelvane-resize", off_x, 0), win);
        EXPECT_EQ(window_moved_to(d, "kelvane-resize", 0, 0), win);
        EXPECT_TRUE(shows_1000x700_within(d, win, 60)) << "the part brought back was never drawn again";
        ::kill(child, SIGTERM);
        finish_program(child, dir);
    }
    XCloseDisplay(d);
}

}  // namespace
