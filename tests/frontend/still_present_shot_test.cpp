// A guest that draws one picture and then only waits for VBlanks: the window's
// picture never changes, so the presenter skips its presents. A present_shot
// asked for long after the picture was drawn still arrives, is reported
// written and holds the picture, directly and with the render thread; one
// more to the same name is refused at once and leaves the file as it was.
// With temporal blending on, the still textured picture blended with itself
// is the plain present's, pixel for pixel, at 2x and at a non-integer scale.
// With frame generation on, a burst of shots holds the pictures shown, in the
// order shown: each in-between frame after the older real frame and before
// the newer one it leads to, which the generator held back meanwhile.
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
                  const std::vector<std::string>& env, int port, long long wait_frames = 150) {
    std::filesystem::remove(dir + "/still.png");  // shots never replace a file
    if (!write_text(dir + "/settings.toml", "[video]\nrenderer = \"opengl\"\n" + video) ||
        !write_boot_disc(dir, read_file_bytes(guest_exe_path(program))))
        return 0;
    std::vector<std::string> vars = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + xserver.display(),
                                     "LSAN_OPTIONS=detect_leaks=0"};
    vars.insert(vars.end(), env.begin(), env.end());
    const pid_t child = start_program({program_beside(dir),
                                       {"--bios", std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin", "--disc",
                                        dir + "/game.cue", "--no-launcher", "--debug-port", std::to_string(port)},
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
                      const char* render_thread, const char* blend = "PSX_FRAME_INTERPOLATION=0") {
    StillShot shot;
    const std::string dir = test_out_dir();
    const int port = loopback::free_port();
    const pid_t child =
        start_still(xserver, dir, program, video, {"PSX_HOST_REFRESH_HZ=60", render_thread, blend}, port);
    if (child <= 0) return shot;
    const Staged s = shoot(port);
    if (s.staged["ok"].b && s.done["wrote"].num == 1) {
        EXPECT_EQ(read_stored_png(dir + "/still.png", &shot.png), "");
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
        int width;
        const char* render_thread;
    } cases[] = {{640, "PSX_RENDER_THREAD=0"}, {800, "PSX_RENDER_THREAD=1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + c.render_thread);
        const std::string size = "window_width = " + std::to_string(c.width) + "\n";
        const StillShot plain = shoot_still(xserver, "gpu_textured", size, c.render_thread);
        const StillShot blended =
            shoot_still(xserver, "gpu_textured", size, c.render_thread, "PSX_FRAME_INTERPOLATION=1");
        ASSERT_EQ(plain.png.width, c.width) << plain.out;
        ASSERT_EQ(blended.png.width, c.width) << blended.out;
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

}  // namespace
