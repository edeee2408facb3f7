/*
 * Draws single textured pixels and projected triangles through the GL backend and reads them back
 * as 15-bit VRAM words or as display colours. Each case first writes its own texels and palette
 * with put(), so the expected value follows from texture page, window and palette arithmetic
 * alone. Results are read with vram_read after the draws, and the display colours are read through
 * gl_read_display_argb. GlTest supplies the context, and init() must succeed before the backend is
 * given VRAM.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gl/gl_batch.h"
#include "render/gl/gl_coherence.h"
#include "render/gl/gl_prims.h"
#include "render/gl/gl_state.h"
#include "render/gl/gl_textured.h"
#include "runtime/gpu/core/gpu.h"
#include "tests/render/gl/gl_fixture.h"

namespace {

using GlTextured = GlTest;

// A 15-bit page at x 512, a 4-bit one at x 576 with its palette at (0, 500).
void put(int x, int y, uint16_t v) { GL_BACKEND.vram_write(x, y, v); }

// One-pixel probes of the textured stage.
TEST_F(GlTextured, ProbePixels) {
    ASSERT_TRUE(init());
    GL_BACKEND.init(gpu_get_vram());
    GL_BACKEND.set_color_modulation(128, 128, 128, 1);
    // The low four bits count 64-pixel columns and bits 7 and 8 choose the depth: 8 * 64 = 512
    // with mode 2 is 15-bit, 9 * 64 = 576 with mode 0 is 4-bit.
    const int page15 = 8 | (2 << 7), page4 = 9;
    put(512, 0, 0x8000);  // black with bit 15: drawn
    put(513, 0, 0x0000);  // transparent: discarded
    for (int u = 0; u < 64; ++u) put(512 + u, 1, uint16_t(u + 1));
    // 4-bit: u 5 is bits 4..7 of the word at page x + 1.
    put(577, 0, 0x00A0);
    // Palette entry i holds 0x100 + i. Texel u 5 is nibble 1 of the word at x 577, 0xA in 0x00A0,
    // so the probe expects entry 10, 0x10A.
    for (int i = 0; i < 16; ++i) put(i, 500, uint16_t(0x100 + i));
    // A white background makes a discarded texel visible: the pixel keeps 0x7FFF instead of
    // turning 0.
    GL_BACKEND.fill_rect(0, 100, 64, 16, 0x7FFF);
    GL_BACKEND.draw_textured_rect(0, 100, 1, 1, 0, 0, 0, 0, page15);
    GL_BACKEND.draw_textured_rect(1, 100, 1, 1, 1, 0, 0, 0, page15);
    GL_BACKEND.draw_textured_rect(2, 100, 1, 1, 5, 0, 0, 500, page4);
    // Window mask x 3, offset x 1: u 16 samples u 8, u 53 samples u 45.
    GL_BACKEND.set_texture_window(3 | (1 << 10));
    // With mask 3 and offset 1, bits 3 and 4 of u are replaced by 8: 16 becomes 0 + 8 = 8, and 53
    // becomes 37 + 8 = 45. Row 1 holds u + 1, hence 9 and 46.
    GL_BACKEND.draw_textured_rect(3, 100, 1, 1, 16, 1, 0, 0, page15);
    GL_BACKEND.draw_textured_rect(4, 100, 1, 1, 53, 1, 0, 0, page15);
    GL_BACKEND.set_texture_window(0);
    // Bit 15 of a texel is written under mask-set 0.
    put(514, 0, 0x801F);
    GL_BACKEND.draw_textured_rect(5, 100, 1, 1, 2, 0, 0, 0, page15);
    struct {
        int x;
        uint16_t want;
        const char* what;
    } probes[] = {
        {0, 0x8000, "0x8000 is drawn"},
        {1, 0x7FFF, "0x0000 is discarded"},
        {2, 0x010A, "4-bit u 5"},
        {3, 9, "window: u 16 samples u 8"},
        {4, 46, "window: u 53 samples u 45"},
        {5, 0x801F, "stp under mask-set 0 keeps bit 15"},
    };
    for (const auto& p : probes) EXPECT_EQ(GL_BACKEND.vram_read(p.x, 100), p.want) << p.what;
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
}

// The target's colour basis: 5-bit 16 is 128/255 with accurate blending and
// 16/31 (132/255) without; both pack back to 16.
TEST_F(GlTextured, AccurateBlendingBasis) {
    for (int accurate : {1, 0}) {
        SCOPED_TRACE("accurate " + std::to_string(accurate));
        // Set before init(), and the renderer is shut down after each round, so both bases start
        // from a fresh renderer.
        gl_renderer_set_accurate_blending(accurate);
        ASSERT_TRUE(init());
        GL_BACKEND.init(gpu_get_vram());
        GL_BACKEND.set_color_modulation(128, 128, 128, 1);
        put(512, 0, 16);
        GL_BACKEND.draw_textured_rect(0, 0, 1, 1, 0, 0, 0, 0, 8 | (2 << 7));
        GL_BACKEND.fill_rect(16, 0, 16, 1, 16);
        uint32_t argb[64] = {};
        int w = 0, h = 0;
        ASSERT_GT(gl_read_display_argb(0, 0, 32, 1, argb, 32 * 4, 64, &w, &h), 0);
        const uint32_t want = accurate ? 128 : 132;
        EXPECT_EQ((argb[0] >> 16) & 0xFF, want) << "textured";
        EXPECT_EQ((argb[16] >> 16) & 0xFF, want) << "fill";
        EXPECT_EQ(GL_BACKEND.vram_read(0, 0), 16);
        EXPECT_EQ(GL_BACKEND.vram_read(16, 0), 16);
        gl_renderer_shutdown();
    }
    gl_renderer_set_accurate_blending(1);
}

TEST_F(GlTextured, ProjectedTrianglesDrawInFrontOfTheNearPlaneOnly) {
    ASSERT_TRUE(init());
    GL_BACKEND.init(gpu_get_vram());
    for (int u = 0; u < 64; ++u)
        for (int v = 0; v < 64; ++v) put(512 + u, v, 0x7C00);
    // Screen (20, 20), (60, 20), (20, 60) at w 2.
    const double front[24] = {40, 40, 2, 0, 0, 0.5, 0.5, 0.5, 120, 40, 2, 40, 0, 0.5, 0.5, 0.5,
                              40, 120, 2, 0, 40, 0.5, 0.5, 0.5};
    double behind[24];
    for (int i = 0; i < 24; ++i) behind[i] = front[i];
    // Each vertex is eight doubles, x * w, y * w, w, u, v and three colour values, so index 2 of
    // each group is w. At 0.5 the triangle adds no vertex to the batch; at 2 it adds three.
    for (int i = 0; i < 3; ++i) behind[i * 8 + 2] = 0.5;
    const int page = 8 | (2 << 7);
    gl_renderer_draw_projected_triangle(behind, page, 0, 0, 1, -1, 1);
    EXPECT_EQ(s_tb_n, 0);
    gl_renderer_draw_projected_triangle(front, page, 0, 0, 1, -1, 1);
    EXPECT_EQ(s_tb_n, 3);
    EXPECT_EQ(s_pc_valid, 0);
    // (25, 25) is inside, since 5 + 5 is below the leg length of 40, and (70, 70) is beyond the
    // long edge.
    EXPECT_EQ(GL_BACKEND.vram_read(25, 25), 0x7C00);
    EXPECT_EQ(GL_BACKEND.vram_read(70, 70), 0);
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
