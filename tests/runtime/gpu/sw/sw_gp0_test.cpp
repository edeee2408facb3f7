// GP0 words through the GPU core into the software rasteriser, read back from
// VRAM and compared pixel-exact with hand-made images.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "tests/support/image_diff.h"

namespace {

constexpr uint16_t rgb15(int r, int g, int b) { return (uint16_t)(r | (g << 5) | (b << 10)); }
constexpr uint32_t xy(int x, int y) { return ((uint32_t)(y & 0xFFFF) << 16) | (uint32_t)(x & 0xFFFF); }

class SwThroughGp0 : public ::testing::Test {
protected:
    std::vector<uint16_t> expect = std::vector<uint16_t>(1024 * 512, 0);

    void SetUp() override {
        gr_power_on_reset();
        sw_power_on_reset();
        gpu_power_on_reset();
        gr_set_backend(0);
        gpu_init();
        gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u});
    }
    void TearDown() override { gr_set_scale(1); }
    static void gp0(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) gpu_write_gp0(w);
    }
    uint16_t* vram() { return gpu_get_vram(); }
    uint16_t& ex(int x, int y) { return expect[(size_t)y * 1024 + x]; }
    void expect_span(int y, int x0, int x1, uint16_t v) {
        for (int x = x0; x <= x1; x++) ex(x, y) = v;
    }
    ::testing::AssertionResult vram_as_expected(const std::string& label) {
        return kelvane_test::images_match(vram(), expect.data(), 1024, 0, 0, 1024, 512, label);
    }
};

}  // namespace

TEST_F(SwThroughGp0, FlatTriangleWithDrawOffset) {
    gp0({0xE5000000u | (4u << 11) | 3u});  // offset (3, 4)
    gp0({0x200000FFu, xy(0, 0), xy(10, 0), xy(0, 10)});
    for (int y = 0; y < 10; y++) expect_span(4 + y, 3, 3 + 9 - y, rgb15(31, 0, 0));
    EXPECT_TRUE(vram_as_expected("gp0_flat"));
}

TEST_F(SwThroughGp0, SemiTransparentQuadAndFill) {
    gp0({0x02F8F8F8u, xy(0, 0), xy(32, 8)});  // fill white
    gp0({0xE1000000u | (2u << 5)});         // mode 2: subtract
    gp0({0x2A080808u, xy(0, 0), xy(16, 0), xy(0, 8), xy(16, 8)});
    for (int y = 0; y < 8; y++) {
        expect_span(y, 0, 15, rgb15(30, 30, 30));
        expect_span(y, 16, 31, rgb15(31, 31, 31));
    }
    EXPECT_TRUE(vram_as_expected("gp0_semi_quad"));
}

TEST_F(SwThroughGp0, UploadedClutSpriteAndReadBack) {
    // 4-bit texture at (256, 0): two rows of 16 texels, indices 0..15.
    gp0({0xA0000000u, xy(256, 0), xy(4, 2), 0x76543210u, 0xFEDCBA98u, 0x76543210u, 0xFEDCBA98u});
    // CLUT at (0, 500): entry i = rgb(i, 0, 31 - i), entry 0 transparent.
    gp0({0xA0000000u, xy(0, 500), xy(16, 1)});
    for (int i = 0; i < 16; i += 2) {
        const uint32_t lo = i == 0 ? 0 : rgb15(i, 0, 31 - i), hi = rgb15(i + 1, 0, 30 - i);
        gp0({lo | (hi << 16)});
    }
    // Texpage x = 256 (unit 4), 4-bit; sprite 16x2 at (100, 50) from u = 0.
    gp0({0xE1000004u});
    gp0({0x64808080u, xy(100, 50), (500u << 22) | 0u, xy(16, 2)});
    for (int i = 0; i < 16; i++) {
        ex(i, 500) = i == 0 ? 0 : rgb15(i, 0, 31 - i);
        if (i > 0) ex(100 + i, 50) = ex(100 + i, 51) = rgb15(i, 0, 31 - i);
    }
    for (int v = 0; v < 2; v++) {
        ex(256, v) = 0x3210;
        ex(257, v) = 0x7654;
        ex(258, v) = 0xBA98;
        ex(259, v) = 0xFEDC;
    }
    EXPECT_TRUE(vram_as_expected("gp0_sprite"));
    // VRAM to CPU: two pixels per GPUREAD word.
    gp0({0xC0000000u, xy(101, 50), xy(2, 1)});
    const uint32_t word = gpu_read_gpuread();
    EXPECT_EQ(word & 0xFFFF, rgb15(1, 0, 30));
    EXPECT_EQ(word >> 16, rgb15(2, 0, 29));
}

TEST_F(SwThroughGp0, CopyAndLineThroughTheStream) {
    gp0({0x02FF0000u, xy(0, 0), xy(16, 1)});  // blue row
    gp0({0x80000000u, xy(0, 0), xy(4, 10), xy(3, 1)});
    gp0({0x4000FF00u, xy(0, 20), xy(3, 21)});  // green line
    expect_span(0, 0, 15, rgb15(0, 0, 31));
    expect_span(10, 4, 6, rgb15(0, 0, 31));
    ex(0, 20) = ex(1, 20) = ex(2, 21) = ex(3, 21) = rgb15(0, 31, 0);
    EXPECT_TRUE(vram_as_expected("gp0_copy_line"));
}

TEST_F(SwThroughGp0, DisplayOutputAtScaleTwo) {
    gr_set_scale(2);
    gp0({0x02000000u | 0x0000F8u, xy(0, 0), xy(16, 1)});
    uint32_t out[4 * 2] = {};
    EXPECT_EQ(gr_render_display_hires(out, 8, 4 * 4, 0, 0, 2, 1), 8);
    for (uint32_t p : out) EXPECT_EQ(p, 0xFFFF0000u);
}

TEST_F(SwThroughGp0, DrawingMarksDirtyRowsWhileTracking) {
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    ASSERT_EQ(gpu_vram_dirty_row_count(), 0);
    SW_BACKEND.draw_flat_rect(0, 10, 4, 3, 0x1234);
    SW_BACKEND.draw_line(0, 100, 5, 100, 0x1234);
    SW_BACKEND.draw_flat_triangle(0, 200, 8, 200, 0, 202, 0x1234);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 3 + 1 + 2);
    // High-resolution drawing never marks; transfers and copies do.
    gpu_vram_dirty_clear();
    SW_BACKEND.copy_rect(0, 10, 0, 300, 2, 2);
    const uint16_t px[2] = {1, 2};
    SW_BACKEND.vram_transfer_in(1020, 511, 2, 1, px);
    SW_BACKEND.vram_write(3, 400, 7);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 2 + 1 + 1);
    const uint64_t* mask = gpu_vram_dirty_mask();
    EXPECT_TRUE(mask[300 >> 6] & (1ull << (300 & 63)));
    EXPECT_TRUE(mask[511 >> 6] & (1ull << (511 & 63)));
    gpu_vram_dirty_set_tracking(0);
}
