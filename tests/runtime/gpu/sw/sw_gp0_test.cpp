// GP0 words through the GPU core into the software rasteriser, read back from
// VRAM and compared pixel-exact with hand-made images.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/gpu/core/gpu.h"
#include "runtime/gpu/core/gpu_backend.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "tests/support/image_diff.h"

namespace {

// Drives the software rasteriser with GP0 command words and compares the whole VRAM, pixel for
// pixel, with an image built by hand. The fixture resets every layer and opens the drawing area,
// so a test starts from black VRAM with a zero offset. Words go through the GPU core, which keeps
// unfinished commands between calls, and reach the backend as draws, copies and uploads. One test
// reads the scaled display output instead, and the last two check that VRAM writes mark their rows
// as dirty.
constexpr uint16_t rgb15(int r, int g, int b) { return (uint16_t)(r | (g << 5) | (b << 10)); }
constexpr uint32_t xy(int x, int y) { return ((uint32_t)(y & 0xFFFF) << 16) | (uint32_t)(x & 0xFFFF); }

class SwThroughGp0 : public ::testing::Test {
protected:
    std::vector<uint16_t> expect = std::vector<uint16_t>(1024 * 512, 0);

    // Power-on resets come first, then backend 0 is selected and the core initialised. The last
    // step sends 0xE3, 0xE4 and 0xE5 to set the drawing area to (0, 0)..(1023, 511) and the offset
    // to zero, so vertex coordinates equal VRAM coordinates.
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
    // Row y holds 10 - y pixels, since the right and bottom edges are not drawn: row 0 covers x
    // 3..12, row 9 only x = 3, and row 10 stays black.
    for (int y = 0; y < 10; y++) expect_span(4 + y, 3, 3 + 9 - y, rgb15(31, 0, 0));
    EXPECT_TRUE(vram_as_expected("gp0_flat"));
}

TEST_F(SwThroughGp0, SemiTransparentQuadAndFill) {
    gp0({0x02F8F8F8u, xy(0, 0), xy(32, 8)});  // fill white
    gp0({0xE1000000u | (2u << 5)});         // mode 2: subtract
    // 0x08 becomes 1 in five bits, so one subtraction takes 31 to 30. A pixel on the diagonal
    // drawn by both triangles would end at 29, so this also checks the shared edge.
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
    // The CLUT row sits in bits 22 and up of the third word. Colour 0x808080 is neutral, so texels
    // arrive unchanged.
    gp0({0x64808080u, xy(100, 50), (500u << 22) | 0u, xy(16, 2)});
    for (int i = 0; i < 16; i++) {
        ex(i, 500) = i == 0 ? 0 : rgb15(i, 0, 31 - i);
        // Index 0 maps to 0x0000, which is transparent, so column 100 keeps its black background.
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
    // A 2x1 area at scale 2 gives 4x2 = 8 pixels, with rows 4 * 4 bytes apart. Red 0xF8 is stored
    // as 31 and comes out as 0xFF.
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
    // The rectangle covers rows 10..12, the line row 100, and the triangle rows 200 and 201, as
    // its bottom row 202 is not drawn.
    EXPECT_EQ(gpu_vram_dirty_row_count(), 3 + 1 + 2);
    // High-resolution drawing never marks; transfers and copies do.
    gpu_vram_dirty_clear();
    SW_BACKEND.copy_rect(0, 10, 0, 300, 2, 2);
    const uint16_t px[2] = {1, 2};
    SW_BACKEND.vram_transfer_in(1020, 511, 2, 1, px);
    SW_BACKEND.vram_write(3, 400, 7);
    // Only the copy's target rows 300 and 301 count, not its source rows; adding rows 511 and 400
    // gives four.
    EXPECT_EQ(gpu_vram_dirty_row_count(), 2 + 1 + 1);
    const uint64_t* mask = gpu_vram_dirty_mask();
    EXPECT_TRUE(mask[300 >> 6] & (1ull << (300 & 63)));
    EXPECT_TRUE(mask[511 >> 6] & (1ull << (511 & 63)));
    gpu_vram_dirty_set_tracking(0);
}

// Every kind of VRAM write a guest makes through GP0, and the host's own (a
// state load, a text patch, a reset): a reader of changed rows learns each row
// whose pixels changed, so a writer that does not mark its rows fails here.
TEST_F(SwThroughGp0, EveryVramWriteMarksTheRowsItChanges) {
    std::vector<uint16_t> noise(1024 * 512);
    uint32_t seed = 4242;
    for (uint16_t& p : noise) {
        seed = seed * 1103515245u + 12345u;
        p = uint16_t(seed >> 16) | 1u;  // no transparent texels
    }
    gr_vram_transfer_in(0, 0, 1024, 512, noise.data());
    uint64_t rows[8];
    // Takes the marks left by loading the noise, so that the first case is judged on its own rows.
    gpu_vram_dirty_take(GPU_VRAM_READER_DISPLAY_RING, rows);
    const uint32_t page15 = (8u | (1u << 4) | (2u << 7)) << 16;  // x 512, y 256, 15-bit
    const uint32_t page4 = (9u | (1u << 4)) << 16;                // x 576, y 256, 4-bit
    const uint32_t clut = (480u << 6 | 32u) << 16;                // x 512, y 480
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        int filter, scale;
    };
    // Cases run in order on one VRAM and one GPU state. The 8x4 upload needs 16 data words: the
    // first part sends 5, which fill row 220 and two pixels of row 221, and the next case must
    // follow at once with the other 11. The 16x16 sprite names no page and uses the one set by the
    // case before it, and the mask case ends by turning the mask bit off again.
    const Case cases[] = {
        {"fill", {0x02123456u, xy(16, 40), xy(64, 10)}, 0, 1},
        {"copy", {0x80000000u, xy(600, 300), xy(20, 100), xy(30, 5)}, 0, 1},
        {"upload", {0xA0000000u, xy(100, 200), xy(4, 2), 0x11112222u, 0x33334444u, 0x55556666u, 0x77778888u}, 0, 1},
        {"upload, part way", {0xA0000000u, xy(100, 220), xy(8, 4), 0x1234u, 0x5678u, 0x9ABCu, 0xDEF0u, 0x4321u}, 0, 1},
        {"upload, the rest", std::vector<uint32_t>(11, 0x2468ACE0u), 0, 1},
        {"flat triangle", {0x200000FFu, xy(0, 0), xy(40, 3), xy(5, 30)}, 0, 1},
        {"gouraud triangle", {0x300000FFu, xy(50, 60), 0x0000FF00u, xy(90, 62), 0x00FF0000u, xy(55, 99)}, 0, 1},
        {"semi-transparent quad", {0xE1000020u, 0x2A404040u, xy(0, 100), xy(30, 100), xy(0, 120), xy(30, 120)}, 0, 1},
        {"textured triangle", {0x25808080u, xy(200, 10), 0, xy(260, 12), page15 | 0x0040u, xy(205, 70), 0x4000u}, 0, 1},
        {"4-bit textured triangle", {0x24808080u, xy(300, 10), clut, xy(360, 15), page4 | 0x0040u, xy(301, 60), 0x4000u},
         0, 1},
        {"shaded textured quad",
         {0x3C808080u, xy(400, 100), clut, 0x00404040u, xy(450, 101), page4 | 0x20u, 0x00808080u, xy(401, 150),
          0x2000u, 0x00202020u, xy(451, 151), 0x2020u},
         0, 1},
        {"filtered textured triangle", {0x25808080u, xy(200, 150), 0, xy(260, 152), page15 | 0x40u, xy(205, 199), 0x4000u},
         1, 1},
        {"rectangle", {0x60FF00FFu, xy(10, 300), xy(33, 7)}, 0, 1},
        {"dot", {0x6800FF00u, xy(700, 5)}, 0, 1},
        {"8x8", {0x700000FFu, xy(710, 20)}, 0, 1},
        {"16x16", {0x78FF0000u, xy(720, 40)}, 0, 1},
        {"sprite", {0xE1000008u | (1u << 4) | (2u << 7), 0x65808080u, xy(100, 400), 0x0000u, xy(40, 20)}, 0, 1},
        {"16x16 sprite", {0x7C808080u, xy(150, 400), clut | 0x0808u}, 0, 1},
        {"filtered sprite", {0xE1000008u | (1u << 4) | (2u << 7), 0x64808080u, xy(200, 420), 0x0404u, xy(30, 9)}, 1, 1},
        {"line", {0x40FFFFFFu, xy(0, 450), xy(90, 470)}, 0, 1},
        {"shaded line", {0x500000FFu, xy(100, 470), 0x00FF0000u, xy(3, 490)}, 0, 1},
        {"polyline", {0x4800FFFFu, xy(500, 450), xy(520, 460), xy(530, 499), 0x55555555u}, 0, 1},
        {"with the mask bit set", {0xE6000001u, 0x6000FFFFu, xy(300, 330), xy(9, 9), 0xE6000000u}, 0, 1},
        {"at scale two", {0x200000FFu, xy(600, 10), xy(640, 13), xy(605, 40), 0x6000FF00u, xy(600, 50), xy(8, 8)}, 0, 2},
    };
    std::vector<uint16_t> before(1024 * 512);
    // Takes the marks, then compares each row with the snapshot. A changed row without a mark
    // fails, while a marked row that did not change is accepted. The snapshot is renewed at the
    // end, so each call judges only the writes since the one before.
    const auto expect_marked = [&](const char* what) {
        gpu_vram_dirty_take(GPU_VRAM_READER_DISPLAY_RING, rows);
        int changed = 0;
        for (uint32_t r = 0; r < 512; ++r) {
            if (std::memcmp(&before[r * 1024], vram() + r * 1024, 2048) == 0) continue;
            ++changed;
            EXPECT_TRUE(rows[r >> 6] >> (r & 63) & 1) << what << ": row " << r << " changed unmarked";
        }
        // Without this a case that draws nothing would pass.
        EXPECT_GT(changed, 0) << what << " wrote nothing";
        std::memcpy(before.data(), vram(), 2048 * 512);
    };
    std::memcpy(before.data(), vram(), 2048 * 512);
    for (const Case& c : cases) {
        // Filter and scale are set for one case and put back before the check, so the host writes
        // after the loop run at the defaults.
        gr_set_texture_filter(c.filter);
        gr_set_scale(c.scale);
        for (uint32_t w : c.words) gpu_write_gp0(w);
        gr_set_texture_filter(0);
        gr_set_scale(1);
        expect_marked(c.what);
    }
    for (uint16_t& p : noise) p ^= 0x5A5Au;
    gr_vram_transfer_in(0, 0, 1024, 512, noise.data());
    expect_marked("state load");
    // Flipping the low 15 bits guarantees that the patched pixel changes.
    gr_vram_write(77, 333, uint16_t(vram()[333 * 1024 + 77] ^ 0x7FFFu));
    expect_marked("text patch");
    gpu_init();
    expect_marked("reset");
}
