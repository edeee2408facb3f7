#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gl/draw/gl_batch.h"
#include "render/gl/draw/gl_coherence.h"
#include "render/gl/draw/gl_hd_cache.h"
#include "render/gl/draw/gl_prims.h"
#include "render/gl/draw/gl_textured.h"
#include "render/gl/gl_context.h"
#include "render/gl/gl_state.h"
#include "runtime/gpu/core/gpu.h"
#include "tests/support/gl_fixture.h"

namespace {

using GlTextured = GlTest;

// A 15-bit page at x 512, a 4-bit one at x 576 with its palette at (0, 500).
void put(int x, int y, uint16_t v) { GL_BACKEND.vram_write(x, y, v); }

// One-pixel probes of the textured stage.
TEST_F(GlTextured, ProbePixels) {
    ASSERT_TRUE(init());
    GL_BACKEND.init(gpu_get_vram());
    GL_BACKEND.set_color_modulation(128, 128, 128, 1);
    const int page15 = 8 | (2 << 7), page4 = 9;
    put(512, 0, 0x8000);  // black with bit 15: drawn
    put(513, 0, 0x0000);  // transparent: discarded
    for (int u = 0; u < 64; ++u) put(512 + u, 1, uint16_t(u + 1));
    // 4-bit: u 5 is bits 4..7 of the word at page x + 1.
    put(577, 0, 0x00A0);
    for (int i = 0; i < 16; ++i) put(i, 500, uint16_t(0x100 + i));
    GL_BACKEND.fill_rect(0, 100, 64, 16, 0x7FFF);
    GL_BACKEND.draw_textured_rect(0, 100, 1, 1, 0, 0, 0, 0, page15);
    GL_BACKEND.draw_textured_rect(1, 100, 1, 1, 1, 0, 0, 0, page15);
    GL_BACKEND.draw_textured_rect(2, 100, 1, 1, 5, 0, 0, 500, page4);
    // Window mask x 3, offset x 1: u 16 samples u 8, u 53 samples u 45.
    GL_BACKEND.set_texture_window(3 | (1 << 10));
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

    // Dithering on the native grid: modulation puts red at 134.5/255 and green
    // at 136.5/255 before the ordered offset, -4 at (0,0), 0 at (1,0), +2 at (0,1).
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) put(520 + u, 8 + v, 16 | (16 << 5));
    GL_BACKEND.set_dither(1);
    GL_BACKEND.draw_shaded_textured_triangle(0, 200, 8, 8, 0x008886, 8, 200, 16, 8, 0x008886, 0, 208, 8, 16, 0x008886,
                                             0, 0, page15, 0);
    GL_BACKEND.set_dither(0);
    struct {
        int x, y;
        uint16_t want;
        const char* what;
    } dither[] = {
        {0, 200, 16 | (16 << 5), "(0,0) subtracts 4"},
        {1, 200, 16 | (17 << 5), "(1,0) adds 0"},
        {0, 201, 17 | (17 << 5), "(0,1) adds 2"},
    };
    for (const auto& p : dither) EXPECT_EQ(GL_BACKEND.vram_read(p.x, p.y), p.want) << p.what;
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
}

