/*
 * Exercises the GL renderer's mask stencil, the growth of its scratch texture and the dithering of
 * untextured primitives, against a live GL context. Pixels go in through GL_BACKEND and are read
 * back from VRAM, while renderer globals such as g_stencil_valid and g_gl_surfaces are inspected
 * directly. Tests that loop over settings run init() and gl_renderer_shutdown() in each pass, and
 * request the scale before init(). Settings changed on the way are process-wide, so they are put
 * back for whatever runs next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_stencil.h"
#include "render/gl/gl_state.h"
#include "runtime/gpu/core/gpu.h"
#include "tests/support/gl_fixture.h"

namespace {

using GlStencil = GlTest;

// The target's stencil is wiped behind the renderer's back; once marked
// stale, turning mask checking on rebuilds it from alpha, so pixels with bit 15
// survive a masked draw.
TEST_F(GlStencil, MaskCheckingRebuildsAStaleStencilFromAlpha) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        gl_renderer_request_scale(scale);
        ASSERT_TRUE(init());
        ASSERT_EQ(gl_renderer_hr_scale(), scale);
        GL_BACKEND.init(gpu_get_vram());
        std::vector<uint16_t> img(32 * 32);
        // Every fifth texel carries bit 15, which makes 205 masked and 819 unmasked texels out of
        // 1024; the two count checks at the end only guard against a pattern that has lost one
        // kind.
        for (size_t i = 0; i < img.size(); ++i) img[i] = uint16_t(i % 5 == 0 ? 0x8000 | 0x1F : 0x03E0);
        GL_BACKEND.vram_transfer_in(100, 100, 32, 32, img.data());
        // The upload has to land in the target before the wipe, or it could write its own stencil
        // afterwards and hide the rebuild.
        gl_renderer_flush_cpu_uploads();
        // Stencil gone, alpha kept.
        g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.target_fbo);
        // glClear honours the stencil write mask, so all eight bits are opened first; otherwise
        // old mask bits could survive the clear.
        g_glStencilMask(0xFF);
        g_glClearStencil(0);
        g_glClear(GL_STENCIL_BUFFER_BIT);
        g_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl_renderer_invalidate_stencil();
        GL_BACKEND.set_mask_bits(0, 1);
        EXPECT_EQ(g_stencil_valid, 1);
        // Covers 90 to 149 on both axes, so the whole uploaded block at 100 to 131 lies under it
        // and only the stencil can keep a texel.
        GL_BACKEND.draw_flat_rect(90, 90, 60, 60, 0x7C00);
        GL_BACKEND.set_mask_bits(0, 0);
        std::vector<uint16_t> out(32 * 32);
        GL_BACKEND.vram_transfer_out(100, 100, 32, 32, out.data());
        int kept = 0, drawn = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if (img[i] & 0x8000) {
                EXPECT_EQ(out[i], img[i]) << i;
                ++kept;
            } else {
                EXPECT_EQ(out[i], 0x7C00) << i;
                ++drawn;
            }
        }
        EXPECT_GT(kept, 100);
        EXPECT_GT(drawn, 500);
        EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
        gl_renderer_shutdown();
    }
}

// An opaque textured sprite writes bit 15 without the stencil: only its box
// goes stale, the rebuild before a checked draw covers that box, and stencil
// kept elsewhere (an upload's mask texels) still protects its pixels. Both
// rebuilds: one pass with the shader's stencil value, and clear then discard.
TEST_F(GlStencil, TexturedSpritesLeaveOnlyTheirBoxStale) {
    struct Case {
        int scale, one_pass;
    } cases[] = {{1, 1}, {1, 0}, {2, 1}, {2, 0}};
    for (const Case& c : cases) {
        const int scale = c.scale;
        SCOPED_TRACE("scale " + std::to_string(scale) + (c.one_pass ? " one pass" : " clear and discard"));
        gl_renderer_request_scale(scale);
        ASSERT_TRUE(init());
        // Without stencil export a one-pass case is not skipped: the message is printed and the
        // same checks run with the rebuild that is available.
        if (!gl_stencil_one_pass_for_test(c.one_pass) && c.one_pass)
            std::printf("no stencil export here: the one-pass rebuild is not tried\n");
        GL_BACKEND.init(gpu_get_vram());
        std::vector<uint16_t> img(32 * 32);
        for (size_t i = 0; i < img.size(); ++i) img[i] = uint16_t(i % 3 == 0 ? 0x8000 | 0x1F : 0x03E0);
        GL_BACKEND.vram_transfer_in(512, 0, 32, 32, img.data());  // 15-bit page at x 512
        GL_BACKEND.vram_transfer_in(200, 200, 32, 32, img.data());
        gl_renderer_flush_cpu_uploads();
        ASSERT_EQ(g_stencil_valid, 1);
        GL_BACKEND.set_color_modulation(128, 128, 128, 1);
        GL_BACKEND.draw_textured_rect(10, 10, 32, 32, 0, 0, 0, 0, 8 | (2 << 7));
        gl_renderer_flush_cpu_uploads();
        // The value is dropped. Reading VRAM back has to account for queued draws, so the stale
        // state checked next is the one the sprite left.
        GL_BACKEND.vram_read(0, 0);
        EXPECT_EQ(g_stencil_valid, 0);
        ASSERT_EQ(g_gl_coherence.stencil_stale.valid, 1);
        // The sprite covers 10 to 41 on both axes. The bounds accept an inclusive or exclusive far
        // edge and a small margin, but not a box that reaches the second block at 200.
        EXPECT_LE(g_gl_coherence.stencil_stale.x1, 10);
        EXPECT_LE(g_gl_coherence.stencil_stale.y1, 10);
        EXPECT_GE(g_gl_coherence.stencil_stale.x2, 41);
        EXPECT_GE(g_gl_coherence.stencil_stale.y2, 41);
        EXPECT_LT(g_gl_coherence.stencil_stale.x2, 60) << "only the sprite's box";
        GL_BACKEND.set_mask_bits(0, 1);
        EXPECT_EQ(g_stencil_valid, 1);
        // This rectangle covers the sprite, where the stencil had to be rebuilt; the next covers
        // the block at 200, whose stencil dates from the upload.
        GL_BACKEND.draw_flat_rect(0, 0, 64, 64, 0x7C00);
        GL_BACKEND.draw_flat_rect(190, 190, 60, 60, 0x7C00);
        GL_BACKEND.set_mask_bits(0, 0);
        for (const int at : {10, 200}) {
            std::vector<uint16_t> out(32 * 32);
            GL_BACKEND.vram_transfer_out(at, at, 32, 32, out.data());
            int wrong = 0;
            // Mismatches are summed so that a broken rebuild gives one failure per block instead
            // of up to 1024.
            for (size_t i = 0; i < out.size(); ++i) wrong += out[i] != ((img[i] & 0x8000) ? img[i] : 0x7C00);
            EXPECT_EQ(wrong, 0) << "at " << at;
        }
        EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
        gl_stencil_one_pass_for_test(1);
        gl_renderer_shutdown();
    }
}

// Calls stage_tex_grow with a size that already fits, one over the limit, and one that grows a
// single side. The size fields must change only in the last case.
TEST_F(GlStencil, ScratchGrowthKeepsOrRefusesOnce) {
    ASSERT_TRUE(init());
    const int old_w = g_gl_surfaces.scratch_w, old_h = g_gl_surfaces.scratch_h;
    // Both refused calls share this flag, which is what lets the second one stay silent.
    int refused = 0;
    EXPECT_TRUE(stage_tex_grow(g_gl_surfaces.scratch_tex, &g_gl_surfaces.scratch_w, &g_gl_surfaces.scratch_h, 16, 16,
                               "copy/stencil scratch", &refused));
    EXPECT_EQ(g_gl_surfaces.scratch_w, old_w);
    EXPECT_EQ(g_gl_surfaces.scratch_h, old_h);
    const int limit = g_gl_scale.max_dimension;
    // Lowering the limit to the present width makes a request one texel wider fail on any GPU,
    // without a huge allocation.
    g_gl_scale.max_dimension = old_w;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(stage_tex_grow(g_gl_surfaces.scratch_tex, &g_gl_surfaces.scratch_w, &g_gl_surfaces.scratch_h,
                                old_w + 1, 8, "copy/stencil scratch", &refused));
    EXPECT_FALSE(stage_tex_grow(g_gl_surfaces.scratch_tex, &g_gl_surfaces.scratch_w, &g_gl_surfaces.scratch_h,
                                old_w + 1, 8, "copy/stencil scratch", &refused));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Restored before the checks, because the growth further down needs the real limit.
    g_gl_scale.max_dimension = limit;
    // The captured output must equal this single line, so a repeated message fails too. With a
    // 1024x512 scratch it would read "1025x8 refused (GPU limit 1024); kept at 1024x512".
    const std::string line = "kelvane: GL copy/stencil scratch " + std::to_string(old_w + 1) +
                             "x8 refused (GPU limit " + std::to_string(old_w) + "); kept at " + std::to_string(old_w) +
                             "x" + std::to_string(old_h) + "\n";
    EXPECT_EQ(out, line);
    EXPECT_EQ(g_gl_surfaces.scratch_w, old_w);
    // Growing within the limit takes the larger of old and needed per side.
    refused = 0;
    // Asks for a width of 8, below the present one, so the width must stay while the height rises
    // by 4.
    EXPECT_TRUE(stage_tex_grow(g_gl_surfaces.scratch_tex, &g_gl_surfaces.scratch_w, &g_gl_surfaces.scratch_h, 8,
                               old_h + 4, "copy/stencil scratch", &refused));
    EXPECT_EQ(g_gl_surfaces.scratch_w, old_w);
    EXPECT_EQ(g_gl_surfaces.scratch_h, old_h + 4);
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
}

// Gouraud primitives of one colour show the dither matrix directly.
TEST_F(GlStencil, DitherProbesOfTheUntexturedStage) {
    const int k_m[16] = {-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2};
    for (int mode : {0, 1, 2})
        for (int accurate : {0, 1}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " accurate " + std::to_string(accurate));
            ASSERT_TRUE(init());
            gl_renderer_set_dithering(mode);
            gl_renderer_set_accurate_blending(accurate);
            EXPECT_EQ(gl_renderer_dithering(), mode);
            GL_BACKEND.init(gpu_get_vram());
            GL_BACKEND.set_dither(1);
            // Red 16 sits mid-range, while green 0 and blue 31 sit at the ends, where the offset
            // must clamp and not wrap.
            const uint16_t c = 16 | (0 << 5) | (31 << 10);
            GL_BACKEND.draw_gouraud_triangle(0, 0, c, 8, 0, c, 0, 8, c);
            GL_BACKEND.draw_gouraud_triangle(8, 0, c, 0, 8, c, 8, 8, c);
            // Flat primitives never dither.
            GL_BACKEND.draw_flat_triangle(8, 0, 16, 0, 8, 8, c);
            // These 16 pixels cover the matrix once and stay clear of the diagonal edge, since x +
            // y is at most 6 in a triangle with sides of 8.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const int m = mode ? k_m[y * 4 + x] : 0;
                    // The offset is added at 8-bit precision before dropping to 5 bits. With -4,
                    // red 16 gives 124 >> 3 = 15, blue 31 gives 244 >> 3 = 30 and green 0 clamps
                    // back to 0; with +3, red gives 131 >> 3 = 16, so only negative offsets show.
                    const auto ch = [&](int k) { return std::min(31, std::max(0, (k * 8 + m) >> 3)); };
                    const uint16_t want = uint16_t(ch(16) | (ch(0) << 5) | (ch(31) << 10));
                    EXPECT_EQ(GL_BACKEND.vram_read(x, y), want) << x << "," << y;
                    EXPECT_EQ(GL_BACKEND.vram_read(8 + x, y), c) << x << "," << y;
                }
            gl_renderer_shutdown();
        }
    gl_renderer_set_dithering(1);
    gl_renderer_set_accurate_blending(1);
    // Anything but 1 and 2 means off.
    gl_renderer_set_dithering(7);
    EXPECT_EQ(gl_renderer_dithering(), 0);
    gl_renderer_set_dithering(1);
}

}  // namespace
