/*
 * Checks native wide mode, where a 320 wide picture is shown 426 wide with 53 extra columns on
 * each side. One group of tests covers geometry: masks, backdrops, full-screen rectangles and
 * tagged quads. Another covers the backdrop veto, which collects a frame's sprite rectangles,
 * measures how much of the 4:3 area and margins they cover, and holds the picture at 4:3 when the
 * margins stay empty in two nearby frames. The veto state outlives a frame, so the order and
 * distance of frames matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/gpu/core/gpu_backend.h"
#include "tests/runtime/patches/widescreen/ws_tags_test_support.h"

using namespace ws_test;
using namespace ws_tags_test;

// Declared here so that the veto test can stamp the current frame itself.
extern "C" int32_t ws_sust_ovh_stamp;

namespace {

constexpr uint32_t F = 8000;

// Native wide is switched on last in the setup; a test that needs another mode changes it in its
// own body.
struct WsNative : ::testing::Test {
    void SetUp() override {
        display();
        set_frame(F);
        native_wide();
    }
    // One frame of 16x16 backdrop sprites over [x0, x1) x [0, 240).
    static void sprite_frame(uint32_t frame, int32_t x0, int32_t x1) {
        // Arms the collector with the 320x240 screen and the 53 column margin, feeds it the
        // rectangles and evaluates at once. A range of 0 to 320 gives 20 sprites in 15 rows, 300
        // in all.
        ws_bdx_arm(frame, 320, 240, 53);
        for (int32_t y = 0; y < 240; y += 16)
            for (int32_t x = x0; x < x1; x += 16) ws_bdx_rect(x, y, x + 16, y + 16);
        ws_bdx.pending = 0;
        ws_bdx_evaluate();
    }
};

TEST_F(WsNative, RadialMaskScalesAboutTheScreenCentre) {
    const std::vector<uint32_t> w{0x28000000u, xy(200, 60), xy(220, 60), xy(200, 80), xy(220, 80)};
    put_packet(k_packets, w);
    // Scale 2 works on both axes about (160, 120): x 200 is 40 right of it and goes to 240, y 60
    // is 60 above it and goes to 0.
    ASSERT_EQ(gpu_ws_tag_radial_screen_mask_quad(k_packets, 2.0f), 1);
    set_current(k_packets + 4, w);
    int32_t xs[4] = {200, 220, 200, 220}, ys[4] = {60, 60, 80, 80};
    EXPECT_EQ(ws_nw_radial_mask_transform(xs, ys), 1);
    EXPECT_EQ(xs[0], 240);
    EXPECT_EQ(ys[0], 0);
    EXPECT_EQ(xs[1], 280);
    EXPECT_EQ(ys[2], 40);
    // The tag was made in frame F and no longer counts three frames later, so the call reports 0.
    set_frame(F + 3);
    EXPECT_EQ(ws_nw_radial_mask_transform(xs, ys), 0);
}

struct QuadCase {
    const char* name;
    int32_t xs[4], ys[4];
    bool stretched;
};

// Corners may lie up to 24 pixels inside the screen and the quad still counts as a backdrop; at 25
// it does not. The quad 60 lines high fails although it spans the full width.
TEST_F(WsNative, BackdropQuadsStretchOnlyWhenTheyFillTheScreen) {
    gpu_ws_set_nw_backdrop(1);
    const QuadCase cases[] = {
        {"full screen", {0, 320, 0, 320}, {0, 0, 240, 240}, true},
        {"60 high", {0, 320, 0, 320}, {0, 0, 60, 60}, false},
        {"corners 25 in", {25, 295, 25, 295}, {25, 25, 215, 215}, false},
        {"corners 24 in", {24, 296, 24, 296}, {24, 24, 216, 216}, true},
    };
    for (const QuadCase& c : cases) {
        SCOPED_TRACE(c.name);
        set_current(0xFFFFFFFFu, {0x28000000u});
        int32_t xs[4], ys[4];
        for (int k = 0; k < 4; k++) xs[k] = c.xs[k], ys[k] = c.ys[k];
        ws_nw_backdrop_stretch_quad(xs, ys);
        if (c.stretched) {
            EXPECT_LT(xs[0], c.xs[0]);
            EXPECT_GT(xs[1], c.xs[1]);
        } else {
            EXPECT_EQ(xs[0], c.xs[0]);
            EXPECT_EQ(xs[1], c.xs[1]);
        }
    }
    // An exact full-screen quad reaches both margins: 0 - 53 and 320 + 53.
    int32_t xs[4] = {0, 320, 0, 320}, ys[4] = {0, 0, 240, 240};
    ws_nw_backdrop_stretch_quad(xs, ys);
    EXPECT_EQ(xs[0], -53);
    EXPECT_EQ(xs[1], 373);
}

TEST_F(WsNative, FullScreenRectanglesWidenByBothMargins) {
    int32_t x = 0, y = 0, w = 320, h = 240;
    EXPECT_EQ(ws_expand_fullscreen_rect(&x, &y, &w, &h), 1);
    EXPECT_EQ(x, -53);
    EXPECT_EQ(w, 426);
    // One column off the left edge is enough to fail; x must then come back unchanged.
    x = 1, w = 320;
    EXPECT_EQ(ws_expand_fullscreen_rect(&x, &y, &w, &h), 0);
    EXPECT_EQ(x, 1);
}

TEST_F(WsNative, DrawingAreaMarginFollowsTheShownPicture) {
    EXPECT_EQ(draw_area_wide_x_margin(), 53);
    // Sets the drawing area to (600,300)-(900,500), away from the shown picture, so drawing there
    // gets no margin.
    gp0({0xE3000000u | 600u | (300u << 10), 0xE4000000u | 900u | (500u << 10)});
    EXPECT_EQ(draw_area_wide_x_margin(), 0);
    // Outside native wide the margin is 0 even for an area that covers the whole picture.
    gpu_ws_configure(16, 9, 0, 0, 1);
    gp0({0xE3000000u, 0xE4000000u | 319u | (239u << 10)});
    EXPECT_EQ(draw_area_wide_x_margin(), 0);
}

TEST_F(WsNative, ModeOneScreenQuadScalesAboutItsAnchorOrStretches) {
    projection_scale();
    const std::vector<uint32_t> w{0x28000000u, xy(0, 0), xy(40, 0), xy(0, 8), xy(40, 8)};
    put_packet(k_packets, w);
    ASSERT_EQ(gpu_ws_tag_screen_prim(k_packets, 0), 1);
    set_current(k_packets + 4, w);
    int32_t xs[4] = {0, 40, 0, 40};
    EXPECT_EQ(ws_screen_transform_quad(xs), 1);
    EXPECT_EQ(xs[1], 30);
    // [0, 320] about 160 on both sides lands on [40, 280].
    ASSERT_EQ(gpu_ws_tag_stretched_prim(k_packets, 0, 320, 160, 160), 1);
    // Points between the ends follow the same line: 80 is 80 left of the centre, 80 * 3/4 = 60, so
    // it lands on 100.
    int32_t ss[4] = {0, 320, 160, 80};
    EXPECT_EQ(ws_screen_transform_quad(ss), 1);
    EXPECT_EQ(ss[0], 40);
    EXPECT_EQ(ss[1], 280);
    EXPECT_EQ(ss[2], 160);
    EXPECT_EQ(ss[3], 100);
}

TEST_F(WsNative, ShortBackdropInTwoFramesThreeApartVetoesForSevenFrames) {
    // The sprites fill all of the 4:3 area and none of the left margin. That makes the frame
    // short, but one short frame alone sets no veto.
    sprite_frame(F, 0, 320);
    EXPECT_EQ(ws_bdx.full, 1);
    EXPECT_EQ(ws_bdx.is_short, 1);
    EXPECT_EQ(ws_bdx.veto, 0);
    EXPECT_EQ(ws_bdx.canon_pct, 100);
    EXPECT_EQ(ws_bdx.left_pct, 0);
    sprite_frame(F + 3, 0, 320);
    EXPECT_EQ(ws_bdx.veto, 1);
    EXPECT_EQ(ws_bdx.veto_frame, (int32_t)(F + 3));
    EXPECT_EQ(ws_bdx.short_frames, 2u);
    // The veto holds from its own frame F + 3 up to F + 9, seven frames, and has ended at F + 10.
    for (uint32_t f = F + 3; f < F + 10; f++) EXPECT_EQ(ws_bdx_veto_holds(f), 1) << f;
    EXPECT_EQ(ws_bdx_veto_holds(F + 10), 0);
    // Gameplay with sprites overhanging the 4:3 edges would be wide; the veto holds it at 4:3.
    gpu_ws_set_full_2d(0);
    for (uint32_t f : {F + 5, F + 10}) {
        set_frame(f);
        // Both stamps are set to the frame under test, so the two frames differ in the veto alone.
        ws_last_tag_stamp = ws_sust_ovh_stamp = (int32_t)f;
        EXPECT_EQ(gpu_ws_present_native_43(), f == F + 5 ? 1 : 0) << f;
    }
}

// Three ways to avoid the veto: short frames 7 apart, sprites from -64 to 384 that reach past both
// 53 column margins, and sprites over 256 of 320 columns, which is 80%. The resets between them
// keep earlier frames from pairing with later ones.
TEST_F(WsNative, ShortFramesFarApartOrWideCoverageNeverVeto) {
    sprite_frame(F, 0, 320);
    sprite_frame(F + 7, 0, 320);
    EXPECT_EQ(ws_bdx.veto, 0);
    ws_bdx_reset();
    sprite_frame(F, -64, 384);
    EXPECT_EQ(ws_bdx.full, 1);
    EXPECT_EQ(ws_bdx.is_short, 0);
    sprite_frame(F + 1, -64, 384);
    EXPECT_EQ(ws_bdx.veto, 0);
    EXPECT_EQ(ws_bdx.left_pct, 100);
    ws_bdx_reset();
    sprite_frame(F, 0, 256);  // a mostly 3D frame: the canonical area is not 90% covered
    sprite_frame(F + 1, 0, 256);
    EXPECT_EQ(ws_bdx.full, 0);
    EXPECT_EQ(ws_bdx.is_short, 0);
    EXPECT_EQ(ws_bdx.veto, 0);
    EXPECT_EQ(ws_bdx.canon_pct, 80);
}

TEST_F(WsNative, BackdropExtentIsDrivenByTheGpuCommands) {
    gr_set_backend(0);
    for (uint32_t f : {F, F + 2}) {
        set_frame(f);
        for (int32_t y = 0; y < 240; y += 16)
            for (int32_t x = 0; x < 320; x += 16) gp0({0x7C808080u, xy(x, y), 0});
        gp0({0x28000000u, xy(0, 0), xy(1, 0), xy(0, 1), xy(1, 1)});  // a polygon evaluates the frame
    }
    // Both frames were counted without a direct call to the evaluation: the sprites fed the
    // collector and the polygon closed each frame.
    EXPECT_EQ(ws_bdx.short_frames, 2u);
    EXPECT_EQ(ws_bdx.veto, 1);
    EXPECT_EQ(ws_bdx.res_rects, 300);
}

TEST_F(WsNative, ProjectiveRedrawIsUnsupportedWithoutOpenGl) {
    psx_mod_set_native_wide_projection_correction(1);
    // Starts at a nonzero value; only the returned on/off state is checked here.
    uint64_t v = 7;
    EXPECT_EQ(gpu_ws_native_wide_projection_correction(&v), 1);
    const uint32_t words[7] = {0x24808080u, xy(-1024, 0), 0, xy(10, 0), 0x00200000u, xy(0, 10), 0};
    EXPECT_EQ(native_wide_projective_draw(0x24, words, k_packets + 4), 0);
    psx_mod_set_native_wide_projection_correction(0);
    EXPECT_EQ(gpu_ws_native_wide_projection_correction(nullptr), 0);
}

TEST_F(WsNative, PacketViewWithoutAnchorIsTheConfiguredExtra) {
    // Filled with 1 to 5 so that an entry the call failed to write would show.
    int32_t v[5] = {1, 2, 3, 4, 5};
    set_current(0xFFFFFFFFu, {0x28000000u});
    ws_view_packet5(v);
    EXPECT_EQ(std::vector<int32_t>(v, v + 5), (std::vector<int32_t>{53, 53, 0, 0, 0}));
    // A manual anchor of 10 moves room from right to left, 53 + 10 and 53 - 10; the sum stays 106.
    gpu_ws_set_manual_view_anchor(1, 10);
    ws_view_packet5(v);
    EXPECT_EQ(std::vector<int32_t>(v, v + 5), (std::vector<int32_t>{63, 43, 10, 0, 0}));
    WsViewPacket p{};
    ws_view_packet(&p);
    EXPECT_EQ(p.shift, 10);
}

}  // namespace

namespace {

TEST_F(WsNative, DebugRecordCarriesTheVetoAndThePrepass) {
    sprite_frame(F, 0, 320);
    sprite_frame(F + 2, 0, 320);
    GpuWsDebug d{};
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.backdrop_veto, 1);
    EXPECT_EQ(d.backdrop_eval_frame, (int32_t)(F + 2));
    EXPECT_EQ(d.backdrop_rects, 300);
    EXPECT_EQ(d.backdrop_x_min, 0);
    EXPECT_EQ(d.backdrop_x_max, 320);
    EXPECT_EQ(d.backdrop_reveal, 53);
    EXPECT_EQ(d.backdrop_short_frames, 2u);
    // No pre-pass has run in this test, so the rank reads -1. Values then written straight into
    // the pre-pass state must appear in the next record.
    EXPECT_EQ(d.auto_ui_prepass_rank, -1);
    g_ws_prepass.rank = 4;
    g_ws_prepass.dense = 1;
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.auto_ui_prepass_rank, 4);
    EXPECT_EQ(d.auto_ui_dense, 1);
}

}  // namespace
