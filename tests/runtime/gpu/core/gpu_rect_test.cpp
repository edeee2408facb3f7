/*
 * Checks how fills, copies, rectangles and drawing-environment commands turn into backend calls.
 * Each test sends complete GP0 commands and compares the arguments that the fake backend recorded,
 * after rounding, size limits, offsets and culling. Environment settings persist between commands,
 * so a test first sets the area or texture page that it needs and then clears the recorded calls.
 * Environment values are also read back through GP1 info requests and the status word.
 */
#include <gtest/gtest.h>

#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_state.h"
#include "tests/runtime/gpu/core/fake_backend.h"

using namespace gpu_test;

namespace {

// Masks both halves to 16 bits, so a negative coordinate stays within its own half of the word.
uint32_t vtx(int x, int y) { return ((uint32_t)y & 0xFFFF) << 16 | ((uint32_t)x & 0xFFFF); }
using Args = std::vector<int64_t>;

struct Rects : ::testing::Test {
    void SetUp() override {
        install_and_init();
        // Opens the drawing area to all of VRAM, from (0, 0) to (1023, 511), so that no rectangle
        // is culled unless a test narrows it. The recorded calls are then dropped to leave each
        // test an empty list.
        gp0({0xE3000000u, 0xE4000000u | 1023u | (511u << 10)});
        clear_calls();
    }
};

TEST_F(Rects, FillSizesRoundToSixteen) {
    struct {
        uint32_t x, w;
        int64_t want_x, want_w;
    } rows[] = {{0, 1, 0, 16}, {0, 1009, 0, 1024}, {0, 0, 0, 0}, {15, 16, 0, 16}, {0x3FF, 16, 0x3F0, 16}};
    for (auto r : rows) {
        clear_calls();
        gp0({0x0200FF00u, vtx((int)r.x, 3), (4u << 16) | r.w});
        auto f = calls_named("fill_rect");
        ASSERT_EQ(f.size(), 1u);
        // The colour 0x00FF00 is full green, which is 31 << 5 = 0x3E0 in 15 bits.
        EXPECT_EQ(f[0].args, (Args{r.want_x, 3, r.want_w, 4, 0x3E0}));
    }
}

TEST_F(Rects, FillIgnoresOffsetAndArea) {
    // With an offset of 50 and a left edge of 500, a shifted fill would start at 66 and a clipped
    // one would vanish. It has to arrive at 16.
    gp0({0xE5000000u | 50u, 0xE3000000u | 500u, 0x02000000u, vtx(16, 0), (8u << 16) | 16u});
    auto f = calls_named("fill_rect");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].args[0], 16);
}

TEST_F(Rects, CopySizeZeroMeansWholeVram) {
    // A zero size stands for the maximum in both directions, 1024 by 512, unlike the fill, where
    // zero width means nothing.
    gp0({0x80000000u, vtx(1, 2), vtx(3, 4), 0});
    auto c = calls_named("copy_rect");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].args, (Args{1, 2, 3, 4, 1024, 512}));
}

TEST_F(Rects, VariableSizeLimits) {
    // The request is 1024 by 512, one more than the limit each way. A flat rectangle is cut to
    // 1023 by 511, while a textured one of the same size is dropped altogether.
    gp0({0x60000000u, vtx(0, 0), (0x0200u << 16) | 0x0400u});
    auto f = calls_named("draw_flat_rect");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].args, (Args{0, 0, 1023, 511, 0}));
    clear_calls();
    gp0({0x64000000u, vtx(0, 0), 0, (0x0200u << 16) | 0x0400u});
    EXPECT_TRUE(calls_named("draw_textured_rect").empty());
    EXPECT_TRUE(calls_named("draw_textured_rect_scaled").empty());
}

TEST_F(Rects, FixedSizesAndTexturedArguments) {
    gp0({0xE1000000u | 5u | (1u << 4) | (2u << 7)});  // page x 5, y 1, 15-bit
    clear_calls();
    uint32_t tex = (3u | (7u << 6)) << 16 | 0x2010u;  // CLUT (48, 7), u 16, v 32
    // 0x7E is the 16 by 16 textured form with semi-transparency on. The last argument of the draw
    // call is the texture page setting, 5 | 16 | 256, passed on as one value.
    gp0({0x7E404040u, vtx(5, 6), tex});
    auto r = calls_named("draw_textured_rect");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].args, (Args{5, 6, 16, 16, 0x10, 0x20, 48, 7, 5 | 16 | 256}));
    EXPECT_EQ(calls_named("set_color_modulation").back().args, (Args{0x40, 0x40, 0x40, 0}));
    EXPECT_EQ(calls_named("set_semi_transparency").back().args[0], 1);
    clear_calls();
    // Both commands are two words long, so they can share one list; the second must not be read as
    // data of the first.
    gp0({0x68000000u, vtx(1, 1), 0x70000000u, vtx(2, 2)});
    auto f = calls_named("draw_flat_rect");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].args, (Args{1, 1, 1, 1, 0}));
    EXPECT_EQ(f[1].args, (Args{2, 2, 8, 8, 0}));
}

