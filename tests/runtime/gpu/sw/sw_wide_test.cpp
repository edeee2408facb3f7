// Software wide surfaces: configuration, targets, clears, display and dump,
// feedback copies, the wide target of every drawing routine, and a whole
// scene drawn through the backend's wide slots.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/patches/widescreen.h"
#include "tests/runtime/gpu/sw/sw_fixture.h"
#include "tests/support/guest_exe.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

using Kelvane::g_wide_cur_base;
using Kelvane::g_wide_off;
using Kelvane::g_wide_w;

// Fixture for tests that turn wide surfaces on. It builds on SwRaster and adds cleanup plus a
// pixel reader. Column numbers in the tests mostly follow one mapping at scale 1: surface column =
// x - key + offset, so x 300 with key 320 and offset 53 lands in column 33.
class SwWide : public SwRaster {
protected:
    void TearDown() override {
        // The stretch percentage and the wide configuration are globals that outlive the test
        // object, so both are reset here; a value left behind would change the mapping in the next
        // test.
        g_ws_bd_stretch_pct = 0;
        sw_wide_power_on_reset();
        SwRaster::TearDown();
    }
    // Pixel of the key's surface at 1x-scaled coordinates.
    uint16_t wide_px(const uint16_t* surf, int x, int y) const {
        // The row length comes from the live globals: width 426 at scale 2 gives rows of 852
        // pixels. A surface pointer can be read here only while the width and scale it was
        // allocated with are still in force.
        return surf[(size_t)y * (size_t)(g_wide_w * Kelvane::g_scale) + (size_t)x];
    }
};

TEST_F(SwWide, WithoutAWidthThereIsNoSurfaceAndDrawingTouchesNone) {
    EXPECT_EQ(be.wide_set_target(0), nullptr);
    EXPECT_EQ(be.wide_clear(0, 0, 10, 0x7FFF), 0);
    // Without a target the call must still reach VRAM, which the next line reads back.
    be.draw_flat_rect(10, 10, 4, 4, 0x1F);
    EXPECT_EQ(px(10, 10), 0x1F);
    uint32_t out[4];
    EXPECT_EQ(be.render_wide_display(out, 16, 0, 0, 1), 0);
    be.wide_configure(426, 53);
    EXPECT_EQ(sw_wide_width(), 426);
    // Width 0 turns the surfaces off again, and the offset is stored as 0 although 53 is passed.
    be.wide_configure(0, 53);
    EXPECT_EQ(sw_wide_width(), 0);
    EXPECT_EQ(g_wide_off, 0);
    EXPECT_EQ(be.wide_set_target(0), nullptr);
}

TEST_F(SwWide, FourKeysGetSurfacesAndAFifthGetsNone) {
    be.wide_configure(400, 40);
    uint16_t* s[4];
    const int keys[4] = {0, 320, 640, 960};
    for (int i = 0; i < 4; i++) {
        s[i] = be.wide_set_target(keys[i]);
        ASSERT_NE(s[i], nullptr);
        // Drawing goes to the target chosen last, so a different colour per key shows that no two
        // keys share memory. x is key + 1, which becomes column 1 + 40 = 41 on all four surfaces.
        be.draw_flat_rect(keys[i] + 1, 1, 1, 1, (uint16_t)(i + 1));
    }
    // With four surfaces in use a new key is refused instead of replacing an old one; the loop
    // below confirms that the pointers and pixels survived.
    EXPECT_EQ(be.wide_set_target(100), nullptr);
    EXPECT_EQ(be.wide_clear(100, 0, 1, 5), 0);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(be.wide_set_target(keys[i]), s[i]) << i;
        EXPECT_EQ(wide_px(s[i], 41, 1), i + 1) << i;
    }
}

