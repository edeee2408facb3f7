// Texel fetch through pages, CLUTs and the texture window; bilinear samples;
// modulation and the four blending modes.
#include "tests/runtime/gpu/sw/sw_fixture.h"

namespace {
// Texture page attribute from page x (64-pixel units), y bit and depth.
constexpr int page(int px, int py, int depth) { return px | (py << 4) | (depth << 7); }
}  // namespace

TEST_F(SwRaster, FourBitTexelReadsNibbleThroughClut) {
    // Page x = 128 (unit 2), row 0. u = 5 lives in halfword 1, bits 4-7.
    px(128 + 1, 0) = 0x00A0;
    px(512 + 10, 480) = 0x1234;
    const Kelvane::SwTexSource s = Kelvane::tex_source(page(2, 0, 0), 512, 480);
    EXPECT_EQ(Kelvane::tex_fetch(s, 5, 0), 0x1234);
}

TEST_F(SwRaster, EightBitTexelReadsHighByteAtPageEnd) {
    // u = 255 lives in halfword 127, bits 8-15; page y bit selects row 256 + v.
    px(64 + 127, 256 + 3) = 0x3700;
    px(0x37, 500) = 0x7ABC;
    const Kelvane::SwTexSource s = Kelvane::tex_source(page(1, 1, 1), 0, 500);
    EXPECT_EQ(Kelvane::tex_fetch(s, 255, 3), 0x7ABC);
}

TEST_F(SwRaster, FifteenBitTexelWrapsAtVramEdge) {
    // Page x = 960: u = 100 lands on column (960 + 100) AND 1023 = 36.
    px(36, 7) = 0x4321;
    const Kelvane::SwTexSource s = Kelvane::tex_source(page(15, 0, 2), 0, 0);
    EXPECT_EQ(Kelvane::tex_fetch(s, 100, 7), 0x4321);
    const Kelvane::SwTexSource s3 = Kelvane::tex_source(page(15, 0, 3), 0, 0);
    EXPECT_EQ(Kelvane::tex_fetch(s3, 100, 7), 0x4321);
}

TEST_F(SwRaster, ClutWrapsWithinItsRow) {
    px(0, 0) = 20;  // 8-bit index 20 at u = 0
    px(4, 9) = 0x5555;
    const Kelvane::SwTexSource s = Kelvane::tex_source(page(0, 0, 1), 1008, 9);
    EXPECT_EQ(Kelvane::tex_fetch(s, 0, 0), 0x5555);
}

TEST_F(SwRaster, TextureWindowRemapsCoordinates) {
    for (int u = 0; u < 16; u++) px(512 + u, 0) = (uint16_t)(u + 1);
    be.set_texture_window(1u | (1u << 10));  // mask x 1, offset x 1
    const Kelvane::SwTexSource s = Kelvane::tex_source(page(8, 0, 2), 0, 0);
    EXPECT_EQ(Kelvane::tex_fetch(s, 0, 0), 9);  // u 0 -> 8
    EXPECT_EQ(Kelvane::tex_fetch(s, 8, 0), 9);  // u 8 -> 8
    EXPECT_EQ(Kelvane::tex_fetch(s, 7, 0), 16);  // bits outside the mask pass
    be.set_texture_window(0);
    const Kelvane::SwTexSource plain = Kelvane::tex_source(page(8, 0, 2), 0, 0);
    EXPECT_EQ(Kelvane::tex_fetch(plain, 0, 0), 1);
}

TEST_F(SwRaster, SpriteWithTextureWindowRepeatsTile) {
    // 8x8 window at offset (8, 0) inside a 15-bit page: u wraps within 8..15.
    for (int u = 0; u < 32; u++) both(512 + u, 0, (uint16_t)(0x100 + u));
    be.set_texture_window(1u | (1u << 10));
    be.draw_textured_rect(0, 100, 32, 1, 0, 0, 0, 0, page(8, 0, 2));
    for (int x = 0; x < 32; x++) ex(x, 100) = (uint16_t)(0x100 + ((x & ~8) | 8));
    EXPECT_TRUE(vram_as_expected("window_sprite"));
}

