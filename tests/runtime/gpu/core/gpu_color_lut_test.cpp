/*
 * Checks the conversion of 15-bit colours to 8-bit channels: looking up screen kinds by name, the
 * plain passthrough, and the curves and gamuts of the simulated screens. Each table is built from
 * a ColorLutConfig, or from null for the default, and read one colour at a time through
 * color_lut_map555.
 */
#include <gtest/gtest.h>

#include "runtime/gpu/core/color_lut.h"

namespace {

// Owns one table and destroys it even when a failed ASSERT leaves the test early. Do not copy a
// guard: both copies would destroy the same table.
struct LutGuard {
    ColorLut* lut;
    explicit LutGuard(ColorLut* l) : lut(l) {}
    ~LutGuard() { color_lut_destroy(lut); }
};

// Matching is case-sensitive, and a failed lookup leaves the output alone, hence the 9 that must
// survive. A known name with no output pointer also counts as failure.
TEST(ColorLut, KindNamesAreExact) {
    int k = 9;
    EXPECT_EQ(screen_kind_from_name("CRT", &k), 0);
    EXPECT_EQ(k, 9);
    EXPECT_EQ(screen_kind_from_name(nullptr, &k), 0);
    EXPECT_EQ(screen_kind_from_name("crt", nullptr), 0);
    const char* names[] = {"raw", "crt", "composite", "trinitron"};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(screen_kind_from_name(names[i], &k), 1);
        EXPECT_EQ(k, i);
    }
}

TEST(ColorLut, PassthroughExpandsFiveBits) {
    LutGuard g(color_lut_create(nullptr));
    ASSERT_NE(g.lut, nullptr);
    EXPECT_EQ(color_lut_is_passthrough(g.lut), 1);
    uint8_t r, gg, b;
    color_lut_map555(g.lut, 0x7FFF, &r, &gg, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(gg, 255);
    EXPECT_EQ(b, 255);
    color_lut_map555(g.lut, 0x0000, &r, &gg, &b);
    EXPECT_EQ(r | gg | b, 0);
    // Red 1, green 16, blue 31. Repeating the top three bits below the five gives 8, 128 + 4 = 132
    // and 248 + 7 = 255.
    color_lut_map555(g.lut, 1 | 16 << 5 | 31 << 10, &r, &gg, &b);
    EXPECT_EQ(r, 8);
    EXPECT_EQ(gg, 132);
    EXPECT_EQ(b, 255);
    // An explicit kind 0 must behave like the null config above.
    ColorLutConfig raw{0, -1.0, 0};
    LutGuard g2(color_lut_create(&raw));
    EXPECT_EQ(color_lut_is_passthrough(g2.lut), 1);
    EXPECT_EQ(color_lut_is_passthrough(nullptr), 0);
}

TEST(ColorLut, ScreenKindsWhiteAndBlack) {
    struct {
        int kind;
        uint8_t white, black;
    } rows[] = {{1, 246, 13}, {2, 244, 0}, {3, 249, 0}};
    for (auto row : rows) {
        ColorLutConfig cfg{row.kind, -1.0, 0};
        LutGuard g(color_lut_create(&cfg));
        ASSERT_NE(g.lut, nullptr);
        EXPECT_EQ(color_lut_is_passthrough(g.lut), 0);
        uint8_t r, gg, b;
        color_lut_map555(g.lut, 0x7FFF, &r, &gg, &b);
        EXPECT_EQ(r, row.white) << row.kind;
        EXPECT_EQ(gg, row.white) << row.kind;
        EXPECT_EQ(b, row.white) << row.kind;
        if (row.kind == 1) {
            color_lut_map555(g.lut, 0, &r, &gg, &b);
            EXPECT_EQ(r, 13);
            EXPECT_EQ(gg, 13);
            EXPECT_EQ(b, 13);
        }
        // Bit 15 plays no part.
        uint8_t r2, g2, b2;
        color_lut_map555(g.lut, 0x8000 | 0x1234, &r, &gg, &b);
        color_lut_map555(g.lut, 0x1234, &r2, &g2, &b2);
        EXPECT_EQ(r, r2);
        EXPECT_EQ(gg, g2);
        EXPECT_EQ(b, b2);
    }
}

TEST(ColorLut, PrimariesConvertAcrossGamuts) {
    // The second config differs from the first only in its last field and the third only in its
    // middle one, so each comparison below isolates a single setting.
    ColorLutConfig srgb{1, -1.0, 0}, p3{1, -1.0, 1}, strong{1, 1.0, 0};
    LutGuard a(color_lut_create(&srgb)), b(color_lut_create(&p3)), c(color_lut_create(&strong));
    uint8_t r1, g1, b1, r2, g2, b2, r3, g3, b3;
    color_lut_map555(a.lut, 31, &r1, &g1, &b1);  // pure red
    color_lut_map555(b.lut, 31, &r2, &g2, &b2);
    // 0x4210 has 16 in all three channels.
    color_lut_map555(c.lut, 0x4210, &r3, &g3, &b3);  // mid grey at gamma 2.8
    EXPECT_GT(r1, 200);
    EXPECT_LT(r2, r1);  // the wider P3 red needs less of itself
    uint8_t rm, gm, bm;
    color_lut_map555(a.lut, 0x4210, &rm, &gm, &bm);
    EXPECT_LT(r3, rm);  // a stronger gamma darkens mid tones
}

}  // namespace