TEST_F(SwWide, SameWidthKeepsContentsAnotherWidthOrScaleFreesThem) {
    be.wide_configure(400, 40);
    uint16_t* s = be.wide_set_target(0);
    ASSERT_NE(s, nullptr);
    be.draw_flat_rect(0, 0, 2, 1, 0x3E0);
    // Just the offset changes, so the surface is kept and its pixels stay where they are: x 0 was
    // drawn at column 0 + 40 and is still found in column 40 although the offset is now 30.
    be.wide_configure(400, 30);
    EXPECT_EQ(g_wide_off, 30);
    uint32_t out[400];
    ASSERT_EQ(be.render_wide_display(out, sizeof out, 0, 0, 1), 400);
    EXPECT_EQ(out[40], kelvane_test::vram_to_argb(0x3E0));
    EXPECT_EQ(be.wide_set_target(0), s);
    // A new width frees the surfaces and leaves s dangling, so nothing below may read through it.
    // Display answers 0 until a target is requested again.
    be.wide_configure(420, 30);
    EXPECT_EQ(be.render_wide_display(out, sizeof out, 0, 0, 1), 0);
    ASSERT_NE(be.wide_set_target(0), nullptr);
    // A scale change drops the surface and the current target together, because the buffer size
    // depends on the scale.
    be.set_scale(2);
    EXPECT_EQ(be.render_wide_display(out, sizeof out, 0, 0, 1), 0);
    be.draw_flat_rect(0, 0, 2, 1, 0x3E0);  // no current target: skipped
    EXPECT_EQ(be.render_wide_display(out, sizeof out, 0, 0, 1), 0);
}

TEST_F(SwWide, AllocationFailureAnswersNone) {
    be.wide_configure(400, 40);
    // The refusal must cost the wide picture alone: the target is null, yet the rectangle still
    // lands in VRAM.
    sw_wide_refuse_alloc_for_test(1);
    EXPECT_EQ(be.wide_set_target(0), nullptr);
    be.draw_flat_rect(0, 0, 2, 1, 0x3E0);
    EXPECT_EQ(px(0, 0), 0x3E0);
    // A failed allocation is not remembered against the key, so the same request succeeds once
    // memory is available.
    sw_wide_refuse_alloc_for_test(0);
    EXPECT_NE(be.wide_set_target(0), nullptr);
}

TEST_F(SwWide, ClearsFillRowsAndMargins) {
    be.wide_configure(100, 10);
    // No target has been set yet, so the clear itself creates the surface. It fills rows 5 to 7
    // across all 100 columns.
    ASSERT_EQ(be.wide_clear(0, 5, 3, 0x1111), 1);
    // The last argument selects sides as bits: 1 is left, 2 is right, 3 is both. With an offset of
    // 10 the left margin is columns 0 to 9 and the right one is columns 90 to 99.
    be.wide_clear_margins(0, 6, 1, 0x2222, 1);
    be.wide_clear_margins(0, 7, 10, 0x3333, 2);
    // Rows -5 to 0 are requested; the negative ones are clipped and row 0 alone changes.
    be.wide_clear_margins(0, -5, 6, 0x4444, 3);
    const uint16_t* s = be.wide_set_target(0);
    ASSERT_NE(s, nullptr);
    struct Probe {
        int x, y;
        uint16_t v;
    };
    // The probes sit on both sides of each boundary: column 9 against 10, column 89 against 90,
    // row 16 against 17. Those expecting 0 also show that a new surface starts blank.
    const Probe probes[] = {
        {0, 4, 0},       {50, 5, 0x1111}, {99, 5, 0x1111}, {9, 6, 0x2222},   {10, 6, 0x1111},
        {99, 6, 0x1111}, {89, 7, 0x1111}, {90, 7, 0x3333}, {99, 16, 0x3333}, {99, 17, 0},
        {0, 0, 0x4444},  {99, 0, 0x4444}, {50, 0, 0},      {0, 1, 0},        {50, 8, 0},
    };
    for (const Probe& p : probes) EXPECT_EQ(wide_px(s, p.x, p.y), p.v) << p.x << "," << p.y;
    // Margin 0 changes nothing.
    be.wide_configure(100, 0);
    be.wide_clear_margins(0, 0, 512, 0x7FFF, 3);
    EXPECT_EQ(wide_px(s, 0, 5), 0x1111);
    EXPECT_EQ(wide_px(s, 99, 20), 0);
    // Margins that would meet change nothing either.
    be.wide_configure(100, 50);
    // Two margins of 50 add up to the full width of 100, leaving no 4:3 area between them.
    be.wide_clear_margins(0, 0, 512, 0x7FFF, 3);
    EXPECT_EQ(wide_px(s, 0, 5), 0x1111);
}

