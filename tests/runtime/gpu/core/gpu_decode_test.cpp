/*
 * Sends raw GP0 words into the GPU core and compares the backend calls that come out: vertex,
 * colour and texture page decoding, the size and area rules that drop primitives, and the choice
 * between triangles and sprites for textured quads. Drawing also emits state calls, so the tests
 * pick calls by name instead of by position. Offset, area and page persist from one command to the
 * next, which is why several tests send a state word first.
 */
#include <gtest/gtest.h>

#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_state.h"
#include "tests/runtime/gpu/core/fake_backend.h"

using namespace gpu_test;

namespace {

// Packs y above x. The masks keep a negative x from spilling into y: vtx(-1, 0) is 0x0000FFFF.
uint32_t vtx(int x, int y) { return ((uint32_t)y & 0xFFFF) << 16 | ((uint32_t)x & 0xFFFF); }
using Args = std::vector<int64_t>;

// Opens the area fully so that a missing primitive can be blamed on the rule under test, then
// clears the log again to remove the calls made by these area words.
struct Decode : ::testing::Test {
    void SetUp() override {
        install_and_init();
        gp0({0xE3000000u, 0xE4000000u | 1023u | (511u << 10)});  // whole VRAM as drawing area
        clear_calls();
    }
};

TEST_F(Decode, FlatTriangleWithOffsetAndColour) {
    // x offset 10 sits in the low bits and y offset 20 starts at bit 11. Vertex (5, 0) therefore
    // arrives as (15, 20). The red byte 0xFF drops its low three bits and becomes 0x1F.
    gp0({0xE5000000u | 10u | (20u << 11)});
    gp0({0x200000FFu, vtx(0, 0), vtx(5, 0), vtx(0, 5)});
    auto t = calls_named("draw_flat_triangle");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].args, (Args{10, 20, 15, 20, 10, 25, 0x1F}));
    auto semi = calls_named("set_semi_transparency");
    ASSERT_FALSE(semi.empty());
    EXPECT_EQ(semi.back().args, (Args{0, 0}));
}

// The limit is on the distance between vertices: 1023 across and 511 down still draw. Moving one
// vertex to -1 makes 1024 or 512, and the whole triangle goes.
TEST_F(Decode, ExtentRuleLimits) {
    gp0({0x20000000u, vtx(0, 0), vtx(1023, 0), vtx(0, 511)});
    EXPECT_EQ(calls_named("draw_flat_triangle").size(), 1u);
    clear_calls();
    gp0({0x20000000u, vtx(-1, 0), vtx(1023, 0), vtx(0, 10)});
    gp0({0x20000000u, vtx(0, -1), vtx(10, 0), vtx(0, 511)});
    EXPECT_TRUE(calls_named("draw_flat_triangle").empty());
}

TEST_F(Decode, QuadHalvesRejectedSeparately) {
    // V3 far right: the second half (V2, V1, V3) is too wide, the first half is drawn.
    gp0({0x28000000u, vtx(0, 0), vtx(10, 0), vtx(0, 10), vtx(1030, 10)});
    auto t = calls_named("draw_flat_triangle");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].args, (Args{0, 0, 10, 0, 0, 10, 0}));
    // In the next quad the first half spans -1020 to 10, which is 1030 and over the limit, while
    // the second half spans only 0 to 10.
    clear_calls();
    // V0 far left: only the second half is drawn.
    gp0({0x28000000u, vtx(-1020, 0), vtx(10, 0), vtx(0, 10), vtx(10, 10)});
    t = calls_named("draw_flat_triangle");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].args, (Args{0, 10, 10, 0, 10, 10, 0}));
}

TEST_F(Decode, GouraudQuadColours) {
    // Command colours have red in the low byte, so 0xFF00 is green and becomes 0x3E0, and 0xFF0000
    // is blue and becomes 0x7C00. The two vertices shared by both halves keep their own colours.
    gp0({0x380000FFu, vtx(0, 0), 0x0000FF00u, vtx(8, 0), 0x00FF0000u, vtx(0, 8), 0x00FFFFFFu, vtx(8, 8)});
    auto t = calls_named("draw_gouraud_triangle");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].args, (Args{0, 0, 0x1F, 8, 0, 0x3E0, 0, 8, 0x7C00}));
    EXPECT_EQ(t[1].args, (Args{0, 8, 0x7C00, 8, 0, 0x3E0, 8, 8, 0x7FFF}));
}

TEST_F(Decode, TexturedTriangleSetsPageAndModulation) {
    // CLUT at (32, 5), page x 3, y 1, semi 2, 8-bit.
    uint32_t clut = (2u | (5u << 6)) << 16;
    // 3 + 16 + 64 + 128 = 0xD3, the value expected in the draw call and in the low nine status
    // bits. The CLUT column counts in steps of 16, so 2 means x 32.
    uint32_t page = (3u | 1u << 4 | 2u << 5 | 1u << 7) << 16;
    // Each texture word holds u in its low byte and v in the next, with the CLUT or page in the
    // upper half: 0x0201 is u 1, v 2.
    gp0({0x26808080u, vtx(0, 0), clut | 0x0201u, vtx(4, 0), page | 0x0403u, vtx(0, 4), 0x0605u});
    auto t = calls_named("draw_textured_triangle");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].args, (Args{0, 0, 1, 2, 4, 0, 3, 4, 0, 4, 5, 6, 32, 5, 0xD3}));
    EXPECT_EQ(gpu_read_gpustat() & 0x1FF, 0xD3u);
    auto mod = calls_named("set_color_modulation");
    ASSERT_EQ(mod.size(), 1u);
    EXPECT_EQ(mod[0].args, (Args{0x80, 0x80, 0x80, 0}));
    EXPECT_EQ(calls_named("set_semi_transparency").back().args, (Args{1, 2}));
    // A following rectangle uses the polygon's page.
    gp0({0x75000000u, vtx(0, 0), 0});
    auto r = calls_named("draw_textured_rect");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].args[8], 0xD3);
}

