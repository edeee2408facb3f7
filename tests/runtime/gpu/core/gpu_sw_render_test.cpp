// A GP0/GP1 command list drawn through the software rasteriser and read back
// through the display readers.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/sw/sw_renderer.h"

namespace {

uint32_t xy(int x, int y) { return ((uint32_t)y & 0xFFFF) << 16 | ((uint32_t)x & 0xFFFF); }
void gp0(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) gpu_write_gp0(w);
}

struct SwRender : ::testing::Test {
    void SetUp() override {
        gr_power_on_reset();
        sw_power_on_reset();
        gpu_power_on_reset();
        gr_set_backend(0);
        gpu_init();
        gpu_write_gp1(0x00000000u);
        gpu_write_gp1(0x03000000u);          // display on
        gpu_write_gp1(0x08000001u);          // 320 wide, NTSC, 15-bit
        gpu_write_gp1(0x05000000u);          // display at (0, 0)
        gpu_write_gp1(0x06000000u | 512u | (3072u << 12));
        gpu_write_gp1(0x07000000u | 16u | (256u << 10));
        gp0({0xE1000000u, 0xE3000000u, 0xE4000000u | 319u | (239u << 10), 0xE5000000u, 0xE6000000u});
    }
    static uint32_t argb(int x, int y) {
        GpuDisplayInfo d;
        gpu_get_display_info(&d);
        return gpu_display_pixel_argb(&d, x, y);
    }
};

TEST_F(SwRender, CommandListRendersA320x240Frame) {
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    ASSERT_EQ(d.width, 320);
    ASSERT_EQ(d.height, 240);
    ASSERT_EQ(d.disabled, 0);

    gp0({0x02FF0000u, xy(0, 0), xy(320, 240)});                    // blue background
    gp0({0x200000FFu, xy(10, 10), xy(50, 10), xy(10, 50)});         // red triangle
    gp0({0x6000FF00u, xy(100, 100), xy(20, 10)});                   // green rectangle
    gp0({0x40FFFFFFu, xy(0, 200), xy(319, 200)});                   // white line
    gp0({0x80000000u, xy(100, 100), xy(200, 150), xy(20, 10)});     // copy the rectangle
    gp0({0x48FFFF00u, xy(300, 0), xy(300, 20), xy(310, 20), 0x55555555u});  // cyan polyline

    // A 16x16 15-bit texture at VRAM (512, 0), drawn raw as a sprite.
    gp0({0xA0000000u, xy(512, 0), xy(16, 16)});
    for (int i = 0; i < 128; i++) gpu_write_gp0(0x03E003E0u | (i == 0 ? 0x1Fu : 0u));
    gp0({0xE1000000u | 8u | (2u << 7)});
    gp0({0x7D000000u, xy(250, 50), 0});

    const uint32_t blue = 0xFF0000FFu, red = 0xFFFF0000u, green = 0xFF00FF00u, white = 0xFFFFFFFFu;
    EXPECT_EQ(argb(0, 0), blue);
    EXPECT_EQ(argb(319, 239), blue);
    EXPECT_EQ(argb(15, 15), red);
    EXPECT_EQ(argb(45, 45), blue);
    EXPECT_EQ(argb(100, 100), green);
    EXPECT_EQ(argb(119, 109), green);
    EXPECT_EQ(argb(120, 109), blue);
    EXPECT_EQ(argb(200, 150), green);
    EXPECT_EQ(argb(219, 159), green);
    EXPECT_EQ(argb(0, 200), white);
    EXPECT_EQ(argb(319, 200), white);
    EXPECT_EQ(argb(160, 199), blue);
    EXPECT_EQ(argb(300, 10), 0xFF00FFFFu);
    EXPECT_EQ(argb(305, 20), 0xFF00FFFFu);
    EXPECT_EQ(argb(251, 50), green);                 // texel 1: 0x03E0
    EXPECT_EQ(argb(250, 50), 0xFFFF0000u | 0xFF00u); // texel 0: 0x03FF (red + green)
    EXPECT_EQ(argb(266, 50), blue);

    // The whole frame reads back through the presenter's reader.
    std::vector<uint32_t> frame(320 * 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) frame[y * 320 + x] = argb(x, y);
    size_t blue_count = 0;
    for (uint32_t p : frame) blue_count += p == blue;
    EXPECT_GT(blue_count, 320u * 240u * 9 / 10);

    // VRAM-to-CPU sees the same pixels.
    gp0({0xC0000000u, xy(100, 100), xy(2, 1)});
    EXPECT_EQ(gpu_read_gpuread(), 0x03E003E0u);
}

TEST_F(SwRender, DrawingAreaAndOffsetClip) {
    gp0({0x02000000u, xy(0, 0), xy(320, 240)});
    gp0({0xE3000000u | 50u | (50u << 10), 0xE4000000u | 59u | (59u << 10), 0xE5000000u | 40u | (40u << 11)});
    gp0({0x60FFFFFFu, xy(0, 0), xy(100, 100)});  // offset puts it at 40..139, clipped to 50..59
    EXPECT_EQ(argb(49, 55), 0xFF000000u);
    EXPECT_EQ(argb(50, 50), 0xFFFFFFFFu);
    EXPECT_EQ(argb(59, 59), 0xFFFFFFFFu);
    EXPECT_EQ(argb(60, 55), 0xFF000000u);
}

TEST_F(SwRender, TwentyFourBitFrame) {
    // Two 24-bit pixels in three halfwords: (1,2,3) (4,5,6) at the start of row 256.
    uint16_t* v = gpu_get_vram();
    v[256 * 1024 + 0] = 0x0201;
    v[256 * 1024 + 1] = 0x0403;
    v[256 * 1024 + 2] = 0x0605;
    gpu_write_gp1(0x08000011u);
    gpu_write_gp1(0x05000000u | (256u << 10));
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    ASSERT_EQ(d.is_24bit, 1);
    EXPECT_EQ(gpu_display_pixel_argb(&d, 0, 0), 0xFF010203u);
    EXPECT_EQ(gpu_display_pixel_argb(&d, 1, 0), 0xFF040506u);
    std::vector<uint32_t> out(320 * d.frame_height);
    EXPECT_EQ(gpu_depth24_stage_scanout(&d, out.data(), 320, 0), (uint32_t)d.height);
    EXPECT_EQ(out[d.top_offset * 320 + 1], 0xFF040506u);
}

}  // namespace