TEST_F(SwWide, WideDisplayClampsRowsAndScales) {
    be.set_scale(2);
    be.wide_configure(64, 8);
    uint16_t* s = be.wide_set_target(0);
    ASSERT_NE(s, nullptr);
    // At scale 2 a row holds 64 * 2 = 128 pixels and the surface has 512 * 2 = 1024 rows. Three
    // rows get their own colour so that the output shows which source row was read.
    for (int x = 0; x < 128; x++) {
        s[x] = 0x001F;                       // row 0
        s[128 + x] = 0x03E0;                 // row 1
        s[(size_t)1023 * 128 + x] = 0x7C00;  // last row
    }
    std::vector<uint32_t> out(128 * 6);
    // Row arguments are in 1x units and the pitch is in bytes. Three rows from y -1 become scaled
    // rows -2 to 3, and the two negative ones clamp to 0, so the output reads rows 0, 0, 0, 1, 2,
    // 3. The result is the number of pixels written.
    ASSERT_EQ(be.render_wide_display(out.data(), 128 * 4, 0, -1, 3), 128 * 6);
    EXPECT_EQ(out[0], kelvane_test::vram_to_argb(0x001F));
    EXPECT_EQ(out[128 + 5], kelvane_test::vram_to_argb(0x001F));  // y = -1 repeats row 0
    EXPECT_EQ(out[2 * 128], kelvane_test::vram_to_argb(0x001F));
    EXPECT_EQ(out[3 * 128 + 127], kelvane_test::vram_to_argb(0x03E0));
    // Rows 511 and 512 scale to 1022 to 1025; the last two pass the end and repeat row 1023.
    ASSERT_EQ(be.render_wide_display(out.data(), 128 * 4, 0, 511, 2), 128 * 4);
    EXPECT_EQ(out[3 * 128], kelvane_test::vram_to_argb(0x7C00));           // clamped at the last row
    EXPECT_EQ(be.render_wide_display(out.data(), 128 * 4, 320, 0, 1), 0);  // not allocated by display
    EXPECT_EQ(be.wide_set_target(320) != nullptr, true);
}

TEST_F(SwWide, FullDumpChecksItsCapacity) {
    be.wide_configure(400, 40);
    ASSERT_NE(be.wide_set_target(0), nullptr);
    be.draw_flat_rect(5, 7, 1, 1, 0x7FFF);
    std::vector<uint32_t> out(400 * 512);
    int w = -1, h = -1;
    // The capacity counts pixels, not bytes. One pixel short is refused before anything is
    // reported, so w and h keep their -1.
    EXPECT_EQ(be.wide_dump_full(out.data(), 400 * 512 - 1, &w, &h, 0), 0);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(be.wide_dump_full(out.data(), 400 * 512, &w, &h, 320), 0);
    ASSERT_EQ(be.wide_dump_full(out.data(), 400 * 512, &w, &h, 0), 400 * 512);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 512);
    // x 5 moves to column 5 + 40 = 45. Alpha is full for drawn and blank pixels alike.
    EXPECT_EQ(out[7 * 400 + 45], 0xFFFFFFFFu);
    EXPECT_EQ(out[7 * 400 + 44], 0xFF000000u);
}

