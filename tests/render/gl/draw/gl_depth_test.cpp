// Depth of precise triangles without a context: which triangles are tested,
// when the lazy clear happens and under which reason, seam expansion and the
// triangle log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_depth.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/gl_entry.h"
#include "render/gl/gl_renderer.h"
#include "render/gl/gl_state.h"
#include "runtime/gpu/core/gpu.h"
#include "runtime/host/env.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/guest_exe.h"

namespace {

class GlDepth : public ::testing::Test {
protected:
    static void options_off() {
        gl_renderer_set_pgxp_depth(0);
        gl_renderer_set_pgxp_seam(0);
        gl_renderer_set_pgxp_color_perspective(0);
        gl_renderer_set_pgxp_depth_threshold(4096.0f);
    }
    void SetUp() override {
        options_off();
        gl_depth_power_on_reset();
        env_reset_for_test();
    }
    void TearDown() override {
        options_off();
        gl_depth_power_on_reset();
        unsetenv("PSX_PGXP_TRI_LOG");
        env_reset_for_test();
    }
};

TEST_F(GlDepth, WhichTrianglesAreDepthTested) {
    const float near[3] = {900, 2000, 3000}, far[3] = {1024, 2000, 3000};
    struct Case {
        int depth_on, opaque, positions, depths;
        const float* z;
        int want;
        const char* what;
    } cases[] = {
        {1, 1, 1, 1, far, 1, "opaque precise triangle at or beyond the near limit"},
        {1, 1, 1, 1, near, 0, "a depth below 1024"},
        {1, 0, 1, 1, far, 0, "semi-transparent"},
        {1, 1, 0, 1, far, 0, "no precise positions"},
        {1, 1, 1, 0, far, 0, "no precise depths"},
        {0, 1, 1, 1, far, 0, "depth option off"},
    };
    for (const Case& c : cases) {
        gl_renderer_set_pgxp_depth(c.depth_on);
        EXPECT_EQ(gl_depth_triangle_tested(c.opaque, c.positions, c.depths, c.z), c.want) << c.what;
    }
    EXPECT_EQ(gl_renderer_pgxp_render_wanted(), 0);
    EXPECT_EQ(gl_renderer_set_pgxp_depth(1), 1);
}

// Steps: a depth-tested triangle with an average depth, or an event.
TEST_F(GlDepth, LazyClearAndItsReasons) {
    enum { tri, fill, area, present };
    struct Step {
        int kind;
        float avg;
        int clears;  // whether this step's triangle clears
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        uint64_t reasons[5];
    } cases[] = {
        {"the first triangle after the switch clears", {{tri, 2000, 1}, {tri, 2100, 0}}, {1, 0, 0, 0, 0}},
        {"a rise of 5000 clears", {{tri, 1000, 1}, {tri, 6000, 1}}, {1, 0, 0, 1, 0}},
        {"a fall does not", {{tri, 6000, 1}, {tri, 1000, 0}}, {1, 0, 0, 0, 0}},
        {"a fill while in use", {{tri, 2000, 1}, {fill, 0, 0}, {tri, 2000, 1}}, {1, 0, 1, 0, 0}},
        {"a drawing-area change while in use", {{tri, 2000, 1}, {area, 0, 0}, {tri, 2000, 1}}, {1, 1, 0, 0, 0}},
        {"a present while in use", {{tri, 2000, 1}, {present, 0, 0}, {tri, 2000, 1}}, {1, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gl_depth_power_on_reset();
        gl_renderer_set_pgxp_depth(1);
        for (const Step& s : c.steps) {
            if (s.kind == tri) {
                const float z[3] = {s.avg, s.avg, s.avg};
                EXPECT_EQ(depth_before_tri(z), s.clears) << s.avg;
            } else {
                depth_invalidate(s.kind == fill ? k_depth_reason_fill
                                 : s.kind == area ? k_depth_reason_draw_area
                                                  : k_depth_reason_present);
            }
        }
        uint64_t r[5];
        gl_renderer_pgxp_depth_clear_reasons(r);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(r[i], c.reasons[i]) << "reason " << i;
    }
    // Events before any depth-tested triangle leave the option's reason.
    gl_depth_power_on_reset();
    gl_renderer_set_pgxp_depth(1);
    depth_invalidate(k_depth_reason_fill);
    const float z[3] = {2000, 2000, 2000};
    EXPECT_EQ(depth_before_tri(z), 1);
    uint64_t r[5];
    gl_renderer_pgxp_depth_clear_reasons(r);
    EXPECT_EQ(r[0], 1u);
    EXPECT_EQ(r[2], 0u);
}

TEST_F(GlDepth, SeamExpansionAtScalesOneAndFour) {
    struct Case {
        int mode, scale;
        float width;
    } cases[] = {{1, 1, 0.0f}, {2, 1, 0.0f}, {1, 4, 0.25f}, {2, 4, 0.5f}, {0, 4, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " scale " + std::to_string(c.scale));
        EXPECT_FLOAT_EQ(seam_width(c.mode, c.scale), c.width);
        float xs[3] = {10, 30, 10}, ys[3] = {10, 10, 30}, bary[9];
        const int expanded = seam_expand(xs, ys, seam_width(c.mode, c.scale), bary);
        EXPECT_EQ(expanded, c.width > 0 ? 1 : 0);
        if (!expanded) {
            EXPECT_EQ(xs[0], 10.0f);
            continue;
        }
        // Every edge moved outward by the width: the right angle goes out
        // diagonally, the legs stay on their lines moved out.
        EXPECT_NEAR(xs[0], 10 - c.width, 1e-5);
        EXPECT_NEAR(ys[0], 10 - c.width, 1e-5);
        EXPECT_NEAR(ys[1], 10 - c.width, 1e-5);
        EXPECT_NEAR(xs[2], 10 - c.width, 1e-5);
        // The hypotenuse x + y = 40 moved out by the width.
        for (int i : {1, 2}) EXPECT_NEAR((xs[i] + ys[i] - 40) / std::sqrt(2.0f), c.width, 1e-4);
        // A linear attribute re-interpolates onto its plane: u = x - 10.
        float attr[3][2] = {{0, 7}, {20, 7}, {0, 7}};
        seam_attr(bary, &attr[0][0], 2, 0, 2, nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(attr[i][0], xs[i] - 10, 1e-4);
            EXPECT_NEAR(attr[i][1], 7.0f, 1e-5);
        }
        float z[3] = {1000, 1000, 1000};
        seam_depths(bary, z);
        for (float d : z) EXPECT_NEAR(d, 1000.0f, 0.01f);
    }
    uint64_t seams = 0;
    gl_renderer_pgxp_render_stats(nullptr, nullptr, &seams);
    EXPECT_EQ(seams, 2u);
    // Too thin: drawn as it is.
    float xs[3] = {0, 100, 200}, ys[3] = {0, 0.0000001f, 0}, bary[9];
    EXPECT_EQ(seam_expand(xs, ys, 0.5f, bary), 0);
    EXPECT_EQ(xs[1], 100.0f);
}

size_t line_count(const std::string& path) {
    std::ifstream f(path);
    size_t n = 0;
    for (std::string line; std::getline(f, line);) ++n;
    return n;
}

TEST_F(GlDepth, TriangleLogFollowsItsOnFile) {
    const std::string dir = kelvane_test::test_out_dir();
    const std::string log = dir + "/tris.log", on = log + ".on";
    setenv("PSX_PGXP_TRI_LOG", log.c_str(), 1);
    env_reset_for_test();
    const float xs[3] = {1, 2, 3}, ys[3] = {4, 5, 6}, zs[3] = {1000, 2000, 3000};
    pgxp_tri_log_tri('G', 0, 0, xs, ys, nullptr);
    EXPECT_EQ(line_count(log), 0u) << "off without the marker";
    std::ofstream(on).put('\n');
    pgxp_tri_log_tri('T', 1, 2, xs, ys, zs);
    std::remove(on.c_str());
    pgxp_tri_log_tri('G', 0, 0, xs, ys, nullptr);
    EXPECT_EQ(line_count(log), 1u) << "closed once the marker went";
    std::ofstream(on).put('\n');
    pgxp_tri_log_tri('G', 0, 3, xs, ys, nullptr);
    EXPECT_EQ(line_count(log), 2u) << "appends when the marker comes back";
    std::ifstream f(log);
    std::string first;
    std::getline(f, first);
    EXPECT_EQ(first.rfind("T 1 2 1 1.000 4.000 1000.0 2.000 5.000 2000.0 3.000 6.000 3000.0 area ", 0), 0u) << first;
}

using GlDepthDraw = GlTest;

// Precise opaque triangles through the OpenGL table with depth on: a far
// triangle drawn after a near one stays behind it, one at the same depth
// draws over it in submission order, and a fill starts a new depth segment.
// Depth is written after each batch's colour pass, so the triangles go in
// separate batches (a read flushes).
TEST_F(GlDepthDraw, FarTrianglesHideBehindNearOnes) {
    ASSERT_TRUE(init());
    GL_BACKEND.init(gpu_get_vram());
    gl_depth_power_on_reset();
    gl_renderer_set_pgxp_depth(1);
    const auto tri = [](float z, uint16_t colour, int dx) {
        const int x0 = 10 + dx, y0 = 10, x1 = 60 + dx, y1 = 10, x2 = 10 + dx, y2 = 60;
        GL_BACKEND.set_precise_triangle(1, x0 << 16, y0 << 16, x1 << 16, y1 << 16, x2 << 16, y2 << 16);
        GL_BACKEND.set_depth_triangle(1, z, z, z);
        GL_BACKEND.draw_flat_triangle(x0, y0, x1, y1, x2, y2, colour);
        GL_BACKEND.vram_read(0, 0);
    };
    GL_BACKEND.fill_rect(0, 0, 128, 128, 0);
    tri(2000, 0x001F, 0);   // near, red
    tri(2600, 0x03E0, 5);   // farther than the rise limit allows to clear, green: hidden where they overlap
    tri(2010, 0x7C00, 10);  // about the same depth as the red one, blue: drawn over it
    EXPECT_EQ(GL_BACKEND.vram_read(20, 15), 0x7C00) << "same depth draws in order";
    EXPECT_EQ(GL_BACKEND.vram_read(16, 12), 0x001F) << "the far green one stays behind the red one";
    EXPECT_EQ(GL_BACKEND.vram_read(12, 50), 0x001F) << "outside the others";
    uint64_t tris = 0, clears = 0;
    gl_renderer_pgxp_render_stats(&tris, &clears, nullptr);
    EXPECT_EQ(tris, 3u);
    EXPECT_EQ(clears, 1u);
    GL_BACKEND.fill_rect(0, 0, 128, 128, 0);
    tri(2600, 0x03E0, 5);
    EXPECT_EQ(GL_BACKEND.vram_read(16, 12), 0x03E0) << "after a fill the depth buffer starts again";
    uint64_t r[5];
    gl_renderer_pgxp_depth_clear_reasons(r);
    EXPECT_EQ(r[2], 1u);
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
    gl_renderer_set_pgxp_depth(0);
}


// The clear covers the drawing area: depth written outside it survives a
// clear made for a smaller area (read straight from the depth buffer).
TEST_F(GlDepthDraw, ClearCoversTheDrawingArea) {
    ASSERT_TRUE(init());
    GL_BACKEND.init(gpu_get_vram());
    gl_depth_power_on_reset();
    gl_renderer_set_pgxp_depth(1);
    const auto tri = [](float z, int dx) {
        const int x0 = 10 + dx, y0 = 10, x1 = 60 + dx, y1 = 10, x2 = 10 + dx, y2 = 60;
        GL_BACKEND.set_precise_triangle(1, x0 << 16, y0 << 16, x1 << 16, y1 << 16, x2 << 16, y2 << 16);
        GL_BACKEND.set_depth_triangle(1, z, z, z);
        GL_BACKEND.draw_flat_triangle(x0, y0, x1, y1, x2, y2, 0x001F);
        GL_BACKEND.vram_read(0, 0);
    };
    const auto depth_at = [](int x, int y) {
        float d = -1.0f;
        g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.target_fbo);
        g_glReadPixels(x * g_gl_scale.target, y * g_gl_scale.target, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
        return d;
    };
    GL_BACKEND.set_draw_area(0, 0, 1023, 511);
    tri(2000, 100);  // x 110..160, rows 10..60
    const float near = depth_at(115, 15);
    ASSERT_LT(near, 0.999f);
    GL_BACKEND.set_draw_area(0, 0, 63, 255);
    tri(3000, 0);  // clears first: the area changed while depth was in use
    uint64_t r[5];
    gl_renderer_pgxp_depth_clear_reasons(r);
    EXPECT_EQ(r[1], 1u);
    EXPECT_FLOAT_EQ(depth_at(115, 15), near) << "same rows, right of the area: kept";
    EXPECT_GT(depth_at(15, 15), near) << "inside the area: the far triangle's depth";
    EXPECT_FLOAT_EQ(depth_at(30, 50), 1.0f) << "inside the area, outside the triangle: far plane";
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
    GL_BACKEND.set_draw_area(0, 0, 1023, 511);
    gl_renderer_set_pgxp_depth(0);
}

// Depth is written per batch, after the batch's colour: the triangles of one
// batch are tested against the depth of earlier batches only, so a far one
// drawn after a near one in the same batch still shows over it; the next
// batch is hidden behind the depth the first one wrote, except at about the
// same depth, which draws in order. Flat and textured, at 1x and 4x.
TEST_F(GlDepthDraw, DepthIsWrittenPerBatchAfterItsColour) {
    for (const int scale : {1, 4}) {
        gl_renderer_request_scale(scale);
        ASSERT_TRUE(init());
        ASSERT_EQ(g_gl_scale.target, scale);
        GL_BACKEND.init(gpu_get_vram());
        // 15-bit page at x 512 whose texel rows 0 to 3 are red, green, blue and white.
        std::vector<uint16_t> texels(size_t(64) * 4);
        for (int i = 0; i < 64; ++i) {
            texels[size_t(i)] = 0x801F;
            texels[size_t(64 + i)] = 0x83E0;
            texels[size_t(128 + i)] = 0xFC00;
            texels[size_t(192 + i)] = 0xFFFF;
        }
        GL_BACKEND.vram_transfer_in(512, 0, 64, 4, texels.data());
        constexpr int k_page15 = 8 | (2 << 7);
        for (const bool textured : {false, true}) {
            SCOPED_TRACE(std::string(textured ? "textured" : "flat") + " at " + std::to_string(scale) + "x");
            gl_depth_power_on_reset();
            gl_renderer_set_pgxp_depth(1);
            GL_BACKEND.fill_rect(0, 0, 128, 128, 0);
            GL_BACKEND.vram_read(0, 0);
            const uint64_t flushes = gl_renderer_flat_flushes();
            GlBatchDiag d0 = {};
            gl_renderer_batch_diag(&d0);
            const auto tri = [&](float z, int which, int dx) {
                const int x0 = 10 + dx, y0 = 10, x1 = 60 + dx, y1 = 10, x2 = 10 + dx, y2 = 60;
                GL_BACKEND.set_precise_triangle(1, x0 << 16, y0 << 16, x1 << 16, y1 << 16, x2 << 16, y2 << 16);
                GL_BACKEND.set_depth_triangle(1, z, z, z);
                if (textured) {
                    GL_BACKEND.set_color_modulation(128, 128, 128, 1);
                    GL_BACKEND.draw_textured_triangle(x0, y0, 4, which, x1, y1, 40, which, x2, y2, 4, which, 0, 0,
                                                      k_page15);
                } else {
                    const uint16_t colours[4] = {0x001F, 0x03E0, 0x7C00, 0x7FFF};
                    GL_BACKEND.draw_flat_triangle(x0, y0, x1, y1, x2, y2, colours[which]);
                }
            };
            tri(2000, 0, 0);  // red, near
            tri(2600, 1, 5);  // green, far, same batch
            GL_BACKEND.vram_read(0, 0);
            EXPECT_EQ(GL_BACKEND.vram_read(16, 12) & 0x7FFF, 0x03E0) << "one batch draws in submission order";
            EXPECT_EQ(GL_BACKEND.vram_read(12, 50) & 0x7FFF, 0x001F) << "outside the green one";
            GlBatchDiag d1 = {};
            gl_renderer_batch_diag(&d1);
            if (textured)
                EXPECT_EQ(d1.total - d0.total, 1u) << "one textured batch of two";
            else
                EXPECT_EQ(gl_renderer_flat_flushes() - flushes, 2u) << "the clear rectangle and the one batch of two";
            tri(2600, 2, 10);  // blue, far, next batch: behind the red depth
            GL_BACKEND.vram_read(0, 0);
            EXPECT_EQ(GL_BACKEND.vram_read(22, 15) & 0x7FFF, 0x03E0) << "hidden behind the first batch's depth";
            EXPECT_EQ(GL_BACKEND.vram_read(66, 12) & 0x7FFF, 0x7C00) << "where the first batch did not draw";
            tri(2010, 3, 0);  // white, about the red depth, next batch: drawn over it
            GL_BACKEND.vram_read(0, 0);
            EXPECT_EQ(GL_BACKEND.vram_read(12, 50) & 0x7FFF, 0x7FFF) << "same depth draws in order";
            uint64_t clears = 0;
            gl_renderer_pgxp_render_stats(nullptr, &clears, nullptr);
            EXPECT_EQ(clears, 1u);
            EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
        }
        gl_renderer_set_pgxp_depth(0);
        gl_renderer_shutdown();
    }
    gl_renderer_request_scale(1);
}

}  // namespace
