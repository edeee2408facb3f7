// Software triangles: coverage, shading, texturing, blending and masks.
#include <algorithm>
#include <cmath>

#include "tests/runtime/gpu/sw/sw_fixture.h"

namespace {

// 15-bit texture page at x = 512, y = 0 whose texel (u, v) is rgb(u & 31, v & 31, 1).
constexpr int k_page15 = (2 << 7) | 8;
void put_gradient_page(SwRaster*, std::vector<uint16_t>& a, std::vector<uint16_t>& b) {
    for (int v = 0; v < 256; v++)
        for (int u = 0; u < 256; u++) {
            const uint16_t t = rgb15(u & 31, v & 31, 1);
            a[(size_t)v * 1024 + 512 + u] = t;
            b[(size_t)v * 1024 + 512 + u] = t;
        }
}

// The triangle rules written out plainly, one row at a time: the edge x in
// 32.32 fixed point, and each attribute stepped along its edge in single
// precision (truncated toward zero first when `trunc`), the left end being the
// edge further left. False when the row has no span.
struct RowEnds {
    int xl, xr;
    float al[3], ar[3];
};
bool step_row(const int* x, const int* y, const int (*attr)[3], bool trunc, int row, RowEnds* out) {
    int o[3] = {0, 1, 2};
    std::stable_sort(o, o + 3, [&](int a, int b) { return y[a] < y[b]; });
    const int t = o[0], m = o[1], b = o[2];
    if (row < y[t] || row >= y[b]) return false;
    const auto edge_x = [&](int s, int e) {
        const int64_t dx = int64_t(x[e]) - x[s], dy = y[e] - y[s];
        const int64_t bias = dx > 0 ? dy - 1 : dx < 0 ? -(dy - 1) : 0;
        const int64_t step = dy > 0 ? (dx * 4294967296LL + bias) / dy : 0;
        return int((int64_t(x[s]) * 4294967296LL + 4294967296LL - 2048 + step * (row - y[s])) >> 32);
    };
    const auto edge_attr = [&](int s, int e, float* v) {
        const float f = float(row - y[s]) / float(std::max(y[e] - y[s], 1));
        for (int k = 0; k < 3; k++) {
            const float d = float(attr[e][k] - attr[s][k]) * f;
            v[k] = float(attr[s][k]) + (trunc ? float(int(d)) : d);
        }
    };
    const int ss = row < y[m] ? t : m, se = row < y[m] ? m : b;
    const int xa = edge_x(t, b), xb = edge_x(ss, se);
    if (xa == xb) return false;
    float va[3], vb[3];
    edge_attr(t, b, va);
    edge_attr(ss, se, vb);
    out->xl = std::min(xa, xb);
    out->xr = std::max(xa, xb);
    std::copy(xa < xb ? va : vb, (xa < xb ? va : vb) + 3, out->al);
    std::copy(xa < xb ? vb : va, (xa < xb ? vb : va) + 3, out->ar);
    return true;
}

}  // namespace

TEST_F(SwRaster, FlatTriangleCoverageOmitsBottomRowAndRightEdge) {
    be.draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x1234);
    for (int y = 0; y < 10; y++) expect_span(y, 0, 9 - y, 0x1234);
    EXPECT_TRUE(vram_as_expected("flat"));
}

TEST_F(SwRaster, FlatTriangleWithOffsetClipAndNegativeRows) {
    be.set_draw_area(2, 0, 6, 511);
    // Vertices above the top of VRAM: rows below 0 are skipped.
    be.draw_flat_triangle(0, -4, 10, -4, 0, 6, 0x0421);
    // Long edge x = 0; short edge from (10,-4) to (0,6): x = 6 - y on row y.
    for (int y = 0; y < 6; y++) {
        const int right = 6 - y - 1;
        if (right >= 2) expect_span(y, 2, right < 6 ? right : 6, 0x0421);
    }
    EXPECT_TRUE(vram_as_expected("flat_clip"));
}