TEST_F(SwWide, FeedbackCopyDrawsModulatedSemiTransparentTexels) {
    be.wide_configure(100, 10);
    uint16_t* src = be.wide_set_target(0);
    ASSERT_NE(src, nullptr);
    // Pixels are written straight into the surface, so the test applies the offset itself: x 2 +
    // 10 = 12 on row 3. On the destination, x 325 - 320 + 10 gives column 15.
    src[3 * 100 + 12] = rgb15(20, 10, 4);  // VRAM (2, 3) of buffer 0
    src[3 * 100 + 13] = 0;                 // skipped
    uint16_t* dst = be.wide_set_target(320);
    ASSERT_NE(dst, nullptr);
    dst[6 * 100 + 15] = rgb15(2, 2, 2);
    dst[6 * 100 + 16] = rgb15(9, 9, 9);
    // This state differs from what the copies below use, so that the later checks can tell whether
    // the copy puts it back.
    be.set_semi_transparency(1, 1);
    // Mode -1: unblended; colour 0x40 per channel halves the texel.
    ASSERT_EQ(be.wide_feedback_rect(0, 2, 3, 325, 6, 2, 1, 64, 64, 64, 0, -1), 1);
    // 64 is half of the neutral 128, so (20, 10, 4) becomes (10, 5, 2). Bit 15 is set in the
    // result, and the old background (2, 2, 2) plays no part.
    EXPECT_EQ(dst[6 * 100 + 15], (uint16_t)(rgb15(10, 5, 2) | 0x8000));
    // A texel of 0 is transparent, so the background stays.
    EXPECT_EQ(dst[6 * 100 + 16], rgb15(9, 9, 9));
    EXPECT_EQ(Kelvane::g_semi_trans_enabled, 1);  // restored
    EXPECT_EQ(Kelvane::g_semi_trans_mode, 1);
    // Mode 1 adds to the background; raw keeps the texel's colour.
    ASSERT_EQ(be.wide_feedback_rect(0, 2, 3, 325, 6, 1, 1, 0, 0, 0, 1, 1), 1);
    // The background is now the previous result: (10, 5, 2) + (20, 10, 4) = (30, 15, 6). Colour 0
    // would have blacked out the texel if raw did not bypass modulation.
    EXPECT_EQ(dst[6 * 100 + 15], (uint16_t)(rgb15(30, 15, 6) | 0x8000));
    // Source equal to the target, or missing: nothing.
    EXPECT_EQ(be.wide_feedback_rect(320, 0, 0, 0, 0, 4, 4, 0, 0, 0, 0, -1), 0);
    EXPECT_EQ(be.wide_feedback_rect(640, 0, 0, 0, 0, 4, 4, 0, 0, 0, 0, -1), 0);
    // Both surfaces exist here; the zero width alone makes the call answer 0.
    EXPECT_EQ(be.wide_feedback_rect(0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, -1), 0);
}

TEST_F(SwWide, PrimitivesLandAtTheWideMappingAndInTheMargins) {
    be.wide_configure(426, 53);
    be.set_draw_area(320, 0, 639, 239);
    uint16_t* s = be.wide_set_target(320);
    ASSERT_NE(s, nullptr);
    // Left of the 4:3 area: lost in VRAM's drawing area, kept in the margin.
    be.draw_flat_rect(300, 10, 10, 2, 0x001F);
    EXPECT_EQ(px(305, 10), 0);
    // x 300 to 309 maps to columns 300 - 320 + 53 = 33 to 42, so column 43 must stay blank.
    EXPECT_EQ(wide_px(s, 33, 10), 0x001F);
    EXPECT_EQ(wide_px(s, 42, 11), 0x001F);
    EXPECT_EQ(wide_px(s, 43, 10), 0);
    // A triangle straddling the right edge.
    be.draw_flat_triangle(630, 20, 650, 20, 630, 30, 0x03E0);
    EXPECT_EQ(px(635, 20), 0x03E0);
    EXPECT_EQ(px(640, 20), 0);  // outside the VRAM drawing area
    EXPECT_EQ(wide_px(s, 53 + 310, 20), 0x03E0);
    // x 645 is beyond the drawing area's right edge at 639, yet the surface keeps it: the
    // horizontal limits apply to VRAM, not to the wide target.
    EXPECT_EQ(wide_px(s, 53 + 325, 20), 0x03E0);
    EXPECT_EQ(wide_px(s, 53 + 310, 30), 0);  // bottom row never drawn
    // A line crossing the left edge.
    be.draw_line(310, 40, 329, 40, 0x7C00);
    // x 310 maps to column 43 and the end point x 329 to column 62, which is drawn as well.
    EXPECT_EQ(wide_px(s, 43, 40), 0x7C00);
    EXPECT_EQ(wide_px(s, 53 + 9, 40), 0x7C00);
    EXPECT_EQ(px(310, 40), 0);
    EXPECT_EQ(px(320, 40), 0x7C00);
    // Rows outside the drawing area stay clipped on the wide target too.
    be.draw_flat_rect(330, 250, 4, 4, 0x7FFF);
    EXPECT_EQ(wide_px(s, 63, 250), 0);
}

