/*
 * Pins down the two float codes that carry a triangle's depth with its flag bits, first by
 * encoding and decoding a sweep of depths, then against fixed code values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/gl/draw/gl_depth_code.h"

namespace {

// Every depth from 1 to 70,000 with every flag combination survives both
// codes: whole depths exactly up to 65535, within the lost low bits above.
TEST(GlDepthCode, RoundTrips) {
    for (int z = 1; z <= 70000; ++z)
        for (int f = 0; f < 8; ++f) {
            const int mask = f & 1, p = (f >> 1) & 1, dither = (f >> 2) & 1;
            const float sz = float(z);
            // Above 65535 the error may grow with depth, to about 0.07 at 70000.
            const float tol = z <= 65535 ? 0.0f : sz * 1e-6f;
            const GlDepthCode g = gl_geo_depth_decode(gl_geo_depth_code(mask, sz, p, dither));
            ASSERT_EQ(g.mask, mask) << z;
            ASSERT_EQ(g.p, p) << z;
            ASSERT_EQ(g.dither, dither) << z;
            ASSERT_EQ(g.clear, 0);
            ASSERT_LE(std::fabs(g.sz - sz), tol) << z;
            // The texture code takes no dither flag, so these passes would only repeat it.
            if (dither) continue;
            const GlDepthCode t = gl_tex_depth_decode(gl_tex_depth_code(sz, p));
            ASSERT_EQ(t.p, p) << z;
            ASSERT_LE(std::fabs(t.sz - sz), tol) << z;
        }
}

TEST(GlDepthCode, Table) {
    struct {
        int mask, p, dither;
        // Expected codes add mask, twice the depth, 131072 for p and 262144 for dither: 1 + 10 +
        // 131072 = 131083.
        float sz, code;
    } geo[] = {
        {0, 0, 0, 0.0f, 0.0f},        {1, 0, 0, 0.0f, 1.0f},         {1, 0, 1, 0.0f, 262145.0f},
        {0, 0, 0, 5.0f, 10.0f},       {1, 1, 0, 5.0f, 131083.0f},    {0, 0, 0, 65535.0f, 131070.0f},
        {0, 1, 1, 65535.0f, 524286.0f},
    };
    for (const auto& c : geo) EXPECT_EQ(gl_geo_depth_code(c.mask, c.sz, c.p, c.dither), c.code) << c.sz;
    EXPECT_LT(gl_geo_depth_code(0, 70000.0f, 0, 0), 0.0f);
    // Minus one is the clear marker, though large depths also encode as negative.
    EXPECT_EQ(gl_geo_depth_decode(-1.0f).clear, 1);
    EXPECT_EQ(gl_tex_depth_code(0.0f, 1), 1.0f);
    EXPECT_EQ(gl_tex_depth_code(7.0f, 0), -7.0f);
    // Here p adds 65536 before negation: -(7 + 65536).
    EXPECT_EQ(gl_tex_depth_code(7.0f, 1), -65543.0f);
    EXPECT_GT(gl_tex_depth_code(70000.0f, 0), 1.5f);
}

}  // namespace
