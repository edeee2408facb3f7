// The program in a window with PSX_AA_MODE=fxaa presents through the FXAA
// stage: the picture's edges differ from a run without it, its flat areas do
// not, and the run ends with 0; a word the switch does not take leaves it off.
// With PSX_BLOOM a guest's GTE-projected triangles glow, over and past their
// edges, and its 2D rectangle does not, PGXP on or off.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/frontend/x_window.h"
#include "tests/support/disc_writer.h"
#include "tests/support/guest_exe.h"
#include "tests/support/private_x.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using namespace kelvane_test;

namespace {

const char* const k_title = "kelvane post effect test";
constexpr int k_win_w = 640, k_win_h = 480;

struct Shot {
    bool ok = false;
    int exit_code = -1;
    std::string out;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, rows top first
};

class PostfxWindow : public ::testing::Test {
protected:
    std::string dir, exe, rom;
    // Its own X server: windows of tests running alongside cannot cover it.
    PrivateXServer xserver;
    Display* d = nullptr;
    void SetUp() override {
        if (!x_display_present()) return;
        ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
        d = XOpenDisplay(xserver.display().c_str());
        ASSERT_NE(d, nullptr);
        dir = test_out_dir() + "/postfx_window";
        fs::remove_all(dir);
        fs::create_directories(dir);
        exe = program_beside(dir);
        rom = std::string(KELVANE_TOOL_DIR) + "/kelvane-bootrom.bin";
        ASSERT_TRUE(write_text(dir + "/settings.toml", "[video]\nwindow_width = 640\n"));
    }
    void TearDown() override {
        if (d) XCloseDisplay(d);
        if (!dir.empty()) fs::remove_all(dir);
    }

    // Runs the program until its window shows a picture twice the same, reads
    // it, and closes the window.
    Shot run(const std::vector<std::string>& env, const char* program = "gpu_demo") {
        Shot s;
        if (!write_boot_disc(dir, read_file_bytes(guest_exe_path(program)))) return s;
        std::vector<std::string> vars = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "DISPLAY=" + xserver.display()};
        vars.insert(vars.end(), env.begin(), env.end());
        const pid_t child =
            start_program({exe,
                           {"--bios", rom, "--disc", dir + "/game.cue", "--no-launcher", "--window-title", k_title},
                           dir,
                           true,
                           vars,
                           {"PSX_EXIT_HALT=", "PSX_AA_MODE", "PSX_BLOOM", "PSX_POST_SHADER",
                            "PSX_GEOMETRY_CORRECTION"}});
        if (child <= 0) return s;
        Window win = 0;
        std::vector<uint32_t> last;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            if (!win) win = find_window(d, DefaultRootWindow(d), k_title);
            XWindowAttributes a{};
            if (!win || !XGetWindowAttributes(d, win, &a) || a.map_state != IsViewable || a.width != k_win_w ||
                a.height != k_win_h)
                continue;
            XImage* image = XGetImage(d, win, 0, 0, k_win_w, k_win_h, AllPlanes, ZPixmap);
            if (!image) continue;
            std::vector<uint32_t> px(size_t(k_win_w) * k_win_h);
            size_t lit = 0;
            for (int y = 0; y < k_win_h; ++y)
                for (int x = 0; x < k_win_w; ++x) {
                    const unsigned long p = XGetPixel(image, x, y);
                    px[size_t(y) * k_win_w + x] = uint32_t(p & 0xFFFFFF);
                    lit += (p & 0xFFFFFF) != 0;
                }
            XDestroyImage(image);
            if (lit > 10000 && stable_equal(px, last)) {
                s.rgb = px;
                break;
            }
            last = px;
        }
        if (win) send_window_close(d, win);
        if (!win || !ends_within(child, 60)) ::kill(child, SIGKILL);
        const ToolRun r = finish_program(child, dir);
        s.exit_code = r.exit_code;
        s.out = r.out + r.err;
        s.ok = !s.rgb.empty();
        return s;
    }
    // Equal outside the demo's moving square (window rows 12..35).
    static bool stable_equal(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        if (a.size() != b.size()) return false;
        for (int y = 0; y < k_win_h; ++y) {
            if (y >= 12 && y <= 35) continue;
            for (int x = 0; x < k_win_w; ++x)
                if (a[size_t(y) * k_win_w + x] != b[size_t(y) * k_win_w + x]) return false;
        }
        return true;
    }
};