TEST_F(SwRaster, DegenerateTrianglesDrawNothing) {
    be.draw_flat_triangle(0, 5, 10, 5, 20, 5, 0x7FFF);
    be.draw_gouraud_triangle(3, 3, 0x7FFF, 9, 3, 0x001F, 1, 3, 0x03E0);
    EXPECT_TRUE(vram_as_expected("degenerate"));
}

TEST_F(SwRaster, TexturedCollinearDrawsNothingButClearsOneShotState) {
    be.set_precise_triangle(1, 0, 0, 65536, 0, 0, 65536);
    be.set_perspective_triangle(1, 1.0f, 1.0f, 1.0f);
    ASSERT_EQ(Kelvane::g_precise_valid, 1);
    ASSERT_EQ(Kelvane::g_perspective_valid, 1);
    fill_both(512, 0, 16, 16, 0x7FFF);
    be.draw_textured_triangle(0, 0, 0, 0, 5, 5, 5, 5, 10, 10, 10, 10, 0, 0, k_page15);
    EXPECT_EQ(Kelvane::g_precise_valid, 0);
    EXPECT_EQ(Kelvane::g_perspective_valid, 0);
    EXPECT_TRUE(vram_as_expected("collinear"));
}

TEST_F(SwRaster, FlatSemiTransparencyModesAndSubtractCase) {
    // Mode 2 over white with colour 0x0421 takes one from each channel.
    both(0, 0, 0x7FFF);
    both(1, 0, 0x7FFF);
    be.set_semi_transparency(1, 2);
    be.draw_flat_triangle(0, 0, 4, 0, 0, 4, 0x0421);
    expect_span(0, 0, 1, 0x7BDE);
    expect_span(0, 2, 3, 0x0000);
    for (int y = 1; y < 4; y++) expect_span(y, 0, 3 - y, 0x0000);
    EXPECT_TRUE(vram_as_expected("mode2"));
}

TEST_F(SwRaster, GouraudVerticalGradientIsExact) {
    // Left colour red = y down both edges; every pixel of row y is red y.
    be.draw_gouraud_triangle(0, 0, rgb15(0, 0, 0), 32, 0, rgb15(0, 0, 0), 0, 16, rgb15(16, 0, 0));
    for (int y = 0; y < 16; y++) expect_span(y, 0, 32 - 2 * y - 1, rgb15(y, 0, 0));
    EXPECT_TRUE(vram_as_expected("gouraud_v"));
}

TEST_F(SwRaster, GouraudHorizontalGradientOnPowerOfTwoSpans) {
    be.draw_gouraud_triangle(0, 0, rgb15(0, 0, 31), 32, 0, rgb15(16, 8, 31), 0, 16, rgb15(0, 0, 31));
    // Rows whose spans are 32, 16, 8 and 4 wide have exact t values.
    for (int y : {0, 8, 12, 14}) {
        const int w = 32 - 2 * y;
        for (int x = 0; x < w; x++) {
            // Right end: red 16 - y, green 8 - y/2 (truncated along the edge).
            const int rr = 16 - y, gr = 8 + (int)(-8.0f * ((float)y / 16.0f));
            const int r = (int)((float)x / (float)w * (float)rr);
            const int g = (int)((float)x / (float)w * (float)gr);
            EXPECT_EQ(px(x, y), rgb15(r, g, 31)) << x << "," << y;
        }
    }
    EXPECT_EQ(px(0, 0), rgb15(0, 0, 31));
    EXPECT_EQ(px(31, 0), rgb15(15, 7, 31));
    EXPECT_EQ(px(16, 0), rgb15(8, 4, 31));
}

