/*
 * Checks how the widescreen layer turns an aspect ratio and a display mode into an extra width,
 * how it divides that width between left and right, and what reaches the wide drawing surface. The
 * first tests work on numbers alone: presented width, view anchor, camera bounds and the
 * split-screen layout. The later ones sync the target, send GP0 drawing commands and read the
 * surface back. native_wide() is called after display(), and the frame number 7000 shows up again
 * as the stamp of a sampled view.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/memory/memory.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "tests/runtime/patches/widescreen/ws_test_support.h"

using namespace ws_test;

namespace {

struct WsGeometry : ::testing::Test {
    void SetUp() override {
        display();
        set_frame(7000);
    }
    static void native_wide(int32_t num = 16, int32_t den = 9) {
        gpu_ws_set_full_2d(1);  // every frame counts as widened gameplay
        gpu_ws_configure(num, den, 0, 0, 2);
    }
    // Stands in for drawing seen recently in the left and right halves. The ages are small enough
    // to pass the limit of 8 that SplitNeedsRecentAgesAndTheGate probes.
    static void split_recent() {
        split_recent_left_age = 1;
        split_recent_right_age = 2;
    }
    // The order is extra left, extra right, shift, left pad, right pad. At 320 and 16:9 the two
    // extras and the two pads add up to 106, and shift = left + left pad - 53.
    static std::vector<int32_t> view() { return {ws_view[0], ws_view[1], ws_view[2], ws_view[3], ws_view[4]}; }
};

struct WidthCase {
    uint32_t mode_word;
    int32_t num, den, mode;
    int32_t e, present;
};

TEST_F(WsGeometry, ExtraWidthAndPresentedWidth) {
    // The extra per side is rounded to the nearest pixel: 320 wide at 16:9 gives 53.33, so 53 and
    // 320 + 106 = 426; 256 wide gives 42.67, so 43 and 256 + 86 = 342.
    const WidthCase cases[] = {
        {0x08000001u, 16, 9, 2, 53, 426}, {0x08000000u, 16, 9, 2, 43, 342}, {0x08000001u, 4, 3, 2, 0, 320},
        {0x08000001u, 16, 9, 1, 0, 320},  {0x08000001u, 16, 9, 0, 0, 320},  {0x08000001u, 21, 9, 2, 120, 560},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + ":" + std::to_string(c.den) + " mode " + std::to_string(c.mode));
        // Settings outlive a row of the table, so each row starts from a reset.
        gpu_ws_settings_reset_for_test();
        display(c.mode_word);
        gpu_ws_set_full_2d(1);
        gpu_ws_configure(c.num, c.den, 0, 0, c.mode);
        EXPECT_EQ(ws_nw_configured_offset(), c.e);
        EXPECT_EQ(gpu_ws_configured_x_reveal(), c.e);
        EXPECT_EQ(ws_nw_present_width(), c.present);
        EXPECT_EQ(ws_nw_extra(), 2 * c.e);
    }
}

TEST_F(WsGeometry, ManualAnchorIsClampedToTheExtraWidth) {
    native_wide();
    ASSERT_EQ(ws_nw_configured_offset(), 53);
    // 1000 is cut to 53, the extra on one side, which puts all 106 pixels on the left. An anchor
    // of -20 gives 53 - 20 = 33 on the left and 73 on the right.
    gpu_ws_set_manual_view_anchor(1, 1000);
    EXPECT_EQ(view(), (std::vector<int32_t>{106, 0, 53, 0, 0}));
    EXPECT_EQ(ws_view_frame, 7000);
    EXPECT_EQ(ws_view_enabled(), 1);
    gpu_ws_set_manual_view_anchor(1, -20);
    EXPECT_EQ(view(), (std::vector<int32_t>{33, 73, -20, 0, 0}));
    gpu_ws_set_manual_view_anchor(0, 0);
    EXPECT_EQ(ws_view_frame, -1);
    EXPECT_EQ(ws_view_enabled(), 0);
}

TEST_F(WsGeometry, ViewAnchorSwitchesOffAbove384) {
    native_wide();
    gpu_ws_set_manual_view_anchor(1, 0);
    // The anchor is set once. The mode switches only suspend it, and it applies again as soon as
    // the width is back at 368.
    EXPECT_EQ(ws_view_enabled(), 1);
    gp1(0x08000003u);  // 640 wide
    EXPECT_EQ(ws_view_enabled(), 0);
    gp1(0x08000040u);  // 368 wide
    EXPECT_EQ(ws_view_enabled(), 1);
}

struct CameraCase {
    const char* what;
    int16_t cam, lo, hi;
    uint8_t active;
    std::vector<int32_t> expected;
};

TEST_F(WsGeometry, CameraSampleTable) {
    const uint32_t cam = 0x80020000u, mn = 0x80020002u, mx = 0x80020004u, act = 0x80020006u;
    // A side gets no more pixels than the camera has left before its bound. At 990 of 1000 the
    // right side gets 10 and the left 96. With bounds 100 to 130 just 30 pixels exist, so the
    // remaining 76 become pads of 38. A camera outside its bounds, or an inactive one, gives the
    // centred 53/53.
    const CameraCase cases[] = {
        {"camera at the lower bound", 100, 100, 1000, 1, {0, 106, -53, 0, 0}},
        {"camera in the middle", 500, 100, 1000, 1, {53, 53, 0, 0, 0}},
        {"camera near the upper bound", 990, 100, 1000, 1, {96, 10, 43, 0, 0}},
        {"narrow bounds pad both sides", 110, 100, 130, 1, {10, 20, -5, 38, 38}},
        {"camera outside the bounds", 50, 100, 1000, 1, {53, 53, 0, 0, 0}},
        {"inactive", 100, 100, 1000, 0, {53, 53, 0, 0, 0}},
    };
    native_wide();
    gpu_ws_set_view_anchor(cam, mn, mx, act);
    for (const CameraCase& c : cases) {
        SCOPED_TRACE(c.what);
        psx_host_write_half(cam, (uint16_t)c.cam);
        psx_host_write_half(mn, (uint16_t)c.lo);
        psx_host_write_half(mx, (uint16_t)c.hi);
        psx_host_write_byte(act, c.active);
        ws_view_sample();
        EXPECT_EQ(view(), c.expected);
        EXPECT_EQ(ws_view_frame, 7000);
    }
    // The override replaces the guest bounds.
    EXPECT_EQ(gpu_ws_set_view_bounds_override(1, 10, 5), 0);
    EXPECT_EQ(gpu_ws_set_view_bounds_override(1, 0, 2000), 1);
    // The guest bounds still read 100 to 1000 from the last row, which would put camera 0 outside
    // and give 53/53. The result 0/106 can therefore come only from the override.
    psx_host_write_half(cam, 0);
    psx_host_write_byte(act, 1);
    ws_view_sample();
    EXPECT_EQ(view(), (std::vector<int32_t>{0, 106, -53, 0, 0}));
    // With an anchor in use one side can take all the extra width, so the margin is the full 106
    // rather than 53.
    EXPECT_EQ(psx_ws_x_margin(), 106);
}

TEST_F(WsGeometry, SplitScreenLayoutAt320) {
    native_wide();
    // The second argument picks the half: 1 starts at x = 160, 0 at x = 0. The 160-pixel half is
    // presented at 426, which leaves (426 - 160) / 2 = 133 on a side.
    gpu_ws_set_netplay_local_viewport(1, 1);
    split_recent();
    int32_t base = -1, width = -1, present = -1, margin = -1;
    EXPECT_EQ(ws_local_viewport_layout(&base, &width, &present, &margin), 1);
    EXPECT_EQ(base, 160);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(present, 426);
    EXPECT_EQ(margin, 133);
    EXPECT_EQ(ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(gpu_ws_netplay_local_viewport_base_x(), 160);
    EXPECT_EQ(gpu_ws_netplay_local_viewport_width(), 426);
    EXPECT_EQ(ws_nw_configured_offset(), 133);
    EXPECT_EQ(ws_disp_w(), 160);
    EXPECT_EQ(ws_nw_present_width(), 426);
    gpu_ws_set_netplay_local_viewport(1, 0);
    EXPECT_EQ(gpu_ws_netplay_local_viewport_base_x(), 0);
}

struct LayoutRefusal {
    const char* what;
    uint32_t gp1_word;
};

TEST_F(WsGeometry, SplitScreenLayoutRefusals) {
    const LayoutRefusal cases[] = {
        {"24-bit display", 0x08000011u},
        {"disabled display", 0x03000001u},
    };
    for (const LayoutRefusal& c : cases) {
        SCOPED_TRACE(c.what);
        // This undoes the previous row's 24-bit or disabled display. The assertion before gp1()
        // proves the layout was valid, so the refusal is due to that word.
        display();
        native_wide();
        gpu_ws_set_netplay_local_viewport(1, 0);
        split_recent();
        ASSERT_EQ(ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr), 1);
        gp1(c.gp1_word);
        EXPECT_EQ(ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(gpu_ws_netplay_local_viewport_width(), 0);
    }
}

TEST_F(WsGeometry, SplitNeedsRecentAgesAndTheGate) {
    native_wide();
    gpu_ws_set_netplay_local_viewport(1, 0);
    EXPECT_EQ(ws_vertical_split_active(), 0);
    // Both halves have to qualify, and 8 is the last age that does: 8 and 9 fail, 8 and 8 pass.
    split_recent_left_age = 8;
    split_recent_right_age = 9;
    EXPECT_EQ(gpu_last_frame_vertical_split_screen(), 0);
    split_recent_right_age = 8;
    EXPECT_EQ(gpu_last_frame_vertical_split_screen(), 1);
    const uint32_t addr = 0x80020100u;
    const int32_t values[] = {4};
    psx_host_write_word(addr, 3);
    // The gate is a further condition on top of the ages. The word holds 3 while 4 is the one
    // listed value, so the split is off until the word changes.
    gpu_ws_set_local_viewport_state_gate(addr, values, 1);
    EXPECT_EQ(ws_vertical_split_active(), 0);
    psx_host_write_word(addr, 4);
    EXPECT_EQ(ws_vertical_split_active(), 1);
    int32_t active = -1, left = -1, right = -1;
    gpu_vertical_split_debug(&active, &left, &right);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(left, 8);
    EXPECT_EQ(right, 8);
    gpu_vertical_split_debug(nullptr, nullptr, nullptr);
    // A gate without values never closes.
    gpu_ws_set_local_viewport_state_gate(addr, nullptr, 3);
    psx_host_write_word(addr, 3);
    EXPECT_EQ(ws_vertical_split_active(), 1);
}

// Draws one full-width flat rectangle edge to edge and reads the wide surface back.
TEST_F(WsGeometry, SyncTargetDrawsIntoTheWideSurface) {
    native_wide();
    ASSERT_EQ(ws_native_wide_active(), 1);
    ws_nw_sync_target();
    // The target has to be synced before anything is drawn, or there is no wide surface to receive
    // the fill.
    ASSERT_EQ(sw_wide_width(), 426);
    gp0({0x020000FFu, xy(0, 0), xy(320, 240)});
    std::vector<uint32_t> pix(426 * 512);
    int w = 0, h = 0;
    ASSERT_GT(gr_wide_dump_full(pix.data(), (int)pix.size(), &w, &h, 0), 0);
    EXPECT_EQ(w, 426);
    // Guest x = 10 lies at 53 + 10 on the wide surface, since the left margin comes first.
    EXPECT_EQ(pix[(size_t)10 * w + 53 + 10], 0xFFFF0000u);  // inside the 4:3 area
}

TEST_F(WsGeometry, SceneDrawnEdgeToEdgeFillsTheMarginColumns) {
    native_wide();
    ws_nw_sync_target();
    // Vertices at -60 and 380 reach past both ends of the surface, so columns 0 and 425 show that
    // clipping follows the wide edges and not the 4:3 ones.
    gp0({0x280000FFu, xy(-60, 0), xy(380, 0), xy(-60, 240), xy(380, 240)});
    std::vector<uint32_t> pix(426 * 512);
    int w = 0, h = 0;
    ASSERT_GT(gr_wide_dump_full(pix.data(), (int)pix.size(), &w, &h, 0), 0);
    ASSERT_EQ(w, 426);
    EXPECT_EQ(pix[(size_t)10 * w + 0], 0xFFFF0000u);
    EXPECT_EQ(pix[(size_t)10 * w + 425], 0xFFFF0000u);
    EXPECT_EQ(pix[(size_t)200 * w + 20], 0xFFFF0000u);
}

TEST_F(WsGeometry, LocalViewportWithoutSplitDisablesTheTarget) {
    native_wide();
    ws_nw_sync_target();
    gp0({0x280000FFu, xy(0, 0), xy(320, 0), xy(0, 240), xy(320, 240)});
    std::vector<uint32_t> pix(426 * 512);
    int w = 0, h = 0;
    ASSERT_GT(gr_wide_dump_full(pix.data(), (int)pix.size(), &w, &h, 0), 0);
    EXPECT_EQ(pix[(size_t)10 * w + 63], 0xFFFF0000u);
    // A local viewport is requested but no split has been seen, so there is no layout. The surface
    // can still be dumped and keeps its earlier red picture.
    gpu_ws_set_netplay_local_viewport(1, 0);
    EXPECT_EQ(ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr), 0);
    gp0({0x2800FF00u, xy(0, 0), xy(320, 0), xy(0, 240), xy(320, 240)});
    ASSERT_GT(gr_wide_dump_full(pix.data(), (int)pix.size(), &w, &h, 0), 0);
    EXPECT_EQ(pix[(size_t)10 * w + 63], 0xFFFF0000u);  // the green quad went to VRAM only
}

TEST_F(WsGeometry, OffLeavesTheBackendWithoutATarget) {
    gpu_ws_configure(16, 9, 0, 0, 0);
    // Width 0 means that no wide surface exists; the presented width then falls back to the
    // display's own 320.
    EXPECT_EQ(sw_wide_width(), 0);
    EXPECT_EQ(ws_nw_present_width(), 320);
    EXPECT_EQ(ws_disp_w(), 320);
}

}  // namespace