// The target's colour basis: 5-bit 16 is 128/255 with accurate blending and
// 16/31 (132/255) without; both pack back to 16.
TEST_F(GlTextured, AccurateBlendingBasis) {
    for (int accurate : {1, 0}) {
        SCOPED_TRACE("accurate " + std::to_string(accurate));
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

// An 8x8 texture with a 2x2 hole, magnified to 64x64 at 2x: the filters blend
// colours but the hole stays a hole and the opaque texels stay drawn.
TEST_F(GlTextured, FiltersAtTwoTimesKeepCutOuts) {
    gl_renderer_request_scale(2);
    ASSERT_TRUE(init());
    const int page15 = 8 | (2 << 7);
    for (int filter : {1, 2, 3}) {
        SCOPED_TRACE("filter " + std::to_string(filter));
        GL_BACKEND.init(gpu_get_vram());
        GL_BACKEND.set_color_modulation(128, 128, 128, 1);
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u) {
                const bool hole = (u == 3 || u == 4) && (v == 3 || v == 4);
                put(512 + u, v, hole ? 0 : uint16_t(((u * 4) & 31) | (((v * 4) & 31) << 10) | (8 << 5)));
            }
        GL_BACKEND.fill_rect(0, 0, 64, 64, 0x7FFF);
        GL_BACKEND.set_texture_filter(filter);
        GL_BACKEND.draw_textured_triangle(0, 0, 0, 0, 64, 0, 8, 0, 0, 64, 0, 8, 0, 0, page15);
        GL_BACKEND.draw_textured_triangle(64, 0, 8, 0, 0, 64, 0, 8, 64, 64, 8, 8, 0, 0, page15);
        GL_BACKEND.set_texture_filter(0);
        EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
        for (int y = 26; y <= 37; ++y)
            for (int x = 26; x <= 37; ++x) ASSERT_EQ(GL_BACKEND.vram_read(x, y), 0x7FFF) << x << "," << y;
        long drawn = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) drawn += GL_BACKEND.vram_read(x, y) != 0x7FFF;
        // 64 x 64 less the 16 x 16 hole, give or take its rim.
        EXPECT_GE(drawn, 64 * 64 - 20 * 20);
        EXPECT_LE(drawn, 64 * 64 - 12 * 12);
        EXPECT_EQ(GL_BACKEND.vram_read(4, 4) & 0x3E0, 8u << 5) << "opaque texel keeps its green";
    }
}

// Level of detail averages a minified checker of red and blue texels; nearest
// picks one of the two.
TEST_F(GlTextured, LevelOfDetailAveragesMinifiedTexels) {
    ASSERT_TRUE(init());
    GL_BACKEND.init(gpu_get_vram());
    GL_BACKEND.set_color_modulation(128, 128, 128, 1);
    for (int v = 0; v < 64; ++v)
        for (int u = 0; u < 64; ++u) put(512 + u, v, ((u + v) & 1) ? 0x001F : 0x7C00);
    const int page15 = 8 | (2 << 7);
    for (int lod : {0, 1}) {
        SCOPED_TRACE("lod " + std::to_string(lod));
        gl_renderer_set_texture_lod(lod, 16);
        GL_BACKEND.set_perspective_triangle(1, 1.0f, 1.0f, 1.0f);
        GL_BACKEND.draw_textured_triangle(0, 0, 0, 0, 8, 0, 64, 0, 0, 8, 0, 64, 0, 0, page15);
        const uint16_t p = GL_BACKEND.vram_read(2, 2);
        const int r = p & 31, b = (p >> 10) & 31;
        if (lod)
            EXPECT_TRUE(r > 4 && r < 28 && b > 4 && b < 28) << std::hex << p;
        else
            EXPECT_TRUE(p == 0x001F || p == 0x7C00) << std::hex << p;
    }
    gl_renderer_set_texture_lod(0, 1);
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
}

