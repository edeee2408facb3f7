// A game.toml asking for native wide 16:9, applied by the configuration step
// and booted through the front end's boot: the host frame's projection refresh
// turns native wide on once the game runs, and the guest's edge-to-edge scene
// shows as a 426-pixel picture with its margin columns drawn.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/boot.h"
#include "frontend/brightmoor_main.h"
#include "runtime/core/dispatch/fntrace.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/machine/power_on.h"
#include "runtime/patches/widescreen.h"
#include "tests/support/ws_wide_boot.h"

namespace {

class WidescreenBoot : public ::testing::Test {
protected:
    void TearDown() override {
        machine_power_on_reset();
        gpu_ws_configure(4, 3, 0, 0, 0);
    }
    void boot(const char* aspect, uint64_t frames) { kelvane_test::boot_ws_wide_scene(aspect, frames); }
};

TEST_F(WidescreenBoot, NativeWideSixteenNineShowsTheMarginColumns) {
    boot("16:9", 8);
    EXPECT_EQ(1, fntrace_is_game_started());
    ASSERT_EQ(2, ws_mode);
    EXPECT_EQ(53, psx_ws_x_margin());
    EXPECT_EQ(426, ws_nw_present_width());
    std::vector<uint32_t> pix(1024 * 512);
    int w = 0, h = 0;
    ASSERT_GT(gr_wide_dump_full(pix.data(), int(pix.size()), &w, &h, 0), 0);
    ASSERT_EQ(426, w);
    ASSERT_GE(h, 240);
    // The quad reaches 60 pixels past each side: the 53-pixel margins are red
    // on every row, as is the 4:3 picture between them.
    for (int y : {0, 120, 239})
        for (int x : {0, 26, 52, 53, 212, 372, 373, 425})
            EXPECT_EQ(0xFFE70000u, pix[size_t(y) * size_t(w) + size_t(x)]) << x << "," << y;
}

TEST_F(WidescreenBoot, FourThreeKeepsThePlainPicture) {
    boot("4:3", 8);
    EXPECT_EQ(0, ws_mode);
    EXPECT_EQ(0, psx_ws_x_margin());
    std::vector<uint8_t> rgb(size_t(BOOT_DISPLAY_MAX_PIXELS) * 3);
    int w = 0, h = 0;
    ASSERT_NE(0, boot_capture_display(rgb.data(), rgb.size(), &w, &h));
    EXPECT_EQ(320, w);
    EXPECT_EQ(0xE7, rgb[(size_t(120) * size_t(w) + 0) * 3]) << "red to the left edge";
}

}  // namespace
