// An ordering table in guest RAM run by DMA channel 2 through the real GPU core
// with native wide 16:9: the pre-pass, the node checks, the HUD shift, the
// wide surface and the census all see the same list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/core/timing/cycles.h"
#include "runtime/core/timing/irq.h"
#include "runtime/devices/dma/dma.h"
#include "runtime/devices/dma/gpu_ll.h"
#include "tests/runtime/patches/widescreen/ws_tags_test_support.h"

using namespace ws_test;
using namespace ws_tags_test;

namespace {

namespace fs = std::filesystem;

constexpr uint32_t k_ot = 0x80070000u;
constexpr uint32_t F = 12000;
constexpr uint32_t k_red = 0xFFFF0000u, k_green = 0xFF00FF00u, k_blue = 0xFF0000FFu;

struct WsPrepassDma : ::testing::Test {
    void SetUp() override {
        display();
        psx_cycles_reset_for_boot();
        g_psx_render_pass_active = 0;
        g_psx_guest_time_frozen = 0;
        interrupts_init();
        dma_set_device_ops(nullptr);
        dma_init();
        set_frame(F);
    }
    // A game's frame: a 4:3 scene panel in the farthest slot, HUD tiles in the nearest.
    static OtBuilder frame_list() {
        OtBuilder ot(k_ot);
        ot.slot();
        ot.add({0x28FF0000u, xy(0, 0), xy(320, 0), xy(0, 192), xy(320, 192)});  // blue, above the HUD
        ot.slot();
        ot.slot();
        ot.add({tile16(0x0000FF), xy(8, 200)});    // red, left third
        ot.add({tile16(0x00FF00), xy(296, 200)});  // green, right third
        ot.write();
        return ot;
    }
    static void run_list(uint32_t address) {
        dma_write(0x1F8010F0u, 0x08888888u);
        dma_write(0x1F8010A0u, address);
        dma_write(0x1F8010A4u, 0);
        dma_write(0x1F8010A8u, 0x01000401u);
        ASSERT_FALSE(dma_gpu_linked_list_active());
    }
    static std::vector<uint32_t> wide_pixels(int* w) {
        std::vector<uint32_t> pix(1024 * 512);
        int h = 0;
        EXPECT_GT(gr_wide_dump_full(pix.data(), (int)pix.size(), w, &h, 0), 0);
        return pix;
    }
};

TEST_F(WsPrepassDma, HudTilesLandOnTheWideEdgesAtTheirOwnSize) {
    native_wide();
    gpu_ws_set_nw_hud_corners(1);
    ws_nw_sync_target();
    const OtBuilder ot = frame_list();
    run_list(ot.base);
    int w = 0;
    const auto pix = wide_pixels(&w);
    ASSERT_EQ(w, 426);
    auto at = [&](int x, int y) { return pix[(size_t)y * w + x]; };
    // The 4:3 backdrop sits between the margins.
    EXPECT_EQ(at(53, 10), k_blue);
    EXPECT_EQ(at(372, 10), k_blue);
    EXPECT_NE(at(52, 10), k_blue);
    // Left tile: 4:3 x 8..23 moved left by 53, wide columns 8..23.
    for (int x = 8; x < 24; x++) EXPECT_EQ(at(x, 208), k_red) << x;
    EXPECT_NE(at(7, 208), k_red);
    EXPECT_NE(at(24, 208), k_red);
    // Right tile: 4:3 x 296..311 moved right by 53, wide columns 402..417.
    for (int x = 402; x < 418; x++) EXPECT_EQ(at(x, 208), k_green) << x;
    EXPECT_NE(at(401, 208), k_green);
    EXPECT_NE(at(418, 208), k_green);
    // The list ran whole: its ordering-table rank is closed again.
    EXPECT_EQ(g_ws_prepass.ot_rank, -1);
}

TEST_F(WsPrepassDma, CensusListsEveryPrimitiveOfTheList) {
    native_wide();
    gpu_ws_census_set(1);
    const uint64_t before = gpu_ws_census_seq();
    const OtBuilder ot = frame_list();
    run_list(ot.base);
    ASSERT_EQ(gpu_ws_census_seq(), before + 3);
    const fs::path old = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("ws_census_dma_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    const int64_t rows = gpu_ws_census_dump(F, F, "psx_census.csv");
    std::ifstream in(dir / "psx_census.csv");
    std::vector<std::string> l;
    for (std::string s; std::getline(in, s);) l.push_back(s);
    fs::current_path(old);
    fs::remove_all(dir);
    ASSERT_EQ(rows, 3);
    ASSERT_EQ(l.size(), 4u);
    char src[32];
    std::snprintf(src, sizeof src, ",0x%08X,", ot.word_addr(1, 0) & 0x1FFFFFFFu);
    EXPECT_NE(l[1].find(src), std::string::npos) << l[1];
    EXPECT_NE(l[1].find(",0x28,"), std::string::npos) << l[1];
    EXPECT_NE(l[2].find(",0x78,"), std::string::npos) << l[2];
    EXPECT_NE(l[3].find(",0x78,"), std::string::npos) << l[3];
    EXPECT_NE(l[3].find(",296,200,"), std::string::npos) << l[3];
}

TEST_F(WsPrepassDma, ProjectionScaleKeepsHudSizeThroughThePrepass) {
    gpu_ws_set_auto_ui_squash(1);
    projection_scale();
    const OtBuilder ot = frame_list();
    run_list(ot.base);
    // The backdrop spans the width and is no UI; both tiles are, each in its own group.
    EXPECT_EQ(g_ws_prepass.count, 2u);
    EXPECT_EQ(g_ws_prepass.reject[3], 1u);
    EXPECT_EQ(g_ws_prepass.reject[6], 0u);  // the walk matched the pre-pass node for node
    EXPECT_EQ(ws_auto_ui_transform_count, 2u);
    // Squeezed to 12 wide about the screen edges: the presenter's 4/3 stretch restores 16.
    EXPECT_EQ(gr_vram_read(6, 208) & 0x7FFF, 0x001Fu);
    EXPECT_EQ(gr_vram_read(17, 208) & 0x7FFF, 0x001Fu);
    EXPECT_NE(gr_vram_read(18, 208) & 0x7FFF, 0x001Fu);
    EXPECT_EQ(gr_vram_read(302, 208) & 0x7FFF, 0x03E0u);
    EXPECT_EQ(gr_vram_read(313, 208) & 0x7FFF, 0x03E0u);
    EXPECT_NE(gr_vram_read(314, 208) & 0x7FFF, 0x03E0u);
}

TEST_F(WsPrepassDma, EditedPacketAfterThePrepassStopsTheTransforms) {
    gpu_ws_set_auto_ui_squash(1);
    projection_scale();
    const OtBuilder ot = frame_list();
    ASSERT_EQ(gpu_ws_prepass_linked_list(ot.base), 2);
    // The DMA start walks the list again: edit the list between that walk and
    // the execution by changing a colour the pre-pass hashed.
    psx_write_word(ot.word_addr(4, 0), tile16(0x00FFFF));
    gpu_ws_validate_linked_list_node(ot.addrs[4], 2);
    EXPECT_EQ(g_ws_prepass.stale_why[5], 1u);
    EXPECT_EQ(g_ws_prepass.count, 0u);
}

}  // namespace
