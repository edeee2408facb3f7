// Rectangles, sprites, lines, fills and VRAM copies, at 1x and scales 2-4.
#include "tests/runtime/gpu/sw/sw_fixture.h"

namespace {
// Draws through the SW_BACKEND table and compares VRAM with the hand-edited image, or the
// high-resolution surface with VRAM grown to blocks. The 1x tests pin down clipping, texture wrap,
// line stepping, masks and the way overlapping copies behave. The scaled tests choose the scale
// before they put content in VRAM through the backend, because a new surface starts black and a
// direct write to the VRAM array would not reach it. The last test checks only that far-out
// coordinates leave a covered VRAM.
constexpr int k_page15 = (2 << 7) | 8;  // 15-bit page at x = 512
}

TEST_F(SwRaster, FlatRectClipsToDrawArea) {
    be.set_draw_area(5, 5, 9, 7);
    be.draw_flat_rect(0, 0, 20, 20, 0x2222);
    be.draw_flat_rect(100, 100, 0, 5, 0x3333);
    be.draw_flat_rect(100, 100, 5, 0, 0x3333);
    be.draw_flat_rect(100, 100, -5, 5, 0x3333);
    for (int y = 5; y <= 7; y++) expect_span(y, 5, 9, 0x2222);
    EXPECT_TRUE(vram_as_expected("flat_rect_clip"));
}

TEST_F(SwRaster, TexturedRectWrapsWithinPage) {
    for (int u = 0; u < 256; u++) both(512 + u, 3, (uint16_t)(u + 1));
    both(512 + 0, 4, 0x7777);
    // u starts at 250 and wraps to 0 after 255; v = 3.
    be.draw_textured_rect(10, 10, 10, 1, 250, 3, 0, 0, k_page15);
    // j = 5 reads u = 255 and gives 256; j = 6 wraps to u = 0 and gives 1.
    for (int j = 0; j < 10; j++) ex(10 + j, 10) = (uint16_t)(((250 + j) & 255) + 1);
    EXPECT_TRUE(vram_as_expected("sprite_wrap"));
}

TEST_F(SwRaster, ScaledTexturedRectMirrorsAndStretches) {
    for (int u = 0; u < 32; u++) both(512 + u, 0, (uint16_t)(0x100 + u));
    // The far end is exclusive: u runs from 10 down to 1 over ten pixels and does not reach 0.
    be.draw_textured_rect_scaled(0, 50, 10, 1, 10, 0, 0, 0, 0, 0, k_page15);
    for (int j = 0; j < 10; j++) ex(j, 50) = (uint16_t)(0x100 + 10 - j);
    // Stretch 4 texels over 8 pixels.
    be.draw_textured_rect_scaled(0, 60, 8, 1, 4, 0, 8, 0, 0, 0, k_page15);
    for (int j = 0; j < 8; j++) ex(j, 60) = (uint16_t)(0x100 + 4 + j / 2);
    be.draw_textured_rect_scaled(0, 70, 0, 1, 4, 0, 8, 0, 0, 0, k_page15);
    EXPECT_TRUE(vram_as_expected("scaled_sprite"));
}

TEST_F(SwRaster, LinesWalkBothEnds) {
    be.draw_line(0, 0, 3, 1, 0x7FFF);
    ex(0, 0) = ex(1, 0) = ex(2, 1) = ex(3, 1) = 0x7FFF;
    be.draw_line(20, 20, 20, 20, 0x1234);
    ex(20, 20) = 0x1234;
    // Steep line drawn backwards.
    be.draw_line(41, 33, 40, 30, 0x0101);
    ex(41, 33) = ex(41, 32) = ex(40, 31) = ex(40, 30) = 0x0101;
    EXPECT_TRUE(vram_as_expected("lines"));
}

TEST_F(SwRaster, LinePointsOutsideVramOrAreaAreSkipped) {
    be.set_draw_area(0, 0, 5, 511);
    be.draw_line(-2, 0, 8, 0, 0x0303);
    // Clipping works per pixel: the line still starts at x = -2, but only x 0..5 lands in the
    // area.
    expect_span(0, 0, 5, 0x0303);
    EXPECT_TRUE(vram_as_expected("line_clip"));
}

