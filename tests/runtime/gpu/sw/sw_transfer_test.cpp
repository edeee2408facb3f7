// VRAM transfers and display output.
#include <cstring>

#include "tests/runtime/gpu/sw/sw_fixture.h"

// Checks the edges of the 1024 by 512 VRAM: single-pixel access, block transfers in and out, and
// conversion of 15-bit pixels to 32-bit display pixels. Each test drives the backend through be,
// then reads single pixels with px, compares output buffers, or builds the wanted picture with ex
// and compares all of VRAM. Coordinates off any side must wrap, while empty or unusable requests
// must leave memory alone. The later tests repeat transfers and display at raised scales.
TEST_F(SwRaster, SinglePixelAccessWraps) {
    px(5, 7) = 0x2468;
    EXPECT_EQ(be.vram_read(1024 + 5, 512 + 7), 0x2468);
    be.vram_write(-1, -1, 0x1111);
    EXPECT_EQ(px(1023, 511), 0x1111);
}

TEST_F(SwRaster, TransferInWrapsAndKeepsBit15) {
    be.set_mask_bits(1, 1);
    both(1021, 3, 0x8000);  // a check would protect it; transfers ignore masks
    uint16_t src[8 * 2];
    for (int i = 0; i < 16; i++) src[i] = (uint16_t)(0x8000 | (i + 1));
    // Lands on column 1023 as the one value without bit 15, so a transfer that applied the
    // mask-set bit would show here.
    src[3] = 0x0004;
    be.vram_transfer_in(1020, 3, 8, 2, src);
    // Columns wrap within their own row: k = 4 gives 1024 & 1023 = 0, still on row 3 + j.
    for (int j = 0; j < 2; j++)
        for (int k = 0; k < 8; k++) ex((1020 + k) & 1023, 3 + j) = src[j * 8 + k];
    EXPECT_TRUE(vram_as_expected("transfer_in_wrap"));
    // Rows wrap too.
    uint16_t col[3] = {1, 2, 3};
    be.vram_transfer_in(7, 510, 1, 3, col);
    ex(7, 510) = 1;
    ex(7, 511) = 2;
    ex(7, 0) = 3;
    EXPECT_TRUE(vram_as_expected("transfer_in_rows"));
}