// A gradient worked out by hand. Vertices (0,0), (6,0), (0,3) with red 0, 31,
// 10, green 0, 0, 31, blue 31, 0, 0. Rows 0..2 are drawn; the long edge runs
// from (0,0) to (0,3) (x 0), the short one from (6,0) to (0,3) (x 6, 4, 2), so
// the spans are 6, 4 and 2 wide and the long edge is their left end.
// Edges, e = c_start + int((c_end - c_start) * f), f = 0, 1/3, 2/3:
//   left  red 0, 3 (3.33), 6 (6.67); green 0, 10, 20; blue 31, 21 (31 - 10.33), 11 (31 - 20.67)
//   right red 31, 24 (31 - 7.0), 17 (31 - 14.0); green 0, 10, 20; blue 0, 0, 0
// Spans, left + int(t * (right - left)), t = x / width:
//   row 0: red 31t -> 0, 5, 10, 15, 20, 25; blue 31 - 31t truncated toward 31 -> 31, 26, 21, 16, 11, 6
//   row 1: red 3 + 21t -> 3, 8, 13, 18; blue 21 - 21t -> 21, 16, 11, 6
//   row 2: red 6 + 11t -> 6, 11; blue 11 - 11t -> 11, 6
// A plane over the triangle would give blue 25, 20, 15, 10, 5 on row 0 and
// 20, 15, 10, 5 on row 1 (the fraction floored once instead of truncated at
// the edge and again toward the span's left value).
TEST_F(SwRaster, GouraudStepsEachEdgeThenTheSpanByHand) {
    std::fill(vram.begin(), vram.end(), uint16_t(0xFFFF));
    be.draw_gouraud_triangle(0, 0, rgb15(0, 0, 31), 6, 0, rgb15(31, 0, 0), 0, 3, rgb15(10, 31, 0));
    const int red[3][6] = {{0, 5, 10, 15, 20, 25}, {3, 8, 13, 18}, {6, 11}};
    const int blue[3][6] = {{31, 26, 21, 16, 11, 6}, {21, 16, 11, 6}, {11, 6}};
    const int green[3] = {0, 10, 20};
    const int width[3] = {6, 4, 2};
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < width[y]; x++)
            EXPECT_EQ(px(x, y), rgb15(red[y][x], green[y], blue[y][x])) << x << "," << y;
        EXPECT_EQ(px(width[y], y), 0xFFFF) << "right end of row " << y;
    }
    for (int x = 0; x < 8; x++) EXPECT_EQ(px(x, 3), 0xFFFF) << "bottom row";
}

TEST_F(SwRaster, GouraudStepsEachEdgeThenTheSpan) {
    // Every drawn pixel equals the edge-then-span steps written out per row.
    struct Case {
        int x[3], y[3];
        uint16_t c[3];
    };
    const Case cases[] = {
        {{0, 37, 5}, {0, 3, 29}, {rgb15(0, 31, 3), rgb15(31, 0, 17), rgb15(9, 14, 31)}},
        {{50, 10, 44}, {2, 20, 40}, {rgb15(1, 2, 3), rgb15(30, 29, 28), rgb15(16, 0, 31)}},
        {{3, 90, 60}, {60, 61, 2}, {rgb15(31, 31, 31), rgb15(0, 0, 0), rgb15(5, 25, 15)}},
        {{0, 99, 99}, {0, 0, 99}, {rgb15(0, 0, 31), rgb15(31, 17, 0), rgb15(3, 31, 9)}},
    };
    for (const Case& c : cases) {
        std::fill(vram.begin(), vram.end(), uint16_t(0xFFFF));
        be.draw_gouraud_triangle(c.x[0], c.y[0], c.c[0], c.x[1], c.y[1], c.c[1], c.x[2], c.y[2], c.c[2]);
        int attr[3][3];
        for (int i = 0; i < 3; i++)
            for (int k = 0; k < 3; k++) attr[i][k] = (c.c[i] >> (5 * k)) & 31;
        long drawn = 0;
        for (int y = 0; y < 100; y++) {
            RowEnds r;
            const bool has = step_row(c.x, c.y, attr, true, y, &r);
            for (int x = 0; x < 100; x++) {
                if (!has || x < r.xl || x >= r.xr) {
                    ASSERT_EQ(px(x, y), 0xFFFF) << x << "," << y;
                    continue;
                }
                ++drawn;
                const float t = float(x - r.xl) / float(r.xr - r.xl);
                uint16_t want = 0;
                for (int k = 0; k < 3; k++) {
                    const int l = int(r.al[k]), d = int(r.ar[k]) - l;
                    want |= uint16_t(std::clamp(l + int(t * float(d)), 0, 31) << (5 * k));
                }
                ASSERT_EQ(px(x, y), want) << x << "," << y;
            }
        }
        EXPECT_GT(drawn, 300);
    }
}