TEST_F(SwWide, FullWidthRectangleCoversTheWholeWideRow) {
    be.wide_configure(426, 53);
    uint16_t* s = be.wide_set_target(0);
    ASSERT_NE(s, nullptr);
    // A rectangle that starts at the left edge and spans all 320 pixels is widened to both surface
    // edges, so backdrops and fades leave no bare margins.
    be.draw_flat_rect(0, 5, 320, 1, 0x1234);
    EXPECT_EQ(wide_px(s, 0, 5), 0x1234);
    EXPECT_EQ(wide_px(s, 425, 5), 0x1234);
    // Narrower than the 4:3 area: the plain mapping.
    be.draw_flat_rect(0, 6, 319, 1, 0x1234);
    // 319 pixels fall one short of that case and map to columns 53 to 371.
    EXPECT_EQ(wide_px(s, 52, 6), 0);
    EXPECT_EQ(wide_px(s, 53, 6), 0x1234);
    EXPECT_EQ(wide_px(s, 371, 6), 0x1234);
    EXPECT_EQ(wide_px(s, 372, 6), 0);
}

TEST_F(SwWide, ViewShiftMovesAndInsetsClip) {
    be.wide_configure(200, 40);
    // The arguments are enable, shift, left inset and right inset. The result tells whether the
    // stored view changed, so an identical second call gives 0.
    EXPECT_EQ(be.wide_set_view(1, 5, 30, 20), 1);
    EXPECT_EQ(be.wide_set_view(1, 5, 30, 20), 0);  // unchanged
    uint16_t* s = be.wide_set_target(0);
    ASSERT_NE(s, nullptr);
    be.draw_flat_rect(-20, 0, 200, 1, 0x0421);
    EXPECT_EQ(wide_px(s, 29, 0), 0);
    EXPECT_EQ(wide_px(s, 30, 0), 0x0421);  // -20 + 40 + 5 = 25, inset to 30
    // The right end would reach column 224, but the inset of 20 ends the clip at 200 - 20 = 180,
    // exclusive.
    EXPECT_EQ(wide_px(s, 179, 0), 0x0421);
    EXPECT_EQ(wide_px(s, 180, 0), 0);
    // Disabled: shift and insets are stored as 0.
    EXPECT_EQ(be.wide_set_view(0, 5, 30, 20), 1);
    be.draw_flat_rect(0, 1, 1, 1, 0x0421);
    EXPECT_EQ(wide_px(s, 40, 1), 0x0421);
}

TEST_F(SwWide, PreciseVerticesMoveOnlyTheEnhancedTargets) {
    be.wide_configure(426, 53);
    be.set_scale(2);
    uint16_t* s = be.wide_set_target(0);
    ASSERT_NE(s, nullptr);
    // Integer (0,0)-(10,0)-(0,10); precise positions half a pixel right.
    const int32_t h = 0x8000;
    // Coordinates are 16.16 fixed point, so 0x8000 is half a pixel, or one whole pixel at scale 2.
    // The left edge moves from column 106 to 107 on the surface.
    be.set_precise_triangle(1, h, 0, (10 << 16) + h, 0, h, 10 << 16);
    be.draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x7FFF);
    // VRAM is drawn from the integer vertices, so its corner pixel is still covered.
    EXPECT_EQ(px(0, 0), 0x7FFF);
    const int w2 = 426 * 2;
    EXPECT_EQ(s[(size_t)0 * w2 + 2 * 53], 0);  // x 106 is left of 107
    EXPECT_EQ(s[(size_t)0 * w2 + 2 * 53 + 1], 0x7FFF);
    // Without precise vertices the integer ones map exactly.
    be.draw_flat_triangle(0, 20, 10, 20, 0, 30, 0x7FFF);
    // The precise vertices served one triangle and were not switched off by hand. This one starts
    // at column 106 again, on scaled row 20 * 2 = 40.
    EXPECT_EQ(s[(size_t)40 * w2 + 2 * 53], 0x7FFF);
}