// Replacement images by HD mode: a 16x16 image over 16x16 texels, red and
// opaque on the left, green with alpha 100 on the right.
TEST_F(GlTextured, HdModesFromATestImage) {
    ASSERT_TRUE(init());
    std::vector<uint32_t> image(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) image[y * 16 + x] = x < 8 ? 0xFF0000FFu : 0x6400FF00u;  // ABGR bytes
    const GLuint tex = make_tex(GL_RGBA8, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE);
    g_glBindTexture(GL_TEXTURE_2D, tex);
    g_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    g_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    g_glBindTexture(GL_TEXTURE_2D, 0);
    const uint16_t bg = 0x2108, red = 0x001F, green = 0x03E0;
    struct Case {
        int mode;
        uint16_t left, right;
        const char* what;
    } cases[] = {
        {1, red | 0x8000, bg, "palette-keyed: console texel decides cut-out and stp"},
        {2, red, bg, "alpha below 128 is cut out"},
        {3, red, green | 0x8000, "alpha up to 242 sets stp"},
        {4, red, green | 0x8000, "alpha below 1 sets stp"},
        {5, 0x0123, bg, "indexed: red is the palette index, alpha 0 cuts out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GL_BACKEND.init(gpu_get_vram());
        GL_BACKEND.set_color_modulation(128, 128, 128, 1);
        // Console texels: opaque with stp on the left, transparent on the right.
        for (int v = 0; v < 16; ++v)
            for (int u = 0; u < 16; ++u) put(512 + u, v, u < 8 ? 0x8001 : 0);
        put(1, 490, 0x0123);  // palette entry 1 for the indexed mode
        if (c.mode == 5) {
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) image[y * 16 + x] = x < 8 ? 0xFF000001u : 0;
            g_glBindTexture(GL_TEXTURE_2D, tex);
            g_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
            g_glBindTexture(GL_TEXTURE_2D, 0);
        }
        GL_BACKEND.fill_rect(0, 0, 16, 16, bg);
        gl_renderer_hd_source_for_test(tex, 0, 0, 16, 16, c.mode);
        GL_BACKEND.draw_textured_rect(0, 0, 16, 16, 0, 0, 0, 490, 8 | (2 << 7));
        gl_renderer_hd_source_for_test(0, 0, 0, 0, 0, 0);
        EXPECT_EQ(GL_BACKEND.vram_read(2, 2), c.left);
        EXPECT_EQ(GL_BACKEND.vram_read(12, 2), c.right);
        EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
    }
}

// A test HD session answers through the session's acquire and release: in HD
// texture mode the replacement becomes a cached texture and is drawn; without
// an answer, with the mode off, or with the real session (none yet) the
// primitive stays on the VRAM texture; a texture bank is never replaced and,
// not batchable without the mod runtime, is drawn alone.
struct FakeHdSession {
    int answer = 0, acquired = 0, released = 0, last_semi = -1;
    HdUvBounds bounds = {};
    std::vector<uint32_t> pixels;
};
FakeHdSession s_fake;

int fake_acquire(int, int, int, const HdUvBounds* b, uint32_t, int semi, GpuHdTextureImage* out) {
    ++s_fake.acquired;
    s_fake.bounds = *b;
    s_fake.last_semi = semi;
    if (!s_fake.answer) return 0;
    *out = {};
    out->pixels = reinterpret_cast<const uint8_t*>(s_fake.pixels.data());
    out->width = out->height = 16;
    out->stride = 64;
    out->key = 0x5EED;
    out->generation = 3;
    out->u_extent = out->v_extent = 16;
    out->kind = 2;
    return 1;
}
void fake_release(GpuHdTextureImage* img) {
    ++s_fake.released;
    *img = {};
}

const uint16_t k_bank_words[4] = {1, 2, 3, 4};
const uint16_t* one_bank(uint32_t bank, int* w, int* h) {
    if (bank != 5) return nullptr;
    *w = *h = 2;
    return k_bank_words;
}