TEST_F(SwRaster, GouraudHasNoDither) {
    // A constant colour stays constant: no ordered pattern is added.
    be.draw_gouraud_triangle(0, 0, rgb15(7, 9, 11), 40, 0, rgb15(7, 9, 11), 0, 40, rgb15(7, 9, 11));
    for (int y = 0; y < 40; y++) expect_span(y, 0, 39 - y, rgb15(7, 9, 11));
    EXPECT_TRUE(vram_as_expected("no_dither"));
}

TEST_F(SwRaster, TexturedTriangleSamplesAffineCoordinates) {
    put_gradient_page(this, vram, expect);
    // u follows x and v follows y; rows with power-of-two spans are exact.
    be.draw_textured_triangle(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, 0, 0, k_page15);
    for (int y : {0, 8, 12, 14, 15}) {
        for (int x = 0; x < 16 - y; x++) EXPECT_EQ(px(x, y), rgb15(x, y, 1)) << x << "," << y;
        EXPECT_EQ(px(16 - y, y), 0);
    }
    EXPECT_EQ(px(0, 16), 0);
}

TEST_F(SwRaster, TexturedCoordinatesStepEachEdgeThenTheSpan) {
    // u and v step along the edges in single precision, then across the
    // span; each drawn pixel shows the texel at both truncated.
    struct Case {
        int x[3], y[3], u[3], v[3];
    };
    const Case cases[] = {
        {{2, 41, 7}, {1, 6, 37}, {1, 40, 5}, {2, 6, 36}},
        {{60, 5, 48}, {3, 30, 55}, {90, 10, 60}, {0, 25, 70}},
        {{10, 70, 30}, {60, 58, 2}, {200, 140, 170}, {100, 90, 10}},
    };
    put_gradient_page(this, vram, expect);
    for (const Case& c : cases) {
        for (int y = 0; y < 100; y++) std::fill(vram.begin() + y * 1024, vram.begin() + y * 1024 + 100, uint16_t(0));
        be.draw_textured_triangle(c.x[0], c.y[0], c.u[0], c.v[0], c.x[1], c.y[1], c.u[1], c.v[1], c.x[2], c.y[2],
                                  c.u[2], c.v[2], 0, 0, k_page15);
        const int attr[3][3] = {{c.u[0], c.v[0], 0}, {c.u[1], c.v[1], 0}, {c.u[2], c.v[2], 0}};
        long drawn = 0;
        for (int y = 0; y < 100; y++) {
            RowEnds r;
            const bool has = step_row(c.x, c.y, attr, false, y, &r);
            for (int x = 0; x < 100; x++) {
                if (!has || x < r.xl || x >= r.xr) {
                    ASSERT_EQ(px(x, y), 0) << x << "," << y;
                    continue;
                }
                ++drawn;
                const float t = float(x - r.xl) / float(r.xr - r.xl);
                const float u = r.al[0] + (r.ar[0] - r.al[0]) * t, v = r.al[1] + (r.ar[1] - r.al[1]) * t;
                ASSERT_EQ(px(x, y), rgb15(int(u) & 31, int(v) & 31, 1)) << x << "," << y << " u " << u << " v " << v;
            }
        }
        EXPECT_GT(drawn, 400);
    }
}