TEST_F(Decode, ShadedTexturedPassesRawColours) {
    // Shaded texturing hands over 24-bit colours without reducing them to 15 bits, and the command
    // byte is stripped from the first. The odd command code shows up as the raw flag in the last
    // argument.
    gp0({0x35123456u, vtx(0, 0), 0, 0x00ABCDEFu, vtx(4, 0), 0, 0x00010203u, vtx(0, 4), 0});
    auto t = calls_named("draw_shaded_textured_triangle");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].args[4], 0x123456);
    EXPECT_EQ(t[0].args[9], 0xABCDEF);
    EXPECT_EQ(t[0].args[14], 0x010203);
    EXPECT_EQ(t[0].args[18], 1);
    EXPECT_TRUE(calls_named("set_color_modulation").empty());
}

TEST_F(Decode, TexturedQuadSpriteBypass) {
    // u 0..31 over 32 pixels: span 31 against 32 -> scaled sprite.
    gp0({0x2C808080u, vtx(10, 10), 0x0000u, vtx(42, 10), 0x001Fu, vtx(10, 26), 0x1000u, vtx(42, 26), 0x101Fu});
    auto s = calls_named("draw_textured_rect_scaled");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].args, (Args{10, 10, 32, 16, 0, 0, 31, 16, 0, 0, 0}));
    clear_calls();
    // Now u covers 32 over 32 pixels and v 16 over 16, one texel per pixel, so the unscaled call
    // is used and carries only the starting u and v.
    gp0({0x2C808080u, vtx(10, 10), 0x0000u, vtx(42, 10), 0x0020u, vtx(10, 26), 0x1000u, vtx(42, 26), 0x1020u});
    auto r = calls_named("draw_textured_rect");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].args, (Args{10, 10, 32, 16, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(calls_named("draw_textured_triangle").empty());
    clear_calls();
    // Mirrored: texture runs right to left.
    gp0({0x2C808080u, vtx(10, 10), 0x0020u, vtx(42, 10), 0x0000u, vtx(10, 26), 0x1020u, vtx(42, 26), 0x1000u});
    s = calls_named("draw_textured_rect_scaled");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].args, (Args{10, 10, 32, 16, 32, 0, 0, 16, 0, 0, 0}));
    clear_calls();
    // Rotated quad: two triangles.
    gp0({0x2C808080u, vtx(10, 10), 0, vtx(42, 12), 0x20u, vtx(10, 26), 0x1000u, vtx(42, 26), 0x1020u});
    EXPECT_EQ(calls_named("draw_textured_triangle").size(), 2u);
}

// Coordinates are signed 11-bit numbers, so 0x7FF means -1 and not 2047.
TEST_F(Decode, ElevenBitVertexDecode) {
    gp0({0x40000000u, vtx(0x7FF, 0), vtx(5, 0x7FF)});
    auto l = calls_named("draw_line");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (Args{-1, 0, 5, -1, 0}));
}

TEST_F(Decode, AreaCullDropsPrimitivesOutside) {
    gp0({0xE3000000u | 100u | (100u << 10), 0xE4000000u | 200u | (200u << 10)});
    clear_calls();
    gp0({0x20000000u, vtx(0, 0), vtx(99, 0), vtx(0, 99)});
    gp0({0x40000000u, vtx(201, 150), vtx(300, 150)});
    EXPECT_TRUE(calls_named("draw_flat_triangle").empty());
    EXPECT_TRUE(calls_named("draw_line").empty());
    // The culling goes by the bounding box. This triangle's box reaches (100, 100) and touches the
    // area's corner, so it is passed on even though its slanted edge stays short of that pixel.
    gp0({0x20000000u, vtx(0, 0), vtx(100, 0), vtx(0, 100)});
    EXPECT_EQ(calls_named("draw_flat_triangle").size(), 1u);
}

TEST_F(Decode, LinesTooLongAreDropped) {
    // Lines follow the same limits as triangles: 1100 across is over 1023, and 600 down in the
    // next command is over 511.
    gp0({0x40000000u, vtx(-600, 0), vtx(500, 0)});
    gp0({0x50000000u, vtx(0, -300), 0, vtx(0, 300)});
    EXPECT_TRUE(calls_named("draw_line").empty());
    EXPECT_TRUE(calls_named("draw_shaded_line").empty());
    gp0({0x520000FFu, vtx(0, 0), 0x00FF0000u, vtx(7, 3)});
    auto l = calls_named("draw_shaded_line");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (Args{0, 0, 0x1F, 7, 3, 0x7C00}));
    EXPECT_EQ(calls_named("set_semi_transparency").back().args[0], 1);
}

// With no tracked vertex data, both settings are sent with a zero valid flag, so values left from
// an earlier triangle cannot affect this one.
TEST_F(Decode, PreciseAndPerspectiveClearedBeforeTriangles) {
    gp0({0x24000000u, vtx(0, 0), 0, vtx(4, 0), 0, vtx(0, 4), 0});
    auto p = calls_named("set_precise_triangle");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].args[0], 0);
    auto w = calls_named("set_perspective_triangle");
    ASSERT_FALSE(w.empty());
    for (auto& c : w) EXPECT_EQ(c.args[0], 0);
}

}  // namespace