TEST_F(SwRaster, BilinearTransparentBaseAndExactTexel) {
    be.set_texture_filter(1);
    Kelvane::g_uv_lim[0] = 0;
    Kelvane::g_uv_lim[1] = 0;
    Kelvane::g_uv_lim[2] = 255;
    Kelvane::g_uv_lim[3] = 255;
    px(512 + 4, 4) = 0x0000;
    px(512 + 5, 4) = 0x7FFF;
    px(512 + 4, 5) = 0x7FFF;
    px(512 + 6, 6) = 0x1234;
    px(512 + 7, 6) = 0x7FFF;
    const Kelvane::SwTexSource s = Kelvane::tex_source(page(8, 0, 2), 0, 0);
    EXPECT_EQ(Kelvane::tex_fetch_bilinear(s, 4.9f, 4.9f), 0);
    EXPECT_EQ(Kelvane::tex_fetch_bilinear(s, 6.5f, 6.5f), 0x1234);
}

TEST_F(SwRaster, BilinearMixesNeighboursAndVotesBit15) {
    px(512 + 0, 0) = rgb15(0, 0, 0) | 0x8000;
    px(512 + 1, 0) = rgb15(31, 0, 0);
    px(512 + 0, 1) = rgb15(0, 0, 0) | 0x8000;
    px(512 + 1, 1) = rgb15(31, 0, 0);
    Kelvane::g_uv_lim[0] = 0;
    Kelvane::g_uv_lim[1] = 0;
    Kelvane::g_uv_lim[2] = 255;
    Kelvane::g_uv_lim[3] = 255;
    const Kelvane::SwTexSource s = Kelvane::tex_source(page(8, 0, 2), 0, 0);
    // u = 1.0: base (1, v), fu = 0 -> neighbour column 0 with weight 128 of 256.
    // v = 0.5: exactly on the row, so only the two columns mix, half and half.
    const uint16_t t = Kelvane::tex_fetch_bilinear(s, 1.0f, 0.5f);
    EXPECT_EQ(t & 31, 15);  // (31 * 128 + 0 * 128) / 256
    EXPECT_EQ(t & 0x8000, 0x8000);  // 2 * 128 >= 256
    // Clamped bounds keep the neighbour on the base texel.
    Kelvane::g_uv_lim[0] = 1;
    EXPECT_EQ(Kelvane::tex_fetch_bilinear(s, 1.0f, 0.5f), rgb15(31, 0, 0));
}

TEST(SwBlend, ModesPerChannel) {
    const uint16_t back = rgb15(20, 10, 4), front = rgb15(8, 30, 31);
    EXPECT_EQ(Kelvane::blend_pixels(back, front, 0), rgb15(14, 20, 17));
    EXPECT_EQ(Kelvane::blend_pixels(back, front, 1), rgb15(28, 31, 31));
    EXPECT_EQ(Kelvane::blend_pixels(back, front, 2), rgb15(12, 0, 0));
    EXPECT_EQ(Kelvane::blend_pixels(back, front, 3), rgb15(22, 17, 11));
    EXPECT_EQ(Kelvane::blend_pixels(back, front | 0x8000, 5), front);
    EXPECT_EQ(Kelvane::blend_pixels(rgb15(30, 0, 0), rgb15(7, 0, 0), 3), rgb15(31, 0, 0));
    EXPECT_EQ(Kelvane::blend_pixels(rgb15(30, 0, 0), rgb15(3, 0, 0), 3), rgb15(30, 0, 0));
    // Bit 15 of either input never leaks into the result.
    EXPECT_EQ(Kelvane::blend_pixels(0x8000 | back, 0x8000 | front, 0) & 0x8000, 0);
}

TEST(SwBlend, ModulationSaturatesAtFiveBits) {
    EXPECT_EQ(Kelvane::modulate(rgb15(16, 0, 0), 31, 16, 16), rgb15(31, 0, 0));
    EXPECT_EQ(Kelvane::modulate(rgb15(16, 9, 31), 16, 16, 16), rgb15(16, 9, 31));
    EXPECT_EQ(Kelvane::modulate(rgb15(15, 31, 31), 31, 0, 8), rgb15(29, 0, 15));
}

TEST_F(SwRaster, FlatRectSemiTransparencyAllModes) {
    for (int mode = 0; mode < 4; mode++) {
        fill_both(mode * 8, 0, 8, 8, rgb15(20, 10, 4));
        be.set_semi_transparency(1, mode);
        be.draw_flat_rect(mode * 8, 0, 8, 8, rgb15(8, 30, 31));
        const uint16_t want[4] = {rgb15(14, 20, 17), rgb15(28, 31, 31), rgb15(12, 0, 0), rgb15(22, 17, 11)};
        for (int y = 0; y < 8; y++) expect_span(y, mode * 8, mode * 8 + 7, want[mode]);
    }
    EXPECT_TRUE(vram_as_expected("flat_modes"));
}