TEST_F(SwRaster, TexturedTransparentTexelNeverWrites) {
    fill_both(512, 0, 16, 16, 0x0000);
    fill_both(0, 0, 16, 16, 0x1111);
    be.set_mask_bits(1, 0);
    be.draw_textured_triangle(0, 0, 0, 0, 16, 0, 15, 0, 0, 16, 0, 15, 0, 0, k_page15);
    EXPECT_TRUE(vram_as_expected("transparent"));
}

TEST_F(SwRaster, TexturedBlendsOnlyTexelsWithBit15) {
    // Left half of the texture has bit 15 (semi-transparent), right half not.
    for (int u = 0; u < 16; u++)
        for (int v = 0; v < 16; v++) both(512 + u, v, u < 8 ? (uint16_t)(0x8000 | rgb15(10, 10, 10)) : rgb15(10, 10, 10));
    fill_both(0, 0, 16, 16, rgb15(20, 4, 0));
    be.set_semi_transparency(1, 1);
    be.draw_textured_rect(0, 0, 16, 16, 0, 0, 0, 0, k_page15);
    for (int y = 0; y < 16; y++) {
        expect_span(y, 0, 7, 0x8000 | rgb15(30, 14, 10));
        expect_span(y, 8, 15, rgb15(10, 10, 10));
    }
    EXPECT_TRUE(vram_as_expected("semi_texels"));
}

TEST_F(SwRaster, MaskCheckProtectsPixelsAlsoAtHighResolution) {
    be.set_scale(2);
    // Protect (2, 2) on both surfaces through a masked write.
    be.vram_write(2, 2, 0x8000 | 0x0155);
    both(2, 2, 0x8000 | 0x0155);
    be.set_mask_bits(0, 1);
    be.draw_flat_triangle(0, 0, 8, 0, 0, 8, 0x03E0);
    for (int y = 0; y < 8; y++) expect_span(y, 0, 7 - y, 0x03E0);
    ex(2, 2) = 0x8000 | 0x0155;
    EXPECT_TRUE(vram_as_expected("mask_check"));
    const uint16_t* hr = sw_renderer_hr_pixels();
    for (int j = 4; j < 6; j++)
        for (int i = 4; i < 6; i++) EXPECT_EQ(hr[(size_t)j * 2048 + i], 0x8000 | 0x0155);
    EXPECT_EQ(hr[0], 0x03E0);
}

TEST_F(SwRaster, MaskSetMarksDrawnPixels) {
    be.set_mask_bits(1, 0);
    be.draw_flat_triangle(0, 0, 4, 0, 0, 4, 0x0001);
    for (int y = 0; y < 4; y++) expect_span(y, 0, 3 - y, 0x8001);
    EXPECT_TRUE(vram_as_expected("mask_set"));
}

TEST_F(SwRaster, HighResolutionTriangleAtEveryScale) {
    for (int s = 2; s <= 4; s++) {
        be.set_scale(s);
        be.draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x7C00);
        const uint16_t* hr = sw_renderer_hr_pixels();
        const int hw = 1024 * s;
        // Vertices (0,0), (10s,0), (0,10s): row y covers 0 .. 10s - y - 1.
        for (int y = 0; y < 10 * s + 1; y++)
            for (int x = 0; x < 10 * s + 1; x++) {
                const bool in = y < 10 * s && x < 10 * s - y;
                EXPECT_EQ(hr[(size_t)y * hw + x], in ? 0x7C00 : 0) << "s" << s << " " << x << "," << y;
            }
    }
}