TEST_F(SwRaster, ShadedLineStepsTruncateTowardZero) {
    be.draw_shaded_line(0, 0, rgb15(0, 31, 0), 4, 0, rgb15(31, 0, 0));
    // 31k/4 is 7.75, 15.5 and 23.25 at the inner points. Green falls by 7, 15 and 23, giving 24,
    // 16 and 8; rounding down would give 23, 15 and 7.
    const int red[5] = {0, 7, 15, 23, 31};
    const int green[5] = {31, 24, 16, 8, 0};  // 31 + trunc(-31k/4)
    for (int k = 0; k < 5; k++) ex(k, 0) = rgb15(red[k], green[k], 0);
    EXPECT_TRUE(vram_as_expected("shaded_line"));
}

TEST_F(SwRaster, LineBlendsAndHonoursMask) {
    both(0, 0, rgb15(10, 10, 10));
    // Bit 15 protects this pixel while the mask check is on, so it stays 0x8000 between the two
    // that are drawn.
    both(1, 0, 0x8000);
    be.set_semi_transparency(1, 1);
    be.set_mask_bits(1, 1);
    be.draw_line(0, 0, 2, 0, rgb15(5, 5, 5));
    ex(0, 0) = 0x8000 | rgb15(15, 15, 15);
    ex(2, 0) = 0x8000 | rgb15(5, 5, 5);
    EXPECT_TRUE(vram_as_expected("line_mask"));
}

TEST_F(SwRaster, FillWrapsAndIgnoresAreaAndMask) {
    be.set_draw_area(100, 100, 200, 200);
    be.set_mask_bits(0, 1);
    be.set_semi_transparency(1, 1);
    // These pixels carry bit 15 and lie outside the draw area, so the fill reaches them only if it
    // ignores both.
    fill_both(0, 510, 4, 2, 0x8000);
    be.fill_rect(1020, 510, 8, 3, 0x0F0F);
    for (int y : {510, 511, 0}) {
        expect_span(y, 1020, 1023, 0x0F0F);
        expect_span(y, 0, 3, 0x0F0F);
    }
    EXPECT_TRUE(vram_as_expected("fill_wrap"));
}

TEST_F(SwRaster, CopyWithinRowBehavesBuffered) {
    for (int k = 0; k < 4; k++) both(k, 0, (uint16_t)(k + 1));
    // The row is read in full before it is written. A pixel-by-pixel copy would spread the 1 over
    // the whole target.
    be.copy_rect(0, 0, 1, 0, 4, 1);
    for (int k = 0; k < 4; k++) ex(1 + k, 0) = (uint16_t)(k + 1);
    EXPECT_TRUE(vram_as_expected("copy_row"));
}

TEST_F(SwRaster, CopyDownwardRereadsWrittenRows) {
    expect_span(0, 0, 2, 0x0055);
    for (int k = 0; k < 3; k++) px(k, 0) = 0x0055;
    for (int k = 0; k < 3; k++) both(k, 1, 0x0066);
    // Rows are copied from top to bottom, one at a time: row 0 turns row 1 into 0x0055, then row 1
    // is read again for row 2. A buffer for the whole rectangle would leave 0x0066 in row 2.
    be.copy_rect(0, 0, 0, 1, 3, 2);
    expect_span(1, 0, 2, 0x0055);
    expect_span(2, 0, 2, 0x0055);
    EXPECT_TRUE(vram_as_expected("copy_down"));
}

TEST_F(SwRaster, CopyMaskBitsAndWrap) {
    both(1022, 511, 0x8001);
    both(1023, 511, 0x0002);
    both(0, 511, 0x0003);
    both(5, 0, 0x8000);  // protected destination
    be.set_mask_bits(0, 1);
    be.copy_rect(1022, 511, 4, 0, 3, 1);
    ex(4, 0) = 0x8001;  // keeps the source's bit 15
    ex(6, 0) = 0x0003;
    EXPECT_TRUE(vram_as_expected("copy_mask_check"));
    be.set_mask_bits(1, 0);
    be.copy_rect(1022, 511, 10, 0, 3, 1);
    ex(10, 0) = 0x8001;
    ex(11, 0) = 0x8002;
    ex(12, 0) = 0x8003;
    EXPECT_TRUE(vram_as_expected("copy_mask_set"));
}