TEST_F(SwRaster, SpriteFourBitClutAllModesAndMask) {
    // 4-bit page at x = 256: texels 0..15 repeat along u; CLUT at (0, 500):
    // index 0 transparent, odd indices semi-transparent.
    for (int v = 0; v < 16; v++)
        for (int hw = 0; hw < 4; hw++) both(256 + hw, v, 0x3210 + 0x4444 * hw);
    for (int i = 0; i < 16; i++) both(i, 500, i == 0 ? 0 : (uint16_t)(rgb15(i, i, i) | ((i & 1) ? 0x8000 : 0)));
    for (int mode = 0; mode < 4; mode++) {
        const int y0 = 20 + mode * 20;
        fill_both(0, y0, 16, 16, rgb15(20, 10, 4));
        be.set_semi_transparency(1, mode);
        be.draw_textured_rect(0, y0, 16, 16, 0, 0, 0, 500, page(4, 0, 0) | (mode << 5));
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                const int idx = x;  // nibble x of the row holds index x
                if (idx == 0) continue;
                const uint16_t t = (uint16_t)(rgb15(idx, idx, idx) | ((idx & 1) ? 0x8000 : 0));
                uint16_t c = t & 0x7FFF;
                if (t & 0x8000) c = Kelvane::blend_pixels(rgb15(20, 10, 4), c, mode);
                ex(x, y0 + y) = (uint16_t)(c | (t & 0x8000));
            }
    }
    EXPECT_TRUE(vram_as_expected("sprite4_modes"));
    // With the mask check on, a second sprite leaves every pixel with bit 15.
    expect = vram;
    be.set_mask_bits(1, 1);
    be.set_semi_transparency(0, 0);
    be.draw_textured_rect(0, 20, 16, 16, 0, 0, 0, 500, page(4, 0, 0));
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            if (x != 0 && !(ex(x, 20 + y) & 0x8000)) ex(x, 20 + y) = (uint16_t)(0x8000 | rgb15(x, x, x));
    EXPECT_TRUE(vram_as_expected("sprite4_mask"));
}

TEST_F(SwRaster, FilteredDrawsOfUniformTextureKeepTheTexel) {
    for (int v = 0; v < 32; v++)
        for (int u = 0; u < 32; u++) both(512 + u, v, rgb15(9, 18, 27));
    be.set_texture_filter(1);
    ASSERT_EQ(be.texture_filter(), 1);
    be.draw_textured_rect(0, 100, 16, 16, 4, 4, 0, 0, page(8, 0, 2));
    be.draw_textured_triangle(0, 200, 0, 0, 16, 200, 16, 0, 0, 216, 0, 16, 0, 0, page(8, 0, 2));
    be.draw_textured_rect_scaled(40, 100, 20, 10, 0, 0, 8, 8, 0, 0, page(8, 0, 2));
    for (int y = 0; y < 16; y++) {
        expect_span(100 + y, 0, 15, rgb15(9, 18, 27));
        expect_span(200 + y, 0, 15 - y, rgb15(9, 18, 27));
    }
    for (int y = 0; y < 10; y++) expect_span(100 + y, 40, 59, rgb15(9, 18, 27));
    EXPECT_TRUE(vram_as_expected("filtered_uniform"));
    // The sprite set the clamp bounds from its corners.
    EXPECT_EQ(Kelvane::g_uv_lim[0], 0);
    EXPECT_EQ(Kelvane::g_uv_lim[2], 8 - 1);
}

TEST_F(SwRaster, FilteredSpriteBlendsAtTexelEdges) {
    // Two texels, red 0 and red 16; a 1x sprite samples at u + 0.484375, so the
    // first pixel mixes its own texel with its left neighbour (clamped away).
    both(512, 0, rgb15(1, 0, 0));
    both(513, 0, rgb15(17, 0, 0));
    be.set_texture_filter(1);
    be.draw_textured_rect(0, 300, 2, 1, 0, 0, 0, 0, page(8, 0, 2));
    // Pixel 0: base 0, fu = 124 -> neighbour u - 1 clamped to 0: red 1.
    EXPECT_EQ(px(0, 300), rgb15(1, 0, 0));
    // Pixel 1: base 1, neighbour 0 with weight 4 of 256: (17*252 + 1*4) / 256 = 16.
    EXPECT_EQ(px(1, 300), rgb15(16, 0, 0));
}