TEST_F(SwWide, BackdropStretchPutsTheFourThreeEdgesOnTheSurfaceEdges) {
    be.wide_configure(426, 53);
    ASSERT_NE(be.wide_set_target(0), nullptr);
    struct Case {
        int pct, x, stretched;
    };
    // Points scale about the centre, 160. Percentage 0 derives the factor from the width, 426 /
    // 320: x 0 gives 160 - 213 = -53, and x 100 gives 160 - 79.875, which rounds to 80. At 150
    // percent x 0 gives 160 - 240 = -80.
    const Case cases[] = {
        {0, 0, -53}, {0, 320, 373}, {0, 160, 160}, {0, 100, 80}, {150, 0, -80}, {150, 320, 400}, {100, 7, 7},
    };
    for (const Case& c : cases) {
        g_ws_bd_stretch_pct = c.pct;
        EXPECT_EQ(Kelvane::wide_stretch_x(c.x), c.stretched) << c.pct << " " << c.x;
    }
    g_ws_bd_stretch_pct = 0;
    // Adding the offset of 53 turns -53 and 373 into columns 0 and 426, the two ends of the
    // surface.
    EXPECT_EQ(Kelvane::wide_x_1x(Kelvane::wide_stretch_x(0)), 0);
    EXPECT_EQ(Kelvane::wide_x_1x(Kelvane::wide_stretch_x(320)), 426);
    // The backdrop class comes from the widescreen layer, which has none yet.
    EXPECT_FALSE(Kelvane::wide_stretch_applies());
}

TEST_F(SwWide, EmitTileDrawsSixteenTexelsAndLeavesItsState) {
    be.wide_configure(426, 53);
    uint16_t* s = be.wide_set_target(0);
    ASSERT_NE(s, nullptr);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) px(512 + x, y) = rgb15(x + 1, y + 1, 4);
    const int texpage = 8 | (2 << 7);  // x 512, 15-bit
    // x -16 places the tile in columns 37 to 52, entirely in the left margin. Colour 0x80 per
    // channel is neutral, so the texels arrive unchanged.
    sw_wide_emit_tile(0, -16, 100, 0, 0, 0, 0, texpage, 0x808080, 0, 5, 0);
    EXPECT_EQ(wide_px(s, 37, 100), rgb15(1, 1, 4));
    EXPECT_EQ(wide_px(s, 52, 115), rgb15(16, 16, 4));
    EXPECT_EQ(wide_px(s, 53, 100), 0);
    EXPECT_EQ(Kelvane::g_mod_r, 16);
    EXPECT_EQ(Kelvane::g_semi_trans_mode, 1);  // 5 AND 3
    // Rows beyond row_base + 240 are clipped.
    sw_wide_emit_tile(0, 0, 232, 0, 0, 0, 0, texpage, 0x808080, 0, 0, 1);
    EXPECT_EQ(wide_px(s, 53, 239), rgb15(1, 8, 4));
    EXPECT_EQ(wide_px(s, 53, 240), 0);
}

TEST_F(SwWide, FourThreePathIsUnchangedByAWideTarget) {
    // The same scene runs without and then with a wide target. Several shapes cross the drawing
    // area's edges, where the two targets clip differently and a leak into VRAM would show.
    auto scene = [&] {
        be.set_draw_area(0, 0, 319, 239);
        be.draw_flat_triangle(-30, 10, 100, 40, 20, 200, rgb15(31, 0, 0));
        be.draw_gouraud_triangle(200, 0, rgb15(0, 31, 0), 350, 120, rgb15(0, 0, 31), 150, 239, rgb15(31, 31, 0));
        be.set_semi_transparency(1, 0);
        be.draw_flat_rect(280, 100, 80, 60, rgb15(8, 8, 31));
        be.set_semi_transparency(0, 0);
        be.draw_shaded_line(-10, 230, 330, 5, rgb15(31, 31, 31), rgb15(0, 0, 31));
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                sw_vram_write(512 + x, 256 + y, rgb15(x * 2, y * 2, 9) | (x == 3 ? 0x8000 : 0));
        be.draw_textured_triangle(10, 150, 0, 0, 90, 150, 15, 0, 10, 230, 0, 15, 0, 0, 8 | 16 | (2 << 7));
        be.draw_textured_rect(300, 200, 40, 30, 0, 0, 0, 0, 8 | 16 | (2 << 7));
    };
    be.set_scale(2);
    scene();
    const std::vector<uint16_t> plain = vram;
    const uint16_t* hr = sw_renderer_hr_pixels();
    // The pixels are copied because the second run draws into the renderer's buffer again.
    const std::vector<uint16_t> plain_hr(hr, hr + 2048 * 1024);
    // Both runs must start from blank VRAM, or leftovers of the first picture would hide missing
    // pixels in the second.
    std::fill(vram.begin(), vram.end(), 0);
    be.set_scale(2);
    be.wide_configure(426, 53);
    ASSERT_NE(be.wide_set_target(0), nullptr);
    scene();
    EXPECT_TRUE(kelvane_test::images_match(vram.data(), plain.data(), 1024, 0, 0, 1024, 512, "wide_43_vram"));
    hr = sw_renderer_hr_pixels();
    EXPECT_EQ(std::memcmp(hr, plain_hr.data(), plain_hr.size() * 2), 0);
}

