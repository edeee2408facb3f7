/*
 * Checks the SPU's 512-entry interpolation table at known points, for rising order and for the sum
 * of the four weights used together.
 */
#include <gtest/gtest.h>

#include "runtime/devices/spu/spu.h"

TEST(SpuGaussTable, AnchorsAndNeverDecreasing) {
    for (int i = 0; i <= 15; ++i) EXPECT_EQ(-1, spu_gauss_table[i]) << i;
    for (int i = 16; i <= 22; ++i) EXPECT_EQ(0, spu_gauss_table[i]) << i;
    EXPECT_EQ(1, spu_gauss_table[23]);
    EXPECT_EQ(424, spu_gauss_table[128]);
    EXPECT_EQ(4807, spu_gauss_table[255]);
    EXPECT_EQ(4871, spu_gauss_table[256]);
    EXPECT_EQ(15948, spu_gauss_table[384]);
    EXPECT_EQ(22963, spu_gauss_table[511]);
    for (int i = 1; i < 512; ++i) EXPECT_LE(spu_gauss_table[i - 1], spu_gauss_table[i]) << i;
}

TEST(SpuGaussTable, FourWeightsOfEveryPhaseSumToUnity) {
    for (int i = 0; i < 256; ++i) {
        // For i = 0 the weights are 4807 + 22963 + 4871 - 1 = 32640, or 0x7F80; rounding may shift
        // other phases by one.
        const int sum = spu_gauss_table[0xFF - i] + spu_gauss_table[0x1FF - i] + spu_gauss_table[0x100 + i] +
                        spu_gauss_table[i];
        EXPECT_GE(sum, 0x7F7F) << i;
        EXPECT_LE(sum, 0x7F81) << i;
    }
}
