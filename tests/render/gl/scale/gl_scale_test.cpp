/*
 * Checks how a requested internal scale is turned into a plan, using a table and no GL context.
 * Each row feeds driver limits, switch strings and a request to gl_scale_plan and compares the
 * whole result, from the limit and budget in force to the log line. The rows cover two outcomes:
 * all of VRAM held at the highest scale that fits, or VRAM kept at 1x with a high-resolution
 * window over the displayed area.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "render/gl/scale/gl_scale.h"

namespace {

// The reasons are separate bits and may be joined, as in T | M.
constexpr unsigned T = k_gl_scale_texture_limit;
constexpr unsigned M = k_gl_scale_memory_budget;
constexpr unsigned C = k_gl_scale_ceiling;

struct ScaleCase {
    const char* what;
    // The smallest positive value counts, so {16384, 4096, 16384, 16384} gives 4096; zero and
    // negative values are ignored.
    GlScaleLimits limits;
    // Raw switch text in the order maximum dimension, budget in MiB, window. Null means not set;
    // for the window, a text starting with 0 forbids it and 1 forces it.
    GlScaleSwitches sw;
    int request;
    int limit;
    uint64_t budget_mib;
    // Highest scale at which all of VRAM fits, worked out even when the window is used in the end.
    int n;
    unsigned n_reason;
    int w;
    int hiw;
    int hr_scale;
    int out_scale;
    // Explains the scale finally used, while n_reason explains n: 8x at 4096 has n_reason T but
    // reason 0, because the window delivers the full 8x.
    unsigned reason;
    const char* message;  // null: no line; "" : any line
};

// Full VRAM is 1024 wide, so a limit of 4096 allows 4; the window rows allow twice that, 4096 /
// 512 = 8. The budget rows fit a cost of 4 MiB times n squared: 2048 MiB allows 22, since 22 * 22
// * 4 = 1936 but 23 * 23 * 4 = 2116. Every limit that refuses the request sets its bit, so 32x at
// 16384 reports T | M although the texture limit alone decides 16.
const ScaleCase k_cases[] = {
    {"renderbuffer limit below the texture limit", {16384, 4096, 16384, 16384}, {nullptr, nullptr, "0"}, 8, 4096,
     2048, 4, T, 8, 0, 4, 4, T,
     "kelvane: GL internal scale 8x clamped to 4x (texture limit ; GPU max texture 4096, budget 2048 MiB)\n"},
    {"8x fits 8192 and the default budget", {8192, 8192, 8192, 8192}, {}, 8, 8192, 2048, 8, 0, 8, 0, 8, 8, 0,
     nullptr},
    {"8x at 4096 takes the window", {4096, 4096, 4096, 4096}, {}, 8, 4096, 2048, 4, T, 8, 1, 1, 8, 0,
     "kelvane: GL internal scale 8x: the full-VRAM surface stops at 4x here (GPU max texture 4096, budget 2048 "
     "MiB); keeping VRAM at 1x and the displayed area at 8x (high-resolution window)\n"},
    {"32x at 16384 meets both limits", {16384, 16384, 16384, 16384}, {}, 32, 16384, 2048, 16, T | M, 32, 1, 1, 32,
     0, ""},
    {"budget with a letter after its digits is the default", {16384, 16384, 16384, 16384},
     {nullptr, "64x", "0"}, 8, 16384, 2048, 8, 0, 8, 0, 8, 8, 0, nullptr},
    {"budget 64 MiB stops full VRAM at 4x", {16384, 16384, 16384, 16384}, {nullptr, "64", "0"}, 8, 16384, 64, 4,
     M, 7, 0, 4, 4, M,
     "kelvane: GL internal scale 8x clamped to 4x (memory budget ; GPU max texture 16384, budget 64 MiB)\n"},
    {"budget 0 removes the budget", {0, 0, 0, 0}, {nullptr, "0", nullptr}, 32, 0, 0, 32, 0, 32, 0, 32, 32, 0,
     nullptr},
    {"budget digits past the cap are the default", {0, 0, 0, 0}, {nullptr, "99999999999", "0"}, 32, 0, 2048, 22,
     M, 32, 0, 22, 22, M, ""},
    {"budget at the cap is read", {0, 0, 0, 0}, {nullptr, "16777216", nullptr}, 32, 0, 16777216, 32, 0, 32, 0, 32,
     32, 0, nullptr},
    {"max dim above the GPU limit is ignored", {4096, 4096, 4096, 4096}, {"8192", nullptr, "0"}, 8, 4096, 2048, 4,
     T, 8, 0, 4, 4, T, ""},
    {"max dim below the GPU limit applies", {16384, 16384, 16384, 16384}, {"2048", nullptr, "0"}, 8, 2048, 2048, 2,
     T, 4, 0, 2, 2, T, ""},
    {"max dim replaces an unknown limit", {0, 0, 0, 0}, {"3072", "0", "0"}, 8, 3072, 0, 3, T, 6, 0, 3, 3, T, ""},
    {"max dim that is not a number is ignored", {8192, 8192, 8192, 8192}, {"2k", nullptr, nullptr}, 8, 8192, 2048,
     8, 0, 8, 0, 8, 8, 0, nullptr},
    {"forced window even when full VRAM fits", {16384, 16384, 16384, 16384}, {nullptr, "64", "1"}, 4, 16384, 64, 4,
     0, 4, 1, 1, 4, 0, ""},
    {"forbidden window keeps the clamp", {4096, 4096, 4096, 4096}, {nullptr, nullptr, "0x"}, 8, 4096, 2048, 4, T, 8,
     0, 4, 4, T, ""},
    {"request above 32 hits the ceiling", {0, 0, 0, 0}, {nullptr, "0", nullptr}, 40, 0, 0, 32, C, 32, 0, 32, 32, C,
     "kelvane: GL internal scale 40x clamped to 32x (ceiling ; GPU max texture 0, budget 0 MiB)\n"},
    {"window below the request reports 1", {4096, 4096, 4096, 4096}, {nullptr, nullptr, nullptr}, 12, 4096, 2048, 4,
     T, 8, 1, 1, 8, 1, ""},
    {"request 1 stays 1", {1024, 1024, 1024, 1024}, {}, 1, 1024, 2048, 1, 0, 0, 0, 1, 1, 0, nullptr},
    {"request 2 against a limit alone that does not fit", {1024, 1024, 1024, 1024}, {nullptr, "0", "0"}, 2, 1024, 0,
     1, T, 2, 0, 1, 1, T, ""},
    {"budget alone takes the largest fitting scale", {0, 0, 0, 0}, {nullptr, "100", "0"}, 8, 0, 100, 5, M, 8, 0, 5, 5,
     M, ""},
    {"no limit from zero or negative driver values", {-1, 0, 0, 0}, {nullptr, "0", nullptr}, 3, 0, 0, 3, 0, 3, 0, 3,
     3, 0, nullptr},
};

// The trace names the row in each failure, and EXPECT lets the remaining fields and rows run on.
TEST(GlScale, PlanTable) {
    for (const ScaleCase& c : k_cases) {
        SCOPED_TRACE(c.what);
        const GlScalePlan p = gl_scale_plan(c.limits, c.sw, c.request);
        EXPECT_EQ(p.limit, c.limit);
        EXPECT_EQ(p.budget_mib, c.budget_mib);
        EXPECT_EQ(p.n, c.n);
        EXPECT_EQ(p.n_reason, c.n_reason);
        EXPECT_EQ(p.w, c.w);
        EXPECT_EQ(p.hiw, c.hiw);
        EXPECT_EQ(p.hr_scale, c.hr_scale);
        EXPECT_EQ(p.out_scale, c.out_scale);
        EXPECT_EQ(p.reason, c.reason);
        // Null has to be tested before the pointer is read to tell an exact text from the empty
        // marker.
        if (!c.message)
            EXPECT_EQ(p.message, "");
        else if (*c.message)
            EXPECT_EQ(p.message, c.message);
        else
            EXPECT_NE(p.message, "");
    }
}

}  // namespace
