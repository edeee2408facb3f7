// The textured guest program run twice by psx-run, once with the software
// rasteriser and once through OpenGL at 1x, and the two pictures compared:
// sprites exactly, modulated sprites within one 5-bit step, triangles inside
// their shapes within one step with edge pixels bounded in share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/guest_exe.h"
#include "tests/support/tool_run.h"

#include "tests/support/stb_png_reader.h"

namespace {

using kelvane_test::guest_exe_path;
using kelvane_test::test_out_dir;

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    // One channel back at 5 bits (the PNGs widen 5-bit colours).
    int c5(int x, int y, int c) const { return rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] >> 3; }
};

Picture load_png(const std::string& path) {
    Picture p;
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
    if (!data) return Picture{};
    p.rgb.assign(data, data + size_t(p.w) * size_t(p.h) * 3);
    stbi_image_free(data);
    return p;
}

bool gl_required() {
    const char* v = std::getenv("KELVANE_GL_REQUIRED");
    return v && v[0] == '1';
}

// What the program draws where: each 40x40 cell of the 320x240 screen.
enum class Kind { exact, modulated, shapes };

Kind cell_kind(int x, int y) {
    const int col = x / 40, row = y / 40;
    if (row == 0) return (col >= 4 && col <= 6) ? Kind::modulated : Kind::exact;
    if (row == 1) return col >= 4 ? Kind::modulated : Kind::exact;
    if (row == 2) return Kind::exact;
    if (row == 5 && col >= 2 && col <= 5) return Kind::exact;  // quads with texels one to one
    return Kind::shapes;
}

struct Tri {
    double x[3], y[3];
};

// The triangles of rows 3 to 5 as the program places them.
std::vector<Tri> shapes() {
    std::vector<Tri> t;
    auto tri = [&](int x, int y) { t.push_back({{double(x), x + 32.0, x + 3.0}, {double(y), y + 2.0, y + 33.0}}); };
    for (int c = 0; c < 8; ++c) tri(4 + 40 * c, 124);
    for (int c = 0; c < 8; ++c) tri(4 + 40 * c, 164);
    tri(4, 204);
    tri(12, 200);
    return t;
}

double seg_dist(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Within 1.5 pixels of a triangle boundary (pixel centres).
bool near_edge(const std::vector<Tri>& ts, int x, int y) {
    for (const Tri& t : ts)
        for (int e = 0; e < 3; ++e)
            if (seg_dist(x + 0.5, y + 0.5, t.x[e], t.y[e], t.x[(e + 1) % 3], t.y[(e + 1) % 3]) < 1.5) return true;
    return false;
}

int step(const Picture& a, const Picture& b, int x, int y) {
    int m = 0;
    for (int c = 0; c < 3; ++c) m = std::max(m, std::abs(a.c5(x, y, c) - b.c5(x, y, c)));
    return m;
}

struct Tally {
    long exact_diffs = 0, modulated_over = 0, modulated_diffs = 0, inside_over = 0, edge_diffs = 0, shape_pixels = 0;
    std::string first;
};

Tally compare(const Picture& sw, const Picture& gl, int width, int height) {
    Tally t;
    const std::vector<Tri> ts = shapes();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int s = step(sw, gl, x, y);
            const Kind k = (x < 320 && y < 240) ? cell_kind(x, y) : Kind::exact;
            if (k == Kind::shapes) ++t.shape_pixels;
            if (s == 0) continue;
            if (t.first.empty()) t.first = "(" + std::to_string(x) + "," + std::to_string(y) + ") step " + std::to_string(s);
            if (k == Kind::exact) ++t.exact_diffs;
            else if (k == Kind::modulated) {
                ++t.modulated_diffs;
                if (s > 1) ++t.modulated_over;
            } else if (near_edge(ts, x, y)) {
                ++t.edge_diffs;
            } else if (s > 1) {
                ++t.inside_over;
            }
        }
    return t;
}

// Shares of the triangle cells' pixels (measured 12.5 % and 5.8 %).
constexpr double k_max_inside_share = 0.14;
constexpr double k_max_edge_share = 0.065;