int channel_gap(uint32_t a, uint32_t b) {
    int gap = 0;
    for (int s = 0; s < 24; s += 8) gap = std::max(gap, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
    return gap;
}

TEST_F(PostfxWindow, FxaaModeSoftensThePicturesEdgesAndTheRunEndsWithZero) {
    // A word the switch does not take leaves antialiasing off, in its one line.
    const Shot plain = run({"PSX_AA_MODE=FXAA"});
    const Shot fxaa = run({"PSX_AA_MODE=fxaa"});
    EXPECT_NE(plain.out.find("kelvane: PSX_AA_MODE=FXAA ignored (off, fxaa, fxaa_hq)\n"), std::string::npos)
        << plain.out;
    ASSERT_TRUE(plain.ok) << plain.out;
    ASSERT_TRUE(fxaa.ok) << fxaa.out;
    EXPECT_EQ(plain.exit_code, 0) << plain.out;
    EXPECT_EQ(fxaa.exit_code, 0) << fxaa.out;
    EXPECT_NE(fxaa.out.find("kelvane: GL GPU pipeline ready"), std::string::npos) << fxaa.out;
    EXPECT_EQ(fxaa.out.find("PSX_AA_MODE="), std::string::npos) << fxaa.out;
    int flat = 0, flat_changed = 0, edge_changed = 0;
    for (int y = 1; y < k_win_h - 1; ++y) {
        if (y >= 10 && y <= 37) continue;
        for (int x = 1; x < k_win_w - 1; ++x) {
            const uint32_t c = plain.rgb[size_t(y) * k_win_w + x];
            bool same = true;
            for (int dy = -1; dy <= 1 && same; ++dy)
                for (int dx = -1; dx <= 1 && same; ++dx) same = plain.rgb[size_t(y + dy) * k_win_w + x + dx] == c;
            const bool changed = channel_gap(c, fxaa.rgb[size_t(y) * k_win_w + x]) > 2;
            if (same) {
                ++flat;
                flat_changed += changed;
            } else {
                edge_changed += changed;
            }
        }
    }
    EXPECT_GT(flat, 100000);
    EXPECT_EQ(flat_changed, 0);
    EXPECT_GT(edge_changed, 200);
}

// Mean of one channel over the 9x9 window pixels around (x, y).
double mean_around(const Shot& s, int x, int y) {
    double sum = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) sum += double(s.rgb[size_t(y + dy) * k_win_w + x + dx] & 0xFF);
    return sum / 81.0;
}

TEST_F(PostfxWindow, BloomGlowsAroundTheGteProjectedTrianglesAndNotAroundThe2dRectangle) {
    // Window pixels (the picture at twice its size) inside the triangle the
    // DMA packet carries and the one written to GP0, just outside their
    // edges (above the first, left of the second's corner), inside the
    // rectangle, just outside it on three sides, and the background between.
    const int tri[2][2] = {{200, 216}, {200, 394}}, tri_out[2][2] = {{200, 150}, {110, 365}};
    const int rect[2] = {480, 240}, rect_out[3][2] = {{390, 240}, {480, 150}, {570, 240}}, back[2] = {340, 420};
    for (const char* pgxp : {"PSX_GEOMETRY_CORRECTION=0", "PSX_GEOMETRY_CORRECTION=1"}) {
        SCOPED_TRACE(pgxp);
        const Shot plain = run({pgxp}, "gpu_bloom_3d");
        const Shot bloom = run({pgxp, "PSX_BLOOM=2"}, "gpu_bloom_3d");
        ASSERT_TRUE(plain.ok) << plain.out;
        ASSERT_TRUE(bloom.ok) << bloom.out;
        EXPECT_EQ(bloom.exit_code, 0) << bloom.out;
        auto gain = [&](const int* p) { return mean_around(bloom, p[0], p[1]) - mean_around(plain, p[0], p[1]); };
        for (const auto& t : tri) {
            EXPECT_NEAR(mean_around(plain, t[0], t[1]), mean_around(plain, rect[0], rect[1]), 1.0) << "same grey";
            EXPECT_GT(gain(t), 8.0) << "the triangle glows";
        }
        for (const auto& t : tri_out) {
            EXPECT_LT(mean_around(plain, t[0], t[1]), 0.5) << "background beside the triangle";
            EXPECT_GT(gain(t), 6.0) << "the glow spreads past the triangle's edge at " << t[0] << "," << t[1];
        }
        EXPECT_GT(mean_around(plain, rect[0], rect[1]), 150.0) << "the rectangle is drawn";
        EXPECT_NEAR(gain(rect), 0.0, 0.5);
        for (const auto& r : rect_out) EXPECT_NEAR(gain(r), 0.0, 0.5) << "no glow beside the rectangle at " << r[0];
        EXPECT_NEAR(gain(back), 0.0, 0.5);
    }
}

TEST_F(PostfxWindow, StartUpLoadsThePresetOfPsxPostShader) {
    ASSERT_TRUE(write_text(dir + "/dim.glsl", "void main() { o = vec4(texture(u_src, v_uv).rgb * 0.5, 1.0); }\n"));
    ASSERT_TRUE(write_text(dir + "/dim.pfx", "pfx 1\npass dim\nshader dim.glsl\ninput u_src source\n"));
    const Shot dim = run({"PSX_POST_SHADER=" + dir + "/dim.pfx", "PSX_BLOOM=0.5"});
    ASSERT_TRUE(dim.ok) << dim.out;
    EXPECT_EQ(dim.exit_code, 0) << dim.out;
    EXPECT_NE(dim.out.find("kelvane: post shader '" + dir + "/dim.pfx' (1 passes)\n"), std::string::npos) << dim.out;
    EXPECT_EQ(dim.out.find("did not compile"), std::string::npos) << dim.out;
    uint32_t brightest = 0;
    for (uint32_t p : dim.rgb)
        for (int s = 0; s < 24; s += 8) brightest = std::max(brightest, (p >> s) & 0xFF);
    EXPECT_LE(brightest, 140u) << "every pixel is dimmed to half";
}

}  // namespace