// At every scale, rectangles, sprites, lines, fills, copies and transfers
// leave the high-resolution surface as the 1x VRAM grown to s x s blocks.
TEST_F(SwRaster, HighResolutionMatchesBlockExpansionAtEveryScale) {
    for (int s = 2; s <= 4; s++) {
        // A new surface starts black, so VRAM is cleared with each change of scale; otherwise the
        // two would differ before the first draw.
        std::fill(vram.begin(), vram.end(), 0);
        be.set_scale(s);
        std::vector<uint16_t> tex(16 * 16);
        // Every fourth texel carries bit 15, so the sprite mixes blended and opaque pixels. Its u
        // runs to 21, past the 16 texels, where zero texels are transparent.
        for (int i = 0; i < 256; i++) tex[i] = (uint16_t)(i * 97 + 1) | ((i & 3) == 0 ? 0x8000 : 0);
        be.vram_transfer_in(512, 0, 16, 16, tex.data());
        be.fill_rect(0, 0, 64, 64, rgb15(3, 6, 9));
        be.set_semi_transparency(1, 0);
        be.draw_textured_rect(4, 4, 20, 18, 2, 3, 0, 0, k_page15);
        be.set_semi_transparency(1, 3);
        be.draw_flat_rect(10, 30, 20, 10, rgb15(20, 1, 2));
        be.set_semi_transparency(0, 0);
        be.draw_line(0, 50, 40, 60, rgb15(31, 31, 0));
        be.draw_shaded_line(40, 40, rgb15(0, 0, 0), 60, 44, rgb15(31, 0, 31));
        be.copy_rect(0, 0, 36, 20, 20, 20);
        be.vram_write(63, 63, 0x1357);
        EXPECT_TRUE(hr_is_block_copy(0, 0, 64, 64, "hr_blocks_s" + std::to_string(s))) << "scale " << s;
    }
}

TEST_F(SwRaster, HighResolutionFillAndCopyWrapAtEdges) {
    be.set_scale(2);
    be.fill_rect(1022, 511, 4, 2, 0x0C0C);
    be.copy_rect(1022, 511, 100, 100, 4, 2);
    EXPECT_TRUE(hr_is_block_copy(0, 0, 1024, 512, "hr_wrap"));
}

// Coordinates far outside VRAM are clipped, never written out of bounds.
TEST_F(SwRaster, FarOutCoordinatesStayInsideSurfaces) {
    be.set_scale(2);
    const int far = 100000;
    be.draw_flat_triangle(-far, -far, far, -far, -far, far, 0x1111);
    be.draw_gouraud_triangle(-far, 5, 0x001F, far, 5, 0x03E0, 0, 9, 0x7C00);
    be.draw_textured_triangle(-far, -far, 0, 0, far, 0, 255, 0, 0, far, 0, 255, 0, 0, k_page15);
    // Leaves every pixel at 0x2222, the texture page included, so the sprites that follow read
    // non-zero texels.
    be.draw_flat_rect(-far, -far, 2 * far, 2 * far, 0x2222);
    be.draw_textured_rect(-far, -far, 2 * far, 2 * far, 7, 9, 0, 0, k_page15);
    be.draw_textured_rect_scaled(-far, 3, 2 * far, 4, 0, 0, 255, 255, 0, 0, k_page15);
    be.draw_line(-far, 0, 10, 0, 0x3333);
    be.fill_rect(far, far, 5000, 5000, 0x4444);
    be.copy_rect(far, far, -far, -far, 5000, 5000);
    // The whole VRAM was covered by the full-screen rectangle and sprite.
    for (int y : {0, 255, 511})
        for (int x : {0, 511, 1023}) EXPECT_NE(px(x, y), 0) << x << "," << y;
}