TEST(GlPsxRun, TexturedProgramMatchesTheSoftwareRun) {
    const std::string dir = test_out_dir();
    const std::string exe = guest_exe_path("gpu_textured");
    const std::vector<std::string> env = {"DBUS_SESSION_BUS_ADDRESS=disabled:", "LIBGL_ALWAYS_SOFTWARE=1"};
    const auto sw = kelvane_test::run_psx_run(
        {"--exe", exe, "--frames", "3", "--png", dir + "/tex_sw.png", "--vram-png", dir + "/tex_sw_vram.png"}, dir, env);
    ASSERT_EQ(0, sw.exit_code) << sw.err;
    const auto gl = kelvane_test::run_psx_run({"--exe", exe, "--frames", "3", "--renderer", "opengl", "--png",
                                               dir + "/tex_gl.png", "--vram-png", dir + "/tex_gl_vram.png"},
                                              dir, env);
    ASSERT_EQ(0, gl.exit_code) << gl.err;
    if (gl.err.find("OpenGL unavailable") != std::string::npos) {
        if (gl_required()) FAIL() << gl.err;
        GTEST_SKIP() << gl.err;
    }
    EXPECT_NE(std::string::npos, gl.out.find("renderer = opengl")) << gl.out;

    for (const char* what : {"", "_vram"}) {
        const Picture a = load_png(dir + "/tex_sw" + what + ".png");
        const Picture b = load_png(dir + "/tex_gl" + what + ".png");
        ASSERT_GT(a.w, 0) << what;
        ASSERT_EQ(a.w, b.w) << what;
        ASSERT_EQ(a.h, b.h) << what;
        const Tally t = compare(a, b, a.w, a.h);
        std::printf("%s: exact-cell differences %ld, modulated differences %ld (over one step %ld), shape pixels %ld, "
                    "edge differences %ld (%.3f %%), inside over one step %ld; first %s\n",
                    what[0] ? "VRAM" : "display", t.exact_diffs, t.modulated_diffs, t.modulated_over, t.shape_pixels,
                    t.edge_diffs, 100.0 * double(t.edge_diffs) / double(t.shape_pixels), t.inside_over,
                    t.first.c_str());
        EXPECT_EQ(0, t.exact_diffs) << what;
        EXPECT_EQ(0, t.modulated_over) << what;
        // Texel choice inside triangles: the software steps u and v along
        // the edges and then across each span, GL interpolates them as
        // planes, so where a coordinate sits near a texel boundary the two
        // pick neighbouring texels of the noise texture.
        EXPECT_LE(double(t.inside_over) / double(t.shape_pixels), k_max_inside_share) << what;
        EXPECT_LE(double(t.edge_diffs) / double(t.shape_pixels), k_max_edge_share) << what;
    }
}

TEST(GlPsxRun, WithoutADisplayTheRunStaysOnSoftwareAndSaysSo) {
    const std::string dir = test_out_dir();
    const std::string exe = guest_exe_path("gpu_textured");
    const auto sw = kelvane_test::run_psx_run({"--exe", exe, "--frames", "2", "--png", dir + "/sw.png"}, dir);
    ASSERT_EQ(0, sw.exit_code) << sw.err;
    const auto r = kelvane_test::run_psx_run(
        {"--exe", exe, "--frames", "2", "--renderer", "opengl", "--png", dir + "/fallback.png"}, dir,
        {"SDL_VIDEODRIVER=x11", "DBUS_SESSION_BUS_ADDRESS=disabled:"}, {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_EQ(0, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("psx-run: OpenGL unavailable (")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("drawing with software")) << r.err;
    EXPECT_EQ(std::string::npos, r.out.find("renderer = opengl")) << r.out;
    const Picture a = load_png(dir + "/sw.png"), b = load_png(dir + "/fallback.png");
    ASSERT_GT(a.w, 0);
    EXPECT_EQ(a.rgb, b.rgb);
}

}  // namespace