TEST_F(SwRaster, PreciseVerticesChangeOnlyTheHighResolutionSurface) {
    be.set_scale(2);
    be.draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x7C00);
    const std::vector<uint16_t> plain = vram;
    std::fill(vram.begin(), vram.end(), 0);
    be.set_scale(2);
    // Same triangle moved half a pixel right in sub-pixel terms.
    be.set_precise_triangle(1, 32768, 0, 10 * 65536 + 32768, 0, 32768, 10 * 65536);
    be.draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x7C00);
    EXPECT_TRUE(kelvane_test::images_match(vram.data(), plain.data(), 1024, 0, 0, 1024, 512, "precise_1x"));
    const uint16_t* hr = sw_renderer_hr_pixels();
    EXPECT_EQ(hr[0], 0);
    EXPECT_EQ(hr[1], 0x7C00);
    EXPECT_EQ(hr[20], 0x7C00);
    EXPECT_EQ(Kelvane::g_precise_valid, 0);
}

TEST_F(SwRaster, PerspectiveWithNonPositiveWeightStaysAffine) {
    put_gradient_page(this, vram, expect);
    be.draw_textured_triangle(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, 0, 0, k_page15);
    const std::vector<uint16_t> affine = vram;
    std::fill(vram.begin(), vram.begin() + 512, 0);
    for (int y = 0; y < 16; y++) std::fill(vram.begin() + y * 1024, vram.begin() + y * 1024 + 16, 0);
    be.set_perspective_triangle(1, 0.0f, 1.0f, 1.0f);
    be.draw_textured_triangle(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, 0, 0, k_page15);
    EXPECT_TRUE(kelvane_test::images_match(vram.data(), affine.data(), 1024, 0, 0, 32, 32, "persp_affine"));
}

TEST_F(SwRaster, PerspectiveWeightsBendTextureCoordinates) {
    put_gradient_page(this, vram, expect);
    const uint32_t count0 = sw_perspective_triangle_count();
    // Equal weights give the affine picture exactly.
    be.draw_textured_triangle(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, 0, 0, k_page15);
    const std::vector<uint16_t> affine = vram;
    be.set_perspective_triangle(1, 2.0f, 2.0f, 2.0f);
    be.draw_textured_triangle(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, 0, 0, k_page15);
    EXPECT_TRUE(kelvane_test::images_match(vram.data(), affine.data(), 1024, 0, 0, 32, 32, "persp_equal"));
    // A far right vertex (small weight) pulls u toward the left end on row 0:
    // at x = 8, u = (8/16 * 16 * 0.25) / (1 + (0.25 - 1) * 0.5) = 2 / 0.625 = 3.2.
    be.set_perspective_triangle(1, 1.0f, 0.25f, 1.0f);
    be.draw_textured_triangle(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, 0, 0, k_page15);
    EXPECT_EQ(px(8, 0), rgb15(3, 0, 1));
    EXPECT_EQ(px(0, 0), rgb15(0, 0, 1));
    EXPECT_EQ(sw_perspective_triangle_count(), count0 + 2);
}

TEST_F(SwRaster, ShadedTexturedNeutralColourAndModulation) {
    for (int u = 0; u < 16; u++)
        for (int v = 0; v < 16; v++) both(512 + u, v, rgb15(16, 8, 4));
    be.draw_shaded_textured_triangle(0, 0, 0, 0, 0x808080, 16, 0, 15, 0, 0x808080, 0, 16, 0, 15, 0x808080, 0, 0,
                                     k_page15, 0);
    for (int y = 0; y < 16; y++) expect_span(y, 0, 15 - y, rgb15(16, 8, 4));
    EXPECT_TRUE(vram_as_expected("shaded_neutral"));
    // Full-bright vertex colour 0xF8F8F8 (31) doubles and saturates.
    be.draw_shaded_textured_triangle(32, 0, 0, 0, 0xF8F8F8, 48, 0, 15, 0, 0xF8F8F8, 32, 16, 0, 15, 0xF8F8F8, 0, 0,
                                     k_page15, 0);
    for (int y = 0; y < 16; y++) expect_span(y, 32, 47 - y, rgb15(31, 15, 7));
    // The raw argument bypasses modulation for this triangle only.
    be.draw_shaded_textured_triangle(64, 0, 0, 0, 0x000000, 80, 0, 15, 0, 0x000000, 64, 16, 0, 15, 0x000000, 0, 0,
                                     k_page15, 1);
    for (int y = 0; y < 16; y++) expect_span(y, 64, 79 - y, rgb15(16, 8, 4));
    EXPECT_EQ(Kelvane::g_raw_texture, 0);
    EXPECT_TRUE(vram_as_expected("shaded_mod"));
}