TEST_F(SwWide, SceneThroughTheWideSlotsGivesA426PixelPictureAroundThe43Frame) {
    // Display buffer at VRAM (0, 0), 320 x 240, margins 53.
    be.set_draw_area(0, 0, 319, 239);
    be.wide_configure(426, 53);
    ASSERT_NE(be.wide_set_target(0), nullptr);
    // Surface and VRAM frame get the same starting colour, so the row comparison below can demand
    // identical pixels.
    ASSERT_EQ(be.wide_clear(0, 0, 240, rgb15(2, 2, 6)), 1);
    be.fill_rect(0, 0, 320, 240, rgb15(2, 2, 6));
    be.draw_flat_rect(0, 0, 320, 240, rgb15(2, 2, 6));                   // full-width backdrop
    be.draw_flat_triangle(-50, 20, 120, 60, -20, 200, rgb15(31, 4, 4));  // into the left margin
    be.draw_gouraud_triangle(250, 30, rgb15(0, 31, 0), 372, 90, rgb15(0, 0, 31), 260, 220, rgb15(31, 31, 0));
    // The ends map to columns 0 and 425, so the line crosses both margins and the frame.
    be.draw_line(-53, 120, 372, 130, rgb15(31, 31, 31));
    be.draw_flat_rect(150, 100, 40, 40, rgb15(12, 20, 28));
    be.wide_clear_margins(0, 232, 8, rgb15(0, 0, 0), 3);

    const int W = 426, H = 240;
    std::vector<uint32_t> wide((size_t)W * H);
    ASSERT_EQ(be.render_wide_display(wide.data(), W * 4, 0, 0, H), W * H);
    std::vector<uint32_t> frame((size_t)320 * H);
    ASSERT_EQ(be.render_display(frame.data(), frame.size(), 320 * 4, 0, 0, 320, H), 320 * H);
    // Columns 53 to 372 of the wide picture must equal the 4:3 frame exactly. The assertion stops
    // at the first differing row.
    for (int y = 0; y < H; y++)
        ASSERT_EQ(std::memcmp(&wide[(size_t)y * W + 53], &frame[(size_t)y * 320], 320 * 4), 0) << "row " << y;
    // The margins carry what the 4:3 frame lost.
    EXPECT_EQ(wide[(size_t)100 * W + 40], kelvane_test::vram_to_argb(rgb15(31, 4, 4)));
    // Column 1 is x -52. The line falls 10 rows over 425 columns, so it is still on row 120 here.
    EXPECT_EQ(wide[(size_t)120 * W + 1], kelvane_test::vram_to_argb(rgb15(31, 31, 31)));
    EXPECT_EQ(wide[(size_t)235 * W + 0], 0xFF000000u);
    // Column 60 is x 7, inside the frame, so the margin clear on rows 232 to 239 must not have
    // reached it.
    EXPECT_EQ(wide[(size_t)235 * W + 60], kelvane_test::vram_to_argb(rgb15(2, 2, 6)));

    const std::string path = kelvane_test::test_out_dir() + "/sw_wide_scene.png";
    ASSERT_TRUE(kelvane_test::write_png_argb(path, wide.data(), W, H));
    int w = 0, h = 0, n = 0;
    // Three channels are requested whatever the file holds; n receives the file's own count.
    uint8_t* back = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(w, 426);
    EXPECT_EQ(h, 240);
    size_t bad = 0;
    for (size_t i = 0; i < (size_t)W * H; i++) {
        const uint32_t p = wide[i];
        // Pixels are ARGB words while the decoder returns bytes in R, G, B order. Alpha is not
        // compared, and mismatches are counted so that a bad image gives one failure instead of
        // thousands.
        if (back[3 * i] != ((p >> 16) & 0xFF) || back[3 * i + 1] != ((p >> 8) & 0xFF) || back[3 * i + 2] != (p & 0xFF))
            ++bad;
    }
    stbi_image_free(back);
    EXPECT_EQ(bad, 0u);
}

}  // namespace
