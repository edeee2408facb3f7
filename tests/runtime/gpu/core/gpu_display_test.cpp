/*
 * Checks how VRAM contents turn into display colours, both pixel by pixel and as whole staged
 * 24-bit frames. A typical test programs the display through gp1, writes VRAM directly, fills a
 * GpuDisplayInfo from the registers and compares the readers with hand-worked values. The info has
 * to be taken after the mode, range and start commands, because it describes the registers as they
 * stand at that call. The 24-bit tests also share global state: the upload span in
 * g_d24_upload_x1, which limits how far a row shows picture, and the present hold that a height
 * change arms.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_state.h"
#include "runtime/host/env.h"
#include "tests/runtime/gpu/core/fake_backend.h"

using namespace gpu_test;

namespace {

struct Display : ::testing::Test {
    void SetUp() override { install_and_init(); }
    // Addresses VRAM by byte within a row, which 24-bit pixels need because they straddle
    // halfwords. Even bytes are the low half and odd bytes the high half, and the other half is
    // kept: byte 2001 lands in the high half of halfword 1000.
    static void put_byte(int row, int byte, uint8_t v) {
        uint16_t& h = gpu_get_vram()[row * 1024 + byte / 2];
        h = (byte & 1) ? (uint16_t)((h & 0x00FF) | v << 8) : (uint16_t)((h & 0xFF00) | v);
    }
};

TEST_F(Display, FifteenBitFrameReadsBackWithFullWhite) {
    gp1(0x08000001u);  // 320 x 240
    // The start position packs x in the low ten bits and y from bit 10, so the picture begins at
    // column 64, row 16.
    gp1(0x05000000u | 64u | (16u << 10));
    uint16_t* v = gpu_get_vram();
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) v[(16 + y) * 1024 + 64 + x] = (uint16_t)((x + y) & 0x7FFF);
    v[16 * 1024 + 64] = 0x7FFF;
    v[16 * 1024 + 65] = 0x8000 | (1 << 5);
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    ASSERT_EQ(d.width, 320);
    ASSERT_EQ(d.height, 240);
    EXPECT_EQ(gpu_display_pixel_argb(&d, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(gpu_display_pixel_argb(&d, 1, 0), 0xFF000800u);  // green 1 -> 8, mask bit ignored
    // The last pixel holds 319 + 239 = 558, which splits into red 14, green 17 and blue 0.
    // Widening repeats the top bits at the bottom, giving 115, 140 and 0, so full scale maps to
    // 255 and not to 248.
    uint32_t p = gpu_display_pixel_argb(&d, 319, 239);
    uint16_t raw = (uint16_t)((319 + 239) & 0x7FFF);
    uint32_t r = raw & 31, g = (raw >> 5) & 31, b = (raw >> 10) & 31;
    EXPECT_EQ(p, 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2));
    // Coordinates wrap around VRAM.
    uint8_t rr, gg, bb;
    // Column 960 of the picture is VRAM column 64 + 960 = 1024, which comes back to column 0 of
    // the same row 16.
    gpu_display_pixel_rgb_in(v, &d, 1024 - 64, 0, &rr, &gg, &bb);
    EXPECT_EQ(rr, ((v[16 * 1024] & 31) << 3) | ((v[16 * 1024] & 31) >> 2));
}

TEST_F(Display, TwentyFourBitPixelsAndRightLimit) {
    gp1(0x08000011u);
    // The start x counts halfwords even in 24-bit mode, so column 1000 is byte 2000 of row 2.
    gp1(0x05000000u | 1000u | (2u << 10));
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    ASSERT_EQ(d.is_24bit, 1);
    for (int b = 2000; b < 2048; b++) put_byte(2, b, (uint8_t)(b & 0xFF));
    uint8_t r, g, bl;
    gpu_display_pixel_rgb(&d, 0, 0, &r, &g, &bl);
    EXPECT_EQ(r, 2000 & 0xFF);
    EXPECT_EQ(g, 2001 & 0xFF);
    EXPECT_EQ(bl, 2002 & 0xFF);
    // Bytes 2000..2047 hold 16 whole pixels whose red byte is at most 2045.
    gpu_display_pixel_rgb(&d, 15, 0, &r, &g, &bl);
    EXPECT_EQ(r, 2045 & 0xFF);
    // Pixel 16 would start at byte 2048, past the end of the row. In 24-bit mode it reads as black
    // and does not wrap as the 15-bit reader does.
    gpu_display_pixel_rgb(&d, 16, 0, &r, &g, &bl);
    EXPECT_EQ(r | g | bl, 0);

    std::vector<uint32_t> out(40 * d.frame_height);
    uint32_t rows = gpu_depth24_stage_scanout(&d, out.data(), 40, 0);
    EXPECT_EQ(rows, (uint32_t)d.height);
    // The buffer covers the whole frame height, so the first picture row sits top_offset rows
    // down.
    const uint32_t* row0 = out.data() + d.top_offset * 40;
    EXPECT_EQ(row0[15], 0xFF000000u | (uint32_t)(2045 & 0xFF) << 16 | (uint32_t)(2046 & 0xFF) << 8 | (2047 & 0xFF));
    for (int k = 16; k < 40; k++) EXPECT_EQ(row0[k], 0xFF000000u) << k;
}

TEST_F(Display, StagingPlacesPictureAndBlanksRightCut) {
    gp1(0x08000011u);
    gp1(0x07000000u | 40u | (240u << 10));  // 200 lines, 24 below the first line
    gp1(0x05000000u | 0u | (10u << 10));
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    ASSERT_EQ(d.top_offset, 24);
    ASSERT_EQ(d.height, 200);
    ASSERT_EQ(d.frame_height, 240);
    // 64 bytes hold 21 whole pixels, more than the 20 staged, so black inside this row can come
    // only from blanking.
    for (int b = 0; b < 64; b++) put_byte(10, b, 0x80);
    // The fill pattern is not black, so a row that staging failed to write would show up in the
    // checks below.
    std::vector<uint32_t> out(20 * 240, 0x12345678u);
    // Nothing uploaded yet: blanking starts at width - right_cut.
    EXPECT_EQ(g_d24_upload_x1, 0);
    // The result counts the 200 picture rows and not the 240 rows of the frame. With a width of 20
    // and a right cut of 4, pixels 0 to 15 keep their colour.
    EXPECT_EQ(gpu_depth24_stage_scanout(&d, out.data(), 20, 4), 200u);
    EXPECT_EQ(out[0], 0xFF000000u);  // rows above the picture are black
    const uint32_t* row = out.data() + 24 * 20;
    EXPECT_EQ(row[0], 0xFF808080u);
    EXPECT_EQ(row[15], 0xFF808080u);
    EXPECT_EQ(row[16], 0xFF000000u);
    // With an upload span of 8 halfwords (5 pixels) blanking starts at 5.
    g_d24_upload_x1 = 8;
    // Eight halfwords are 16 bytes, which is five whole pixels with one byte left over. A partial
    // pixel does not count.
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 20), 5u);
    gpu_depth24_stage_scanout(&d, out.data(), 20, 4);
    EXPECT_EQ(row[4], 0xFF808080u);
    EXPECT_EQ(row[5], 0xFF000000u);
    // Degenerate requests.
    EXPECT_EQ(gpu_depth24_stage_scanout(nullptr, out.data(), 20, 0), 0u);
    EXPECT_EQ(gpu_depth24_stage_scanout(&d, out.data(), 0, 0), 0u);
}

TEST_F(Display, UploadSpanRules) {
    gp1(0x08000011u);
    gp0({0xA0000000u, 0, (1u << 16) | 200u});
    // 100 words carry all 200 halfwords, so this upload is complete and is passed over for its
    // width alone.
    for (int i = 0; i < 100; i++) gpu_write_gp0(0);
    EXPECT_EQ(g_d24_upload_x1, 0);  // narrower than 256
    // 900 + 256 is 1156, beyond the row, which is why the recorded end stops at 1024.
    gp0({0xA0000000u, 900u, (1u << 16) | 256u});
    for (int i = 0; i < 128; i++) gpu_write_gp0(0);
    EXPECT_EQ(g_d24_upload_x1, 1024);  // capped at the VRAM width
    // From column 1000 to 1024 there are 24 halfwords, or 48 bytes, which makes 16 whole pixels.
    EXPECT_EQ(gpu_depth24_rgb_limit(1000, 100), 16u);
    EXPECT_EQ(gpu_depth24_rgb_limit(1023, 100), 0u);  // d = 2 is too small
    gpu_depth24_upload_span_reset();
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 100), 0u);
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 0), 0u);
    gp1(0x08000001u);
    // In 15-bit mode the limit is the requested width, even with the span reset to zero.
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 77), 77u);
}

TEST_F(Display, StateLoadClearsHold) {
    gp1(0x08000011u);
    gp1(0x07000000u | 16u | (256u << 10));
    // The height drops from 240 to 184 lines while in 24-bit mode, and that change arms the hold.
    gp1(0x07000000u | 16u | (200u << 10));
    gpu_vblank_tick();
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 1);
    gpu_depth24_on_savestate_loaded();
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 0);
    // Another VBlank must not bring the hold back after the load has cleared it.
    gpu_vblank_tick();
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 0);
}

TEST_F(Display, ScreenKindSelection) {
    EXPECT_EQ(gpu_set_screen_kind(7), 0);
    EXPECT_EQ(gpu_set_screen_kind(-1), 0);
    EXPECT_EQ(gpu_set_screen_kind(1), 1);
    GpuDisplayInfo d;
    // One snapshot serves all three reads below, since the pixel reader looks up VRAM and the
    // screen kind at each call.
    gpu_get_display_info(&d);
    gpu_get_vram()[0] = 0x7FFF;
    EXPECT_EQ(gpu_display_pixel_argb(&d, 0, 0), 0xFFF6F6F6u);  // crt white
    gpu_get_vram()[0] = 0;
    EXPECT_EQ(gpu_display_pixel_argb(&d, 0, 0), 0xFF0D0D0Du);  // crt lifted black
    gpu_set_screen_kind(0);
    EXPECT_EQ(gpu_display_pixel_argb(&d, 0, 0), 0xFF000000u);
}

TEST_F(Display, ScreenVariableRawOverridesKind) {
    setenv("PSX_SCREEN", "raw", 1);
    // The reset has to follow setenv so that the new value is the one read. With raw in force
    // white stays at 255, where kind 1 alone would give 0xF6.
    env_reset_for_test();
    gpu_set_screen_kind(1);
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    gpu_get_vram()[0] = 0x7FFF;
    EXPECT_EQ(gpu_display_pixel_argb(&d, 0, 0), 0xFFFFFFFFu);
}

TEST_F(Display, ScreenVariableUnknownKeepsKind) {
    // A name that is not recognised leaves the choice to gpu_set_screen_kind, so kind 3 still
    // colours the pixel.
    setenv("PSX_SCREEN", "plasma", 1);
    env_reset_for_test();
    gpu_set_screen_kind(3);
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    gpu_get_vram()[0] = 0x7FFF;
    EXPECT_EQ(gpu_display_pixel_argb(&d, 0, 0), 0xFFF9F9F9u);  // trinitron white
}

TEST_F(Display, PresentRowConverts) {
    for (int b = 0; b < 12; b++) put_byte(3, 200 + b, (uint8_t)(b + 1));
    // The pair is a start position in halfwords: column 100 is byte 200, and y 1 plus the row
    // argument 2 is row 3. Four pixels use up exactly the 12 bytes written.
    const int32_t xy[2] = {100, 1};
    uint32_t out[4];
    gpu_depth24_present_row(xy, 2, out, 4);
    EXPECT_EQ(out[0], 0xFF010203u);
    EXPECT_EQ(out[3], 0xFF0A0B0Cu);
}

}  // namespace

namespace {

// The staged 24-bit frame equals the pixel reader byte for byte, for even and
// odd pixel counts and for starts that run into the end of the VRAM row.
TEST_F(Display, StagedTwentyFourBitFrameMatchesThePixelReader) {
    uint16_t* vram = gpu_get_vram();
    // A fixed seed fills all of VRAM with the same noise on each run, so a misplaced byte is
    // likely to differ from its neighbour and a failure can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < 1024 * 512; ++i) {
        seed = seed * 1103515245u + 12345u;
        vram[i] = uint16_t(seed >> 16);
    }
    // Column 1000 leaves room for 16 of 40 pixels, column 1023 for none of 9, and column 700 for
    // 216 of 640. The other starts fit in the row.
    const struct {
        int32_t x, width;
    } cases[] = {{0, 320}, {0, 321}, {7, 640}, {1000, 40}, {1023, 9}, {700, 640}};
    for (const auto& c : cases) {
        // The info is built by hand with no top offset and a frame as high as the picture, so
        // staged row y is picture row y.
        GpuDisplayInfo d{c.x, 3, c.width, 4, 4, 0, 0, 0, 1, 0};
        std::vector<uint32_t> out(size_t(c.width) * 4, 0u);
        ASSERT_EQ(gpu_depth24_stage_scanout(&d, out.data(), uint32_t(c.width), 0), 4u);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < c.width; ++x) {
                uint8_t r = 0, g = 0, b = 0;
                gpu_display_pixel_rgb_in(vram, &d, x, y, &r, &g, &b);
                const uint32_t want = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
                ASSERT_EQ(out[size_t(y) * size_t(c.width) + size_t(x)], want) << "x " << c.x << " pixel " << x << "," << y;
            }
    }
}

}  // namespace