TEST_F(Rects, CullExceptionsForTiny1x1TexturedAnd16x16Flat) {
    // The area runs from 100 to 200 both ways, so x 99 is just outside and (100, 100) is just
    // inside.
    gp0({0xE3000000u | 100u | (100u << 10), 0xE4000000u | 200u | (200u << 10)});
    clear_calls();
    gp0({0x70000000u, vtx(0, 0)});        // 8x8 flat outside: culled
    gp0({0x68000000u, vtx(99, 150)});     // 1x1 flat outside: culled
    gp0({0x78000000u, vtx(0, 0)});        // 16x16 flat: passed on, backend clips
    gp0({0x6C000000u, vtx(0, 0), 0});     // 1x1 textured: passed on
    gp0({0x68000000u, vtx(100, 100)});    // 1x1 flat inside
    auto f = calls_named("draw_flat_rect");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].args[2], 16);
    EXPECT_EQ(f[1].args[2], 1);
    EXPECT_EQ(calls_named("draw_textured_rect").size(), 1u);
}

TEST_F(Rects, EnvironmentCommands) {
    gp0({0xE2000000u | 0xFFFFFu});
    EXPECT_EQ(calls_named("set_texture_window").back().args[0], 0xFFFFF);
    gp1(0x10000002u);
    EXPECT_EQ(gpu_read_gpuread(), 0xFFFFFu);

    // Row 600 lies below the 512 rows of VRAM, but the register keeps it and reads it back
    // unchanged.
    gp0({0xE3000000u | 5u | (600u << 10)});
    EXPECT_EQ(g_gpu.draw_area_top, 600);
    gp1(0x10000003u);
    EXPECT_EQ(gpu_read_gpuread(), (600u << 10) | 5u);
    // The bottom of 20 is above the top of 600. The backend gets the edges as they were sent,
    // without reordering.
    gp0({0xE4000000u | 300u | (20u << 10)});
    gp1(0x10000004u);
    EXPECT_EQ(gpu_read_gpuread(), (20u << 10) | 300u);
    EXPECT_EQ(calls_named("set_draw_area").back().args, (Args{5, 600, 300, 20}));

    // The eleven y bits are all ones, which sign-extends to -1. The info request returns the raw
    // field and not the signed value.
    gp0({0xE5000000u | 0x3FF800u});
    EXPECT_EQ(g_gpu.draw_offset_x, 0);
    EXPECT_EQ(g_gpu.draw_offset_y, -1);
    EXPECT_EQ(calls_named("set_draw_offset").back().args, (Args{0, -1}));
    gp1(0x10000005u);
    EXPECT_EQ(gpu_read_gpuread(), 0x3FF800u);

    gp0({0xE6000002u});
    // The backend takes the set flag first and the check flag second, and parameter 2 turns on
    // only the check.
    EXPECT_EQ(calls_named("set_mask_bits").back().args, (Args{0, 1}));

    gp0({0xE1000200u});
    EXPECT_EQ(calls_named("set_dither").back().args[0], 1);
    EXPECT_TRUE(gpu_read_gpustat() & (1u << 9));
}

TEST_F(Rects, DrawAreaFeedsSplitTrace) {
    gp1(0x08000001u);  // 320 wide
    gp1(0x03000000u);  // display on
    // This area covers the left half of a 320-wide picture, columns 0 to 159. The next pair covers
    // columns 160 to 319 and marks the right side.
    gp0({0xE3000000u, 0xE4000000u | 159u | (239u << 10)});
    EXPECT_EQ(split_trace_this.left_seen, 1);
    EXPECT_EQ(split_trace_this.right_seen, 0);
    gp0({0xE3000000u | 160u, 0xE4000000u | 319u | (239u << 10)});
    EXPECT_EQ(split_trace_this.right_seen, 1);
    // VBlank turns the sides seen in this frame into ages. Both were seen, so both become 0; the
    // next frame sees neither, and the left age grows to 1.
    gpu_vblank_tick();
    EXPECT_EQ(split_recent_left_age, 0);
    EXPECT_EQ(split_recent_right_age, 0);
    gpu_vblank_tick();
    EXPECT_EQ(split_recent_left_age, 1);
}

}  // namespace