TEST_F(SwRaster, TexturedGlobalModulationUsesFiveBits) {
    for (int u = 0; u < 16; u++)
        for (int v = 0; v < 16; v++) both(512 + u, v, rgb15(16, 31, 2));
    // 0x0F >> 3 = 1, so red becomes (16 * 1) >> 4 = 1 with no extra precision.
    be.set_color_modulation(0x0F, 255, 64, 0);
    be.draw_textured_triangle(0, 0, 0, 0, 8, 0, 7, 0, 0, 8, 0, 7, 0, 0, k_page15);
    for (int y = 0; y < 8; y++) expect_span(y, 0, 7 - y, rgb15(1, 31, 1));
    EXPECT_TRUE(vram_as_expected("mod5"));
}

// Texels that depend only on the row make every pixel's texel known exactly,
// so the four-pixel store can be checked against the one-pixel rules for every
// blending mode, modulation and mask setting, over a random background.
TEST_F(SwRaster, TexturedStoreRulesHoldForEveryVariant) {
    uint32_t seed = 12345;
    auto rnd = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return (uint16_t)(seed >> 16);
    };
    for (int depth = 0; depth < 3; depth++)
        for (int mode = -1; mode < 4; mode++)
            for (int masks = 0; masks < 4; masks++)
                for (int kind = 0; kind < 3; kind++) {
                    // Texture column 0 of page x = 512 and a CLUT at (0, 500).
                    for (int v = 0; v < 16; v++) {
                        uint16_t t = rnd();
                        if (v % 5 == 0) t = 0;
                        px(512, v) = t;
                    }
                    for (int i = 0; i < 256; i++) px(i, 500) = (i % 7 == 0) ? 0 : rnd();
                    for (int y = 0; y < 16; y++)
                        for (int x = 0; x < 40; x++) px(x, y) = rnd();
                    expect = vram;
                    be.set_semi_transparency(mode >= 0, mode < 0 ? 0 : mode);
                    be.set_mask_bits(masks & 1, masks >> 1);
                    const int texpage = 8 | (depth << 7);
                    const uint32_t colour = 0x30A0F8;  // modulation 31, 20, 6
                    int mr = 16, mg = 16, mb = 16, raw = 0;
                    if (kind == 0) {
                        be.set_color_modulation(0xF8, 0xA0, 0x30, 0);
                        be.draw_textured_triangle(0, 0, 0, 0, 32, 0, 0, 0, 0, 16, 0, 16, 0, 500, texpage);
                        mr = 31, mg = 20, mb = 6;
                    } else {
                        raw = kind == 2;
                        be.draw_shaded_textured_triangle(0, 0, 0, 0, colour, 32, 0, 0, 0, colour, 0, 16, 0, 16,
                                                         colour, 0, 500, texpage, raw);
                        mr = 31, mg = 20, mb = 6;
                    }
                    const Kelvane::SwTexSource src = Kelvane::tex_source(texpage, 0, 500);
                    for (int y = 0; y < 16; y++)
                        for (int x = 0; x < 32 - 2 * y; x++)
                            Kelvane::store_textured(&ex(x, y), Kelvane::tex_fetch(src, 0, y), mr, mg, mb, raw);
                    ASSERT_TRUE(kelvane_test::images_match(vram.data(), expect.data(), 1024, 0, 0, 40, 16,
                                                           "variant_d" + std::to_string(depth) + "_m" +
                                                               std::to_string(mode) + "_k" + std::to_string(masks) +
                                                               "_" + std::to_string(kind)));
                }
}
