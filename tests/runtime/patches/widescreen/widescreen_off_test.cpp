// With widescreen off every answer is what the layer gave before it existed,
// and the software rasteriser draws exactly the same VRAM.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/gpu/sw/sw_renderer.h"
#include "tests/runtime/patches/widescreen/ws_test_support.h"

using namespace ws_test;

namespace {

// Both tests start on frame 300 after display(), before any widescreen setting of their own.
struct WsOff : ::testing::Test {
    void SetUp() override {
        display();
        set_frame(300);
    }
    // Calls display() itself, so both drawings in a test begin with the same setup. It returns a
    // copy of the 1024 by 512 halfwords because the pointer refers to live VRAM that the next
    // scene draws over.
    static std::vector<uint16_t> draw_scene() {
        display();
        gp0({0x02102030u, xy(0, 0), xy(320, 240)});
        // The triangle runs from x -40 to 360, past both sides of the 320-pixel screen, so a
        // changed clip or margin would show in the pixels.
        gp0({0x200000FFu, xy(-40, 10), xy(360, 10), xy(10, 200)});
        gp0({0x3800FF00u, xy(-20, 50), 0x00FF0000u, xy(340, 60), 0x000000FFu, xy(-10, 230), 0x00FFFFFFu, xy(330, 220)});
        gp0({0x6000FF00u, xy(100, 100), xy(20, 10)});
        gp0({0x40FFFFFFu, xy(0, 200), xy(319, 200)});
        const uint16_t* v = gpu_get_vram();
        return std::vector<uint16_t>(v, v + 1024 * 512);
    }
};

struct Answer {
    const char* what;
    // A lambda without captures converts to this plain pointer, and the casts let functions with
    // different return types share one table.
    int32_t (*fn)();
    int32_t expected;
};

TEST_F(WsOff, EveryAnswerIsTheIdentity) {
    const Answer answers[] = {
        {"present_native_43", [] { return (int32_t)gpu_ws_present_native_43(); }, 0},
        {"native_wide_configured", [] { return (int32_t)ws_native_wide_configured(); }, 0},
        {"clear_reveal_configured", [] { return (int32_t)ws_clear_reveal_configured(); }, 0},
        {"nw_configured_offset", [] { return (int32_t)ws_nw_configured_offset(); }, 0},
        {"nw_extra", [] { return ws_nw_extra(); }, 0},
        {"local_viewport_layout", [] { return (int32_t)ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr); },
         0},
        {"netplay_width", [] { return gpu_ws_netplay_local_viewport_width(); }, 0},
        {"netplay_base_x", [] { return gpu_ws_netplay_local_viewport_base_x(); }, 0},
        {"x_margin", [] { return psx_ws_x_margin(); }, 0},
        {"precise_nclip", [] { return (int32_t)gpu_ws_precise_nclip_enabled(); }, 0},
        {"host_packet", [] { return (int32_t)ws_bg2d_host_packet(0x80100004u); }, 0},
        {"native_wide_active", [] { return ws_native_wide_active(); }, 0},
        {"view_enabled", [] { return ws_view_enabled(); }, 0},
        {"bg2d_left_cols", [] { return ws_bg2d_left_cols(); }, 0},
        {"present_width", [] { return ws_nw_present_width(); }, 320},
    };
    // The third number is the mode, 0 in each row, so even 21:9 must give identity answers. The
    // 0:0 row covers an aspect without a usable ratio.
    const int32_t aspects[][3] = {{4, 3, 0}, {16, 9, 0}, {21, 9, 0}, {0, 0, 0}};
    for (const auto& a : aspects) {
        gpu_ws_configure(a[0], a[1], 0x80001000u, 1, a[2]);
        // Precise NCLIP is asked for here, yet the precise_nclip row still expects 0: the request
        // alone does not enable it.
        gpu_ws_set_precise_nclip(1);
        gpu_ws_set_clear_reveal(0);
        for (const Answer& x : answers) EXPECT_EQ(x.fn(), x.expected) << x.what << " at " << a[0] << ":" << a[1];
    }
    EXPECT_EQ(ws_xnum, 1);
    EXPECT_EQ(ws_xden, 1);
    EXPECT_EQ(sw_wide_width(), 0);
}

TEST_F(WsOff, SceneDrawsTheSameVramAsWithoutTheLayer) {
    // The reference is drawn before the test configures an aspect.
    const std::vector<uint16_t> plain = draw_scene();
    gpu_ws_configure(16, 9, 0x80001000u, 1, 0);
    gpu_ws_set_full_2d(1);
    gpu_ws_set_gte_game_mode(1);
    for (int i = 0; i < 100; i++) psx_ws_note_gte_project(3);
    const std::vector<uint16_t> off = draw_scene();
    // Checked first because memcmp reads plain.size() elements from both vectors.
    ASSERT_EQ(plain.size(), off.size());
    EXPECT_EQ(std::memcmp(plain.data(), off.data(), plain.size() * sizeof(uint16_t)), 0);
    EXPECT_EQ(sw_wide_width(), 0);
}

}  // namespace