TEST_F(GlTextured, HdSessionImagesReplaceTheVramTexture) {
    ASSERT_TRUE(init());
    s_fake.pixels.assign(16 * 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) s_fake.pixels[size_t(y * 16 + x)] = x < 8 ? 0xFF0000FFu : 0x6400FF00u;
    const uint16_t bg = 0x2108;
    struct Case {
        const char* what;
        int hd_mode, hook, answer, bank;
        int asked;       // acquisitions for the rectangle's two triangles
        int replaced;    // left half red from the image, right half cut out
    } cases[] = {
        {"a replacement is drawn", 1, 1, 1, 0, 2, 1},
        {"no answer: VRAM texels", 1, 1, 0, 0, 2, 0},
        {"mode off: not asked", 0, 1, 1, 0, 0, 0},
        {"the real session has nothing yet", 1, 0, 1, 0, 0, 0},
        {"a bank is never replaced", 0, 1, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GL_BACKEND.init(gpu_get_vram());
        gl_renderer_clear_hd_texture_cache();
        for (int v = 0; v < 16; ++v)
            for (int u = 0; u < 16; ++u) put(512 + u, v, u < 8 ? 0x8001 : 0);
        GL_BACKEND.fill_rect(0, 0, 16, 16, bg);
        s_fake = {c.answer, 0, 0, -1, {}, s_fake.pixels};
        gl_renderer_hd_session_for_test(c.hook ? fake_acquire : nullptr, c.hook ? fake_release : nullptr);
        if (c.bank) {
            gl_hd_bank_source_for_test(one_bank);
            ASSERT_EQ(gl_renderer_select_texture_bank(5), 1);
        }
        gl_renderer_set_hd_texture_mode(c.hd_mode);
        GL_BACKEND.set_color_modulation(128, 128, 128, 1);
        GL_BACKEND.draw_textured_rect(0, 0, 16, 16, 0, 0, 0, 490, 8 | (2 << 7));
        EXPECT_EQ(g_gl_batch.textured.count, c.bank ? 0 : 6) << "a bank primitive is flushed at once";
        flush_batches(k_site_read_display);
        EXPECT_EQ(s_fake.acquired, c.asked);
        EXPECT_EQ(s_fake.released, c.asked) << "every acquisition is released";
        if (c.asked) {
            EXPECT_EQ(s_fake.bounds.u_min, 0);
            EXPECT_EQ(s_fake.bounds.u_max, 15);
            EXPECT_EQ(s_fake.last_semi, 0);
        }
        int w = 0, h = 0;
        EXPECT_EQ(gl_renderer_hd_texture_cached(0x5EED, 3, &w, &h), c.replaced);
        // The GL surface itself (HD texture mode makes the processor copy the
        // authority for reads).
        uint8_t px[2][4] = {};
        g_glBindFramebuffer(GL_FRAMEBUFFER, g_gl_surfaces.target_fbo);
        g_glReadPixels(2 * g_gl_scale.target, 2 * g_gl_scale.target, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px[0]);
        g_glReadPixels(12 * g_gl_scale.target, 2 * g_gl_scale.target, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px[1]);
        gl_state_settle();
        if (!c.bank) {
            EXPECT_GT(px[0][0], c.replaced ? 200 : -1) << int(px[0][0]);
            EXPECT_LT(px[0][0], c.replaced ? 256 : 20) << "VRAM texel 0x8001 is almost black";
            EXPECT_NEAR(px[1][0], 66, 3) << "right half cut out: background stays";
        }
        gl_renderer_set_hd_texture_mode(0);
        if (c.bank) {
            gl_renderer_select_texture_bank(0);
            gl_hd_bank_source_for_test(nullptr);
        }
        EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
    }
    gl_renderer_hd_session_for_test(nullptr, nullptr);
    gl_renderer_clear_hd_texture_cache();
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
    for (int i = 0; i < 3; ++i) behind[i * 8 + 2] = 0.5;
    const int page = 8 | (2 << 7);
    gl_renderer_draw_projected_triangle(behind, page, 0, 0, 1, -1, 1);
    EXPECT_EQ(g_gl_batch.textured.count, 0);
    gl_renderer_draw_projected_triangle(front, page, 0, 0, 1, -1, 1);
    EXPECT_EQ(g_gl_batch.textured.count, 3);
    EXPECT_EQ(g_gl_triangle.xy_valid, 0);
    EXPECT_EQ(GL_BACKEND.vram_read(25, 25), 0x7C00);
    EXPECT_EQ(GL_BACKEND.vram_read(70, 70), 0);
    EXPECT_EQ(g_glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