TEST_F(SwRaster, TransferOutPlainWrappedAndEmpty) {
    // The values repeat only every 65536 pixels, or 64 rows, so rows 511 and 0 differ and a missed
    // wrap is caught.
    for (int i = 0; i < 1024 * 512; i++) vram[i] = (uint16_t)(i * 31 + 7);
    uint16_t out[6];
    be.vram_transfer_out(1022, 511, 3, 2, out);
    EXPECT_EQ(out[0], px(1022, 511));
    EXPECT_EQ(out[2], px(0, 511));
    EXPECT_EQ(out[3], px(1022, 0));
    EXPECT_EQ(out[5], px(0, 0));
    be.vram_transfer_out(10, 20, 3, 2, out);
    EXPECT_EQ(out[0], px(10, 20));
    EXPECT_EQ(out[5], px(12, 21));
    uint16_t untouched[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    be.vram_transfer_out(0, 0, 4, 0, untouched);
    be.vram_transfer_out(0, 0, 0, 4, untouched);
    // The size is valid here, so only the null pointer can stop the copy; returning at all is the
    // check.
    be.vram_transfer_out(0, 0, 4, 1, nullptr);
    for (uint16_t v : untouched) EXPECT_EQ(v, 0xAAAA);
}

TEST_F(SwRaster, WholeVramRoundTripAndHighResolutionRebuild) {
    std::vector<uint16_t> img(1024 * 512);
    for (size_t i = 0; i < img.size(); i++) img[i] = (uint16_t)(i * 2654435761u >> 7);
    // Set before the upload, so the transfer itself has to bring the high-resolution surface up to
    // date.
    be.set_scale(2);
    be.vram_transfer_in(0, 0, 1024, 512, img.data());
    EXPECT_EQ(std::memcmp(vram.data(), img.data(), img.size() * 2), 0);
    std::vector<uint16_t> back(img.size());
    be.vram_transfer_out(0, 0, 1024, 512, back.data());
    EXPECT_EQ(back, img);
    EXPECT_TRUE(hr_is_block_copy(0, 0, 1024, 512, "rebuild"));
    // Ignored: no data, or empty rectangles.
    be.vram_transfer_in(0, 0, 4, 4, nullptr);
    be.vram_transfer_in(0, 0, -1, 4, img.data());
    EXPECT_EQ(std::memcmp(vram.data(), img.data(), img.size() * 2), 0);
}

TEST_F(SwRaster, DisplayConversionExpandsChannels) {
    px(0, 0) = 0x7FFF;
    px(1, 0) = 0x001F;
    px(2, 0) = 0x8000;
    px(0, 1) = rgb15(1, 16, 30);
    uint32_t out[2][4] = {};
    EXPECT_EQ(be.render_display(&out[0][0], 8, 16, 0, 0, 3, 2), 6);
    EXPECT_EQ(out[0][0], 0xFFFFFFFFu);
    EXPECT_EQ(out[0][1], 0xFFFF0000u);
    // Bit 15 does not reach the picture: alpha is FF for black with or without it.
    EXPECT_EQ(out[0][2], 0xFF000000u);
    EXPECT_EQ(out[0][3], 0u);  // beyond w: untouched
    // Five bits widen as (c << 3) | (c >> 2): 1 gives 08, 16 gives 84 and 30 gives F7.
    EXPECT_EQ(out[1][0], 0xFF0884F7u);
    EXPECT_EQ(be.render_display(&out[0][0], 8, 16, 0, 0, 0, 2), 0);
    EXPECT_EQ(be.render_display(&out[0][0], 8, 16, 0, 0, 2, -1), 0);
    // Rows and columns wrap.
    px(1023, 511) = 0x001F;
    uint32_t one = 0;
    EXPECT_EQ(be.render_display(&one, 1, 4, -1, -1, 1, 1), 1);
    EXPECT_EQ(one, 0xFFFF0000u);
    // A picture reaching past the buffer is refused and nothing is written:
    // rows at the pitch, the last one as wide as the picture.
    struct Fit {
        // Counted in 32-bit pixels, whereas pitch is in bytes.
        size_t capacity;
        int pitch, w, h, answer;
    };
    // The need is (h - 1) * pitch / 4 + w: pitch 16 takes 4 + 3 = 7 pixels, pitch 12 takes 3 + 3 =
    // 6. Pitch 8 is narrower than three pixels, and 14 is not a whole number of them.
    const Fit fits[] = {{7, 16, 3, 2, 6}, {6, 16, 3, 2, 0}, {6, 12, 3, 2, 6}, {5, 12, 3, 2, 0},
                        {8, 8, 3, 2, 0},  {8, 14, 3, 2, 0}, {0, 4, 1, 1, 0}};
    for (const Fit& f : fits) {
        uint32_t buf[8] = {};
        EXPECT_EQ(be.render_display(buf, f.capacity, f.pitch, 0, 0, f.w, f.h), f.answer)
            << f.capacity << " " << f.pitch << " " << f.w << "x" << f.h;
        if (!f.answer) {
            EXPECT_EQ(buf[0], 0u);
        }
    }
}

TEST_F(SwRaster, HiresDisplayAtOneAndAtScale) {
    px(0, 0) = 0x001F;
    px(1, 0) = 0x03E0;
    uint32_t a[4] = {}, b[4] = {};
    EXPECT_EQ(be.render_display_hires(a, 4, 16, 0, 0, 2, 1), be.render_display(b, 4, 16, 0, 0, 2, 1));
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    for (int s = 2; s <= 4; s++) {
        be.set_scale(s);
        std::vector<uint16_t> row(4, 0);
        row[0] = 0x001F;
        row[1] = 0x03E0;
        be.vram_transfer_in(0, 0, 4, 1, row.data());
        std::vector<uint32_t> out((size_t)2 * s * s, 0);
        // The picture grows both ways: at s = 3 it is 6 by 3, so 18 pixels.
        EXPECT_EQ(be.render_display_hires(out.data(), out.size(), 2 * s * 4, 0, 0, 2, 1), 2 * s * s);
        for (int i = 0; i < s; i++)
            for (int j = 0; j < 2 * s; j++)
                EXPECT_EQ(out[(size_t)i * 2 * s + j], j < s ? 0xFFFF0000u : 0xFF00FF00u) << s << " " << i << "," << j;
        EXPECT_EQ(be.render_display_hires(out.data(), out.size(), 4, 0, 0, 0, 1), 0);
        // A buffer sized for the plain display is too small at s.
        std::vector<uint32_t> small(2, 0);
        EXPECT_EQ(be.render_display_hires(small.data(), small.size(), 2 * s * 4, 0, 0, 2, 1), 0) << s;
        EXPECT_EQ(be.render_display_hires(out.data(), out.size() - 1, 2 * s * 4, 0, 0, 2, 1), 0) << s;
    }
}
