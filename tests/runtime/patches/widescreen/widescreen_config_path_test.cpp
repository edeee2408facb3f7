// game.toml selects native wide 16:9; the settings reach the widescreen layer
// the way the front end hands them over, and a scene drawn edge to edge shows
// as a 426-pixel picture with its margin columns drawn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "runtime/config/game_config.h"
#include "tests/runtime/patches/widescreen/ws_test_support.h"

using namespace ws_test;
namespace fs = std::filesystem;

namespace {

// The process id in the directory name keeps test processes that run at the same time apart.
// TearDown() builds the same path to remove it.
fs::path write_project(const char* widescreen_keys, const char* aspect) {
    const fs::path dir = fs::temp_directory_path() / ("kelvane_ws_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path toml = dir / "game.toml";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loader opens the path.
    std::ofstream(toml) << "[program]\nname = \"n\"\nrom = \"x.bin\"\nload_address = \"80010000\"\n"
                           "text_size = \"1000\"\n\n[codegen]\nseeds = \"seeds.toml\"\n\n[widescreen]\n"
                        << widescreen_keys << "\n\n[video]\naspect_ratio = \"" << aspect << "\"\n";
    return toml;
}

// What the front end's aspect refresh does with the record.
void apply(const Kelvane::GameConfig& gc) {
    const int32_t num = gc.runtime.aspect_num, den = gc.runtime.aspect_den;
    // Cross-multiplying compares with 4:3 without rounding: 16:9 gives 48 > 36, while 4:3 gives 12
    // > 12, which is false and selects mode 0 whatever native_wide says.
    const bool wider = 3 * num > 4 * den;
    gpu_ws_set_full_2d(gc.full_2d);
    gpu_ws_set_gte_game_mode(gc.gte_game_mode);
    gpu_ws_configure(num, den, gc.sprite_anchor_addr, gc.hud_sprt_squash, !wider ? 0 : (gc.native_wide ? 2 : 1));
}

struct WsConfigPath : ::testing::Test {
    void SetUp() override {
        display();
        set_frame(40);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        fs::remove_all(fs::temp_directory_path() / ("kelvane_ws_" + std::to_string(::getpid())), ec);
    }
};

TEST_F(WsConfigPath, NativeWideSixteenNinePresentsFourTwentySix) {
    const Kelvane::GameConfig gc =
        Kelvane::load_game_config(write_project("native_wide = true\nfull_2d = true", "16:9"));
    ASSERT_EQ(gc.runtime.aspect_num, 16);
    ASSERT_EQ(gc.runtime.aspect_den, 9);
    apply(gc);
    ASSERT_EQ(ws_mode, 2);
    EXPECT_EQ(ws_nw_present_width(), 426);
    EXPECT_EQ(psx_ws_x_margin(), 53);
    // The fill gives the 4:3 area another colour, so the quad is what the later pixel checks see.
    gp0({0x02301810u, xy(0, 0), xy(320, 240)});
    // The quad spans -60 to 380, beyond the visible -53 to 372, and so covers both margins.
    gp0({0x280000E0u, xy(-60, 0), xy(380, 0), xy(-60, 240), xy(380, 240)});
    std::vector<uint32_t> pix(426 * 512);
    int w = 0, h = 0;
    ASSERT_GT(gr_wide_dump_full(pix.data(), (int)pix.size(), &w, &h, 0), 0);
    EXPECT_EQ(w, 426);
    // These are the outer and inner edges of both margins and the first and last 4:3 columns. Red
    // 0xE0 is stored in 5 bits as 28 and expands to 0xE7.
    for (int x : {0, 52, 53, 372, 373, 425}) EXPECT_EQ(pix[(size_t)120 * w + x], 0xFFE70000u) << x;
}

TEST_F(WsConfigPath, ProjectionScaleWhenNativeWideIsOff) {
    const Kelvane::GameConfig gc = Kelvane::load_game_config(write_project("native_wide = false", "16:9"));
    apply(gc);
    EXPECT_EQ(ws_mode, 1);
    // The squeeze is 4:3 divided by 16:9, 36/48, reduced to 3/4. The picture itself stays 320
    // wide.
    EXPECT_EQ(ws_xnum, 3);
    EXPECT_EQ(ws_xden, 4);
    EXPECT_EQ(ws_nw_present_width(), 320);
}

TEST_F(WsConfigPath, FourThreeLeavesWidescreenOff) {
    const Kelvane::GameConfig gc = Kelvane::load_game_config(write_project("native_wide = true", "4:3"));
    apply(gc);
    EXPECT_EQ(ws_mode, 0);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    EXPECT_EQ(psx_ws_x_margin(), 0);
}

}  // namespace
