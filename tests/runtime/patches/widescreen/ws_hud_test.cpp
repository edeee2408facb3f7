/*
 * Checks how HUD elements are moved and narrowed for wide pictures, calling the widescreen
 * functions on one hand-made GPU command at a time. A test picks projection scale, where x is
 * squeezed by a ratio such as 3/4, or native wide, where the picture gains 53 columns per side. It
 * then compares the returned coordinates with worked numbers. The mode, current command, tags and
 * pre-pass are global state, so they must be set before a transform is asked for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/core/memory/mod_memory.h"
#include "tests/runtime/patches/widescreen/ws_tags_test_support.h"

using namespace ws_test;
using namespace ws_tags_test;

namespace {

constexpr uint32_t F = 6000;

// Fixes the display and frame number but no mode: the tests need different ones and choose their
// own.
struct WsHud : ::testing::Test {
    void SetUp() override {
        display();
        set_frame(F);
    }
    // The current command as a pre-pass UI item anchored at (ax, ay).
    static void ui_item_for_current(int32_t ax, int32_t ay) {
        // Fills slot 0 as a finished pre-pass would. The key comes from the current command's
        // source address and the guard from its words, so set_current must run first; a word
        // changed afterwards no longer matches the hash.
        WsUiItem& it = g_ws_prepass.items[0];
        it = WsUiItem{};
        it.kind = 2;
        it.key = psx_gpu_packet_key(g_gp0.gp0_cmd_source_addr);
        it.anchor_x = ax;
        it.anchor_y = ay;
        WsGuard g{};
        ws_prepass_packet_guard(&g, g_gp0.gp0_cmd_buf, (uint32_t)g_gp0.gp0_words_needed);
        it.guard_count = g.count;
        it.guard_hash = g.hash;
        g_ws_prepass.count = 1;
    }
};

// At 16:9 the squeeze is 3/4, and 3/4 * 4/3 is 1. At 21:9 it is 4/7, which gives sqrt(16/21),
// about 0.87. With the proportional setting off the factor is 1 even at 21:9.
TEST_F(WsHud, SizeFactorIsOneAtSixteenNineAndShrinksWider) {
    gpu_ws_set_auto_ui_proportional(1);
    projection_scale(16, 9);
    EXPECT_EQ(ws_auto_ui_size(), 1.0);
    projection_scale(21, 9);
    ASSERT_EQ(ws_xnum, 4);
    ASSERT_EQ(ws_xden, 7);
    EXPECT_DOUBLE_EQ(ws_auto_ui_size(), std::sqrt(4.0 / 7.0 * 4.0 / 3.0));
    gpu_ws_set_auto_ui_proportional(0);
    EXPECT_EQ(ws_auto_ui_size(), 1.0);
}

struct RectCase {
    int32_t w, h;
    int transformed;
    int32_t new_x, new_w;
};

TEST_F(WsHud, BigRectanglesAreNotUi) {
    // 320x240: big is wider than 160 and higher than 60.
    const RectCase cases[] = {
        {200, 60, 1, 10, 150},
        {200, 61, 0, 10, 200},
        {160, 200, 1, 10, 120},
        {1, 1, 1, 10, 1},  // a transformed width never drops below 1
    };
    // The anchor equals the left edge, so x stays 10 and only the width shows the 3/4 squeeze: 200
    // becomes 150. 200x61 exceeds both limits and is left alone, while 160x200 exceeds just the
    // height limit and is still squeezed.
    gpu_ws_set_auto_ui_squash(1);
    projection_scale();
    for (const RectCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const std::vector<uint32_t> w{0x60FFFFFFu, xy(10, 10), (uint32_t)c.h << 16 | (uint32_t)c.w};
        set_current(k_packets + 4, w);
        ui_item_for_current(10, 10);
        int32_t x = 10, y = 10, rw = c.w, rh = c.h;
        EXPECT_EQ(ws_auto_ui_transform_rect(&x, &y, &rw, &rh), c.transformed);
        EXPECT_EQ(x, c.new_x);
        EXPECT_EQ(rw, c.new_w);
        EXPECT_EQ(y, 10);
        EXPECT_EQ(rh, c.h);
    }
}

TEST_F(WsHud, EditedPacketDiscardsThePrepass) {
    gpu_ws_set_auto_ui_squash(1);
    projection_scale();
    set_current(k_packets + 4, {0x60FFFFFFu, xy(10, 10), 20u << 16 | 20});
    ui_item_for_current(0, 0);
    // Changes the colour after the guard was taken. The lookup then finds a mismatch and drops the
    // whole pre-pass, not just this item.
    g_gp0.gp0_cmd_buf[0] = 0x60FF00FFu;
    const uint32_t stale = g_ws_prepass.reject[6];
    EXPECT_EQ(ws_auto_ui_item(), nullptr);
    EXPECT_EQ(g_ws_prepass.count, 0u);
    EXPECT_EQ(g_ws_prepass.stale_why[1], 1u);
    EXPECT_EQ(g_ws_prepass.reject[6], stale + 1);
}

TEST_F(WsHud, ProjectedShiftAtTheScreenCentreIsZero) {
    projection_scale();
    EXPECT_EQ(ws_projected_hud_shift(160), 0);
    // 0 squeezes to 0 and the centre 160 to 120: the left edge moves back by 40.
    EXPECT_EQ(ws_projected_hud_shift(0), -40);
    // The right edge mirrors the left: squeezed about the centre, 320 would land on 280, so it
    // needs 40 to get back.
    EXPECT_EQ(ws_projected_hud_shift(320), 40);
}

struct SpriteCase {
    int32_t centre;
    int32_t x;  // drawn left edge
};

// The sprite's centre picks the anchor and x is squeezed towards it. Centre 100 is in the left
// third: 92 * 3/4 = 69. Centre 300 is in the right third: 320 - 28 * 3/4 = 299. Centre 160 keeps
// its middle: 160 - 6 = 154.
TEST_F(WsHud, HudSpritesAnchorToTheirThird) {
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 1, 1);
    const SpriteCase cases[] = {{160, 154}, {100, 69}, {20, 9}, {300, 299}};
    for (const SpriteCase& c : cases) {
        SCOPED_TRACE("centre " + std::to_string(c.centre));
        set_current(0xFFFFFFFFu, {tile16(0xFF), xy(c.centre - 8, 0)});
        int32_t x = c.centre - 8, w = 16;
        EXPECT_EQ(ws_sprt_fixed_transform(&x, &w, 16), 12);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(w, 12);
        EXPECT_EQ(ws_ui_anchor_for_bounds(c.centre - 8, 16, 320), c.x == 154 ? 160 : (c.x == 299 ? 320 : 0));
    }
    gpu_ws_configure(16, 9, 0, 0, 1);
    int32_t x = 100, w = 16;
    EXPECT_EQ(ws_sprt_fixed_transform(&x, &w, 16), 0);
    EXPECT_EQ(x, 100);
}

struct ShiftCase {
    const char* name;
    bool in_range;
    bool corners;
    int32_t x, w;
    int32_t shift;
};

TEST_F(WsHud, NativeWideHudShiftMovesEdgeElementsOutward) {
    const ShiftCase cases[] = {
        {"left third, left-HUD packet", true, false, 8, 16, -53},
        {"centre, left-HUD packet", true, false, 150, 16, 0},
        {"right third, corners", false, true, 290, 16, 53},
        {"left third, nothing", false, false, 8, 16, 0},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Packet range and corner switch are global, so each case starts from reset settings;
        // otherwise the range of the first case would still apply to the later ones.
        ws_tags_settings_reset();
        native_wide();
        if (c.in_range) gpu_ws_set_nw_left_hud_packet_range(k_packets, k_packets + 0x100);
        gpu_ws_set_nw_hud_corners(c.corners);
        set_current(k_packets + 4, {tile16(0xFF), xy(c.x, 0)});
        EXPECT_EQ(ws_nw_hud_shift(c.x, c.w), c.shift);
        // The vertex form must move all corners by the same amount, which keeps the element's
        // width.
        int32_t xs[4] = {c.x, c.x + c.w, c.x, c.x + c.w};
        ws_nw_hud_shift_vertices(xs, 4);
        EXPECT_EQ(xs[0], c.x + c.shift);
        EXPECT_EQ(xs[3], c.x + c.w + c.shift);
    }
}

TEST_F(WsHud, ExplicitAnchorsMoveByTheirSide) {
    native_wide();
    // By position x 150 belongs to the centre and would not move. The tag with side 1 overrides
    // that and sends it right by 53.
    const std::vector<uint32_t> w{tile16(0xFF), xy(150, 0)};
    put_packet(k_packets, w);
    ASSERT_EQ(gpu_ws_tag_hud_prim(k_packets, 1), 1);
    set_current(k_packets + 4, w);
    EXPECT_EQ(ws_nw_hud_shift(150, 16), 53);
    int32_t xs[3] = {150, 160, 155};
    ws_nw_hud_shift_vertices(xs, 3);
    EXPECT_EQ(xs[0], 203);
    EXPECT_EQ(xs[2], 208);
    // Projection scale: a right anchor scales about the right edge.
    projection_scale();
    ASSERT_EQ(gpu_ws_tag_hud_prim(k_packets, 1), 1);
    // The squeeze runs about 320: 320 - 20 * 3/4 = 305, and the width 20 becomes 15.
    int32_t x = 300, y = 0, rw = 20, rh = 20;
    EXPECT_EQ(ws_auto_ui_transform_rect(&x, &y, &rw, &rh), 1);
    EXPECT_EQ(x, 305);
    EXPECT_EQ(rw, 15);
    int32_t anchor = 0, projected = 0;
    EXPECT_EQ(ws_projection_hud_anchor_ex(&anchor, &projected), 1);
    EXPECT_EQ(anchor, 320);
}

// The test needs all four corners of the bounding box, in any order. Matching extents are not
// enough: the three-corner case spans the full box but repeats (0,0) and lacks (0,5).
TEST_F(WsHud, AxisAlignedQuadsInAnyVertexOrder) {
    struct Q {
        int32_t xs[4], ys[4];
        int aligned;
    };
    const Q cases[] = {
        {{0, 10, 0, 10}, {0, 0, 5, 5}, 1}, {{10, 0, 10, 0}, {5, 0, 0, 5}, 1},
        {{0, 10, 10, 0}, {0, 0, 5, 5}, 1}, {{0, 10, 2, 10}, {0, 0, 5, 5}, 0},  // a skewed quad
        {{0, 10, 0, 10}, {0, 0, 0, 5}, 0},                                     // three corners
        {{5, 10, 5, 0}, {0, 5, 10, 5}, 0},                                     // a diamond
    };
    for (const Q& q : cases) {
        int32_t x, y, w, h;
        EXPECT_EQ(ws_axis_aligned_quad(q.xs, q.ys, &x, &y, &w, &h), q.aligned);
    }
}

// Half of the 320 screen is 160 wide with its middle at 80 or 240, which is 80 away from the
// screen centre at 160.
TEST_F(WsHud, SharedCopiesSitInTheMiddleOfEachHalf) {
    EXPECT_EQ(ws_shared_ui_delta(), 0);
    ws_shared_ui_copy = 0;
    EXPECT_EQ(ws_shared_ui_delta(), -80);
    ws_shared_ui_copy = 1;
    EXPECT_EQ(ws_shared_ui_delta(), 80);
    // The copy index is a global, so it is put back to -1, meaning no copy is selected.
    ws_shared_ui_copy = -1;
}

// The offset from the anchor is multiplied by 3/4 and by the size factor, then rounded: -7.5 gives
// -8 and 37.5 gives 38.
TEST_F(WsHud, UiXShrinksAboutTheAnchor) {
    projection_scale();
    EXPECT_EQ(ws_ui_x(100, 0, 1.0), 75);
    EXPECT_EQ(ws_ui_x(-10, 0, 1.0), -8);  // half away from zero
    EXPECT_EQ(ws_ui_x(100, 0, 0.5), 38);
}

}  // namespace
