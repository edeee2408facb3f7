#include <gtest/gtest.h>

#include "render/gl/draw/gl_aspect.h"

namespace {

struct FitCase {
    int native_w, limit, k, num, den;
    bool changed;
    int want_num, want_den;
};

TEST(GlWideAspect, FitTable) {
    const FitCase cases[] = {
        // 21:9 on 320 columns needs 560; at 4x under 2048 the widest surface is 512.
        {320, 2048, 4, 21, 9, true, 511, 240},
        // 16:9 needs 426, which fits.
        {320, 2048, 4, 16, 9, false, 16, 9},
        // A larger limit holds 21:9.
        {320, 8192, 4, 21, 9, false, 21, 9},
        {320, 8192, 4, 16, 9, false, 16, 9},
        // 4:3 and narrower never change.
        {320, 2048, 4, 4, 3, false, 4, 3},
        {320, 2048, 4, 1, 1, false, 1, 1},
        // 640 columns already fill the 512-column cap: back to 4:3.
        {640, 2048, 4, 16, 9, true, 4, 3},
        // A limit below 512 rows at the scale leaves one column.
        {320, 1000, 4, 16, 9, true, 4, 3},
        // Unknown limit: nothing to fit against.
        {320, 0, 4, 21, 9, false, 21, 9},
    };
    for (const FitCase& c : cases) {
        int num = c.num, den = c.den;
        EXPECT_EQ(wide_aspect_fit(c.native_w, c.limit, c.k, &num, &den), c.changed)
            << c.native_w << " " << c.limit << " " << c.num << ":" << c.den;
        EXPECT_EQ(num, c.want_num) << c.native_w << " " << c.limit << " " << c.num << ":" << c.den;
        EXPECT_EQ(den, c.want_den) << c.native_w << " " << c.limit << " " << c.num << ":" << c.den;
    }
}

TEST(GlWideAspect, ColumnsRoundEachSideHalfUp) {
    EXPECT_EQ(wide_aspect_columns(320, 21, 9), 560);
    EXPECT_EQ(wide_aspect_columns(320, 16, 9), 426);
    EXPECT_EQ(wide_aspect_columns(320, 4, 3), 320);
    EXPECT_EQ(wide_aspect_columns(320, 3, 4), 320);
    // 256 at 16:9: 341.33 columns, 42.67 a side, rounded to 43.
    EXPECT_EQ(wide_aspect_columns(256, 16, 9), 342);
}

}  // namespace
